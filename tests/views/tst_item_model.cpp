// The image item model: roles, the five item kinds, tips, look-up order, the
// sibling-name rule, removing many rows, and the normal form of local paths.
#include "ItemBuilders.h"
#include "ItemLookup.h"
#include "ItemRoles.h"
#include "ItemRows.h"
#include "ItemTips.h"
#include "LocalPath.h"

#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTest>

class TestItemModel : public QObject {
    Q_OBJECT

private slots:
    void roles_hold_their_values_apart();
    void root_item_carries_kind_and_path_only();
    void entry_kinds_data();
    void entry_kinds();
    void entry_values_set_later_take_precedence();
    void created_folder_paths_data();
    void created_folder_paths();
    void type_text_data();
    void type_text();
    void root_tip_data();
    void root_tip();
    void lookup_is_depth_first_and_exact();
    void lookup_in_empty_model_gives_nothing();
    void sibling_names_ignore_case_and_kind();
    void list_copy_drops_origin_and_target();
    void remove_rows_data();
    void remove_rows();
    void normalize_data();
    void normalize();
    void last_component_data();
    void last_component();
};

void TestItemModel::roles_hold_their_values_apart()
{
    // Each role keeps its own value on one item, and none takes the place of the
    // item's text, icon or tool tip.
    const QList<int> roles{ItemKindRole,       ItemPathRole,    ItemTipRole,        ItemOriginRole,
                           ItemTargetPathRole, Qt::DisplayRole, Qt::DecorationRole, Qt::ToolTipRole};
    QStandardItem item;
    for (int i = 0; i < roles.size(); ++i)
        item.setData(QString("value %1").arg(i), roles[i]);
    for (int i = 0; i < roles.size(); ++i)
        QCOMPARE(item.data(roles[i]).toString(), QString("value %1").arg(i));
}

void TestItemModel::root_item_carries_kind_and_path_only()
{
    auto root = ItemBuilders::root_item(QIcon());
    QCOMPARE(root->text(), QStringLiteral("ROOT"));
    QCOMPARE(root->data(ItemKindRole).toString(), QStringLiteral("folder"));
    QCOMPARE(root->data(ItemPathRole).toString(), QStringLiteral("///"));
    QVERIFY(!root->data(ItemOriginRole).isValid());
    QVERIFY(!root->data(ItemTargetPathRole).isValid());
    QVERIFY(!root->data(ItemTipRole).isValid());
    QVERIFY(!root->data(Qt::ToolTipRole).isValid());

    auto batch_root = ItemBuilders::root_item(QIcon(), ItemTips::batch_root_tip());
    QCOMPARE(batch_root->data(ItemTipRole).toString(), QStringLiteral("Name: ROOT\nType: Directory\nPath: /"));
}

void TestItemModel::entry_kinds_data()
{
    QTest::addColumn<int>("builder"); // 0 read, 1 disk, 2 batch
    QTest::addColumn<QString>("name_or_path");
    QTest::addColumn<bool>("is_dir");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("origin");
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("tip");

    QTest::newRow("read file") << 0 << "README.TXT" << false << "README.TXT"
                               << "file"
                               << "/DOCS/README.TXT"
                               << "original" << QString() << "Name: README.TXT\nType: TXT\nPath: /DOCS/README.TXT";
    QTest::newRow("read folder") << 0 << "photos.2024" << true << "photos.2024"
                                 << "folder"
                                 << "/photos.2024"
                                 << "original" << QString() << "Name: photos.2024\nType: Directory\nPath: /photos.2024";
    QTest::newRow("read name that does not end its path")
        << 0 << "a\\b" << false << "a\\b"
        << "file"
        << "/x/a/b"
        << "original" << QString() << "Name: a\\b\nType: File\nPath: /x/a/b";
    QTest::newRow("disk file, path made normal")
        << 1 << "/home/u/./data//a.tar.gz" << false << "a.tar.gz"
        << "file"
        << "/home/u/data/a.tar.gz"
        << "added" << QString() << "Name: a.tar.gz\nType: gz\nPath: /home/u/data/a.tar.gz";
    QTest::newRow("disk folder with trailing slash")
        << 1 << "/home/u/data/" << true << "data"
        << "folder"
        << "/home/u/data"
        << "added" << QString() << "Name: data\nType: Directory\nPath: /home/u/data";
    QTest::newRow("backslash is part of a name")
        << 1 << "/tmp/a\\b.txt" << false << "a\\b.txt"
        << "file"
        << "/tmp/a\\b.txt"
        << "added" << QString() << "Name: a\\b.txt\nType: txt\nPath: /tmp/a\\b.txt";
    QTest::newRow("batch file") << 2 << "/src/x/README" << false << "README"
                                << "file"
                                << "/src/x/README"
                                << "added"
                                << "/DOCS/README"
                                << "Name: README\nType: File\nPath: /src/x/README";
}

