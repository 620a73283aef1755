#include "HiddenEntries.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <unordered_map>
#include <unordered_set>

#include <isolib/DirectoryRecord.h>
#include <isolib/PyCdlib.h>
#include <isolib/Record.h>
#include <isolib/RockRidge.h>
#include <isolib/UDFFileEntry.h>

#include "EntryNames.h"

using isolib::Record;
using namespace entry_names;

namespace {

// One directory tree of the image, read under one name space.
struct Tree {
    Record root;
    Space space;
    const char* shown; // the name space as a message names it
};

bool relocates(const Tree& tree)
{
    return tree.space == Space::rr;
}

// The entries of a folder: no dot entries, a file of several extents once, and in a Rock Ridge
// tree each relocated folder in the place its child link names.
std::vector<Record> children_of(const Record& dir, bool follow_links)
{
    std::vector<Record> out;
    if (dir.udf) {
        for (const auto& c : dir.udf->children)
            out.push_back(Record(c.get()));
        return out;
    }
    const isolib::DirectoryRecord* prev = nullptr;
    for (const auto& c : dir.dr->children) {
        isolib::DirectoryRecord* rec = c.get();
        if (rec->is_dot() || rec->is_dotdot() || rec->is_associated_file())
            continue;
        const bool fragment = prev && prev->is_multi_extent() && prev->file_ident == rec->file_ident;
        prev = rec;
        if (fragment)
            continue;
        if (follow_links && rec->rock_ridge) {
            if (rec->rock_ridge->relocated_record())
                continue;
            if (rec->rock_ridge->child_link_record_exists()) {
                if (isolib::DirectoryRecord* moved = rec->rock_ridge->cl_to_moved_dr())
                    out.push_back(Record(moved));
                continue;
            }
        }
        out.push_back(Record(rec));
    }
    return out;
}

// Where a file's data starts in the image; none for folders and files without data of their own.
std::optional<std::uint64_t> data_start(const Record& rec, std::uint32_t block_size)
{
    if (rec.udf) {
        const isolib::UDFFileEntry& e = *rec.udf;
        if (!e.is_file() || e.info_len == 0 || e.is_embedded || e.extents.empty() || !e.extents[0].recorded ||
            e.extents[0].offset == 0)
            return std::nullopt;
        return e.extents[0].offset;
    }
    const isolib::DirectoryRecord& r = *rec.dr;
    // Block 0 is the system area: no file's data, only records added since the open (not placed yet).
    if (r.isdir || r.data_length == 0 || r.orig_extent_loc == 0)
        return std::nullopt;
    return (std::uint64_t(r.orig_extent_loc) + r.xattr_len) * block_size;
}

std::string name_in(const Record& rec, Space space)
{
    try {
        return entry_name(rec, space).name;
    } catch (const std::exception&) {
        return rec.file_identifier();
    }
}

std::string folded(std::string name)
{
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return name;
}

const void* identity(const Record& rec)
{
    return rec.dr ? static_cast<const void*>(rec.dr) : static_cast<const void*>(rec.udf);
}

} // namespace

// Indexes the shown tree once, then walks each other tree beside it.
class HiddenEntriesWalk {
public:
    HiddenEntriesWalk(HiddenEntries& out, const Tree& shown, std::uint32_t block_size)
        : out_(out), shown_(shown), block_size_(block_size)
    {
        index(shown.root);
    }

    void walk(const Tree& other) { walk_folder(other, other.root, shown_.root, ""); }

private:
    // What one folder of the shown tree holds, for the entries matched by name.
    struct ShownFolder {
        std::unordered_map<std::string, Record> by_name;
        std::size_t empty_files = 0;
        const Record* find(const std::string& folded_name) const
        {
            const auto it = by_name.find(folded_name);
            return it == by_name.end() ? nullptr : &it->second;
        }
    };

    void index(const Record& dir)
    {
        // A child link may name any folder, an ancestor too: each folder is read once.
        if (!indexed_.insert(identity(dir)).second)
            return;
        for (const Record& c : children_of(dir, relocates(shown_))) {
            if (c.is_dir())
                index(c);
            else if (const auto start = data_start(c, block_size_))
                folder_of_data_.emplace(*start, dir);
        }
    }

    ShownFolder& shown_folder(const Record& dir)
    {
        auto [it, made] = shown_folders_.try_emplace(identity(dir));
        if (made) {
            for (const Record& c : children_of(dir, relocates(shown_))) {
                it->second.by_name.emplace(folded(name_in(c, shown_.space)), c);
                if (!c.is_dir() && !data_start(c, block_size_))
                    ++it->second.empty_files;
            }
        }
        return it->second;
    }

