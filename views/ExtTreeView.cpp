/*
 * Holds the image's content as a tree of items and fills it from files and folders on the local
 * disk. A drop picks a target folder, add_dropped_urls checks the names and reports trouble in
 * message boxes, and add_to_tree starts a depth-first walk in which add_entry and scan_directory
 * call each other. root_item decides whether there is anything to drop into: while it is null,
 * drags and drops are refused. select_first_root_index sets it, and two model signals clear it
 * before the item is destroyed.
 */
#include "ExtTreeView.h"

#include "ItemBuilders.h"
#include "ItemLookup.h"
#include "ItemRoles.h"
#include "LocalPath.h"
#include "ViewCommandHost.h"
#include "ViewCommandSink.h"
#include "ViewsLog.h"

#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QHelpEvent>
#include <QMessageBox>
#include <QMimeData>
#include <QMouseEvent>
#include <QStyle>
#include <QToolTip>

#include <filesystem>
#include <stdexcept>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// Uses Qt's file name encoding, as from_fs does in the other direction, so that non-ASCII names
// are converted the same way both times.
fs::path to_fs(const QString& path)
{
    return fs::path(QFile::encodeName(path).toStdString());
}

QString from_fs(const fs::path& path)
{
    return QFile::decodeName(QByteArray::fromStdString(path.string()));
}

void accept_as_copy(QDropEvent* event)
{
    // Never report a move back to the drag's source: dropped files stay put.
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

bool is_folder(const QStandardItem* item)
{
    return item && item->data(ItemKindRole).toString() == ITEM_KIND_FOLDER;
}

} // namespace

ExtTreeView::ExtTreeView(QWidget* parent)
    : QTreeView(parent), model(new QStandardItemModel(this)), icon_provider(std::make_unique<ExIconProvider>())
{
    setAcceptDrops(true);
    setDragEnabled(true);
    setDropIndicatorShown(true);
    // After the switches above: accept drops, start no drags of our own.
    setDragDropMode(QAbstractItemView::DropOnly);
    setDefaultDropAction(Qt::CopyAction);
    setMouseTracking(true);
    setModel(model.get());
    setHeaderHidden(true);
    // The double-click handler toggles folders itself.
    setExpandsOnDoubleClick(false);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setToolTipDuration(-1);
    setToolTip(QString());
    setMouseTracking(true);
    viewport()->setMouseTracking(true);
    const int edge = style()->pixelMetric(QStyle::PM_SmallIconSize);
    setIconSize(QSize(edge, edge));

    // Both signals arrive while the items still exist. Afterwards root_item would dangle, and the
    // drag handlers test it on each event.
    connect(model.get(), &QAbstractItemModel::modelAboutToBeReset, this, [this] { root_item = nullptr; });
    connect(model.get(), &QAbstractItemModel::rowsAboutToBeRemoved, this, &ExtTreeView::forget_root_if_removed);
}

ExtTreeView::~ExtTreeView() = default;

// The root is a top-level item, so removals below a valid parent cannot hit it. The range is
// inclusive: with the root at row 0, removing rows 0 to 0 clears the pointer.
void ExtTreeView::forget_root_if_removed(const QModelIndex& parent, int first, int last)
{
    if (!root_item || parent.isValid())
        return;
    const int row = root_item->row();
    if (row >= first && row <= last)
        root_item = nullptr;
}

QIcon ExtTreeView::folder_icon() const
{
    return style()->standardIcon(QStyle::SP_DirIcon);
}

QIcon ExtTreeView::file_icon(const QFileInfo& info) const
{
    return icon_provider->icon(info);
}

// Returns false only when the path is skipped as a special file, and throws std::runtime_error
// when the entry itself cannot be made. Trouble inside a folder is logged by the scan, so the
// result is still true when only part of its content was read.
bool ExtTreeView::add_to_tree(QStandardItem* parent_item, const QString& file_path)
{
    // Folders being added on the way down; a link back into one of them
    // would make the walk endless.
    QStringList open_folders;
    return add_entry(parent_item, file_path, open_folders);
}

