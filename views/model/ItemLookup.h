#pragma once

#include <QList>
#include <QModelIndexList>
#include <QStandardItem>
#include <QStandardItemModel>
#include <QString>

// Finding items of the image tree by their roles. Nothing is indexed: every
// search walks the tree from the root item.
class ItemLookup {
public:
    // Every item whose `role` equals `value` exactly (letter case included),
    // depth first from the root item: an item before its children, its
    // children before its next sibling. An empty model gives no hits.
    static QModelIndexList find_by_role(const QStandardItemModel& model, int role, const QString& value);
    // The first of those hits, or nullptr.
    static QStandardItem* first_by_role(const QStandardItemModel& model, int role, const QString& value);

    // The direct children of `parent` whose `role` equals `value` exactly.
    static QList<QStandardItem*> children_by_role(const QStandardItem* parent, int role, const QString& value);
    // The first of those, or nullptr.
    static QStandardItem* first_child_by_role(const QStandardItem* parent, int role, const QString& value);

    // The sibling-name rule: true when a direct child's text equals `name`
    // once both are lower-cased. Kinds are not compared.
    static bool check_name_exists(const QStandardItem* parent, const QString& name);
};
