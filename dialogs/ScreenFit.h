#pragma once

#include <QHash>
#include <QMargins>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QSize>

class QWidget;
class QWindow;

// Keeps every window and box of the program wholly on the screen it opens
// on: a size that does not fit the screen's available area is shrunk (never
// below the window's minimum) and the window is moved inside it. Windows that
// fit keep their size and place.
class ScreenFit : public QObject {
    Q_OBJECT

public:
    // The frame rectangle `frame` (decorations included) moved into
    // `available`, its size first cut to the available size but kept at
    // `minimum` or above. A frame larger than the area even at its minimum
    // keeps its top-left corner, title bar and all, on the area.
    static QRect fitted(const QRect& frame, const QSize& minimum, const QRect& available);

    // Fits `window` to the available area of its screen now, with `margins`
    // as the size of its decorations (the window manager's frame); without
    // `may_move` only its size is cut.
    static void fit(QWidget* window, const QMargins& margins, bool may_move = true);

    // Watches the whole application: each top-level window or dialog is
    // fitted as it is shown, with the decorations of its parent's window as
    // the guess for its own, and once more with its own decorations once the
    // window manager has framed it. Later calls do nothing.
    static void watch_application();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    using QObject::QObject;
    void on_show(QWidget* window);
    void on_exposed(QWindow* handle);

    // Shown windows waiting for the window manager's frame.
    QHash<QWindow*, QPointer<QWidget>> awaiting_frame_;
};
