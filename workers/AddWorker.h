#pragma once

#include "AddInfo.h"
#include "AddItemRecord.h"

#include <QObject>
#include <QString>

#include <atomic>

// Hands the entries of a large add to the GUI thread one by one, shallowest
// first. Touches no file, image or item: it only sends records.
class AddWorker : public QObject {
    Q_OBJECT
public:
    explicit AddWorker(AddInfo add_info);

    const AddInfo add_info;
    std::atomic_bool should_stop{false};

    static AddItemRecord make_record(const AddItemInfo& item);

public slots:
    void add_items();
    // Call directly from the GUI thread: this thread's event loop is busy with the run.
    void cancel();

signals:
    void progress_updated(double percentage, const QString& text);
    void item_added(const AddItemRecord& record);
    void add_completed();
    void add_error(const QString& text);
    void debug_signal(const QString& text);

private:
    void send_item(const AddItemInfo& item, int& processed_count);
};
