#pragma once

#include <QMainWindow>
#include <QObject>

class Ui_MainWindow;

class EventsHandler : public QObject {
    Q_OBJECT
public:
    EventsHandler(QMainWindow* main_window, Ui_MainWindow* form);
    void set_changes_state(bool has_changes_now);

    QMainWindow* const main_window;
    bool has_changes = false;
};
