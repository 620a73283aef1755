#pragma once

// What the window benchmarks share: the offscreen platform unless one is chosen, and counting items.
#include <QByteArray>
#include <QStandardItem>
#include <QtGlobal>

namespace bench {

inline void prefer_offscreen()
{
    if (qgetenv("QT_QPA_PLATFORM").isEmpty())
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

inline int count_items(const QStandardItem* item)
{
    int n = item->rowCount();
    for (int r = 0; r < item->rowCount(); ++r)
        n += count_items(item->child(r));
    return n;
}

}  // namespace bench
