#include "Ui_MainWindow.h"

#include "AnimatedToolBarButton.h"
#include "EventsHandler.h"
#include "ExtListView.h"
#include "ExtTreeView.h"
#include "Predefined.h"
#include "Resources_rc.h"
#include "SVGIcons.h"
#include "ScreenFit.h"

#include <QAction>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QKeySequence>
#include <QLocale>
#include <QMenuBar>
#include <QSplitter>
#include <QStatusBar>
#include <QToolBar>

#include <functional>

namespace {

const char* const TOOLBAR_STYLE = "\n"
                                  "            QToolBar {\n"
                                  "                border: none;\n"
                                  "                spacing: 4px;\n"
                                  "                padding: 2px;\n"
                                  "            }\n"
                                  "        ";

AnimatedToolBarButton* make_button(const char* icon_key, const QString& caption, const QString& tool_tip)
{
    auto* button = new AnimatedToolBarButton(ICONS.value(icon_key), caption);
    button->current_animation_type = AnimationState::PULSE;
    button->setToolTip(tool_tip);
    return button;
}

}  // namespace

void Ui_MainWindow::setupUi(QMainWindow* MainWindow)
{
    window_ = MainWindow;
    // The window icon and the root item's icon come from the compiled-in bundle.
    load_resources_rc();

    if (MainWindow->objectName().isEmpty())
        MainWindow->setObjectName("MainWindow");
    MainWindow->resize(1024, 768);
    MainWindow->setMinimumSize(800, 600);
    // This window and every window and box opened from it stay on the screen.
    ScreenFit::watch_application();

    events_handler = new EventsHandler(MainWindow, this);

    MainWindow->setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
    MainWindow->setToolButtonStyle(Qt::ToolButtonFollowStyle);

    centralwidget = new QWidget(MainWindow);
    centralwidget->setObjectName("centralwidget");
    horizontalLayout_2 = new QHBoxLayout(centralwidget);
    horizontalLayout_2->setObjectName("horizontalLayout_2");
    horizontalLayout_2->setSpacing(6);
    horizontalLayout_2->setSizeConstraint(QLayout::SetMaximumSize);
    horizontalLayout_2->setContentsMargins(2, 2, 2, 2);
    widget = new QWidget(centralwidget);
    widget->setObjectName("widget");
    widget->setLayoutDirection(Qt::LeftToRight);
    horizontalLayout = new QHBoxLayout(widget);
    horizontalLayout->setObjectName("horizontalLayout");
    horizontalLayout->setSpacing(2);
    horizontalLayout->setContentsMargins(2, 2, 2, 2);
    splitter = new QSplitter(widget);
    splitter->setObjectName("splitter");
    splitter->setOrientation(Qt::Horizontal);
    splitter->setMinimumSize(100, 100);

    treeView = new ExtTreeView();
    listView = new ExtListView(treeView);
    splitter->addWidget(treeView);
    splitter->addWidget(listView);
    treeView->setObjectName("treeView");
    treeView->setMinimumSize(0, 0);
    listView->setObjectName("listView");
    listView->setMinimumSize(0, 0);

    horizontalLayout->addWidget(splitter);
    horizontalLayout_2->addWidget(widget);
    MainWindow->setCentralWidget(centralwidget);

    menubar = new QMenuBar(MainWindow);
    menubar->setObjectName("menubar");
    menubar->setGeometry(0, 0, 1024, 33);
    MainWindow->setMenuBar(menubar);
    statusbar = new QStatusBar(MainWindow);
    statusbar->setObjectName("statusbar");
    MainWindow->setStatusBar(statusbar);

    toolBar = new QToolBar(MainWindow);
    toolBar->setObjectName("toolBar");
    toolBar->setIconSize(QSize(48, 48));
    toolBar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    MainWindow->addToolBar(Qt::TopToolBarArea, toolBar);
    toolBar->setStyleSheet(TOOLBAR_STYLE);

    createButton = make_button("new_iso", "Create", "Create a New ISO File");
    openButton = make_button("open_iso", "Open", "Open an Existing ISO File");
    saveButton = make_button("save_iso", "Save", "Save the ISO File");
    saveButton->setEnabled(false);
    closeButton = make_button("close_iso", "Close", "Close the ISO File");
    closeButton->setEnabled(false);
    extractButton = make_button("extract", "Extract...", "Extract File/Folder from ISO");
    addfileButton = make_button("add_file", "Add Files", "Add Files to ISO");
    addfolderButton = make_button("add_folder", "Add Folder", "Add Folder to ISO");
    createfolderButton = make_button("create_folder", "Create Folder", "Create a Folder to ISO");
    deleteButton = make_button("delete", "Delete", "Delete Files/Folders");
    settingsButton = make_button("properties", "Properties", "Configure ISO Properties");
    aboutButton = make_button("about", "About", "About Tessel Vantor");

    toolBar->addWidget(createButton);
    toolBar->addWidget(openButton);
    toolBar->addWidget(saveButton);
    toolBar->addWidget(closeButton);
    toolBar->addSeparator();
    toolBar->addWidget(extractButton);
    toolBar->addSeparator();
    toolBar->addWidget(addfileButton);
    toolBar->addWidget(addfolderButton);
    toolBar->addWidget(createfolderButton);
    toolBar->addWidget(deleteButton);
    toolBar->addWidget(settingsButton);
    toolBar->addSeparator();
    toolBar->addWidget(aboutButton);

    EventsHandler* h = events_handler;
    QObject::connect(aboutButton, &QToolButton::clicked, h, [h] { h->toolbar_about_click(); });
    QObject::connect(createButton, &QToolButton::clicked, h, [h] { h->toolbar_create_click(); });
    QObject::connect(openButton, &QToolButton::clicked, h, [h] { h->toolbar_open_click(); });
    QObject::connect(saveButton, &QToolButton::clicked, h, [h] { h->toolbar_save_click(); });
    QObject::connect(closeButton, &QToolButton::clicked, h, [h] { h->toolbar_close_click(); });
    QObject::connect(extractButton, &QToolButton::clicked, h, [h] { h->toolbar_extract_click(); });
    QObject::connect(addfileButton, &QToolButton::clicked, h, [h] { h->toolbar_addfile_click(); });
    QObject::connect(addfolderButton, &QToolButton::clicked, h, [h] { h->toolbar_addfolder_click(); });
    QObject::connect(createfolderButton, &QToolButton::clicked, h, [h] { h->toolbar_createfolder_click(); });
    QObject::connect(deleteButton, &QToolButton::clicked, h, [h] { h->toolbar_delete_click(); });
    QObject::connect(settingsButton, &QToolButton::clicked, h, [h] { h->toolbar_settings_click(); });

    auto make_action = [&](const char* name, std::function<void()> command, const QKeySequence& shortcut) {
        auto* action = new QAction(MainWindow);
        action->setObjectName(name);
        QObject::connect(action, &QAction::triggered, h, [command] { command(); });
        action->setShortcut(shortcut);
        return action;
    };
    actionCreate = make_action("actionCreate", [h] { h->toolbar_create_click(); }, QKeySequence::New);
    actionOpen = make_action("actionOpen", [h] { h->toolbar_open_click(); }, QKeySequence::Open);
    actionSave = make_action("actionSave", [h] { h->toolbar_save_click(); }, QKeySequence::Save);
    // The same command as Save: it offers Save As itself.
    actionSaveAs = make_action("actionSaveAs", [h] { h->toolbar_save_click(); }, QKeySequence("Ctrl+Shift+S"));
    actionDelete = make_action("actionDelete", [h] { h->toolbar_delete_click(); }, QKeySequence::Delete);
    actionSettings = make_action("actionSettings", [h] { h->toolbar_settings_click(); }, QKeySequence("Alt+Return"));
    MainWindow->addAction(actionCreate);
    MainWindow->addAction(actionOpen);
    MainWindow->addAction(actionSave);
    MainWindow->addAction(actionSaveAs);
    MainWindow->addAction(actionDelete);
    MainWindow->addAction(actionSettings);

    QObject::connect(treeView->selectionModel(), &QItemSelectionModel::selectionChanged, h,
                     [this](const QItemSelection& selected, const QItemSelection& deselected) {
                         handle_tree_selection_changed(selected, deselected);
                     });
    treeView->setMouseTracking(true);
    QObject::connect(treeView->selectionModel(), &QItemSelectionModel::selectionChanged, h,
                     [h] { h->update_button_states(); });
    QObject::connect(listView->selectionModel(), &QItemSelectionModel::selectionChanged, h,
                     [h] { h->update_button_states(); });

    events_handler->initialize_ui_states();
    update_ui_state(MainWindow);
}

void Ui_MainWindow::update_ui_state(QMainWindow* MainWindow)
{
    QMainWindow* target = MainWindow ? MainWindow : window_;
    if (!target)
        return;
    const QString title = QString::fromUtf8(MAIN_TITLE.data(), static_cast<qsizetype>(MAIN_TITLE.size())) + " " +
                          QString::fromStdString(VERSION);
    target->setWindowTitle(QCoreApplication::translate("MainWindow", title.toUtf8().constData()));
}

void Ui_MainWindow::handle_tree_selection_changed(const QItemSelection& selected, const QItemSelection&)
{
    const QModelIndexList indexes = selected.indexes();
    if (!indexes.isEmpty())
        listView->update_list_view_from_tree(indexes.first());
}

ViewCommandSink* Ui_MainWindow::view_command_sink() const
{
    return events_handler;
}
