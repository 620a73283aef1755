/*
 * Turns an in-memory PyCdlib object into an ISO image in two passes: plan() gives each structure a
 * block address, then stream() renders the structures and writes them in ascending block order.
 * Planning has to finish first, because descriptors, path tables and folder records near the front
 * carry the addresses and the total size of what comes after them. The ISO 9660 and Joliet folders
 * are laid out as separate trees, while both point at the same file data through the inode
 * extents. Part of the plan is stored in the caller's object (inode extents, record lengths,
 * volume sizes), so that object must stay unchanged between the passes. Where rendering yields
 * sizes that differ from the plan, it throws instead of overwriting neighbouring data.
 */
#include "ImageWriter.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <deque>
#include <unordered_map>
#include <unordered_set>

#include "Codec.h"
#include "RockRidgeWriter.h"
#include "isolib/Utils.h"

#if ISOLIB_HAVE_UDF
#include "udf/UdfWriter.h"
#endif

namespace isolib {

using namespace codec;

namespace {

constexpr size_t copy_block = 1 << 20;

// Forwards to the output, reports progress and honours the stop flag inside long copies.
class TrackingStream : public Stream {
public:
    // The stream and the callback are kept as references and must outlive this object. The stop
    // pointer may be null, and the callback may be empty.
    TrackingStream(Stream& out, const ProgressFn& progress, const std::atomic<bool>* stop, uint64_t total)
        : out_(out), progress_(progress), stop_(stop), total_(total) {}
    size_t read(void* dst, size_t len) override { return out_.read(dst, len); }
    void write(const void* src, size_t len) override
    {
        // Checked before the bytes go out, so a stop request ends the run at the next write and
        // leaves the output partly written.
        check();
        out_.write(src, len);
        written_ += len;
        // Limits callbacks to one per 4 MiB or more: with 1 MiB writes the first report comes
        // after the fourth.
        if (progress_ && written_ - reported_ >= (4u << 20)) {
            reported_ = written_;
            // Reports the output position, not the byte counter, and caps it so that a caller
            // computing a percentage does not pass 100.
            progress_(std::min(out_.tell(), total_), total_);
        }
    }
    void seek(uint64_t offset) override { out_.seek(offset); }
    uint64_t tell() const override { return out_.tell(); }
    uint64_t size() const override { return out_.size(); }
    int fileno() const override { return out_.fileno(); }
    void flush() override { out_.flush(); }
    void check() const
    {
        // Relaxed ordering is enough because the flag publishes no other data; it only has to be
        // seen eventually.
        if (stop_ && stop_->load(std::memory_order_relaxed))
            throw PyCdlibStopped("Writing the image was stopped");
    }
    // The throttled reports can end almost 4 MiB short of the total, so completion is reported
    // separately.
    void done()
    {
        if (progress_)
            progress_(total_, total_);
    }

private:
    Stream& out_;
    const ProgressFn& progress_;
    const std::atomic<bool>* stop_;
    uint64_t total_;
    uint64_t written_ = 0, reported_ = 0;
};

// Rounds up to whole blocks: with 2048-byte sectors, 0 bytes give 0, 2048 give 1 and 2049 give 2.
uint32_t blocks_for(uint64_t bytes) { return uint32_t((bytes + sector_size - 1) / sector_size); }

// Length of a directory record without its system use area: 33 fixed bytes, the identifier, and a
// pad byte when the identifier length is even, so the result is even. One byte gives 34, the value
// used for the dot records; eight bytes give 33 + 8 + 1 = 42.
uint32_t base_len(std::string_view ident)
{
    return 33 + uint32_t(ident.size()) + ((ident.size() % 2 == 0) ? 1 : 0);
}

struct Dir {
    Dir(DirectoryRecord* r, uint32_t n, uint32_t p) : rec(r), number(n), parent_number(p) {}
    DirectoryRecord* rec;
    uint32_t number;         // path table number (1 = root)
    uint32_t parent_number;
    uint32_t lba = 0;
    uint32_t size = 0;       // bytes, whole blocks
    // Direct child folders only; rendering turns this into the link count, 2 + subdirs.
    uint32_t subdirs = 0;
    // Continuation areas of this folder's records, in the blocks right after its extent.
    std::vector<const DirectoryRecord*> ce_recs;
    uint32_t ce_lba = 0, ce_blocks = 0;
};

// Place of one record's continuation area. size_directories() fills in the length, and plan() adds
// block and offset once the folder's address is known.
struct CeSlot {
    uint32_t lba = 0, offset = 0, len = 0;
};

struct Tree {
    bool joliet = false;
    std::vector<Dir> dirs;
    // Serves both to detect a folder reached twice and to find a folder's planned address while
    // rendering.
    std::unordered_map<const DirectoryRecord*, uint32_t> index;  // folder record -> dirs index
    // Exact bytes of one path table copy, without the padding to a whole block; this is the value
    // the descriptor stores.
    uint32_t pt_size = 0;
    uint32_t pt_l = 0, pt_m = 0;
};

// Folders in path table order (ECMA-119 9.4): level by level, parents in order, children sorted.
void collect(Tree& t, DirectoryRecord* root)
{
    // The root is number 1 and its own parent, as the path table format requires.
    t.dirs.emplace_back(root, 1, 1);
    t.index[root] = 0;
    // The vector grows while it is being walked, which gives the breadth-first order: if the root
    // holds A and B, and A holds C, then A is 2, B is 3 and C is 4 with parent 2. Entries are
    // reached by index because emplace_back may move them, so a reference kept across it would
    // dangle.
    for (size_t i = 0; i < t.dirs.size(); ++i) {
        DirectoryRecord* d = t.dirs[i].rec;
        for (const auto& c : d->children) {
            if (!c->isdir || c->is_dot() || c->is_dotdot())
                continue;
            if (t.index.count(c.get()))
                throw PyCdlibInternalError("A folder appears twice in the tree");
            // Taken before the append, so the size equals the position the new entry will get.
            t.index[c.get()] = uint32_t(t.dirs.size());
            t.dirs.emplace_back(c.get(), uint32_t(t.dirs.size() + 1), t.dirs[i].number);
            ++t.dirs[i].subdirs;
        }
    }
    uint32_t pt = 0;
    for (const Dir& d : t.dirs) {
        const uint32_t li = d.rec->is_root ? 1 : uint32_t(d.rec->file_ident.size());
        // Eight fixed bytes plus the identifier, padded to even: a three-letter name takes 8 + 3 +
        // 1 = 12. The root counts as one byte. render_path_table() must advance by the same rule,
        // or its entries would not match this size.
        pt += 8 + li + (li % 2);
    }
    t.pt_size = pt;
}

// Dot records are recognised by position as well as by name, so planning and rendering must pass
// the record's real index in its folder.
rrw::Kind kind_of(const DirectoryRecord& c, const DirectoryRecord& dir, size_t index)
{
    if (index == 0 && c.is_dot())
        return dir.is_root ? rrw::Kind::root_dot : rrw::Kind::dot;
    if (index == 1 && c.is_dotdot())
        return rrw::Kind::dotdot;
    return rrw::Kind::entry;
}

// Builds the 17-byte descriptor date: 16 digits ending in hundredths, then a binary zone offset.
// The time is taken as UTC, so the offset is zero. Time 0 gives "1970010100000000" and a zero
// byte.
std::string vd_date(std::time_t t)
{
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04d%02d%02d%02d%02d%02d00", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                  tm.tm_hour, tm.tm_min, tm.tm_sec);
    return std::string(buf, 16) + std::string(1, '\0');
}

// Sixteen zero digits and a zero byte are the ISO 9660 form of "date not specified".
std::string unset_date() { return std::string(16, '0') + std::string(1, '\0'); }

// In UCS-2 mode the high bytes, at even positions, must be zero; a space there belongs to a real
// character such as U+2000. Low bytes may be space or zero. An empty string counts as blank.
bool all_blank(const std::string& s, bool ucs)
{
    for (size_t i = 0; i < s.size(); ++i) {
        char c = s[i];
        if (ucs && i % 2 == 0 ? c != '\0' : (c != ' ' && c != '\0'))
            return false;
    }
    return true;
}

std::string trim(const std::string& s)
{
    // The explicit length 2 is needed because the set contains a NUL, which would otherwise end
    // the literal. Only trailing characters are dropped.
    size_t e = s.find_last_not_of(std::string(" \0", 2));
    return e == std::string::npos ? std::string() : s.substr(0, e + 1);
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
            // write.
            src.clear();
        }
    }
    // Cuts at an even length so that no two-byte unit is split; a 40-byte text for a 37-byte field
    // becomes 36 bytes.
    if (src.size() > len)
        src.resize(len & ~size_t(1));
    // Pads with big-endian UCS-2 spaces. In a 37-byte field this stops at 36, and a single space
    // byte fills the odd last position.
    while (src.size() + 2 <= len)
        src += std::string("\0 ", 2);
    if (src.size() < len)
        src += ' ';
    return src;
}

