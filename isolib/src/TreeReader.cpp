#include "TreeReader.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <unordered_set>

#include "Codec.h"
#include "isolib/BlockPool.h"
#include "isolib/Errors.h"

namespace isolib {

using namespace codec;

// Parses the root record of a descriptor and then the whole tree below it, breadth first.
std::shared_ptr<DirectoryRecord> TreeReader::read_tree(const uint8_t* root34, bool joliet, bool with_rr)
{
    auto root = dr::make();
    parse_root_record(root34, *root, joliet);
    root->is_root = true;
    root->file_ident = std::string(1, '\0');
    std::unordered_set<uint32_t> visited;
    uint64_t read_again = 0; // bytes of folders reached a second time, through another record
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
        skip_attribute_record(*dir);
        const uint32_t extent = dir->orig_extent_loc;
        // Two records may share one folder, and both show it; only a folder inside itself loops.
        const bool again = !visited.insert(extent).second;
        if ((again && inside_itself(*dir)) || it.depth > limits::max_depth) {
            set_aside(*dir, &FolderReadLosses::circular);
            continue;
        }
        // A folder of which nothing lies in the image is set aside below, as one without a dot record.
        const uint64_t len = dir->is_root || fits(extent, 1) ? readable_length(*dir) : 0;
        if (again && (read_again += len) > std::max<uint64_t>(size_, limits::max_directory_bytes))
            throw PyCdlibInvalidISO("The folders of the image are reached through more records than it can hold");
        const uint64_t blocks = (len + sector_size - 1) / sector_size;
        buf.resize(size_t(blocks * sector_size));
        // The last block of an image cut inside it reads as padding past the cut.
        if (!buf.empty()) {
            const size_t got = img_.pread(uint64_t(extent) * sector_size, buf.data(), buf.size());
            std::fill(buf.begin() + std::ptrdiff_t(got), buf.end(), uint8_t(0));
        }
        // A record that says "folder" where no folder is stored (a flipped flag bit) is a damaged
        // record of its parent: it alone is left out.
        if (!dir->is_root && !starts_with_dot(buf, len)) {
            set_aside(*dir, &FolderReadLosses::no_folder);
            continue;
        }
        if (!parse_directory(*dir, buf, size_t(len), joliet, with_rr, first, it.depth, queue)) {
            set_aside(*dir, &FolderReadLosses::no_folder);
            continue;
        }
        if (!joliet)
            iso_dir_by_extent.emplace(extent, dir);
        first = false;
    }
    return root;
}

bool dot_record_at(const FileStream& img, uint64_t size, uint64_t block)
{
    uint8_t first[34];
    return (block + 1) * sector_size <= size && img.pread(block * sector_size, first, sizeof first) == sizeof first &&
           first[0] >= sizeof first && first[codec::drec::ident_length_offset] == 1 &&
           first[codec::drec::ident_offset] == 0;
}

bool folder_records_at(const FileStream& img, uint64_t size, uint64_t block, std::optional<uint32_t> above)
{
    using namespace codec::drec;
    uint8_t head[2 * 255];
    if ((block + 1) * sector_size > size || img.pread(block * sector_size, head, sizeof head) != sizeof head)
        return false;
    const uint8_t* dot = head;
    const uint8_t* dotdot = head + dot[0];
    const bool named = dot[0] >= 34 && dot[ident_length_offset] == 1 && dot[ident_offset] == 0 && dotdot[0] >= 34 &&
                       dotdot[ident_length_offset] == 1 && dotdot[ident_offset] == 1;
    return named &&
           read_both_endian_32(dotdot + extent_offset) == above.value_or(read_both_endian_32(dot + extent_offset));
}

uint64_t folder_records_start(const FileStream& img, uint64_t size, uint32_t extent, uint8_t xattr_blocks,
                              std::optional<uint32_t> above)
{
    const uint64_t after = uint64_t(extent) + xattr_blocks;
    if (xattr_blocks == 0 || folder_records_at(img, size, after, above) || !folder_records_at(img, size, extent, above))
        return after;
    return extent;
}

