#pragma once

#include "AddWorker.h"
#include "ExtractWorker.h"
#include "OpenWorker.h"
#include "ProgressWindow.h"
#include "SaveWorker.h"

#include <QApplication>
#include <QPushButton>
#include <QSemaphore>
#include <QTest>
#include <QTimer>

#include <atomic>

// Presses Cancel in the visible progress window when a worker reports a text
// containing `marker` for the `nth` time, and holds the worker there until
// the press has been handled on the GUI thread, so the stop lands at exactly
// that point. The worker is found when the command moves it to its thread,
// before the thread starts, so no report is missed.
class CancelAt : public QObject {
public:
    enum class Worker { Open, Add, Save, Extract };

    CancelAt(Worker which, QString marker, int nth = 1) : which_(which), marker_(std::move(marker)), nth_(nth)
    {
        qApp->installEventFilter(this);
    }
    ~CancelAt() override { qApp->removeEventFilter(this); }

    bool pressed() const { return pressed_; }
    // The worker's text at the moment of the press.
    QString text_at_press() const { return text_; }

protected:
    bool eventFilter(QObject* obj, QEvent* ev) override
    {
        if (ev->type() == QEvent::ThreadChange)
            attach(obj);
        return false;
    }

private:
    void attach(QObject* obj)
    {
        const auto on_text = [this](const QString& text) { reached(text); };
        const auto direct = Qt::DirectConnection;
        if (auto* w = qobject_cast<OpenWorker*>(obj); w && which_ == Worker::Open)
            connect(
                w, &OpenWorker::progress_updated, this, [on_text](double, const QString& t) { on_text(t); }, direct);
        if (auto* w = qobject_cast<AddWorker*>(obj); w && which_ == Worker::Add) {
            connect(w, &AddWorker::debug_signal, this, on_text, direct);
            connect(
                w, &AddWorker::progress_updated, this, [on_text](double, const QString& t) { on_text(t); }, direct);
        }
        if (auto* w = qobject_cast<SaveWorker*>(obj); w && which_ == Worker::Save)
            connect(
                w, &SaveWorker::progress_updated, this, [on_text](double, const QString& t) { on_text(t); }, direct);
        if (auto* w = qobject_cast<ExtractWorker*>(obj); w && which_ == Worker::Extract)
            connect(w, &ExtractWorker::status_updated, this, on_text, direct);
    }

    // On the worker's thread.
    void reached(const QString& text)
    {
        if (fired_ || !text.contains(marker_) || ++count_ < nth_)
            return;
        fired_ = true;
        text_ = text;
        QSemaphore done;
        QMetaObject::invokeMethod(
            this, [this, &done] { press_when_shown(&done); }, Qt::QueuedConnection);
        if (!done.tryAcquire(1, 60000))
            qWarning("Cancel was not pressed within a minute");
    }

    // On the GUI thread: the window may not be up yet when the report comes.
    void press_when_shown(QSemaphore* done)
    {
        ProgressWindow* shown = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* win = qobject_cast<ProgressWindow*>(w); win && win->isVisible())
                shown = win;
        }
        if (!shown) {
            QTimer::singleShot(5, this, [this, done] { press_when_shown(done); });
            return;
        }
        QTest::mouseClick(shown->cancel_button, Qt::LeftButton);
        pressed_ = true;
        done->release();
    }

    Worker which_;
    QString marker_;
    int nth_;
    std::atomic_int count_{0};
    std::atomic_bool fired_{false};
    std::atomic_bool pressed_{false};
    QString text_;
};
