#include "EventsHandler.h"
#include "Ui_MainWindow.h"

#include "Predefined.h"

#include <QListView>
#include <QTreeView>

void Ui_MainWindow::setupUi(QMainWindow* MainWindow)
{
    window_ = MainWindow;
    MainWindow->resize(1024, 768);
    events_handler = new EventsHandler(MainWindow, this);
    splitter = new QSplitter(Qt::Horizontal, MainWindow);
    splitter->addWidget(new QTreeView());
    splitter->addWidget(new QListView());
    MainWindow->setCentralWidget(splitter);
    statusbar = new QStatusBar(MainWindow);
    MainWindow->setStatusBar(statusbar);
    update_ui_state(MainWindow);
}

void Ui_MainWindow::update_ui_state(QMainWindow* MainWindow)
{
    QMainWindow* target = MainWindow ? MainWindow : window_;
    target->setWindowTitle(QString::fromUtf8(MAIN_TITLE.data(), static_cast<qsizetype>(MAIN_TITLE.size())) + " " +
                           QString::fromStdString(VERSION));
}

EventsHandler::EventsHandler(QMainWindow* main_window_, Ui_MainWindow*) : QObject(main_window_), main_window(main_window_)
{
}

void EventsHandler::set_changes_state(bool has_changes_now)
{
    has_changes = has_changes_now;
    const QString title = main_window->windowTitle();
    if (has_changes_now && !title.endsWith('*'))
        main_window->setWindowTitle(title + " *");
    else if (!has_changes_now && title.endsWith('*'))
        main_window->setWindowTitle(title.left(title.size() - 2));
}