void TreeReader::skip_attribute_record(DirectoryRecord& dir)
{
    if (dir.xattr_len == 0)
        return;
    const uint32_t extent = dir.orig_extent_loc;
    const uint8_t blocks = dir.xattr_len;
    dir.xattr_len = 0;
    const uint64_t start = folder_records_start(
        img_, size_, extent, blocks, dir.parent ? std::optional<uint32_t>(dir.parent->orig_extent_loc) : std::nullopt);
    if (start > UINT32_MAX)
        return;
    dir.orig_extent_loc = uint32_t(start);
    if (start == extent)
        note_oddity(std::string(dir.is_root ? "the root folder" : "the folder") + " at block " +
                    std::to_string(extent) + " gives an extended attribute record of " + std::to_string(blocks) +
                    (blocks == 1 ? " block" : " blocks") +
                    ", past which none of its records follow; they were read from its extent, where "
                    "they begin");
}

bool TreeReader::inside_itself(const DirectoryRecord& dir)
{
    for (const DirectoryRecord* above = dir.parent; above; above = above->parent)
        if (above->orig_extent_loc == dir.orig_extent_loc)
            return true;
    return false;
}

void TreeReader::parse_root_record(const uint8_t* root34, DirectoryRecord& root, bool joliet)
{
    // Other readers take the descriptor's root record as the root whatever its flags and identifier
    // say: the root is where its extent points.
    using namespace codec::drec;
    uint8_t sound[34];
    std::copy(root34, root34 + sizeof sound, sound);
    std::string odd;
    if (sound[ident_length_offset] != 1)
        odd = "an identifier length of " + std::to_string(sound[ident_length_offset]);
    else if (sound[ident_offset] != 0)
        odd = "an identifier other than that of a dot record";
    if (!(sound[flags_offset] & (1U << DirectoryRecord::FILE_FLAG_DIRECTORY_BIT)))
        odd += std::string(odd.empty() ? "" : " and ") + "no directory flag";
    sound[ident_length_offset] = 1;
    sound[ident_offset] = 0;
    sound[flags_offset] = uint8_t(sound[flags_offset] | (1U << DirectoryRecord::FILE_FLAG_DIRECTORY_BIT));
    parse_record(sound, sizeof sound, root, joliet, false);
    if (!odd.empty())
        note_oddity(std::string("the root record of the ") + (joliet ? "Joliet" : "primary") +
                    " volume descriptor gives " + odd + "; it was read as the root");
}

uint64_t TreeReader::readable_length(DirectoryRecord& dir)
{
    const uint32_t extent = dir.orig_extent_loc;
    const uint64_t recorded = dir.data_length;
    if (!fits(extent, 1))
        check_extent(extent, std::max<uint64_t>(recorded, 1), "Directory");
    if (recorded > 0 && fits(extent, recorded) && recorded <= limits::max_directory_bytes)
        return recorded;
    // Other readers look past such a length: the folder's own dot record gives it again, else
    // its records are read as far as the image holds them.
    const uint64_t in_image = size_ - uint64_t(extent) * sector_size;
    uint64_t len = std::min<uint64_t>({recorded > 0 ? recorded : sector_size, in_image, limits::max_directory_bytes});
    std::string how = "as far as the image holds it";
    uint8_t first[34];
    if (in_image >= sizeof first && img_.pread(uint64_t(extent) * sector_size, first, sizeof first) == sizeof first &&
        first[0] >= 34 && first[codec::drec::ident_length_offset] == 1 && first[codec::drec::ident_offset] == 0) {
        const uint64_t own = read_both_endian_32(first + codec::drec::data_length_offset);
        if (own > 0 && fits(extent, own) && own <= limits::max_directory_bytes) {
            len = own;
            how = "as its own dot record gives";
        }
    }
    dir.data_length = len;
    note_oddity("the folder at block " + std::to_string(extent) + " records a length of " + std::to_string(recorded) +
                " bytes; " + std::to_string(len) + " were read, " + how);
    return len;
}

void TreeReader::note_oddity(const std::string& what)
{
    if (!second_tree_read_) // a second reading of the Joliet tree notes again what the first did
        iso_.impl_->read_oddities.push_back(what);
}

bool TreeReader::starts_with_dot(const std::vector<uint8_t>& buf, uint64_t len)
{
    return len >= 34 && buf.size() >= 34 && buf[0] >= 34 && buf[codec::drec::ident_length_offset] == 1 &&
           buf[codec::drec::ident_offset] == 0;
}

