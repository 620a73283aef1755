#pragma once

// Little-endian fields, descriptor tags, CS0 text, timestamps and entity identifiers (ECMA-167 1/7, 3/7;
// OSTA UDF 2.1). Shared by the reader and the writer.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>

namespace isolib::udf {

inline uint16_t get16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
inline uint32_t get32(const uint8_t* p)
{
    return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}
inline uint64_t get64(const uint8_t* p)
{
    return uint64_t{get32(p)} | (uint64_t{get32(p + 4)} << 32);
}
inline void put16(uint8_t* p, uint16_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
inline void put32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<uint8_t>(v >> (8 * i));
}
inline void put64(uint8_t* p, uint64_t v)
{
    put32(p, static_cast<uint32_t>(v));
    put32(p + 4, static_cast<uint32_t>(v >> 32));
}

// CRC-ITU-T (x^16 + x^12 + x^5 + 1), initial value 0, as ECMA-167 7.2.6 prescribes.
uint16_t crc_itu_t(const uint8_t* data, size_t len);

// Sum of tag bytes 0-3 and 5-15 modulo 256 (3/7.2.3).
uint8_t tag_checksum(const uint8_t* tag);

// Fills the 16-byte tag at d for a descriptor of `length` bytes: the CRC covers bytes 16..length.
void finish_tag(uint8_t* d, uint16_t identifier, uint32_t location, size_t length, uint16_t version = 3,
                uint16_t serial = 1);

// What is wrong with the tag at d (expected identifier, `avail` bytes readable from d), or empty when it
// is sound. A CRC that runs past `avail` is reported as a fault.
std::optional<std::string> check_tag(const uint8_t* d, size_t avail, uint16_t identifier,
                                     std::optional<uint32_t> location);

// CS0 text (UDF 2.1.1): compression id 8 (one byte per character, U+0000..U+00FF) or 16 (UTF-16BE).
struct Cs0 {
    std::string bytes;    // compression id followed by the characters
    bool sixteen = false; // true when 16-bit
};
// Encodes UTF-8 as CS0 in at most max_bytes bytes (id included), cutting whole characters.
Cs0 cs0_encode(const std::string& utf8, size_t max_bytes);
// Decodes CS0 bytes to UTF-8; encoding receives "latin-1" or "utf-16_be". Empty on a bad compression
// id; what 16-bit text cannot be decoded (a lone surrogate, an odd byte at the end) reads as U+FFFD.
std::optional<std::string> cs0_decode(const uint8_t* p, size_t len, std::string* encoding = nullptr);

// A dstring field (1/7.2.12): CS0 bytes, zero fill, the used length in the last byte.
void put_dstring(uint8_t* field, size_t field_len, const std::string& utf8);
std::string get_dstring(const uint8_t* field, size_t field_len);

// charspec CS0 "OSTA Compressed Unicode" (UDF 2.1.2).
void put_osta_charspec(uint8_t* p);

// Entity identifier (1/7.4): flags, 23-byte identifier, 8-byte suffix.
void put_regid(uint8_t* p, const std::string& identifier, const uint8_t* suffix = nullptr, uint8_t flags = 0);
// UDF 2.1.5.3 suffixes: domain (revision, flags) and UDF (revision, OS class, OS identifier).
void put_domain_regid(uint8_t* p, const std::string& identifier, uint16_t revision);
void put_udf_regid(uint8_t* p, const std::string& identifier, uint16_t revision);
void put_implementation_regid(uint8_t* p);
bool regid_is(const uint8_t* p, const char* identifier);

// Timestamp (1/7.3), recorded as UTC with time zone offset 0.
void put_timestamp(uint8_t* p, int64_t unix_seconds);
int64_t get_timestamp(const uint8_t* p);

// UTF-8 <-> code points; bad UTF-8 bytes become U+FFFD.
std::u32string utf8_to_u32(const std::string& s);
std::string u32_to_utf8(const std::u32string& s);

} // namespace isolib::udf
