#include "UdfWriter.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "UdfLayout.h"
#include "UdfPrimitives.h"
#include "isolib/Errors.h"
#include "isolib/Utils.h"

namespace isolib::udf {

namespace {

constexpr uint16_t physical_ref = 0; // partition reference of the type 1 map
constexpr uint16_t metadata_ref = 1; // partition reference of the metadata map
constexpr size_t max_name_bytes = 255;
constexpr uint32_t blocks_per_max_extent = static_cast<uint32_t>(max_extent_length / sector_size);
constexpr size_t long_ad_size = 16;
constexpr size_t short_ad_size = 8;
constexpr size_t max_file_ads = (sector_size - efe::size) / long_ad_size;
// Descriptors past what the entry holds go to allocation extent descriptors that follow the entry,
// each ending with a continuation to the next.
constexpr size_t aed_slots = (sector_size - aed::size) / long_ad_size;

uint64_t data_ads(uint64_t size)
{
    return (size + max_extent_length - 1) / max_extent_length;
}

// Allocation extent blocks a file of that size needs after its entry.
uint32_t aed_blocks(uint64_t size)
{
    uint64_t left = data_ads(size);
    if (left <= max_file_ads)
        return 0;
    left -= max_file_ads - 1;
    uint32_t blocks = 1;
    while (left > aed_slots) {
        left -= aed_slots - 1;
        ++blocks;
    }
    return blocks;
}
constexpr size_t parent_fid_length = 40; // 38 bytes and no name, padded to 4
static_assert((fid::size + 3) / 4 * 4 == parent_fid_length);
// Read-only medium: owner, group and others may read (and search folders).
constexpr uint32_t perm_read = 4, perm_exec = 1;
constexpr uint32_t all_classes(uint32_t bits)
{
    return bits | (bits << 5) | (bits << 10);
}
constexpr uint32_t dir_permissions = all_classes(perm_read | perm_exec);
constexpr uint32_t file_permissions = all_classes(perm_read);
constexpr uint8_t file_type_metadata = 250, file_type_metadata_mirror = 251;
constexpr uint16_t min_read_revision = 0x0250; // metadata partition readers

uint64_t blocks_for(uint64_t bytes)
{
    return (bytes + sector_size - 1) / sector_size;
}

void put_long_ad(uint8_t* p, uint32_t length, uint32_t block, uint16_t partition)
{
    put32(p, length);
    put32(p + 4, block);
    put16(p + 8, partition);
}

void put_extent_ad(uint8_t* p, uint32_t length, uint32_t location)
{
    put32(p, length);
    put32(p + 4, location);
}

void put_icb_tag(uint8_t* p, uint8_t file_type, uint16_t flags)
{
    put16(p + icbtag::strategy_type, 4); // strategy 4: one direct entry
    put16(p + icbtag::max_entries, 1);
    p[icbtag::file_type] = file_type;
    put16(p + icbtag::flags, flags);
}

} // namespace

UdfWriter::UdfWriter(Options options, Node* root) : options_(std::move(options)), root_(root)
{
    if (!root_ || !root_->is_dir)
        throw PyCdlibInternalError("UDF writer needs a root folder");
    // The structures written (metadata partition, extended file entries) are those of 2.50 and later,
    // so an image read at an older revision is written back as 2.60.
    if (options_.revision != 0x0250)
        options_.revision = 0x0260;
    if (options_.recording_time < 0)
        options_.recording_time = static_cast<int64_t>(utils::current_time());
    plan_tree();
}

size_t UdfWriter::fid_length(size_t i) const
{
    const size_t name_len = cs0_encode(nodes_[i].node->name, max_name_bytes).bytes.size();
    return (fid::size + name_len + 3) / 4 * 4;
}

void UdfWriter::plan_tree()
{
    // Breadth-first numbering keeps each folder's children contiguous, so a directory block can be
    // rendered from the node table alone.
    nodes_.push_back({root_, 0, 0, 0, 0, 0, 0, 0});
    for (size_t i = 0; i < nodes_.size(); ++i) {
        Node* n = nodes_[i].node;
        if (!n->is_dir)
            continue;
        nodes_[i].first_child = static_cast<uint32_t>(nodes_.size());
        nodes_[i].child_count = static_cast<uint32_t>(n->children.size());
        uint64_t offset = parent_fid_length;
        for (Node* c : n->children) {
            if (!c)
                throw PyCdlibInternalError("UDF folder holds an empty child");
            if (c->name.empty())
                throw PyCdlibInvalidInput("UDF name must not be empty");
            const std::u32string cps = utf8_to_u32(c->name);
            const Cs0 enc = cs0_encode(c->name, 1 + 4 * cps.size());
            if (enc.bytes.size() > max_name_bytes)
                throw PyCdlibInvalidInput("UDF name too long (" + std::to_string(cps.size()) +
                                          " characters; at most 254 Latin-1 or 127 other): " + c->name);
            nodes_.push_back({c, static_cast<uint32_t>(i), 0, 0, 0, static_cast<uint32_t>(offset), 0, 0});
            offset += (fid::size + enc.bytes.size() + 3) / 4 * 4;
            if (c->is_dir)
                ++nodes_[i].subdirs;
            if (offset > max_extent_length)
                throw PyCdlibInvalidInput("UDF folder has too many entries: " + n->name);
        }
        nodes_[i].dir_length = static_cast<uint32_t>(offset);
    }
    uint64_t block = 2; // 0: file set descriptor, 1: its terminator
    for (auto& p : nodes_) {
        p.fe_block = static_cast<uint32_t>(block);
        block += 1 + (p.node->is_dir ? blocks_for(p.dir_length) : aed_blocks(p.node->size));
        if (p.node->is_dir)
            ++dirs_;
        else
            ++files_;
        if (block > 0x3FFFFFFF)
            throw PyCdlibInvalidInput("too many UDF entries");
    }
    used_blocks_ = static_cast<uint32_t>(block);
    meta_blocks_ = (used_blocks_ + allocation_unit - 1) / allocation_unit * allocation_unit;
}

void UdfWriter::plan_head(uint32_t first_vrs_lba)
{
    if (first_vrs_lba < 16 || first_vrs_lba + 3 > main_vds_lba)
        throw PyCdlibInternalError("UDF volume recognition cannot start at sector " + std::to_string(first_vrs_lba));
    first_vrs_lba_ = first_vrs_lba;
    head_planned_ = true;
}

uint32_t UdfWriter::metadata_sectors() const
{
    return allocation_unit + 2 * meta_blocks_;
}

void UdfWriter::finish(uint32_t total_sectors)
{
    if (!head_planned_)
        throw PyCdlibInternalError("UDF finish before plan_head");
    const uint32_t data_start = partition_start() + metadata_sectors();
    if (total_sectors < data_start)
        throw PyCdlibInternalError("UDF image ends inside its own metadata");
    for (const auto& p : nodes_) {
        const Node* n = p.node;
        if (n->is_dir || n->size == 0)
            continue;
        if (n->data_lba < data_start || uint64_t{n->data_lba} + blocks_for(n->size) > total_sectors)
            throw PyCdlibInternalError("UDF file data of " + n->name + " lies outside the partition");
    }
    total_sectors_ = total_sectors;
    finished_ = true;
}

std::vector<UdfWriter::Range> UdfWriter::owned_ranges() const
{
    if (!finished_)
        throw PyCdlibInternalError("UDF owned_ranges before finish");
    // Everything from the recognition sequence to the end of the metadata is ours (the anchor at 256
    // and the partition's first sectors included), and the closing anchor.
    return {{first_vrs_lba_, partition_start() + metadata_sectors() - first_vrs_lba_}, {total_sectors_, 1}};
}

void UdfWriter::render(uint32_t lba, uint8_t* out) const
{
    if (!finished_)
        throw PyCdlibInternalError("UDF render before finish");
    std::memset(out, 0, sector_size);
    const uint32_t ps = partition_start();
    if (lba >= first_vrs_lba_ && lba < first_vrs_lba_ + 3) {
        static const char* const ids[] = {"BEA01", "NSR03", "TEA01"};
        std::memcpy(out + 1, ids[lba - first_vrs_lba_], 5);
        out[6] = 1;
    } else if (lba >= main_vds_lba && lba < main_vds_lba + 6) {
        render_vds_descriptor(lba - main_vds_lba, lba, out);
    } else if (lba >= reserve_vds_lba && lba < reserve_vds_lba + 6) {
        render_vds_descriptor(lba - reserve_vds_lba, lba, out);
    } else if (lba == lvid_lba) {
        render_lvid(out);
    } else if (lba == lvid_lba + 1) {
        finish_tag(out, tag_td, lba, 512);
    } else if (lba == anchor_lba || lba == total_sectors_) {
        render_anchor(lba, out);
    } else if (lba == ps || lba == ps + 1) {
        render_metadata_file_entry(lba == ps + 1, lba - ps, out);
    } else if (lba >= ps + metadata_file_block() && lba < ps + metadata_file_block() + meta_blocks_) {
        render_metadata_block(lba - ps - metadata_file_block(), out);
    } else if (lba >= ps + metadata_mirror_block() && lba < ps + metadata_mirror_block() + meta_blocks_) {
        render_metadata_block(lba - ps - metadata_mirror_block(), out);
    } else if (lba < first_vrs_lba_ || (lba >= ps + metadata_sectors() && lba != total_sectors_)) {
        throw PyCdlibInternalError("UDF asked for sector " + std::to_string(lba) + ", which it does not own");
    }
}

void UdfWriter::render_anchor(uint32_t lba, uint8_t* out) const
{
    put_extent_ad(out + avdp::main_vds, vds_sectors * sector_size, main_vds_lba);
    put_extent_ad(out + avdp::reserve_vds, vds_sectors * sector_size, reserve_vds_lba);
    finish_tag(out, tag_avdp, lba, avdp::size);
}

void UdfWriter::render_vds_descriptor(uint32_t index, uint32_t lba, uint8_t* out) const
{
    const int64_t now = options_.recording_time;
    switch (index) {
    case 0: { // primary volume descriptor
        put32(out + pvd::vdsn, 0);
        put32(out + pvd::number, 0);
        put_dstring(out + pvd::volume_identifier, 32, options_.volume_identifier);
        put16(out + pvd::volume_sequence_number, 1);
        put16(out + pvd::max_volume_sequence_number, 1);
        put16(out + pvd::interchange_level, 2);
        put16(out + pvd::max_interchange_level, 3);
        put32(out + pvd::character_set_list, 1);
        put32(out + pvd::max_character_set_list, 1);
        std::string vsi = options_.volume_set_identifier;
        if (vsi.empty()) {
            // UDF wants the first 16 characters unique: the time and a hash of the volume name.
            uint32_t h = 2166136261u;
            for (char c : options_.volume_identifier)
                h = (h ^ static_cast<uint8_t>(c)) * 16777619u;
            char hex[17];
            std::snprintf(hex, sizeof hex, "%08X%08X", static_cast<uint32_t>(now), h);
            vsi = std::string(hex) + options_.volume_identifier;
        }
        put_dstring(out + pvd::volume_set_identifier, 128, vsi);
        put_osta_charspec(out + pvd::descriptor_charset);
        put_osta_charspec(out + pvd::explanatory_charset);
        put_regid(out + pvd::application_identifier, options_.application_identifier);
        put_timestamp(out + pvd::recording_time, now);
        put_implementation_regid(out + pvd::implementation_identifier);
        finish_tag(out, tag_pvd, lba, pvd::size);
        break;
    }
    case 1: // implementation use volume descriptor: logical volume information
        put32(out + iuvd::vdsn, 1);
        put_udf_regid(out + iuvd::implementation_identifier, "*UDF LV Info", options_.revision);
        put_osta_charspec(out + iuvd::lvi_charset);
        put_dstring(out + iuvd::logical_volume_identifier, 128, options_.volume_identifier);
        put_implementation_regid(out + iuvd::implementation_id);
        finish_tag(out, tag_iuvd, lba, iuvd::size);
        break;
    case 2: // partition descriptor: one read-only partition from sector 257 to the data's end
        put32(out + pd::vdsn, 2);
        put16(out + pd::flags, 1);
        put16(out + pd::number, 0);
        put_regid(out + pd::contents, "+NSR03");
        put32(out + pd::access_type, pd::access_read_only);
        put32(out + pd::starting_location, partition_start());
        put32(out + pd::length, physical_length());
        put_implementation_regid(out + pd::implementation_identifier);
        finish_tag(out, tag_pd, lba, pd::size);
        break;
    case 3: { // logical volume descriptor with a type 1 map and a metadata map
        put32(out + lvd::vdsn, 3);
        put_osta_charspec(out + lvd::descriptor_charset);
        put_dstring(out + lvd::logical_volume_identifier, 128, options_.volume_identifier);
        put32(out + lvd::logical_block_size, sector_size);
        put_domain_regid(out + lvd::domain_identifier, "*OSTA UDF Compliant", options_.revision);
        put_long_ad(out + lvd::contents_use, 2 * sector_size, 0, metadata_ref); // file set descriptor
        put32(out + lvd::map_table_length, pmap::type1_size + pmap::type2_size);
        put32(out + lvd::number_of_maps, 2);
        put_implementation_regid(out + lvd::implementation_identifier);
        put_extent_ad(out + lvd::integrity_sequence, 2 * sector_size, lvid_lba);
        uint8_t* m = out + lvd::partition_maps;
        m[0] = 1;
        m[1] = pmap::type1_size;
        put16(m + 2, 1); // volume sequence number
        put16(m + 4, 0); // partition number
        m += pmap::type1_size;
        m[0] = 2;
        m[1] = pmap::type2_size;
        put_udf_regid(m + pmap::type2_identifier, "*UDF Metadata Partition", options_.revision);
        put16(m + pmap::volume_sequence_number, 1);
        put16(m + pmap::partition_number, 0);
        put32(m + pmap::metadata_file, 0);
        put32(m + pmap::metadata_mirror, 1);
        put32(m + pmap::metadata_bitmap, 0xFFFFFFFF); // read-only: no bitmap
        put32(m + pmap::allocation_unit, allocation_unit);
        put16(m + pmap::alignment_unit, 1);
        m[pmap::metadata_flags] = 1; // the mirror is a separate copy
        finish_tag(out, tag_lvd, lba, lvd::partition_maps + pmap::type1_size + pmap::type2_size);
        break;
    }
    case 4: // unallocated space descriptor: none
        put32(out + usd::vdsn, 4);
        put32(out + usd::number_of_ads, 0);
        finish_tag(out, tag_usd, lba, usd::size);
        break;
    default:
        finish_tag(out, tag_td, lba, 512);
        break;
    }
}

void UdfWriter::render_lvid(uint8_t* out) const
{
    put_timestamp(out + lvid::recording_time, options_.recording_time);
    put32(out + lvid::integrity_type, lvid::integrity_close);
    put64(out + lvid::contents_use, 15 + nodes_.size()); // next unique id
    put32(out + lvid::number_of_partitions, 2);
    put32(out + lvid::implementation_use_length, lvid::iu_size);
    uint8_t* t = out + lvid::free_space_table;
    put32(t, 0); // read-only: no free space in either partition
    put32(t + 4, 0);
    put32(t + 8, physical_length());
    put32(t + 12, meta_blocks_);
    uint8_t* iu = t + 16;
    put_implementation_regid(iu + lvid::iu_implementation_id);
    put32(iu + lvid::iu_number_of_files, files_);
    put32(iu + lvid::iu_number_of_dirs, dirs_);
    put16(iu + lvid::iu_min_read, min_read_revision);
    put16(iu + lvid::iu_min_write, options_.revision);
    put16(iu + lvid::iu_max_write, options_.revision);
    finish_tag(out, tag_lvid, lvid_lba, lvid::free_space_table + 16 + lvid::iu_size);
}

void UdfWriter::render_metadata_file_entry(bool mirror, uint32_t block, uint8_t* out) const
{
    const int64_t now = options_.recording_time;
    put_icb_tag(out + efe::icb_tag, mirror ? file_type_metadata_mirror : file_type_metadata, icbtag::ad_short);
    put32(out + efe::uid, 0xFFFFFFFF);
    put32(out + efe::gid, 0xFFFFFFFF);
    put16(out + efe::link_count, 1);
    const uint64_t len = uint64_t{meta_blocks_} * sector_size;
    put64(out + efe::information_length, len);
    put64(out + efe::object_size, len);
    put64(out + efe::blocks_recorded, meta_blocks_);
    for (size_t off : {efe::access_time, efe::modification_time, efe::creation_time, efe::attribute_time})
        put_timestamp(out + off, now);
    put32(out + efe::checkpoint, 1);
    put_implementation_regid(out + efe::implementation_identifier);
    put32(out + efe::ad_length, short_ad_size);
    put32(out + efe::size, static_cast<uint32_t>(len));
    put32(out + efe::size + 4, mirror ? metadata_mirror_block() : metadata_file_block());
    finish_tag(out, tag_efe, block, efe::size + short_ad_size);
}

void UdfWriter::render_file_entry(size_t i, uint8_t* out) const
{
    std::memset(out, 0, sector_size);
    const Planned& p = nodes_[i];
    const Node* n = p.node;
    put_icb_tag(out + efe::icb_tag, n->is_dir ? 4 : 5, icbtag::ad_long);
    put32(out + efe::uid, n->uid);
    put32(out + efe::gid, n->gid);
    put32(out + efe::permissions, n->permissions ? n->permissions : n->is_dir ? dir_permissions : file_permissions);
    put16(out + efe::link_count, static_cast<uint16_t>(n->is_dir ? std::min<uint32_t>(1 + p.subdirs, 0xFFFF) : 1));
    const uint64_t len = n->is_dir ? p.dir_length : n->size;
    put64(out + efe::information_length, len);
    put64(out + efe::object_size, len);
    put64(out + efe::blocks_recorded, blocks_for(len));
    for (size_t off : {efe::access_time, efe::modification_time, efe::creation_time, efe::attribute_time})
        put_timestamp(out + off, n->mtime);
    put32(out + efe::checkpoint, 1);
    put_implementation_regid(out + efe::implementation_identifier);
    put64(out + efe::unique_id, unique_id(i));
    uint8_t* ad = out + efe::size;
    size_t ads = 0;
    if (n->is_dir) {
        put_long_ad(ad, p.dir_length, p.fe_block + 1, metadata_ref);
        ads = 1;
    } else if (aed_blocks(n->size) == 0) {
        ads = static_cast<size_t>(data_ads(n->size));
        put_data_ads(i, 0, ads, ad);
    } else {
        ads = max_file_ads;
        put_data_ads(i, 0, ads - 1, ad);
        put_long_ad(ad + (ads - 1) * long_ad_size, (3u << 30) | sector_size, p.fe_block + 1, metadata_ref);
    }
    put32(out + efe::ad_length, static_cast<uint32_t>(ads * long_ad_size));
    finish_tag(out, tag_efe, p.fe_block, efe::size + ads * long_ad_size);
}

void UdfWriter::put_data_ads(size_t i, uint64_t first, uint64_t count, uint8_t* out) const
{
    // The data is contiguous from data_lba; one descriptor per 2^30 - 2048 bytes.
    const Node* n = nodes_[i].node;
    for (uint64_t k = 0; k < count; ++k) {
        const uint64_t index = first + k;
        const uint64_t chunk = std::min(n->size - index * max_extent_length, max_extent_length);
        const uint64_t block = uint64_t{n->data_lba - partition_start()} + index * blocks_per_max_extent;
        put_long_ad(out + k * long_ad_size, static_cast<uint32_t>(chunk), static_cast<uint32_t>(block), physical_ref);
    }
}

void UdfWriter::render_allocation_extent(size_t i, uint32_t j, uint8_t* out) const
{
    const Planned& p = nodes_[i];
    const uint64_t total = data_ads(p.node->size);
    const uint32_t blocks = aed_blocks(p.node->size);
    const uint64_t first = (max_file_ads - 1) + uint64_t{j} * (aed_slots - 1);
    const bool last = j + 1 == blocks;
    const uint64_t count = last ? total - first : aed_slots - 1;
    put_data_ads(i, first, count, out + aed::size);
    size_t slots = static_cast<size_t>(count);
    if (!last) {
        put_long_ad(out + aed::size + count * long_ad_size, (3u << 30) | sector_size, p.fe_block + 2 + j, metadata_ref);
        ++slots;
    }
    put32(out + aed::ad_length, static_cast<uint32_t>(slots * long_ad_size));
    finish_tag(out, tag_aed, p.fe_block + 1 + j, aed::size + slots * long_ad_size);
}

void UdfWriter::render_fid(size_t i, bool parent_entry, uint32_t location, uint8_t* out) const
{
    // i: the node the identifier names; for the parent entry, i is the folder's parent.
    const Planned& target = nodes_[i];
    size_t len = parent_fid_length;
    std::memset(out, 0, 512);
    put16(out + fid::version, 1);
    uint8_t chars = target.node->is_dir ? fid::directory : 0;
    if (parent_entry) {
        chars = fid::directory | fid::parent;
    } else {
        const Cs0 enc = cs0_encode(target.node->name, max_name_bytes);
        out[fid::identifier_length] = static_cast<uint8_t>(enc.bytes.size());
        std::memcpy(out + fid::size, enc.bytes.data(), enc.bytes.size());
        len = (fid::size + enc.bytes.size() + 3) / 4 * 4;
    }
    out[fid::characteristics] = chars;
    put_long_ad(out + fid::icb, sector_size, target.fe_block, metadata_ref);
    put32(out + fid::icb + 12, static_cast<uint32_t>(unique_id(i))); // UDF unique id in the ADImpUse
    finish_tag(out, tag_fid, location, len);
}

void UdfWriter::render_metadata_block(uint32_t block, uint8_t* out) const
{
    const int64_t now = options_.recording_time;
    if (block == 0) {
        put_timestamp(out + fsd::recording_time, now);
        put16(out + fsd::interchange_level, 3);
        put16(out + fsd::max_interchange_level, 3);
        put32(out + fsd::character_set_list, 1);
        put32(out + fsd::max_character_set_list, 1);
        put_osta_charspec(out + fsd::lvi_charset);
        put_dstring(out + fsd::logical_volume_identifier, 128, options_.volume_identifier);
        put_osta_charspec(out + fsd::file_set_charset);
        put_dstring(out + fsd::file_set_identifier, 32, options_.volume_identifier);
        put_long_ad(out + fsd::root_icb, sector_size, nodes_[0].fe_block, metadata_ref);
        put_domain_regid(out + fsd::domain_identifier, "*OSTA UDF Compliant", options_.revision);
        finish_tag(out, tag_fsd, 0, fsd::size);
        return;
    }
    if (block == 1) {
        finish_tag(out, tag_td, 1, 512);
        return;
    }
    if (block >= used_blocks_)
        return;
    auto it = std::upper_bound(nodes_.begin(), nodes_.end(), block,
                               [](uint32_t b, const Planned& p) { return b < p.fe_block; });
    const size_t d = static_cast<size_t>(it - nodes_.begin()) - 1;
    const Planned& dir = nodes_[d];
    if (block == dir.fe_block) {
        render_file_entry(d, out);
        return;
    }
    if (!dir.node->is_dir) {
        render_allocation_extent(d, block - dir.fe_block - 1, out);
        return;
    }
    // A block of the folder's identifiers: render each identifier that overlaps it.
    const uint64_t start = uint64_t{block - dir.fe_block - 1} * sector_size;
    const uint64_t end = start + sector_size;
    uint8_t buf[512];
    auto place = [&](uint64_t off, size_t len) {
        const uint64_t lo = std::max(off, start), hi = std::min<uint64_t>(off + len, end);
        if (lo < hi)
            std::memcpy(out + (lo - start), buf + (lo - off), hi - lo);
    };
    auto location_of = [&](uint64_t off) { return static_cast<uint32_t>(dir.fe_block + 1 + off / sector_size); };
    if (start < parent_fid_length) {
        render_fid(dir.parent, true, location_of(0), buf);
        place(0, parent_fid_length);
    }
    const auto first = nodes_.begin() + dir.first_child;
    const auto last = first + dir.child_count;
    auto c = std::upper_bound(first, last, start, [](uint64_t s, const Planned& p) { return s < p.fid_offset; });
    if (c != first)
        --c;
    for (; c != last && c->fid_offset < end; ++c) {
        const size_t ci = static_cast<size_t>(c - nodes_.begin());
        render_fid(ci, false, location_of(c->fid_offset), buf);
        place(c->fid_offset, fid_length(ci));
    }
}

} // namespace isolib::udf
