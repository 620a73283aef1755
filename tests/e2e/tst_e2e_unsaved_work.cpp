// Work that must not be lost: the window's close request and the keys a
// person presses without reading keep unsaved edits, and a failed save keeps
// the edited tree. The scripted cases answer through the prompt seam; the
// real-box cases press keys in Qt's own boxes.
#include "E2eSupport.h"

#include "CloseDuringOpen.h"
#include "QtPromptService.h"

#include <QFileDialog>
#include <QMessageBox>
#include <QStorageInfo>
#include <QTemporaryDir>
#include <QWindow>

using namespace e2e;

namespace {

QString make_image(const QString& dir)
{
    write_file(dir + "/src/readme.txt", "readme\n");
    write_file(dir + "/src/docs/a.txt", "a\n");
    return make_xorriso_image(dir + "/src", dir + "/small.iso", "WORK", "KEPT");
}

constexpr qint64 one_tib = qint64(1) << 40;

// A small image whose one zisofs2 file says it holds 1 TiB: a save plans an image of that size.
QString make_huge_declared_image(const QString& dir)
{
    write_file(dir + "/src/z.bin", QByteArray(200000, '\0'));
    const QString iso = dir + "/huge.iso";
    run("xorriso", {"-outdev", iso, "-map", dir + "/src", "/", "-zisofs", "version_2=on", "-set_filter_r", "--zisofs",
                    "/", "--", "-commit"});
    QFile f(iso);
    if (!f.open(QIODevice::ReadWrite))
        return {};
    QByteArray bytes = f.readAll();
    const qsizetype at = bytes.indexOf(QByteArray("ZF\x10\x02PZ", 6));
    if (at < 0)
        return {};
    for (int i = 0; i < 8; ++i) // the uncompressed size, little-endian
        bytes[at + 8 + i] = char((one_tib >> (8 * i)) & 0xff);
    // The file's own header, which the reader trusts over the ZF entry, says the same size.
    const qsizetype header = bytes.indexOf(QByteArray("\xEF\x22\x55\xA1\xBC\x1B\x95\xA0", 8));
    if (header < 0)
        return {};
    for (int i = 0; i < 8; ++i)
        bytes[header + 12 + i] = char((one_tib >> (8 * i)) & 0xff);
    f.seek(0);
    f.write(bytes);
    return iso;
}

// Opens `iso` and adds one local file to its root: the image has unsaved changes.
void open_and_edit(Editor& e, const QString& iso, const QString& local)
{
    e.prompts->open_file("Select ISO File", iso);
    QVERIFY(press(e.window.openButton));
    write_file(local, "added\n");
    click_in_tree(e, e.root());
    e.prompts->open_files("Select Files", {local});
    QVERIFY(press(e.window.addfileButton));
    QVERIFY2(e.prompts->ok(), qPrintable(e.prompts->report()));
    QVERIFY(e.modified());
}

// A close request as the window system sends it (title-bar button, Alt+F4, logout).
bool request_close(Editor& e)
{
    e.window.windowHandle()->close();
    QCoreApplication::processEvents();
    return !e.window.isVisible();
}

} // namespace

class TestE2eUnsavedWork : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();

    void close_request_asks_before_unsaved_changes_are_lost_data();
    void close_request_asks_before_unsaved_changes_are_lost();
    void close_request_during_a_run_asks_then_stops_the_worker();
    void keys_in_the_close_question_keep_the_window();
    void return_in_opens_question_saves_instead_of_discarding();
    void failed_save_is_a_save_error_and_keeps_the_edit_data();
    void failed_save_is_a_save_error_and_keeps_the_edit();

private:
    QString fresh(const QString& name);
    QTemporaryDir tmp_;
};

void TestE2eUnsavedWork::initTestCase()
{
    QVERIFY(tmp_.isValid());
    // Each case closes its window; the test run goes on.
    QApplication::setQuitOnLastWindowClosed(false);
}