class Writer {
public:
    Writer(PyCdlib& iso, Stream& out, const ProgressFn& progress, const std::atomic<bool>* stop, bool udf_new)
        : iso_(iso), raw_out_(out), progress_(progress), stop_(stop), udf_new_(udf_new) {}

    void run()
    {
        plan();
        stream();
    }

private:
    PyCdlib& iso_;
    Stream& raw_out_;
    const ProgressFn& progress_;
    const std::atomic<bool>* stop_;
    // The UDF structures are planned and written only when this is set and the object also has a
    // UDF root.
    bool udf_new_;
    Tree iso_tree_, joliet_tree_;
    // Keyed by record address, so records must not be replaced between planning and writing. A
    // record that is absent has no continuation area.
    std::unordered_map<const DirectoryRecord*, CeSlot> ce_;
    uint32_t joliet_lba_ = 0, evd_lba_ = 0, term_lba_ = 0;
    struct FilePiece {
        Inode* ino;
        uint32_t lba, count;
    };
    std::vector<FilePiece> files_;
    // Image length in blocks, final only at the end of plan(), after any UDF tail has been added.
    uint32_t total_ = 0;
    // Read once, so the descriptors of one image carry the same creation and modification time.
    std::time_t now_ = utils::current_time();
#if ISOLIB_HAVE_UDF
    // A deque keeps element addresses stable while it grows; child lists and udf_map_ hold raw
    // pointers into it, which a vector would invalidate.
    std::deque<udf::UdfWriter::Node> udf_nodes_;
    std::unordered_map<const UDFFileEntry*, udf::UdfWriter::Node*> udf_map_;
    std::unique_ptr<udf::UdfWriter> udf_;
#endif

