#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "isolib/DirectoryRecord.h"

namespace isolib {

// The children of large folders by a name other than their stored identifier, for the look-ups that
// accept such a name: without its version, or the shown ISO 9660 name of a record that carries no
// Rock Ridge. A folder is indexed once it is looked up twice at the same size (its children only
// ever grow), so a look-up by such a name does not scan the folder, and a folder still being filled
// is not indexed anew after each addition. An entry costs 8 bytes; small folders are scanned.
class FolderNameIndex {
public:
    enum class Key : uint8_t {
        without_version, // every entry, by its identifier without ";N" and a trailing dot
        plain_ident,     // entries without Rock Ridge, by their identifier
        shown_name,      // entries without Rock Ridge, by their ISO 9660 name as shown
    };

    // The first child of `dir`, in the folder's order, whose `key` is `name`; null when none is.
    DirectoryRecord* find(const DirectoryRecord& dir, Key key, const std::string& name);

    // Drops what is kept of the folder `dir`, whose records are let go (PyCdlib::release_folder).
    void forget(const DirectoryRecord* dir);

    // An identifier without its version and without a trailing dot.
    static std::string without_version(const std::string& ident);

    static constexpr size_t scanned_below = 64; // children

private:
    struct Entries {
        size_t size_seen = 0;                               // children when last looked up
        std::vector<std::pair<uint32_t, uint32_t>> by_hash; // (hash of the key, position), by hash
        bool built = false;
    };
    static bool key_of(const DirectoryRecord& rec, Key key, std::string& out);
    static DirectoryRecord* scan(const DirectoryRecord& dir, Key key, const std::string& name);
    static void build(const DirectoryRecord& dir, Key key, Entries& entries);

    std::map<std::pair<const DirectoryRecord*, Key>, Entries> folders_;
    std::mutex mutex_;
};

} // namespace isolib
