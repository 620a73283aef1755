#include "ImageReader.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <map>
#include <set>
#include <unordered_map>

#include "Codec.h"
#include "ZisofsStream.h"
#include "isolib/Errors.h"

#if ISOLIB_HAVE_UDF
#include "udf/ByteSource.h"
#endif

namespace isolib {

using namespace codec;

namespace {

#if ISOLIB_HAVE_UDF
// Adapts the image file to the UDF reader's only I/O interface.
struct FileByteSource : udf::ByteSource {
    explicit FileByteSource(const FileStream& f, uint64_t n) : file(f), bytes(n) {}
    uint64_t size() const override { return bytes; }
    void read_exact(uint64_t offset, void* dst, size_t len) const override
    {
        if (offset > bytes || len > bytes - offset || file.pread(offset, dst, len) != len)
            throw PyCdlibInvalidISO("Read past the end of the image at offset " + std::to_string(offset));
    }
    const FileStream& file;
    uint64_t bytes;
};
#endif

std::string field(const uint8_t* p, size_t n) { return std::string(reinterpret_cast<const char*>(p), n); }

void parse_vd(const uint8_t* s, VolumeDescriptor& vd)
{
    using namespace codec::pvd;
    vd.descriptor_type = s[type_offset];
    vd.version = s[version_offset];
    vd.flags = s[flags_offset];
    vd.system_identifier = field(s + system_identifier_offset, 32);
    vd.volume_identifier = field(s + volume_identifier_offset, 32);
    vd.space_size = read_both_endian_32(s + space_size_offset);
    vd.escape_sequences = field(s + escape_sequences_offset, 32);
    vd.set_size = read_both_endian_16(s + set_size_offset);
    vd.seqnum = read_both_endian_16(s + seqnum_offset);
    vd.log_block_size = read_both_endian_16(s + logical_block_size_offset);
    vd.path_tbl_size = read_both_endian_32(s + path_table_size_offset);
    vd.path_table_location_le = read_le32(s + path_table_l_offset);
    vd.path_table_location_be = read_be32(s + path_table_m_offset);
    vd.volume_set_identifier = field(s + volume_set_identifier_offset, 128);
    vd.publisher_identifier.text = field(s + publisher_identifier_offset, 128);
    vd.preparer_identifier.text = field(s + preparer_identifier_offset, 128);
    vd.application_identifier.text = field(s + application_identifier_offset, 128);
    vd.copyright_file_identifier = field(s + copyright_file_offset, 37);
    vd.abstract_file_identifier = field(s + abstract_file_offset, 37);
    vd.bibliographic_file_identifier = field(s + bibliographic_file_offset, 37);
    vd.volume_creation_date = field(s + creation_date_offset, 17);
    vd.volume_modification_date = field(s + modification_date_offset, 17);
    vd.volume_expiration_date = field(s + expiration_date_offset, 17);
    vd.volume_effective_date = field(s + effective_date_offset, 17);
    vd.file_structure_version = s[file_structure_version_offset];
}

// Unix seconds from a 7-byte directory record date (9.1.5).
int64_t from_dr_date(const uint8_t* p)
{
    int y = 1900 + p[0], mo = p[1], d = p[2];
    if (mo < 1 || mo > 12 || d < 1 || d > 31)
        return 0;
    // days from civil (Howard Hinnant's algorithm)
    y -= mo <= 2;
    const int era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = unsigned(y - era * 400);
    const unsigned doy = unsigned((153 * (mo + (mo > 2 ? -3 : 9)) + 2) / 5 + d - 1);
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    int64_t days = int64_t(era) * 146097 + int64_t(doe) - 719468;
    return days * 86400 + p[3] * 3600 + p[4] * 60 + p[5] - int64_t(int8_t(p[6])) * 15 * 60;
}

class TreeReader {
public:
    TreeReader(PyCdlib& iso, FileStream& img, uint64_t size) : iso_(iso), img_(img), size_(size) {}