bool ExtTreeView::add_entry(QStandardItem* parent_item, const QString& file_path, QStringList& open_folders)
{
    QStandardItem* folder_item = nullptr;
    QString normal;
    try {
        if (!parent_item)
            throw std::runtime_error("no parent item");
        const QFileInfo info(file_path);
        const bool is_dir = info.isDir(); // follows links
        // Sockets, FIFOs and devices have no content an image can hold, and
        // reading one at save time could block for ever.
        if (info.exists() && !is_dir && !info.isFile()) {
            ViewsLog::warning(QStringLiteral("Skipped ") + file_path +
                              QStringLiteral(": not a regular file or folder"));
            return false;
        }
        // A path that does not exist, such as a broken link, passes the test above and continues
        // here as a non-folder.
        auto item = ItemBuilders::disk_entry(file_path, is_dir, is_dir ? folder_icon() : file_icon(info));
        normal = item->data(ItemPathRole).toString();
        // Keeps a plain pointer for the scan, since release below hands the item over to its
        // parent.
        if (is_dir)
            folder_item = item.get();
        parent_item->appendRow(item.release());
    } catch (const std::exception& e) {
        throw std::runtime_error(std::string("Failed to add item to tree: ") + e.what());
    }
    // The folder is already attached when its content is read, so a scan that stops early leaves
    // it in the tree with the entries found so far.
    if (folder_item)
        scan_directory(folder_item, normal, open_folders);
    return true;
}

// open_folders holds the resolved paths from the starting folder down to this one. If /a/b/link
// points to /a, the list is /a, /a/b and the link resolves to /a, so it is logged and stays an
// empty folder. A link to a folder that is not open is followed, so the same content can appear
// twice.
void ExtTreeView::scan_directory(QStandardItem* folder_item, const QString& dir_path, QStringList& open_folders)
{
    const auto fail = [&dir_path](const QString& why) {
        ViewsLog::error(QStringLiteral("Failed to scan directory ") + dir_path + QStringLiteral(": ") + why);
    };
    const QString canonical = QFileInfo(dir_path).canonicalFilePath();
    if (!canonical.isEmpty() && open_folders.contains(canonical)) {
        fail(QStringLiteral("link leads back into ") + canonical + QStringLiteral(", which is being added"));
        return;
    }
    // Appended even when empty, because the exits below each remove exactly one entry.
    open_folders.append(canonical);
    std::error_code ec;
    fs::directory_iterator it(to_fs(dir_path), ec);
    // The error_code forms report failure without throwing. A folder that cannot be opened ends
    // the loop before its first pass, and a failed step ends it after the entries already added.
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        try {
            add_entry(folder_item, from_fs(it->path()), open_folders);
        } catch (const std::exception& e) {
            // One entry that cannot be added ends the scan of this folder. A subfolder handles its
            // own failures in its own call, so they do not stop this loop; neither does a skipped
            // special file.
            fail(QString::fromStdString(e.what()));
            open_folders.removeLast();
            return;
        }
    }
    if (ec)
        fail(QString::fromStdString(ec.message()));
    open_folders.removeLast();
}

bool ExtTreeView::_check_name_exists(const QStandardItem* parent_item, const QString& new_name) const
{
    return ItemLookup::check_name_exists(parent_item, new_name);
}

bool ExtTreeView::add_dropped_urls(QStandardItem* target, const QList<QUrl>& urls, QWidget* box_parent)
{
    bool added = false;
    for (const QUrl& url : urls) {
        const QString local = url.toLocalFile();
        // Empty for URLs that are not local files, such as web links; these are passed over
        // without a message.
        if (local.isEmpty())
            continue;
        // From the normal form, so that a folder URL ending in "/" still has a name.
        const QString name = LocalPath::last_component(LocalPath::normalize(local));
        // Tested for one URL at a time, so entries added earlier in the same drop count too.
        if (_check_name_exists(target, name)) {
            ViewsLog::warning(QStringLiteral("Item with name '") + name + QStringLiteral("' already exists"));
            QMessageBox::warning(box_parent, QStringLiteral("Duplicate Item"),
                                 QStringLiteral("An item named '") + name +
                                     QStringLiteral("' already exists in this location.\n\n"
                                                    "Please try one of the following:\n"
                                                    "- Choose a different name\n"
                                                    "- Select a different destination folder\n"
                                                    "- Remove the existing item first"));
            continue;
        }
        try {
            // The call must stay on the left of the "or": with added first, nothing after the
            // first success would be added.
            added = add_to_tree(target, local) || added;
        } catch (const std::exception& e) {
            const QString why = QString::fromStdString(e.what());
            ViewsLog::error(QStringLiteral("Failed to add dropped item: ") + why);
            QMessageBox::critical(box_parent, QStringLiteral("Error"),
                                  QStringLiteral("Failed to add ") + name + QStringLiteral(": ") + why);
        }
    }
    return added;
}