QString TestE2eUnsavedWork::fresh(const QString& name)
{
    const QString dir = tmp_.path() + "/" + name;
    QDir(dir).removeRecursively();
    QDir().mkpath(dir);
    return dir;
}

void TestE2eUnsavedWork::close_request_asks_before_unsaved_changes_are_lost_data()
{
    QTest::addColumn<bool>("modified");
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("closes");
    QTest::newRow("unmodified: closes without a question") << false << -1 << true;
    QTest::newRow("modified, No: window and work stay") << true << int(QMessageBox::No) << false;
    QTest::newRow("modified, box dismissed: window and work stay") << true << int(QMessageBox::Escape) << false;
    QTest::newRow("modified, Yes: closes") << true << int(QMessageBox::Yes) << true;
}

void TestE2eUnsavedWork::close_request_asks_before_unsaved_changes_are_lost()
{
    QFETCH(bool, modified);
    QFETCH(int, answer);
    QFETCH(bool, closes);
    const QString dir = fresh("close");
    Editor e;
    open_and_edit(e, make_image(dir), dir + "/added.txt");
    if (!modified)
        e.handler()->set_changes_state(false);
    const TreeLines edited = e.tree_lines();
    if (answer >= 0)
        e.prompts->question("Close ISO Image", QMessageBox::StandardButton(answer));
    QCOMPARE(request_close(e), closes);
    QVERIFY2(e.prompts->ok(), qPrintable(e.prompts->report()));
    if (answer >= 0)
        QCOMPARE(e.prompts->find("Close ISO Image")->default_button, QMessageBox::No);
    if (!closes) {
        QCOMPARE(e.tree_lines(), edited);
        QVERIFY(e.modified());
    }
}

void TestE2eUnsavedWork::close_request_during_a_run_asks_then_stops_the_worker()
{
    const QString dir = fresh("close_run");
    const QString src = dir + "/big";
    for (int d = 0; d < 40; ++d) {
        for (int f = 0; f < 40; ++f)
            write_file(src + QString("/d%1/f%2.txt").arg(d).arg(f), "x");
    }
    const QString big = make_xorriso_image(src, dir + "/big.iso", "BIG", "RUN");
    Editor e;
    const QString small = make_image(dir);
    open_and_edit(e, small, dir + "/added.txt");
    const TreeLines edited = e.tree_lines();
    e.prompts->question("Close ISO Image", QMessageBox::Yes);
    // The request comes while the open worker reads the large image. Qt holds back the
    // window system's close of a window under a modal one; a session's logout closes it directly.
    CloseDuringOpen hook(e.window);
    e.handler()->_handle_batch_open(big);
    QVERIFY2(e.prompts->ok(), qPrintable(e.prompts->report()));
    QVERIFY(!e.window.isVisible());
    QVERIFY(!e.handler()->_has_running_worker());
    QVERIFY(e.handler()->open_thread == nullptr);
    // The close stopped the open before it was done: the large image never took the
    // tree's place, the image shown before is back.
    QCOMPARE(e.tree_lines(), edited);
    QCOMPARE(e.handler()->current_iso_path.value_or(QString()), small);
}

void TestE2eUnsavedWork::keys_in_the_close_question_keep_the_window()
{
    const QString dir = fresh("close_keys");
    Editor e;
    open_and_edit(e, make_image(dir), dir + "/added.txt");
    const TreeLines edited = e.tree_lines();
    e.handler()->set_prompt_service(std::make_unique<QtPromptService>());
    {
        // Escape, then Return (the default button is No): the window and the work stay.
        BoxAnswers answers({key(Qt::Key_Escape)});
        QVERIFY(!request_close(e));
        BoxAnswers again({key(Qt::Key_Return)});
        QVERIFY(!request_close(e));
        QCOMPARE(answers.titles + again.titles, (QStringList{"Close ISO Image", "Close ISO Image"}));
    }
    QCOMPARE(e.tree_lines(), edited);
    QVERIFY(e.modified());
    BoxAnswers yes({click(QMessageBox::Yes)});
    QVERIFY(request_close(e));
    QCOMPARE(yes.titles, QStringList{"Close ISO Image"});
}

