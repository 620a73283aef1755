#pragma once

#include <QMetaType>
#include <QString>

// One local file or folder of a batch add, prepared on the GUI thread.
struct AddItemInfo {
    QString source_path;  // local path on disk
    QString target_path;  // absolute path the entry gets inside the image
    bool is_dir = false;
    QString parent_path;  // target path of its parent; "///" directly below the root
    // Carried for the GUI thread's item builder; never touched on the worker thread.
    const void* icon_provider = nullptr;
    const void* style = nullptr;
};

Q_DECLARE_METATYPE(AddItemInfo)
