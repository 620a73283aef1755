#pragma once

// On-disk primitives of ECMA-119 7.x, named after the standard, and descriptor offsets.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace isolib::codec {

inline uint16_t read_le16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
inline uint16_t read_be16(const uint8_t* p) { return uint16_t((p[0] << 8) | p[1]); }
inline uint32_t read_le32(const uint8_t* p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
inline uint32_t read_be32(const uint8_t* p)
{
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}
// Both-byte-order fields (7.2.3, 7.3.3): the little-endian half is taken; readers elsewhere do the same
// and some writers get the big-endian half wrong.
inline uint16_t read_both_endian_16(const uint8_t* p) { return read_le16(p); }
inline uint32_t read_both_endian_32(const uint8_t* p) { return read_le32(p); }

inline void write_le16(uint8_t* p, uint16_t v) { p[0] = uint8_t(v); p[1] = uint8_t(v >> 8); }
inline void write_be16(uint8_t* p, uint16_t v) { p[0] = uint8_t(v >> 8); p[1] = uint8_t(v); }
inline void write_le32(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v); p[1] = uint8_t(v >> 8); p[2] = uint8_t(v >> 16); p[3] = uint8_t(v >> 24);
}
inline void write_be32(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v >> 24); p[1] = uint8_t(v >> 16); p[2] = uint8_t(v >> 8); p[3] = uint8_t(v);
}
// 7.2.3
inline void write_both_endian_16(uint8_t* p, uint16_t v) { write_le16(p, v); write_be16(p + 2, v); }
// 7.3.3
inline void write_both_endian_32(uint8_t* p, uint32_t v) { write_le32(p, v); write_be32(p + 4, v); }

// A field of `len` bytes filled from `s` and padded with `pad`.
inline void write_padded(uint8_t* p, size_t len, const std::string& s, char pad = ' ')
{
    size_t n = s.size() < len ? s.size() : len;
    std::memcpy(p, s.data(), n);
    std::memset(p + n, pad, len - n);
}

constexpr uint32_t sector_size = 2048;
constexpr uint32_t first_vd_sector = 16;

// Volume descriptor fields (8.4).
namespace pvd {
constexpr size_t type_offset = 0;
constexpr size_t std_id_offset = 1;
constexpr size_t version_offset = 6;
constexpr size_t flags_offset = 7;
constexpr size_t system_identifier_offset = 8;
constexpr size_t volume_identifier_offset = 40;
constexpr size_t space_size_offset = 80;
constexpr size_t escape_sequences_offset = 88;
constexpr size_t set_size_offset = 120;
constexpr size_t seqnum_offset = 124;
constexpr size_t logical_block_size_offset = 128;
constexpr size_t path_table_size_offset = 132;
constexpr size_t path_table_l_offset = 140;
constexpr size_t path_table_opt_l_offset = 144;
constexpr size_t path_table_m_offset = 148;
constexpr size_t path_table_opt_m_offset = 152;
constexpr size_t root_record_offset = 156;
constexpr size_t volume_set_identifier_offset = 190;
constexpr size_t publisher_identifier_offset = 318;
constexpr size_t preparer_identifier_offset = 446;
constexpr size_t application_identifier_offset = 574;
constexpr size_t copyright_file_offset = 702;
constexpr size_t abstract_file_offset = 739;
constexpr size_t bibliographic_file_offset = 776;
constexpr size_t creation_date_offset = 813;
constexpr size_t modification_date_offset = 830;
constexpr size_t expiration_date_offset = 847;
constexpr size_t effective_date_offset = 864;
constexpr size_t file_structure_version_offset = 881;
constexpr size_t application_use_offset = 883;
static_assert(publisher_identifier_offset == volume_set_identifier_offset + 128);
static_assert(application_use_offset == file_structure_version_offset + 2);
static_assert(root_record_offset + 34 == volume_set_identifier_offset);
}  // namespace pvd

// Directory record fields (9.1).
namespace drec {
constexpr size_t length_offset = 0;
constexpr size_t xattr_length_offset = 1;
constexpr size_t extent_offset = 2;
constexpr size_t data_length_offset = 10;
constexpr size_t date_offset = 18;
constexpr size_t flags_offset = 25;
constexpr size_t unit_size_offset = 26;
constexpr size_t gap_size_offset = 27;
constexpr size_t seqnum_offset = 28;
constexpr size_t ident_length_offset = 32;
constexpr size_t ident_offset = 33;
static_assert(ident_offset == 33);
}  // namespace drec

// Boot record (El Torito 2.0, 2.0).
namespace boot {
constexpr size_t system_identifier_offset = 7;
constexpr size_t catalog_pointer_offset = 71;
}  // namespace boot

}  // namespace isolib::codec