void TestE2eUnsavedWork::return_in_opens_question_saves_instead_of_discarding()
{
    const QString dir = fresh("open_return");
    const QString iso = make_image(dir);
    Editor e;
    open_and_edit(e, iso, dir + "/added.txt");
    const TreeLines edited = e.tree_lines();
    const QByteArray iso_sha = sha_of(iso);
    e.handler()->set_prompt_service(std::make_unique<QtPromptService>());
    // Return in "Unsaved Changes" leads to the save's question, which Escape cancels:
    // the open stops there, with no file dialog for it.
    BoxAnswers answers({key(Qt::Key_Return), key(Qt::Key_Escape)});
    QVERIFY(press(e.window.openButton));
    QCOMPARE(answers.titles, (QStringList{"Unsaved Changes", "Save Options"}));
    QCOMPARE(e.tree_lines(), edited);
    QVERIFY(e.modified());
    QCOMPARE(sha_of(iso), iso_sha);
}

void TestE2eUnsavedWork::failed_save_is_a_save_error_and_keeps_the_edit_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("detail");
    QTest::newRow("target folder missing") << "no folder"
                                           << "Cannot create a new file in";
    QTest::newRow("added file's source deleted") << "source gone"
                                                 << "no longer exists";
    // Told before the first byte: nothing is written, and the disk's free room is the whole reason.
    QTest::newRow("no room for the image") << "no room"
                                           << "The saved image needs 1 TiB; the disk that holds '";
}

void TestE2eUnsavedWork::failed_save_is_a_save_error_and_keeps_the_edit()
{
    QFETCH(QString, kind);
    QFETCH(QString, detail);
    const QString dir = fresh("save_fails");
    const QString iso = kind == "no room" ? make_huge_declared_image(dir) : make_image(dir);
    QVERIFY(!iso.isEmpty());
    if (kind == "no room" && QStorageInfo(dir).bytesAvailable() >= one_tib)
        QSKIP("the disk has room for the image");
    const QString added = dir + "/added.txt";
    Editor e;
    open_and_edit(e, iso, added);
    const TreeLines edited = e.tree_lines();
    const QByteArray iso_sha = sha_of(iso);
    const QStringList files_before = QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    // Either the worker cannot write where the user pointed, or the added file is gone, or the
    // image cannot fit.
    const QString target = kind == "no folder" ? dir + "/no such folder/out.iso" : dir + "/out.iso";
    if (kind == "source gone")
        QVERIFY(QFile::remove(added));
    e.prompts->choice("Save Options", 1)
        .save_file("Save ISO Image As", target)
        .message(QMessageBox::Critical, "Operation Failed - Save");
    QVERIFY(press(e.window.saveButton));
    QVERIFY2(e.prompts->ok(), qPrintable(e.prompts->report()));
    const QString text = e.prompts->find("Operation Failed - Save")->text;
    QVERIFY2(text.contains("Error details: Failed to create ISO image:"), qPrintable(text));
    QVERIFY2(text.contains(detail), qPrintable(text));
    // One list of hints, the box's own.
    QCOMPARE(text.count("Possible solutions:"), 1);
    QCOMPARE(e.tree_lines(), edited);
    QVERIFY(e.modified());
    QCOMPARE(e.handler()->current_iso_path.value_or(QString()), iso);
    QVERIFY(!QFileInfo::exists(target));
    QCOMPARE(sha_of(iso), iso_sha);
    if (kind == "no room") {
        QVERIFY2(text.contains("' has ") && text.contains(" free."), qPrintable(text));
        QVERIFY2(!text.contains(".part"), qPrintable(text));
        QCOMPARE(QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), files_before);
    }
}

QTEST_MAIN(TestE2eUnsavedWork)
#include "tst_e2e_unsaved_work.moc"
