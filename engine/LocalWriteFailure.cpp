/*
 * Turns the error code of a failed local write into one plain sentence about the target path, and
 * throws it as std::runtime_error.
 */
#include "LocalWriteFailure.h"

#include <cerrno>
#include <stdexcept>

namespace fs = std::filesystem;

namespace local_write_failure {

std::string reason(const std::error_code& code, const fs::path& target)
{
    const std::string where = target.string();
    // A target without a parent, such as a bare "a.txt", stands in for its own folder, so the
    // message never has a blank there.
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
            return "a file is in the way of a folder on the path to " + where;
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
    // Reached by unlisted numbers and by codes of other categories, whose values are not errno
    // numbers and must not go through the switch.
    return "cannot write " + where + ": " + code.message();
}

void raise(const std::error_code& code, const fs::path& target)
{
    throw std::runtime_error(reason(code, target));
}

} // namespace local_write_failure