void TestItemModel::entry_kinds()
{
    QFETCH(int, builder);
    QFETCH(QString, name_or_path);
    QFETCH(bool, is_dir);
    QFETCH(QString, path);

    if (builder != 0 && LocalPath::native_style() != PathStyle::Posix)
        QSKIP("local paths in these rows are written for a build with \"/\" separators");
    std::unique_ptr<QStandardItem> item;
    if (builder == 0)
        item = ItemBuilders::read_entry(name_or_path, is_dir ? ITEM_KIND_FOLDER : ITEM_KIND_FILE, path, QIcon());
    else if (builder == 1)
        item = ItemBuilders::disk_entry(name_or_path, is_dir, QIcon());
    else
        item = ItemBuilders::batch_added_entry(name_or_path, is_dir, QStringLiteral("/DOCS/README"), QIcon());

    QTEST(item->text(), "text");
    QTEST(item->data(ItemKindRole).toString(), "kind");
    QCOMPARE(item->data(ItemPathRole).toString(), path);
    QTEST(item->data(ItemOriginRole).toString(), "origin");
    QFETCH(QString, target);
    QCOMPARE(item->data(ItemTargetPathRole).isValid(), !target.isEmpty());
    QCOMPARE(item->data(ItemTargetPathRole).toString(), target);
    QTEST(item->data(ItemTipRole).toString(), "tip");
    QVERIFY(!item->data(Qt::ToolTipRole).isValid());

    // The views read several roles at once; they must see what data() gives.
    QModelRoleData wanted[] = {QModelRoleData(Qt::DisplayRole), QModelRoleData(ItemKindRole),
                               QModelRoleData(ItemPathRole), QModelRoleData(ItemTipRole),
                               QModelRoleData(Qt::ToolTipRole)};
    item->multiData(wanted);
    for (const QModelRoleData& got : wanted)
        QCOMPARE(got.data(), item->data(got.role()));
}

void TestItemModel::entry_values_set_later_take_precedence()
{
    auto item = ItemBuilders::read_entry("OLD.TXT", ITEM_KIND_FILE, "/D/OLD.TXT", QIcon());
    const QString tip = item->data(ItemTipRole).toString();
    item->setText("NEW.TXT");
    item->setData("/D/NEW.TXT", ItemPathRole);
    QCOMPARE(item->text(), QStringLiteral("NEW.TXT"));
    QCOMPARE(item->data(Qt::EditRole).toString(), QStringLiteral("NEW.TXT"));
    QCOMPARE(item->data(ItemPathRole).toString(), QStringLiteral("/D/NEW.TXT"));
    QCOMPARE(item->data(ItemTipRole).toString(), tip); // a tip is made once, as the entry was read
    item->setData("custom", ItemTipRole);
    QCOMPARE(item->data(ItemTipRole).toString(), QStringLiteral("custom"));
}

void TestItemModel::created_folder_paths_data()
{
    QTest::addColumn<QString>("parent_path");
    QTest::addColumn<QString>("expected");
    QTest::newRow("under root") << "///"
                                << "/New";
    QTest::newRow("under image folder") << "/DOCS"
                                        << "/DOCS/New";
    QTest::newRow("under a disk folder") << "/home/u/Photos"
                                         << "/home/u/Photos/New";
    QTest::newRow("mixed separators kept") << "C:\\Data\\Photos"
                                           << "C:\\Data\\Photos/New";
}

