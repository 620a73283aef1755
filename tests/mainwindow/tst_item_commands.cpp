// The item commands (add files and folders directly and in batches, create
// folder, delete, extract), driven through the handler's slots and the
// scripted prompts on real images, with the saved image read back by xorriso.
#include "CancelAt.h"
#include "MainWindowFixture.h"

#include "../UnprivilegedThread.h"

#include "ISOHandler.h"
#include "ItemRoles.h"
#include "Predefined.h"

#include <QCryptographicHash>
#include <QDirIterator>
#include <QItemSelectionModel>
#include <QProgressBar>
#include <QSignalSpy>

#include <unistd.h>

using fixture::write_file;

namespace {

QStandardItem* child_named(QStandardItem* parent, const QString& text)
{
    for (int r = 0; parent && r < parent->rowCount(); ++r) {
        if (parent->child(r)->text() == text)
            return parent->child(r);
    }
    return nullptr;
}

QStandardItem* item_at(const TestWindow& w, const QString& path)
{
    QStandardItem* item = w.treeView->root_item;
    for (const QString& part : path.split('/', Qt::SkipEmptyParts))
        item = child_named(item, part);
    return item;
}

void select_in_tree(TestWindow& w, QStandardItem* item)
{
    w.listView->selectionModel()->clearSelection();
    w.treeView->setCurrentIndex(w.treeView->model->indexFromItem(item));
}

void select_in_list(TestWindow& w, const QStringList& texts)
{
    QItemSelectionModel* sel = w.listView->selectionModel();
    sel->clearSelection();
    for (int r = 0; r < w.listView->model->rowCount(); ++r) {
        const QModelIndex index = w.listView->model->index(r, 0);
        if (texts.contains(index.data().toString()))
            sel->select(index, QItemSelectionModel::Select);
    }
}

// "d /A", "f /A/x" lines of the editor's tree, sorted.
void collect(const QStandardItem* item, const QString& path, QStringList& out)
{
    for (int r = 0; r < item->rowCount(); ++r) {
        const QStandardItem* child = item->child(r);
        const QString p = path + "/" + child->text();
        const bool dir = child->data(ItemKindRole).toString() == "folder";
        out << (dir ? "d " : "f ") + p;
        if (dir)
            collect(child, p, out);
    }
}

QStringList editor_tree(const TestWindow& w)
{
    QStringList out;
    collect(w.treeView->root_item, QString(), out);
    out.sort();
    return out;
}

// The same lines as xorriso reads the image (Rock Ridge names).
QStringList oracle_tree(const QString& iso)
{
    QStringList out;
    for (const char* type : {"d", "f"}) {
        const QString text = fixture::run("xorriso", {"-indev", "stdio:" + iso, "-find", "/", "-type", type}, nullptr);
        for (QString line : text.split('\n')) {
            line = line.trimmed();
            if (!line.startsWith('\'') || line == "'/'")
                continue;
            out << QString(type) + " " + line.mid(1, line.size() - 2);
        }
    }
    out.sort();
    return out;
}

// Every path of the image's Joliet tree, as isoinfo reads it, sorted.
QStringList joliet_paths(const QString& iso)
{
    QStringList out;
    for (const QString& line : fixture::run("isoinfo", {"-f", "-J", "-i", iso}, nullptr).split('\n')) {
        if (line.startsWith('/'))
            out << line.trimmed();
    }
    out.sort();
    return out;
}

QStringList paths_only(QStringList lines)
{
    for (QString& line : lines)
        line = line.mid(2);
    lines.sort();
    return lines;
}

QByteArray sha(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return "missing:" + path.toUtf8();
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

QStringList files_of(const QString& dir, int count, const QString& prefix = "F")
{
    QStringList paths;
    for (int i = 0; i < count; ++i) {
        const QString p = dir + QString("/%1%2.DAT").arg(prefix).arg(i, 3, 10, QChar('0'));
        write_file(p, QByteArray("content of ") + p.toUtf8());
        paths << p;
    }
    return paths;
}

// A folder with `sub` sub-folders of `each` files, plus one file at its top:
// 1 + sub * (1 + each) entries below it.
QString folder_tree(const QString& dir, int sub, int each)
{
    QDir().mkpath(dir);
    write_file(dir + "/top.txt", "top of " + dir.toUtf8());
    for (int s = 0; s < sub; ++s)
        files_of(dir + QString("/sub%1").arg(s), each, "n");
    return dir;
}

void open_image(TestWindow& w, const QString& iso)
{
    w.prompts->open_file("Select ISO File", iso);
    w.events_handler->toolbar_open_click();
    QVERIFY2(w.prompts->ok(), qPrintable(w.prompts->report()));
    QVERIFY(w.treeView->root_item);
}

void new_image(TestWindow& w)
{
    w.events_handler->toolbar_create_click();
    IsoInfoWindow* win = fixture::properties_window();
    QVERIFY(win);
    win->ok_button->click();
    QVERIFY(w.treeView->root_item);
}

void add_files(TestWindow& w, const QStringList& paths)
{
    w.prompts->open_files("Select Files", paths);
    w.events_handler->toolbar_addfile_click();
}

void add_folder(TestWindow& w, const QString& path)
{
    w.prompts->directory("Select Folder", path);
    w.events_handler->toolbar_addfolder_click();
}

// Runs an extraction that the command leaves running, until its thread has been released.
void extract_to(TestWindow& w, const QString& dir, bool summary_box = false)
{
    w.prompts->directory("Select Extract Directory", dir);
    if (summary_box)
        w.prompts->warning("Warning");
    w.events_handler->toolbar_extract_click();
    QTRY_VERIFY_WITH_TIMEOUT(w.events_handler->extract_thread == nullptr, 60000);
}

AddItemRecord record(const QString& source, const QString& target, const QString& parent, bool dir = false)
{
    AddItemRecord r;
    r.name = QFileInfo(source).fileName();
    r.type = dir ? "folder" : "file";
    r.source_path = source;
    r.target_path = target;
    r.parent_path = parent;
    r.is_dir = dir;
    return r;
}

} // namespace

class TestItemCommands : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();

