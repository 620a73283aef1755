#include "LocalFolder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <system_error>

#include "EntryNames.h"
#include "ExtractedMetadata.h"
#include "LocalWriteFailure.h"

namespace fs = std::filesystem;

namespace {

constexpr int folder_flags = O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

[[noreturn]] void fail(int error, const std::string& where)
{
    local_write_failure::raise(std::error_code(error, std::generic_category()), where);
}

[[noreturn]] void refuse_link(const std::string& where)
{
    throw std::runtime_error("Refusing to write through a symbolic link: " + where);
}

} // namespace

void LocalFolder::check_component(const std::string& name)
{
    if (entry_names::is_refused_name(name))
        throw std::runtime_error("Refusing a name that is not one plain component: '" + name + "'");
}

LocalFolder::LocalFolder(const fs::path& path, bool link_allowed) : name_(path.string())
{
    std::error_code ec;
    if (!link_allowed && fs::is_symlink(fs::symlink_status(path, ec)))
        refuse_link(name_);
    fs::create_directories(path, ec);
    std::error_code ignored;
    // Something of that name already there is told apart by the open.
    if (ec && !fs::exists(fs::symlink_status(path, ignored)))
        fail(ec.value(), name_);
    open_at(AT_FDCWD, link_allowed);
}

LocalFolder::LocalFolder(LocalFolder& parent, const std::string& name) : parent_(&parent), name_(name)
{
    check_component(name);
    const int dir = parent.fd();
    if (::mkdirat(dir, name.c_str(), 0777) != 0 && errno != EEXIST)
        fail(errno, path());
    open_at(dir);
    // The ancestor `kept_open` levels up lets its descriptor go; the chain below keeps theirs.
    LocalFolder* far = this;
    for (int i = 0; i < kept_open && far; ++i)
        far = far->parent_;
    if (far && far->parent_)
        far->let_go();
}

LocalFolder::~LocalFolder()
{
    take_back_parent();
    if (fd_ >= 0)
        ::close(fd_);
}

void LocalFolder::open_at(int dir_fd, bool link_allowed)
{
    const int flags = link_allowed ? folder_flags & ~O_NOFOLLOW : folder_flags;
    fd_ = ::openat(dir_fd, name_.c_str(), O_RDONLY | flags);
    if (fd_ < 0 && errno == EACCES) { // a folder of the user's that may be entered but not read
        fd_ = ::openat(dir_fd, name_.c_str(), O_PATH | flags);
        path_only_ = fd_ >= 0;
    }
    if (fd_ >= 0)
        return;
    const int error = errno;
    struct stat st {};
    if ((error == ENOTDIR || error == ELOOP) && ::fstatat(dir_fd, name_.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
        if (S_ISLNK(st.st_mode))
            refuse_link(path());
        fail(S_ISDIR(st.st_mode) ? error : EEXIST, path());
    }
    fail(error, path());
}

void LocalFolder::let_go()
{
    struct stat st {};
    if (fd_ < 0 || ::fstat(fd_, &st) != 0)
        return;
    dev_ = st.st_dev;
    ino_ = st.st_ino;
    ::close(fd_);
    fd_ = -1;
}

void LocalFolder::take_back_parent()
{
    if (!parent_ || parent_->fd_ >= 0 || fd_ < 0)
        return;
    const int up = ::openat(fd_, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    struct stat st {};
    if (up >= 0 && ::fstat(up, &st) == 0 && st.st_dev == parent_->dev_ && st.st_ino == parent_->ino_) {
        parent_->fd_ = up;
        return;
    }
    if (up >= 0)
        ::close(up); // moved away meanwhile: the parent's later entries fail rather than land elsewhere
}

int LocalFolder::fd()
{
    if (fd_ < 0)
        fail(EBADF, path());
    return fd_;
}

std::string LocalFolder::path() const
{
    return parent_ ? parent_->path_of(name_) : name_;
}

std::string LocalFolder::path_of(const std::string& name) const
{
    std::string base = path();
    if (base.empty() || base.back() != '/')
        base += '/';
    return base + name;
}

void LocalFolder::apply(const ExtractedMetadata& metadata)
{
    if (path_only_) {
        metadata.apply(path()); // a descriptor without access cannot change its folder
        return;
    }
    if (!metadata.apply_to(fd()))
        throw fs::filesystem_error("Cannot set the mode and time", path(),
                                   std::error_code(errno, std::generic_category()));
}