void TestItemModel::created_folder_paths()
{
    QFETCH(QString, parent_path);
    auto item = ItemBuilders::created_folder(parent_path, QStringLiteral("New"), QIcon());
    QTEST(item->data(ItemPathRole).toString(), "expected");
    QCOMPARE(item->data(ItemKindRole).toString(), QStringLiteral("folder"));
    QCOMPARE(item->data(ItemOriginRole).toString(), QStringLiteral("added"));
    QVERIFY(!item->data(ItemTargetPathRole).isValid());
}

void TestItemModel::type_text_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("is_folder");
    QTest::addColumn<QString>("expected");
    QTest::newRow("suffix kept as written") << "README.TXT" << false << "TXT";
    QTest::newRow("last suffix only") << "archive.tar.gz" << false << "gz";
    QTest::newRow("no dot") << "README" << false << "File";
    QTest::newRow("nothing after dot") << "archive." << false << "File";
    QTest::newRow("version in image name") << "README.TXT;1" << false << "TXT;1";
    QTest::newRow("folder with a dot") << "photos.2024" << true << "Directory";
}

void TestItemModel::type_text()
{
    QFETCH(QString, name);
    QFETCH(bool, is_folder);
    QTEST(ItemTips::type_text(name, is_folder), "expected");
}

void TestItemModel::root_tip_data()
{
    QTest::addColumn<QString>("volume");
    QTest::addColumn<QString>("publisher");
    QTest::addColumn<bool>("joliet");
    QTest::addColumn<bool>("udf");
    QTest::addColumn<bool>("rr");
    QTest::addColumn<QString>("expected");
    QTest::newRow("joliet only, empty publisher")
        << "  CDROM  "
        << "" << true << false << false << "Volume Identifier: CDROM\nPublisher Identifier: \nFormats: ISO9660, Joliet";
    QTest::newRow("all formats in fixed order")
        << "V"
        << " P " << true << true << true
        << "Volume Identifier: V\nPublisher Identifier: P\nFormats: ISO9660, Joliet, UDF, Rock Ridge";
    QTest::newRow("plain") << ""
                           << "" << false << false << false
                           << "Volume Identifier: \nPublisher Identifier: \nFormats: ISO9660";
    QTest::newRow("rock ridge after udf")
        << "V"
        << "P" << false << true << true
        << "Volume Identifier: V\nPublisher Identifier: P\nFormats: ISO9660, UDF, Rock Ridge";
}

void TestItemModel::root_tip()
{
    QFETCH(QString, volume);
    QFETCH(QString, publisher);
    QFETCH(bool, joliet);
    QFETCH(bool, udf);
    QFETCH(bool, rr);
    QTEST(ItemTips::root_tip(volume, publisher, joliet, udf, rr), "expected");
}

namespace {

QStandardItem* add(QStandardItem* parent, const QString& name, const QString& path, bool folder = true)
{
    auto item = ItemBuilders::read_entry(name, folder ? ITEM_KIND_FOLDER : ITEM_KIND_FILE, path, QIcon());
    QStandardItem* raw = item.get();
    parent->appendRow(item.release());
    return raw;
}

} // namespace

void TestItemModel::lookup_is_depth_first_and_exact()
{
    QStandardItemModel model;
    auto root_owner = ItemBuilders::root_item(QIcon());
    QStandardItem* root = root_owner.get();
    model.appendRow(root_owner.release());
    QStandardItem* a = add(root, "A", "/A");
    QStandardItem* deep = add(a, "same", "/x/same");
    QStandardItem* b = add(root, "B", "/B");
    QStandardItem* shallow = add(b, "same", "/x/same");
    add(root, "upper", "/X/SAME");

    const QModelIndexList hits = ItemLookup::find_by_role(model, ItemPathRole, QStringLiteral("/x/same"));
    QCOMPARE(hits.size(), 2);
    QCOMPARE(model.itemFromIndex(hits[0]), deep);
    QCOMPARE(model.itemFromIndex(hits[1]), shallow);
    QCOMPARE(ItemLookup::first_by_role(model, ItemPathRole, QStringLiteral("/x/same")), deep);
    QCOMPARE(ItemLookup::first_by_role(model, ItemPathRole, ROOT_ITEM_PATH), root);
    // The root carries no origin, so it never matches one.
    QCOMPARE(ItemLookup::find_by_role(model, ItemOriginRole, QStringLiteral("original")).size(), 5);
    QVERIFY(ItemLookup::find_by_role(model, ItemTargetPathRole, QStringLiteral("/A")).isEmpty());

    QCOMPARE(ItemLookup::children_by_role(root, ItemPathRole, QStringLiteral("/B")), QList<QStandardItem*>{b});
    QVERIFY(ItemLookup::children_by_role(root, ItemPathRole, QStringLiteral("/x/same")).isEmpty());
}

