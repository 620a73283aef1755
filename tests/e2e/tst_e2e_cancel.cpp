// The long steps of the editor's journeys (open, add, save, extract)
// cancelled by the user while their worker is busy: afterwards the files on
// disk are as they were, no save folder is left, and the editor goes on working.
#include "E2eSupport.h"

#include <QTemporaryDir>

using namespace e2e;
using Worker = CancelAt::Worker;

namespace {

// A source of `folders` folders with `each` files, and the image xorriso makes of it.
QString make_image(const QString& dir, int folders, int each, const QString& volume)
{
    const QString src = dir + "/src";
    for (int d = 0; d < folders; ++d) {
        for (int f = 0; f < each; ++f) {
            const QString p = src + QString("/dir%1/file%2.bin").arg(d, 2, 10, QChar('0')).arg(f, 2, 10, QChar('0'));
            write_file(p, content_for(p, 3000 + 100 * f));
        }
    }
    write_file(src + "/readme.txt", "readme\n");
    return make_xorriso_image(src, dir + "/" + volume + ".iso", volume, "CANCEL TESTS");
}

QStringList make_files(const QString& dir, int count)
{
    QStringList paths;
    for (int i = 0; i < count; ++i) {
        paths << dir + QString("/added%1.txt").arg(i, 3, 10, QChar('0'));
        write_file(paths.last(), content_for(paths.last(), 500));
    }
    return paths;
}

void open_in(Editor& e, const QString& iso)
{
    e.prompts->open_file("Select ISO File", iso);
    QVERIFY(press(e.window.openButton));
    QVERIFY2(e.prompts->ok(), qPrintable(e.prompts->report()));
    QCOMPARE(e.handler()->current_iso_path.value_or(QString()), iso);
}

// Saves over the opened image without any cancel and checks it with xorriso.
void save_over_and_check(Editor& e, const QString& iso)
{
    const TreeLines shown = e.tree_lines();
    e.prompts->choice("Save Options", 0).information("Success");
    QVERIFY(press(e.window.saveButton));
    QVERIFY2(e.prompts->ok(), qPrintable(e.prompts->report()));
    QVERIFY(!e.modified());
    QCOMPARE(rock_ridge_tree(iso), shown);
    QCOMPARE(e.tree_lines(), shown);
}

} // namespace

class TestE2eCancel : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();

    void cancel_open_data();
    void cancel_open();
    void cancel_add_data();
    void cancel_add();
    void cancel_save_data();
    void cancel_save();
    void cancel_extract_data();
    void cancel_extract();

private:
    QString fresh(const QString& name);
    QTemporaryDir tmp_;
};

void TestE2eCancel::initTestCase()
{
    QVERIFY(tmp_.isValid());
    QVERIFY(QDir().mkpath(tmp_.path() + "/tmp"));
    qputenv("TMPDIR", (tmp_.path() + "/tmp").toUtf8());
    QCOMPARE(QDir::tempPath(), tmp_.path() + "/tmp");
}

void TestE2eCancel::cleanup()
{
    QCOMPARE(temp_leftovers(tmp_.path()), QStringList());
}

QString TestE2eCancel::fresh(const QString& name)
{
    const QString dir = tmp_.path() + "/" + QString(name).replace(' ', '_');
    QDir(dir).removeRecursively();
    QDir().mkpath(dir);
    return dir;
}

void TestE2eCancel::cancel_open_data()
{
    QTest::addColumn<QString>("marker");
    QTest::addColumn<int>("nth");
    QTest::addColumn<bool>("image_before");
    QTest::newRow("while reading, an image open") << "Reading ISO image..." << 1 << true;
    QTest::newRow("while building the tree, an image open") << "Loading items..." << 40 << true;
    QTest::newRow("while building the tree, no image open") << "Loading items..." << 3 << false;
}

