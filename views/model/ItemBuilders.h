#pragma once

#include <QIcon>
#include <QStandardItem>
#include <QString>

#include <memory>

// The builders of the five kinds of item of the image tree. Each sets text,
// icon and roles once, before the item is appended; the caller appends it
// (appendRow(item.release())) and so hands it to the model. Icons are passed
// in: folders take the tree view's style icon, files its icon provider's.
class ItemBuilders {
public:
    // Text "ROOT", kind "folder", path "///", no origin and no tip yet.
    static std::unique_ptr<QStandardItem> root_item(const QIcon& icon, const QString& tip = QString());
    // The application icon from the compiled-in resources.
    static QIcon application_icon();

    // An entry read from the opened image: origin "original".
    static std::unique_ptr<QStandardItem> read_entry(const QString& name, const QString& kind,
                                                     const QString& image_path, const QIcon& icon);

    // An entry added from the local disk: text is the file name, path the
    // local path in normal form, origin "added".
    static std::unique_ptr<QStandardItem> disk_entry(const QString& local_path, bool is_dir, const QIcon& icon);

    // An entry built from the add worker's record: like a disk entry, plus the
    // image path it will get in ItemTargetPathRole.
    static std::unique_ptr<QStandardItem> batch_added_entry(const QString& source_path, bool is_dir,
                                                            const QString& target_path, const QIcon& icon);

    // A folder the user created under `parent_path` (the parent's ItemPathRole).
    static std::unique_ptr<QStandardItem> created_folder(const QString& parent_path, const QString& name,
                                                         const QIcon& icon);
    // "/name" under the root, else parent path + "/" + name (even below a
    // local path, whose separators it keeps).
    static QString created_folder_path(const QString& parent_path, const QString& name);

    // The folder list's copy of a tree item: icon, text, kind, path and tip.
    static std::unique_ptr<QStandardItem> list_copy(const QStandardItem& tree_item);
};
