#include "EntriesEnd.h"

#include <algorithm>
#include <exception>
#include <unordered_set>
#include <vector>

#include <isolib/DirectoryRecord.h>
#include <isolib/PyCdlib.h>
#include <isolib/UDFFileEntry.h>

namespace {

// Calls visit(node, todo) once for each node reached from `root`; visit pushes the children.
template <typename Node, typename Visit>
void visit_each_once(const Node* root, const Visit& visit)
{
    std::vector<const Node*> todo{root};
    std::unordered_set<const Node*> seen;
    while (!todo.empty()) {
        const Node* node = todo.back();
        todo.pop_back();
        if (node && seen.insert(node).second)
            visit(*node, todo);
    }
}

// The furthest end of the extents below `root` that stop at or before `limit`.
std::uint64_t tree_end(const isolib::DirectoryRecord* root, std::uint32_t block_size, std::uint64_t limit)
{
    std::uint64_t end = 0;
    visit_each_once(root, [&](const isolib::DirectoryRecord& dir, std::vector<const isolib::DirectoryRecord*>& todo) {
        for (const auto& child : dir.children) {
            const isolib::DirectoryRecord* rec = child.get();
            const std::uint64_t start = (std::uint64_t(rec->orig_extent_loc) + rec->xattr_len) * block_size;
            if (const std::uint64_t stop = start + rec->data_length; rec->data_length > 0 && stop <= limit)
                end = std::max(end, stop);
            if (rec->isdir && !rec->is_dot() && !rec->is_dotdot())
                todo.push_back(rec);
        }
    });
    return end;
}

std::uint64_t udf_end(const isolib::UDFFileEntry* root, std::uint64_t limit)
{
    std::uint64_t end = 0;
    visit_each_once(root, [&](const isolib::UDFFileEntry& entry, std::vector<const isolib::UDFFileEntry*>& todo) {
        for (const isolib::UdfExtent& extent : entry.extents)
            if (extent.offset > 0 && extent.offset + extent.length <= limit)
                end = std::max(end, extent.offset + extent.length);
        for (const auto& child : entry.children)
            todo.push_back(child.get());
    });
    return end;
}

} // namespace

std::uint64_t entries_end(isolib::PyCdlib& image)
{
    const std::uint64_t limit = image.image_file_size();
    std::uint64_t end = 0;
    if (image.pvd && image.has_iso9660())
        end = tree_end(image.pvd->root_dir_record.get(), image.logical_block_size, limit);
    try {
        // Read for this look alone where the image is not shown through it.
        if (const auto joliet = image._joliet_tree_apart())
            end = std::max(end, tree_end(joliet.get(), image.logical_block_size, limit));
    } catch (const std::exception&) {
        // A Joliet tree that cannot be read covers nothing.
    }
    return std::max(end, udf_end(image.udf_root, limit));
}
