#pragma once

#include "OpenWorker.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMainWindow>
#include <QThread>

#include <atomic>

// Asks the main window to close at the open worker's first report, and holds the worker
// there until it has been told to stop (or ten seconds have passed), so the request
// always comes while the open is still running, however busy the machine is.
class CloseDuringOpen : public QObject {
public:
    explicit CloseDuringOpen(QMainWindow& window) : window_(window) { qApp->installEventFilter(this); }
    ~CloseDuringOpen() override { qApp->removeEventFilter(this); }

protected:
    bool eventFilter(QObject* obj, QEvent* ev) override
    {
        // The command moves the worker to its thread before it starts it: no report is missed.
        if (auto* worker = qobject_cast<OpenWorker*>(obj); worker && ev->type() == QEvent::ThreadChange)
            connect(
                worker, &OpenWorker::progress_updated, this, [this, worker] { hold(*worker); }, Qt::DirectConnection);
        return false;
    }

private:
    // On the worker's thread.
    void hold(OpenWorker& worker)
    {
        if (asked_.exchange(true))
            return;
        QMetaObject::invokeMethod(&window_, "close", Qt::QueuedConnection);
        QElapsedTimer waited;
        waited.start();
        while (!worker.should_stop && waited.elapsed() < 10000)
            QThread::msleep(5);
    }

    QMainWindow& window_;
    std::atomic_bool asked_{false};
};
