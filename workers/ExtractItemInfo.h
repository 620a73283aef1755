#pragma once

#include <QMetaType>
#include <QString>

class QStandardItem;

// One tree item to extract, taken from the image tree on the GUI thread so
// that the worker never reads items.
struct ExtractItemInfo {
    QString name;
    QString type;           // "folder" or "file"
    QString path;           // image path, or local source path of an added item
    QString relative_path;  // item's names below the stop item, outermost first, "/"-joined
    QString base_path;      // base item's path; empty without a base item
    bool is_added = false;
    bool is_created = false;  // added, yet nothing exists at `path` on disk

    // Reads the item, its ancestors and (for added items) the local disk;
    // changes nothing. The walk up stops at base_item, else at root_item.
    static ExtractItemInfo from_tree_item(const QStandardItem* item, const QStandardItem* root_item,
                                          const QStandardItem* base_item = nullptr);
};

Q_DECLARE_METATYPE(ExtractItemInfo)
