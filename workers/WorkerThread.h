#pragma once

#include <QObject>
#include <QThread>

// Wiring of one background run: a parentless worker is moved to a new thread
// of its own, its entry operation runs from the thread's `started` signal,
// and worker and thread are both released after the thread's `finished`.
//
//     auto* worker = new SaveWorker(handler, info);
//     QThread* thread = wire_worker_thread(worker, &SaveWorker::save);
//     connect(worker, &SaveWorker::save_completed, thread, &QThread::quit);
//     connect(window, &ProgressWindow::operation_cancelled, worker, &SaveWorker::cancel,
//             Qt::DirectConnection);  // the worker's own event loop is busy with the run
//     thread->start();
//
// The caller still quits the thread when the run ends (on the result, error
// or cancel signals); the entry operation returns to an idle event loop, so
// the quit takes effect at once. Hold the worker through a QPointer if it is
// needed after the run: it is gone once the thread has finished.
template <class Worker>
QThread* wire_worker_thread(Worker* worker, void (Worker::*entry)())
{
    // Parentless on purpose: a parent could destroy a running thread. It is
    // released by deleteLater once it has finished.
    auto* thread = new QThread();
    worker->moveToThread(thread);
    QObject::connect(thread, &QThread::started, worker, entry);
    // The worker lives in the finished thread; Qt deletes it as the thread ends.
    QObject::connect(thread, &QThread::finished, worker, &QObject::deleteLater);
    QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    return thread;
}
