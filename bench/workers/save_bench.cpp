// Saves an opened image the way the Save command does, with one file added from disk, and prints
// the time of the save and the process's peak memory. Not a test: bench/workers/save_bench.sh.
//
//   save_bench IMAGE OUT.iso ADDED_FILE
#include "ISOHandler.h"
#include "SaveWorker.h"

#include <QCoreApplication>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>

namespace {

SaveTreeNode snapshot_of(const std::vector<IsoListingNode>& nodes)
{
    SaveTreeNode folder;
    for (const IsoListingNode& n : nodes) {
        SaveTreeNode node{std::string(n.name()), n.is_dir ? "folder" : "file", n.path, "original", n.path, {}};
        if (n.is_dir)
            node.children = snapshot_of(n.children).children;
        folder.children.push_back(std::move(node));
    }
    return folder;
}

std::string peak_memory()
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0)
            return line;
    return "VmHWM: unknown";
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 4) {
        std::fprintf(stderr, "usage: save_bench IMAGE OUT.iso ADDED_FILE\n");
        return 2;
    }
    ISOHandler handler;
    auto [entries, files, folders] = handler.open_iso(argv[1]);
    SaveTreeNode root = snapshot_of(entries);
    root.type = "folder";
    root.children.push_back(SaveTreeNode{"small", "file", argv[3], "added", "/small", {}});

    SaveInfo info;
    info.output_file = QString::fromLocal8Bit(argv[2]);
    info.tree_data = std::move(root);
    handler.update_iso_formats(); // as the open command does
    info.formats = handler.iso_formats;
    info.has_rr = handler.has_rr;
    info.has_joliet = handler.has_joliet;
    info.has_udf = handler.has_udf;
    info.iso_info = handler.get_iso_info();
    info.original_iso = QString::fromLocal8Bit(argv[1]);
    SaveWorker worker(&handler, info);
    bool ok = false;
    QObject::connect(&worker, &SaveWorker::save_completed, [&ok] { ok = true; });
    QObject::connect(&worker, &SaveWorker::save_error,
                     [](const QString& text) { std::fprintf(stderr, "%s\n", qPrintable(text)); });
    const auto start = std::chrono::steady_clock::now();
    worker.save();
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    std::printf("save %.2f s (%zu files, %zu folders), %s\n", took.count(), files, folders, peak_memory().c_str());
    return ok ? 0 : 1;
}