void TestItemModel::lookup_in_empty_model_gives_nothing()
{
    QStandardItemModel model;
    QVERIFY(ItemLookup::find_by_role(model, ItemPathRole, ROOT_ITEM_PATH).isEmpty());
    QCOMPARE(ItemLookup::first_by_role(model, ItemPathRole, ROOT_ITEM_PATH), nullptr);
}

void TestItemModel::sibling_names_ignore_case_and_kind()
{
    QStandardItem parent;
    add(&parent, "README.TXT", "/README.TXT", false);
    add(&parent, "docs", "/docs", false);
    QStandardItem* sub = add(&parent, "Sub", "/Sub");
    add(sub, "deep.txt", "/Sub/deep.txt", false);

    QVERIFY(ItemLookup::check_name_exists(&parent, "readme.txt"));
    QVERIFY(ItemLookup::check_name_exists(&parent, "Docs"));      // a folder Docs clashes with a file docs
    QVERIFY(!ItemLookup::check_name_exists(&parent, "deep.txt")); // only direct children count
    QVERIFY(!ItemLookup::check_name_exists(&parent, "README.TX"));
    QVERIFY(!ItemLookup::check_name_exists(nullptr, "x"));
}

void TestItemModel::list_copy_drops_origin_and_target()
{
    auto tree_item = ItemBuilders::batch_added_entry("/src/a.txt", false, "/A/a.txt", QIcon());
    auto copy = ItemBuilders::list_copy(*tree_item);
    QCOMPARE(copy->text(), QStringLiteral("a.txt"));
    QCOMPARE(copy->data(ItemKindRole), tree_item->data(ItemKindRole));
    QCOMPARE(copy->data(ItemPathRole), tree_item->data(ItemPathRole));
    QCOMPARE(copy->data(ItemTipRole), tree_item->data(ItemTipRole));
    QVERIFY(!copy->data(ItemOriginRole).isValid());
    QVERIFY(!copy->data(ItemTargetPathRole).isValid());
}

void TestItemModel::remove_rows_data()
{
    QTest::addColumn<QList<int>>("rows");
    QTest::addColumn<QString>("left");
    QTest::addColumn<int>("changes");
    QTest::newRow("none") << QList<int>{} << "0123456789" << 0;
    QTest::newRow("one") << QList<int>{4} << "012356789" << 1;
    QTest::newRow("first and last") << QList<int>{0, 9} << "12345678" << 2;
    QTest::newRow("a run at the top") << QList<int>{0, 1, 2} << "3456789" << 1;
    QTest::newRow("a run at the bottom") << QList<int>{7, 8, 9} << "0123456" << 1;
    QTest::newRow("every other one") << QList<int>{1, 3, 5, 7, 9} << "02468" << 5;
    QTest::newRow("any order, repeats once") << QList<int>{6, 2, 5, 3, 2, 6, 4} << "01789" << 1;
    QTest::newRow("out of range ignored") << QList<int>{-1, 10, 42, 8} << "012345679" << 1;
    QTest::newRow("all") << QList<int>{9, 8, 7, 6, 5, 4, 3, 2, 1, 0} << "" << 1;
}

