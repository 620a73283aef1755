#pragma once

#include "SaveInfo.h"

#include "IsoListingNode.h"

#include <QString>

#include <vector>

class ISOHandler;

// The save of an opened image left as it was (Save As with no edits): its `listing`, every entry read from `image`,
// with the handler's formats and identifiers. Sets the handler's formats from its flags first, as the window does after
// an open.
SaveInfo unchanged_save_info(ISOHandler& handler, std::vector<IsoListingNode> listing, const QString& image,
                             const QString& output);

// The node the window's snapshot gives for the listed entry `entry`, without its children: what a
// save of the unchanged image takes it as.
SaveTreeNode listed_save_node(const IsoListingNode& entry);

// The tree an unchanged save writes, as the window's snapshot gives it: what the warning of names written
// otherwise walks. Built only when a save may rename (no Rock Ridge), and dropped before the save runs.
SaveTreeNode unchanged_save_tree(const std::vector<IsoListingNode>& listing);
