// Times the Add Folder command on a folder of many files: the walk, the add worker and the GUI
// thread's placing of every item, until the tree holds them all.
// Usage: batch_add_bench FOLDER [RUNS]
#include "BenchSupport.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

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
    return bench::time_command(
        runs, "add",
        [&](TestWindow& w) {
            w.events_handler->toolbar_create_click();
            IsoInfoWindow* properties = fixture::properties_window();
            if (!properties) {
                std::fprintf(stderr, "no properties window\n");
                return false;
            }
            properties->ok_button->click();
            w.prompts->directory("Select Folder", folder);
            return true;
        },
        [](TestWindow& w) { w.events_handler->toolbar_addfolder_click(); });
}
