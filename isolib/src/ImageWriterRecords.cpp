/*
 * Renders planned structures into memory: directory extents, path tables and volume descriptors.
 * The functions take block numbers and sizes from the folder lists and the total, so the layout
 * must be finished first. Folder extents and the root record inside a volume descriptor go through
 * the same record serialiser. Nothing is written to the output here; the caller supplies the
 * buffer or sector and streams it afterwards.
 */
#include <algorithm>
#include <cstring>

#include "ImageWriterImpl.h"

namespace isolib::writer {

namespace {

// Builds the 17-byte descriptor date: 16 digits, the last two being hundredths fixed at 00, then a
// zero byte for the offset from GMT, which fits because the time is broken down in UTC. A clock
// time of 07:08:09 ends the digits with 07080900.
std::string vd_date(std::time_t t)
{
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04d%02d%02d%02d%02d%02d00", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                  tm.tm_hour, tm.tm_min, tm.tm_sec);
    return std::string(buf, 16) + std::string(1, '\0');
}

// The ISO 9660 form of a date that is not specified: sixteen zero digits, not zero bytes, and a
// zero offset.
std::string unset_date() { return std::string(16, '0') + std::string(1, '\0'); }

bool all_blank(const std::string& s, bool ucs)
{
    for (size_t i = 0; i < s.size(); ++i) {
        char c = s[i];
        // In big-endian two-byte text the even positions hold the high byte, which must be zero;
        // the low byte may be a space or NUL. So 00 20 is blank but 20 20 is a character. An empty
        // string counts as blank.
        if (ucs && i % 2 == 0 ? c != '\0' : (c != ' ' && c != '\0'))
            return false;
    }
    return true;
}

// A Joliet text field made from the primary descriptor's text when the Joliet one was left blank.
std::string joliet_text(const std::string& own, const std::string& primary, size_t len)
{
    std::string src = own;
    if (all_blank(own, true)) {
        try {
            src = utils::utf8_to_utf16be(trim(primary));
        } catch (const PyCdlibException&) {
            // Text that cannot be converted leaves the field blank instead of failing the whole
            // image.
            src.clear();
        }
    }
    // Rounding down to an even length avoids cutting a two-byte unit in half: a 37-byte field
    // keeps 36 bytes of text.
    if (src.size() > len)
        src.resize(len & ~size_t(1));
    while (src.size() + 2 <= len)
        src += std::string("\0 ", 2);
    // A field of odd width, such as the 37-byte file identifiers, has one byte left after the
    // pairs. The result therefore fills the field exactly.
    if (src.size() < len)
        src += ' ';
    return src;
}

}  // namespace

// The buffer must have room for the name part plus the system use bytes, and their sum must fit
// the one-byte length; callers see to both. Numbers are stored in both byte orders where the
// format asks for it.
void Writer::put_record(uint8_t* p, const DirectoryRecord& c, uint32_t extent, uint32_t length, uint8_t flags,
                        const std::string& ident, const std::string& susp)
{
    using namespace codec::drec;
    const uint32_t len = base_len(ident) + uint32_t(susp.size());
    // Clearing first also zeroes the pad byte after a name of even length.
    std::memset(p, 0, len);
    p[length_offset] = uint8_t(len);
    p[xattr_length_offset] = 0;
    write_both_endian_32(p + extent_offset, extent);
    write_both_endian_32(p + data_length_offset, length);
    const DirectoryRecordDate& dt = c.date;
    p[date_offset] = dt.years_since_1900;
    p[date_offset + 1] = dt.month;
    p[date_offset + 2] = dt.day;
    p[date_offset + 3] = dt.hour;
    p[date_offset + 4] = dt.minute;
    p[date_offset + 5] = dt.second;
    p[date_offset + 6] = uint8_t(dt.gmtoffset);
    p[flags_offset] = flags;
    write_both_endian_16(p + seqnum_offset, 1);
    p[ident_length_offset] = uint8_t(ident.size());
    std::memcpy(p + ident_offset, ident.data(), ident.size());
    // System use data starts after the pad byte: behind a 12-byte name it begins at 46, not 45.
    std::memcpy(p + base_len(ident), susp.data(), susp.size());
}

// Finds where a folder was placed. A folder unknown to the layout raises an error, since any block
// number written for it would point at the wrong data.
const Dir& Writer::dir_of(const Tree& t, const DirectoryRecord* rec) const
{
    auto it = t.index.find(rec);
    if (it == t.index.end())
        throw PyCdlibInternalError("A folder record is missing from the layout");
    return t.dirs[it->second];
}

RockRidge Writer::default_rr(uint32_t mode) const
{
    RockRidge r;
    r.set_posix_file_mode(mode);
    return r;
}

// Repeats the walk of the sizing pass over the same children in the same order, now with final
// block numbers. The buffer starts zeroed, so the unused end of each block stays zero.
void Writer::render_directory(const Tree& t, const Dir& d, std::vector<uint8_t>& buf)
{
    buf.assign(d.size, 0);
    uint32_t off = 0;
    const DirectoryRecord& dir = *d.rec;
    // The root has no folder above it, so its dotdot record points back at the root itself.
    const Dir& parent_dir = (dir.is_root || !dir.parent) ? d : dir_of(t, dir.parent);
    for (size_t i = 0; i < dir.children.size(); ++i) {
        const DirectoryRecord& c = *dir.children[i];
        const rrw::Kind kind = kind_of(c, dir, i);
        uint32_t extent = 0, length = 0, nlinks = 1;
        uint8_t flags = c.file_flags;
        std::string ident = c.file_ident;
        if (kind == rrw::Kind::root_dot || kind == rrw::Kind::dot) {
            extent = d.lba;
            length = d.size;
            // The usual Unix count: the folder's entry in its parent, its own dot, and one dotdot
            // per subfolder. Three subfolders give 5.
            nlinks = 2 + d.subdirs;
            ident = std::string(1, '\0');
        } else if (kind == rrw::Kind::dotdot) {
            extent = parent_dir.lba;
            length = parent_dir.size;
            nlinks = 2 + parent_dir.subdirs;
            ident = std::string(1, '\1');
        } else if (c.isdir) {
            const Dir& cd = dir_of(t, &c);
            extent = cd.lba;
            length = cd.size;
            nlinks = 2 + cd.subdirs;
        } else {
            // Records without data, and empty files, get extent 0.
            extent = c.inode ? c.inode->extent_location().value_or(0) : 0;
            if (c.data_length > 0xFFFFFFFFULL)
                throw PyCdlibInternalError("A record's data length does not fit 32 bits");
            length = uint32_t(c.data_length);
        }
        // A folder is always a single extent here, so the multi-extent bit is cleared even if the
        // source record had it.
        if (c.isdir)
            flags = uint8_t((flags | (1U << DirectoryRecord::FILE_FLAG_DIRECTORY_BIT)) &
                            ~(1U << DirectoryRecord::FILE_FLAG_MULTI_EXTENT_BIT));
        std::string susp;
        if (!t.joliet && rr()) {
            // Records without Rock Ridge data become read-only: 0555 for folders, 0444 for regular
            // files. The reference below may be bound to this object, so the name set afterwards
            // is seen through it.
            RockRidge fallback = default_rr(c.isdir ? 040555 : 0100444);
            const RockRidge& r = c.rock_ridge ? *c.rock_ridge : fallback;
            if (!c.rock_ridge && kind == rrw::Kind::entry)
                fallback.nm = c.file_ident;
            const uint32_t base = kind == rrw::Kind::entry ? base_len(ident) : 34;
            auto it = ce_.find(&c);
            // A record without a continuation area passes block and offset 0.
            const CeSlot slot = it == ce_.end() ? CeSlot{} : it->second;
            susp = rrw::inline_entries(kind, iso_.rock_ridge, r, c.date, nlinks, base, slot.lba, slot.offset);
        }
        const uint32_t len = base_len(ident) + uint32_t(susp.size());
        // Moves to the next block when the record would cross a boundary: at offset 2000 with 60
        // bytes it goes to 2048. An offset already on a boundary stays, which matches the block
        // count from planning.
        if (off % sector_size + len > sector_size)
            off = (off / sector_size + 1) * sector_size;
        if (off + len > buf.size())
            throw PyCdlibInternalError("Directory records overflow their planned extent");
        put_record(buf.data() + off, c, extent, length, flags, ident, susp);
        off += len;
    }
}

void Writer::render_path_table(const Tree& t, bool big_endian, std::vector<uint8_t>& buf)
{
    // Sized in whole blocks, as planned, with zeros after the last entry.
    buf.assign(size_t(blocks_for(t.pt_size)) * sector_size, 0);
    size_t off = 0;
    for (const Dir& d : t.dirs) {
        const std::string ident = d.rec->is_root ? std::string(1, '\0') : std::string(d.rec->file_ident);
        uint8_t* p = buf.data() + off;
        p[0] = uint8_t(ident.size());
        p[1] = 0;
        // The field is 16 bits wide, so larger parent numbers are stored as 0xFFFF.
        const uint16_t parent = uint16_t(std::min<uint32_t>(d.parent_number, 0xFFFF));
        if (big_endian) {
            write_be32(p + 2, d.lba);
            write_be16(p + 6, parent);
        } else {
            write_le32(p + 2, d.lba);
            write_le16(p + 6, parent);
        }
        std::memcpy(p + 8, ident.data(), ident.size());
        // Must advance exactly as the size was summed in planning: the root takes 10 bytes and a
        // 5-character name 14, so the third entry starts at 24.
        off += 8 + ident.size() + (ident.size() % 2);
    }
}

// Fills one sector. The version argument also selects the file structure version, so the enhanced
// descriptor can be made from the primary one by passing 2.
void Writer::render_vd(const VolumeDescriptor& vd, uint8_t type, uint8_t version, const Tree& t, bool joliet,
                       uint8_t* s)
{
    using namespace codec::pvd;
    std::memset(s, 0, sector_size);
    s[type_offset] = type;
    std::memcpy(s + std_id_offset, "CD001", 5);
    s[version_offset] = version;
    const VolumeDescriptor& p = *iso_.pvd;
    // Joliet fields are widened and may borrow the primary text; other descriptors use their own
    // text unchanged.
    auto text = [&](size_t off, size_t len, const std::string& own, const std::string& primary) {
        if (joliet)
            write_padded(s + off, len, joliet_text(own, primary, len));
        else
            write_padded(s + off, len, own);
    };
    text(system_identifier_offset, 32, vd.system_identifier, p.system_identifier);
    text(volume_identifier_offset, 32, vd.volume_identifier, p.volume_identifier);
    // The planned total is the size of the whole image, including UDF sectors at its end.
    write_both_endian_32(s + space_size_offset, total_);
    if (joliet)
        write_padded(s + escape_sequences_offset, 32, vd.escape_sequences, '\0');
    write_both_endian_16(s + set_size_offset, 1);
    write_both_endian_16(s + seqnum_offset, 1);
    write_both_endian_16(s + logical_block_size_offset, uint16_t(sector_size));
    write_both_endian_32(s + path_table_size_offset, t.pt_size);
    write_le32(s + path_table_l_offset, t.pt_l);
    write_be32(s + path_table_m_offset, t.pt_m);
    const Dir& root = t.dirs.front();
    // With a one-byte name and no system use data this is exactly 34 bytes, the fixed space
    // reserved for the root record.
    put_record(s + root_record_offset, *root.rec, root.lba, root.size,
               uint8_t(1U << DirectoryRecord::FILE_FLAG_DIRECTORY_BIT), std::string(1, '\0'), "");
    text(volume_set_identifier_offset, 128, vd.volume_set_identifier, p.volume_set_identifier);
    text(publisher_identifier_offset, 128, vd.publisher_identifier.text, p.publisher_identifier.text);
    text(preparer_identifier_offset, 128, vd.preparer_identifier.text, p.preparer_identifier.text);
    text(application_identifier_offset, 128, vd.application_identifier.text, p.application_identifier.text);
    text(copyright_file_offset, 37, vd.copyright_file_identifier, p.copyright_file_identifier);
    text(abstract_file_offset, 37, vd.abstract_file_identifier, p.abstract_file_identifier);
    text(bibliographic_file_offset, 37, vd.bibliographic_file_identifier, p.bibliographic_file_identifier);
    const std::string created = vd_date(now_);
    // Copies 17 bytes, so the final zero byte for the GMT offset is included.
    std::memcpy(s + creation_date_offset, created.data(), 17);
    std::memcpy(s + modification_date_offset, created.data(), 17);
    std::memcpy(s + expiration_date_offset, unset_date().data(), 17);
    std::memcpy(s + effective_date_offset, unset_date().data(), 17);
    s[file_structure_version_offset] = version == 2 ? 2 : 1;
}

}  // namespace isolib::writer
