#pragma once

#include <cstdint>
#include <string>
#include <system_error>

#include <isolib/Stream.h>

// A local file made for extraction: created new in an open folder, never opened over something
// already there (a symbolic link included), so that an image cannot steer a write elsewhere.
class LocalFileOutput : public isolib::Stream {
public:
    // What a failed create, write or close throws, so that a caller tells it from a failed read
    // of the image the data comes from.
    class Failure : public std::system_error {
        using std::system_error::system_error;
    };

    // Creates `name` (one component) in the folder `dir_fd`; fails with EEXIST where anything is.
    LocalFileOutput(int dir_fd, const std::string& name);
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
    std::string name_;
    int fd_ = -1;
    uint64_t pos_ = 0;
    uint64_t size_ = 0;
};