    void add_threshold_data();
    void add_threshold();
    void add_files_refuses_names_equal_but_for_case_data();
    void add_files_refuses_names_equal_but_for_case();
    void add_goes_to_parent_of_selected_file();
    void add_without_image_or_with_cancelled_dialog();
    void add_folder_walk_never_loops_and_skips_special_files();

    void batch_walk_failure_adds_nothing();
    void batch_parent_lookup_stays_within_its_run();
    void batch_into_folder_of_earlier_batch_refuses_duplicates();
    void cancelled_batch_that_added_items_marks_modified();
    void pending_queue_retries_are_bounded_and_reported();
    void pending_queue_emptied_with_the_tree();

    void create_folder_data();
    void create_folder();

    void delete_in_list_mode_uses_the_folder_the_list_shows();
    void delete_in_list_mode_without_removal_keeps_state();
    void delete_in_tree_mode_data();
    void delete_in_tree_mode();

    void extract_progress_text_data();
    void extract_progress_text();
    void extract_selection_rules();
    void extract_keeps_going_after_failed_item_and_reports_summary();
    void extract_with_hundreds_of_failures_names_the_first_twenty();
    void extract_target_outside_chosen_folder_fails();
    void extract_of_an_image_writes_the_rest_names_failures_and_keeps_modes();

    void edit_save_and_read_back_with_independent_reader();
    void new_image_with_added_and_created_items_saves_as_shown();

private:
    QString fresh(const QString& name);
    QTemporaryDir tmp_;
};

void TestItemCommands::initTestCase()
{
    QVERIFY(tmp_.isValid());
}

QString TestItemCommands::fresh(const QString& name)
{
    const QString dir = tmp_.path() + "/" + name;
    QDir(dir).removeRecursively();
    QDir().mkpath(dir);
    return dir;
}

void TestItemCommands::add_threshold_data()
{
    QTest::addColumn<bool>("folder");
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("batch");
    // Files: each chosen file counts one.
    QTest::newRow("20 files direct") << false << 20 << false;
    QTest::newRow("21 files batch") << false << 21 << true;
    // A folder counts itself and every entry below it: 1 + 1 + s * (1 + 2).
    QTest::newRow("folder of 19 below direct") << true << 6 << false; // 1 + 1 + 6*3 = 20
    QTest::newRow("folder of 22 below batch") << true << 7 << true;   // 1 + 1 + 7*3 = 23
}

void TestItemCommands::add_threshold()
{
    QFETCH(bool, folder);
    QFETCH(int, count);
    QFETCH(bool, batch);
    const QString dir = fresh(QString("threshold_%1_%2").arg(folder).arg(count));
    TestWindow w;
    new_image(w);
    fixture::ProgressWatcher watcher;
    int expected_items = 0;
    if (folder) {
        add_folder(w, folder_tree(dir + "/F", count, 2));
        expected_items = 1;
    } else {
        add_files(w, files_of(dir, count));
        expected_items = count;
    }
    QVERIFY2(w.prompts->ok(), qPrintable(w.prompts->report()));
    QCOMPARE(watcher.titles, batch ? QStringList{"Adding Items"} : QStringList{});
    QCOMPARE(w.treeView->root_item->rowCount(), expected_items);
    if (folder) {
        QStandardItem* f = w.treeView->root_item->child(0);
        QCOMPARE(f->rowCount(), 1 + count);
        QCOMPARE(child_named(f, "sub0")->rowCount(), 2);
        // Only batch-built items carry their image key.
        QCOMPARE(f->data(ItemTargetPathRole).toString(), batch ? QString("/F") : QString());
    }
    QVERIFY(w.events_handler->has_changes);
    QVERIFY(w.windowTitle().endsWith(" *"));
    QCOMPARE(w.listView->model->rowCount(), expected_items);
}

void TestItemCommands::add_files_refuses_names_equal_but_for_case_data()
{
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QString>("refused");
    QTest::newRow("clash with a folder in the target") << QStringList{"a.txt", "readme"} << "readme";
    QTest::newRow("third of five") << QStringList{"1.txt", "2.txt", "Readme", "4.txt", "5.txt"} << "Readme";
    // Two chosen files that only differ in case would collide in the image.
    QTest::newRow("among the chosen files") << QStringList{"x/Data.bin", "y/DATA.BIN"} << "DATA.BIN";
}

void TestItemCommands::add_files_refuses_names_equal_but_for_case()
{
    QFETCH(QStringList, names);
    QFETCH(QString, refused);
    const QString dir = fresh("case_" + QString::number(qHash(names.join(','))));
    TestWindow w;
    new_image(w);
    w.prompts->text("Create New Folder", "README");
    w.events_handler->toolbar_createfolder_click();
    w.events_handler->set_changes_state(false);
    QStringList paths;
    for (const QString& n : names) {
        paths << dir + "/" + n;
        write_file(paths.last(), "x");
    }
    select_in_tree(w, w.treeView->root_item);
    w.prompts->open_files("Select Files", paths).warning("Warning");
    w.events_handler->toolbar_addfile_click();
    QVERIFY2(w.prompts->ok(), qPrintable(w.prompts->report()));
    QCOMPARE(w.prompts->find("Warning")->text, "A file or directory with the name '" + refused + "' already exists");
    QCOMPARE(w.treeView->root_item->rowCount(), 1);
    QVERIFY(!w.events_handler->has_changes);
}

void TestItemCommands::add_goes_to_parent_of_selected_file()
{
    const QString dir = fresh("parent_of_file");
    TestWindow w;
    new_image(w);
    w.prompts->text("Create New Folder", "DOCS");
    w.events_handler->toolbar_createfolder_click();
    QStandardItem* docs = item_at(w, "/DOCS");
    select_in_tree(w, docs);
    add_files(w, files_of(dir, 1, "first"));
    QStandardItem* file = docs->child(0);
    select_in_tree(w, file);
    add_files(w, files_of(dir, 2, "more"));
    QVERIFY2(w.prompts->ok(), qPrintable(w.prompts->report()));
    QCOMPARE(docs->rowCount(), 3);
    QCOMPARE(w.treeView->model->itemFromIndex(w.treeView->currentIndex()), file);
    QCOMPARE(w.listView->model->rowCount(), 3);
}