void TreeReader::set_aside(DirectoryRecord& dir, std::vector<std::shared_ptr<DirectoryRecord>> FolderReadLosses::*into)
{
    DirectoryRecord& parent = *dir.parent;
    const auto it = std::find_if(parent.children.begin(), parent.children.end(),
                                 [&](const std::shared_ptr<DirectoryRecord>& c) { return c.get() == &dir; });
    if (it == parent.children.end())
        return;
    std::shared_ptr<DirectoryRecord> held = *it;
    parent.children.erase(it);
    dir.isdir = false; // named as the entry it is, not read as a folder
    if (dir.rock_ridge) {
        auto& named = parent.mutable_rr_children();
        named.erase(std::remove(named.begin(), named.end(), &dir), named.end());
    }
    // A relocated folder set aside stays among re_records: the relocation folder that held it stays
    // hidden, and the placeholder whose link now names no folder is named by the path it is shown at.
    (parent.mutable_read_losses().*into).push_back(std::move(held));
}

void TreeReader::check_extent(uint32_t extent, uint64_t len, const char* what) const
{
    if (!fits(extent, len))
        throw PyCdlibInvalidISO(std::string(what) + " at block " + std::to_string(extent) + " of " +
                                std::to_string(len) + " bytes lies past the end of the image");
}

std::string TreeReader::record_damage(const std::vector<uint8_t>& buf, size_t off, size_t sector_end) const
{
    const uint8_t rl = buf[off];
    const char* fault = nullptr;
    if (rl < 34) {
        fault = ", shorter than any record";
    } else if (off + rl > sector_end) {
        fault = " that runs past its block";
    } else if (const uint8_t len_fi = buf[off + codec::drec::ident_length_offset]; rl < 33u + len_fi) {
        fault = ", too short for its name";
    } else if (rl % 2 != 0) {
        // Records are of even length (ECMA-119 9.1.13). Some writers leave out the closing pad
        // byte after their system use entries; such a record ends exactly where its last entry does.
        size_t at = 33u + len_fi + (len_fi % 2 == 0 ? 1u : 0u) + susp_skip;
        while (at + 4 <= rl && buf[off + at + 2] >= 4)
            at += buf[off + at + 2];
        if (at != rl)
            fault = ", an odd length";
    }
    return fault ? "a directory record of " + std::to_string(rl) + " bytes" + fault : std::string();
}

void TreeReader::parse_record(const uint8_t* p, size_t len, DirectoryRecord& r, bool joliet, bool /*in_dir*/)
{
    using namespace codec::drec;
    const uint8_t len_fi = p[ident_length_offset];
    if (len < 33u + len_fi)
        throw PyCdlibInvalidISO("Directory record shorter than its identifier");
    r.xattr_len = p[xattr_length_offset];
    r.orig_extent_loc = read_both_endian_32(p + extent_offset);
    r.data_length = read_both_endian_32(p + data_length_offset);
    r.date = {p[date_offset],     p[date_offset + 1], p[date_offset + 2],        p[date_offset + 3],
              p[date_offset + 4], p[date_offset + 5], int8_t(p[date_offset + 6])};
    r.file_flags = p[flags_offset];
    r.file_ident.assign(reinterpret_cast<const char*>(p + ident_offset), len_fi);
    r.isdir = (r.file_flags >> DirectoryRecord::FILE_FLAG_DIRECTORY_BIT) & 1;
    r.is_joliet = joliet;
    const size_t su_start = 33u + len_fi + ((len_fi % 2 == 0) ? 1u : 0u);
    r.susp_len = uint16_t(len > su_start ? len - su_start : 0);
}

