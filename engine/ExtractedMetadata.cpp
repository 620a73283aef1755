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

// The process's umask: from /proc where it is offered, since setting the mask to read it would
// briefly change it for every thread.
mode_t process_umask()
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("Umask:", 0) == 0)
            return static_cast<mode_t>(std::stoul(line.substr(6), nullptr, 8));
    const mode_t old = ::umask(022);
    ::umask(old);
    return old;
}

void modified_only(std::int64_t seconds, struct timespec (&times)[2])
{
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_OMIT; // the access time stays the extraction's
    times[1].tv_sec = static_cast<time_t>(seconds);
    times[1].tv_nsec = 0;
}

} // namespace

std::uint32_t ExtractedMetadata::kept_bits()
{
    return ::geteuid() == 0 ? 0777u : 0777u & ~static_cast<std::uint32_t>(process_umask());
}

ExtractedMetadata ExtractedMetadata::of(const isolib::Record& rec, std::uint32_t kept_bits)
{
    const EntryMetadata m = EntryMetadata::read(rec);
    ExtractedMetadata out;
    if (m.mode)
        out.permissions = *m.mode & kept_bits;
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
        modified_only(*modified, times);
        if (::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW) != 0)
            fail("Cannot set the time");
    }
}

bool ExtractedMetadata::apply_to(int fd) const
{
    if (permissions && ::fchmod(fd, static_cast<mode_t>(*permissions)) != 0)
        return false;
    if (modified) {
        struct timespec times[2];
        modified_only(*modified, times);
        if (::futimens(fd, times) != 0)
            return false;
    }
    return true;
}
