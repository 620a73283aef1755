#pragma once

#include "Ui_MainWindow.h"

#include <QMainWindow>

// The one main window: the Qt main window carrying the form, whose widgets and
// command handler become members of the window itself.
class MyMainWindow : public QMainWindow, public Ui_MainWindow {
    Q_OBJECT
public:
    explicit MyMainWindow(QWidget* parent = nullptr);
};
