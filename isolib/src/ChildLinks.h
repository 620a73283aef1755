#pragma once

#include <cstdint>
#include <unordered_map>

#include <unordered_set>

#include "isolib/DirectoryRecord.h"

namespace isolib {

// Links the Rock Ridge child-link placeholders of a tree just read to the relocated folders they
// name (RRIP 4.1.5.1), walking the Rock Ridge view from the root. A placeholder is linked only to
// a relocated folder (one with an RE entry, shown nowhere else) of the placeholder's own name that
// no other placeholder has claimed and that stays within the depth limit: every folder then has one place in the view,
// so the view is a tree however the links were spoiled. A placeholder whose link names no folder
// that was read (one past the end, a file) is refused as well. A placeholder refused so is held in its folder's read
// losses and kept out of the view, where a walk would go round without end.
class ChildLinks {
public:
    static void resolve(DirectoryRecord& root, const std::unordered_map<uint32_t, DirectoryRecord*>& folders,
                        std::unordered_set<const DirectoryRecord*>& refused);
};

} // namespace isolib