    // The shown folder of a folder that no name matches: the one holding a file of its own.
    std::optional<Record> found_by_content(const std::vector<Record>& children) const
    {
        for (const Record& c : children)
            if (!c.is_dir())
                if (const auto start = data_start(c, block_size_))
                    if (const auto it = folder_of_data_.find(*start); it != folder_of_data_.end())
                        return it->second;
        return std::nullopt;
    }

    void walk_folder(const Tree& tree, const Record& dir, std::optional<Record> shown, const std::string& path)
    {
        if (!walked_.insert(identity(dir)).second)
            return;
        ShownFolder* beside = shown ? &shown_folder(*shown) : nullptr;
        std::size_t empties_claimed = 0;
        std::vector<std::string> unclaimed_empties;
        for (const Record& c : children_of(dir, relocates(tree))) {
            if (entry_kind(c) == EntryKind::special)
                continue; // never kept, and told of where the shown tree holds it
            const std::string name = name_in(c, tree.space);
            const std::string child_path = path + "/" + name;
            const Record* same_name = beside ? beside->find(folded(name)) : nullptr;
            if (!c.is_dir()) {
                if (const auto start = data_start(c, block_size_)) {
                    // A file of that path in the shown folder is kept, whatever this record says of
                    // its data (a record damaged in this name space alone points elsewhere).
                    const bool kept_by_path = same_name && !same_name->is_dir();
                    if (!kept_by_path && !folder_of_data_.contains(*start) && lost_data_.insert(*start).second)
                        note(tree, child_path);
                } else if (same_name && !same_name->is_dir()) {
                    ++empties_claimed;
                } else {
                    unclaimed_empties.push_back(child_path);
                }
                continue;
            }
            const std::vector<Record> grandchildren = children_of(c, relocates(tree));
            std::optional<Record> match;
            if (same_name && same_name->is_dir())
                match = *same_name;
            else
                match = found_by_content(grandchildren);
            if (!match && lost_paths_.insert(folded(child_path)).second)
                note(tree, child_path);
            walk_folder(tree, c, match, child_path);
        }
        // Empty files under other names: as many as the shown folder has left are taken as kept.
        const std::size_t left =
            beside && beside->empty_files > empties_claimed ? beside->empty_files - empties_claimed : 0;
        for (std::size_t i = left; i < unclaimed_empties.size(); ++i)
            if (lost_paths_.insert(folded(unclaimed_empties[i])).second)
                note(tree, unclaimed_empties[i]);
    }

    void note(const Tree& tree, const std::string& path)
    {
        ++out_.count_;
        if (out_.first_paths_.size() < HiddenEntries::named_at_most)
            out_.first_paths_.push_back(shown_name(path));
        if (std::find(out_.spaces_.begin(), out_.spaces_.end(), tree.shown) == out_.spaces_.end())
            out_.spaces_.push_back(tree.shown);
    }

    HiddenEntries& out_;
    const Tree& shown_;
    std::uint32_t block_size_;
    std::unordered_map<std::uint64_t, Record> folder_of_data_; // first data byte -> shown folder
    std::unordered_map<const void*, ShownFolder> shown_folders_;
    std::unordered_set<std::uint64_t> lost_data_; // so that an entry two other trees hold counts once
    std::unordered_set<std::string> lost_paths_;
    std::unordered_set<const void*> indexed_, walked_;
};

HiddenEntries::HiddenEntries(isolib::PyCdlib& image)
{
    if (!image.pvd)
        return;
    std::vector<Tree> trees;
    // Read for this walk alone where the image is not shown through it: kept, the Joliet tree
    // would cost a second record per entry for as long as the image is open.
    const std::shared_ptr<isolib::DirectoryRecord> joliet = image.has_joliet() ? image._joliet_tree_apart() : nullptr;
    if (image.has_iso9660())
        trees.push_back(
            {Record(image.pvd->root_dir_record.get()), image.has_rock_ridge() ? Space::rr : Space::iso, "ISO 9660"});
    if (image.has_joliet())
        trees.push_back({Record(joliet.get()), Space::joliet, "Joliet"});
    if (image.has_udf() && image.udf_root)
        trees.push_back({Record(image.udf_root), Space::udf, "UDF"});
    const Space shown = image_space(image);
    const auto shown_tree = std::find_if(trees.begin(), trees.end(), [&](const Tree& t) {
        return t.space == shown || (shown == Space::iso && t.space == Space::rr);
    });
    if (shown_tree == trees.end())
        return;
    HiddenEntriesWalk walk(*this, *shown_tree, image.logical_block_size);
    for (const Tree& t : trees)
        if (&t != &*shown_tree)
            walk.walk(t);
}
