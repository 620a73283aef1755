#pragma once

// Helpers for the view tests: a window that carries a command sink, a
// watcher that answers message boxes, synthetic drag events and a capture of
// the log lines written to standard output.
#include "ViewCommandHost.h"
#include "ViewCommandSink.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFile>
#include <QMessageBox>
#include <QMimeData>
#include <QTemporaryFile>
#include <QTimer>
#include <QUrl>
#include <QWidget>

#include <cstdio>
#include <memory>
#include <unistd.h>

// A top-level window with a command handler that counts the marks it gets.
class HostWindow : public QWidget, public ViewCommandHost, public ViewCommandSink {
public:
    ViewCommandSink* view_command_sink() const override { return const_cast<HostWindow*>(this); }
    void set_changes_state(bool has_changes) override
    {
        ++marks;
        last_mark = has_changes;
    }
    int marks = 0;
    bool last_mark = false;
};

// Answers every message box that opens while it lives, noting what it showed.
class BoxWatcher {
public:
    struct Box {
        QMessageBox::Icon icon;
        QString title;
        QString text;
        QWidget* parent;
    };

    BoxWatcher()
    {
        timer_.setInterval(5);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || box->property("tv_seen").toBool())
                return;
            box->setProperty("tv_seen", true);
            boxes.append({box->icon(), box->windowTitle(), box->text(), box->parentWidget()});
            box->done(QMessageBox::Ok);
        });
        timer_.start();
    }

    QList<Box> boxes;

private:
    QTimer timer_;
};

// Collects what is written to standard output (the log's console copy).
class StdoutCapture {
public:
    StdoutCapture()
    {
        file_.open();
        std::fflush(stdout);
        saved_ = ::dup(1);
        ::dup2(file_.handle(), 1);
    }
    ~StdoutCapture() { restore(); }

    QString text()
    {
        restore();
        QFile in(file_.fileName());
        in.open(QIODevice::ReadOnly);
        return QString::fromUtf8(in.readAll());
    }

private:
    void restore()
    {
        if (saved_ < 0)
            return;
        std::fflush(stdout);
        ::dup2(saved_, 1);
        ::close(saved_);
        saved_ = -1;
    }
    QTemporaryFile file_;
    int saved_ = -1;
};

inline std::unique_ptr<QMimeData> url_data(const QStringList& paths)
{
    auto mime = std::make_unique<QMimeData>();
    QList<QUrl> urls;
    for (const QString& p : paths)
        urls << (p.contains(QLatin1String("://")) ? QUrl(p) : QUrl::fromLocalFile(p));
    mime->setUrls(urls);
    return mime;
}

inline std::unique_ptr<QMimeData> text_data()
{
    auto mime = std::make_unique<QMimeData>();
    mime->setText(QStringLiteral("just text"));
    return mime;
}

struct DragResult {
    bool accepted;
    Qt::DropAction action;
};

// One drag over a view's viewport, as the window system delivers it: an
// enter first (which makes the viewport the drag's target when accepted),
// then moves, then a drop or a leave.
class DragSession {
public:
    DragSession(QAbstractItemView* view, const QMimeData* mime, Qt::KeyboardModifiers mods = Qt::NoModifier)
        : view_(view), mime_(mime), mods_(mods)
    {
    }
    ~DragSession()
    {
        if (entered_ && !ended_) {
            QDragLeaveEvent leave;
            QApplication::sendEvent(view_->viewport(), &leave);
        }
    }

    DragResult enter(const QPoint& pos)
    {
        entered_ = true;
        QDragEnterEvent event(pos, Qt::CopyAction | Qt::MoveAction, mime_, Qt::LeftButton, mods_);
        event.setDropAction(Qt::MoveAction);
        event.setAccepted(false);
        QApplication::sendEvent(view_->viewport(), &event);
        return {event.isAccepted(), event.dropAction()};
    }

    DragResult move(const QPoint& pos)
    {
        QDragMoveEvent event(pos, Qt::CopyAction | Qt::MoveAction, mime_, Qt::LeftButton, mods_);
        event.setDropAction(Qt::MoveAction);
        event.setAccepted(true); // so that a refusal shows as a change
        QApplication::sendEvent(view_->viewport(), &event);
        return {event.isAccepted(), event.dropAction()};
    }

    DragResult drop(const QPoint& pos)
    {
        ended_ = true;
        QDropEvent event(QPointF(pos), Qt::CopyAction | Qt::MoveAction, mime_, Qt::LeftButton, mods_);
        event.setDropAction(Qt::MoveAction);
        event.setAccepted(false);
        QApplication::sendEvent(view_->viewport(), &event);
        return {event.isAccepted(), event.dropAction()};
    }

private:
    QAbstractItemView* view_;
    const QMimeData* mime_;
    Qt::KeyboardModifiers mods_;
    bool entered_ = false;
    bool ended_ = false;
};

// Enter, move and drop at one position; the drop's result.
inline DragResult drop_at(QAbstractItemView* view, const QPoint& pos, const QMimeData* mime,
                          Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    DragSession drag(view, mime, mods);
    drag.enter(pos);
    drag.move(pos);
    return drag.drop(pos);
}
