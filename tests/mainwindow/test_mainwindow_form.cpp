// The main window form: toolbar, actions, panes and title right after start-up.
#include "MainWindowFixture.h"

#include "AnimatedToolBarButton.h"
#include "Predefined.h"
#include "ViewCommandHost.h"
#include "ViewCommandSink.h"

#include <QAction>
#include <QItemSelectionModel>
#include <QSplitter>
#include <QToolBar>

class TestMainWindowForm : public QObject {
    Q_OBJECT
private slots:
    void start_up_enables_only_create_open_about();
    void toolbar_buttons_in_order_data();
    void toolbar_buttons_in_order();
    void actions_carry_their_shortcuts_and_stay_enabled();
    void tree_is_left_pane_and_list_right();
    void update_ui_state_removes_the_modified_mark();
    void set_changes_state_marks_once_and_unmarks();
    void key_actions_reach_commands_without_image();
    void delete_key_in_focused_list_asks_before_deleting();
    void views_reach_the_handler_through_their_window();
    void show_error_box_lists_the_solutions();
    void buttons_follow_the_command_state_data();
    void buttons_follow_the_command_state();
};

void TestMainWindowForm::start_up_enables_only_create_open_about()
{
    TestWindow w;
    const QString plain =
        QString::fromUtf8(MAIN_TITLE.data(), MAIN_TITLE.size()) + " " + QString::fromStdString(VERSION);
    QCOMPARE(w.windowTitle(), plain);
    QCOMPARE(w.objectName(), QString("MainWindow"));
    QVERIFY(w.createButton->isEnabled());
    QVERIFY(w.openButton->isEnabled());
    QVERIFY(w.aboutButton->isEnabled());
    for (auto* b : {w.saveButton, w.closeButton, w.extractButton, w.addfileButton, w.addfolderButton,
                    w.createfolderButton, w.deleteButton, w.settingsButton})
        QVERIFY2(!b->isEnabled(), qPrintable(b->text()));
    QCOMPARE(w.size(), QSize(1024, 768));
    QCOMPARE(w.minimumSize(), QSize(800, 600));
    QVERIFY(w.treeView->root_item == nullptr);
    QVERIFY(fixture::status_texts(w).isEmpty());
}

void TestMainWindowForm::toolbar_buttons_in_order_data()
{
    QTest::addColumn<int>("position");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("tip");
    // Positions count the separators after Close, Extract and Properties.
    QTest::newRow("create") << 0 << "Create"
                            << "Create a New ISO File";
    QTest::newRow("open") << 1 << "Open"
                          << "Open an Existing ISO File";
    QTest::newRow("save") << 2 << "Save"
                          << "Save the ISO File";
    QTest::newRow("close") << 3 << "Close"
                           << "Close the ISO File";
    QTest::newRow("extract") << 5 << "Extract..."
                             << "Extract File/Folder from ISO";
    QTest::newRow("addfile") << 7 << "Add Files"
                             << "Add Files to ISO";
    QTest::newRow("addfolder") << 8 << "Add Folder"
                               << "Add Folder to ISO";
    QTest::newRow("createfolder") << 9 << "Create Folder"
                                  << "Create a Folder to ISO";
    QTest::newRow("delete") << 10 << "Delete"
                            << "Delete Files/Folders";
    QTest::newRow("properties") << 11 << "Properties"
                                << "Configure ISO Properties";
    QTest::newRow("about") << 13 << "About"
                           << "About Tessel Vantor";
}

