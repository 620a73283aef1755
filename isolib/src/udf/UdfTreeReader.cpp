#include "UdfTreeReader.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <tuple>
#include <utility>

#include "UdfPrimitives.h"
#include "UdfReadLimits.h"
#include "isolib/Errors.h"

namespace isolib::udf {

using namespace reader;

namespace {

// A sound volume of a kind not read here: no "invalid", no hint of damage.
[[noreturn]] void unsupported(const std::string& kind)
{
    throw PyCdlibUnsupported("The UDF file system uses " + kind + ", which is not supported");
}

} // namespace

void UdfTreeReader::read_sector(uint64_t lba, uint8_t* out) const
{
    if (lba >= sectors_)
        fail("sector " + std::to_string(lba) + " lies past the end of the image (" + std::to_string(sectors_) +
             " sectors)");
    src_.read_exact(lba * block_size_, out, block_size_);
}

bool UdfTreeReader::find_anchor(Sector& anchor)
{
    // Discs use 2048-byte blocks; hard disks and USB sticks 512, some 4096. The anchor's own
    // location field tells which one the image is laid out in.
    for (const uint32_t size : {sector_size, 512U, reader::max_block_size}) {
        block_size_ = size;
        sectors_ = src_.size() / size;
        std::vector<uint64_t> candidates{256};
        if (sectors_ > 0)
            candidates.push_back(sectors_ - 1);
        if (sectors_ > 257)
            candidates.push_back(sectors_ - 257);
        for (uint64_t lba : candidates) {
            if (lba >= sectors_)
                continue;
            read_sector(lba, anchor.data());
            if (!check_tag(anchor.data(), block_size_, tag_avdp, static_cast<uint32_t>(lba)))
                return true;
        }
    }
    return false;
}

UdfTreeReader::Vds UdfTreeReader::read_vds(uint32_t length, uint32_t location)
{
    Vds v;
    uint64_t lba = location;
    uint64_t left = length / block_size_;
    size_t count = 0;
    int pointers = 0;
    std::string damage; // the first damaged descriptor passed by
    Sector s;
    while (left > 0) {
        if (++count > max_vds_descriptors)
            fail("volume descriptor sequence is endless");
        read_sector(lba, s.data());
        const uint16_t id = get16(s.data());
        if (id == 0)
            break; // an unrecorded sector ends the sequence
        if (auto err = id > tag_lvid ? std::optional<std::string>("unknown descriptor tag " + std::to_string(id))
                                     : check_tag(s.data(), block_size_, id, static_cast<uint32_t>(lba))) {
            // A damaged descriptor costs what it describes: the sequence goes on past it.
            if (damage.empty())
                damage = "the volume descriptor at sector " + std::to_string(lba) + ": " + *err;
            ++lba;
            --left;
            continue;
        }
        const uint32_t vdsn = get32(s.data() + 16);
        if (id == tag_td)
            break;
        if (id == tag_vdp) {
            if (++pointers > max_vds_pointers)
                fail("volume descriptor pointers form a loop");
            left = get32(s.data() + 20) / block_size_;
            lba = get32(s.data() + 24);
            continue;
        }
        if (id == tag_pvd && (!v.have_pvd || vdsn >= v.pvd_vdsn)) {
            v.have_pvd = true;
            v.pvd_vdsn = vdsn;
            v.pvd = s;
        } else if (const bool fits = get32(s.data() + lvd::logical_block_size) == block_size_;
                   id == tag_lvd &&
                   (!v.have_lvd || (fits && !v.lvd_fits) || (fits == v.lvd_fits && vdsn >= v.lvd_vdsn))) {
            // One of the blocks its anchor lies in is preferred to a later one that cannot be right.
            v.have_lvd = true;
            v.lvd_fits = fits;
            v.lvd_vdsn = vdsn;
            v.lvd = s;
        } else if (id == tag_pd) {
            const uint16_t number = get16(s.data() + pd::number);
            auto it = v.partitions.find(number);
            if (it == v.partitions.end() || vdsn >= it->second.vdsn)
                v.partitions[number] = {vdsn, get32(s.data() + pd::starting_location), get32(s.data() + pd::length)};
        }
        ++lba;
        --left;
    }
    const std::string why = damage.empty() ? std::string() : " (" + damage + ")";
    if (!v.have_lvd)
        fail("volume descriptor sequence has no logical volume descriptor" + why);
    if (v.partitions.empty())
        fail("volume descriptor sequence has no partition descriptor" + why);
    if (!damage.empty())
        note_oddity(damage + "; it was passed by");
    return v;
}

uint64_t UdfTreeReader::physical_start(uint16_t partition_number) const
{
    auto it = partitions_.find(partition_number);
    if (it == partitions_.end())
        fail("partition " + std::to_string(partition_number) + " has no partition descriptor");
    return it->second.start;
}

void UdfTreeReader::setup_maps(const Vds& vds)
{
    const uint8_t* l = vds.lvd.data();
    if (get32(l + lvd::logical_block_size) != block_size_)
        fail("logical block size " + std::to_string(get32(l + lvd::logical_block_size)) + " differs from the " +
             std::to_string(block_size_) + "-byte blocks its anchor lies in");
    uint32_t table_len = get32(l + lvd::map_table_length);
    const uint32_t count = get32(l + lvd::number_of_maps);
    // A table length or a count that cannot be right: the maps are read as far as the block holds them.
    if (table_len > block_size_ - lvd::partition_maps) {
        note_oddity("the UDF partition map table records a length of " + std::to_string(table_len) +
                    " bytes, past its descriptor");
        table_len = block_size_ - lvd::partition_maps;
    }
    size_t off = 0;
    for (uint32_t i = 0; i < count; ++i) {
        if (off + 2 > table_len || l[lvd::partition_maps + off + 1] == 0) {
            if (maps_.empty())
                fail("partition map table ends before map " + std::to_string(i));
            note_oddity("the UDF logical volume records " + std::to_string(count) + " partition maps; " +
                        std::to_string(i) + " were found");
            break;
        }
        const uint8_t* m = l + lvd::partition_maps + off;
        const uint8_t type = m[0], len = m[1];
        if (len < 2 || off + len > table_len)
            fail("partition map " + std::to_string(i) + " has a bad length");
        Map map;
        if (type == 1 && len >= pmap::type1_size) {
            map.partition_number = get16(m + 4);
        } else if (type == 2 && len >= pmap::type2_size) {
            const uint8_t* id = m + pmap::type2_identifier;
            map.partition_number = get16(m + pmap::partition_number);
            if (regid_is(id, "*UDF Metadata Partition")) {
                map.kind = Map::metadata;
                map.file_location = get32(m + pmap::metadata_file);
                map.mirror_location = get32(m + pmap::metadata_mirror);
            } else if (regid_is(id, "*UDF Virtual Partition")) {
                unsupported("a virtual partition (VAT, as written to CD-R media)");
            } else if (regid_is(id, "*UDF Sparable Partition")) {
                unsupported("a sparable partition (as written to rewritable media)");
            } else {
                fail("partition map " + std::to_string(i) + " is of an unknown kind");
            }
        } else {
            fail("partition map " + std::to_string(i) + " has unknown type " + std::to_string(type));
        }
        maps_.push_back(std::move(map));
        off += len;
    }
    if (maps_.empty())
        fail("logical volume has no partition maps");
    // A partition number that names no partition descriptor, where there is only one: that one.
    for (Map& map : maps_) {
        if (partitions_.size() == 1 && !partitions_.count(map.partition_number)) {
            note_oddity("the UDF partition map names partition " + std::to_string(map.partition_number) +
                        "; the one partition, " + std::to_string(partitions_.begin()->first) + ", was read");
            map.partition_number = partitions_.begin()->first;
        }
    }
}

uint64_t UdfTreeReader::sector_of(uint16_t partition, uint32_t block) const
{
    if (partition >= maps_.size())
        fail("partition reference " + std::to_string(partition) + " does not exist");
    const Map& m = maps_[partition];
    if (m.kind == Map::physical)
        return physical_start(m.partition_number) + block;
    for (const MetaRun& r : m.runs)
        if (block >= r.first && block < r.first + r.count)
            return r.sector + (block - r.first);
    fail("block " + std::to_string(block) + " lies outside the metadata partition");
}

std::vector<UdfExtent> UdfTreeReader::resolve(uint16_t partition, uint32_t block, uint64_t length) const
{
    std::vector<UdfExtent> out;
    uint64_t done = 0;
    while (done < length) {
        const uint64_t b = uint64_t{block} + done / block_size_;
        if (b > 0xFFFFFFFF)
            fail("extent runs past the end of its partition");
        const uint64_t sector = sector_of(partition, static_cast<uint32_t>(b));
        // Contiguous sectors that follow in the same run.
        uint64_t run_blocks = (length - done + block_size_ - 1) / block_size_;
        if (maps_[partition].kind == Map::metadata) {
            for (const MetaRun& r : maps_[partition].runs)
                if (b >= r.first && b < r.first + r.count)
                    run_blocks = std::min(run_blocks, r.first + r.count - b);
        }
        const uint64_t bytes = std::min(length - done, run_blocks * block_size_);
        if (sector > sectors_ || (bytes + block_size_ - 1) / block_size_ > sectors_ - sector)
            fail("extent at " + where(partition, static_cast<uint32_t>(b)) + " (" + std::to_string(bytes) +
                 " bytes) lies outside the image");
        out.push_back({sector * block_size_, bytes, true});
        done += bytes;
    }
    return out;
}

std::vector<UdfTreeReader::MetaRun> UdfTreeReader::load_metadata_file(const Map& m, uint32_t location)
{
    // The metadata file lives in the physical partition the map names; find or borrow a map for it.
    uint16_t phys_ref = 0xFFFF;
    for (size_t i = 0; i < maps_.size(); ++i)
        if (maps_[i].kind == Map::physical && maps_[i].partition_number == m.partition_number)
            phys_ref = static_cast<uint16_t>(i);
    if (phys_ref == 0xFFFF) {
        Map p;
        p.partition_number = m.partition_number;
        maps_.push_back(p);
        phys_ref = static_cast<uint16_t>(maps_.size() - 1);
    }
    const Entry e = read_entry(phys_ref, location);
    if (e.file_type != 250 && e.file_type != 251)
        fail("metadata file entry at " + where(phys_ref, location) + " has file type " + std::to_string(e.file_type));
    if (e.ad_type == icbtag::ad_embedded)
        fail("metadata file keeps its data inside its entry");
    std::vector<MetaRun> runs;
    uint64_t first = 0;
    for (const RawAd& ad : e.ads) {
        const uint64_t blocks = (uint64_t{ad.length} + block_size_ - 1) / block_size_;
        if (ad.type == 0) {
            const uint64_t sector = sector_of(ad.partition, ad.block);
            if (sector >= sectors_ || blocks > sectors_ - sector)
                fail("metadata file extent lies outside the image");
            runs.push_back({first, sector, blocks});
        }
        first += blocks;
    }
    return runs;
}

void UdfTreeReader::parse_ads(Entry& e, const uint8_t* p, size_t len, uint16_t partition)
{
    const size_t ad_size = e.ad_type == icbtag::ad_short ? 8 : e.ad_type == icbtag::ad_long ? 16 : 20;
    size_t continuations = 0;
    std::set<std::pair<uint16_t, uint32_t>> seen;
    Sector s;
    // A continuation replaces whatever follows it: the walk goes on in the extent it names, without
    // recursion, so that a long chain cannot exhaust the stack.
    for (size_t off = 0; off + ad_size <= len;) {
        const uint8_t* a = p + off;
        off += ad_size;
        const uint32_t raw = get32(a);
        RawAd ad{raw & 0x3FFFFFFF, static_cast<uint8_t>(raw >> 30), 0, partition};
        if (e.ad_type == icbtag::ad_short) {
            ad.block = get32(a + 4);
        } else if (e.ad_type == icbtag::ad_long) {
            ad.block = get32(a + 4);
            ad.partition = get16(a + 8);
        } else {
            ad.block = get32(a + 12);
            ad.partition = get16(a + 16);
        }
        if (ad.length == 0)
            return; // a zero length ends the descriptors
        if (ad.type == 3) {
            if (++continuations > max_allocation_extents || !seen.insert({ad.partition, ad.block}).second)
                fail("allocation extent descriptors at " + where(ad.partition, ad.block) + " form a loop");
            read_sector(sector_of(ad.partition, ad.block), s.data());
            if (auto err = check_tag(s.data(), block_size_, tag_aed, std::nullopt))
                fail("allocation extent descriptor at " + where(ad.partition, ad.block) + ": " + *err);
            note_location(s.data(), ad.partition, ad.block);
            const uint32_t l_ad = get32(s.data() + aed::ad_length);
            if (l_ad > block_size_ - aed::size)
                fail("allocation extent descriptor at " + where(ad.partition, ad.block) + " is longer than its block");
            p = s.data() + aed::size;
            len = l_ad;
            off = 0;
            partition = ad.partition;
            continue;
        }
        if (e.ads.size() >= max_extents_per_entry)
            fail("file entry has more than " + std::to_string(max_extents_per_entry) + " extents");
        e.ads.push_back(ad);
    }
}

void UdfTreeReader::note_oddity(const std::string& what)
{
    if (++odd_count_ <= max_oddities)
        oddities_.push_back(what);
}

void UdfTreeReader::note_location(const uint8_t* tag, uint16_t partition, uint32_t block)
{
    // Other readers look past a tag's own location, which nothing else depends on; so does this one,
    // and says so.
    const uint32_t recorded = get32(tag + tag::location);
    if (recorded != block)
        note_oddity("the UDF descriptor (tag " + std::to_string(get16(tag)) + ") at " + where(partition, block) +
                    " records its location as block " + std::to_string(recorded));
}

std::optional<std::string> UdfTreeReader::check_tree_tag(const uint8_t* d, uint16_t id, uint16_t partition,
                                                         uint32_t block)
{
    auto err = check_tag(d, block_size_, id, std::nullopt);
    // What the whole tree hangs on (the file set, the root) is read past a CRC that alone is wrong,
    // as other readers read it: refusing it would cost every file.
    const size_t crc_len = get16(d + tag::crc_length);
    if (err && hangs_tree_ && get16(d) == id && tag_checksum(d) == d[tag::checksum] &&
        crc_len <= block_size_ - tag::size) {
        note_oddity("the UDF descriptor (tag " + std::to_string(id) + ") at " + where(partition, block) +
                    " has a bad CRC; it was read as it is");
        err.reset();
    }
    if (!err)
        note_location(d, partition, block);
    return err;
}

UdfTreeReader::Entry UdfTreeReader::read_entry(uint16_t partition, uint32_t block)
{
    Sector s;
    for (int hop = 0;; ++hop) {
        read_sector(sector_of(partition, block), s.data());
        if (get16(s.data()) != tag_ie)
            break;
        // An indirect entry names the entry that replaces it.
        if (hop >= max_indirect_entries)
            fail("indirect entries at " + where(partition, block) + " form a loop");
        if (auto err = check_tag(s.data(), block_size_, tag_ie, std::nullopt))
            fail("indirect entry at " + where(partition, block) + ": " + *err);
        note_location(s.data(), partition, block);
        block = get32(s.data() + 36 + 4);
        partition = get16(s.data() + 36 + 8);
    }
    const uint8_t* d = s.data();
    const uint16_t id = get16(d);
    if (id != tag_fe && id != tag_efe)
        fail("expected a file entry at " + where(partition, block) + ", found descriptor tag " + std::to_string(id));
    if (auto err = check_tree_tag(d, id, partition, block))
        fail("file entry at " + where(partition, block) + ": " + *err);
    const bool ext = id == tag_efe;
    Entry e;
    e.file_type = d[fe::icb_tag + icbtag::file_type];
    const uint16_t strategy = get16(d + fe::icb_tag + icbtag::strategy_type);
    if (strategy != 4 && strategy != 4096)
        note_oddity("the UDF file entry at " + where(partition, block) + " gives ICB strategy " +
                    std::to_string(strategy) + "; it was read as strategy 4");
    e.ad_type = get16(d + fe::icb_tag + icbtag::flags) & icbtag::ad_mask;
    e.permissions = get32(d + fe::permissions);
    e.uid = get32(d + fe::uid);
    e.gid = get32(d + fe::gid);
    e.info_len = get64(d + fe::information_length);
    e.mtime = get_timestamp(d + (ext ? efe::modification_time : fe::modification_time));
    e.unique_id = get64(d + (ext ? efe::unique_id : fe::unique_id));
    const uint64_t header = ext ? efe::size : fe::size;
    const uint64_t l_ea = get32(d + (ext ? efe::ea_length : fe::ea_length));
    const uint64_t l_ad = get32(d + (ext ? efe::ad_length : fe::ad_length));
    if (header + l_ea + l_ad > block_size_)
        fail("file entry at " + where(partition, block) + " claims " + std::to_string(l_ea) +
             " bytes of attributes and " + std::to_string(l_ad) + " of allocation descriptors, past its block");
    const uint8_t* ads = d + header + l_ea;
    if (e.ad_type > icbtag::ad_embedded) {
        read_reserved_allocation(e, ads, static_cast<size_t>(l_ad), partition, block);
        return e;
    }
    read_allocation(e, ads, static_cast<size_t>(l_ad), partition, block);
    return e;
}

void UdfTreeReader::read_allocation(Entry& e, const uint8_t* ads, size_t l_ad, uint16_t partition, uint32_t block)
{
    if (e.ad_type == icbtag::ad_embedded) {
        // A folder's identifiers are the bytes its entry embeds, whatever length it records.
        if (e.info_len != l_ad && e.file_type == UDFFileEntry::file_type_directory) {
            note_oddity("the UDF folder entry at " + where(partition, block) + " embeds " + std::to_string(l_ad) +
                        " bytes but records a length of " + std::to_string(e.info_len) + "; the " +
                        std::to_string(l_ad) + " were read");
            e.info_len = l_ad;
        }
        if (e.info_len > l_ad)
            fail("file entry at " + where(partition, block) + " embeds " + std::to_string(l_ad) +
                 " bytes but records a length of " + std::to_string(e.info_len));
        e.embedded.assign(reinterpret_cast<const char*>(ads), static_cast<size_t>(e.info_len));
    } else {
        parse_ads(e, ads, l_ad, partition);
    }
}

void UdfTreeReader::fill_extents(UDFFileEntry& node, const Entry& e, uint16_t partition, uint32_t block)
{
    node.file_type = e.file_type;
    node.info_len = e.info_len;
    node.mtime = e.mtime;
    node.permissions = e.permissions;
    node.uid = e.uid;
    node.gid = e.gid;
    node.unique_id = e.unique_id;
    node.icb_partition = partition;
    node.icb_block = block;
    if (e.ad_type == icbtag::ad_embedded) {
        node.is_embedded = true;
        node.embedded_data = e.embedded;
        return;
    }
    uint64_t left = e.info_len;
    node.extents = extents_of(e, left);
    if (left > 0)
        fail("file entry at " + where(partition, block) + " records " + std::to_string(e.info_len) +
             " bytes but its extents hold only " + std::to_string(e.info_len - left));
    if (!node.is_dir())
        return;
    // A folder's recorded length cut short hides the identifiers after it, which other readers read
    // from its whole recorded extents: so are they here, as far as those extents can be read.
    uint64_t held = 0, recorded_end = 0;
    for (const RawAd& ad : e.ads) {
        held += ad.length;
        if (ad.type == 0)
            recorded_end = held;
    }
    const uint64_t wanted = std::min(recorded_end, max_directory_bytes);
    uint64_t whole = wanted;
    if (wanted <= e.info_len)
        return;
    try {
        node.extents = extents_of(e, whole);
    } catch (const PyCdlibInvalidISO&) {
        // The tail lies outside what can be read: the recorded length alone.
    }
}

std::vector<UdfExtent> UdfTreeReader::extents_of(const Entry& e, uint64_t& left) const
{
    std::vector<UdfExtent> out;
    for (const RawAd& ad : e.ads) {
        if (left == 0)
            break;
        const uint64_t take = std::min<uint64_t>(ad.length, left);
        if (ad.type == 0) {
            for (const UdfExtent& x : resolve(ad.partition, ad.block, take)) {
                if (!out.empty() && out.back().recorded && out.back().offset + out.back().length == x.offset)
                    out.back().length += x.length; // adjacent runs read as one
                else
                    out.push_back(x);
            }
        } else {
            out.push_back({0, take, false});
        }
        left -= take;
    }
    return out;
}

std::unique_ptr<UDFFileEntry> UdfTreeReader::make_node(uint16_t partition, uint32_t block)
{
    if (++entries_ > max_entries)
        throw TreeTooLarge("Invalid UDF: more than " + std::to_string(max_entries) + " entries");
    if (repeating_ > 0 && ++repeated_entries_ > max_repeated_entries)
        fail("the folders reached more than once hold more than " + std::to_string(max_repeated_entries) + " entries");
    auto node = std::make_unique<UDFFileEntry>();
    fill_extents(*node, read_entry(partition, block), partition, block);
    return node;
}

std::unique_ptr<UdfVolume> UdfTreeReader::run()
{
    Sector anchor;
    if (!find_anchor(anchor))
        fail("no anchor volume descriptor pointer at sector 256 or at the end of the image, in blocks of 2048, 512 "
             "or 4096 bytes");
    Vds vds;
    try {
        vds = read_vds(get32(anchor.data() + avdp::main_vds), get32(anchor.data() + avdp::main_vds + 4));
    } catch (const PyCdlibInvalidISO& main_error) {
        try {
            vds = read_vds(get32(anchor.data() + avdp::reserve_vds), get32(anchor.data() + avdp::reserve_vds + 4));
        } catch (const PyCdlibInvalidISO&) {
            throw main_error;
        }
    }
    partitions_ = vds.partitions;
    setup_maps(vds);
    // What the descriptors held that was read past; each reading of the tree notes its own.
    const std::vector<std::string> descriptor_oddities = std::exchange(oddities_, {});
    const uint8_t* l = vds.lvd.data();
    fsd_block_ = get32(l + lvd::contents_use + 4);
    fsd_partition_ = get16(l + lvd::contents_use + 8);

    auto vol = std::make_unique<UdfVolume>();
    vol->revision_ = get16(l + lvd::domain_identifier + 24);
    if (vol->revision_ == 0)
        vol->revision_ = 0x0102;
    vol->lv_identifier_ = get_dstring(l + lvd::logical_volume_identifier, 128);
    if (vds.have_pvd)
        vol->volume_identifier_ = get_dstring(vds.pvd.data() + pvd::volume_identifier, 32);

    size_t meta = maps_.size();
    for (size_t i = 0; i < maps_.size(); ++i)
        if (maps_[i].kind == Map::metadata)
            meta = i;
    if (meta == maps_.size()) {
        vol->root_ = read_tree();
    } else {
        // Read through the metadata file; when it or anything it holds is damaged, through the mirror,
        // which is kept if it costs less.
        std::optional<PyCdlibInvalidISO> main_error;
        try {
            maps_[meta].runs = load_metadata_file(maps_[meta], maps_[meta].file_location);
            vol->root_ = read_tree();
        } catch (const TreeTooLarge&) {
            throw;
        } catch (const PyCdlibInvalidISO& e) {
            main_error = e;
        }
        if (main_error || loss_count_ > 0) {
            // What the reading of the metadata file tallied, for when its tree is kept.
            const auto main_tally = std::make_tuple(losses_, loss_count_, entries_, oddities_, odd_count_);
            const auto keep_main = [&] {
                std::tie(losses_, loss_count_, entries_, oddities_, odd_count_) = main_tally;
            };
            try {
                maps_[meta].runs = load_metadata_file(maps_[meta], maps_[meta].mirror_location);
                auto mirrored = read_tree();
                if (main_error || loss_count_ < std::get<1>(main_tally)) {
                    vol->root_ = std::move(mirrored);
                    vol->used_mirror_ = true;
                } else {
                    keep_main();
                }
            } catch (const TreeTooLarge&) {
                throw;
            } catch (const PyCdlibInvalidISO&) {
                if (main_error)
                    throw *main_error;
                keep_main();
            }
        }
    }
    vol->entries_ = entries_;
    vol->losses_ = std::move(losses_);
    vol->oddities_ = descriptor_oddities;
    vol->oddities_.insert(vol->oddities_.end(), oddities_.begin(), oddities_.end());
    vol->loss_count_ = loss_count_;
    return vol;
}

} // namespace isolib::udf
