// The folder list view: rebuilds from the tree, drops into the shown
// folder, folder double-click, its own Delete key and tool tips.
#include "ExtListView.h"
#include "ExtTreeView.h"
#include "ItemBuilders.h"
#include "ItemRoles.h"
#include "ViewTestSupport.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QStyle>
#include <QTemporaryDir>
#include <QTest>
#include <QToolTip>

namespace {

// Missing parent folders are made first, so shared + "/in.txt" also creates the folder Shared.
// QVERIFY returns from this helper only: after a failure the test is marked failed, but the
// calling slot runs on.
void write_file(const QString& path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("x");
}

QStandardItem* append(QStandardItem* parent, std::unique_ptr<QStandardItem> item)
{
    // appendRow() makes the parent the owner, so the address is taken before release() empties the
    // pointer. It stays valid while the row is in the model.
    QStandardItem* raw = item.get();
    parent->appendRow(item.release());
    return raw;
}

QStringList texts(const QStandardItemModel& model)
{
    QStringList out;
    for (int r = 0; r < model.rowCount(); ++r)
        out << model.item(r)->text();
    return out;
}

// Direct children only, in row order: for DOCS as open_image() builds it, SUB and A.TXT but not
// DEEP.TXT.
QStringList child_texts(const QStandardItem* item)
{
    QStringList out;
    for (int r = 0; r < item->rowCount(); ++r)
        out << item->child(r)->text();
    return out;
}

} // namespace

// Qt Test calls init() and cleanup() around each test function and each data row, so a test starts
// with a fresh window, no image and a new temporary directory. A typical test calls open_image(),
// shows a folder with update_list_view_from_tree(), sends key, mouse or drag events to the list,
// and then compares list rows, tree children and the marks counted by the window.
class TestExtListView : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void construction_settings();
    void rebuild_copies_three_roles_in_row_order();
    void twins_by_path_are_the_first_child_of_each_path();
    void rebuild_from_invalid_index_leaves_list_empty();
    void drag_is_refused_without_image_or_folder_selection_data();
    void drag_is_refused_without_image_or_folder_selection();
    void drop_goes_to_the_shown_folder_not_the_row();
    void drop_with_a_duplicate_shows_one_box_and_marks_once();
    void drop_of_non_local_urls_rebuilds_and_marks_nothing();
    void double_click_opens_folder_rows_only();
    void double_click_opens_the_first_folder_with_the_path();
    void shift_delete_removes_only_the_shown_twin();
    void shift_delete_of_many_rows_keeps_the_rest_in_order();
    void delete_without_selection_marks_nothing();
    void plain_delete_goes_to_the_window_action();
    void tool_tips_show_and_hide();

private:
    void open_image();
    void select_row(int row);

    std::unique_ptr<HostWindow> window_;
    // Owned by window_, which becomes their parent through the layout.
    ExtTreeView* tree_ = nullptr;
    ExtListView* list_ = nullptr;
    // Owned by the tree's model and set by open_image(); a test may use them only after calling
    // it.
    QStandardItem* docs_ = nullptr;  // /DOCS, holds SUB and A.TXT
    QStandardItem* sub_ = nullptr;   // /DOCS/SUB
    QStandardItem* other_ = nullptr; // /OTHER
    std::unique_ptr<QTemporaryDir> disk_;
};

void TestExtListView::init()
{
    window_ = std::make_unique<HostWindow>();
    auto* layout = new QHBoxLayout(window_.get());
    tree_ = new ExtTreeView;
    list_ = new ExtListView(tree_);
    layout->addWidget(tree_);
    layout->addWidget(list_);
    window_->resize(600, 400);
    window_->show();
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
    disk_ = std::make_unique<QTemporaryDir>();
}

void TestExtListView::cleanup()
{
    // The views go before the temporary directory, so none of them is alive when the files their
    // items name are deleted.
    window_.reset();
    disk_.reset();
}

void TestExtListView::open_image()
{
    auto root = ItemBuilders::root_item(QIcon());
    // The raw pointer is stored before release() hands the item to the model; afterwards root
    // would be empty. The order of the rows matters too: tests rely on SUB as row 0 and A.TXT as
    // row 1 of DOCS, and on DOCS coming before OTHER.
    tree_->root_item = root.get();
    tree_->model->appendRow(root.release());
    docs_ = append(tree_->root_item, ItemBuilders::read_entry("DOCS", ITEM_KIND_FOLDER, "/DOCS", QIcon()));
    sub_ = append(docs_, ItemBuilders::read_entry("SUB", ITEM_KIND_FOLDER, "/DOCS/SUB", QIcon()));
    append(sub_, ItemBuilders::read_entry("DEEP.TXT", ITEM_KIND_FILE, "/DOCS/SUB/DEEP.TXT", QIcon()));
    append(docs_, ItemBuilders::read_entry("A.TXT", ITEM_KIND_FILE, "/DOCS/A.TXT", QIcon()));
    other_ = append(tree_->root_item, ItemBuilders::read_entry("OTHER", ITEM_KIND_FOLDER, "/OTHER", QIcon()));
}