    bool rr() const { return !iso_.rock_ridge.empty(); }

    // Sizes of the system use area of one ISO 9660 record.
    rrw::Sizes rr_sizes(const DirectoryRecord& c, rrw::Kind kind) const
    {
        // A record without Rock Ridge data is planned with its ISO identifier as the name.
        // render_directory() uses the same fallback, and the two must stay equal or the planned
        // sizes no longer fit.
        const std::size_t name_size = c.rock_ridge ? c.rock_ridge->nm.size() : c.file_ident.size();
        const uint32_t base = kind == rrw::Kind::entry ? base_len(c.file_ident) : 34;
        return rrw::plan(kind, iso_.rock_ridge, base, kind == rrw::Kind::entry ? name_size : 0);
    }

    // Dry run of the packing in render_directory(): same record order, same lengths, same rule at
    // block ends. Change one and the other has to follow.
    void size_directories(Tree& t)
    {
        for (Dir& d : t.dirs) {
            // Starts at one block, so even a folder without records occupies a block.
            uint32_t off = 0, blocks = 1;
            for (size_t i = 0; i < d.rec->children.size(); ++i) {
                DirectoryRecord& c = *d.rec->children[i];
                if (!t.joliet && rr()) {
                    const rrw::Kind k = kind_of(c, *d.rec, i);
                    const rrw::Sizes s = rr_sizes(c, k);
                    // Set before dr_len() is called, and reset to zero in the other branch, so a
                    // value left by an earlier write does not linger.
                    c.susp_len = uint16_t(s.inline_len);
                    if (s.ce_len) {
                        ce_[&c] = CeSlot{0, 0, s.ce_len};
                        d.ce_recs.push_back(&c);
                    }
                } else {
                    c.susp_len = 0;
                }
                const uint32_t len = c.dr_len();
                // The record stores its own length in a single byte.
                if (len > 255)
                    throw PyCdlibInvalidInput("A directory record would be longer than 255 bytes");
                // Records do not straddle blocks. At offset 2000 a 60-byte record would end at
                // 2060, past 2048, so it opens a new block and the last 48 bytes stay zero.
                if (off + len > sector_size) {
                    ++blocks;
                    off = 0;
                }
                off += len;
            }
            d.size = blocks * sector_size;
        }
    }

