#include "isolib/FileStream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "isolib/Errors.h"

namespace isolib {

namespace {
constexpr size_t write_buffer_size = 1 << 20;

std::string os_error(const std::string& what, const std::filesystem::path& p)
{
    return what + " '" + p.string() + "': " + std::strerror(errno);
}

// The failure of a write call, told apart when the disk is full: the writer names the image then.
[[noreturn]] void write_failed(const std::filesystem::path& p)
{
    if (errno == ENOSPC || errno == EDQUOT)
        throw PyCdlibDiskFull(os_error("Cannot write", p));
    throw PyCdlibIOError(os_error("Cannot write", p));
}
}  // namespace

FileStream::FileStream(const std::filesystem::path& path, Mode mode) : path_(path)
{
    int flags = O_RDONLY;
    if (mode == Mode::write_truncate)
        flags = O_WRONLY | O_CREAT | O_TRUNC;
    else if (mode == Mode::read_write)
        flags = O_RDWR | O_CREAT;
    // Read without waiting: opening a FIFO waits for a writer, which may never come.
    fd_ = ::open(path.c_str(), flags | O_CLOEXEC | (mode == Mode::read ? O_NONBLOCK : 0), 0644);
    if (fd_ < 0)
        throw PyCdlibIOError(os_error("Cannot open", path));
    if (mode == Mode::read) {
        struct stat st {};
        const char* kind = nullptr;
        if (::fstat(fd_, &st) != 0)
            kind = "an entry whose kind cannot be told";
        else if (S_ISDIR(st.st_mode))
            kind = "a directory";
        else if (S_ISFIFO(st.st_mode))
            kind = "a named pipe (FIFO)";
        else if (S_ISCHR(st.st_mode))
            kind = "a character device";
        else if (S_ISSOCK(st.st_mode))
            kind = "a socket";
        else if (!S_ISREG(st.st_mode) && !S_ISBLK(st.st_mode))
            kind = "neither a file nor a disk";
        // Only a regular file or a block device holds an image that can be read at any offset.
        if (kind) {
            ::close(fd_);
            fd_ = -1;
            throw PyCdlibNotAFile("Cannot open '" + path.string() + "': it is " + kind +
                                "; an image is read from a file or a disk only");
        }
        ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) & ~O_NONBLOCK);
    }
}

FileStream::~FileStream()
{
    try {
        flush();
    } catch (...) {
        // A destructor must not throw; writers flush explicitly and see the error there.
    }
    if (fd_ >= 0)
        ::close(fd_);
}

size_t FileStream::read(void* dst, size_t len)
{
    flush();
    size_t got = pread(pos_, dst, len);
    pos_ += got;
    return got;
}

size_t FileStream::pread(uint64_t offset, void* dst, size_t len) const
{
    size_t got = 0;
    auto* out = static_cast<uint8_t*>(dst);
    while (got < len) {
        ssize_t n = ::pread(fd_, out + got, len - got, off_t(offset + got));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throw PyCdlibIOError(os_error("Cannot read", path_));
        }
        if (n == 0)
            break;
        got += size_t(n);
    }
    return got;
}

void FileStream::write(const void* src, size_t len)
{
    const auto* in = static_cast<const uint8_t*>(src);
    if (wbuf_.capacity() < write_buffer_size)
        wbuf_.reserve(write_buffer_size);
    if (wbuf_.size() + len > write_buffer_size)
        flush();
    if (len >= write_buffer_size) {
        size_t done = 0;
        while (done < len) {
            ssize_t n = ::pwrite(fd_, in + done, len - done, off_t(pos_ + done));
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                write_failed(path_);
            }
            done += size_t(n);
        }
        pos_ += len;
        return;
    }
    wbuf_.insert(wbuf_.end(), in, in + len);
}

void FileStream::flush()
{
    if (wbuf_.empty())
        return;
    size_t done = 0;
    while (done < wbuf_.size()) {
        ssize_t n = ::pwrite(fd_, wbuf_.data() + done, wbuf_.size() - done, off_t(pos_ + done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            wbuf_.clear();
            write_failed(path_);
        }
        done += size_t(n);
    }
    pos_ += wbuf_.size();
    wbuf_.clear();
}

void FileStream::seek(uint64_t offset)
{
    // A seek to where the stream already stands keeps the buffered bytes: the writer seeks before
    // every file, and flushing there made one write call per small file.
    if (offset == tell())
        return;
    flush();
    pos_ = offset;
}

uint64_t FileStream::tell() const { return pos_ + wbuf_.size(); }

uint64_t FileStream::size() const
{
    struct stat st {};
    if (::fstat(fd_, &st) != 0)
        throw PyCdlibIOError(os_error("Cannot stat", path_));
    return std::max<uint64_t>(uint64_t(st.st_size), tell());
}

}  // namespace isolib