void TestItemCommands::add_without_image_or_with_cancelled_dialog()
{
    TestWindow w;
    w.prompts->warning("No Target Selected");
    w.events_handler->toolbar_addfile_click();
    w.prompts->warning("No Target Selected");
    w.events_handler->toolbar_addfolder_click();
    w.prompts->warning("Warning");
    w.events_handler->toolbar_createfolder_click();
    QVERIFY2(w.prompts->ok(), qPrintable(w.prompts->report()));
    QCOMPARE(w.prompts->find("No Target Selected")->text,
             QString("Please select a target folder for the new item.\n\nYou can select:\n- Any existing folder\n"
                     "- The root folder"));

    new_image(w);
    w.prompts->open_files("Select Files", {});
    w.events_handler->toolbar_addfile_click();
    w.prompts->directory("Select Folder", "");
    w.events_handler->toolbar_addfolder_click();
    QVERIFY2(w.prompts->ok(), qPrintable(w.prompts->report()));
    QCOMPARE(w.treeView->root_item->rowCount(), 0);
    QVERIFY(!w.events_handler->has_changes);
}

void TestItemCommands::add_folder_walk_never_loops_and_skips_special_files()
{
    const QString dir = fresh("loop");
    // 25 files, so the batch road walks it; a link back up and a FIFO inside.
    const QString top = dir + "/L";
    files_of(top + "/inner", 25);
    QVERIFY(QFile::link(top, top + "/inner/back"));
    QVERIFY(QProcess::execute("mkfifo", {top + "/pipe"}) == 0);
    TestWindow w;
    new_image(w);
    add_folder(w, top);
    QVERIFY2(w.prompts->ok(), qPrintable(w.prompts->report()));
    QStandardItem* l = item_at(w, "/L");
    QVERIFY(l);
    QVERIFY(!child_named(l, "pipe"));
    QStandardItem* inner = child_named(l, "inner");
    QCOMPARE(inner->rowCount(), 26);
    // The link is there as a folder, but not entered again.
    QStandardItem* back = child_named(inner, "back");
    QVERIFY(back);
    QCOMPARE(back->rowCount(), 0);

    // A FIFO chosen on its own adds nothing and changes nothing.
    w.events_handler->set_changes_state(false);
    select_in_tree(w, w.treeView->root_item);
    add_files(w, {top + "/pipe"});
    QVERIFY2(w.prompts->ok(), qPrintable(w.prompts->report()));
    QCOMPARE(w.treeView->root_item->rowCount(), 1);
    QVERIFY(!w.events_handler->has_changes);
}

