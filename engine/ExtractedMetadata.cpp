#include "ExtractedMetadata.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <string>
#include <system_error>

#include "EntryMetadata.h"

namespace {

// The process's umask, read once: from /proc where it is offered, since setting the mask to read
// it would briefly change it for every thread.
mode_t process_umask()
{
    static const mode_t mask = [] {
        std::ifstream status("/proc/self/status");
        for (std::string line; std::getline(status, line);)
            if (line.rfind("Umask:", 0) == 0)
                return static_cast<mode_t>(std::stoul(line.substr(6), nullptr, 8));
        const mode_t old = ::umask(022);
        ::umask(old);
        return old;
    }();
    return mask;
}

} // namespace

ExtractedMetadata ExtractedMetadata::of(const isolib::Record& rec)
{
    const EntryMetadata m = EntryMetadata::read(rec);
    ExtractedMetadata out;
    if (m.mode) {
        std::uint32_t bits = *m.mode & 0777;
        if (::geteuid() != 0)
            bits &= ~static_cast<std::uint32_t>(process_umask());
        out.permissions = bits;
    }
    // The UDF time stands in for the record's date when neither UDF nor Rock Ridge gives one.
    out.modified = m.modified ? m.modified : m.udf_mtime;
    return out;
}

void ExtractedMetadata::apply(const std::filesystem::path& path) const
{
    const auto fail = [&](const char* what) {
        throw std::filesystem::filesystem_error(what, path, std::error_code(errno, std::generic_category()));
    };
    if (permissions && ::fchmodat(AT_FDCWD, path.c_str(), static_cast<mode_t>(*permissions), 0) != 0)
        fail("Cannot set the mode");
    if (modified) {
        struct timespec times[2];
        times[0].tv_sec = 0;
        times[0].tv_nsec = UTIME_OMIT; // the access time stays the extraction's
        times[1].tv_sec = static_cast<time_t>(*modified);
        times[1].tv_nsec = 0;
        if (::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW) != 0)
            fail("Cannot set the time");
    }
}
