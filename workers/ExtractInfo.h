#pragma once

#include "ExtractItemInfo.h"

#include <QList>
#include <QMetaType>
#include <QString>

// One extract run, built on the GUI thread.
struct ExtractInfo {
    QString target_dir;
    QList<ExtractItemInfo> items;  // each selected item before everything below it
    int total_items = 0;
    qint64 iso_size = 0;          // size of the opened image file; 0 when there is none
    qint64 added_files_size = 0;  // summed local sizes of the added files among `items`

    qint64 total_size() const { return iso_size + added_files_size; }
};

Q_DECLARE_METATYPE(ExtractInfo)