void TestE2eCancel::cancel_open()
{
    QFETCH(QString, marker);
    QFETCH(int, nth);
    QFETCH(bool, image_before);
    const QString dir = fresh(QTest::currentDataTag());
    const QString small = make_image(dir + "/small", 2, 3, "SMALL");
    const QString big = make_image(dir + "/big", 12, 20, "BIG");
    const QByteArray small_sha = sha_of(small);
    const QByteArray big_sha = sha_of(big);

    Editor e;
    TreeLines before;
    if (image_before) {
        open_in(e, small);
        before = e.tree_lines();
    }
    {
        CancelAt cancel(Worker::Open, marker, nth);
        e.prompts->open_file("Select ISO File", big);
        QVERIFY(press(e.window.openButton));
        QVERIFY(cancel.pressed());
        QVERIFY2(cancel.text_at_press().startsWith(marker), qPrintable(cancel.text_at_press()));
    }
    QVERIFY2(e.prompts->ok(), qPrintable(e.prompts->report()));
    QVERIFY(e.handler()->open_thread == nullptr);
    // No part of the big image stays: what was shown before is back.
    QCOMPARE(e.tree_lines(), before);
    QCOMPARE(e.root() != nullptr, image_before);
    if (image_before) {
        QCOMPARE(e.handler()->current_iso_path.value_or(QString()), small);
        QVERIFY(!e.modified());
    } else {
        QVERIFY(!e.handler()->current_iso_path);
    }
    QCOMPARE(sha_of(small), small_sha);
    QCOMPARE(sha_of(big), big_sha);

    // The editor goes on: the same image opens in full, and can be edited and saved.
    open_in(e, big);
    QCOMPARE(e.tree_lines(), rock_ridge_tree(big));
    click_in_tree(e, e.item("/dir05"));
    e.prompts->text("Create New Folder", "after cancel");
    QVERIFY(press(e.window.createfolderButton));
    save_over_and_check(e, big);
}

void TestE2eCancel::cancel_add_data()
{
    QTest::addColumn<QString>("marker");
    QTest::addColumn<int>("placed"); // records the worker sent before the stop
    QTest::newRow("before the first item") << "break_point_1" << 0;
    QTest::newRow("after ten items") << "Adding items... (10/" << 10;
}

void TestE2eCancel::cancel_add()
{
    QFETCH(QString, marker);
    QFETCH(int, placed);
    const QString dir = fresh(QTest::currentDataTag());
    const QString iso = make_image(dir + "/image", 2, 2, "ADDS");
    const QByteArray iso_sha = sha_of(iso);
    const QStringList files = make_files(dir + "/files", 60);

    Editor e;
    open_in(e, iso);
    const int rows_before = e.root()->rowCount();
    {
        CancelAt cancel(Worker::Add, marker);
        click_in_tree(e, e.root());
        e.prompts->open_files("Select Files", files);
        QVERIFY(press(e.window.addfileButton));
        QVERIFY(cancel.pressed());
    }
    QVERIFY2(e.prompts->ok(), qPrintable(e.prompts->report()));
    // What the worker had sent before the stop is in the tree, nothing more.
    QCOMPARE(e.root()->rowCount(), rows_before + placed);
    QCOMPARE(e.modified(), placed > 0);
    QVERIFY(e.handler()->_pending_items.empty());
    QCOMPARE(sha_of(iso), iso_sha);

    // The editor goes on: the same files added again in full, then saved.
    click_in_tree(e, e.item("/dir00"));
    e.prompts->open_files("Select Files", files);
    QVERIFY(press(e.window.addfileButton));
    QCOMPARE(e.item("/dir00")->rowCount(), 2 + 60);
    save_over_and_check(e, iso);
}

void TestE2eCancel::cancel_save_data()
{
    QTest::addColumn<QString>("marker");
    QTest::addColumn<bool>("save_as");
    QTest::newRow("over, while extracting the original") << "Extracting original files" << false;
    QTest::newRow("over, while building") << "Processing file/directory (30/" << false;
    QTest::newRow("over, while writing") << "Writing to disk" << false;
    QTest::newRow("as, while building") << "Processing file/directory (5/" << true;
    QTest::newRow("as, while writing") << "Writing to disk" << true;
}

