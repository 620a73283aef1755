#pragma once

// What the window benchmarks share: the offscreen platform unless one is chosen, counting items,
// and timing one command over several runs in fresh windows.
#include "MainWindowFixture.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QStandardItem>
#include <QtGlobal>

#include <algorithm>
#include <cstdio>
#include <vector>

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

// Runs `runs` times in a fresh window: `prepare` untimed (false: give up), then `command` timed until it
// returns. Prints every run with the entries in the tree, then the median; the exit status.
template <class Prepare, class Command>
int time_command(int runs, const char* what, Prepare prepare, Command command)
{
    std::vector<double> seconds;
    for (int i = 0; i < runs; ++i) {
        TestWindow w;
        w.show();
        if (!prepare(w))
            return 1;
        QElapsedTimer timer;
        timer.start();
        command(w);
        const double s = timer.nsecsElapsed() / 1e9;
        if (!w.prompts->ok() || !w.treeView->root_item) {
            std::fprintf(stderr, "%s failed: %s\n", what, qPrintable(w.prompts->report()));
            return 1;
        }
        seconds.push_back(s);
        std::printf("run %d: %.2f s, %d entries\n", i + 1, s, count_items(w.treeView->root_item));
    }
    std::sort(seconds.begin(), seconds.end());
    std::printf("median: %.2f s\n", seconds[seconds.size() / 2]);
    return 0;
}

} // namespace bench
