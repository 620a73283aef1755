#pragma once

#include <QList>
#include <QStandardItem>

// Removing many rows of one item at once.
class ItemRows {
public:
    // Removes the rows of `parent` named in `rows` (any order; repeats and
    // rows out of range are ignored), highest first and each run of
    // consecutive rows in one call: deleting a selection of thousands of rows
    // costs a few model changes, not one per row. A null parent removes nothing.
    static void remove_rows(QStandardItem* parent, QList<int> rows);
};