void TestItemCommands::batch_walk_failure_adds_nothing()
{
    const QString dir = fresh("walk_failure");
    files_of(dir + "/W", 25);
    QDir().mkpath(dir + "/W/locked");
    QFile::setPermissions(dir + "/W/locked", QFileDevice::WriteOwner);
    TestWindow w;
    new_image(w);
    fixture::ProgressWatcher watcher;
    {
        const UnprivilegedThread unprivileged;
        QVERIFY(unprivileged.active());
        w.prompts->directory("Select Folder", dir + "/W").critical("Error");
        w.events_handler->toolbar_addfolder_click();
    }
    QFile::setPermissions(dir + "/W/locked", QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QVERIFY2(w.prompts->ok(), qPrintable(w.prompts->report()));
    // The person learns which folder stood in the way.
    const QString error = w.prompts->find("Error")->text;
    QVERIFY2(error.startsWith("Nothing was added: a folder could not be read.") && error.contains(dir + "/W/locked"),
             qPrintable(error));
    QVERIFY(watcher.titles.isEmpty());
    QCOMPARE(w.treeView->root_item->rowCount(), 0);
    QVERIFY(!w.events_handler->has_changes);
}

void TestItemCommands::batch_parent_lookup_stays_within_its_run()
{
    const QString dir = fresh("same_folder_twice");
    const QString s = dir + "/S";
    files_of(s, 1);
    const QString g = folder_tree(dir + "/G", 7, 2); // 22 below it: batch
    TestWindow w;
    new_image(w);
    for (const QString name : {"ONE", "TWO"}) {
        select_in_tree(w, w.treeView->root_item);
        w.prompts->text("Create New Folder", name);
        w.events_handler->toolbar_createfolder_click();
        // The same local folder, added directly into both places.
        select_in_tree(w, item_at(w, QString("/") + name));
        add_folder(w, s);
    }
    for (const QString name : {"ONE", "TWO"}) {
        select_in_tree(w, item_at(w, QString("/") + name + "/S"));
        add_folder(w, g);
    }
    QVERIFY2(w.prompts->ok(), qPrintable(w.prompts->report()));
    for (const QString name : {"ONE", "TWO"}) {
        QStandardItem* copy = item_at(w, QString("/") + name + "/S/G");
        QVERIFY2(copy, qPrintable(name));
        QCOMPARE(copy->rowCount(), 8);
        for (int sub = 0; sub < 7; ++sub)
            QCOMPARE(child_named(copy, QString("sub%1").arg(sub))->rowCount(), 2);
    }
}

void TestItemCommands::batch_into_folder_of_earlier_batch_refuses_duplicates()
{
    const QString dir = fresh("earlier_batch");
    const QString f = folder_tree(dir + "/F", 7, 2);
    TestWindow w;
    new_image(w);
    add_folder(w, f);
    QStandardItem* folder = item_at(w, "/F");
    QCOMPARE(folder->data(ItemTargetPathRole).toString(), QString("/F"));
    // A record for a key the folder already holds is dropped; a new one is placed.
    w.events_handler->_begin_batch(folder);
    w.events_handler->_create_and_add_item(folder, record(f + "/top.txt", "/F/top.txt", "/F"));
    w.events_handler->_create_and_add_item(folder, record(dir + "/new.txt", "/F/new.txt", "/F"));
    // ... and so is a second record for the key this batch has just placed.
    w.events_handler->_create_and_add_item(folder, record(dir + "/new.txt", "/F/new.txt", "/F"));
    QCOMPARE(w.events_handler->_end_batch(), 1);
    QCOMPARE(folder->rowCount(), 1 + 7 + 1);
}

void TestItemCommands::cancelled_batch_that_added_items_marks_modified()
{
    const QString dir = fresh("cancel_batch");
    const QStringList paths = files_of(dir, 400);
    TestWindow w;
    new_image(w);
    fixture::ProgressWatcher watcher;
    {
        // The worker is held at its tenth item until Cancel has been pressed.
        CancelAt cancel(CancelAt::Worker::Add, "Adding items... (10/");
        add_files(w, paths);
        QVERIFY(cancel.pressed());
    }
    QVERIFY2(w.prompts->ok(), qPrintable(w.prompts->report()));
    QCOMPARE(watcher.titles, QStringList{"Adding Items"});
    const int added = w.treeView->root_item->rowCount();
    QCOMPARE(added, 10);
    QVERIFY(w.events_handler->has_changes);
    QVERIFY(w.events_handler->_pending_items.empty());
    QCOMPARE(w.listView->model->rowCount(), added);
}

void TestItemCommands::pending_queue_retries_are_bounded_and_reported()
{
    TestWindow w;
    new_image(w);
    QStandardItem* root = w.treeView->root_item;
    EventsHandler* h = w.events_handler;
    h->_begin_batch(root);
    // A parent that comes late is found on the next tick.
    h->_create_and_add_item(root, record("/nowhere/D/late.txt", "/D/late.txt", "/D"));
    // A parent that never comes.
    h->_create_and_add_item(root, record("/nowhere/X/lost.txt", "/X/lost.txt", "/X"));
    QCOMPARE(h->_pending_items.size(), std::size_t(2));
    QVERIFY(h->_process_timer && h->_process_timer->isActive());
    h->_create_and_add_item(root, record("/nowhere/D", "/D", "///", true));
    h->_process_pending_items();
    QCOMPARE(child_named(root, "D")->rowCount(), 1);
    for (int i = 0; i < EventsHandler::MAX_PENDING_ATTEMPTS; ++i)
        h->_process_pending_items();
    QVERIFY(h->_pending_items.empty());
    QVERIFY(!h->_process_timer->isActive());
    w.prompts->warning("Warning");
    QCOMPARE(h->_end_batch(), 2);
    QVERIFY2(w.prompts->ok(), qPrintable(w.prompts->report()));
    QVERIFY(w.prompts->find("Warning")->text.endsWith("\n\n/X/lost.txt"));
    QCOMPARE(root->rowCount(), 1);
}

void TestItemCommands::pending_queue_emptied_with_the_tree()
{
    TestWindow w;
    new_image(w);
    EventsHandler* h = w.events_handler;
    h->_begin_batch(w.treeView->root_item);
    h->_create_and_add_item(w.treeView->root_item, record("/nowhere/Y/a", "/Y/a", "/Y"));
    QCOMPARE(h->_pending_items.size(), std::size_t(1));
    // Close (unmodified: no question) takes the tree and the queue down.
    w.events_handler->toolbar_close_click();
    QVERIFY(h->_pending_items.empty());
    QVERIFY(!h->_process_timer->isActive());
    QVERIFY(h->_batch_items_by_target.isEmpty());
}

void TestItemCommands::create_folder_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("refusal"); // title of the refusal box, "" when created
    QTest::newRow("preset") << "NewFolder" << true << "";
    QTest::newRow("blanks kept") << " two words " << true << "";
    QTest::newRow("case duplicate") << "inner" << true << "Duplicate Name";
    QTest::newRow("slash") << "a/b" << true << "Invalid Folder Name";
    // A backslash separates paths on Windows alone; elsewhere it is a character of the name.
    QTest::newRow("backslash") << "a\\b" << true
                               << QString(entry_names::backslash_separates() ? "Invalid Folder Name" : "");
    QTest::newRow("dot") << "." << true << "Invalid Folder Name";
    QTest::newRow("dot dot") << ".." << true << "Invalid Folder Name";
    QTest::newRow("cancelled") << "x" << false << "";
    QTest::newRow("empty") << "" << true << "";
}

void TestItemCommands::create_folder()
{
    QFETCH(QString, name);
    QFETCH(bool, ok);
    QFETCH(QString, refusal);
    TestWindow w;
    new_image(w);
    w.prompts->text("Create New Folder", "EXISTING");
    w.events_handler->toolbar_createfolder_click();
    QStandardItem* existing = item_at(w, "/EXISTING");
    QVERIFY(existing);
    QCOMPARE(existing->data(ItemPathRole).toString(), QString("/EXISTING"));
    QCOMPARE(existing->data(ItemCreatedRole).toBool(), true);
    // Below a created folder the path goes on from the parent's path.
    select_in_tree(w, existing);
    w.prompts->text("Create New Folder", "INNER");
    w.events_handler->toolbar_createfolder_click();
    QCOMPARE(existing->rowCount(), 1);
    w.events_handler->set_changes_state(false);

    w.prompts->text("Create New Folder", name, ok);
    if (!refusal.isEmpty())
        w.prompts->warning(refusal);
    w.events_handler->toolbar_createfolder_click();
    QVERIFY2(w.prompts->ok(), qPrintable(w.prompts->report()));
    if (refusal == "Invalid Folder Name")
        QCOMPARE(w.prompts->find(refusal)->text.contains("Backslash"), entry_names::backslash_separates());
    const auto* asked = w.prompts->find("Create New Folder");
    QCOMPARE(asked->text, QString("Enter folder name:"));
    QCOMPARE(asked->choice_texts, QStringList{"NewFolder"});
    const bool created = ok && !name.isEmpty() && refusal.isEmpty();
    QCOMPARE(existing->rowCount(), created ? 2 : 1);
    QCOMPARE(w.events_handler->has_changes, created);
    if (created) {
        QStandardItem* made = existing->child(1);
        QCOMPARE(made->text(), name);
        QCOMPARE(made->data(ItemPathRole).toString(), "/EXISTING/" + name);
        QCOMPARE(made->data(ItemOriginRole).toString(), QString("added"));
        QVERIFY(!made->data(ItemTargetPathRole).isValid());
        QCOMPARE(made->data(ItemTipRole).toString(), "Name: " + name + "\nType: Directory\nPath: /EXISTING/" + name);
        QCOMPARE(w.listView->model->rowCount(), 2);
        QCOMPARE(w.listView->model->item(1)->text(), name);
    }
}