// root_item is assigned last, so anything that reacts to the new current index still sees the old
// value. A null root leaves the selection alone and makes the view refuse drops.
void ExtTreeView::select_first_root_index(QStandardItem* root)
{
    const QModelIndex index = root ? model->indexFromItem(root) : QModelIndex();
    if (index.isValid()) {
        setCurrentIndex(index);
        scrollTo(index);
        setFocus();
    }
    root_item = root;
}

// A clash needs the same name, ignoring case, and the same kind: a file "docs" may sit beside a
// folder "Docs". With no parent there is nothing to clash with.
bool ExtTreeView::can_add_item(const QStandardItem* parent_item, const QString& item_name, bool is_folder_item) const
{
    if (!parent_item)
        return true;
    const QString wanted = item_name.toLower();
    for (int row = 0; row < parent_item->rowCount(); ++row) {
        const QStandardItem* child = parent_item->child(row);
        if (child && child->text().toLower() == wanted && is_folder(child) == is_folder_item)
            return false;
    }
    return true;
}

// Divides by 1024 until the value is below it: 1536 gives "1.50 KB" and 0 gives "0.00 B". The
// limit of 5 keeps the index inside the table, so the largest qint64 reads "8192.00 PB".
QString ExtTreeView::human_readable_size(qint64 size_in_bytes)
{
    static const char* const units[] = {"B", "KB", "MB", "GB", "TB", "PB"};
    double size = double(size_in_bytes);
    int unit = 0;
    while (size >= 1024.0 && unit < 5) {
        size /= 1024.0;
        ++unit;
    }
    return QString::number(size, 'f', 2) + QLatin1Char(' ') + QLatin1String(units[unit]);
}

void ExtTreeView::mouseDoubleClickEvent(QMouseEvent* event)
{
    const QModelIndex index = indexAt(event->position().toPoint());
    if (index.isValid() && is_folder(model->itemFromIndex(index)))
        setExpanded(index, !isExpanded(index));
    event->accept();
}

void ExtTreeView::dragEnterEvent(QDragEnterEvent* event)
{
    if (root_item && event->mimeData()->hasUrls())
        accept_as_copy(event);
    else
        event->ignore();
}

void ExtTreeView::dragMoveEvent(QDragMoveEvent* event)
{
    if (!event->mimeData()->hasUrls()) {
        event->ignore();
        return;
    }
    const QModelIndex index = indexAt(event->position().toPoint());
    bool ok;
    // Empty space below the rows stands for the root. A file row is refused while dragging.
    if (!index.isValid()) {
        ok = root_item != nullptr;
    } else {
        const QStandardItem* item = model->itemFromIndex(index);
        ok = root_item && (item == root_item || is_folder(item));
    }
    if (ok)
        accept_as_copy(event);
    else
        event->ignore();
}

void ExtTreeView::dropEvent(QDropEvent* event)
{
    // No image, nothing to drop into (the drag is already refused on entry).
    if (!root_item) {
        event->ignore();
        return;
    }
    const QModelIndex index = indexAt(event->position().toPoint());
    QStandardItem* target = index.isValid() ? model->itemFromIndex(index) : root_item;
    // A file gives way to the folder that holds it. The root has no parent, so it stays the target
    // even if its kind is not folder.
    if (!is_folder(target))
        target = target->parent() ? target->parent() : root_item;

    const QList<QUrl> urls = event->mimeData()->urls();
    if (urls.isEmpty()) {
        event->ignore();
        return;
    }
    if (add_dropped_urls(target, urls, this)) {
        if (ViewCommandSink* sink = ViewCommandHost::sink_for(this))
            sink->set_changes_state(true);
    }
    accept_as_copy(event);
}

bool ExtTreeView::viewportEvent(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        const auto* help = static_cast<QHelpEvent*>(event);
        const QModelIndex index = indexAt(help->pos());
        if (index.isValid()) {
            const QString tip = index.data(ItemTipRole).toString();
            if (!tip.isEmpty()) {
                // The event position is relative to the viewport, so it is mapped from there to
                // the screen.
                QToolTip::showText(viewport()->mapToGlobal(help->pos()), tip, viewport());
                return true;
            }
        }
        // Reached with no row under the cursor or a row without a tip; a tooltip left from another
        // row is taken down before the base class sees the event.
        QToolTip::hideText();
    }
    return QTreeView::viewportEvent(event);
}