void TestE2eCancel::cancel_save()
{
    QFETCH(QString, marker);
    QFETCH(bool, save_as);
    const QString dir = fresh(QTest::currentDataTag());
    const QString iso = make_image(dir + "/image", 8, 10, "SAVES");
    const QStringList files = make_files(dir + "/files", 3);

    Editor e;
    open_in(e, iso);
    click_in_tree(e, e.item("/dir03"));
    e.prompts->open_files("Select Files", files);
    QVERIFY(press(e.window.addfileButton));
    click_in_tree(e, e.item("/dir01"));
    e.prompts->question("Confirm Delete", QMessageBox::Yes);
    QVERIFY(press(e.window.deleteButton));
    const TreeLines edited = e.tree_lines();
    const QByteArray iso_sha = sha_of(iso);
    const QStringList folder_before = listing_of(dir + "/image");
    const QString target = dir + "/image/copy.iso";
    {
        CancelAt cancel(Worker::Save, marker);
        if (save_as)
            e.prompts->choice("Save Options", 1).save_file("Save ISO Image As", target);
        else
            e.prompts->choice("Save Options", 0);
        QVERIFY(press(e.window.saveButton));
        QVERIFY(cancel.pressed());
    }
    QVERIFY2(e.prompts->ok(), qPrintable(e.prompts->report()));
    QVERIFY(e.handler()->save_thread == nullptr);
    // Nothing on disk changed: the image, the folder it lies in (no half-written file).
    QCOMPARE(sha_of(iso), iso_sha);
    QCOMPARE(listing_of(dir + "/image"), folder_before);
    QVERIFY(!QFileInfo::exists(target));
    QCOMPARE(temp_leftovers(tmp_.path()), QStringList());
    // The edit is still there and still marked.
    QCOMPARE(e.tree_lines(), edited);
    QVERIFY(e.modified());
    QCOMPARE(e.handler()->current_iso_path.value_or(QString()), iso);

    // The editor goes on: the same save, not cancelled, writes what is shown.
    save_over_and_check(e, iso);
    QVERIFY(e.item("/dir03/added002.txt"));
    QVERIFY(!e.item("/dir01"));
}

void TestE2eCancel::cancel_extract_data()
{
    QTest::addColumn<int>("nth");
    QTest::newRow("at the first item") << 1;
    QTest::newRow("at the fifth item") << 5;
}

void TestE2eCancel::cancel_extract()
{
    QFETCH(int, nth);
    const QString dir = fresh(QTest::currentDataTag());
    const QString iso = make_image(dir + "/image", 1, 12, "EXTRACTS");
    const QByteArray iso_sha = sha_of(iso);
    const QString out = dir + "/out";
    QDir().mkpath(out);

    Editor e;
    open_in(e, iso);
    click_in_tree(e, e.item("/dir00"));
    {
        // "Extracting <name>..." begins each item (the counts between come without the dots).
        CancelAt cancel(Worker::Extract, "...", nth);
        e.prompts->directory("Select Extract Directory", out);
        QVERIFY(press(e.window.extractButton));
        QTRY_VERIFY_WITH_TIMEOUT(e.handler()->extract_thread == nullptr, 60000);
        QVERIFY(cancel.pressed());
    }
    // No summary box after a cancel. The items before the stop are there, whole;
    // the one being copied when it came is either whole or gone, never partial.
    QVERIFY2(e.prompts->ok(), qPrintable(e.prompts->report()));
    const QMap<QString, QByteArray> got = contents_of(out);
    QVERIFY2(got.size() == nth || got.size() == nth - 1, qPrintable(QStringList(got.keys()).join(',')));
    const QString src = dir + "/image/src";
    for (auto it = got.cbegin(); it != got.cend(); ++it)
        QCOMPARE(it.value(), it.value() == "<dir>" ? QByteArray("<dir>") : sha_of(src + it.key()));
    QCOMPARE(sha_of(iso), iso_sha);
    QVERIFY(!e.modified());

    // The editor goes on: the same extraction, not cancelled, gives every file.
    e.prompts->directory("Select Extract Directory", out);
    click_in_tree(e, e.item("/dir00"));
    QVERIFY(press(e.window.extractButton));
    QTRY_VERIFY_WITH_TIMEOUT(e.handler()->extract_thread == nullptr, 60000);
    QVERIFY2(e.prompts->ok(), qPrintable(e.prompts->report()));
    QMap<QString, QByteArray> expected;
    expected.insert("/dir00", "<dir>");
    for (int f = 0; f < 12; ++f) {
        const QString rel = QString("/dir00/file%1.bin").arg(f, 2, 10, QChar('0'));
        expected.insert(rel, sha_of(src + rel));
    }
    QCOMPARE(contents_of(out), expected);
}

QTEST_MAIN(TestE2eCancel)
#include "tst_e2e_cancel.moc"