void TestItemCommands::delete_in_list_mode_uses_the_folder_the_list_shows()
{
    const QString dir = fresh("delete_list");
    TestWindow w;
    new_image(w);
    for (const QString name : {"A", "B"}) {
        select_in_tree(w, w.treeView->root_item);
        w.prompts->text("Create New Folder", name);
        w.events_handler->toolbar_createfolder_click();
        select_in_tree(w, item_at(w, QString("/") + name));
        add_files(w, files_of(dir + "/" + name, 3));
    }
    w.events_handler->set_changes_state(false);
    // The tree's current item is A, while the list shows B.
    select_in_tree(w, item_at(w, "/A"));
    w.listView->update_list_view_from_tree(w.treeView->model->indexFromItem(item_at(w, "/B")));
    select_in_list(w, {"F000.DAT", "F002.DAT"});
    w.prompts->question("Confirm Delete", QMessageBox::Yes);
    w.events_handler->toolbar_delete_click();
    QVERIFY2(w.prompts->ok(), qPrintable(w.prompts->report()));
    QCOMPARE(item_at(w, "/A")->rowCount(), 3);
    QCOMPARE(item_at(w, "/B")->rowCount(), 1);
    QCOMPARE(item_at(w, "/B")->child(0)->text(), QString("F001.DAT"));
    QCOMPARE(w.listView->model->rowCount(), 1);
    QVERIFY(w.events_handler->has_changes);
}

void TestItemCommands::delete_in_list_mode_without_removal_keeps_state()
{
    const QString dir = fresh("delete_none");
    TestWindow w;
    new_image(w);
    add_files(w, files_of(dir, 2));
    w.events_handler->set_changes_state(false);
    select_in_tree(w, w.treeView->root_item);
    select_in_list(w, {"F000.DAT"});
    // Answer No: nothing changes.
    w.prompts->question("Confirm Delete", QMessageBox::No);
    w.events_handler->toolbar_delete_click();
    QCOMPARE(w.treeView->root_item->rowCount(), 2);
    // The row's tree item went away behind the list's back: nothing to remove.
    select_in_list(w, {"F000.DAT"});
    w.treeView->root_item->removeRow(0);
    w.prompts->question("Confirm Delete", QMessageBox::Yes);
    w.events_handler->toolbar_delete_click();
    QVERIFY2(w.prompts->ok(), qPrintable(w.prompts->report()));
    QCOMPARE(w.treeView->root_item->rowCount(), 1);
    QVERIFY(!w.events_handler->has_changes);
    // Nothing selected anywhere: a notice.
    w.listView->selectionModel()->clearSelection();
    w.treeView->selectionModel()->clearSelection();
    w.prompts->information("Notice");
    w.events_handler->toolbar_delete_click();
    QVERIFY2(w.prompts->ok(), qPrintable(w.prompts->report()));
}

void TestItemCommands::delete_in_tree_mode_data()
{
    QTest::addColumn<QString>("victim");
    QTest::addColumn<QString>("selected_after");
    QTest::addColumn<int>("list_rows");
    QTest::newRow("middle selects next") << "/D/b.txt"
                                         << "/D/c.txt" << 0;
    QTest::newRow("last selects previous") << "/D/c.txt"
                                           << "/D/b.txt" << 0;
    QTest::newRow("only child selects parent") << "/D/E/only.txt"
                                               << "/D/E" << 0;
    QTest::newRow("folder with contents") << "/D/E"
                                          << "/D/a.txt" << 0;
    QTest::newRow("first top folder selects next folder") << "/D"
                                                          << "/Z" << 0;
}

void TestItemCommands::delete_in_tree_mode()
{
    QFETCH(QString, victim);
    QFETCH(QString, selected_after);
    QFETCH(int, list_rows);
    const QString dir = fresh("delete_tree");
    for (const QString f : {"a.txt", "b.txt", "c.txt"})
        write_file(dir + "/D/" + f, f.toUtf8());
    write_file(dir + "/D/E/only.txt", "only");
    QDir().mkpath(dir + "/Z");
    TestWindow w;
    new_image(w);
    add_folder(w, dir + "/D");
    add_folder(w, dir + "/Z");
    // Rows in the order the disk listed them: put them in a known order.
    QStandardItem* d = item_at(w, "/D");
    d->sortChildren(0);
    w.events_handler->set_changes_state(false);
    QStandardItem* item = item_at(w, victim);
    QVERIFY(item);
    select_in_tree(w, item);
    w.prompts->question("Confirm Delete", QMessageBox::Yes);
    w.events_handler->toolbar_delete_click();
    QVERIFY2(w.prompts->ok(), qPrintable(w.prompts->report()));
    QVERIFY(!item_at(w, victim));
    QCOMPARE(w.treeView->model->itemFromIndex(w.treeView->currentIndex()), item_at(w, selected_after));
    const QStandardItem* after = item_at(w, selected_after);
    QCOMPARE(w.listView->model->rowCount(), after->data(ItemKindRole) == "folder" ? after->rowCount() : list_rows);
    QVERIFY(w.events_handler->has_changes);

    // The root is never deleted, and nothing is asked.
    select_in_tree(w, w.treeView->root_item);
    w.events_handler->toolbar_delete_click();
    QVERIFY2(w.prompts->ok(), qPrintable(w.prompts->report()));
    QVERIFY(w.treeView->root_item);
}

void TestItemCommands::extract_progress_text_data()
{
    QTest::addColumn<int>("current");
    QTest::addColumn<int>("total");
    QTest::addColumn<double>("progress");
    QTest::addColumn<QString>("text");
    QTest::newRow("0/5") << 0 << 5 << 0.0 << "Extracting files (0/5)";
    QTest::newRow("2/3") << 2 << 3 << 200.0 / 3 << "Extracting files (2/3)";
    QTest::newRow("3/3") << 3 << 3 << 100.0 << "Extracting files (3/3)";
    QTest::newRow("0/0") << 0 << 0 << 0.0 << "Extracting files (0/0)";
}

