#include "LocalWriteFailure.h"

#include <cerrno>
#include <stdexcept>
#include <unistd.h>

namespace fs = std::filesystem;

namespace local_write_failure {

std::string reason(const std::error_code& code, const fs::path& target)
{
    const std::string where = target.string();
    const std::string folder = target.has_parent_path() ? target.parent_path().string() : where;
    if (code.category() == std::generic_category() || code.category() == std::system_category()) {
        switch (code.value()) {
        case EACCES:
        case EPERM:
        case EROFS:
            return "the target folder " + folder + " is read-only";
        case EISDIR:
            return "a folder of that name is in the way at " + where;
        case EEXIST:
            return "a file of that name is in the way at " + where;
        case ENOTDIR:
            return "a file is in the way of the folder " + folder;
        case ENAMETOOLONG:
            return "the name is too long for the target's file system: " + where;
        case ENOSPC:
        case EDQUOT:
            return "the disk is full: " + where;
        case ELOOP:
            return "a symbolic link is in the way at " + where;
        default:
            break;
        }
    }
    return "cannot write " + where + ": " + code.message();
}

void raise(const std::error_code& code, const fs::path& target)
{
    throw std::runtime_error(reason(code, target));
}

void check_file_target(const fs::path& target)
{
    std::error_code ec;
    const fs::file_status status = fs::symlink_status(target, ec);
    if (fs::is_directory(status))
        raise(std::make_error_code(std::errc::is_a_directory), target);
    const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
    errno = 0;
    const long name_max = ::pathconf(folder.c_str(), _PC_NAME_MAX);
    if (name_max > 0 && target.filename().native().size() > static_cast<std::size_t>(name_max))
        raise(std::make_error_code(std::errc::filename_too_long), target);
}

} // namespace local_write_failure
