/*
 * Works from the highest row down, so a removal never shifts the rows still to be removed.
 */
#include "ItemRows.h"

#include <algorithm>
#include <functional>

void ItemRows::remove_rows(QStandardItem* parent, QList<int> rows)
{
    if (!parent)
        return;
    std::sort(rows.begin(), rows.end(), std::greater<int>());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    const int count = parent->rowCount();
    qsizetype at = 0;
    while (at < rows.size() && rows[at] >= count)
        ++at;
    while (at < rows.size() && rows[at] >= 0) {
        const int last = rows[at];
        // With 6 rows, {7, 2, 4, 3, 4} sorts to 7, 4, 3, 2; 7 is skipped and the rest becomes
        // removeRows(2, 3).
        int first = last;
        while (++at < rows.size() && rows[at] == first - 1)
            --first;
        parent->removeRows(first, last - first + 1);
    }
}
