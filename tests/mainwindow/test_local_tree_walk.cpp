// The size of an Add Folder, which decides its road (direct or batch): every
// entry below the folder counts once, a link to a folder is not entered.
#include "LocalTreeWalk.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

namespace {

void make_files(const QString& dir, int count)
{
    QDir().mkpath(dir);
    for (int i = 0; i < count; ++i) {
        QFile f(dir + QString("/f%1").arg(i));
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
}

} // namespace

class TestLocalTreeWalk : public QObject {
    Q_OBJECT
private slots:
    void count_entries_data();
    void count_entries();
    void enter_refuses_a_folder_open_further_up();
};

void TestLocalTreeWalk::count_entries_data()
{
    QTest::addColumn<int>("files");
    QTest::addColumn<int>("sub_files");
    QTest::addColumn<bool>("link_to_big_folder");
    QTest::addColumn<int>("fifos");
    QTest::addColumn<int>("expected");
    QTest::newRow("files and a sub-folder") << 3 << 4 << false << 0 << 1 + 3 + 1 + 4;
    QTest::newRow("a link to a folder counts once") << 3 << 0 << true << 0 << 1 + 3 + 1 + 1;
    QTest::newRow("special files count as files") << 3 << 0 << false << 2 << 1 + 3 + 1 + 2;
}

void TestLocalTreeWalk::count_entries()
{
    QFETCH(int, files);
    QFETCH(int, sub_files);
    QFETCH(bool, link_to_big_folder);
    QFETCH(int, fifos);
    QFETCH(int, expected);
    QTemporaryDir tmp;
    const QString top = tmp.path() + "/top";
    make_files(top, files);
    make_files(top + "/sub", sub_files);
    if (link_to_big_folder) {
        make_files(tmp.path() + "/big", 40);
        QVERIFY(QFile::link(tmp.path() + "/big", top + "/big"));
    }
    for (int i = 0; i < fifos; ++i)
        QCOMPARE(::mkfifo(QFile::encodeName(top + QString("/pipe%1").arg(i)).constData(), 0600), 0);
    QCOMPARE(LocalTreeWalk::count_entries(top), expected);
    QCOMPARE(LocalTreeWalk::count_entries(top + "/f0"), 1);
}

// The guard knows a folder by what it is, not by how it is spelled: through a link, with a
// trailing "/" or ".." it is the same folder; a missing one is entered (the listing then fails).
void TestLocalTreeWalk::enter_refuses_a_folder_open_further_up()
{
    QTemporaryDir tmp;
    const QString top = tmp.path() + "/top";
    make_files(top + "/sub", 1);
    QVERIFY(QFile::link(top, top + "/sub/up"));
    LocalTreeWalk walk;
    QVERIFY(walk.enter(top));
    QVERIFY(walk.enter(top + "/sub"));
    QVERIFY(!walk.enter(top + "/sub/up"));
    QVERIFY(!walk.enter(top + "/sub/../"));
    QVERIFY(walk.enter(tmp.path() + "/missing"));
    walk.leave();
    walk.leave();
    QVERIFY(!walk.enter(top + "/sub/up"));
    walk.leave();
    QVERIFY(walk.enter(top + "/sub/up")); // open no longer
}

QTEST_MAIN(TestLocalTreeWalk)
#include "test_local_tree_walk.moc"
