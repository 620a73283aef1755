#include "IsoListingNode.h"

#include <limits>
#include <stdexcept>
#include <utility>

IsoListingNode::IsoListingNode(std::string_view folder_prefix, std::string_view name_, bool is_dir_,
                               std::vector<IsoListingNode> children_)
    : children(std::move(children_)), is_dir(is_dir_)
{
    if (folder_prefix.size() > std::numeric_limits<std::uint32_t>::max())
        throw std::length_error("Image path too long to list");
    name_at = static_cast<std::uint32_t>(folder_prefix.size());
    // Built in place: one allocation per listed entry.
    path.reserve(folder_prefix.size() + name_.size());
    path.append(folder_prefix);
    path.append(name_);
}
