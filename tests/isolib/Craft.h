#pragma once

// Byte-level surgery on images written by the library, for damaged and unusual fixtures.
#include <cstdint>
#include <string>

namespace craft {

inline uint32_t le32(const std::string& s, size_t o)
{
    return uint32_t(uint8_t(s[o])) | uint32_t(uint8_t(s[o + 1])) << 8 | uint32_t(uint8_t(s[o + 2])) << 16 |
           uint32_t(uint8_t(s[o + 3])) << 24;
}

inline void put_both32(std::string& s, size_t o, uint32_t v)
{
    for (int i = 0; i < 4; ++i) {
        s[o + size_t(i)] = char((v >> (8 * i)) & 0xFF);
        s[o + 7 - size_t(i)] = char((v >> (8 * i)) & 0xFF);
    }
}

inline uint32_t root_extent(const std::string& img) { return le32(img, 16 * 2048 + 156 + 2); }

// Byte offset of the record named `ident` in the folder at block `extent` (first blocks only), or npos.
inline size_t find_record(const std::string& img, uint32_t extent, const std::string& ident, size_t blocks = 4)
{
    const size_t start = size_t(extent) * 2048;
    size_t off = start;
    while (off < start + blocks * 2048 && off < img.size()) {
        const uint8_t len = uint8_t(img[off]);
        if (len == 0) {
            off = (off / 2048 + 1) * 2048;
            continue;
        }
        const uint8_t lfi = uint8_t(img[off + 32]);
        if (img.compare(off + 33, lfi, ident) == 0 && lfi == ident.size())
            return off;
        off += len;
    }
    return std::string::npos;
}

}  // namespace craft
