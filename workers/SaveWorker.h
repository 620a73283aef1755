#pragma once

#include "SaveInfo.h"

#include <QObject>
#include <QString>

#include <atomic>

class ISOHandler;

// Builds a complete new image from the tree snapshot and writes it over the
// target in one step. The new image is built in a handler of its own and reads
// the files of the opened image straight from it as it is written, so a failed
// or stopped save leaves the command handler with the image it held.
class SaveWorker : public QObject {
    Q_OBJECT
public:
    SaveWorker(ISOHandler* iso_handler, SaveInfo save_info);

    ISOHandler* const iso_handler; // the command handler's; shared, not owned
    const SaveInfo save_info;
    std::atomic_bool should_stop{false};

    // Nodes the walk counts: every node but the root (a folder with an empty iso_path).
    static int _count_items(const SaveTreeNode& tree_data);

public slots:
    void save();
    // Call directly from the GUI thread: this thread's event loop is busy with the run.
    void cancel();

signals:
    void progress_updated(double percentage, const QString& text);
    void save_completed();
    void save_error(const QString& text);
    void reopen_iso(const QString& path);

private:
    void process_node(ISOHandler& builder, const SaveTreeNode& node);
    void process_listed(ISOHandler& builder, IsoListingNode& entry);
    // Adds one node to the new image, without its children.
    void process_item(ISOHandler& builder, const SaveTreeNode& node);
    void replace_output(ISOHandler& builder);

    int total_items_ = 0;
    int current_item_ = 0;
};