template <typename Queue>
bool TreeReader::parse_directory(DirectoryRecord& dir, const std::vector<uint8_t>& buf, size_t len, bool joliet,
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
            break; // the parse below stops there too
        ++records;
        o += l;
    }
    dir.children.reserve(records);
    if (with_rr)
        dir.mutable_rr_children().reserve(records);

    size_t off = 0;
    DirectoryRecord* prev = nullptr;
    size_t index = 0;
    while (off < len) {
        const size_t sector_end = std::min(len, (off / sector_size + 1) * sector_size);
        const uint8_t rl = buf[off];
        if (rl == 0) {
            off = sector_end; // the rest of this block is padding
            continue;
        }
        // The root's first record is its dot record by place alone, as other readers take it: an
        // identifier length past the record's own length is read as that of a dot record.
        const uint8_t* rp = buf.data() + off;
        uint8_t as_dot[255];
        if (dir.is_root && index == 0 && rl >= 34 && off + rl <= sector_end &&
            rl < 33u + buf[off + codec::drec::ident_length_offset]) {
            note_oddity(std::string("the first record of the ") + (joliet ? "Joliet" : "primary") +
                        " root folder gives an identifier length of " +
                        std::to_string(buf[off + codec::drec::ident_length_offset]) + ", past its length of " +
                        std::to_string(rl) + " bytes; it was read as the dot record");
            std::memcpy(as_dot, rp, rl);
            as_dot[codec::drec::ident_length_offset] = 1;
            as_dot[codec::drec::ident_offset] = 0;
            rp = as_dot;
        } else if (const std::string damage = record_damage(buf, off, sector_end); !damage.empty()) {
            // A record length that cannot be right leaves no way to find the next record: the folder
            // ends here, with what was read before kept and the damage noted.
            dir.mutable_read_losses().damage = damage + " at byte " + std::to_string(off % sector_size) + " of block " +
                                               std::to_string(dir.orig_extent_loc + off / sector_size);
            break;
        }
        auto rec = dr::make();
        parse_record(rp, rl, *rec, joliet, true);
        rec->parent = &dir;
        if (dir.is_root && index == 0 && !rec->is_dot()) {
            // Other readers take the root's first record as its dot record whatever its name.
            note_oddity(std::string("the first record of the ") + (joliet ? "Joliet" : "primary") +
                        " root folder is not named as a dot record; it was read as one");
            rec->file_ident = std::string(1, '\0');
        } else if (index == 1 && !rec->is_dotdot() && rec->isdir &&
                   rec->orig_extent_loc == (dir.is_root ? dir.orig_extent_loc : dir.parent->orig_extent_loc)) {
            // The second record leads to the folder above, as the dotdot record does: it is that,
            // named otherwise, and no entry that would hold its own folder.
            note_oddity("the second record of the folder at block " + std::to_string(dir.orig_extent_loc) +
                        " is not named as a dotdot record; it was read as one");
            rec->file_ident = std::string(1, '\1');
        }
        const bool dot = rec->is_dot() && index == 0;
        const bool dotdot = rec->is_dotdot() && index == 1;
        if (dot || dotdot) {
            rec->isdir = true;
        } else if (rec->is_dot() || rec->is_dotdot()) {
            // A second dot or dotdot: nothing a reader can name. An empty identifier is kept: its
            // Rock Ridge name may name it, and else it is left out by name, not without a word.
            off += rl;
            ++index;
            continue;
        }
        pending_zf.reset();
        if (with_rr) {
            const uint8_t len_fi = rp[codec::drec::ident_length_offset];
            const size_t su_start = 33u + len_fi + ((len_fi % 2 == 0) ? 1u : 0u);
            size_t skip = (is_root_dir && dot) ? 0 : susp_skip;
            if (su_start + skip < rl)
                parse_susp(rp + su_start + skip, rl - su_start - skip, *rec, is_root_dir && dot);
        }
        // Where Rock Ridge gives the file's mode, it decides between file and folder: a flag bit
        // flipped by damage does not. A child-link placeholder is a file whatever its mode says.
        if (!dot && !dotdot && rec->rock_ridge && !rec->rock_ridge->has_cl) {
            if (const auto mode = rec->rock_ridge->posix_file_mode()) {
                rec->isdir = (*mode & 0170000) == 0040000;
                const uint8_t bit = uint8_t(1U << DirectoryRecord::FILE_FLAG_DIRECTORY_BIT);
                rec->file_flags = uint8_t(rec->isdir ? rec->file_flags | bit : rec->file_flags & ~bit);
            }
        }
        const bool allow_dup = prev && prev->is_multi_extent() && prev->file_ident == rec->file_ident;
        DirectoryRecord* raw = rec.get();
        // The Rock Ridge list is put in name order once the folder is read: inserting each record
        // at its place would be quadratic where the Rock Ridge order differs from the ISO 9660 one.
        std::unique_ptr<RockRidge> rr_data = std::move(rec->rock_ridge);
        try {
            dir._add_child(rec, iso_.logical_block_size, allow_dup, false);
        } catch (const PyCdlibInvalidInput&) {
            // Duplicate names that are no fragments: keep the first, as other readers do, and hold
            // the other apart, unlinked, so that it can be named.
            rec->rock_ridge = std::move(rr_data);
            pending_zf.reset();
            dir.mutable_read_losses().twins.push_back(std::move(rec));
            off += rl;
            ++index;
            continue;
        }
        raw->rock_ridge = std::move(rr_data);
        // Linked only once kept: a refused record must leave no data object or pending link behind.
        if (!raw->isdir)
            attach_inode(*raw);
        if (raw->rock_ridge && !dot && !dotdot)
            dir.mutable_rr_children().push_back(raw);
        if (raw->isdir && !dot && !dotdot) {
            if (with_rr && raw->rock_ridge && raw->rock_ridge->has_re)
                re_records.push_back(raw);
            queue.push_back({raw, depth + 1});
        }
        if (with_rr && raw->rock_ridge && raw->rock_ridge->has_cl && !raw->isdir)
            cl_records.push_back(raw);
        if (catalog_extent && !raw->isdir && raw->orig_extent_loc == *catalog_extent && catalog_records) {
            if (!sealed)
                catalog_records->push_back(Record(raw));
            else if (linking_)
                pending_catalog_records.push_back(Record(raw));
        }
        prev = raw;
        off += rl;
        ++index;
    }
    // Only a damaged first record leaves a folder without its dot record. That costs the folder,
    // but a root without one leaves nothing of its tree to show.
    if (dir.children.empty() || !dir.children[0]->is_dot()) {
        if (!dir.is_root)
            return false;
        throw PyCdlibInvalidISO("The root folder at block " + std::to_string(dir.orig_extent_loc) +
                                " lacks its dot record");
    }
    const auto before = [](const DirectoryRecord* a, const DirectoryRecord* b) {
        return a->rock_ridge->name() < b->rock_ridge->name();
    };
    const auto not_before = [&](const DirectoryRecord* a, const DirectoryRecord* b) { return !before(a, b); };
    // Mostly the records come in name order already, without equal names: then there is nothing to do.
    if (std::adjacent_find(dir.rr_children().begin(), dir.rr_children().end(), not_before) != dir.rr_children().end()) {
        // Same-named records end in reverse order of reading, as inserting each in front of its
        // equals would leave them.
        std::reverse(dir.mutable_rr_children().begin(), dir.mutable_rr_children().end());
        std::stable_sort(dir.mutable_rr_children().begin(), dir.mutable_rr_children().end(), before);
    }
    return true;
}

