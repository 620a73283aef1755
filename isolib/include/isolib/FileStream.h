#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "isolib/Stream.h"

namespace isolib {

// A local file. Writes go through a buffer so that small records cost no system call each.
class FileStream : public Stream {
public:
    // read_source: the bytes of a file that was a regular file when it was added. It is opened
    // without a second look at its kind: a directory put in its place fails at the first read.
    enum class Mode { read, write_truncate, read_write, read_source };
    FileStream(const std::filesystem::path& path, Mode mode);
    ~FileStream() override;
    FileStream(const FileStream&) = delete;
    FileStream& operator=(const FileStream&) = delete;

    size_t read(void* dst, size_t len) override;
    void write(const void* src, size_t len) override;
    void seek(uint64_t offset) override;
    uint64_t tell() const override;
    uint64_t size() const override;
    int fileno() const override { return fd_; }
    void flush() override;
    // Positional read that leaves the stream position alone; returns bytes read.
    size_t pread(uint64_t offset, void* dst, size_t len) const;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
    int fd_ = -1;
    uint64_t pos_ = 0;
    std::vector<uint8_t> wbuf_;
};

}  // namespace isolib