void TestExtListView::select_row(int row)
{
    list_->selectionModel()->select(list_->model->index(row, 0), QItemSelectionModel::ClearAndSelect);
}

void TestExtListView::construction_settings()
{
    QCOMPARE(list_->tree_view, tree_);
    QCOMPARE(list_->dragDropMode(), QAbstractItemView::DropOnly);
    QCOMPARE(list_->defaultDropAction(), Qt::CopyAction);
    QCOMPARE(list_->resizeMode(), QListView::Adjust);
    QCOMPARE(list_->editTriggers(), QAbstractItemView::NoEditTriggers);
    QCOMPARE(list_->focusPolicy(), Qt::StrongFocus);
    QCOMPARE(list_->viewMode(), QListView::ListMode);
    QCOMPARE(list_->selectionMode(), QAbstractItemView::SingleSelection);
    QCOMPARE(list_->model(), list_->model.get());
    const int edge = list_->style()->pixelMetric(QStyle::PM_SmallIconSize);
    QCOMPARE(list_->iconSize(), QSize(edge, edge));
}

void TestExtListView::rebuild_copies_three_roles_in_row_order()
{
    open_image();
    auto batch = ItemBuilders::batch_added_entry("/src/b.txt", false, "/DOCS/b.txt", QIcon());
    append(docs_, std::move(batch));
    list_->update_list_view_from_tree(docs_->index());
    QCOMPARE(texts(*list_->model), QStringList({"SUB", "A.TXT", "b.txt"}));
    for (int r = 0; r < docs_->rowCount(); ++r) {
        const QStandardItem* row = list_->model->item(r);
        const QStandardItem* twin = docs_->child(r);
        for (int role : {ItemKindRole, ItemPathRole, ItemTipRole})
            QCOMPARE(row->data(role), twin->data(role));
        // An invalid QVariant means that the role was not set: the row takes kind, path and tip
        // from its twin, but not origin or target path.
        QVERIFY(!row->data(ItemOriginRole).isValid());
        QVERIFY(!row->data(ItemTargetPathRole).isValid());
    }
    QCOMPARE(list_->shown_folder(), QModelIndex(docs_->index()));
}

void TestExtListView::twins_by_path_are_the_first_child_of_each_path()
{
    open_image();
    const QStandardItem* second =
        append(docs_, ItemBuilders::read_entry("A.TXT", ITEM_KIND_FILE, "/DOCS/A.TXT", QIcon()));
    list_->update_list_view_from_tree(docs_->index());
    const QHash<QString, QStandardItem*> twins = list_->tree_twins_by_path();
    // SUB, A.TXT and the second A.TXT are three rows with two paths. The map keeps the first child
    // for a shared path, and tree_twin() gives that same item for both A.TXT rows.
    QCOMPARE(twins.size(), 2);
    for (int r = 0; r < list_->model->rowCount(); ++r) {
        const QStandardItem* row = list_->model->item(r);
        QCOMPARE(twins.value(row->data(ItemPathRole).toString()), list_->tree_twin(row));
    }
    QVERIFY(twins.value("/DOCS/A.TXT") != second);
    // With no folder shown there is nothing to pair, so the map is empty.
    list_->update_list_view_from_tree(QModelIndex());
    QVERIFY(list_->tree_twins_by_path().isEmpty());
}

void TestExtListView::rebuild_from_invalid_index_leaves_list_empty()
{
    open_image();
    list_->update_list_view_from_tree(docs_->index());
    list_->update_list_view_from_tree(QModelIndex());
    QCOMPARE(list_->model->rowCount(), 0);
    QVERIFY(!list_->shown_folder().isValid());
}

