#pragma once

#include <string>
#include <vector>

// One item of the main window's tree as the save command snapshots it.
struct SaveTreeNode {
    std::string name;                   // the item's text (carried, not read by the engine)
    std::string type;                   // "folder" for a folder; anything else is a file
    std::string path;                   // local source path of an added item, else an image path
    std::string source;                 // where the content comes from (carried, not read by the engine)
    std::string iso_path;               // absolute image path ("/A/B"); "" for the root
    std::vector<SaveTreeNode> children; // folders: items in row order; files: empty

    bool is_folder() const { return type == "folder"; }

    friend bool operator==(const SaveTreeNode&, const SaveTreeNode&) = default;
};