    void plan()
    {
        collect(iso_tree_, iso_.pvd->root_dir_record.get());
        if (iso_.joliet_vd) {
            joliet_tree_.joliet = true;
            collect(joliet_tree_, iso_.joliet_vd->root_dir_record.get());
        }
        // Sizes must be known before any address is handed out, since each address is the sum of
        // what lies before it.
        size_directories(iso_tree_);
        if (iso_.joliet_vd)
            size_directories(joliet_tree_);

        // From here on, next is the first free block. With Joliet but no enhanced descriptor,
        // Joliet gets 17, the terminator 18, and next becomes 19.
        uint32_t next = first_vd_sector + 1;  // the primary descriptor is at 16
        if (iso_.joliet_vd)
            joliet_lba_ = next++;
        if (iso_.enhanced_vd)
            evd_lba_ = next++;
        term_lba_ = next++;
#if ISOLIB_HAVE_UDF
        if (iso_.udf_root && udf_new_) {
            build_udf_tree();
            udf_->plan_head(next);
            // Computed from the partition start, not by adding to next, so blocks may be skipped
            // here; stream() fills unowned blocks with zeros.
            next = udf_->partition_start() + udf_->metadata_sectors();
        }
#endif
        // Little-endian copy first, big-endian copy right behind it. stream() takes pt_m - pt_l as
        // the block count of either copy, so the two must stay adjacent.
        auto place_pt = [&next](Tree& t) {
            t.pt_l = next;
            next += blocks_for(t.pt_size);
            t.pt_m = next;
            next += blocks_for(t.pt_size);
        };
        place_pt(iso_tree_);
        if (iso_.joliet_vd)
            place_pt(joliet_tree_);
        // Without Joliet its tree has no folders and this pass does nothing for it.
        for (Tree* t : {&iso_tree_, &joliet_tree_}) {
            for (Dir& d : t->dirs) {
                d.lba = next;
                next += d.size / sector_size;
                // Continuation areas, packed; an area never crosses a block boundary.
                d.ce_lba = next;
                // Offset within the current block and index of that block. Areas of 1500, 400 and
                // 300 bytes go to offsets 0 and 1500 of block 0, then offset 0 of block 1, because
                // 1900 + 300 exceeds 2048; the folder then needs two blocks.
                uint32_t off = 0, blk = 0;
                for (const DirectoryRecord* r : d.ce_recs) {
                    CeSlot& s = ce_[r];
                    if (off + s.len > sector_size) {
                        ++blk;
                        off = 0;
                    }
                    s.lba = d.ce_lba + blk;
                    s.offset = off;
                    off += s.len;
                }
                // blk is an index, hence the + 1; a folder without areas reserves nothing.
                d.ce_blocks = d.ce_recs.empty() ? 0 : blk + 1;
                next += d.ce_blocks;
            }
        }

        // File data in the order of the data objects: the fragments of one file follow each other.
        std::unordered_set<const Inode*> seen;
        for (const auto& ino : iso_.inodes) {
            // An inode listed more than once is placed once, so the records that share it point to
            // the same blocks.
            if (!ino || !seen.insert(ino.get()).second)
                continue;
            // A fragment may be linked to no record (a file stored under a UDF path only): its bytes
            // still belong right behind the previous fragment.
            if (ino->data_length == 0) {
                // Empty files take no blocks and are recorded at block 0.
                ino->extent = 0;
                continue;
            }
            const uint64_t blocks = (ino->data_length + sector_size - 1) / sector_size;
            // The sum is made in 64 bits before narrowing; in 32 bits an oversized image would
            // wrap around to low addresses.
            if (uint64_t(next) + blocks > 0xFFFFFFF0ULL)
                throw PyCdlibInvalidInput("The image would be larger than ISO 9660 can address");
            ino->extent = next;
            files_.push_back({ino.get(), next, uint32_t(blocks)});
            next += uint32_t(blocks);
        }
        // Leaves the new folder addresses in the caller's records.
        for (Tree* t : {&iso_tree_, &joliet_tree_})
            for (Dir& d : t->dirs)
                d.rec->new_extent_loc = d.lba;
        total_ = next;
#if ISOLIB_HAVE_UDF
        if (udf_) {
            // UDF files reuse the extents already assigned for ISO 9660, so their data is stored
            // once. This has to come after the inode loop and before finish(). A file with no
            // inode, no extent or no size gets 0.
            for (auto& [entry, node] : udf_map_)
                if (!node->is_dir)
                    node->data_lba = (entry->inode && entry->inode->extent && node->size) ? *entry->inode->extent : 0;
            udf_->finish(total_);
            total_ += udf_->tail_sectors();
        }
#endif
        // Set last, because the UDF tail changes the total.
        iso_.pvd->space_size = total_;
        if (iso_.joliet_vd)
            iso_.joliet_vd->space_size = total_;
        if (iso_.enhanced_vd)
            iso_.enhanced_vd->space_size = total_;
    }

#if ISOLIB_HAVE_UDF
    // Copies the UDF hierarchy breadth-first into writer nodes and records which node stands for
    // which entry, so plan() can fill in data addresses later.
    void build_udf_tree()
    {
        std::deque<std::pair<const UDFFileEntry*, udf::UdfWriter::Node*>> q;
        udf_nodes_.emplace_back();
        udf::UdfWriter::Node* root = &udf_nodes_.back();
        root->is_dir = true;
        root->mtime = iso_.udf_root->mtime;
        udf_map_[iso_.udf_root] = root;
        q.emplace_back(iso_.udf_root, root);
        while (!q.empty()) {
            auto [e, n] = q.front();
            q.pop_front();
            for (const auto& c : e->children) {
                udf_nodes_.emplace_back();
                udf::UdfWriter::Node* cn = &udf_nodes_.back();
                cn->name = c->file_ident ? c->file_ident->text : std::string();
                cn->is_dir = c->is_dir();
                // Folders start at 0 here; info_len is taken over for files only.
                cn->size = c->is_dir() ? 0 : c->info_len;
                cn->mtime = c->mtime;
                n->children.push_back(cn);
                udf_map_[c.get()] = cn;
                if (c->is_dir())
                    q.emplace_back(c.get(), cn);
            }
        }
        udf::UdfWriter::Options opt;
        opt.volume_identifier = trim(iso_.pvd->volume_identifier);
        opt.volume_set_identifier = trim(iso_.pvd->volume_set_identifier);
        opt.application_identifier = trim(iso_.pvd->application_identifier.text);
        // A stored revision of zero means none was chosen, and 0x0260 is used.
        opt.revision = iso_.udf_revision ? iso_.udf_revision : 0x0260;
        udf_ = std::make_unique<udf::UdfWriter>(opt, root);
    }
#endif