    std::shared_ptr<Stream> image_stream;
    std::unordered_map<uint32_t, DirectoryRecord*> iso_dir_by_extent;
    std::vector<DirectoryRecord*> cl_records;
    std::vector<DirectoryRecord*> re_records;
    bool rr = false;           // the ISO 9660 tree carries Rock Ridge
    uint8_t susp_skip = 0;
    std::string rr_version;
    std::optional<uint32_t> catalog_extent;
    uint64_t ce_bytes_read = 0;
    std::vector<Record>* catalog_records = nullptr;

    // Parses the root record of a descriptor and then the whole tree below it, breadth first.
    std::shared_ptr<DirectoryRecord> read_tree(const uint8_t* root34, bool joliet, bool with_rr)
    {
        auto root = dr::make();
        parse_record(root34, 34, *root, joliet, false);
        if (!root->isdir)
            throw PyCdlibInvalidISO("Root directory record is not a directory");
        root->is_root = true;
        root->file_ident = std::string(1, '\0');
        std::unordered_set<uint32_t> visited;
        struct Item {
            DirectoryRecord* dir;
            size_t depth;
        };
        std::deque<Item> queue{{root.get(), 1}};
        std::vector<uint8_t> buf;
        bool first = true;
        while (!queue.empty()) {
            Item it = queue.front();
            queue.pop_front();
            DirectoryRecord* dir = it.dir;
            const uint32_t extent = dir->orig_extent_loc;
            if (!visited.insert(extent).second)
                throw PyCdlibInvalidISO("Directory loop: the folder at block " + std::to_string(extent) +
                                        " is reached twice");
            if (it.depth > limits::max_depth)
                throw PyCdlibInvalidISO("Directory tree deeper than " + std::to_string(limits::max_depth));
            if (!joliet)
                iso_dir_by_extent[extent] = dir;
            const uint64_t len = dir->data_length;
            check_extent(extent, len, "Directory");
            if (len > limits::max_directory_bytes)
                throw PyCdlibInvalidISO("The folder at block " + std::to_string(extent) + " claims " +
                                        std::to_string(len) + " bytes of records");
            const uint64_t blocks = (len + sector_size - 1) / sector_size;
            buf.resize(size_t(blocks * sector_size));
            if (!buf.empty() && img_.pread(uint64_t(extent) * sector_size, buf.data(), buf.size()) != buf.size())
                throw PyCdlibInvalidISO("Directory extent past the end of the image");
            parse_directory(*dir, buf, size_t(len), joliet, with_rr, first, it.depth, queue);
            first = false;
        }
        return root;
    }

private:
    PyCdlib& iso_;
    FileStream& img_;
    uint64_t size_;

    void check_extent(uint32_t extent, uint64_t len, const char* what) const
    {
        const uint64_t start = uint64_t(extent) * sector_size;
        if (start > size_ || len > size_ - start)
            throw PyCdlibInvalidISO(std::string(what) + " at block " + std::to_string(extent) + " of " +
                                    std::to_string(len) + " bytes lies past the end of the image");
    }

    void parse_record(const uint8_t* p, size_t len, DirectoryRecord& r, bool joliet, bool /*in_dir*/)
    {
        using namespace codec::drec;
        const uint8_t len_fi = p[ident_length_offset];
        if (len < 33u + len_fi)
            throw PyCdlibInvalidISO("Directory record shorter than its identifier");
        r.xattr_len = p[xattr_length_offset];
        r.orig_extent_loc = read_both_endian_32(p + extent_offset);
        r.data_length = read_both_endian_32(p + data_length_offset);
        r.date = {p[date_offset], p[date_offset + 1], p[date_offset + 2], p[date_offset + 3],
                  p[date_offset + 4], p[date_offset + 5], int8_t(p[date_offset + 6])};
        r.file_flags = p[flags_offset];
        r.interleave_unit = p[unit_size_offset];
        r.interleave_gap = p[gap_size_offset];
        r.seqnum = read_both_endian_16(p + seqnum_offset);
        r.file_ident.assign(reinterpret_cast<const char*>(p + ident_offset), len_fi);
        r.isdir = (r.file_flags >> DirectoryRecord::FILE_FLAG_DIRECTORY_BIT) & 1;
        r.is_joliet = joliet;
        const size_t su_start = 33u + len_fi + ((len_fi % 2 == 0) ? 1u : 0u);
        r.susp_len = uint16_t(len > su_start ? len - su_start : 0);
    }

