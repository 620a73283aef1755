#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include <isolib/Stream.h>

// An output that asks a stop flag before every write it passes on, so that a
// long read-out of the ISO library ends within one block once Cancel is
// pressed. A set flag throws isolib::PyCdlibStopped; a null flag never stops.
class StopCheckingStream : public isolib::Stream {
public:
    StopCheckingStream(isolib::Stream& inner, const std::atomic<bool>* stop) : inner_(inner), stop_(stop) {}

    // Throws isolib::PyCdlibStopped when `stop` is set.
    static void check(const std::atomic<bool>* stop);

    size_t read(void* dst, size_t len) override { return inner_.read(dst, len); }
    void write(const void* src, size_t len) override;
    void seek(uint64_t offset) override { inner_.seek(offset); }
    uint64_t tell() const override { return inner_.tell(); }
    uint64_t size() const override { return inner_.size(); }
    // No descriptor: a copy must not reach the file around the check.
    int fileno() const override { return -1; }
    void flush() override { inner_.flush(); }

private:
    isolib::Stream& inner_;
    const std::atomic<bool>* stop_;
};
