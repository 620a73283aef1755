// The image tree view: drag and drop from the desktop, the disk walk of
// add_to_tree, double-click, tool tips and the root reference.
#include "ExtTreeView.h"
#include "ItemBuilders.h"
#include "ItemRoles.h"
#include "ViewTestSupport.h"

#include "../UnprivilegedThread.h"

#include <QDir>
#include <QFile>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QStyle>
#include <QTemporaryDir>
#include <QTest>
#include <QToolTip>

#include <filesystem>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

void write_file(const QString& path, const QByteArray& data = "x")
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(data);
}

QStandardItem* append(QStandardItem* parent, std::unique_ptr<QStandardItem> item)
{
    QStandardItem* raw = item.get();
    parent->appendRow(item.release());
    return raw;
}

QStringList child_texts(const QStandardItem* item)
{
    QStringList out;
    for (int r = 0; r < item->rowCount(); ++r)
        out << item->child(r)->text();
    return out;
}

// Names in the order the file system lists them.
QStringList listing_order(const QString& dir)
{
    QStringList out;
    for (const auto& e : std::filesystem::directory_iterator(dir.toStdString()))
        out << QString::fromStdString(e.path().filename().string());
    return out;
}

} // namespace

class TestExtTreeView : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void construction_settings();
    void drag_is_refused_without_image();
    void drag_without_urls_is_refused();
    void drag_move_targets_data();
    void drag_move_targets();
    void drop_targets_data();
    void drop_targets();
    void drop_refuses_duplicate_names_ignoring_case();
    void drop_of_two_same_names_adds_the_first();
    void drop_keeps_a_backslash_in_a_name();
    void drop_of_non_local_urls_adds_and_marks_nothing();
    void drop_in_window_without_handler_sets_no_mark();
    void drop_is_refused_while_no_image_is_open();
    void add_to_tree_builds_the_whole_subtree();
    void add_to_tree_symlink_loop_terminates();
    void add_to_tree_skips_fifos_and_sockets();
    void add_to_tree_missing_path_becomes_file();
    void add_to_tree_unreadable_folder_stays_empty();
    void root_item_is_forgotten_with_the_model();
    void double_click_toggles_folders_only();
    void tool_tips_show_item_tips();
    void human_readable_size_data();
    void human_readable_size();
    void can_add_item_compares_kind();

private:
    void open_image();

    std::unique_ptr<HostWindow> window_;
    ExtTreeView* tree_ = nullptr;
    QStandardItem* folder_ = nullptr; // /DOCS
    QStandardItem* file_ = nullptr;   // /README.TXT
    std::unique_ptr<QTemporaryDir> disk_;
};

void TestExtTreeView::init()
{
    window_ = std::make_unique<HostWindow>();
    auto* layout = new QHBoxLayout(window_.get());
    tree_ = new ExtTreeView;
    layout->addWidget(tree_);
    window_->resize(400, 400);
    window_->show();
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
    disk_ = std::make_unique<QTemporaryDir>();
    QVERIFY(disk_->isValid());
}

void TestExtTreeView::cleanup()
{
    window_.reset();
    disk_.reset();
    folder_ = file_ = nullptr;
}

void TestExtTreeView::open_image()
{
    auto root = ItemBuilders::root_item(QIcon(), QStringLiteral("Volume Identifier: V"));
    tree_->root_item = root.get();
    tree_->model->appendRow(root.release());
    folder_ = append(tree_->root_item, ItemBuilders::read_entry("DOCS", ITEM_KIND_FOLDER, "/DOCS", QIcon()));
    file_ = append(tree_->root_item, ItemBuilders::read_entry("README.TXT", ITEM_KIND_FILE, "/README.TXT", QIcon()));
    append(folder_, ItemBuilders::read_entry("A.TXT", ITEM_KIND_FILE, "/DOCS/A.TXT", QIcon()));
    tree_->expandAll();
}

