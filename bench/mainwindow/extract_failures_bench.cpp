// Extracts the ROOT of a large image into a folder where every item fails (its
// path runs through a regular file) and measures what the user waits for: the
// GUI thread's longest stall between two ticks of a 5 ms timer during the run,
// the size of the summary box the run ends with and the time it takes to show,
// and the error lines written to the log.
// Usage: extract_failures_bench IMAGE
#include "BenchSupport.h"
#include "MainWindowFixture.h"

#include "LogSetup.h"
#include "QtPromptService.h"

#include <QElapsedTimer>
#include <QMessageBox>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>

namespace {

std::size_t error_lines_below(const QString& dir)
{
    std::size_t n = 0;
    for (const QString& name : QDir(dir).entryList({"app.log*"}, QDir::Files)) {
        std::ifstream in((dir + "/" + name).toStdString());
        for (std::string line; std::getline(in, line);)
            n += line.find(" - ERROR - ") != std::string::npos;
    }
    return n;
}

} // namespace

int main(int argc, char** argv)
{
    bench::prefer_offscreen();
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s IMAGE\n", argv[0]);
        return 2;
    }
    QTemporaryDir work;
    const QString log_dir = QString::fromStdString(setup_logging_in(work.path().toStdString()).value_or(""));
    fixture::write_file(work.path() + "/blocker", "a file, not a folder");
    const QString target = work.path() + "/blocker/out";

    TestWindow w;
    w.show();
    w.prompts->open_file("Select ISO File", QString::fromLocal8Bit(argv[1]));
    w.events_handler->toolbar_open_click();
    if (!w.prompts->ok() || !w.treeView->root_item) {
        std::fprintf(stderr, "open failed: %s\n", qPrintable(w.prompts->report()));
        return 1;
    }
    const int entries = bench::count_items(w.treeView->root_item);
    w.treeView->setCurrentIndex(w.treeView->model->indexFromItem(w.treeView->root_item));
    w.prompts->directory("Select Extract Directory", target).warning("Warning");

    QElapsedTimer clock;
    qint64 last_tick = 0;
    qint64 longest_stall = 0;
    QTimer ticker;
    ticker.setInterval(5);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        longest_stall = std::max(longest_stall, now - last_tick);
        last_tick = now;
    });
    clock.start();
    ticker.start();
    w.events_handler->toolbar_extract_click();
    const qint64 start_ms = clock.elapsed();
    while (w.events_handler->extract_thread != nullptr)
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    const double run_seconds = clock.elapsed() / 1e3;
    ticker.stop();

    const auto* shown = w.prompts->find("Warning");
    if (!shown) {
        std::fprintf(stderr, "no summary box\n");
        return 1;
    }
    // The box as the program would show it: the summary, and the failures in its details area.
    const qsizetype blank = shown->text.indexOf("\n\n");
    QElapsedTimer box_clock;
    box_clock.start();
    const std::unique_ptr<QMessageBox> fitted =
        QtPromptService::message_box(QMessageBox::Warning, &w, "Warning", shown->text.left(blank), QMessageBox::Ok,
                                     QMessageBox::NoButton, blank < 0 ? QString() : shown->text.mid(blank + 2));
    QMessageBox& box = *fitted;
    box.show();
    QApplication::processEvents();
    const double box_seconds = box_clock.nsecsElapsed() / 1e9;
    std::printf("entries: %d\nrun: %.2f s\nstarting it (records made on the GUI thread): %lld ms\n"
                "longest GUI stall during the run: %lld ms\n",
                entries, run_seconds, static_cast<long long>(start_ms), static_cast<long long>(longest_stall));
    std::printf("summary box: %d lines, %dx%d px, shown in %.2f s\n", int(box.text().count('\n')) + 1,
                box.frameGeometry().width(), box.frameGeometry().height(), box_seconds);
    std::printf("error lines in the log: %zu\n", error_lines_below(log_dir));
    return 0;
}