void TestExtListView::drag_is_refused_without_image_or_folder_selection_data()
{
    QTest::addColumn<QString>("state");
    QTest::addColumn<bool>("enter");
    QTest::addColumn<bool>("move");
    QTest::newRow("no image") << "none" << false << false;
    // Entering needs only an open image. Moving also needs a folder or the root selected in the
    // tree, so a drag may enter and still be refused on its way.
    QTest::newRow("no tree selection") << "unselected" << true << false;
    QTest::newRow("file selected in tree") << "file" << true << false;
    QTest::newRow("folder selected in tree") << "folder" << true << true;
    QTest::newRow("root selected in tree") << "root" << true << true;
}

void TestExtListView::drag_is_refused_without_image_or_folder_selection()
{
    QFETCH(QString, state);
    QFETCH(bool, enter);
    QFETCH(bool, move);
    if (state != "none")
        open_image();
    if (state == "file")
        tree_->setCurrentIndex(docs_->child(1)->index());
    else if (state == "folder")
        tree_->setCurrentIndex(docs_->index());
    else if (state == "root")
        tree_->setCurrentIndex(tree_->root_item->index());
    const auto mime = url_data({disk_->filePath("x.txt")});
    DragSession drag(list_, mime.get(), Qt::ShiftModifier);
    const DragResult entered = drag.enter(QPoint(5, 5));
    QCOMPARE(entered.accepted, enter);
    if (!enter)
        return;
    // DragSession offers a move and Shift is held, so the copy seen here comes from the view's own
    // choice.
    QCOMPARE(entered.action, Qt::CopyAction);
    const DragResult moved = drag.move(QPoint(5, 5));
    QCOMPARE(moved.accepted, move);
    if (move)
        QCOMPARE(moved.action, Qt::CopyAction);
}

void TestExtListView::drop_goes_to_the_shown_folder_not_the_row()
{
    open_image();
    tree_->setCurrentIndex(docs_->index());
    list_->update_list_view_from_tree(docs_->index());
    write_file(disk_->filePath("new.txt"));
    const auto mime = url_data({disk_->filePath("new.txt")});
    // Over the SUB row: the file still goes to DOCS, the folder shown.
    const QPoint on_sub = list_->visualRect(list_->model->index(0, 0)).center();
    const DragResult drop = drop_at(list_, on_sub, mime.get());
    QVERIFY(drop.accepted);
    QCOMPARE(drop.action, Qt::CopyAction);
    QCOMPARE(child_texts(docs_), QStringList({"SUB", "A.TXT", "new.txt"}));
    QCOMPARE(sub_->rowCount(), 1);
    QCOMPARE(texts(*list_->model), QStringList({"SUB", "A.TXT", "new.txt"}));
    QCOMPARE(window_->marks, 1);
}

void TestExtListView::drop_with_a_duplicate_shows_one_box_and_marks_once()
{
    open_image();
    tree_->setCurrentIndex(docs_->index());
    for (const char* name : {"one.txt", "a.txt", "two.txt"})
        write_file(disk_->filePath(name));
    // a.txt clashes with A.TXT although the case differs. It stands in the middle, so two.txt
    // shows that the drop goes on after a refused file.
    const auto mime = url_data({disk_->filePath("one.txt"), disk_->filePath("a.txt"), disk_->filePath("two.txt")});
    // A message box runs its own event loop and would block the test, so the watcher has to exist
    // before the drop. Its timer closes the box from inside that loop.
    BoxWatcher boxes;
    QVERIFY(drop_at(list_, QPoint(5, 5), mime.get()).accepted);
    QCOMPARE(boxes.boxes.size(), 1);
    QCOMPARE(boxes.boxes[0].title, QStringLiteral("Duplicate Item"));
    QVERIFY(boxes.boxes[0].text.startsWith("An item named 'a.txt' already exists in this location.\n\n"));
    QCOMPARE(boxes.boxes[0].parent, list_);
    QCOMPARE(texts(*list_->model), QStringList({"SUB", "A.TXT", "one.txt", "two.txt"}));
    // One mark for the drop, although two files were added.
    QCOMPARE(window_->marks, 1);
}

void TestExtListView::drop_of_non_local_urls_rebuilds_and_marks_nothing()
{
    open_image();
    tree_->setCurrentIndex(tree_->root_item->index());
    // The list is emptied by hand, so DOCS and OTHER below can come only from a rebuild after the
    // drop, which is accepted though it adds nothing.
    list_->model->clear();
    const auto mime = url_data({"https://example.org/x"});
    QVERIFY(drop_at(list_, QPoint(5, 5), mime.get()).accepted);
    QCOMPARE(texts(*list_->model), QStringList({"DOCS", "OTHER"}));
    QCOMPARE(window_->marks, 0);
}

