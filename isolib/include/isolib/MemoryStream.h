#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "isolib/Stream.h"

namespace isolib {

// An in-memory stream (tests, small sources without a descriptor).
class MemoryStream : public Stream {
public:
    MemoryStream() = default;
    explicit MemoryStream(std::string bytes) : data_(std::move(bytes)) {}
    size_t read(void* dst, size_t len) override;
    void write(const void* src, size_t len) override;
    void seek(uint64_t offset) override { pos_ = offset; }
    uint64_t tell() const override { return pos_; }
    uint64_t size() const override { return data_.size(); }
    const std::string& data() const { return data_; }

private:
    std::string data_;
    uint64_t pos_ = 0;
};

}  // namespace isolib