    template <typename Queue>
    void parse_directory(DirectoryRecord& dir, const std::vector<uint8_t>& buf, size_t len, bool joliet,
                         bool with_rr, bool is_root_dir, size_t depth, Queue& queue)
    {
        // Size the child lists once: growing them record by record costs copies and leaves slack.
        size_t records = 0;
        for (size_t o = 0; o < len;) {
            const size_t end = std::min(len, (o / sector_size + 1) * sector_size);
            const uint8_t l = buf[o];
            if (l == 0) {
                o = end;
                continue;
            }
            if (l < 34 || o + l > end)
                break;  // reported by the parse below
            ++records;
            o += l;
        }
        dir.children.reserve(records);
        if (with_rr)
            dir.rr_children.reserve(records);

        size_t off = 0;
        DirectoryRecord* prev = nullptr;
        size_t index = 0;
        while (off < len) {
            const size_t sector_end = std::min(len, (off / sector_size + 1) * sector_size);
            const uint8_t rl = buf[off];
            if (rl == 0) {
                off = sector_end;  // the rest of this block is padding
                continue;
            }
            if (rl < 34 || off + rl > sector_end)
                throw PyCdlibInvalidISO("Invalid directory record length " + std::to_string(rl) +
                                        " in the folder at block " + std::to_string(dir.orig_extent_loc));
            auto rec = dr::make();
            parse_record(buf.data() + off, rl, *rec, joliet, true);
            rec->parent = &dir;
            const bool dot = rec->is_dot() && index == 0;
            const bool dotdot = rec->is_dotdot() && index == 1;
            if (dot) {
                rec->target = &dir;
                rec->isdir = true;
            } else if (dotdot) {
                rec->target = dir.parent ? dir.parent : &dir;
                rec->isdir = true;
            } else if (rec->file_ident.empty() || ((rec->is_dot() || rec->is_dotdot()))) {
                // A second dot or dotdot, or an empty identifier: nothing a reader can name.
                off += rl;
                ++index;
                continue;
            }
            pending_zf.reset();
            if (with_rr) {
                const size_t su_start = 33u + rec->file_ident.size() + ((rec->file_ident.size() % 2 == 0) ? 1u : 0u);
                size_t skip = (is_root_dir && dot) ? 0 : susp_skip;
                if (su_start + skip < rl)
                    parse_susp(buf.data() + off + su_start + skip, rl - su_start - skip, *rec, is_root_dir && dot);
            }
            if (!rec->isdir || dot || dotdot) {
                if (!rec->isdir)
                    attach_inode(*rec);
            }
            const bool allow_dup = prev && prev->is_multi_extent() && prev->file_ident == rec->file_ident;
            DirectoryRecord* raw = rec.get();
            try {
                dir._add_child(rec, iso_.logical_block_size, allow_dup, false);
            } catch (const PyCdlibInvalidInput&) {
                // Duplicate names that are no fragments: keep the first, as other readers do.
                off += rl;
                ++index;
                continue;
            }
            if (raw->isdir && !dot && !dotdot) {
                if (with_rr && raw->rock_ridge && raw->rock_ridge->has_re)
                    re_records.push_back(raw);
                queue.push_back({raw, depth + 1});
            }
            if (with_rr && raw->rock_ridge && raw->rock_ridge->has_cl && !raw->isdir)
                cl_records.push_back(raw);
            if (catalog_extent && !raw->isdir && raw->orig_extent_loc == *catalog_extent && catalog_records)
                catalog_records->push_back(Record(raw));
            prev = raw;
            off += rl;
            ++index;
        }
        if (dir.children.empty() || !dir.children[0]->is_dot())
            throw PyCdlibInvalidISO("The folder at block " + std::to_string(dir.orig_extent_loc) +
                                    " lacks its dot record");
    }

public:
    // The data objects of the first tree, sorted by place, so that the second tree's records of the
    // same bytes share them.
    void seal_places()
    {
        // Files are usually read in the order of their data; a list already strictly in order has
        // only the one sorted form, so the sort may be left out.
        const auto before = [](const Place& a, const Place& b) { return a.key < b.key; };
        const auto not_before = [&](const Place& a, const Place& b) { return !before(a, b); };
        if (std::adjacent_find(places.begin(), places.end(), not_before) != places.end())
            std::sort(places.begin(), places.end(), before);
        sealed = true;
    }