void TestExtListView::double_click_opens_folder_rows_only()
{
    open_image();
    tree_->setCurrentIndex(docs_->index());
    list_->update_list_view_from_tree(docs_->index());
    int double_clicked = 0;
    connect(list_, &QAbstractItemView::doubleClicked, this, [&] { ++double_clicked; });

    // A file row and empty space do nothing.
    QTest::mouseDClick(list_->viewport(), Qt::LeftButton, {}, list_->visualRect(list_->model->index(1, 0)).center());
    // Two rows fill only the top of the list, so 5 pixels above the bottom is empty space.
    QTest::mouseDClick(list_->viewport(), Qt::LeftButton, {}, QPoint(5, list_->viewport()->height() - 5));
    QCOMPARE(tree_->currentIndex(), QModelIndex(docs_->index()));
    QCOMPARE(list_->model->rowCount(), 2);

    QTest::mouseDClick(list_->viewport(), Qt::LeftButton, {}, list_->visualRect(list_->model->index(0, 0)).center());
    QCOMPARE(tree_->currentIndex(), QModelIndex(sub_->index()));
    QVERIFY(tree_->isExpanded(sub_->index()));
    QCOMPARE(texts(*list_->model), QStringList{"DEEP.TXT"});
    // Opening a folder does not emit doubleClicked either, so a slot connected to that signal
    // would not run.
    QCOMPARE(double_clicked, 0);
}

void TestExtListView::double_click_opens_the_first_folder_with_the_path()
{
    open_image();
    const QString shared = disk_->filePath("Shared");
    write_file(shared + "/in.txt");
    QVERIFY(tree_->add_to_tree(docs_, shared));
    QVERIFY(tree_->add_to_tree(other_, shared));
    QStandardItem* under_docs = docs_->child(docs_->rowCount() - 1);
    QCOMPARE(under_docs->text(), QStringLiteral("Shared"));

    // A row copied from OTHER's child opens the first folder of that path, depth first.
    tree_->setCurrentIndex(other_->index());
    list_->update_list_view_from_tree(other_->index());
    QTest::mouseDClick(list_->viewport(), Qt::LeftButton, {}, list_->visualRect(list_->model->index(0, 0)).center());
    // DOCS comes before OTHER, so the search meets its child first and the tree leaves OTHER, the
    // folder that was shown.
    QCOMPARE(tree_->currentIndex(), QModelIndex(under_docs->index()));
    QVERIFY(tree_->isExpanded(under_docs->index()));
    QCOMPARE(texts(*list_->model), QStringList{"in.txt"});
}

void TestExtListView::shift_delete_removes_only_the_shown_twin()
{
    open_image();
    const QString shared = disk_->filePath("Shared");
    write_file(shared + "/in.txt");
    QVERIFY(tree_->add_to_tree(docs_, shared));
    QVERIFY(tree_->add_to_tree(other_, shared));
    tree_->setCurrentIndex(other_->index());
    list_->update_list_view_from_tree(other_->index());
    select_row(0);
    list_->setFocus();

    // Unlike the double-click, deletion looks among the children of the shown folder, so the twin
    // under DOCS stays although its path is the same.
    QTest::keyClick(list_, Qt::Key_Delete, Qt::ShiftModifier);
    QCOMPARE(other_->rowCount(), 0);
    QCOMPARE(child_texts(docs_), QStringList({"SUB", "A.TXT", "Shared"}));
    QCOMPARE(list_->model->rowCount(), 0);
    QCOMPARE(window_->marks, 1);
    QVERIFY(tree_->root_item);
}

