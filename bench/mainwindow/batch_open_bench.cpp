// Times the Open command on a large image through the batch road: the count,
// the worker's reading and the GUI thread's item building, until the tree is
// complete. Usage: batch_open_bench IMAGE [RUNS]
#include "BenchSupport.h"
#include "MainWindowFixture.h"

#include "ISOHandler.h"

#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

int main(int argc, char** argv)
{
    bench::prefer_offscreen();
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s IMAGE [RUNS]\n", argv[0]);
        return 2;
    }
    const QString image = QString::fromLocal8Bit(argv[1]);
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    {
        // The reading alone, as the count and the worker each do it.
        QElapsedTimer timer;
        timer.start();
        ISOHandler handler;
        handler.open_iso(image.toStdString());
        std::printf("one reading of the image: %.2f s\n", timer.nsecsElapsed() / 1e9);
    }
    return bench::time_command(
        runs, "open",
        [&](TestWindow& w) {
            w.prompts->open_file("Select ISO File", image);
            return true;
        },
        [](TestWindow& w) { w.events_handler->toolbar_open_click(); });
}