// The data objects of the first tree, sorted by place, so that the second tree's records of the
// same bytes share them. They are found from the image's list of data objects, in the order the
// first tree made them, and only now: until then the list would cost memory for nothing.
void TreeReader::seal_places()
{
    places.clear();
    places.reserve(iso_.inodes.size());
    for (const std::shared_ptr<Inode>& ino : iso_.inodes) {
        if (!ino->extent_location())
            continue;
        uint64_t stored = ino->data_length;
        const ZisofsStream* z = nullptr;
        if (const auto* s = std::get_if<std::shared_ptr<Stream>>(&ino->data_fp))
            if ((z = dynamic_cast<const ZisofsStream*>(s->get())))
                stored = z->stored_length(); // placed by the bytes on disk, not by the plain size
        places.push_back({(uint64_t(*ino->extent_location()) << 32) | uint32_t(stored), ino});
        // A record whose size was spoiled still shares the file with a record that gives the right one.
        if (z && z->data_end() != stored)
            places.push_back({(uint64_t(*ino->extent_location()) << 32) | uint32_t(z->data_end()), ino});
    }
    // Files are usually read in the order of their data; a list already strictly in order has
    // only the one sorted form, so the sort may be left out.
    const auto before = [](const Place& a, const Place& b) { return a.key < b.key; };
    const auto not_before = [&](const Place& a, const Place& b) { return !before(a, b); };
    if (std::adjacent_find(places.begin(), places.end(), not_before) != places.end())
        std::sort(places.begin(), places.end(), before);
    sealed = true;
}

bool TreeReader::fits(uint64_t extent, uint64_t len) const
{
    const uint64_t start = extent * sector_size;
    return start <= size_ && len <= size_ - start;
}

