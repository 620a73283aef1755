#include "HelpWindow.h"

#include <QCoreApplication>
#include <QDir>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>
#include <QWidget>

QPointer<HelpWindow> HelpWindow::_instance;

HelpWindow* HelpWindow::get_instance(QWidget* parent)
{
    if (_instance.isNull() || !_instance->isVisible()) {
        // A hidden window stays with its parent; it is not reused.
        _instance = new HelpWindow(parent);
    } else {
        _instance->activateWindow();
        _instance->raise();
    }
    return _instance.data();
}

void HelpWindow::release_from(QWidget* dying_parent)
{
    // A hidden window would never be shown again; let it go with its parent.
    if (_instance.isNull() || dying_parent == nullptr || _instance->parentWidget() != dying_parent
        || !_instance->isVisible())
        return;
    HelpWindow* window = _instance.data();
    const QRect geometry = window->geometry();
    // setParent hides the window; put it back where it was. Should the new
    // parent itself be going away, the window goes with it and _instance clears.
    window->setParent(dying_parent->parentWidget(), window->windowFlags());
    window->setGeometry(geometry);
    window->show();
}

QString HelpWindow::help_path()
{
    return QDir::toNativeSeparators(
        QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("help/manual.html")));
}

HelpWindow::HelpWindow(QWidget* parent)
    : QMainWindow(parent)
{
    setWindowTitle(QStringLiteral("Tessel Vantor Manual"));
    resize(900, 700);
    setMinimumSize(800, 600);

    auto* central_widget = new QWidget(this);
    setCentralWidget(central_widget);
    auto* layout = new QVBoxLayout(central_widget);
    layout->setContentsMargins(0, 0, 0, 0);

    browser = new QTextBrowser(central_widget);
    browser->setOpenExternalLinks(true);
    layout->addWidget(browser);

    // A missing manual leaves the browser empty; that is not an error.
    browser->setSource(QUrl::fromLocalFile(help_path()));
}