// A few hundred rows, some of them sharing a path: each selected row takes the first
// child with its path that no earlier row took, and everything else stays in order.
void TestExtListView::shift_delete_of_many_rows_keeps_the_rest_in_order()
{
    open_image();
    QStandardItem* big = append(tree_->root_item, ItemBuilders::read_entry("BIG", ITEM_KIND_FOLDER, "/BIG", QIcon()));
    const int n = 400;
    for (int i = 0; i < n; ++i) {
        // Rows 100 to 102 share one path, as twins of a damaged image do.
        const QString path = i >= 100 && i <= 102 ? QString("/BIG/TWIN") : QString("/BIG/F%1").arg(i);
        append(big, ItemBuilders::read_entry(QString("F%1").arg(i), ITEM_KIND_FILE, path, QIcon()));
    }
    list_->update_list_view_from_tree(big->index());
    QCOMPARE(list_->model->rowCount(), n);

    // Every third row, one block, and the last twin row (which takes the first twin).
    auto gone = [](int i) { return (i % 3 == 0 && i < 100) || (i >= 250 && i < 320) || i == 399 || i == 102; };
    QItemSelection selection;
    // The ranges are added from the last row to the first, so the selection does not arrive in row
    // order and the result must not depend on it.
    for (int i = n - 1; i >= 0; --i) {
        if (gone(i))
            selection.select(list_->model->index(i, 0), list_->model->index(i, 0));
    }
    // Set through the selection model, as the view's single selection mode would stop a user from
    // picking 106 rows.
    list_->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    list_->setFocus();
    QTest::keyClick(list_, Qt::Key_Delete, Qt::ShiftModifier);

    QStringList left_in_list;
    QStringList left_in_tree;
    for (int i = 0; i < n; ++i) {
        if (!gone(i))
            left_in_list << QString("F%1").arg(i);
        // The list loses its row F102, but the tree loses F100, the first child with the path
        // /BIG/TWIN. Swapping 100 and 102 expresses this: for i = 100, gone(102) is true, so F100
        // is left out; for i = 102, gone(100) is false, so F102 stays.
        if (!gone(i == 100 ? 102 : i == 102 ? 100 : i))
            left_in_tree << QString("F%1").arg(i);
    }
    QCOMPARE(texts(*list_->model), left_in_list);
    QCOMPARE(child_texts(big), left_in_tree);
    QCOMPARE(child_texts(docs_), QStringList({"SUB", "A.TXT"}));
    // 34 + 70 + 2 = 106 rows are removed with a single mark.
    QCOMPARE(window_->marks, 1);
}

void TestExtListView::delete_without_selection_marks_nothing()
{
    open_image();
    list_->update_list_view_from_tree(docs_->index());
    list_->selectionModel()->clearSelection();
    // Shift+Delete is a key that deletes selected rows, so the unchanged counts are due to the
    // empty selection.
    QTest::keyClick(list_, Qt::Key_Delete, Qt::ShiftModifier);
    QCOMPARE(docs_->rowCount(), 2);
    QCOMPARE(list_->model->rowCount(), 2);
    QCOMPARE(window_->marks, 0);
}

void TestExtListView::plain_delete_goes_to_the_window_action()
{
    open_image();
    int confirmed_deletes = 0;
    // The local action is destroyed before window_, its parent, so the window does not delete it a
    // second time.
    QAction action(window_.get());
    action.setShortcut(QKeySequence::Delete);
    window_->addAction(&action);
    connect(&action, &QAction::triggered, this, [&] { ++confirmed_deletes; });
    // A window shortcut fires only while its window is active.
    window_->activateWindow();
    list_->update_list_view_from_tree(docs_->index());
    select_row(1);
    list_->setFocus();

    // Plain Delete is left to the window: its action runs and the list removes nothing itself.
    QTest::keyClick(list_, Qt::Key_Delete);
    QCOMPARE(confirmed_deletes, 1);
    QCOMPARE(docs_->rowCount(), 2);

    // Ctrl+Delete does not match the shortcut, so the list handles it and removes the selected
    // A.TXT without going through the action.
    QTest::keyClick(list_, Qt::Key_Delete, Qt::ControlModifier);
    QCOMPARE(confirmed_deletes, 1);
    QCOMPARE(child_texts(docs_), QStringList{"SUB"});
    QCOMPARE(window_->marks, 1);
}

void TestExtListView::tool_tips_show_and_hide()
{
    open_image();
    list_->update_list_view_from_tree(docs_->index());
    const QPoint on_row = list_->visualRect(list_->model->index(1, 0)).center();
    // Help events go to the viewport, and their position is in viewport coordinates like the one
    // from visualRect().
    QHelpEvent over_row(QEvent::ToolTip, on_row, list_->viewport()->mapToGlobal(on_row));
    QVERIFY(QApplication::sendEvent(list_->viewport(), &over_row));
    QTRY_VERIFY(QToolTip::isVisible());
    QCOMPARE(QToolTip::text(), QStringLiteral("Name: A.TXT\nType: TXT\nPath: /DOCS/A.TXT"));

    const QPoint empty(5, list_->viewport()->height() - 5);
    QHelpEvent over_nothing(QEvent::ToolTip, empty, list_->viewport()->mapToGlobal(empty));
    QVERIFY(QApplication::sendEvent(list_->viewport(), &over_nothing));
    // Hiding a tool tip takes a moment in Qt, so the check has to wait for it.
    QTRY_VERIFY(!QToolTip::isVisible());
}

QTEST_MAIN(TestExtListView)
#include "tst_ext_list_view.moc"
