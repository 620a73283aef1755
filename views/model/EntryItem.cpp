#include "EntryItem.h"

#include "ItemRoles.h"
#include "ItemTips.h"

EntryItem::EntryItem(const QIcon& icon, const QString& name, bool is_folder, const QString& path, bool added)
    : name_(name), path_(path), icon_(icon), folder_(is_folder), added_(added)
{
}

QVariant EntryItem::data(int role) const
{
    QVariant stored = QStandardItem::data(role);
    return stored.isValid() ? stored : derived(role);
}

void EntryItem::multiData(QModelRoleDataSpan roleDataSpan) const
{
    for (QModelRoleData& roleData : roleDataSpan)
        roleData.setData(data(roleData.role()));
}

QVariant EntryItem::derived(int role) const
{
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        return name_;
    case Qt::DecorationRole:
        return icon_;
    case ItemPathRole:
        return path_;
    case ItemKindRole:
        return folder_ ? ITEM_KIND_FOLDER : ITEM_KIND_FILE;
    case ItemOriginRole:
        return added_ ? ITEM_ORIGIN_ADDED : ITEM_ORIGIN_ORIGINAL;
    case ItemTipRole:
        return ItemTips::entry_tip(name_, folder_, path_);
    default:
        return {};
    }
}
