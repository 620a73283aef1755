#pragma once

#include "ExIconProvider.h"
#include "ModelHandle.h"

#include <QIcon>
#include <QList>
#include <QStandardItem>
#include <QStandardItemModel>
#include <QStringList>
#include <QTreeView>
#include <QUrl>

#include <memory>

// The image tree: holds the item model of the image being edited, takes
// files and folders dropped from the desktop into the open image, toggles
// folders on double-click and shows each item's own tip.
class ExtTreeView : public QTreeView {
    Q_OBJECT
public:
    explicit ExtTreeView(QWidget* parent = nullptr);
    ~ExtTreeView() override;

    // The image's model; the commands clear and refill it.
    ModelHandle<QStandardItemModel> model;
    // The root item while an image is open, else nullptr. The image commands
    // set it; it is emptied by itself whenever the model is cleared or the
    // root's row goes, so it never dangles.
    QStandardItem* root_item = nullptr;
    std::unique_ptr<ExIconProvider> icon_provider;

    // Appends a disk entry for the local file or folder at `file_path` under
    // `parent_item`, a folder with everything below it. Returns false when
    // nothing was appended (the path is a socket, FIFO or device, which
    // cannot go into an image). Throws std::runtime_error
    // "Failed to add item to tree: ..." on failure.
    bool add_to_tree(QStandardItem* parent_item, const QString& file_path);

    // The sibling-name rule: a direct child has `new_name`, case ignored.
    bool _check_name_exists(const QStandardItem* parent_item, const QString& new_name) const;

    // Runs a drop's URL list into `target`: refuses names already present
    // ("Duplicate Item"), reports failures ("Error"), boxes parented to
    // `box_parent`. Returns whether anything was added. Shared by both views.
    bool add_dropped_urls(QStandardItem* target, const QList<QUrl>& urls, QWidget* box_parent);

    void select_first_root_index(QStandardItem* root);
    bool can_add_item(const QStandardItem* parent_item, const QString& item_name, bool is_folder) const;
    static QString human_readable_size(qint64 size_in_bytes);

    // The icons the item builders take: the style's folder icon and the
    // provider's file icon.
    QIcon folder_icon() const;
    QIcon file_icon(const QFileInfo& info) const;

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool viewportEvent(QEvent* event) override;

private:
    bool add_entry(QStandardItem* parent_item, const QString& file_path, QStringList& open_folders);
    void scan_directory(QStandardItem* folder_item, const QString& dir_path, QStringList& open_folders);
    void forget_root_if_removed(const QModelIndex& parent, int first, int last);
};