void TestExtTreeView::construction_settings()
{
    QCOMPARE(tree_->dragDropMode(), QAbstractItemView::DropOnly);
    QCOMPARE(tree_->defaultDropAction(), Qt::CopyAction);
    QVERIFY(tree_->acceptDrops());
    QVERIFY(tree_->isHeaderHidden());
    QVERIFY(!tree_->expandsOnDoubleClick());
    QCOMPARE(tree_->editTriggers(), QAbstractItemView::NoEditTriggers);
    QCOMPARE(tree_->model(), tree_->model.get());
    QCOMPARE(tree_->QTreeView::model(), static_cast<QAbstractItemModel*>(tree_->model.get()));
    QVERIFY(tree_->selectionModel());
    QCOMPARE(tree_->root_item, nullptr);
    const int edge = tree_->style()->pixelMetric(QStyle::PM_SmallIconSize);
    QCOMPARE(tree_->iconSize(), QSize(edge, edge));
    QVERIFY(tree_->viewport()->hasMouseTracking());
    QVERIFY(tree_->icon_provider);
}

void TestExtTreeView::drag_is_refused_without_image()
{
    write_file(disk_->filePath("a.txt"));
    const auto mime = url_data({disk_->filePath("a.txt")});
    DragSession drag(tree_, mime.get());
    // Refused on entering, the view is no drop target: moves and the drop
    // never reach it.
    QVERIFY(!drag.enter(QPoint(5, 5)).accepted);
    QVERIFY(!drag.drop(QPoint(5, 5)).accepted);
    QCOMPARE(tree_->model->rowCount(), 0);
}

void TestExtTreeView::drag_without_urls_is_refused()
{
    open_image();
    const auto mime = text_data();
    const QPoint on_folder = tree_->visualRect(folder_->index()).center();
    DragSession drag(tree_, mime.get());
    QVERIFY(!drag.enter(on_folder).accepted);
    QVERIFY(!drag.drop(on_folder).accepted);
    QCOMPARE(folder_->rowCount(), 1);
}

void TestExtTreeView::drag_move_targets_data()
{
    QTest::addColumn<QString>("where");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("over a file") << "file" << int(Qt::NoModifier) << false;
    QTest::newRow("over a folder") << "folder" << int(Qt::NoModifier) << true;
    QTest::newRow("over the root") << "root" << int(Qt::NoModifier) << true;
    QTest::newRow("over empty space") << "empty" << int(Qt::NoModifier) << true;
    QTest::newRow("move modifier still copies") << "folder" << int(Qt::ShiftModifier) << true;
}

void TestExtTreeView::drag_move_targets()
{
    QFETCH(QString, where);
    QFETCH(int, modifiers);
    QFETCH(bool, accepted);
    open_image();
    const auto mime = url_data({disk_->filePath("a.txt")});
    QPoint pos(5, tree_->viewport()->height() - 5);
    if (where == "file")
        pos = tree_->visualRect(file_->index()).center();
    else if (where == "folder")
        pos = tree_->visualRect(folder_->index()).center();
    else if (where == "root")
        pos = tree_->visualRect(tree_->root_item->index()).center();
    const auto mods = Qt::KeyboardModifiers(modifiers);
    DragSession drag(tree_, mime.get(), mods);
    const DragResult enter = drag.enter(pos);
    QVERIFY(enter.accepted);
    QCOMPARE(enter.action, Qt::CopyAction);
    const DragResult move = drag.move(pos);
    QCOMPARE(move.accepted, accepted);
    if (accepted)
        QCOMPARE(move.action, Qt::CopyAction);
}

void TestExtTreeView::drop_targets_data()
{
    QTest::addColumn<QString>("where");
    QTest::addColumn<QString>("expected_parent");
    QTest::newRow("on a folder") << "folder"
                                 << "DOCS";
    QTest::newRow("on a file goes to its folder") << "file"
                                                  << "ROOT";
    QTest::newRow("on a nested file") << "nested"
                                      << "DOCS";
    QTest::newRow("on empty space goes to the root") << "empty"
                                                     << "ROOT";
}

