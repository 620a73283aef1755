#pragma once

#include <cstdint>
#include <memory>

#include "isolib/Inode.h"
#include "isolib/Stream.h"

namespace isolib {

// Scoped opener: yields the source positioned at the data's first byte and the data's length;
// releases a source it opened itself on every path.
class InodeOpenData {
public:
    InodeOpenData(Inode& ino, uint32_t logical_block_size);
    ~InodeOpenData();
    InodeOpenData(const InodeOpenData&) = delete;
    InodeOpenData& operator=(const InodeOpenData&) = delete;
    Stream& fp() { return *fp_; }
    uint64_t length() const { return length_; }

private:
    std::unique_ptr<Stream> owned_;
    Stream* fp_ = nullptr;
    uint64_t length_ = 0;
};

}  // namespace isolib
