#pragma once

#include "ExIconProvider.h"
#include "ModelHandle.h"

#include <QHash>
#include <QListView>
#include <QPersistentModelIndex>
#include <QStandardItem>
#include <QStandardItemModel>

#include <memory>

class ExtTreeView;

// The folder list: copies of the children of one tree folder, with drops
// into that folder, folder double-click and a Delete key of its own.
class ExtListView : public QListView {
    Q_OBJECT
public:
    explicit ExtListView(ExtTreeView* tree_view, QWidget* parent = nullptr);
    ~ExtListView() override;

    ExtTreeView* tree_view; // not owned
    ModelHandle<QStandardItemModel> model;
    std::unique_ptr<ExIconProvider> icon_provider;

    // Clears the list and copies the children of the tree item at
    // `tree_index` (icon, text, kind, path, tip). An index that designates no
    // item leaves the list empty.
    void update_list_view_from_tree(const QModelIndex& tree_index);
    bool is_tree_selected_folder_or_root() const;

    // The tree folder the list was last built from (invalid when none, or
    // when that folder has gone).
    QModelIndex shown_folder() const { return shown_folder_; }
    // The tree item a list row was copied from: the child of the shown
    // folder with the row's path, or nullptr.
    QStandardItem* tree_twin(const QStandardItem* list_item) const;
    // The same for many rows: the first child of the shown folder for each path, found in one pass
    // (a selection of many rows in a large folder would otherwise search the folder once per row).
    QHash<QString, QStandardItem*> tree_twins_by_path() const;

    void add_to_list(const QString& source_path);
    bool can_add_list_item(const QString& item_name) const;
    static QString human_readable_size(qint64 size_in_bytes);
    void add_to_tree_view(const QString& source_path);
    QString get_full_path_from_item(const QStandardItem* item) const;

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QPersistentModelIndex shown_folder_;
};
