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

inline uint32_t root_extent(const std::string& img)
{
    return le32(img, 16 * 2048 + 156 + 2);
}

// Block of the Joliet root folder (the supplementary descriptor with a Joliet escape sequence), 0 without one.
inline uint32_t joliet_root_extent(const std::string& img)
{
    for (size_t vd = 16 * 2048; vd + 2048 <= img.size() && uint8_t(img[vd]) != 255; vd += 2048)
        if (uint8_t(img[vd]) == 2 && img.compare(vd + 88, 2, "%/") == 0)
            return le32(img, vd + 156 + 2);
    return 0;
}

// Takes the dot record from the Joliet root folder, so that the Joliet tree can no longer be read.
// False when the image has no Joliet tree.
inline bool break_joliet_root(std::string& img)
{
    const uint32_t extent = joliet_root_extent(img);
    if (extent == 0 || (size_t(extent) + 1) * 2048 > img.size())
        return false;
    img[size_t(extent) * 2048] = 0;
    return true;
}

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

} // namespace craft