    // ---------------------------------------------------------------- serialising

    void put_record(uint8_t* p, const DirectoryRecord& c, uint32_t extent, uint32_t length, uint8_t flags,
                    const std::string& ident, const std::string& susp)
    {
        using namespace codec::drec;
        // The system use bytes begin after the identifier's pad byte, at base_len(ident). Callers
        // must supply room for the full length and keep it within one byte.
        const uint32_t len = base_len(ident) + uint32_t(susp.size());
        // Clears the pad byte and the fields that are not set below.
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
        // Sequence number 1 matches the volume set size of 1 in the descriptors.
        write_both_endian_16(p + seqnum_offset, 1);
        p[ident_length_offset] = uint8_t(ident.size());
        std::memcpy(p + ident_offset, ident.data(), ident.size());
        std::memcpy(p + base_len(ident), susp.data(), susp.size());
    }

    const Dir& dir_of(const Tree& t, const DirectoryRecord* rec) const
    {
        auto it = t.index.find(rec);
        if (it == t.index.end())
            throw PyCdlibInternalError("A folder record is missing from the layout");
        return t.dirs[it->second];
    }

    RockRidge default_rr(uint32_t mode) const
    {
        RockRidge r;
        r.posix_file_mode = mode;
        return r;
    }

    void render_directory(const Tree& t, const Dir& d, std::vector<uint8_t>& buf)
    {
        // The buffer has the planned size and starts as zeros, so unused space at block ends needs
        // no further work.
        buf.assign(d.size, 0);
        uint32_t off = 0;
        const DirectoryRecord& dir = *d.rec;
        // The root has no parent, so its dot-dot record points back to itself.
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
                // Unix convention: the folder's name in its parent, its own dot, and one dot-dot
                // for each subfolder. Three subfolders give 5.
                nlinks = 2 + d.subdirs;
                // On disc the dot record's identifier is a single 0 byte and the dot-dot record's
                // a single 1 byte, whatever the in-memory name is.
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
                extent = (c.inode && c.inode->extent) ? *c.inode->extent : 0;
                // Throws instead of cutting the length to 32 bits; a larger file has to arrive
                // already divided into several records.
                if (c.data_length > 0xFFFFFFFFULL)
                    throw PyCdlibInternalError("A record's data length does not fit 32 bits");
                length = uint32_t(c.data_length);
            }
            // Forces the directory bit on and the multi-extent bit off, whatever the record's
            // stored flags say.
            if (c.isdir)
                flags = uint8_t((flags | (1U << DirectoryRecord::FILE_FLAG_DIRECTORY_BIT)) &
                                ~(1U << DirectoryRecord::FILE_FLAG_MULTI_EXTENT_BIT));
            std::string susp;
            if (!t.joliet && rr()) {
                // Records without Rock Ridge data get read-only modes: r-xr-xr-x for folders,
                // r--r--r-- for files.
                RockRidge fallback = default_rr(c.isdir ? 040555 : 0100444);
                const RockRidge& r = c.rock_ridge ? *c.rock_ridge : fallback;
                if (!c.rock_ridge && kind == rrw::Kind::entry)
                    fallback.nm = c.file_ident;
                const uint32_t base = kind == rrw::Kind::entry ? base_len(ident) : 34;
                auto it = ce_.find(&c);
                // Block and offset stay zero when the record has no continuation area.
                const CeSlot slot = it == ce_.end() ? CeSlot{} : it->second;
                susp = rrw::inline_entries(kind, iso_.rock_ridge, r, c.date, nlinks, base, slot.lba, slot.offset);
            }
            const uint32_t len = base_len(ident) + uint32_t(susp.size());
            // Moves to the next block when the record does not fit. At offset 4000, 1952 bytes of
            // the second block are used; adding 120 gives 2072, so the record starts at 4096.
            if (off % sector_size + len > sector_size)
                off = (off / sector_size + 1) * sector_size;
            // Catches any difference from size_directories() before memory past the buffer is
            // touched.
            if (off + len > buf.size())
                throw PyCdlibInternalError("Directory records overflow their planned extent");
            put_record(buf.data() + off, c, extent, length, flags, ident, susp);
            off += len;
        }
    }

    // Both copies hold the same entries in the same order and differ only in the byte order of the
    // address and the parent number.
    void render_path_table(const Tree& t, bool big_endian, std::vector<uint8_t>& buf)
    {
        buf.assign(size_t(blocks_for(t.pt_size)) * sector_size, 0);
        size_t off = 0;
        for (const Dir& d : t.dirs) {
            const std::string ident = d.rec->is_root ? std::string(1, '\0') : std::string(d.rec->file_ident);
            uint8_t* p = buf.data() + off;
            p[0] = uint8_t(ident.size());
            p[1] = 0;
            // The field has 16 bits, so a parent number such as 70000 is stored as 65535.
            const uint16_t parent = uint16_t(std::min<uint32_t>(d.parent_number, 0xFFFF));
            if (big_endian) {
                write_be32(p + 2, d.lba);
                write_be16(p + 6, parent);
            } else {
                write_le32(p + 2, d.lba);
                write_le16(p + 6, parent);
            }
            std::memcpy(p + 8, ident.data(), ident.size());
            off += 8 + ident.size() + (ident.size() % 2);
        }
    }

    // Serves the primary, Joliet and enhanced descriptors. The tree passed in decides which path
    // tables and root folder the descriptor points to.
    void render_vd(const VolumeDescriptor& vd, uint8_t type, uint8_t version, const Tree& t, bool joliet,
                   uint8_t* s)
    {
        using namespace codec::pvd;
        std::memset(s, 0, sector_size);
        s[type_offset] = type;
        std::memcpy(s + std_id_offset, "CD001", 5);
        s[version_offset] = version;
        const VolumeDescriptor& p = *iso_.pvd;
        // Only Joliet fields borrow blank text from the primary descriptor; the others are written
        // as they are.
        auto text = [&](size_t off, size_t len, const std::string& own, const std::string& primary) {
            if (joliet)
                write_padded(s + off, len, joliet_text(own, primary, len));
            else
                write_padded(s + off, len, own);
        };
        text(system_identifier_offset, 32, vd.system_identifier, p.system_identifier);
        text(volume_identifier_offset, 32, vd.volume_identifier, p.volume_identifier);
        write_both_endian_32(s + space_size_offset, total_);
        // Padded with zeros, not the spaces used for text fields.
        if (joliet)
            write_padded(s + escape_sequences_offset, 32, vd.escape_sequences, '\0');
        write_both_endian_16(s + set_size_offset, 1);
        write_both_endian_16(s + seqnum_offset, 1);
        write_both_endian_16(s + logical_block_size_offset, uint16_t(sector_size));
        write_both_endian_32(s + path_table_size_offset, t.pt_size);
        write_le32(s + path_table_l_offset, t.pt_l);
        write_be32(s + path_table_m_offset, t.pt_m);
        const Dir& root = t.dirs.front();
        // With a one-byte identifier and no system use data, this record is exactly the 34 bytes
        // the descriptor reserves for it.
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
        std::memcpy(s + creation_date_offset, created.data(), 17);
        std::memcpy(s + modification_date_offset, created.data(), 17);
        // The temporary string lives until the end of the statement, so its data pointer is valid
        // for the copy.
        std::memcpy(s + expiration_date_offset, unset_date().data(), 17);
        std::memcpy(s + effective_date_offset, unset_date().data(), 17);
        s[file_structure_version_offset] = version == 2 ? 2 : 1;
    }

    // ---------------------------------------------------------------- streaming

    struct Piece {
        enum Kind { vd, udf, pt, dir, ce, file } kind;
        uint32_t lba, count;
        // Path tables use 0 to 3: ISO little-endian, ISO big-endian, then the same pair for
        // Joliet. Folders use their position in the tree, with bit 40 set for Joliet. Files use
        // their position in files_. Descriptor and UDF pieces ignore it.
        size_t index;  // meaning depends on kind
    };

    void stream()
    {
        TrackingStream out(raw_out_, progress_, stop_, uint64_t(total_) * sector_size);
        std::vector<Piece> pieces;
        // One piece covers all descriptors including the terminator, hence the + 1: blocks 16 to
        // 18 make a count of 3.
        pieces.push_back({Piece::vd, first_vd_sector, term_lba_ - first_vd_sector + 1, 0});
#if ISOLIB_HAVE_UDF
        if (udf_)
            for (const auto& r : udf_->owned_ranges())
                pieces.push_back({Piece::udf, r.first, r.count, 0});
#endif
        pieces.push_back({Piece::pt, iso_tree_.pt_l, iso_tree_.pt_m - iso_tree_.pt_l, 0});
        pieces.push_back({Piece::pt, iso_tree_.pt_m, iso_tree_.pt_m - iso_tree_.pt_l, 1});
        if (iso_.joliet_vd) {
            pieces.push_back({Piece::pt, joliet_tree_.pt_l, joliet_tree_.pt_m - joliet_tree_.pt_l, 2});
            pieces.push_back({Piece::pt, joliet_tree_.pt_m, joliet_tree_.pt_m - joliet_tree_.pt_l, 3});
        }
        for (size_t i = 0; i < iso_tree_.dirs.size(); ++i) {
            pieces.push_back({Piece::dir, iso_tree_.dirs[i].lba, iso_tree_.dirs[i].size / sector_size, i});
            // Added for each ISO folder; those without continuation areas have count 0 and are
            // skipped when writing. Joliet folders have none.
            pieces.push_back({Piece::ce, iso_tree_.dirs[i].ce_lba, iso_tree_.dirs[i].ce_blocks, i});
        }
        for (size_t i = 0; i < joliet_tree_.dirs.size(); ++i)
            pieces.push_back({Piece::dir, joliet_tree_.dirs[i].lba, joliet_tree_.dirs[i].size / sector_size,
                              (size_t(1) << 40) | i});
        for (size_t i = 0; i < files_.size(); ++i)
            pieces.push_back({Piece::file, files_[i].lba, files_[i].count, i});
        // Pieces were gathered by type, but writing must move forward only. UDF ranges in
        // particular may lie between or behind the others.
        std::stable_sort(pieces.begin(), pieces.end(), [](const Piece& a, const Piece& b) { return a.lba < b.lba; });

        std::vector<uint8_t> buf;
        std::vector<uint8_t> zero(sector_size, 0);
        // The first block not yet accounted for; everything below it has been handled.
        uint32_t cur = 0;
        out.seek(0);
        for (const Piece& pc : pieces) {
            out.check();
            if (pc.count == 0)
                continue;
            // Two structures claiming the same block means a planning error, and writing on would
            // destroy the earlier one.
            if (pc.lba < cur)
                throw PyCdlibInternalError("Image layout overlaps at block " + std::to_string(pc.lba));
            // A piece need not leave the output exactly on its planned end, so the position is
            // corrected here; the seek is skipped when it already matches.
            if (out.tell() != uint64_t(cur) * sector_size)
                out.seek(uint64_t(cur) * sector_size);
            // Zero-fills gaps between pieces. With the descriptors at block 16 as the first piece,
            // this also produces the empty system area in blocks 0 to 15.
            for (; cur < pc.lba; ++cur)
                out.write(zero.data(), sector_size);
            switch (pc.kind) {
            case Piece::vd: {
                buf.assign(size_t(pc.count) * sector_size, 0);
                render_vd(*iso_.pvd, VolumeDescriptor::TYPE_PRIMARY, 1, iso_tree_, false, buf.data());
                if (iso_.joliet_vd)
                    render_vd(*iso_.joliet_vd, VolumeDescriptor::TYPE_SUPPLEMENTARY, 1, joliet_tree_, true,
                              buf.data() + size_t(joliet_lba_ - first_vd_sector) * sector_size);
                if (iso_.enhanced_vd) {
                    uint8_t* s = buf.data() + size_t(evd_lba_ - first_vd_sector) * sector_size;
                    // The enhanced descriptor is written from the primary's fields and the ISO
                    // tree; only its type and version differ.
                    render_vd(*iso_.pvd, VolumeDescriptor::TYPE_SUPPLEMENTARY, 2, iso_tree_, false, s);
                }
                uint8_t* term = buf.data() + size_t(term_lba_ - first_vd_sector) * sector_size;
                term[0] = VolumeDescriptor::TYPE_TERMINATOR;
                std::memcpy(term + 1, "CD001", 5);
                term[6] = 1;
                out.write(buf.data(), buf.size());
                break;
            }
            case Piece::udf: {
#if ISOLIB_HAVE_UDF
                // UDF blocks are rendered one at a time into a cleared buffer, so nothing from the
                // previous block can remain.
                buf.assign(sector_size, 0);
                for (uint32_t k = 0; k < pc.count; ++k) {
                    std::fill(buf.begin(), buf.end(), 0);
                    udf_->render(pc.lba + k, buf.data());
                    out.write(buf.data(), sector_size);
                }
#endif
                break;
            }
            case Piece::pt: {
                const Tree& t = pc.index < 2 ? iso_tree_ : joliet_tree_;
                render_path_table(t, pc.index % 2 == 1, buf);
                out.write(buf.data(), buf.size());
                break;
            }
            case Piece::dir: {
                const bool joliet = (pc.index >> 40) != 0;
                const Tree& t = joliet ? joliet_tree_ : iso_tree_;
                render_directory(t, t.dirs[pc.index & ((size_t(1) << 40) - 1)], buf);
                out.write(buf.data(), buf.size());
                break;
            }
            case Piece::ce: {
                const Dir& owner = iso_tree_.dirs[pc.index];
                buf.assign(size_t(owner.ce_blocks) * sector_size, 0);
                for (const DirectoryRecord* r : owner.ce_recs) {
                    const CeSlot& s = ce_[r];
                    // A record without a parent is treated as its own folder, and the search below
                    // then finds no match.
                    const DirectoryRecord& dir = r->parent ? *r->parent : *r;
                    size_t idx = 0;
                    while (idx < dir.children.size() && dir.children[idx].get() != r)
                        ++idx;
                    // The root's dot record needs its own kind; all others are rendered as
                    // entries. The size check below compares the outcome with what rr_sizes()
                    // planned.
                    const rrw::Kind kind = (r->is_dot() && dir.is_root && idx == 0) ? rrw::Kind::root_dot
                                                                                       : rrw::Kind::entry;
                    RockRidge fallback;
                    fallback.nm = r->file_ident;
                    const RockRidge& rrd = r->rock_ridge ? *r->rock_ridge : fallback;
                    const std::string bytes = rrw::ce_entries(kind, iso_.rock_ridge, rrd, base_len(r->file_ident));
                    // Areas are packed back to back, so a longer one would overwrite its
                    // neighbour, and the length already reserved would be wrong.
                    if (bytes.size() != s.len)
                        throw PyCdlibInternalError("Continuation area size changed between planning and writing");
                    // An area in the folder's second continuation block at offset 0 lands at byte
                    // 2048 of the buffer.
                    std::memcpy(buf.data() + size_t(s.lba - owner.ce_lba) * sector_size + s.offset, bytes.data(),
                                bytes.size());
                }
                out.write(buf.data(), buf.size());
                break;
            }
            case Piece::file: {
                iso_._output_file_data(out, copy_block, *files_[pc.index].ino);
                break;
            }
            }
            // Advances by the planned count, not by the bytes written, so a piece that ends inside
            // a block still occupies it whole.
            cur = pc.lba + pc.count;
        }
        out.seek(uint64_t(cur) * sector_size);
        // Pads up to the total stored in the descriptors.
        for (; cur < total_; ++cur)
            out.write(zero.data(), sector_size);
        // Flushed first, so the final progress report comes only after the flush has returned
        // without throwing.
        out.flush();
        out.done();
    }
};

}  // namespace

void ImageWriter::write(PyCdlib& iso, Stream& outfp, const ProgressFn& progress, const std::atomic<bool>* stop)
{
    // Each call gets a fresh Writer, so no tree or slot carries over from an earlier write. If it
    // throws, the output keeps what was already written and iso keeps the values planned so far.
    Writer w(iso, outfp, progress, stop, iso.impl_->udf_new_root != nullptr);
    w.run();
}

}  // namespace isolib
