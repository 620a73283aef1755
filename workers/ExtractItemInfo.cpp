#include "ExtractItemInfo.h"

#include "ItemRoles.h"
#include "QtStd.h"

#include <QStandardItem>
#include <QStringList>

#include <filesystem>
#include <system_error>

ExtractItemInfo ExtractItemInfo::from_tree_item(const QStandardItem* item, const QStandardItem* root_item,
                                                const QStandardItem* base_item)
{
    ExtractItemInfo info;
    info.is_added = item->data(ItemOriginRole).toString() == ITEM_ORIGIN_ADDED;
    info.path = item->data(ItemPathRole).toString();

    const QStandardItem* stop_item = base_item != nullptr ? base_item : root_item;
    QStringList names;
    for (const QStandardItem* current = item; current != nullptr && current != stop_item; current = current->parent()) {
        names.prepend(current->text());
    }
    info.relative_path = names.join(QLatin1Char('/'));
    info.base_path = base_item != nullptr ? base_item->data(ItemPathRole).toString() : QString();
    info.name = item->text();
    info.type = item->data(ItemKindRole).toString();
    if (info.is_added) {
        std::error_code ignored;
        info.is_created = !std::filesystem::exists(std::filesystem::symlink_status(qtstd::to_path(info.path), ignored));
    }
    return info;
}
