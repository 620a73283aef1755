#pragma once

#include "AddItemInfo.h"

#include <QList>
#include <QMetaType>

// One batch add: every entry in the order collected (a folder directly
// followed by its content) and the totals the progress texts use.
struct AddInfo {
    QList<AddItemInfo> items;
    int total_items = 0;
    int total_files = 0;
    int total_dirs = 0;
};

Q_DECLARE_METATYPE(AddInfo)
