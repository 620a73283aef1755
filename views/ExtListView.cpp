/*
 * Shows the children of one tree folder as a flat list of copies and passes edits back to the
 * tree. update_list_view_from_tree rebuilds the list and records the folder in shown_folder_; the
 * twin lookups and the Delete key then use that index and the ItemPathRole text to find the tree
 * items behind the rows. A drop runs through the tree, which adds the files near its own current
 * item before the list is rebuilt. The copies do not follow later tree changes by themselves, so a
 * changed folder needs another rebuild.
 */
#include "ExtListView.h"

#include "ExtTreeView.h"
#include "ItemBuilders.h"
#include "ItemLookup.h"
#include "ItemRoles.h"
#include "ItemRows.h"
#include "LocalPath.h"
#include "ViewCommandHost.h"
#include "ViewCommandSink.h"

#include <QDateTime>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QStringList>
#include <QStyle>
#include <QToolTip>

namespace {

// The action is set before accepting because the source may have proposed a move, which could make
// it delete its files afterwards.
void accept_as_copy(QDropEvent* event)
{
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

bool is_folder(const QStandardItem* item)
{
    return item && item->data(ItemKindRole).toString() == ITEM_KIND_FOLDER;
}

// Without a sink for this view the change goes unreported and nothing else happens.
void mark_changed(const QWidget* view)
{
    if (ViewCommandSink* sink = ViewCommandHost::sink_for(view))
        sink->set_changes_state(true);
}

} // namespace

ExtListView::ExtListView(ExtTreeView* tree, QWidget* parent)
    : QListView(parent), tree_view(tree), model(new QStandardItemModel(this))
{
    setAcceptDrops(true);
    setDragEnabled(true);
    setDropIndicatorShown(true);
    // Overrides the setDragEnabled call above: DropOnly turns dragging off and keeps drops on.
    setDragDropMode(QAbstractItemView::DropOnly);
    setDefaultDropAction(Qt::CopyAction);
    setResizeMode(QListView::Adjust);
    setLayoutMode(QListView::Batched);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setModel(model.get());
    icon_provider = std::make_unique<ExIconProvider>();
    setToolTip(QString());
    setToolTipDuration(-1);
    setMouseTracking(true);
    viewport()->setMouseTracking(true);
    const int edge = style()->pixelMetric(QStyle::PM_SmallIconSize);
    setIconSize(QSize(edge, edge));
    setFocusPolicy(Qt::StrongFocus);
}

ExtListView::~ExtListView() = default;

// shown_folder_ is a persistent index, so it keeps pointing at the folder when rows are added or
// removed before it, and turns invalid when the folder itself is removed. The pointers collected
// below are released from their owners and belong to the model only once appendRows has taken
// them.
void ExtListView::update_list_view_from_tree(const QModelIndex& tree_index)
{
    QStandardItem* folder = tree_view->model->itemFromIndex(tree_index);
    model->clear();
    shown_folder_ = folder ? QPersistentModelIndex(tree_index) : QPersistentModelIndex();
    if (!folder)
        return;
    // One insertion for all rows: a folder of 100,000 entries is not laid out 100,000 times.
    QList<QStandardItem*> rows;
    rows.reserve(folder->rowCount());
    for (int row = 0; row < folder->rowCount(); ++row) {
        if (const QStandardItem* child = folder->child(row, 0))
            rows.append(ItemBuilders::list_copy(*child).release());
    }
    if (!rows.isEmpty())
        model->invisibleRootItem()->appendRows(rows);
}

// Looks at the first selected index only. The root item counts even if its kind is not folder.
bool ExtListView::is_tree_selected_folder_or_root() const
{
    const QModelIndexList selected = tree_view->selectionModel()->selectedIndexes();
    if (selected.isEmpty())
        return false;
    const QStandardItem* item = tree_view->model->itemFromIndex(selected.first());
    return item && (item == tree_view->root_item || is_folder(item));
}

QStandardItem* ExtListView::tree_twin(const QStandardItem* list_item) const
{
    if (!list_item || !shown_folder_.isValid())
        return nullptr;
    const QStandardItem* folder = tree_view->model->itemFromIndex(shown_folder_);
    return ItemLookup::first_child_by_role(folder, ItemPathRole, list_item->data(ItemPathRole).toString());
}

// For children that share a path the first row wins, so the result agrees with tree_twin. Children
// without a path are left out. The pointers belong to the tree model and are good only until those
// items are removed.
QHash<QString, QStandardItem*> ExtListView::tree_twins_by_path() const
{
    QHash<QString, QStandardItem*> twins;
    if (!shown_folder_.isValid())
        return twins;
    const QStandardItem* folder = tree_view->model->itemFromIndex(shown_folder_);
    for (int row = 0; folder && row < folder->rowCount(); ++row) {
        QStandardItem* child = folder->child(row);
        const QVariant path = child ? child->data(ItemPathRole) : QVariant();
        if (path.isValid() && !twins.contains(path.toString()))
            twins.insert(path.toString(), child);
    }
    return twins;
}

// Adds a row to the list alone; the tree is not touched, so the row lasts only until the next
// rebuild clears the model. A name already in the list is skipped silently.
void ExtListView::add_to_list(const QString& source_path)
{
    const QFileInfo info(source_path);
    const QString name = info.fileName();
    if (!can_add_list_item(name))
        return;
    auto item = std::make_unique<QStandardItem>(icon_provider->icon(info), name);
    item->setData(info.isDir() ? ITEM_KIND_FOLDER : ITEM_KIND_FILE, ItemKindRole);
    item->setData(source_path, ItemPathRole);
    item->setData(QStringLiteral("Name: ") + name + QStringLiteral("\nType: ") + info.suffix() +
                      QStringLiteral("\nSize: ") + human_readable_size(info.size()) + QStringLiteral("\nModified: ") +
                      info.lastModified().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")),
                  ItemTipRole);
    model->appendRow(item.release());
}

// Case is ignored, so "README.txt" blocks "readme.TXT". The scan covers the whole list on each
// call.
bool ExtListView::can_add_list_item(const QString& item_name) const
{
    const QString wanted = item_name.toLower();
    for (int row = 0; row < model->rowCount(); ++row) {
        if (model->item(row)->text().toLower() == wanted)
            return false;
    }
    return true;
}

QString ExtListView::human_readable_size(qint64 size_in_bytes)
{
    return ExtTreeView::human_readable_size(size_in_bytes);
}

// Uses the first selected tree item as the parent, whatever its kind. An exception from
// add_to_tree passes on to the caller.
void ExtListView::add_to_tree_view(const QString& source_path)
{
    const QModelIndexList selected = tree_view->selectionModel()->selectedIndexes();
    if (selected.isEmpty())
        return;
    tree_view->add_to_tree(tree_view->model->itemFromIndex(selected.first()), source_path);
}

// Walks up through the parents and puts each name in front. A list row has no parent and gives
// just its own text, while a tree item gives the chain from its top-level ancestor; null gives an
// empty string.
QString ExtListView::get_full_path_from_item(const QStandardItem* item) const
{
    QStringList parts;
    for (; item; item = item->parent())
        parts.prepend(item->text());
    return parts.join(LocalPath::native_style() == PathStyle::Windows ? QLatin1Char('\\') : QLatin1Char('/'));
}

void ExtListView::dragEnterEvent(QDragEnterEvent* event)
{
    if (tree_view->root_item && event->mimeData()->hasUrls())
        accept_as_copy(event);
    else
        event->ignore();
}

void ExtListView::dragMoveEvent(QDragMoveEvent* event)
{
    // The row under the cursor plays no part: drops go to the shown folder.
    if (tree_view->root_item && event->mimeData()->hasUrls() && is_tree_selected_folder_or_root())
        accept_as_copy(event);
    else
        event->ignore();
}

void ExtListView::dropEvent(QDropEvent* event)
{
    if (!tree_view->root_item) {
        event->ignore();
        return;
    }
    // The target comes from the tree's current item, not from the cursor. A file gives way to its
    // parent folder, and an item without a parent to the root.
    const QModelIndex drop_index = tree_view->currentIndex();
    QStandardItem* target = drop_index.isValid() ? tree_view->model->itemFromIndex(drop_index) : tree_view->root_item;
    if (!is_folder(target))
        target = target->parent() ? target->parent() : tree_view->root_item;

    const QList<QUrl> urls = event->mimeData()->urls();
    if (urls.isEmpty()) {
        event->ignore();
        return;
    }
    const bool added = tree_view->add_dropped_urls(target, urls, this);
    update_list_view_from_tree(drop_index);
    // True if at least one URL was added, so a drop made up only of duplicates does not mark the
    // image as changed.
    if (added)
        mark_changed(this);
    accept_as_copy(event);
}

void ExtListView::mouseDoubleClickEvent(QMouseEvent* event)
{
    event->accept();
    const QStandardItem* row = model->itemFromIndex(indexAt(event->position().toPoint()));
    if (!is_folder(row))
        return;
    // The first tree folder with the row's path, depth first.
    const QStandardItem* first =
        ItemLookup::first_by_role(*tree_view->model, ItemPathRole, row->data(ItemPathRole).toString());
    if (!first)
        return;
    // From here on only the tree index is used: the rebuild below clears the list model and
    // destroys the item that row points to.
    const QModelIndex hit = first->index();
    tree_view->setCurrentIndex(hit);
    tree_view->expand(hit);
    tree_view->scrollTo(hit);
    update_list_view_from_tree(hit);
}

// An index outside the rows yields no data and so an empty tip, which hides the tooltip. Returning
// true keeps the base class from handling the event as well.
bool ExtListView::viewportEvent(QEvent* event)
{
    if (event->type() != QEvent::ToolTip)
        return QListView::viewportEvent(event);
    const auto* help = static_cast<QHelpEvent*>(event);
    const QString tip = indexAt(help->pos()).data(ItemTipRole).toString();
    if (!tip.isEmpty())
        QToolTip::showText(help->globalPos(), tip);
    else
        QToolTip::hideText();
    return true;
}

// Delete with a selection is handled here; other keys, and Delete with nothing selected, keep the
// standard behaviour.
void ExtListView::keyPressEvent(QKeyEvent* event)
{
    const QModelIndexList selected = selectionModel()->selectedIndexes();
    if (event->key() != Qt::Key_Delete || selected.isEmpty()) {
        QListView::keyPressEvent(event);
        return;
    }
    // Each selected row takes the first child of the shown folder with its path that no
    // earlier row took; items of the same local path elsewhere in the tree stay. The
    // folder is read once, not once per row.
    QStandardItem* folder = shown_folder_.isValid() ? tree_view->model->itemFromIndex(shown_folder_) : nullptr;
    QHash<QString, QList<int>> folder_rows; // rows of each path, in row order
    for (int row = 0; folder && row < folder->rowCount(); ++row) {
        const QStandardItem* child = folder->child(row);
        const QVariant path = child ? child->data(ItemPathRole) : QVariant();
        if (path.isValid())
            folder_rows[path.toString()].append(row);
    }
    QHash<QString, qsizetype> taken;
    QList<int> tree_rows;
    QList<int> list_rows;
    for (const QModelIndex& index : selected) {
        list_rows.append(index.row());
        const QString path = index.data(ItemPathRole).toString();
        const auto twins = folder_rows.constFind(path);
        // The row has no counterpart in the tree, but it is already in list_rows and still leaves
        // the list.
        if (twins == folder_rows.cend())
            continue;
        // A new entry starts at 0. If a path sits at folder rows 2 and 5, the first selected row
        // with that path takes 2 and the second takes 5; a third would take nothing.
        qsizetype& used = taken[path];
        if (used < twins->size())
            tree_rows.append(twins->at(used++));
    }
    // The list first: its rows were counted before anything changed, and a change of the
    // tree may rebuild the list.
    ItemRows::remove_rows(model->invisibleRootItem(), list_rows);
    ItemRows::remove_rows(folder, tree_rows);
    mark_changed(this);
    event->accept();
}
