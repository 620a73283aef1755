// Times the Add Folder command on a folder of many files: the walk, the add worker and the GUI
// thread's placing of every item, until the tree holds them all.
// Usage: batch_add_bench FOLDER [RUNS]
#include "BenchSupport.h"
#include "MainWindowFixture.h"

#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

int main(int argc, char** argv)
{
    bench::prefer_offscreen();
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s FOLDER [RUNS]\n", argv[0]);
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    std::vector<double> seconds;
    for (int i = 0; i < runs; ++i) {
        TestWindow w;
        w.show();
        w.events_handler->toolbar_create_click();
        IsoInfoWindow* properties = fixture::properties_window();
        if (!properties) {
            std::fprintf(stderr, "no properties window\n");
            return 1;
        }
        properties->ok_button->click();
        w.prompts->directory("Select Folder", folder);
        QElapsedTimer timer;
        timer.start();
        w.events_handler->toolbar_addfolder_click();
        const double s = timer.nsecsElapsed() / 1e9;
        if (!w.prompts->ok() || !w.treeView->root_item) {
            std::fprintf(stderr, "add failed: %s\n", qPrintable(w.prompts->report()));
            return 1;
        }
        seconds.push_back(s);
        std::printf("run %d: %.2f s, %d entries\n", i + 1, s, bench::count_items(w.treeView->root_item));
    }
    std::sort(seconds.begin(), seconds.end());
    std::printf("median: %.2f s\n", seconds[seconds.size() / 2]);
    return 0;
}
