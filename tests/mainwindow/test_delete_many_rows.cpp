// The confirmed Delete with many rows of one large folder selected in the
// list: the rows go in one pass over the folder and the rest keep their order.
#include "ItemBuilders.h"
#include "MainWindowFixture.h"

#include <QItemSelectionModel>

namespace {

QStringList child_texts(const QStandardItem* item)
{
    QStringList out;
    for (int r = 0; r < item->rowCount(); ++r)
        out << item->child(r)->text() + (item->child(r)->data(ItemKindRole) == ITEM_KIND_FOLDER ? "/" : "");
    return out;
}

} // namespace

class TestDeleteManyRows : public QObject {
    Q_OBJECT
private slots:
    void list_mode_removes_the_rows_of_each_selected_text_and_kind();
};

void TestDeleteManyRows::list_mode_removes_the_rows_of_each_selected_text_and_kind()
{
    TestWindow w;
    w.events_handler->toolbar_create_click();
    IsoInfoWindow* properties = fixture::properties_window();
    QVERIFY(properties);
    properties->ok_button->click();
    QStandardItem* root = w.treeView->root_item;
    QVERIFY(root);

    // 300 files, then a folder and a file of one name, then two files of one name.
    const int n = 300;
    QStringList expected;
    auto add = [&](const QString& text, const QString& kind, bool goes) {
        root->appendRow(ItemBuilders::read_entry(text, kind, "/" + text, QIcon()).release());
        if (!goes)
            expected << text + (kind == ITEM_KIND_FOLDER ? "/" : "");
    };
    auto selected = [](int i) { return i % 4 == 1 || (i >= 150 && i < 210) || i == n - 1; };
    for (int i = 0; i < n; ++i)
        add(QString("F%1.DAT").arg(i), ITEM_KIND_FILE, selected(i));
    add("SAME", ITEM_KIND_FOLDER, false);
    add("SAME", ITEM_KIND_FILE, true);
    add("TWICE", ITEM_KIND_FILE, true);
    add("TWICE", ITEM_KIND_FILE, true);
    w.events_handler->set_changes_state(false);

    w.treeView->setCurrentIndex(root->index());
    w.listView->update_list_view_from_tree(root->index());
    QCOMPARE(w.listView->model->rowCount(), n + 4);
    QItemSelection selection;
    for (int row = 0; row < w.listView->model->rowCount(); ++row) {
        // The file SAME and only the first TWICE row are selected.
        if (row < n ? selected(row) : row == n + 1 || row == n + 2)
            selection.select(w.listView->model->index(row, 0), w.listView->model->index(row, 0));
    }
    w.listView->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);

    w.prompts->question("Confirm Delete", QMessageBox::Yes);
    w.events_handler->toolbar_delete_click();
    QVERIFY2(w.prompts->ok(), qPrintable(w.prompts->report()));
    QCOMPARE(child_texts(root), expected);
    QCOMPARE(child_texts(w.listView->model->invisibleRootItem()), expected);
    QVERIFY(w.events_handler->has_changes);
}

QTEST_MAIN(TestDeleteManyRows)
#include "test_delete_many_rows.moc"
