#pragma once

// Field offsets of the ECMA-167 (3rd edition) descriptors and OSTA UDF structures this library
// reads and writes. Named after the standard; sums are checked so a typo cannot shift a field.

#include <cstddef>
#include <cstdint>

namespace isolib::udf {

constexpr uint32_t sector_size = 2048;
// Longest extent one allocation descriptor may describe (30-bit length, whole blocks).
constexpr uint64_t max_extent_length = (uint64_t{1} << 30) - sector_size;

// ECMA-167 3/7.2.1 and 4/7.2.1 tag identifiers.
enum TagId : uint16_t {
    tag_pvd = 1,
    tag_avdp = 2,
    tag_vdp = 3,
    tag_iuvd = 4,
    tag_pd = 5,
    tag_lvd = 6,
    tag_usd = 7,
    tag_td = 8,
    tag_lvid = 9,
    tag_fsd = 256,
    tag_fid = 257,
    tag_aed = 258,
    tag_ie = 259,
    tag_te = 260,
    tag_fe = 261,
    tag_efe = 266,
};

namespace tag { // ECMA-167 3/7.2 descriptor tag
constexpr size_t identifier = 0, version = 2, checksum = 4, serial = 6, crc = 8, crc_length = 10, location = 12;
constexpr size_t size = 16;
static_assert(location + 4 == size);
} // namespace tag

namespace avdp { // 3/10.2 anchor volume descriptor pointer
constexpr size_t main_vds = 16, reserve_vds = 24, size = 512;
}

namespace pvd { // 3/10.1 primary volume descriptor
constexpr size_t vdsn = 16, number = 20, volume_identifier = 24, volume_sequence_number = 56,
                 max_volume_sequence_number = 58, interchange_level = 60, max_interchange_level = 62,
                 character_set_list = 64, max_character_set_list = 68, volume_set_identifier = 72,
                 descriptor_charset = 200, explanatory_charset = 264, volume_abstract = 328, volume_copyright = 336,
                 application_identifier = 344, recording_time = 376, implementation_identifier = 388,
                 implementation_use = 420, predecessor_vds = 484, flags = 488, size = 512;
static_assert(volume_set_identifier + 128 == descriptor_charset);
static_assert(implementation_identifier + 32 + 64 == predecessor_vds);
static_assert(flags + 2 + 22 == size);
} // namespace pvd

namespace iuvd { // 3/10.4 implementation use volume descriptor with UDF 2.2.7 LV information
constexpr size_t vdsn = 16, implementation_identifier = 20, lvi_charset = 52, logical_volume_identifier = 116,
                 lv_info1 = 244, lv_info2 = 280, lv_info3 = 316, implementation_id = 352, implementation_use = 384,
                 size = 512;
static_assert(lv_info3 + 36 == implementation_id && implementation_use + 128 == size);
} // namespace iuvd

namespace pd { // 3/10.5 partition descriptor
constexpr size_t vdsn = 16, flags = 20, number = 22, contents = 24, contents_use = 56, access_type = 184,
                 starting_location = 188, length = 192, implementation_identifier = 196, implementation_use = 228,
                 size = 512;
static_assert(contents_use + 128 == access_type && implementation_use + 128 + 156 == size);
constexpr uint32_t access_read_only = 1;
} // namespace pd

namespace lvd { // 3/10.6 logical volume descriptor
constexpr size_t vdsn = 16, descriptor_charset = 20, logical_volume_identifier = 84, logical_block_size = 212,
                 domain_identifier = 216, contents_use = 248, map_table_length = 264, number_of_maps = 268,
                 implementation_identifier = 272, implementation_use = 304, integrity_sequence = 432,
                 partition_maps = 440;
static_assert(logical_volume_identifier + 128 == logical_block_size);
static_assert(implementation_use + 128 == integrity_sequence);
} // namespace lvd

namespace pmap { // 3/10.7 partition maps; UDF 2.2.10 metadata partition map
constexpr size_t type1_size = 6, type2_size = 64;
constexpr size_t type2_identifier = 4, volume_sequence_number = 36, partition_number = 38, metadata_file = 40,
                 metadata_mirror = 44, metadata_bitmap = 48, allocation_unit = 52, alignment_unit = 56,
                 metadata_flags = 58;
static_assert(type2_identifier + 32 == volume_sequence_number);
} // namespace pmap

namespace usd { // 3/10.8 unallocated space descriptor
constexpr size_t vdsn = 16, number_of_ads = 20, size = 24;
}

namespace lvid { // 3/10.10 logical volume integrity descriptor
constexpr size_t recording_time = 16, integrity_type = 28, next_extent = 32, contents_use = 40,
                 number_of_partitions = 72, implementation_use_length = 76, free_space_table = 80;
// UDF 2.2.6.4 implementation use, after the two tables
constexpr size_t iu_implementation_id = 0, iu_number_of_files = 32, iu_number_of_dirs = 36, iu_min_read = 40,
                 iu_min_write = 42, iu_max_write = 44, iu_size = 46;
constexpr uint32_t integrity_close = 1;
} // namespace lvid

namespace fsd { // 4/14.1 file set descriptor
constexpr size_t recording_time = 16, interchange_level = 28, max_interchange_level = 30, character_set_list = 32,
                 max_character_set_list = 36, file_set_number = 40, file_set_descriptor_number = 44, lvi_charset = 48,
                 logical_volume_identifier = 112, file_set_charset = 240, file_set_identifier = 304,
                 copyright_file = 336, abstract_file = 368, root_icb = 400, domain_identifier = 416, next_extent = 448,
                 system_stream_icb = 464, size = 512;
static_assert(root_icb + 16 == domain_identifier && system_stream_icb + 16 + 32 == size);
} // namespace fsd

namespace icbtag { // 4/14.6 ICB tag (relative to its start at offset 16)
constexpr size_t prior_entries = 0, strategy_type = 4, strategy_parameter = 6, max_entries = 8, file_type = 11,
                 parent_icb = 12, flags = 18, size = 20;
constexpr uint16_t ad_short = 0, ad_long = 1, ad_extended = 2, ad_embedded = 3, ad_mask = 7;
} // namespace icbtag

namespace fe { // 4/14.9 file entry
constexpr size_t icb_tag = 16, uid = 36, gid = 40, permissions = 44, link_count = 48, information_length = 56,
                 blocks_recorded = 64, access_time = 72, modification_time = 84, attribute_time = 96, checkpoint = 108,
                 ea_icb = 112, implementation_identifier = 128, unique_id = 160, ea_length = 168, ad_length = 172,
                 size = 176;
static_assert(implementation_identifier + 32 == unique_id && ad_length + 4 == size);
} // namespace fe

namespace efe { // 4/14.17 extended file entry
constexpr size_t icb_tag = 16, uid = 36, gid = 40, permissions = 44, link_count = 48, information_length = 56,
                 object_size = 64, blocks_recorded = 72, access_time = 80, modification_time = 92, creation_time = 104,
                 attribute_time = 116, checkpoint = 128, ea_icb = 136, stream_icb = 152,
                 implementation_identifier = 168, unique_id = 200, ea_length = 208, ad_length = 212, size = 216;
static_assert(attribute_time + 12 == checkpoint && stream_icb + 16 == implementation_identifier);
static_assert(implementation_identifier + 32 == unique_id && ad_length + 4 == size);
} // namespace efe

namespace fid { // 4/14.4 file identifier descriptor
constexpr size_t version = 16, characteristics = 18, identifier_length = 19, icb = 20, iu_length = 36, size = 38;
constexpr uint8_t hidden = 1, directory = 2, deleted = 4, parent = 8, metadata = 16;
} // namespace fid

namespace aed { // 4/14.5 allocation extent descriptor
constexpr size_t previous = 16, ad_length = 20, size = 24;
}

} // namespace isolib::udf
