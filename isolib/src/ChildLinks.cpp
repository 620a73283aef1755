#include "ChildLinks.h"

#include <deque>

#include "PyCdlibImpl.h"

namespace isolib {

void ChildLinks::resolve(DirectoryRecord& root, const std::unordered_map<uint32_t, DirectoryRecord*>& folders,
                         std::unordered_set<const DirectoryRecord*>& refused)
{
    struct Item {
        DirectoryRecord* dir;
        size_t depth;
    };
    std::unordered_set<const DirectoryRecord*> claimed;
    std::deque<Item> queue{{&root, 1}};
    while (!queue.empty()) {
        const Item it = queue.front();
        queue.pop_front();
        for (const auto& c : it.dir->children) {
            DirectoryRecord* rec = c.get();
            if (rec->is_dot() || rec->is_dotdot())
                continue;
            if (rec->isdir) {
                // A relocated folder is reached through its placeholder only.
                if (!(rec->rock_ridge && rec->rock_ridge->has_re))
                    queue.push_back({rec, it.depth + 1});
                continue;
            }
            if (!rec->rock_ridge || !rec->rock_ridge->has_cl)
                continue;
            const auto found = folders.find(rec->rock_ridge->cl_location());
            DirectoryRecord* moved = found == folders.end() ? nullptr : found->second;
            // Refused: no folder that can be read (past the end, a file, one without its dot record),
            // a folder above, one shown in its own place, one another link has, or one whose name is
            // not the placeholder's (no look-up by the name it would be listed under finds it). The
            // placeholder itself is no folder: shown as an empty file, it would stand for a folder
            // the other trees hold whole.
            if (!moved || !moved->rock_ridge || !moved->rock_ridge->has_re || it.depth >= limits::max_depth ||
                moved->rock_ridge->name() != rec->rock_ridge->name() || !claimed.insert(moved).second) {
                refused.insert(rec);
                it.dir->mutable_read_losses().refused_links.push_back(rec);
                continue;
            }
            rec->rock_ridge->ensure_extra().cl_to_moved_dr = moved;
            moved->rock_ridge->ensure_extra().moved_to_cl_dr = rec;
            queue.push_back({moved, it.depth + 1});
        }
    }
}

} // namespace isolib
