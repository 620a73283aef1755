#pragma once

#include "ISOType.h"
#include "IsoInfo.h"
#include "SaveTreeNode.h"

#include <QMetaType>
#include <QString>

#include <optional>
#include <vector>

// One save run, built by the save command from the tree snapshot and the
// handler's current choice of formats and identifiers.
struct SaveInfo {
    QString output_file;
    SaveTreeNode tree_data;
    std::vector<ISOType> formats;
    bool has_rr = false;
    bool has_joliet = false;
    bool has_udf = false;
    IsoInfo iso_info;
    // The image file the edit began from; none for a new image.
    std::optional<QString> original_iso;
};

Q_DECLARE_METATYPE(SaveInfo)
