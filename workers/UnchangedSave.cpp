/*
 * Turns the listing of an opened image into save input, either as a listing the worker walks and
 * uses up entry by entry or as a full tree copied from it.
 */
#include "UnchangedSave.h"

#include "ISOHandler.h"

#include <utility>

namespace {

std::vector<SaveTreeNode> snapshot_of(const std::vector<IsoListingNode>& nodes)
{
    std::vector<SaveTreeNode> children;
    children.reserve(nodes.size());
    for (const auto& n : nodes) {
        SaveTreeNode node = listed_save_node(n);
        if (n.is_dir)
            node.children = snapshot_of(n.children);
        children.push_back(std::move(node));
    }
    return children;
}

SaveTreeNode unchanged_root()
{
    // iso_path stays empty, so the worker neither counts nor adds this node: a root over one
    // folder holding one file counts 2.
    SaveTreeNode root;
    root.name = "ROOT";
    root.type = "folder";
    root.path = "///";
    return root;
}

} // namespace

SaveTreeNode listed_save_node(const IsoListingNode& entry)
{
    SaveTreeNode node;
    node.name = entry.name();
    node.type = entry.is_dir ? "folder" : "file";
    node.path = entry.path;
    // Makes the worker read a file from the opened image by iso_path, not from disk by path.
    node.source = "original";
    node.iso_path = entry.path;
    return node;
}

SaveInfo unchanged_save_info(ISOHandler& handler, std::vector<IsoListingNode> listing, const QString& image,
                             const QString& output)
{
    // Must run before iso_formats is copied below.
    handler.update_iso_formats();
    SaveInfo info;
    info.output_file = output;
    info.tree_data = unchanged_root();
    // Copies of the SaveInfo share this one listing, which a run blanks, so it serves one save.
    info.unchanged_listing = std::make_shared<std::vector<IsoListingNode>>(std::move(listing));
    info.formats = handler.iso_formats;
    info.has_rr = handler.has_rr;
    info.has_joliet = handler.has_joliet;
    info.has_udf = handler.has_udf;
    info.iso_info = handler.get_iso_info();
    info.original_iso = image;
    return info;
}

SaveTreeNode unchanged_save_tree(const std::vector<IsoListingNode>& listing)
{
    SaveTreeNode root = unchanged_root();
    root.children = snapshot_of(listing);
    return root;
}
