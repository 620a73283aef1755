#include "UnchangedSave.h"

#include "ISOHandler.h"

#include <utility>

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
