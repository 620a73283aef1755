#include "EntryItem.h"

#include "ItemRoles.h"
#include "ItemTips.h"

EntryItem::EntryItem(const QIcon& icon, const QString& name, bool is_folder, const QString& path, bool added)
    : QStandardItem(icon, name), name_(name), path_(path), folder_(is_folder), added_(added)
{
    setData(path, ItemPathRole);
}

QVariant EntryItem::data(int role) const
{
    QVariant stored = QStandardItem::data(role);
    if (stored.isValid())
        return stored;
    switch (role) {
    case ItemKindRole:
        return folder_ ? ITEM_KIND_FOLDER : ITEM_KIND_FILE;
    case ItemOriginRole:
        return added_ ? ITEM_ORIGIN_ADDED : ITEM_ORIGIN_ORIGINAL;
    case ItemTipRole:
        return ItemTips::entry_tip(name_, folder_, path_);
    default:
        return stored;
    }
}
