#pragma once

#include <QMetaType>
#include <QString>

// What `AddWorker::item_added` carries to the GUI thread for one entry.
struct AddItemRecord {
    QString name;  // last component of source_path
    QString type;  // "folder" or "file"
    QString source_path;
    QString target_path;
    QString parent_path;
    bool is_dir = false;

    friend bool operator==(const AddItemRecord&, const AddItemRecord&) = default;
};

Q_DECLARE_METATYPE(AddItemRecord)