void TestMainWindowForm::toolbar_buttons_in_order()
{
    QFETCH(int, position);
    QFETCH(QString, caption);
    QFETCH(QString, tip);
    TestWindow w;
    const QList<QAction*> actions = w.toolBar->actions();
    QCOMPARE(actions.size(), 14);
    for (int sep : {4, 6, 12})
        QVERIFY(actions[sep]->isSeparator());
    auto* button = qobject_cast<AnimatedToolBarButton*>(w.toolBar->widgetForAction(actions[position]));
    QVERIFY(button);
    QCOMPARE(button->toolTip(), tip);
    QCOMPARE(button->current_animation_type, AnimationState::PULSE);
    QVERIFY(button->objectName().isEmpty());
    QCOMPARE(w.toolBar->iconSize(), QSize(48, 48));
    QCOMPARE(w.toolBar->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
    QCOMPARE(w.toolBar->styleSheet(),
             QString("\n            QToolBar {\n                border: none;\n                spacing: 4px;\n"
                     "                padding: 2px;\n            }\n        "));
    QCOMPARE(button->text(), caption);
}

void TestMainWindowForm::actions_carry_their_shortcuts_and_stay_enabled()
{
    TestWindow w;
    const QList<QAction*> actions = w.actions();
    QCOMPARE(actions.size(), 6);
    const QList<QPair<QAction*, QKeySequence>> expected{
        {w.actionCreate, QKeySequence(QKeySequence::New)},    {w.actionOpen, QKeySequence(QKeySequence::Open)},
        {w.actionSave, QKeySequence(QKeySequence::Save)},     {w.actionSaveAs, QKeySequence("Ctrl+Shift+S")},
        {w.actionDelete, QKeySequence(QKeySequence::Delete)}, {w.actionSettings, QKeySequence("Alt+Return")}};
    for (int i = 0; i < expected.size(); ++i) {
        QCOMPARE(actions[i], expected[i].first);
        QCOMPARE(actions[i]->shortcut(), expected[i].second);
        QVERIFY(actions[i]->isEnabled());
        QVERIFY(actions[i]->text().isEmpty());
    }
}

void TestMainWindowForm::tree_is_left_pane_and_list_right()
{
    TestWindow w;
    QCOMPARE(w.splitter->count(), 2);
    QCOMPARE(w.splitter->widget(0), static_cast<QWidget*>(w.treeView));
    QCOMPARE(w.splitter->widget(1), static_cast<QWidget*>(w.listView));
    QCOMPARE(w.listView->tree_view, w.treeView);
    QVERIFY(w.treeView->hasMouseTracking());
}

void TestMainWindowForm::update_ui_state_removes_the_modified_mark()
{
    TestWindow w;
    const QString plain = w.windowTitle();
    w.events_handler->set_changes_state(true);
    QCOMPARE(w.windowTitle(), plain + " *");
    w.update_ui_state();
    QCOMPARE(w.windowTitle(), plain);
}

void TestMainWindowForm::set_changes_state_marks_once_and_unmarks()
{
    TestWindow w;
    const QString plain = w.windowTitle();
    w.events_handler->set_changes_state(true);
    w.events_handler->set_changes_state(true);
    QCOMPARE(w.windowTitle(), plain + " *");
    QVERIFY(w.saveButton->isEnabled());
    w.events_handler->set_changes_state(false);
    QCOMPARE(w.windowTitle(), plain);
    QVERIFY(!w.saveButton->isEnabled());
    w.events_handler->set_changes_state(false);
    QCOMPARE(w.windowTitle(), plain);
}

void TestMainWindowForm::key_actions_reach_commands_without_image()
{
    QTemporaryDir tmp;
    TestWindow w;
    // Save with no image asks for a name, then says that there is nothing to
    // save; no file is written. Save As leads to the same dialog.
    const QString target = tmp.path() + "/nothing";
    w.prompts->save_file("Save ISO Image", target).critical("Operation Failed - Save");
    w.prompts->save_file("Save ISO Image", "");
    w.actionSave->trigger();
    w.actionSaveAs->trigger();
    QVERIFY2(w.prompts->ok(), qPrintable(w.prompts->report()));
    QVERIFY(w.prompts->find("Operation Failed - Save")->text.contains("Failed to save ISO file:\n\nNo image is open"));
    QVERIFY(!QFileInfo::exists(target + ".iso"));
    QVERIFY(QDir(tmp.path()).isEmpty());
    QVERIFY(!w.events_handler->current_iso_path);
    // Properties with no image does nothing at all.
    w.prompts->clear();
    w.actionSettings->trigger();
    QVERIFY(fixture::properties_window() == nullptr);
    QVERIFY(w.prompts->shown.isEmpty());
    // Open reaches its file dialog even though nothing is open.
    w.prompts->open_file("Select ISO File", "");
    w.actionOpen->trigger();
    QVERIFY2(w.prompts->ok(), qPrintable(w.prompts->report()));
    QCOMPARE(w.prompts->shown.first().filter, QString("ISO Files (*.iso)"));
}

void TestMainWindowForm::delete_key_in_focused_list_asks_before_deleting()
{
    // The window's Delete shortcut takes the key before the list view's own
    // handling (which would delete without asking) can see it.
    QTemporaryDir tmp;
    TestWindow w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    w.events_handler->toolbar_create_click();
    IsoInfoWindow* win = fixture::properties_window();
    QVERIFY(win);
    win->ok_button->click();
    fixture::write_file(tmp.path() + "/a.txt", "a\n");
    QVERIFY(w.treeView->add_to_tree(w.treeView->root_item, tmp.path() + "/a.txt"));
    w.listView->update_list_view_from_tree(w.treeView->root_item->index());
    w.listView->setCurrentIndex(w.listView->model->index(0, 0));
    w.activateWindow();
    w.listView->setFocus();
    QTRY_VERIFY(w.listView->hasFocus());
    w.prompts->question("Confirm Delete", QMessageBox::No);
    QTest::keyClick(w.listView, Qt::Key_Delete);
    QVERIFY2(w.prompts->ok(), qPrintable(w.prompts->report()));
    QCOMPARE(w.treeView->root_item->rowCount(), 1);
}

void TestMainWindowForm::views_reach_the_handler_through_their_window()
{
    TestWindow w;
    QCOMPARE(ViewCommandHost::sink_for(w.treeView), static_cast<ViewCommandSink*>(w.events_handler));
    QCOMPARE(ViewCommandHost::sink_for(w.listView), static_cast<ViewCommandSink*>(w.events_handler));
    ViewCommandHost::sink_for(w.listView)->set_changes_state(true);
    QVERIFY(w.windowTitle().endsWith(" *"));
    QVERIFY(w.saveButton->isEnabled());
}

void TestMainWindowForm::show_error_box_lists_the_solutions()
{
    TestWindow w;
    w.prompts->critical("Operation Failed - Save");
    w.events_handler->_show_error("Save", "disk full");
    QVERIFY2(w.prompts->ok(), qPrintable(w.prompts->report()));
    QCOMPARE(w.prompts->shown.first().text,
             QString("An error occurred during the operation:\n\nError details: disk full\n\nPossible solutions:\n"
                     "- Check file permissions\n- Ensure enough disk space\n- Close any applications using the files\n"
                     "- Verify source files exist and are readable\n- Check the application log for details"));
}

void TestMainWindowForm::buttons_follow_the_command_state_data()
{
    QTest::addColumn<QString>("state");
    QTest::addColumn<QStringList>("enabled");
    const QStringList always{"Create", "Open", "About"};
    const QStringList image{"Create",     "Open",          "Close",      "Add Files",
                            "Add Folder", "Create Folder", "Properties", "About"};
    const auto with = [](QStringList list, const QStringList& more) {
        list << more;
        return list;
    };
    QTest::newRow("no image") << "no image" << always;
    QTest::newRow("new image, root selected: nothing to delete") << "root" << with(image, {"Extract..."});
    QTest::newRow("folder selected in the tree") << "tree folder" << with(image, {"Extract...", "Delete"});
    QTest::newRow("row selected in the list only") << "list row" << with(image, {"Extract...", "Delete"});
    QTest::newRow("nothing selected") << "nothing" << image;
    QTest::newRow("unsaved changes") << "modified" << with(image, {"Extract...", "Save"});
    QTest::newRow("image closed") << "closed" << always;
}

void TestMainWindowForm::buttons_follow_the_command_state()
{
    QFETCH(QString, state);
    QFETCH(QStringList, enabled);
    QTemporaryDir tmp;
    QVERIFY(QDir().mkpath(tmp.path() + "/docs"));
    TestWindow w;
    EventsHandler& h = *w.events_handler;
    if (state != "no image") {
        h.toolbar_create_click();
        IsoInfoWindow* win = fixture::properties_window();
        QVERIFY(win);
        win->ok_button->click();
        QStandardItem* root = w.treeView->root_item;
        QVERIFY(w.treeView->add_to_tree(root, tmp.path() + "/docs"));
        w.listView->update_list_view_from_tree(root->index());
        w.treeView->setCurrentIndex(root->index());
    }
    if (state == "tree folder")
        w.treeView->setCurrentIndex(w.treeView->root_item->child(0)->index());
    if (state == "list row" || state == "nothing")
        w.treeView->selectionModel()->clearSelection();
    if (state == "list row")
        w.listView->setCurrentIndex(w.listView->model->index(0, 0));
    if (state == "modified")
        h.set_changes_state(true);
    if (state == "closed")
        h.toolbar_close_click();
    QStringList actual;
    for (auto* b : {w.createButton, w.openButton, w.saveButton, w.closeButton, w.extractButton, w.addfileButton,
                    w.addfolderButton, w.createfolderButton, w.deleteButton, w.settingsButton, w.aboutButton}) {
        if (b->isEnabled())
            actual << b->text();
    }
    actual.sort();
    enabled.sort();
    QCOMPARE(actual, enabled);
}

QTEST_MAIN(TestMainWindowForm)
#include "test_mainwindow_form.moc"