void TreeReader::attach_inode(DirectoryRecord& rec)
{
    // A file past the end of an image cut short still lists; only its read fails.
    bool past_end = rec.data_length > 0 && !fits(uint64_t(rec.orig_extent_loc) + rec.xattr_len, rec.data_length);
    const uint64_t key = (uint64_t(rec.orig_extent_loc) << 32) | uint32_t(rec.data_length);
    if (sealed) {
        auto it =
            std::lower_bound(places.begin(), places.end(), key, [](const Place& p, uint64_t k) { return p.key < k; });
        if (it != places.end() && it->key == key && !starts_elsewhere(*it->ino, rec)) {
            rec.inode = it->ino;
            if (linking_)
                pending_links.push_back({rec.inode.get(), &rec});
            rec.data_length = rec.inode->data_length; // a compressed file's plain size
            return;
        }
    }
    auto fresh = pool::make_shared<Inode>();
    fresh->parse(rec.orig_extent_loc, rec.data_length, image_stream, sector_size);
    // The data follows the extended attribute record, when the file has one.
    fresh->offset += uint64_t(rec.xattr_len) * sector_size;
    if (pending_zf) {
        // Stored compressed: read through the decompressor, and known by its plain size.
        auto plain = std::make_shared<ZisofsStream>(image_stream, size_, fresh->offset, rec.data_length, *pending_zf);
        if (const std::string odd = plain->settle(); !odd.empty())
            note_oddity(odd);
        past_end = !fits(uint64_t(rec.orig_extent_loc) + rec.xattr_len, plain->data_end());
        fresh->data_length = rec.data_length = plain->size();
        fresh->data_fp = std::move(plain);
        fresh->offset = 0;
        pending_zf.reset();
    }
    rec.inode = fresh;
    if (sealed) {
        if (linking_) {
            if (past_end)
                pending_past_end.push_back(fresh.get());
            pending_inodes.push_back(fresh);
            pending_links.push_back({fresh.get(), &rec});
        }
        return;
    }
    if (past_end)
        iso_.impl_->past_end.insert(fresh.get());
    iso_.inodes.push_back(fresh);
    rec.inode->add_link(Record(&rec), !rec.is_joliet);
}

bool TreeReader::starts_elsewhere(const Inode& ino, const DirectoryRecord& rec)
{
    // A compressed file is read through its decompressor, which only the first tree's record can set up.
    const auto* s = std::get_if<std::shared_ptr<Stream>>(&ino.data_fp);
    if (!s || *s != image_stream)
        return false;
    const uint64_t own = (uint64_t(rec.orig_extent_loc) + rec.xattr_len) * sector_size;
    if (ino.offset == own)
        return false;
    // The records of one extent disagree on its extended attribute record: each name space reads
    // the data after its own record's, so that the one shown decides.
    note_oddity("the ISO 9660 and Joliet records of the file at block " + std::to_string(rec.orig_extent_loc) +
                " give extended attribute records of " +
                std::to_string(ino.offset / sector_size - rec.orig_extent_loc) + " and " +
                std::to_string(rec.xattr_len) + " blocks; each name space reads the data after its own");
    return true;
}

void TreeReader::clear_pending()
{
    // Assigned fresh lists, not cleared: the reader may outlive the tree, and should not hold
    // their room (`= {}` would keep it).
    pending_links = decltype(pending_links)();
    pending_inodes = decltype(pending_inodes)();
    pending_catalog_records = decltype(pending_catalog_records)();
    pending_past_end = decltype(pending_past_end)();
    places = decltype(places)();
}

std::shared_ptr<DirectoryRecord> TreeReader::read_second_tree(const uint8_t* root34, bool keep)
{
    clear_pending();
    linking_ = keep;
    std::shared_ptr<DirectoryRecord> root;
    try {
        seal_places();
        root = read_tree(root34, true, false);
    } catch (...) {
        clear_pending();
        throw;
    }
    second_tree_read_ = true;
    if (linking_) {
        for (const PendingLink& link : pending_links)
            link.ino->add_link(Record(link.rec), !link.rec->is_joliet);
        iso_.inodes.insert(iso_.inodes.end(), pending_inodes.begin(), pending_inodes.end());
        if (catalog_records)
            catalog_records->insert(catalog_records->end(), pending_catalog_records.begin(),
                                    pending_catalog_records.end());
        iso_.impl_->past_end.insert(pending_past_end.begin(), pending_past_end.end());
    }
    clear_pending();
    return root;
}

} // namespace isolib
