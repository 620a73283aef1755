#pragma once

#include "ViewCommandHost.h"

#include <QMainWindow>

class AnimatedToolBarButton;
class EventsHandler;
class ExtListView;
class ExtTreeView;
class QAction;
class QHBoxLayout;
class QItemSelection;
class QMenuBar;
class QSplitter;
class QStatusBar;
class QToolBar;
class QWidget;

// The main window's form. The window class derives from QMainWindow and from
// this, so the window and its form are one object: setupUi stores every
// widget, action and the command handler as members of that object.
class Ui_MainWindow : public ViewCommandHost {
public:
    Ui_MainWindow() = default;
    Ui_MainWindow(const Ui_MainWindow&) = delete;
    Ui_MainWindow& operator=(const Ui_MainWindow&) = delete;

    void setupUi(QMainWindow* MainWindow);
    // Sets the plain title; a modified mark present at the moment goes.
    void update_ui_state(QMainWindow* MainWindow = nullptr);
    void handle_tree_selection_changed(const QItemSelection& selected, const QItemSelection& deselected);

    // The views reach the command handler through their window.
    ViewCommandSink* view_command_sink() const override;

    EventsHandler* events_handler = nullptr;
    QWidget* centralwidget = nullptr;
    QHBoxLayout* horizontalLayout_2 = nullptr;
    QWidget* widget = nullptr;
    QHBoxLayout* horizontalLayout = nullptr;
    QSplitter* splitter = nullptr;
    ExtTreeView* treeView = nullptr;
    ExtListView* listView = nullptr;
    QMenuBar* menubar = nullptr;
    QStatusBar* statusbar = nullptr;
    QToolBar* toolBar = nullptr;

    AnimatedToolBarButton* createButton = nullptr;
    AnimatedToolBarButton* openButton = nullptr;
    AnimatedToolBarButton* saveButton = nullptr;
    AnimatedToolBarButton* closeButton = nullptr;
    AnimatedToolBarButton* extractButton = nullptr;
    AnimatedToolBarButton* addfileButton = nullptr;
    AnimatedToolBarButton* addfolderButton = nullptr;
    AnimatedToolBarButton* createfolderButton = nullptr;
    AnimatedToolBarButton* deleteButton = nullptr;
    AnimatedToolBarButton* settingsButton = nullptr;
    AnimatedToolBarButton* aboutButton = nullptr;

    QAction* actionCreate = nullptr;
    QAction* actionOpen = nullptr;
    QAction* actionSave = nullptr;
    QAction* actionSaveAs = nullptr;
    QAction* actionDelete = nullptr;
    QAction* actionSettings = nullptr;

private:
    QMainWindow* window_ = nullptr;
};
