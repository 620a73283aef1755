#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace isolib {

// Every failure the library reports is one of these; each is made from one text.
class PyCdlibException : public std::runtime_error {
public:
    explicit PyCdlibException(const std::string& msg) : std::runtime_error(msg) {}
};

// The caller asked for something the image or the arguments do not allow.
class PyCdlibInvalidInput : public PyCdlibException {
public:
    explicit PyCdlibInvalidInput(const std::string& msg) : PyCdlibException(msg) {}
};

// The library's own state is inconsistent (a fault of ours, not of the caller).
class PyCdlibInternalError : public PyCdlibException {
public:
    explicit PyCdlibInternalError(const std::string& msg) : PyCdlibException(msg) {}
};

// The image being read is damaged or not an ISO 9660 image.
class PyCdlibInvalidISO : public PyCdlibException {
public:
    explicit PyCdlibInvalidISO(const std::string& msg) : PyCdlibException(msg) {}
};

// The image is sound but of a kind this library does not read (a UDF kind, say).
class PyCdlibUnsupported : public PyCdlibInvalidISO {
public:
    explicit PyCdlibUnsupported(const std::string& msg) : PyCdlibInvalidISO(msg) {}
};

// Reading or writing a local file failed.
class PyCdlibIOError : public PyCdlibException {
public:
    explicit PyCdlibIOError(const std::string& msg) : PyCdlibException(msg) {}
};

// The disk that holds the image being written has not room enough for it: found before the first
// byte was written (needed and available give the sizes), or when a write ran out of room (both 0).
class PyCdlibDiskFull : public PyCdlibIOError {
public:
    explicit PyCdlibDiskFull(const std::string& msg, uint64_t needed_bytes = 0, uint64_t available_bytes = 0)
        : PyCdlibIOError(msg), needed(needed_bytes), available(available_bytes)
    {
    }
    // A write into the image `target` that ran out of room.
    static PyCdlibDiskFull while_writing(const std::string& target)
    {
        return PyCdlibDiskFull("Cannot write '" + target + "': the disk that holds it is full.");
    }
    uint64_t needed;
    uint64_t available;
};

// The path names no file or disk (a FIFO, a character device, a folder): nothing to read an image from.
class PyCdlibNotAFile : public PyCdlibIOError {
public:
    explicit PyCdlibNotAFile(const std::string& msg) : PyCdlibIOError(msg) {}
};

// A long operation was asked to stop through its stop flag.
class PyCdlibStopped : public PyCdlibException {
public:
    explicit PyCdlibStopped(const std::string& msg) : PyCdlibException(msg) {}
};

}  // namespace isolib
