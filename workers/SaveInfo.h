#pragma once

#include "ISOType.h"
#include "IsoInfo.h"
#include "IsoListingNode.h"
#include "SaveTreeNode.h"

#include <QMetaType>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

// One save run, built by the save command from the tree snapshot and the
// handler's current choice of formats and identifiers.
struct SaveInfo {
    QString output_file;
    SaveTreeNode tree_data;
    // A save of the opened image as it was (Save As with no edits): the open's own listing, every
    // entry of it saved below tree_data's root after tree_data's own children. No snapshot of each
    // entry is held beside it, which in a large image costs more than the listing itself, and the
    // save lets go of each entry once it is in the new image: the listing is used up.
    std::shared_ptr<std::vector<IsoListingNode>> unchanged_listing;
    // The opened image is this save's source alone and is closed once it is written, whether or not
    // the save succeeds (`isotool copy`): the save lets go of its records of each folder of
    // unchanged_listing once that folder is in the new image. The window keeps its image whole.
    bool source_consumed = false;
    std::vector<ISOType> formats;
    bool has_rr = false;
    bool has_joliet = false;
    bool has_udf = false;
    IsoInfo iso_info;
    // The image file the edit began from; none for a new image.
    std::optional<QString> original_iso;
};

Q_DECLARE_METATYPE(SaveInfo)
