#pragma once

#include <QMainWindow>
#include <QPointer>
#include <QString>

class QTextBrowser;

// The user manual (help/manual.html beside the program) in a read-only
// browser. Callers never construct it: they ask get_instance and show the
// result. Closing only hides the window; the next request makes a fresh one.
class HelpWindow : public QMainWindow {
    Q_OBJECT

public:
    // The visible window is raised and returned; otherwise a new window is
    // made with `parent` (ignored when the visible one is reused).
    static HelpWindow* get_instance(QWidget* parent = nullptr);

    // A parent about to be destroyed hands the current window, when it is
    // shown, over to its own parent (or to none), so the manual stays open.
    static void release_from(QWidget* dying_parent);

    // <program dir>/help/manual.html
    static QString help_path();

    QTextBrowser* browser = nullptr;

private:
    explicit HelpWindow(QWidget* parent = nullptr);

    // Cleared by Qt when the window is destroyed, so it can never dangle.
    static QPointer<HelpWindow> _instance;
};