void TestExtTreeView::drop_targets()
{
    QFETCH(QString, where);
    QFETCH(QString, expected_parent);
    open_image();
    write_file(disk_->filePath("new.txt"));
    QPoint pos(5, tree_->viewport()->height() - 5);
    if (where == "folder")
        pos = tree_->visualRect(folder_->index()).center();
    else if (where == "file")
        pos = tree_->visualRect(file_->index()).center();
    else if (where == "nested")
        pos = tree_->visualRect(folder_->child(0)->index()).center();

    const auto mime = url_data({disk_->filePath("new.txt")});
    const DragResult drop = drop_at(tree_, pos, mime.get(), Qt::ShiftModifier);
    QVERIFY(drop.accepted);
    QCOMPARE(drop.action, Qt::CopyAction);
    QStandardItem* parent = expected_parent == "DOCS" ? folder_ : tree_->root_item;
    QVERIFY(child_texts(parent).contains("new.txt"));
    QCOMPARE(window_->marks, 1);
    QVERIFY(window_->last_mark);
    QVERIFY(QFile::exists(disk_->filePath("new.txt"))); // a copy: the source stays
}

void TestExtTreeView::drop_refuses_duplicate_names_ignoring_case()
{
    open_image();
    for (const char* name : {"readme.txt", "one.txt", "two.txt"})
        write_file(disk_->filePath(name));
    const auto mime = url_data({disk_->filePath("one.txt"), disk_->filePath("readme.txt"), disk_->filePath("two.txt")});
    BoxWatcher boxes;
    StdoutCapture log;
    const DragResult drop = drop_at(tree_, QPoint(5, tree_->viewport()->height() - 5), mime.get());
    const QString lines = log.text();
    QVERIFY(drop.accepted);
    QCOMPARE(boxes.boxes.size(), 1);
    QCOMPARE(boxes.boxes[0].icon, QMessageBox::Warning);
    QCOMPARE(boxes.boxes[0].title, QStringLiteral("Duplicate Item"));
    QCOMPARE(boxes.boxes[0].text, QStringLiteral("An item named 'readme.txt' already exists in this location.\n\n"
                                                 "Please try one of the following:\n"
                                                 "- Choose a different name\n"
                                                 "- Select a different destination folder\n"
                                                 "- Remove the existing item first"));
    QCOMPARE(boxes.boxes[0].parent, tree_);
    QVERIFY(lines.contains("ExtViews - WARNING - Item with name 'readme.txt' already exists"));
    QCOMPARE(child_texts(tree_->root_item), QStringList({"DOCS", "README.TXT", "one.txt", "two.txt"}));
    QCOMPARE(window_->marks, 1);

    // All refused: still accepted, no mark.
    const auto again = url_data({disk_->filePath("readme.txt")});
    QVERIFY(drop_at(tree_, QPoint(5, tree_->viewport()->height() - 5), again.get()).accepted);
    QCOMPARE(window_->marks, 1);
}

void TestExtTreeView::drop_of_two_same_names_adds_the_first()
{
    open_image();
    write_file(disk_->filePath("a/notes.txt"), "first");
    write_file(disk_->filePath("b/notes.txt"), "second");
    const auto mime = url_data({disk_->filePath("a/notes.txt"), disk_->filePath("b/notes.txt")});
    BoxWatcher boxes;
    drop_at(tree_, tree_->visualRect(folder_->index()).center(), mime.get());
    QCOMPARE(boxes.boxes.size(), 1);
    const QStandardItem* added = folder_->child(1);
    QVERIFY(added);
    QCOMPARE(added->data(ItemPathRole).toString(), disk_->filePath("a/notes.txt"));
    QCOMPARE(folder_->rowCount(), 2);
}

void TestExtTreeView::drop_keeps_a_backslash_in_a_name()
{
    open_image();
    const QString odd = disk_->filePath("dir\\part.txt"); // one file, not a folder "dir"
    write_file(odd);
    write_file(disk_->filePath("part.txt"));
    const auto mime = url_data({odd, disk_->filePath("part.txt")});
    BoxWatcher boxes;
    QVERIFY(drop_at(tree_, tree_->visualRect(folder_->index()).center(), mime.get()).accepted);
    QCOMPARE(child_texts(folder_), QStringList({"A.TXT", "dir\\part.txt", "part.txt"}));
    QVERIFY(boxes.boxes.isEmpty());
    QCOMPARE(folder_->child(1)->data(ItemPathRole).toString(), odd);
}

