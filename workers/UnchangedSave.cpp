#include "UnchangedSave.h"

#include "ISOHandler.h"

#include <utility>

namespace {

std::vector<SaveTreeNode> snapshot_of(const std::vector<IsoListingNode>& nodes, const std::string& parent)
{
    std::vector<SaveTreeNode> children;
    children.reserve(nodes.size());
    for (const auto& n : nodes) {
        SaveTreeNode node;
        node.name = n.name();
        node.type = n.is_dir ? "folder" : "file";
        node.path = n.path;
        node.source = "original";
        node.iso_path = parent + "/" + node.name;
        if (n.is_dir)
            node.children = snapshot_of(n.children, node.iso_path);
        children.push_back(std::move(node));
    }
    return children;
}

} // namespace

SaveInfo unchanged_save_info(ISOHandler& handler, std::vector<IsoListingNode> listing, const QString& image,
                             const QString& output)
{
    handler.update_iso_formats();
    SaveInfo info;
    info.output_file = output;
    info.tree_data.name = "ROOT";
    info.tree_data.type = "folder";
    info.tree_data.path = "///";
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
    SaveTreeNode root;
    root.name = "ROOT";
    root.type = "folder";
    root.path = "///";
    root.children = snapshot_of(listing, "");
    return root;
}
