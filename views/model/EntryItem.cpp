/*
 * Answers an item's roles on demand: a value stored through setData wins, otherwise derived works
 * one out from members that are set only at construction. Both data and multiData follow this one
 * rule.
 */
#include "EntryItem.h"

#include "ItemRoles.h"
#include "ItemTips.h"

EntryItem::EntryItem(const QIcon& icon, const QString& name, bool is_folder, const QString& path, bool added)
    : path_(path), icon_(icon), folder_(is_folder), added_(added)
{
    // Path "/a/b.txt" with name "b.txt" gives a start of 8 - 5 = 3.
    name_in_path_ = !name.isEmpty() && path.endsWith(name);
    if (name_in_path_)
        name_start_ = int(path.size() - name.size());
    else
        name_ = name;
}

QString EntryItem::name() const
{
    return name_in_path_ ? path_.mid(name_start_) : name_;
}

QVariant EntryItem::data(int role) const
{
    QVariant stored = QStandardItem::data(role);
    return stored.isValid() ? stored : derived(role);
}

void EntryItem::multiData(QModelRoleDataSpan roleDataSpan) const
{
    // The base version reads only stored values, so derived roles would come out empty for views
    // that ask this way.
    for (QModelRoleData& roleData : roleDataSpan)
        roleData.setData(data(roleData.role()));
}

QVariant EntryItem::derived(int role) const
{
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        return name();
    case Qt::DecorationRole:
        return icon_;
    case ItemPathRole:
        return path_;
    case ItemKindRole:
        return folder_ ? ITEM_KIND_FOLDER : ITEM_KIND_FILE;
    case ItemOriginRole:
        return added_ ? ITEM_ORIGIN_ADDED : ITEM_ORIGIN_ORIGINAL;
    case ItemTipRole:
        return ItemTips::entry_tip(name(), folder_, path_);
    default:
        return {};
    }
}
