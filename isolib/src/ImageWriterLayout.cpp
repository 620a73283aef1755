/*
 * Assigns block numbers to all parts of the image before a byte is written. Folders are first
 * gathered into numbered lists, then their records are measured, which fixes each extent's size. A
 * single running block counter then passes through descriptors, the UDF head, path tables, folders
 * with their continuation areas, and file data. Only when the files are placed can the UDF nodes
 * learn their data blocks and the volume size be stored. Sizes computed here must match what the
 * rendering code later produces.
 */
#include <algorithm>
#include <unordered_set>

#include "ImageWriterImpl.h"

namespace isolib::writer {

namespace {

// Folders in path table order (ECMA-119 9.4): level by level, parents in order, children sorted.
void collect(Tree& t, DirectoryRecord* root)
{
    // The root is its own parent in a path table, hence number 1 and parent 1.
    t.dirs.emplace_back(root, 1, 1);
    t.index[root] = 0;
    // The list is also the work queue: folders appended while it is walked are visited later,
    // which yields the level order. Appending may move the elements, so the current folder is
    // reached through its index each time.
    for (size_t i = 0; i < t.dirs.size(); ++i) {
        DirectoryRecord* d = t.dirs[i].rec;
        for (const auto& c : d->children) {
            if (!c->isdir || c->is_dot() || c->is_dotdot())
                continue;
            // Also ends the walk if a folder leads back to one of its ancestors, which would
            // otherwise append forever.
            if (t.index.count(c.get()))
                throw PyCdlibInternalError("A folder appears twice in the tree");
            t.index[c.get()] = uint32_t(t.dirs.size());
            t.dirs.emplace_back(c.get(), uint32_t(t.dirs.size() + 1), t.dirs[i].number);
            ++t.dirs[i].subdirs;
        }
    }
    uint32_t pt = 0;
    for (const Dir& d : t.dirs) {
        // An entry is 8 bytes plus the name, padded to an even size; the root's name is one byte.
        // A root with one folder named by 5 characters needs (8 + 1 + 1) + (8 + 5 + 1) = 24 bytes.
        const uint32_t li = d.rec->is_root ? 1 : uint32_t(d.rec->file_ident.size());
        pt += 8 + li + (li % 2);
    }
    t.pt_size = pt;
}

// The data objects that stand more than once in `inodes`. A set of every object would cost some
// 40 bytes per file at the moment the layout peaks; a sorted list of pointers costs 8.
std::unordered_set<const Inode*> repeated(const std::vector<std::shared_ptr<Inode>>& inodes)
{
    std::vector<const Inode*> sorted;
    sorted.reserve(inodes.size());
    for (const auto& ino : inodes)
        sorted.push_back(ino.get());
    std::sort(sorted.begin(), sorted.end());
    std::unordered_set<const Inode*> out;
    // Equal pointers are neighbours after sorting, so comparing each with the one before finds all
    // repeats.
    for (size_t i = 1; i < sorted.size(); ++i)
        if (sorted[i] == sorted[i - 1])
            out.insert(sorted[i]);
    return out;
}

}  // namespace

// Must see the same name length and base as the rendering code, which falls back to the file
// identifier when a record has no Rock Ridge data. Dot records have a one-byte identifier, hence
// the base of 34.
rrw::Sizes Writer::rr_sizes(const DirectoryRecord& c, rrw::Kind kind) const
{
    const std::size_t name_size = c.rock_ridge ? c.rock_ridge->nm.size() : c.file_ident.size();
    const uint32_t base = kind == rrw::Kind::entry ? base_len(c.file_ident) : 34;
    return rrw::plan(kind, iso_.rock_ridge, base, kind == rrw::Kind::entry ? name_size : 0);
}

void Writer::size_directories(Tree& t)
{
    for (Dir& d : t.dirs) {
        // Starts at one block, so even a folder without records occupies an extent.
        uint32_t off = 0, blocks = 1;
        for (size_t i = 0; i < d.rec->children.size(); ++i) {
            DirectoryRecord& c = *d.rec->children[i];
            if (!t.joliet && rr()) {
                const rrw::Kind k = kind_of(c, *d.rec, i);
                const rrw::Sizes s = rr_sizes(c, k);
                c.susp_len = uint8_t(s.inline_len);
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
            // A record may not cross a block boundary. With 2048-byte sectors, 60 bytes at offset
            // 2000 would end at 2060, so the record opens a new block; one ending exactly at 2048
            // still fits.
            if (off + len > sector_size) {
                ++blocks;
                off = 0;
            }
            off += len;
        }
        d.size = blocks * sector_size;
    }
}

void Writer::plan()
{
    collect(iso_tree_, iso_.pvd->root_dir_record.get());
    if (iso_.joliet_vd) {
        joliet_tree_.joliet = true;
        collect(joliet_tree_, iso_.joliet_vd->root_dir_record.get());
    }
    size_directories(iso_tree_);
    if (iso_.joliet_vd)
        size_directories(joliet_tree_);

    // The optional descriptors close up, leaving no gap: with Joliet but no enhanced descriptor,
    // Joliet gets 17, the terminator 18, and the next free block is 19.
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
        next = udf_->partition_start() + udf_->metadata_sectors();
    }
#endif
    // The two copies are placed back to back, and the streaming code relies on it: it takes the
    // length of either copy as the distance between their starts.
    auto place_pt = [&next](Tree& t) {
        t.pt_l = next;
        next += blocks_for(t.pt_size);
        t.pt_m = next;
        next += blocks_for(t.pt_size);
    };
    place_pt(iso_tree_);
    if (iso_.joliet_vd)
        place_pt(joliet_tree_);
    // Without Joliet the second tree has no folders and adds nothing; Joliet folders have no
    // continuation areas either.
    for (Tree* t : {&iso_tree_, &joliet_tree_}) {
        for (Dir& d : t->dirs) {
            d.lba = next;
            next += d.size / sector_size;
            // Continuation areas, packed; an area never crosses a block boundary.
            d.ce_lba = next;
            uint32_t off = 0, blk = 0;
            for (const DirectoryRecord* r : d.ce_recs) {
                CeSlot& s = ce_[r];
                // For example, areas of 1500, 400 and 300 bytes land at offsets 0 and 1500 of the
                // first block and offset 0 of the second, as 1900 + 300 exceeds 2048.
                if (off + s.len > sector_size) {
                    ++blk;
                    off = 0;
                }
                s.lba = d.ce_lba + blk;
                s.offset = off;
                off += s.len;
            }
            d.ce_blocks = d.ce_recs.empty() ? 0 : blk + 1;
            next += d.ce_blocks;
        }
    }

    // File data in the order of the data objects: the fragments of one file follow each other.
    const std::unordered_set<const Inode*> repeats = repeated(iso_.inodes);
    std::unordered_set<const Inode*> placed_repeats;
    files_.reserve(iso_.inodes.size());
    for (const auto& ino : iso_.inodes) {
        // Null entries are skipped. An object listed several times is placed at its first
        // occurrence only, so its links share one copy of the data; only repeated objects need
        // tracking.
        if (!ino || (repeats.count(ino.get()) && !placed_repeats.insert(ino.get()).second))
            continue;
        // A fragment may be linked to no record (a file stored under a UDF path only): its bytes
        // still belong right behind the previous fragment.
        if (ino->data_length == 0) {
            // Empty data takes no blocks, and extent 0 replaces whatever location the object had
            // before.
            ino->set_extent(0);
            continue;
        }
        const uint64_t blocks = (ino->data_length + sector_size - 1) / sector_size;
        // Added in 64 bits, so the sum cannot wrap around before it is compared.
        if (uint64_t(next) + blocks > 0xFFFFFFF0ULL)
            throw PyCdlibInvalidInput("The image would be larger than ISO 9660 can address");
        ino->set_extent(next);
        files_.push_back({ino.get(), next, uint32_t(blocks)});
        next += uint32_t(blocks);
    }
    for (Tree* t : {&iso_tree_, &joliet_tree_})
        for (Dir& d : t->dirs)
            d.rec->set_new_extent_loc(d.lba);
    total_ = next;
#if ISOLIB_HAVE_UDF
    if (udf_) {
        // Possible only now, since the loop above sets the extents; folders and empty files keep
        // no data block.
        for (auto& [entry, node] : udf_map_)
            if (!node->is_dir)
                node->data_lba = (entry->inode && node->size) ? entry->inode->extent_location().value_or(0) : 0;
        // Gets the end of the file data; the sectors it adds behind that are counted into the
        // total afterwards.
        udf_->finish(total_);
        total_ += udf_->tail_sectors();
    }
#endif
    iso_.pvd->space_size = total_;
    if (iso_.joliet_vd)
        iso_.joliet_vd->space_size = total_;
    if (iso_.enhanced_vd)
        iso_.enhanced_vd->space_size = total_;
}

#if ISOLIB_HAVE_UDF
// Mirrors the UDF folders as writer nodes, breadth first through a queue. The map from entry to
// node is kept, because planning must return to the nodes once file extents are known.
void Writer::build_udf_tree()
{
    std::deque<std::pair<const UDFFileEntry*, udf::UdfWriter::Node*>> q;
    udf_nodes_.emplace_back();
    udf::UdfWriter::Node* root = &udf_nodes_.back();
    root->is_dir = true;
    root->mtime = iso_.udf_root->mtime;
    root->permissions = iso_.udf_root->permissions;
    root->uid = iso_.udf_root->uid;
    root->gid = iso_.udf_root->gid;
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
            cn->size = c->is_dir() ? 0 : c->info_len;
            cn->mtime = c->mtime;
            cn->permissions = c->permissions;
            cn->uid = c->uid;
            cn->gid = c->gid;
            n->children.push_back(cn);
            udf_map_[c.get()] = cn;
            if (c->is_dir())
                q.emplace_back(c.get(), cn);
        }
    }
    udf::UdfWriter::Options opt;
    // Descriptor texts are padded to a fixed width; the padding is stripped before they are
    // reused.
    opt.volume_identifier = trim(iso_.pvd->volume_identifier);
    opt.volume_set_identifier = trim(iso_.pvd->volume_set_identifier);
    opt.application_identifier = trim(iso_.pvd->application_identifier.text);
    opt.revision = iso_.udf_revision ? iso_.udf_revision : 0x0260;
    udf_ = std::make_unique<udf::UdfWriter>(opt, root);
}
#endif

}  // namespace isolib::writer
