// The folders of a UDF tree: their identifiers read, each entry they name made, damage to one
// entry or identifier costing that entry or the rest of its folder.
#include <algorithm>
#include <string>
#include <vector>

#include "UdfPrimitives.h"
#include "UdfReadLimits.h"
#include "UdfTreeReader.h"

namespace isolib::udf {

using namespace reader;

std::string UdfTreeReader::read_all(const UDFFileEntry& node)
{
    if (node.is_embedded)
        return node.embedded_data;
    // Its extents may hold more than its recorded length: identifiers past a length cut short.
    uint64_t held = 0;
    for (const UdfExtent& x : node.extents)
        held += x.length;
    held = std::max(held, node.info_len);
    if (held > max_directory_bytes || held > sectors_ * block_size_)
        fail("folder at " + where(node.icb_partition, node.icb_block) + " claims " + std::to_string(held) + " bytes");
    std::string data(static_cast<size_t>(held), '\0');
    size_t pos = 0;
    for (const UdfExtent& x : node.extents) {
        if (x.recorded)
            src_.read_exact(x.offset, data.data() + pos, static_cast<size_t>(x.length));
        pos += static_cast<size_t>(x.length);
    }
    return data;
}

void UdfTreeReader::read_reserved_allocation(Entry& e, const uint8_t* ads, size_t l_ad, uint16_t partition,
                                             uint32_t block)
{
    const std::string type = std::to_string(e.ad_type);
    const std::string what =
        "file entry at " + where(partition, block) + " has an unknown allocation descriptor type (" + type + ")";
    if (e.file_type != UDFFileEntry::file_type_directory)
        fail(what);
    // A folder's identifiers tell whether a form of descriptors is right: tag, checksum and CRC of
    // each must hold. The first form that gives only sound ones is read, and said.
    static constexpr std::pair<uint16_t, const char*> forms[] = {
        {icbtag::ad_embedded, "as embedded in the entry"},
        {icbtag::ad_short, "through short allocation descriptors"},
        {icbtag::ad_long, "through long allocation descriptors"},
        {icbtag::ad_extended, "through extended allocation descriptors"}};
    for (const auto& [form, name] : forms) {
        Entry tried = e;
        tried.ad_type = form;
        // What a form that is not taken would note is no oddity of the image.
        const std::vector<std::string> noted = oddities_;
        const size_t noted_count = odd_count_;
        try {
            read_allocation(tried, ads, l_ad, partition, block);
            if (holds_sound_identifiers(tried, partition, block)) {
                note_oddity("the UDF folder entry at " + where(partition, block) +
                            " gives the reserved allocation descriptor type " + type +
                            "; its identifiers are sound when read " + name + ", and were read so");
                e = std::move(tried);
                return;
            }
        } catch (const PyCdlibInvalidISO&) {
        }
        oddities_ = noted;
        odd_count_ = noted_count;
    }
    fail(what);
}

bool UdfTreeReader::holds_sound_identifiers(const Entry& e, uint16_t partition, uint32_t block)
{
    UDFFileEntry node;
    fill_extents(node, e, partition, block);
    const std::string data = read_all(node);
    const auto* p = reinterpret_cast<const uint8_t*>(data.data());
    const size_t end = std::min<uint64_t>(data.size(), e.info_len);
    size_t off = 0, found = 0;
    while (off + fid::size <= end && get16(p + off) != 0) {
        if (check_tag(p + off, end - off, tag_fid, std::nullopt))
            return false;
        const size_t used = fid::size + get16(p + off + fid::iu_length) + p[off + fid::identifier_length];
        if (used > end - off)
            return false;
        off += (used + 3) / 4 * 4;
        ++found;
    }
    return found > 0;
}

void UdfTreeReader::lose(const std::string& path, const std::string& reason)
{
    if (++loss_count_ <= UdfVolume::max_losses)
        losses_.push_back({path, reason});
}

// One folder being read: its identifiers, how far they were read, where it lies in the walk.
struct UdfTreeReader::OpenFolder {
    UDFFileEntry* dir;
    std::string data;
    size_t off = 0;
    int depth = 0;
    std::string path;
    bool again = false; // reached before, elsewhere
    bool past_length_said = false;
};

bool UdfTreeReader::admit_folder(const UDFFileEntry& dir, int depth, const std::string& path)
{
    // Only a folder that is its own ancestor is a loop; one reached again elsewhere is shown there too.
    const std::pair<uint16_t, uint32_t> key{dir.icb_partition, dir.icb_block};
    if (ancestors_.count(key)) {
        lose(path, "the folder at " + where(key.first, key.second) + " lies above itself (a directory loop)");
        return false;
    }
    if (depth > max_depth) {
        lose(path, "folders nest deeper than " + std::to_string(max_depth) + " levels");
        return false;
    }
    if (folders_read_.count(key) && repeated_entries_ >= max_repeated_entries) {
        lose(path, "the folder at " + where(key.first, key.second) + " is reached again, and the folders reached " +
                       "more than once hold more than " + std::to_string(max_repeated_entries) + " entries");
        return false;
    }
    return true;
}

void UdfTreeReader::open_folder(std::vector<OpenFolder>& walk, UDFFileEntry& dir, int depth, std::string path)
{
    OpenFolder folder{&dir, {}, 0, depth, std::move(path), false, false};
    try {
        folder.data = read_all(dir);
    } catch (const TreeTooLarge&) {
        throw;
    } catch (const PyCdlibInvalidISO& e) {
        lose(folder.path, without_prefix(e.what()));
        return;
    }
    const std::pair<uint16_t, uint32_t> key{dir.icb_partition, dir.icb_block};
    folder.again = !folders_read_.insert(key).second;
    ancestors_.insert(key);
    repeating_ += folder.again ? 1 : 0;
    walk.push_back(std::move(folder));
}

std::unique_ptr<UDFFileEntry> UdfTreeReader::next_child(OpenFolder& folder, std::string& child_path)
{
    const auto* p = reinterpret_cast<const uint8_t*>(folder.data.data());
    const std::string& path = folder.path;
    size_t& off = folder.off;
    const uint64_t recorded = folder.dir->info_len;
    while (off + fid::size <= folder.data.size()) {
        const uint8_t* f = p + off;
        if (get16(f) == 0)
            break; // zero padding after the last identifier
        const bool past_length = off >= recorded;
        auto err = check_tag(f, folder.data.size() - off, tag_fid, std::nullopt);
        const size_t l_fi = f[fid::identifier_length];
        const size_t l_iu = get16(f + fid::iu_length);
        const size_t total = (fid::size + l_iu + l_fi + 3) / 4 * 4;
        const bool runs_past = fid::size + l_iu + l_fi > folder.data.size() - off;
        // Past the recorded length only sound identifiers are read; anything else ends the folder there.
        if (past_length && (err || runs_past))
            break;
        // A damaged identifier hides where the next one starts: the rest of the folder is lost.
        if (err) {
            lose(path, "its file identifier at byte " + std::to_string(off) + ": " + *err +
                           "; the entries after it could not be read");
            break;
        }
        if (runs_past) {
            lose(path, "its file identifier at byte " + std::to_string(off) + " runs past the folder's end");
            break;
        }
        if (past_length && !folder.past_length_said) {
            folder.past_length_said = true;
            note_oddity("the UDF folder '" + path + "' records a length of " + std::to_string(recorded) +
                        " bytes, but its extents hold file identifiers after it; they were read");
        }
        const uint8_t chars = f[fid::characteristics];
        off += total;
        if (chars & (fid::deleted | fid::parent))
            continue;
        const uint32_t icb_len = get32(f + fid::icb) & 0x3FFFFFFF;
        if (icb_len == 0)
            continue;
        const uint32_t block = get32(f + fid::icb + 4);
        const uint16_t partition = get16(f + fid::icb + 8);
        std::string encoding;
        auto name = cs0_decode(f + fid::size + l_iu, l_fi, &encoding);
        if (!name) {
            lose(path, "an entry in it whose name has a bad CS0 compression id (" +
                           std::to_string(f[fid::size + l_iu]) + "), at " + where(partition, block));
            continue;
        }
        if (name->empty() || *name == "." || *name == ".." || name->find('/') != std::string::npos ||
            name->find('\0') != std::string::npos) {
            lose(path, "an entry in it with the unsafe name \"" + *name + "\", at " + where(partition, block));
            continue;
        }
        child_path = (path == "/" ? "" : path) + "/" + *name;
        std::unique_ptr<UDFFileEntry> child;
        try {
            child = make_node(partition, block);
        } catch (const TreeTooLarge&) {
            throw;
        } catch (const PyCdlibInvalidISO& e) {
            lose(child_path, without_prefix(e.what()));
            continue;
        }
        // An entry typed as a folder that holds nothing, not even its parent's identifier, and that its
        // identifier names as a file is read as the empty file it is.
        if (child->is_dir() && !(chars & fid::directory) && child->info_len == 0) {
            note_oddity("the UDF entry '" + child_path + "' at " + where(partition, block) +
                        " is typed as a folder but holds nothing and is named as a file; it was read as an empty "
                        "file");
            child->file_type = UDFFileEntry::file_type_file;
            child->extents.clear(); // only what a folder's recorded extents hold past its length
        }
        child->file_ident = UDFFileEntry::FileIdent{*name, encoding};
        child->file_characteristics = chars;
        child->parent = folder.dir;
        return child;
    }
    folder.off = folder.data.size(); // read to its end, or as far as it can be
    return nullptr;
}

void UdfTreeReader::read_folders(UDFFileEntry& root)
{
    // Depth first with a stack of its own: thousands of levels must not exhaust the thread's stack.
    std::vector<OpenFolder> walk;
    open_folder(walk, root, 0, "/");
    std::string child_path;
    while (!walk.empty()) {
        OpenFolder& folder = walk.back();
        std::unique_ptr<UDFFileEntry> child = next_child(folder, child_path);
        if (!child) {
            ancestors_.erase({folder.dir->icb_partition, folder.dir->icb_block});
            repeating_ -= folder.again ? 1 : 0;
            walk.pop_back();
            continue;
        }
        const int depth = folder.depth + 1;
        if (child->is_dir() && !admit_folder(*child, depth, child_path))
            continue;
        UDFFileEntry& kept = *child;
        folder.dir->children.push_back(std::move(child));
        if (kept.is_dir())
            open_folder(walk, kept, depth, child_path); // `folder` may move: it is not used after this
    }
}

std::unique_ptr<UDFFileEntry> UdfTreeReader::read_tree()
{
    ancestors_.clear();
    folders_read_.clear();
    losses_.clear();
    loss_count_ = 0;
    oddities_.clear();
    odd_count_ = 0;
    repeating_ = 0;
    repeated_entries_ = 0;
    entries_ = 0;
    Sector s;
    read_sector(sector_of(fsd_partition_, fsd_block_), s.data());
    hangs_tree_ = true;
    if (auto err = check_tree_tag(s.data(), tag_fsd, fsd_partition_, fsd_block_))
        fail("file set descriptor at " + where(fsd_partition_, fsd_block_) + ": " + *err);
    const uint8_t* r = s.data() + fsd::root_icb;
    const uint32_t root_block = get32(r + 4);
    const uint16_t root_partition = get16(r + 8);
    auto root = make_node(root_partition, root_block);
    hangs_tree_ = false;
    if (!root->is_dir())
        fail("root entry is not a folder");
    read_folders(*root);
    return root;
}

} // namespace isolib::udf
