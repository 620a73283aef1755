#pragma once

#include <cstdint>
#include <filesystem>
#include <system_error>

#include <isolib/Stream.h>

// A local file opened for extraction: created or truncated, and never opened
// through a symbolic link, so that an image cannot steer a write elsewhere.
class LocalFileOutput : public isolib::Stream {
public:
    // What a failed create, write or close throws, so that a caller tells it from a failed read
    // of the image the data comes from.
    class Failure : public std::system_error {
        using std::system_error::system_error;
    };

    explicit LocalFileOutput(const std::filesystem::path& path);
    ~LocalFileOutput() override;
    LocalFileOutput(const LocalFileOutput&) = delete;
    LocalFileOutput& operator=(const LocalFileOutput&) = delete;

    size_t read(void* dst, size_t len) override;
    void write(const void* src, size_t len) override;
    void seek(uint64_t offset) override;
    uint64_t tell() const override { return pos_; }
    uint64_t size() const override { return size_; }
    int fileno() const override { return fd_; }
    // Closes the file and reports a failed close; the destructor closes silently.
    void close();

private:
    std::filesystem::path path_;
    int fd_ = -1;
    uint64_t pos_ = 0;
    uint64_t size_ = 0;
};
