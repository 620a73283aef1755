#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace isolib {
class PyCdlib;
}

// The entries of an opened image that only name spaces other than the shown one hold (a file
// hidden from Joliet in an image shown by its Joliet names, a file only in Joliet in an image
// shown by Rock Ridge): a save, which rebuilds from the shown tree, would drop them.
//
// Entries of two name spaces are the same entry when they share their data, whatever their
// names: a file by the first byte of its data, or by its path (name case folded) where a record
// of one name space alone is damaged. Empty files and folders have no data of their
// own, so they are matched by name (case folded) within the folder found for their parent; an
// empty file whose name differs (a name mapped to plain ISO 9660) is taken as kept while the
// shown folder has an empty file left that no name claimed. A folder that no name matches
// is found by a file of its own that the shown tree holds.
class HiddenEntries {
public:
    // Reads every name space of `image` besides the one it is shown by (a Joliet tree not read
    // yet is read for this alone, and not kept). Throws what reading those trees throws.
    explicit HiddenEntries(isolib::PyCdlib& image);

    std::size_t count() const { return count_; }
    // The first few of them, as paths in their own name space.
    const std::vector<std::string>& first_paths() const { return first_paths_; }
    // The names of the name spaces that hold them ("Joliet", "UDF", "ISO 9660"), those with any.
    const std::vector<std::string>& spaces() const { return spaces_; }

    static constexpr std::size_t named_at_most = 5;

private:
    friend class HiddenEntriesWalk;
    std::size_t count_ = 0;
    std::vector<std::string> first_paths_;
    std::vector<std::string> spaces_;
};