void TestExtTreeView::drop_of_non_local_urls_adds_and_marks_nothing()
{
    open_image();
    const auto mime = url_data({"https://example.org/a.txt", "ftp://host/b"});
    const DragResult drop = drop_at(tree_, QPoint(5, tree_->viewport()->height() - 5), mime.get());
    QVERIFY(drop.accepted);
    QCOMPARE(tree_->root_item->rowCount(), 2);
    QCOMPARE(window_->marks, 0);
}

void TestExtTreeView::drop_in_window_without_handler_sets_no_mark()
{
    QWidget plain;
    auto* layout = new QHBoxLayout(&plain);
    auto* tree = new ExtTreeView;
    layout->addWidget(tree);
    plain.show();
    auto root = ItemBuilders::root_item(QIcon());
    tree->root_item = root.get();
    tree->model->appendRow(root.release());
    write_file(disk_->filePath("x.txt"));
    const auto mime = url_data({disk_->filePath("x.txt")});
    QVERIFY(drop_at(tree, QPoint(5, tree->viewport()->height() - 5), mime.get()).accepted);
    QCOMPARE(child_texts(tree->root_item), QStringList{"x.txt"});
    QCOMPARE(window_->marks, 0);
}

void TestExtTreeView::drop_is_refused_while_no_image_is_open()
{
    write_file(disk_->filePath("x.txt"));
    const auto mime = url_data({disk_->filePath("x.txt")});
    QVERIFY(!drop_at(tree_, QPoint(5, 5), mime.get()).accepted);
    QCOMPARE(tree_->model->rowCount(), 0);
    QCOMPARE(window_->marks, 0);
}

void TestExtTreeView::add_to_tree_builds_the_whole_subtree()
{
    open_image();
    const QString top = disk_->filePath("Photos");
    write_file(top + "/b.jpg");
    write_file(top + "/.hidden");
    write_file(top + "/a.tar.gz");
    write_file(top + "/sub/inner.txt");
    write_file(top + "/sub/deeper/x");

    QVERIFY(tree_->add_to_tree(tree_->root_item, top + "/./"));
    QStandardItem* photos = tree_->root_item->child(2);
    QCOMPARE(photos->text(), QStringLiteral("Photos"));
    QCOMPARE(photos->data(ItemKindRole).toString(), QStringLiteral("folder"));
    QCOMPARE(photos->data(ItemPathRole).toString(), top);
    QCOMPARE(photos->data(ItemOriginRole).toString(), QStringLiteral("added"));
    QCOMPARE(photos->data(ItemTipRole).toString(), "Name: Photos\nType: Directory\nPath: " + top);
    QVERIFY(!photos->data(ItemTargetPathRole).isValid());
    QCOMPARE(child_texts(photos), listing_order(top));

    for (int r = 0; r < photos->rowCount(); ++r) {
        const QStandardItem* child = photos->child(r);
        QCOMPARE(child->data(ItemPathRole).toString(), top + "/" + child->text());
        if (child->text() == "a.tar.gz") {
            QCOMPARE(child->data(ItemKindRole).toString(), QStringLiteral("file"));
            QCOMPARE(child->data(ItemTipRole).toString(), "Name: a.tar.gz\nType: gz\nPath: " + top + "/a.tar.gz");
        }
        if (child->text() == "sub") {
            QCOMPARE(child_texts(child), listing_order(top + "/sub"));
            QVERIFY(child_texts(child).contains("deeper"));
        }
    }
    // The tree itself is left alone: no expansion, no selection.
    QVERIFY(!tree_->isExpanded(photos->index()));
}

