/*
 * Searches by role either cover the whole model through QStandardItemModel::match or loop over one
 * parent's direct children. The two "first" variants collect every hit before taking one, so they
 * cost a full search. The name check compares text instead of a role and ignores letter case.
 */
#include "ItemLookup.h"

QModelIndexList ItemLookup::find_by_role(const QStandardItemModel& model, int role, const QString& value)
{
    // Without rows there is no valid index to start the match from.
    if (model.rowCount() == 0)
        return {};
    // The -1 lifts match's default limit of one hit.
    return model.match(model.index(0, 0), role, value, -1, Qt::MatchRecursive | Qt::MatchExactly);
}

QStandardItem* ItemLookup::first_by_role(const QStandardItemModel& model, int role, const QString& value)
{
    const QModelIndexList hits = find_by_role(model, role, value);
    return hits.isEmpty() ? nullptr : model.itemFromIndex(hits.first());
}

QList<QStandardItem*> ItemLookup::children_by_role(const QStandardItem* parent, int role, const QString& value)
{
    QList<QStandardItem*> found;
    if (!parent)
        return found;
    for (int row = 0; row < parent->rowCount(); ++row) {
        // child() gives nullptr for a row that holds no item.
        QStandardItem* child = parent->child(row);
        if (child && child->data(role) == QVariant(value))
            found.append(child);
    }
    return found;
}

QStandardItem* ItemLookup::first_child_by_role(const QStandardItem* parent, int role, const QString& value)
{
    const QList<QStandardItem*> found = children_by_role(parent, role, value);
    return found.isEmpty() ? nullptr : found.first();
}

bool ItemLookup::check_name_exists(const QStandardItem* parent, const QString& name)
{
    if (!parent)
        return false;
    // "Readme.TXT" and "README.txt" therefore count as the same name.
    const QString wanted = name.toLower();
    for (int row = 0; row < parent->rowCount(); ++row) {
        const QStandardItem* child = parent->child(row);
        if (child && child->text().toLower() == wanted)
            return true;
    }
    return false;
}
