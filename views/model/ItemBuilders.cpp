/*
 * Builds the tree's items and the folder list's copies. Read, disk and created entries meet in the
 * local function entry, which makes an EntryItem that derives its values; a batch entry is a disk
 * entry with one more role. The root and the list copies are plain QStandardItems that hold only
 * what is set on them. Each builder returns sole ownership, so the item is destroyed unless the
 * caller releases it to a parent.
 */
#include "ItemBuilders.h"

#include "EntryItem.h"
#include "ItemRoles.h"
#include "ItemTips.h"
#include "LocalPath.h"

namespace {

std::unique_ptr<QStandardItem> entry(const QString& text, const QString& kind, const QString& path,
                                     const QString& origin, const QIcon& icon)
{
    // Any kind but "folder" clears this flag, so an unusual kind also gets the tip text of a file.
    const bool folder = kind == ITEM_KIND_FOLDER;
    auto item = std::make_unique<EntryItem>(icon, text, folder, path, origin == ITEM_ORIGIN_ADDED);
    // Kinds and origins other than the usual two are kept as given.
    if (!folder && kind != ITEM_KIND_FILE)
        item->setData(kind, ItemKindRole);
    // The flag can express only two origins; a stored value overrides the "original" it would
    // otherwise derive.
    if (origin != ITEM_ORIGIN_ADDED && origin != ITEM_ORIGIN_ORIGINAL)
        item->setData(origin, ItemOriginRole);
    return item;
}

const QString& kind_of(bool is_dir)
{
    return is_dir ? ITEM_KIND_FOLDER : ITEM_KIND_FILE;
}

} // namespace

std::unique_ptr<QStandardItem> ItemBuilders::root_item(const QIcon& icon, const QString& tip)
{
    // Not an EntryItem, which would derive an origin and a tip; here both roles stay absent until
    // set.
    auto item = std::make_unique<QStandardItem>(icon, ROOT_ITEM_TEXT);
    item->setData(ITEM_KIND_FOLDER, ItemKindRole);
    item->setData(ROOT_ITEM_PATH, ItemPathRole);
    if (!tip.isEmpty())
        item->setData(tip, ItemTipRole);
    return item;
}

QIcon ItemBuilders::application_icon()
{
    return QIcon(QStringLiteral(":/icons/main_icon"));
}

std::unique_ptr<QStandardItem> ItemBuilders::read_entry(const QString& name, const QString& kind,
                                                        const QString& image_path, const QIcon& icon)
{
    return entry(name, kind, image_path, ITEM_ORIGIN_ORIGINAL, icon);
}

std::unique_ptr<QStandardItem> ItemBuilders::disk_entry(const QString& local_path, bool is_dir, const QIcon& icon)
{
    // On Posix "/tmp/x/../dir/" becomes "/tmp/dir", which is stored as the path and gives the text
    // "dir".
    const QString normal = LocalPath::normalize(local_path);
    // The name comes from the normal form so that "dir/" still gets "dir".
    return entry(LocalPath::last_component(normal), kind_of(is_dir), normal, ITEM_ORIGIN_ADDED, icon);
}

std::unique_ptr<QStandardItem> ItemBuilders::batch_added_entry(const QString& source_path, bool is_dir,
                                                               const QString& target_path, const QIcon& icon)
{
    // Path and tip keep the local source; the image path goes into its own role only.
    auto item = disk_entry(source_path, is_dir, icon);
    item->setData(target_path, ItemTargetPathRole);
    return item;
}

std::unique_ptr<QStandardItem> ItemBuilders::created_folder(const QString& parent_path, const QString& name,
                                                            const QIcon& icon)
{
    return entry(name, ITEM_KIND_FOLDER, created_folder_path(parent_path, name), ITEM_ORIGIN_ADDED, icon);
}

QString ItemBuilders::created_folder_path(const QString& parent_path, const QString& name)
{
    // The root's path is the marker "///", and joining onto it would give "////name". Below
    // "/docs" the name "new" gives "/docs/new".
    if (parent_path == ROOT_ITEM_PATH)
        return QLatin1Char('/') + name;
    return parent_path + QLatin1Char('/') + name;
}

std::unique_ptr<QStandardItem> ItemBuilders::list_copy(const QStandardItem& tree_item)
{
    // Reading through data() turns derived values into stored ones, so the copy is a snapshot that
    // later changes to the tree item do not reach. Origin and target path are not carried over.
    auto item = std::make_unique<QStandardItem>(tree_item.icon(), tree_item.text());
    item->setData(tree_item.data(ItemKindRole), ItemKindRole);
    item->setData(tree_item.data(ItemPathRole), ItemPathRole);
    item->setData(tree_item.data(ItemTipRole), ItemTipRole);
    return item;
}
