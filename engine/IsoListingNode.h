#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

// One entry of an open image, as ISOHandler::open_iso lists it. Keys in order:
// name, is_dir, path, children. `children` belongs to folders only (possibly
// empty) and keeps the library's record order.
struct IsoListingNode {
    std::string name; // decoded name in the preferred name space
    bool is_dir = false;
    std::string path; // absolute image path, "/"-separated
    std::vector<IsoListingNode> children;

    // A file has no `children` key at all; a folder always has one.
    bool has_children() const { return is_dir; }

    static constexpr std::array<std::string_view, 4> keys() { return {"name", "is_dir", "path", "children"}; }

    friend bool operator==(const IsoListingNode&, const IsoListingNode&) = default;
};