void TestExtTreeView::add_to_tree_symlink_loop_terminates()
{
    open_image();
    const QString top = disk_->filePath("loop");
    write_file(top + "/sub/file.txt");
    QVERIFY(QFile::link(top, top + "/sub/back")); // sub/back -> the dropped folder
    QVERIFY(QFile::link(".", top + "/self"));     // self -> itself
    write_file(disk_->filePath("other/o.txt"));
    QVERIFY(QFile::link(disk_->filePath("other"), top + "/elsewhere")); // not a loop: followed

    StdoutCapture log;
    QVERIFY(tree_->add_to_tree(tree_->root_item, top));
    const QString lines = log.text();

    QStandardItem* loop = tree_->root_item->child(2);
    QCOMPARE(child_texts(loop).size(), 3);
    for (int r = 0; r < loop->rowCount(); ++r) {
        QStandardItem* child = loop->child(r);
        QCOMPARE(child->data(ItemKindRole).toString(), QStringLiteral("folder"));
        if (child->text() == "self")
            QCOMPARE(child->rowCount(), 0);
        if (child->text() == "elsewhere")
            QCOMPARE(child_texts(child), QStringList{"o.txt"});
        if (child->text() == "sub") {
            QCOMPARE(child->rowCount(), 2);
            for (int s = 0; s < child->rowCount(); ++s) {
                if (child->child(s)->text() == "back")
                    QCOMPARE(child->child(s)->rowCount(), 0);
            }
        }
    }
    QCOMPARE(lines.count("ExtViews - ERROR - Failed to scan directory "), 2);
    QVERIFY(lines.contains("Failed to scan directory " + top + "/self: "));
    QVERIFY(lines.contains("Failed to scan directory " + top + "/sub/back: "));
}

void TestExtTreeView::add_to_tree_skips_fifos_and_sockets()
{
    open_image();
    const QString top = disk_->filePath("special");
    write_file(top + "/plain.txt");
    QCOMPARE(::mkfifo(QFile::encodeName(top + "/pipe").constData(), 0600), 0);
    const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    QVERIFY(sock >= 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const QByteArray sock_path = QFile::encodeName(top + "/sock");
    if (size_t(sock_path.size()) < sizeof(addr.sun_path)) {
        std::memcpy(addr.sun_path, sock_path.constData(), size_t(sock_path.size()));
        QCOMPARE(::bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0);
    }
    ::close(sock);
    QVERIFY(QFile::link(top + "/pipe", top + "/link-to-pipe"));

    StdoutCapture log;
    QVERIFY(tree_->add_to_tree(tree_->root_item, top));
    QStandardItem* special = tree_->root_item->child(2);
    QCOMPARE(child_texts(special), QStringList{"plain.txt"});

    // The FIFO dropped on its own adds nothing and marks nothing.
    const auto mime = url_data({top + "/pipe"});
    QVERIFY(drop_at(tree_, tree_->visualRect(folder_->index()).center(), mime.get()).accepted);
    QCOMPARE(folder_->rowCount(), 1);
    QCOMPARE(window_->marks, 0);
    const QString lines = log.text();
    QVERIFY(lines.contains("ExtViews - WARNING - Skipped " + top + "/pipe: not a regular file or folder"));
    QVERIFY(lines.contains("Skipped " + top + "/link-to-pipe"));
}

void TestExtTreeView::add_to_tree_missing_path_becomes_file()
{
    open_image();
    const QString missing = disk_->filePath("gone/nothing.bin");
    QVERIFY(tree_->add_to_tree(folder_, missing));
    const QStandardItem* item = folder_->child(1);
    QCOMPARE(item->text(), QStringLiteral("nothing.bin"));
    QCOMPARE(item->data(ItemKindRole).toString(), QStringLiteral("file"));
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, tree_->add_to_tree(nullptr, missing));
}

