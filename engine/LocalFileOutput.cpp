#include "LocalFileOutput.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <system_error>
#include <unistd.h>

#ifndef O_NOFOLLOW
#define O_NOFOLLOW 0
#endif
#ifndef O_CLOEXEC
#define O_CLOEXEC 0
#endif
#ifndef O_BINARY
#define O_BINARY 0
#endif

namespace {

[[noreturn]] void fail(const std::string& what, const std::string& name)
{
    throw LocalFileOutput::Failure(errno, std::generic_category(), what + " '" + name + "'");
}

} // namespace

LocalFileOutput::LocalFileOutput(int dir_fd, const std::string& name) : name_(name)
{
    fd_ = ::openat(dir_fd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_BINARY, 0666);
    if (fd_ < 0)
        fail("Cannot create", name);
}

LocalFileOutput::~LocalFileOutput()
{
    if (fd_ >= 0)
        ::close(fd_);
}

void LocalFileOutput::close()
{
    if (fd_ < 0)
        return;
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0)
        fail("Cannot close", name_);
}

size_t LocalFileOutput::read(void*, size_t)
{
    errno = EBADF;
    fail("Cannot read from the output file", name_);
}

void LocalFileOutput::write(const void* src, size_t len)
{
    const auto* p = static_cast<const char*>(src);
    while (len > 0) {
        const ssize_t n = ::pwrite(fd_, p, len, static_cast<off_t>(pos_));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            fail("Cannot write", name_);
        }
        p += n;
        len -= static_cast<size_t>(n);
        pos_ += static_cast<uint64_t>(n);
    }
    if (pos_ > size_)
        size_ = pos_;
}

void LocalFileOutput::seek(uint64_t offset)
{
    pos_ = offset;
}