void TestItemCommands::extract_progress_text()
{
    QFETCH(int, current);
    QFETCH(int, total);
    QFETCH(double, progress);
    QFETCH(QString, text);
    TestWindow w;
    ProgressWindow window("Extracting Files");
    w.events_handler->progress_window = &window;
    QSignalSpy spy(&window, &ProgressWindow::progress_updated);
    w.events_handler->_update_extract_progress(current, total);
    w.events_handler->progress_window = nullptr;
    QCOMPARE(spy.size(), 1);
    QVERIFY(qFuzzyCompare(1.0 + spy[0][0].toDouble(), 1.0 + progress));
    QCOMPARE(spy[0][1].toString(), text);
}

void TestItemCommands::extract_selection_rules()
{
    const QString dir = fresh("extract_rules");
    TestWindow w;
    new_image(w);
    // Nothing selected anywhere: told so, no folder dialog.
    w.treeView->selectionModel()->clearSelection();
    w.prompts->warning("Warning");
    w.events_handler->toolbar_extract_click();
    QVERIFY2(w.prompts->ok(), qPrintable(w.prompts->report()));
    QCOMPARE(w.prompts->find("Warning")->text, QString("Please select files or folders to extract"));
    // The root of an empty image yields nothing.
    select_in_tree(w, w.treeView->root_item);
    w.prompts->directory("Select Extract Directory", dir).warning("Warning");
    w.events_handler->toolbar_extract_click();
    QVERIFY2(w.prompts->ok(), qPrintable(w.prompts->report()));
    QCOMPARE(w.prompts->find("Warning")->text, QString("No items to extract"));
    // With both views selected the list wins.
    const QStringList paths = files_of(dir + "/src", 3);
    add_files(w, paths);
    select_in_tree(w, w.treeView->root_item);
    select_in_list(w, {"F001.DAT"});
    extract_to(w, dir + "/out");
    QVERIFY2(w.prompts->ok(), qPrintable(w.prompts->report()));
    QCOMPARE(QDir(dir + "/out").entryList(QDir::Files), QStringList{"F001.DAT"});
    QCOMPARE(sha(dir + "/out/F001.DAT"), sha(paths[1]));
}

void TestItemCommands::extract_keeps_going_after_failed_item_and_reports_summary()
{
    const QString dir = fresh("extract_fail");
    const QStringList paths = files_of(dir + "/src", 3);
    TestWindow w;
    new_image(w);
    add_files(w, paths);
    QFile::remove(paths[1]); // its source is gone: that item fails
    select_in_tree(w, w.treeView->root_item);
    fixture::ProgressWatcher watcher;
    QStringList closed_early;
    watcher.on_show = [&closed_early](ProgressWindow* win) {
        QObject::connect(win, &QDialog::finished, win,
                         [win, &closed_early](int) { closed_early << win->operation_label->text(); });
    };
    extract_to(w, dir + "/out", true);
    QVERIFY2(w.prompts->ok(), qPrintable(w.prompts->report()));
    QCOMPARE(watcher.titles, QStringList{"Extracting Files"});
    // The window closed once, at the end, on the worker's summary.
    QCOMPARE(closed_early.size(), 1);
    QVERIFY(closed_early[0].startsWith("Extraction completed."));
    const QString summary = w.prompts->find("Warning")->text;
    QVERIFY2(summary.contains("Successfully extracted: 2"), qPrintable(summary));
    // An added file is named by its source, an image's entry by its path in the image.
    QVERIFY2(summary.contains("Failed items: " + paths[1]), qPrintable(summary));
    QVERIFY2(summary.contains("Failed to extract " + paths[1] + ": "), qPrintable(summary));
    QCOMPARE(sha(dir + "/out/F000.DAT"), sha(paths[0]));
    QCOMPARE(sha(dir + "/out/F002.DAT"), sha(paths[2]));
}

void TestItemCommands::extract_with_hundreds_of_failures_names_the_first_twenty()
{
    const QString dir = fresh("extract_many_fail");
    const QString src = fixture::make_tree(dir + "/image", 3, 100); // README.TXT, DIR000..DIR002 with 100 files each
    TestWindow w;
    open_image(w, fixture::xorriso_image(src, dir + "/in.iso"));
    // Every item fails: the chosen folder lies below a regular file.
    fixture::write_file(dir + "/blocker", "a file");
    select_in_tree(w, w.treeView->root_item);
    extract_to(w, dir + "/blocker/out", true);
    QVERIFY2(w.prompts->ok(), qPrintable(w.prompts->report()));
    const QStringList lines = w.prompts->find("Warning")->text.split('\n');
    // The summary, a blank line, then the first 20 failures and the count of the rest.
    QCOMPARE(lines.size(), 4 + 1 + 20 + 1);
    QCOMPARE(lines.mid(0, 3), (QStringList{"Extraction completed.", "Total items: 304", "Successfully extracted: 0"}));
    QVERIFY2(lines[3].startsWith("Failed items: /DIR000, /DIR000/F000.DAT, /DIR000/F001.DAT, "), qPrintable(lines[3]));
    QVERIFY2(lines[3].endsWith(", /DIR000/F018.DAT, and 284 more"), qPrintable(lines[3]));
    QCOMPARE(lines[4], QString());
    QCOMPARE(lines[5], "Failed to extract /DIR000: a file is in the way of a folder on the path to " + dir +
                           "/blocker/out/DIR000");
    QVERIFY2(lines[24].startsWith("Failed to extract /DIR000/F018.DAT: "), qPrintable(lines[24]));
    QCOMPARE(lines[25], QString("and 284 more failed items: the log lists them all"));
}

