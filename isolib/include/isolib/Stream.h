#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace isolib {

// A seekable byte stream: the library's one I/O abstraction for sources and outputs.
class Stream {
public:
    virtual ~Stream() = default;
    // Reads up to len bytes at the current position; fewer only at the end of the stream.
    virtual size_t read(void* dst, size_t len) = 0;
    // Writes len bytes at the current position; throws on failure.
    virtual void write(const void* src, size_t len) = 0;
    virtual void seek(uint64_t offset) = 0;
    virtual uint64_t tell() const = 0;
    virtual uint64_t size() const = 0;
    // The operating system's descriptor, or -1 when the stream has none.
    virtual int fileno() const { return -1; }
    virtual void flush() {}

    // Reads exactly len bytes at offset or throws PyCdlibInvalidISO (used on images).
    void read_exact_at(uint64_t offset, void* dst, size_t len);
};

}  // namespace isolib

// The concrete streams, for users that include this header only.
#include "isolib/FileStream.h"
#include "isolib/MemoryStream.h"
