#pragma once

#include "OpenInfo.h"
#include "OpenItemRecord.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <span>
#include <vector>

struct IsoListingNode;

// Reads a large image on its own thread and sends the GUI thread a root
// record and then one record per entry, parents before children.
class OpenWorker : public QObject {
    Q_OBJECT
public:
    explicit OpenWorker(OpenInfo open_info);

    const OpenInfo open_info;
    std::atomic_bool should_stop{false};

public slots:
    void open_iso();
    // Call directly from the GUI thread: this thread's event loop is busy with the run.
    void cancel();

signals:
    void progress_updated(double percentage, const QString& text);
    void open_completed();
    void open_error(const QString& text);
    void item_created(const OpenItemRecord& record);

private:
    // Sends the records of `items` and below, letting each folder's listing go once it is sent.
    // Returns false when a stop was seen: the walk then ends at every level.
    bool process_items(std::span<IsoListingNode> items, const QString& parent_path);

    int total_items_ = 0;
    int processed_ = 0;
};
