#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <isolib/LazyVector.h>

// One entry of an open image, as ISOHandler::open_iso lists it. Keys in order:
// name, is_dir, path, children. `children` belongs to folders only (possibly
// empty) and keeps the library's record order.
// The name is the end of the path and is kept there only, and a file's empty
// `children` costs one pointer: a listing of a large image holds one node per
// entry.
struct IsoListingNode {
    IsoListingNode() = default;
    // `folder_prefix` is the folder's path with its closing "/" ("/" for the root).
    IsoListingNode(std::string_view folder_prefix, std::string_view name, bool is_dir,
                   std::vector<IsoListingNode> children = {});

    // Decoded name in the preferred name space.
    std::string_view name() const { return std::string_view(path).substr(name_at); }

    std::string path; // absolute image path, "/"-separated
    isolib::LazyVector<IsoListingNode> children;
    std::uint32_t name_at = 0; // where the name begins in `path`
    bool is_dir = false;

    // A file has no `children` key at all; a folder always has one.
    bool has_children() const { return is_dir; }

    static constexpr std::array<std::string_view, 4> keys() { return {"name", "is_dir", "path", "children"}; }

    friend bool operator==(const IsoListingNode&, const IsoListingNode&) = default;
};

static_assert(sizeof(IsoListingNode) <= 48, "a listing node grew: a listing holds one per entry");