void TestItemCommands::extract_of_an_image_writes_the_rest_names_failures_and_keeps_modes()
{
    const QString dir = fresh("extract_modes");
    const QString src = dir + "/src";
    write_file(src + "/A/" + QString(200, 'x'), "long");
    write_file(src + "/B/one.txt", "one");
    write_file(src + "/B/two.txt", "two");
    write_file(src + "/C.txt", "private");
    write_file(src + "/RO/in.txt", "in");
    QVERIFY(QFile::setPermissions(src + "/C.txt", QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    bool ok = false;
    fixture::run("touch", {"-d", "2001-02-03T04:05:06Z", src + "/C.txt"}, &ok);
    QVERIFY(ok);
    QVERIFY(QFile::setPermissions(src + "/RO", QFileDevice::ReadOwner | QFileDevice::ExeOwner | QFileDevice::ReadGroup |
                                                   QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                                   QFileDevice::ExeOther));
    // Rock Ridge alone, so that its names are the ones written; the long one made 200 Latin-1
    // bytes, 400 in UTF-8 (xorriso spreads it over several NM entries).
    const QString iso = dir + "/in.iso";
    fixture::run("xorriso", {"-as", "mkisofs", "-R", "-o", iso, src}, &ok);
    QVERIFY(ok);
    QFile::setPermissions(src + "/RO", QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QFile image(iso);
    QVERIFY(image.open(QIODevice::ReadWrite));
    QByteArray bytes = image.readAll();
    for (qsizetype i = bytes.indexOf("NM"); i >= 0; i = bytes.indexOf("NM", i + 1)) {
        const int n = static_cast<unsigned char>(bytes[i + 2]);
        if (n > 5 && bytes.mid(i + 5, n - 5) == QByteArray(n - 5, 'x'))
            bytes.replace(i + 5, n - 5, QByteArray(n - 5, '\xe9'));
    }
    image.seek(0);
    image.write(bytes);
    image.close();

    const QString out = dir + "/out";
    QVERIFY(QDir().mkpath(out + "/B/two.txt/mine")); // a folder in the way of a file
    TestWindow w;
    open_image(w, iso);
    select_in_tree(w, w.treeView->root_item);
    extract_to(w, out, true);
    QVERIFY2(w.prompts->ok(), qPrintable(w.prompts->report()));
    const QString summary = w.prompts->find("Warning")->text;
    QVERIFY2(summary.contains("Failed to extract /A/" + QString(200, QChar(0xe9)) +
                              ": the name is too long for the target's file system: " + out + "/A/"),
             qPrintable(summary));
    QVERIFY2(
        summary.contains("Failed to extract /B/two.txt: a folder of that name is in the way at " + out + "/B/two.txt"),
        qPrintable(summary));
    QVERIFY2(!summary.contains(".part") && !summary.contains("filesystem error"), qPrintable(summary));
    const auto content = [](const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    };
    QCOMPARE(content(out + "/B/one.txt"), QByteArray("one"));
    QCOMPARE(content(out + "/RO/in.txt"), QByteArray("in"));
    QCOMPARE(content(out + "/C.txt"), QByteArray("private"));
    // The image's modes and times, a read-only folder closed once filled.
    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                                            QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    QCOMPARE(QFileInfo(out + "/C.txt").permissions() & (others | QFileDevice::ExeOwner), QFileDevice::Permissions());
    QVERIFY(!(QFileInfo(out + "/RO").permissions() & (QFileDevice::WriteOwner | QFileDevice::WriteOther)));
    QCOMPARE(QFileInfo(out + "/C.txt").lastModified().toSecsSinceEpoch(), 981173106);
    QFile::setPermissions(out + "/RO", QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

void TestItemCommands::extract_target_outside_chosen_folder_fails()
{
    const QString dir = fresh("extract_outside");
    const QString src = dir + "/src/payload.txt";
    write_file(src, "payload");
    TestWindow w;
    new_image(w);
    // An entry named ".." (as a damaged image could carry) holding a file.
    auto* dots = new QStandardItem("..");
    dots->setData("folder", ItemKindRole);
    dots->setData("/..", ItemPathRole);
    dots->setData("added", ItemOriginRole);
    w.treeView->root_item->appendRow(dots);
    w.treeView->add_to_tree(dots, src);
    select_in_tree(w, dots);
    QDir().mkpath(dir + "/out/inner");
    extract_to(w, dir + "/out/inner", true);
    QVERIFY2(w.prompts->ok(), qPrintable(w.prompts->report()));
    QVERIFY(!QFile::exists(dir + "/out/payload.txt"));
    const QString summary = w.prompts->find("Warning")->text;
    QVERIFY2(summary.contains("Successfully extracted: 0"), qPrintable(summary));
    QVERIFY2(summary.contains("Failed items: /.., " + src), qPrintable(summary));
}

void TestItemCommands::edit_save_and_read_back_with_independent_reader()
{
    const QString dir = fresh("round_trip");
    const QString src = fixture::make_tree(dir + "/image", 3, 2); // README.TXT, DIR000..DIR002 with 2 files each
    const QString iso = fixture::xorriso_image(src, dir + "/in.iso");
    TestWindow w;
    open_image(w, iso);
    fixture::ProgressWatcher watcher;

    // 5 files directly and 30 through the batch under selected folders.
    select_in_tree(w, item_at(w, "/DIR000"));
    const QStringList five = files_of(dir + "/five", 5, "five");
    add_files(w, five);
    select_in_tree(w, item_at(w, "/DIR001"));
    const QStringList thirty = files_of(dir + "/thirty", 30, "thirty");
    add_files(w, thirty);
    QCOMPARE(item_at(w, "/DIR001")->rowCount(), 32);
    // A nested folder tree (batch) at the root, and a small one (direct) below it.
    select_in_tree(w, w.treeView->root_item);
    const QString nested = folder_tree(dir + "/NESTED", 4, 5);
    files_of(nested + "/sub0/deeper", 2, "deep");
    add_folder(w, nested);
    const QString small = folder_tree(dir + "/SMALL", 1, 1);
    select_in_tree(w, item_at(w, "/NESTED/sub1"));
    add_folder(w, small);
    // A created folder with a file in it.
    select_in_tree(w, item_at(w, "/DIR002"));
    w.prompts->text("Create New Folder", "MADE");
    w.events_handler->toolbar_createfolder_click();
    select_in_tree(w, item_at(w, "/DIR002/MADE"));
    add_files(w, files_of(dir + "/made", 1, "made"));
    QCOMPARE(watcher.titles, (QStringList{"Adding Items", "Adding Items"}));

    // Delete from the list (an original and an added file) and from the tree.
    select_in_tree(w, item_at(w, "/DIR000"));
    select_in_list(w, {"F000.DAT", "five001.DAT"});
    w.prompts->question("Confirm Delete", QMessageBox::Yes);
    w.events_handler->toolbar_delete_click();
    select_in_tree(w, item_at(w, "/NESTED/sub2"));
    w.prompts->question("Confirm Delete", QMessageBox::Yes);
    w.events_handler->toolbar_delete_click();
    select_in_tree(w, item_at(w, "/DIR001/thirty017.DAT"));
    w.prompts->question("Confirm Delete", QMessageBox::Yes);
    w.events_handler->toolbar_delete_click();
    QVERIFY2(w.prompts->ok(), qPrintable(w.prompts->report()));
    QVERIFY(!item_at(w, "/DIR000/F000.DAT"));
    QVERIFY(!item_at(w, "/NESTED/sub2"));
    QVERIFY(w.events_handler->has_changes);

    // Extract original and added items before saving: the sources' bytes.
    select_in_tree(w, w.treeView->root_item);
    extract_to(w, dir + "/extracted");
    QVERIFY2(w.prompts->ok(), qPrintable(w.prompts->report()));
    QCOMPARE(sha(dir + "/extracted/README.TXT"), sha(src + "/README.TXT"));
    QCOMPARE(sha(dir + "/extracted/DIR000/F001.DAT"), sha(src + "/DIR000/F001.DAT"));
    QCOMPARE(sha(dir + "/extracted/DIR000/five004.DAT"), sha(five[4]));
    QCOMPARE(sha(dir + "/extracted/DIR001/thirty029.DAT"), sha(thirty[29]));
    QCOMPARE(sha(dir + "/extracted/NESTED/sub0/deeper/deep001.DAT"), sha(nested + "/sub0/deeper/deep001.DAT"));
    QVERIFY(QFileInfo(dir + "/extracted/DIR002/MADE").isDir());
    QVERIFY(!QFile::exists(dir + "/extracted/DIR000/F000.DAT"));
    QVERIFY(!QFile::exists(dir + "/extracted/NESTED/sub2"));

    const QStringList shown = editor_tree(w);
    const QString out = dir + "/out.iso";
    w.prompts->choice("Save Options", 1).save_file("Save ISO Image As", out).information("Success");
    QVERIFY(w.events_handler->toolbar_save_click());
    QVERIFY2(w.prompts->ok(), qPrintable(w.prompts->report()));
    QCOMPARE(oracle_tree(out), shown);
    // The editor shows the saved file as it read it back, the same tree again.
    QCOMPARE(editor_tree(w), shown);

    // The saved image's bytes of added files are their sources'.
    const QString back = dir + "/back";
    fixture::run("xorriso", {"-osirrox", "on", "-indev", "stdio:" + out, "-extract", "/", back});
    QCOMPARE(sha(back + "/DIR001/thirty000.DAT"), sha(thirty[0]));
    QCOMPARE(sha(back + "/DIR002/MADE/made000.DAT"), sha(dir + "/made/made000.DAT"));
    QCOMPARE(sha(back + "/NESTED/sub1/SMALL/sub0/n000.DAT"), sha(small + "/sub0/n000.DAT"));
    QCOMPARE(sha(back + "/DIR000/F001.DAT"), sha(src + "/DIR000/F001.DAT"));
}

void TestItemCommands::new_image_with_added_and_created_items_saves_as_shown()
{
    const QString dir = fresh("new_image_save");
    TestWindow w;
    new_image(w);
    w.prompts->text("Create New Folder", "EMPTY");
    w.events_handler->toolbar_createfolder_click();
    // Its path text "/tmp" names a full local folder, which must never stand in for it.
    w.prompts->text("Create New Folder", "tmp");
    w.events_handler->toolbar_createfolder_click();
    QCOMPARE(item_at(w, "/tmp")->data(ItemPathRole).toString(), QString("/tmp"));
    w.prompts->text("Create New Folder", "DOCS");
    w.events_handler->toolbar_createfolder_click();
    select_in_tree(w, item_at(w, "/DOCS"));
    const QString tree = folder_tree(dir + "/T", 5, 4); // batch
    add_folder(w, tree);
    // A batch into a folder an earlier batch built.
    select_in_tree(w, item_at(w, "/DOCS/T/sub3"));
    const QStringList more = files_of(dir + "/more", 21, "m");
    add_files(w, more);
    QCOMPARE(item_at(w, "/DOCS/T/sub3")->rowCount(), 4 + 21);
    QVERIFY2(w.prompts->ok(), qPrintable(w.prompts->report()));

    const QStringList shown = editor_tree(w);
    const QString out = dir + "/new.iso";
    w.prompts->save_file("Save ISO Image", out).information("Success");
    QVERIFY(w.events_handler->toolbar_save_click());
    QVERIFY2(w.prompts->ok(), qPrintable(w.prompts->report()));
    QCOMPARE(oracle_tree(out), shown);
    QCOMPARE(joliet_paths(out), paths_only(shown));
    QCOMPARE(editor_tree(w), shown);
    const QString back = dir + "/back";
    fixture::run("xorriso", {"-osirrox", "on", "-indev", "stdio:" + out, "-extract", "/", back});
    QCOMPARE(sha(back + "/DOCS/T/sub3/m020.DAT"), sha(more[20]));
    QCOMPARE(sha(back + "/DOCS/T/top.txt"), sha(tree + "/top.txt"));
    QVERIFY(QFileInfo(back + "/EMPTY").isDir());
    QCOMPARE(QDir(back + "/tmp").entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{});

    // Extracting the created folder makes an empty folder, nothing more.
    select_in_tree(w, item_at(w, "/tmp"));
    extract_to(w, dir + "/ext");
    QVERIFY2(w.prompts->ok(), qPrintable(w.prompts->report()));
    QVERIFY(QFileInfo(dir + "/ext/tmp").isDir());
    QCOMPARE(QDir(dir + "/ext/tmp").entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{});
}

QTEST_MAIN(TestItemCommands)
#include "tst_item_commands.moc"
