#pragma once

#include <QMainWindow>
#include <QSplitter>
#include <QStatusBar>

class EventsHandler;

// A minimal form used only while the views, dialogs or workers are not yet
// part of the build: two panes, a status bar and the title.
class Ui_MainWindow {
public:
    Ui_MainWindow() = default;
    Ui_MainWindow(const Ui_MainWindow&) = delete;
    Ui_MainWindow& operator=(const Ui_MainWindow&) = delete;

    void setupUi(QMainWindow* MainWindow);
    void update_ui_state(QMainWindow* MainWindow = nullptr);

    QSplitter* splitter = nullptr;
    QStatusBar* statusbar = nullptr;
    EventsHandler* events_handler = nullptr;

private:
    QMainWindow* window_ = nullptr;
};