void TestExtTreeView::add_to_tree_unreadable_folder_stays_empty()
{
    open_image();
    const QString top = disk_->filePath("top");
    write_file(top + "/ok.txt");
    write_file(top + "/locked/secret.txt");
    QVERIFY(QFile::setPermissions(top + "/locked", QFileDevice::Permissions()));
    StdoutCapture log;
    {
        const UnprivilegedThread unprivileged;
        QVERIFY(unprivileged.active());
        QVERIFY(tree_->add_to_tree(tree_->root_item, top));
    }
    QFile::setPermissions(top + "/locked", QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const QStandardItem* item = tree_->root_item->child(2);
    QCOMPARE(item->rowCount(), 2);
    QVERIFY(log.text().contains("Failed to scan directory " + top + "/locked: "));
}

void TestExtTreeView::root_item_is_forgotten_with_the_model()
{
    open_image();
    tree_->model->clear();
    QCOMPARE(tree_->root_item, nullptr);
    open_image();
    tree_->model->removeRow(0);
    QCOMPARE(tree_->root_item, nullptr);
}

void TestExtTreeView::double_click_toggles_folders_only()
{
    open_image();
    tree_->collapseAll();
    int double_clicked = 0;
    connect(tree_, &QAbstractItemView::doubleClicked, this, [&] { ++double_clicked; });

    const QModelIndex root = tree_->root_item->index();
    QTest::mouseDClick(tree_->viewport(), Qt::LeftButton, {}, tree_->visualRect(root).center());
    QVERIFY(tree_->isExpanded(root));
    QTest::mouseDClick(tree_->viewport(), Qt::LeftButton, {}, tree_->visualRect(folder_->index()).center());
    QVERIFY(tree_->isExpanded(folder_->index()));
    QTest::mouseDClick(tree_->viewport(), Qt::LeftButton, {}, tree_->visualRect(folder_->index()).center());
    QVERIFY(!tree_->isExpanded(folder_->index()));
    QTest::mouseDClick(tree_->viewport(), Qt::LeftButton, {}, tree_->visualRect(file_->index()).center());
    QVERIFY(!tree_->isExpanded(file_->index()));
    QTest::mouseDClick(tree_->viewport(), Qt::LeftButton, {}, tree_->visualRect(root).center());
    QVERIFY(!tree_->isExpanded(root));
    QCOMPARE(double_clicked, 0);
}

void TestExtTreeView::tool_tips_show_item_tips()
{
    open_image();
    const QPoint on_file = tree_->visualRect(file_->index()).center();
    QHelpEvent over_file(QEvent::ToolTip, on_file, tree_->viewport()->mapToGlobal(on_file));
    QVERIFY(QApplication::sendEvent(tree_->viewport(), &over_file));
    QTRY_VERIFY(QToolTip::isVisible());
    QCOMPARE(QToolTip::text(), QStringLiteral("Name: README.TXT\nType: TXT\nPath: /README.TXT"));

    const QPoint on_root = tree_->visualRect(tree_->root_item->index()).center();
    QHelpEvent over_root(QEvent::ToolTip, on_root, tree_->viewport()->mapToGlobal(on_root));
    QApplication::sendEvent(tree_->viewport(), &over_root);
    QCOMPARE(QToolTip::text(), QStringLiteral("Volume Identifier: V"));

    const QPoint empty(5, tree_->viewport()->height() - 5);
    QHelpEvent over_nothing(QEvent::ToolTip, empty, tree_->viewport()->mapToGlobal(empty));
    QApplication::sendEvent(tree_->viewport(), &over_nothing);
    QTRY_VERIFY(!QToolTip::isVisible());
}

void TestExtTreeView::human_readable_size_data()
{
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<QString>("expected");
    QTest::newRow("bytes") << qint64(512) << "512.00 B";
    QTest::newRow("kilo") << qint64(1536) << "1.50 KB";
    QTest::newRow("exact mega") << qint64(1024 * 1024) << "1.00 MB";
    QTest::newRow("beyond the last unit") << (qint64(1) << 62) << "4096.00 PB";
}

void TestExtTreeView::human_readable_size()
{
    QFETCH(qint64, bytes);
    QTEST(ExtTreeView::human_readable_size(bytes), "expected");
}

void TestExtTreeView::can_add_item_compares_kind()
{
    open_image();
    QVERIFY(!tree_->can_add_item(tree_->root_item, "docs", true));
    QVERIFY(tree_->can_add_item(tree_->root_item, "docs", false));
    QVERIFY(!tree_->can_add_item(tree_->root_item, "readme.txt", false));
    QVERIFY(tree_->_check_name_exists(tree_->root_item, "docs"));
}

QTEST_MAIN(TestExtTreeView)
#include "tst_ext_tree_view.moc"
