#pragma once

#include <cstddef>
#include <cstdint>

namespace isolib::udf {

// The only I/O the UDF reader sees; the image object adapts its file to it.
struct ByteSource {
    virtual ~ByteSource() = default;
    virtual uint64_t size() const = 0;                                         // bytes in the image file
    virtual void read_exact(uint64_t offset, void* dst, size_t len) const = 0; // throws on short read
};

// True when sectors 16.. hold a Volume Recognition Sequence with NSR02 or NSR03 (a cheap probe).
bool has_udf(const ByteSource& src);
// True when an anchor volume descriptor pointer lies where readers look for one, whatever the
// recognition sequence says: other readers go by the anchor alone.
bool has_udf_anchor(const ByteSource& src);

} // namespace isolib::udf
