#include "ScreenFit.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <algorithm>

namespace {

// One axis: the length cut to the room but not below its minimum, the start
// moved so that the whole length lies in the room; a length larger than the
// room starts where the room does.
void fit_axis(int& start, int& length, int minimum, int room_start, int room_length)
{
    length = std::max(std::min(length, room_length), minimum);
    start = std::max(std::min(start, room_start + room_length - length), room_start);
}

QMargins frame_margins_of(const QWidget* window)
{
    const QRect frame = window->frameGeometry();
    const QRect client = window->geometry();
    return {client.left() - frame.left(), client.top() - frame.top(), frame.right() - client.right(),
            frame.bottom() - client.bottom()};
}

bool is_framed_window(const QWidget* widget)
{
    if (!widget->isWindow())
        return false;
    const Qt::WindowType type = widget->windowType();
    return type == Qt::Window || type == Qt::Dialog;
}

QScreen* screen_of(const QWidget* window)
{
    if (QScreen* at = QGuiApplication::screenAt(window->frameGeometry().center()))
        return at;
    if (const QWidget* parent = window->parentWidget())
        return parent->window()->screen();
    return window->screen();
}

} // namespace

QRect ScreenFit::fitted(const QRect& frame, const QSize& minimum, const QRect& available)
{
    int x = frame.x();
    int y = frame.y();
    int width = frame.width();
    int height = frame.height();
    fit_axis(x, width, minimum.width(), available.x(), available.width());
    fit_axis(y, height, minimum.height(), available.y(), available.height());
    return {x, y, width, height};
}

void ScreenFit::fit(QWidget* window, const QMargins& margins, bool may_move)
{
    const QScreen* screen = screen_of(window);
    if (!screen)
        return;
    const QRect frame = window->geometry().marginsAdded(margins);
    const QSize minimum = window->minimumSize().grownBy(margins);
    const QRect target = fitted(frame, minimum, screen->availableGeometry());
    if (target == frame)
        return;
    if (may_move)
        window->setGeometry(target.marginsRemoved(margins));
    else if (target.size() != frame.size())
        window->resize(target.size().shrunkBy(margins));
}

void ScreenFit::watch_application()
{
    // Goes with the application; a later application gets a watcher of its own.
    static QPointer<ScreenFit> watcher;
    if (watcher || !qApp)
        return;
    watcher = new ScreenFit(qApp);
    qApp->installEventFilter(watcher);
}

bool ScreenFit::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Show && watched->isWidgetType()) {
        auto* widget = static_cast<QWidget*>(watched);
        if (is_framed_window(widget))
            on_show(widget);
    } else if (event->type() == QEvent::Expose && watched->isWindowType()) {
        auto* handle = static_cast<QWindow*>(watched);
        if (awaiting_frame_.contains(handle) && handle->isExposed())
            on_exposed(handle);
    }
    return false;
}

void ScreenFit::on_show(QWidget* window)
{
    // Before the window is mapped its own frame is unknown; a parent that is
    // up shows what the window manager puts around a window.
    QMargins guess;
    if (const QWidget* parent = window->parentWidget(); parent && parent->window()->isVisible())
        guess = frame_margins_of(parent->window());
    // A window the program has not placed is placed after this, by Qt (a
    // dialog over its parent) or by the window manager: it only gets a size
    // that can fit.
    fit(window, guess, window->testAttribute(Qt::WA_Moved));
    // Windows gone before they were exposed leave their entries behind.
    awaiting_frame_.removeIf([](const auto& entry) { return entry.value().isNull(); });
    if (QWindow* handle = window->windowHandle())
        awaiting_frame_.insert(handle, window);
}

void ScreenFit::on_exposed(QWindow* handle)
{
    const QPointer<QWidget> window = awaiting_frame_.take(handle);
    if (window && window->isVisible())
        fit(window, frame_margins_of(window));
}
