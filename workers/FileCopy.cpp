#include "FileCopy.h"

#include "QtStd.h"
#include "StopRequested.h"

#include <QFile>
#include <QTemporaryFile>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <system_error>
#include <vector>

#if !defined(TV_OS_WINDOWS)
#include <fcntl.h>
#include <sys/stat.h>
#endif

namespace fs = std::filesystem;

namespace {

// The source's times, taken before its data is read: reading may move the access time.
struct SourceTimes {
#if defined(TV_OS_WINDOWS)
    fs::file_time_type modified;
#else
    timespec times[2];
#endif
};

SourceTimes read_times(const fs::path& from)
{
    SourceTimes result{};
#if defined(TV_OS_WINDOWS)
    result.modified = fs::last_write_time(from);
#else
    struct stat info {};
    if (::stat(from.c_str(), &info) != 0) {
        throw std::system_error(errno, std::generic_category(), "Cannot read times of " + qtstd::utf8_of(from));
    }
#if defined(TV_OS_MACOS)
    result.times[0] = info.st_atimespec;
    result.times[1] = info.st_mtimespec;
#else
    result.times[0] = info.st_atim;
    result.times[1] = info.st_mtim;
#endif
#endif
    return result;
}

void apply_times(const SourceTimes& source, const fs::path& to)
{
#if defined(TV_OS_WINDOWS)
    fs::last_write_time(to, source.modified);
#else
    if (::utimensat(AT_FDCWD, to.c_str(), source.times, 0) != 0) {
        throw std::system_error(errno, std::generic_category(), "Cannot set times of " + qtstd::utf8_of(to));
    }
#endif
}

}  // namespace

void FileCopy::copy_with_metadata(const fs::path& from, const fs::path& to, const std::function<bool()>& stop_requested)
{
    const SourceTimes times = read_times(from);
    QFile source(qtstd::to_qt(from));
    if (!source.open(QIODevice::ReadOnly)) {
        throw std::runtime_error("Cannot open " + qtstd::utf8_of(from) + ": " + qtstd::to_std(source.errorString()));
    }
    const fs::path folder = to.has_parent_path() ? to.parent_path() : fs::path(".");
    // Short, so that a target name of the longest length still leaves room for it.
    QTemporaryFile part(qtstd::to_qt(folder / ".tv-XXXXXX.part"));
    if (!part.open()) {
        throw std::runtime_error("Cannot create a file in " + qtstd::utf8_of(folder) + ": " +
                                 qtstd::to_std(part.errorString()));
    }

    std::vector<char> block(block_size);
    for (;;) {
        if (stop_requested && stop_requested()) {
            throw StopRequested();
        }
        const qint64 got = source.read(block.data(), static_cast<qint64>(block.size()));
        if (got < 0) {
            throw std::runtime_error("Cannot read " + qtstd::utf8_of(from) + ": " +
                                     qtstd::to_std(source.errorString()));
        }
        if (got == 0) {
            break;
        }
        if (part.write(block.data(), got) != got) {
            throw std::runtime_error("Cannot write " + qtstd::utf8_of(to) + ": " + qtstd::to_std(part.errorString()));
        }
    }
    if (!part.flush()) {
        throw std::runtime_error("Cannot write " + qtstd::utf8_of(to) + ": " + qtstd::to_std(part.errorString()));
    }
    part.close();

    const fs::path part_path = qtstd::to_path(part.fileName());
    fs::permissions(part_path, fs::status(from).permissions(), fs::perm_options::replace);
    apply_times(times, part_path);
    fs::rename(part_path, to);
    part.setAutoRemove(false);
}