    void attach_inode(DirectoryRecord& rec)
    {
        if (rec.data_length > 0)
            check_extent(rec.orig_extent_loc, rec.data_length, "File data");
        const uint64_t key = (uint64_t(rec.orig_extent_loc) << 32) | uint32_t(rec.data_length);
        if (sealed) {
            auto it = std::lower_bound(places.begin(), places.end(), key,
                                       [](const Place& p, uint64_t k) { return p.key < k; });
            if (it != places.end() && it->key == key) {
                rec.inode = it->ino;
                rec.inode->add_link(Record(&rec), !rec.is_joliet);
                rec.data_length = rec.inode->data_length;  // a compressed file's plain size
                return;
            }
        }
        auto fresh = std::make_shared<Inode>();
        fresh->parse(rec.orig_extent_loc, rec.data_length, image_stream, sector_size);
        // The data follows the extended attribute record, when the file has one.
        fresh->offset += uint64_t(rec.xattr_len) * sector_size;
        if (rec.data_length > 0 && rec.xattr_len > 0)
            check_extent(rec.orig_extent_loc + rec.xattr_len, rec.data_length, "File data");
        if (pending_zf) {
            // Stored compressed: read through the decompressor, and known by its plain size.
            auto plain = std::make_shared<ZisofsStream>(image_stream, fresh->offset, rec.data_length, *pending_zf);
            fresh->data_length = rec.data_length = plain->size();
            fresh->data_fp = std::move(plain);
            fresh->offset = 0;
            pending_zf.reset();
        }
        iso_.inodes.push_back(fresh);
        rec.inode = fresh;
        if (!sealed)
            places.push_back({key, fresh});
        rec.inode->add_link(Record(&rec), !rec.is_joliet);
    }

    struct Place {
        uint64_t key;
        std::shared_ptr<Inode> ino;
    };
    std::vector<Place> places;
    bool sealed = false;
    std::optional<ZisofsEntry> pending_zf;  // the ZF entry of the record being read

private:

    // System Use Sharing Protocol entries of one record, continuation areas followed.
    void parse_susp(const uint8_t* p, size_t len, DirectoryRecord& rec, bool root_dot)
    {
        auto rrd = std::make_unique<RockRidge>();
        bool any = false;
        std::set<std::pair<uint32_t, uint32_t>> seen_ce;
        std::vector<uint8_t> ce_buf;
        size_t total = 0, hops = 0;
        bool sl_continue_component = false;
        while (true) {
            uint32_t ce_loc = 0, ce_off = 0, ce_len = 0;
            bool has_ce = false;
            size_t pos = 0;
            while (pos + 4 <= len) {
                const uint8_t* e = p + pos;
                const uint8_t elen = e[2];
                if (elen < 4 || pos + elen > len)
                    break;  // damaged or padding: stop this area
                const char s0 = char(e[0]), s1 = char(e[1]);
                const uint8_t* d = e + 4;
                const size_t dl = elen - 4u;
                auto sig = [&](char a, char b) { return s0 == a && s1 == b; };
                if (sig('S', 'T')) {
                    break;
                } else if (sig('C', 'E') && dl >= 24) {
                    has_ce = true;
                    ce_loc = read_both_endian_32(d);
                    ce_off = read_both_endian_32(d + 8);
                    ce_len = read_both_endian_32(d + 16);
                } else if (sig('S', 'P') && dl >= 3) {
                    if (root_dot && d[0] == 0xBE && d[1] == 0xEF) {
                        susp_skip = d[2];
                        rr = true;
                    }
                } else if (sig('E', 'R') && dl >= 4) {
                    const size_t id_len = d[0];
                    if (4 + id_len <= dl) {
                        std::string id(reinterpret_cast<const char*>(d + 4), id_len);
                        if (id == "RRIP_1991A")
                            rr_version = "1.09";
                        else if (id == "IEEE_P1282")
                            rr_version = "1.10";
                        else if (id == "IEEE_1282")
                            rr_version = "1.12";
                    }
                } else if (sig('R', 'R') && dl >= 1) {
                    rrd->has_rr_entry = true;
                    rrd->rr_flags = d[0];
                    any = true;
                } else if (sig('N', 'M') && dl >= 1) {
                    const uint8_t fl = d[0];
                    if (!(fl & 0x06)) {
                        rrd->nm.append(reinterpret_cast<const char*>(d + 1), dl - 1);
                        rrd->has_nm = true;
                        if (rrd->nm.size() > 1024)
                            throw PyCdlibInvalidISO("Rock Ridge name longer than 1024 bytes");
                    }
                    any = true;
                } else if (sig('P', 'X') && dl >= 32) {
                    rrd->posix_file_mode = read_both_endian_32(d);
                    rrd->posix_nlinks = read_both_endian_32(d + 8);
                    rrd->posix_uid = read_both_endian_32(d + 16);
                    rrd->posix_gid = read_both_endian_32(d + 24);
                    if (dl >= 40)
                        rrd->ensure_extra().posix_serial = read_both_endian_32(d + 32);
                    any = true;
                } else if (sig('S', 'L') && dl >= 1) {
                    rrd->has_sl = true;
                    size_t q = 1;
                    while (q + 2 <= dl) {
                        const uint8_t cf = d[q], cl = d[q + 1];
                        if (q + 2 + cl > dl)
                            break;
                        std::string comp;
                        if (cf & 0x02)
                            comp = ".";
                        else if (cf & 0x04)
                            comp = "..";
                        else if (cf & 0x08)
                            comp = "";
                        else
                            comp.assign(reinterpret_cast<const char*>(d + q + 2), cl);
                        std::string& target = rrd->ensure_extra().symlink_target;
                        if (cf & 0x08) {
                            target = "/";
                        } else {
                            if (!sl_continue_component && !target.empty() && target.back() != '/')
                                target += '/';
                            target += comp;
                        }
                        sl_continue_component = (cf & 0x01) != 0;
                        q += 2u + cl;
                    }
                    if (rrd->extra && rrd->extra->symlink_target.size() > 4096)
                        throw PyCdlibInvalidISO("Rock Ridge symbolic link target too long");
                    any = true;
                } else if (sig('T', 'F') && dl >= 1) {
                    const uint8_t fl = d[0];
                    const size_t w = (fl & 0x80) ? 17 : 7;
                    size_t q = 1;
                    for (int bit = 0; bit < 7; ++bit) {
                        if (!(fl & (1 << bit)))
                            continue;
                        if (q + w > dl)
                            break;
                        if (w == 7) {
                            int64_t t = from_dr_date(d + q);
                            if (bit == 1)
                                rrd->set_time(RockRidge::Time::modified, t);
                            else if (bit == 2)
                                rrd->set_time(RockRidge::Time::accessed, t);
                            else if (bit == 3)
                                rrd->set_time(RockRidge::Time::changed, t);
                        }
                        q += w;
                    }
                    any = true;
                } else if (sig('C', 'L') && dl >= 8) {
                    rrd->has_cl = true;
                    rrd->ensure_extra().cl_location = read_both_endian_32(d);
                    any = true;
                } else if (sig('P', 'L') && dl >= 8) {
                    rrd->has_pl = true;
                    rrd->ensure_extra().pl_location = read_both_endian_32(d);
                    any = true;
                } else if (sig('R', 'E')) {
                    rrd->has_re = true;
                    any = true;
                } else if (sig('Z', 'F')) {
                    pending_zf = ZisofsEntry::parse(d, dl);
                }
                pos += elen;
            }
            if (!has_ce || ce_len == 0)
                break;
            if (++hops > limits::max_ce_hops)
                throw PyCdlibInvalidISO("Too many Rock Ridge continuation areas");
            if (!seen_ce.insert({ce_loc, ce_off}).second)
                throw PyCdlibInvalidISO("Rock Ridge continuation area loop at block " + std::to_string(ce_loc));
            total += ce_len;
            ce_bytes_read += ce_len;
            if (ce_bytes_read > limits::max_ce_bytes_per_image)
                throw PyCdlibInvalidISO("Too much Rock Ridge continuation data");
            if (total > limits::max_susp_bytes)
                throw PyCdlibInvalidISO("Rock Ridge continuation areas too large");
            const uint64_t start = uint64_t(ce_loc) * sector_size + ce_off;
            if (start > size_ || ce_len > size_ - start)
                throw PyCdlibInvalidISO("Rock Ridge continuation area past the end of the image");
            ce_buf.resize(ce_len);
            if (img_.pread(start, ce_buf.data(), ce_len) != ce_len)
                throw PyCdlibInvalidISO("Rock Ridge continuation area past the end of the image");
            p = ce_buf.data();
            len = ce_len;
        }
        if (any || root_dot) {
            rec.rock_ridge = std::move(rrd);
        }
    }
};

}  // namespace

void ImageReader::read(PyCdlib& iso, std::shared_ptr<FileStream> image)
{
    auto& impl = *iso.impl_;
    impl.image = image;
    impl.image_size = image->size();
    const uint64_t size = impl.image_size;
    if (size < uint64_t(first_vd_sector + 1) * sector_size)
        throw PyCdlibInvalidISO("The file is too small to be an ISO image");

    std::vector<uint8_t> sector(sector_size);
    std::optional<std::vector<uint8_t>> pvd_bytes, joliet_bytes, evd_bytes;
    std::optional<uint32_t> catalog_lba;
    bool terminated = false;
    for (uint32_t s = first_vd_sector; s < first_vd_sector + limits::max_vd_sectors; ++s) {
        if ((uint64_t(s) + 1) * sector_size > size)
            break;
        image->pread(uint64_t(s) * sector_size, sector.data(), sector_size);
        if (std::memcmp(sector.data() + 1, "CD001", 5) != 0)
            break;
        const uint8_t type = sector[0];
        if (type == VolumeDescriptor::TYPE_TERMINATOR) {
            terminated = true;
            break;
        }
        if (type == VolumeDescriptor::TYPE_PRIMARY && !pvd_bytes) {
            pvd_bytes = sector;
        } else if (type == VolumeDescriptor::TYPE_SUPPLEMENTARY) {
            VolumeDescriptor probe;
            parse_vd(sector.data(), probe);
            if (probe.joliet_level() > 0 && !joliet_bytes)
                joliet_bytes = sector;
            else if (probe.version == 2 && !evd_bytes)
                evd_bytes = sector;
        } else if (type == VolumeDescriptor::TYPE_BOOT && !catalog_lba) {
            if (std::memcmp(sector.data() + boot::system_identifier_offset, "EL TORITO SPECIFICATION", 23) == 0)
                catalog_lba = read_le32(sector.data() + boot::catalog_pointer_offset);
        }
    }
    (void)terminated;  // a missing terminator is a harmless irregularity other readers accept
#if ISOLIB_HAVE_UDF
    if (!pvd_bytes) {
        // A UDF-only image: an empty ISO 9660 side, the UDF tree as it is.
        FileByteSource probe(*image, size);
        if (udf::has_udf(probe)) {
            iso.pvd = std::make_unique<VolumeDescriptor>();
            auto root = dr::make();
            root->file_ident = std::string(1, '\0');
            root->isdir = true;
            root->is_root = true;
            root->data_length = sector_size;
            root->file_flags = uint8_t(1U << DirectoryRecord::FILE_FLAG_DIRECTORY_BIT);
            for (int k = 0; k < 2; ++k) {
                auto dot = dr::make();
                dot->file_ident = std::string(1, char(k));
                dot->isdir = true;
                dot->parent = root.get();
                dot->target = root.get();
                dot->data_length = sector_size;
                root->_add_child(dot, sector_size, false, false);
            }
            iso.pvd->root_dir_record = root;
            iso.iso9660_absent = true;
            impl.udf_volume = udf::UdfVolume::read(probe);
            iso.udf_root = impl.udf_volume->root();
            iso.udf_revision = impl.udf_volume->revision();
            return;
        }
    }
#endif
    if (!pvd_bytes)
        throw PyCdlibInvalidISO("Valid ISO9660 filesystems must have at least one PVD");

    iso.pvd = std::make_unique<VolumeDescriptor>();
    parse_vd(pvd_bytes->data(), *iso.pvd);
    if (iso.pvd->log_block_size != sector_size)
        throw PyCdlibInvalidISO("Unsupported logical block size " + std::to_string(iso.pvd->log_block_size));
    iso.logical_block_size = sector_size;

    TreeReader reader(iso, *image, size);
    reader.image_stream = image;

    if (catalog_lba) {
        if ((uint64_t(*catalog_lba) + 1) * sector_size > size)
            throw PyCdlibInvalidISO("El Torito boot catalog lies past the end of the image");
        iso.eltorito_boot_catalog = std::make_unique<EltoritoBootCatalog>();
        auto& cat = *iso.eltorito_boot_catalog;
        cat.extent = *catalog_lba;
        cat.bytes.resize(sector_size);
        image->pread(uint64_t(*catalog_lba) * sector_size, cat.bytes.data(), sector_size);
        const auto* c = reinterpret_cast<const uint8_t*>(cat.bytes.data());
        if (c[0] != 1 || c[30] != 0x55 || c[31] != 0xAA)
            throw PyCdlibInvalidISO("Invalid El Torito validation entry");
        uint16_t sum = 0;
        for (int i = 0; i < 32; i += 2)
            sum = uint16_t(sum + read_le16(c + i));
        if (sum != 0)
            throw PyCdlibInvalidISO("Invalid El Torito validation entry checksum");
        for (size_t off = 32; off + 32 <= sector_size; off += 32) {
            const uint8_t* e = c + off;
            if (off == 32 || e[0] == 0x88 || e[0] == 0x00) {
                if (off > 32 && e[0] == 0x00 && e[1] == 0 && read_le32(e + 8) == 0)
                    continue;
                if (off > 32 && e[0] != 0x88)
                    continue;
                EltoritoBootCatalog::Entry en;
                en.bootable = e[0] == 0x88;
                en.media_type = e[1];
                en.load_segment = read_le16(e + 2);
                en.sector_count = read_le16(e + 6);
                en.load_rba = read_le32(e + 8);
                cat.entries.push_back(en);
            }
        }
        reader.catalog_extent = *catalog_lba;
        reader.catalog_records = &cat.dirrecords;
    }

    // ISO 9660 tree; Rock Ridge is recognised from the SP entry of the root's dot record.
    {
        const uint8_t* root34 = pvd_bytes->data() + codec::pvd::root_record_offset;
        // Peek the root's first block for an SP entry before reading the tree with Rock Ridge.
        const uint32_t root_extent = read_both_endian_32(root34 + 2);
        bool try_rr = false;
        if ((uint64_t(root_extent) + 1) * sector_size <= size) {
            image->pread(uint64_t(root_extent) * sector_size, sector.data(), sector_size);
            const uint8_t rl = sector[0];
            const uint8_t lfi = sector[32];
            const size_t su = 33u + lfi + ((lfi % 2 == 0) ? 1u : 0u);
            if (rl >= su + 7 && sector[su] == 'S' && sector[su + 1] == 'P' &&
                sector[su + 4] == 0xBE && sector[su + 5] == 0xEF)
                try_rr = true;
        }
        iso.pvd->root_dir_record = reader.read_tree(root34, false, try_rr);
    }
    if (reader.rr) {
        iso.rock_ridge = reader.rr_version.empty() ? "1.09" : reader.rr_version;
        // Relocated folders: the CL placeholder points to the folder's own record in the relocation folder.
        for (DirectoryRecord* cl : reader.cl_records) {
            auto it = reader.iso_dir_by_extent.find(cl->rock_ridge->cl_location());
            if (it == reader.iso_dir_by_extent.end() || !it->second->rock_ridge)
                continue;
            DirectoryRecord* moved = nullptr;
            // The folder record itself (not its dot record) is the one inside the relocation folder.
            moved = it->second;
            cl->rock_ridge->ensure_extra().cl_to_moved_dr = moved;
            moved->rock_ridge->ensure_extra().moved_to_cl_dr = cl;
        }
        std::unordered_map<const DirectoryRecord*, bool> holders;
        for (DirectoryRecord* re : reader.re_records)
            if (re->parent)
                holders.emplace(re->parent, true);
        for (auto& [holder, unused] : holders) {
            (void)unused;
            bool only_moved = true;
            for (const auto& c : holder->children)
                if (!c->is_dot() && !c->is_dotdot() && !(c->rock_ridge && c->rock_ridge->has_re))
                    only_moved = false;
            if (only_moved)
                impl.rr_hidden.insert(holder);
        }
    }
    if (joliet_bytes) {
        iso.joliet_vd = std::make_unique<VolumeDescriptor>();
        parse_vd(joliet_bytes->data(), *iso.joliet_vd);
        iso.joliet_level = iso.joliet_vd->joliet_level();
        reader.rr = false;
        reader.seal_places();
        iso.joliet_vd->root_dir_record =
            reader.read_tree(joliet_bytes->data() + codec::pvd::root_record_offset, true, false);
    }
    if (evd_bytes) {
        iso.enhanced_vd = std::make_unique<VolumeDescriptor>();
        parse_vd(evd_bytes->data(), *iso.enhanced_vd);
        iso.enhanced_vd->root_dir_record = iso.pvd->root_dir_record;
        iso.interchange_level = 4;
    } else {
        iso.interchange_level = 1;
        // Guess the level from the identifiers; it only matters for later additions.
        std::deque<DirectoryRecord*> q{iso.pvd->root_dir_record.get()};
        size_t seen = 0;
        while (!q.empty() && seen < 100000) {
            DirectoryRecord* d = q.front();
            q.pop_front();
            for (const auto& c : d->children) {
                ++seen;
                if (c->is_dot() || c->is_dotdot())
                    continue;
                if (c->file_ident.size() > 14)
                    iso.interchange_level = std::max(iso.interchange_level, 2);
                if (c->is_multi_extent())
                    iso.interchange_level = 3;
                if (c->isdir)
                    q.push_back(c.get());
            }
        }
    }

#if ISOLIB_HAVE_UDF
    FileByteSource src(*image, size);
    if (udf::has_udf(src)) {
        impl.udf_volume = udf::UdfVolume::read(src);
        iso.udf_root = impl.udf_volume->root();
        iso.udf_revision = impl.udf_volume->revision();
    }
#endif
}

}  // namespace isolib