void TestItemModel::remove_rows()
{
    QFETCH(QList<int>, rows);
    QStandardItemModel model;
    QStandardItem* parent = new QStandardItem("P");
    model.appendRow(parent);
    for (int i = 0; i < 10; ++i)
        parent->appendRow(new QStandardItem(QString::number(i)));
    QSignalSpy removed(&model, &QStandardItemModel::rowsRemoved);
    ItemRows::remove_rows(parent, rows);
    QString left;
    for (int r = 0; r < parent->rowCount(); ++r)
        left += parent->child(r)->text();
    QTEST(left, "left");
    QTEST(int(removed.count()), "changes");
    ItemRows::remove_rows(nullptr, rows); // nothing to remove from
}

void TestItemModel::normalize_data()
{
    QTest::addColumn<int>("style");
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("expected");
    const int posix = int(PathStyle::Posix);
    const int win = int(PathStyle::Windows);
    QTest::newRow("posix plain") << posix << "/home/u/a.txt"
                                 << "/home/u/a.txt";
    QTest::newRow("posix repeated slashes") << posix << "/home//u///a"
                                            << "/home/u/a";
    QTest::newRow("posix leading double slash") << posix << "//home/u"
                                                << "/home/u";
    QTest::newRow("posix dot segments") << posix << "/home/./u/."
                                        << "/home/u";
    QTest::newRow("posix dotdot") << posix << "/home/u/../v"
                                  << "/home/v";
    QTest::newRow("posix dotdot above root") << posix << "/../a"
                                             << "/a";
    QTest::newRow("posix relative dotdot kept") << posix << "../a/../../b"
                                                << "../../b";
    QTest::newRow("posix trailing slash") << posix << "/home/u/"
                                          << "/home/u";
    QTest::newRow("posix root") << posix << "/"
                                << "/";
    QTest::newRow("posix empty") << posix << ""
                                 << ".";
    QTest::newRow("posix all folded") << posix << "a/.."
                                      << ".";
    QTest::newRow("posix backslash is a name character") << posix << "/tmp/a\\b\\..\\c"
                                                         << "/tmp/a\\b\\..\\c";
    QTest::newRow("posix dotted names stay") << posix << "/a/.../..b/.c"
                                             << "/a/.../..b/.c";
    QTest::newRow("win forward slashes and dot") << win << "C:/Data/./Photos"
                                                 << "C:\\Data\\Photos";
    QTest::newRow("win already normal") << win << "C:\\Data\\Photos"
                                        << "C:\\Data\\Photos";
    QTest::newRow("win trailing after drive kept") << win << "C:/"
                                                   << "C:\\";
    QTest::newRow("win trailing dropped") << win << "C:\\Data\\"
                                          << "C:\\Data";
    QTest::newRow("win dotdot") << win << "C:\\Data\\x\\..\\y"
                                << "C:\\Data\\y";
    QTest::newRow("win dotdot above root") << win << "C:\\..\\a"
                                           << "C:\\a";
    QTest::newRow("win network path keeps two") << win << "//server/share//dir/./f"
                                                << "\\\\server\\share\\dir\\f";
    QTest::newRow("win repeated inside") << win << "C:\\\\a\\\\\\b"
                                         << "C:\\a\\b";
}

void TestItemModel::normalize()
{
    QFETCH(int, style);
    QFETCH(QString, input);
    QTEST(LocalPath::normalize(input, PathStyle(style)), "expected");
}

void TestItemModel::last_component_data()
{
    QTest::addColumn<int>("style");
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("expected");
    QTest::newRow("posix") << int(PathStyle::Posix) << "/a/b.txt"
                           << "b.txt";
    QTest::newRow("posix backslash in name") << int(PathStyle::Posix) << "/a/x\\y"
                                             << "x\\y";
    QTest::newRow("posix bare") << int(PathStyle::Posix) << "name"
                                << "name";
    QTest::newRow("windows either separator") << int(PathStyle::Windows) << "C:/a\\b.txt"
                                              << "b.txt";
}

void TestItemModel::last_component()
{
    QFETCH(int, style);
    QFETCH(QString, input);
    QTEST(LocalPath::last_component(input, PathStyle(style)), "expected");
}

QTEST_GUILESS_MAIN(TestItemModel)
#include "tst_item_model.moc"
