// What the editor tells a person, and how its rows look: one plain sentence
// per failure, a window that shows what it is doing after a save, passing
// notices in the status bar, and an icon on every file row.
#include "E2eSupport.h"

#include "QtPromptService.h"

#include <QInputDialog>
#include <QTemporaryDir>

#include <sys/fsuid.h>
#include <unistd.h>

using namespace e2e;

namespace {

QString make_image(const QString& dir)
{
    write_file(dir + "/src/readme.txt", "readme\n");
    write_file(dir + "/src/docs/a.txt", "a\n");
    return make_xorriso_image(dir + "/src", dir + "/small.iso", "LOOKS", "MESSAGES");
}

void open_in(Editor& e, const QString& iso)
{
    e.prompts->open_file("Select ISO File", iso);
    QVERIFY(press(e.window.openButton));
    QVERIFY2(e.prompts->ok(), qPrintable(e.prompts->report()));
}

QModelIndex list_row(Editor& e, const QString& text)
{
    for (int r = 0; r < e.list()->model()->rowCount(); ++r) {
        const QModelIndex index = e.list()->model()->index(r, 0);
        if (index.data().toString() == text)
            return index;
    }
    return {};
}

// Runs `body` with the file permissions of an unprivileged user, so that a
// folder without permissions cannot be read even when the tests run as root.
template <class Body>
void as_unprivileged_user(Body body)
{
    const bool root = ::geteuid() == 0;
    if (root) {
        ::setfsgid(65534);
        ::setfsuid(65534);
    }
    body();
    if (root) {
        ::setfsuid(0);
        ::setfsgid(0);
    }
}

} // namespace

class TestE2eMessagesAndLooks : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();

    void open_error_reads_one_sentence_then_the_detail();
    void read_back_after_a_save_runs_under_the_progress_window();
    void finished_extraction_says_what_went_where_for_a_few_seconds();
    void unreadable_folder_in_a_large_add_is_named_in_an_error();
    void save_as_key_on_an_unmodified_image_claims_no_modification();
    void file_rows_from_the_image_have_icons_and_line_up();
    void create_folder_box_has_room_for_its_title();

private:
    QString fresh(const QString& name);
    QTemporaryDir tmp_;
};

void TestE2eMessagesAndLooks::initTestCase()
{
    QVERIFY(tmp_.isValid());
}

QString TestE2eMessagesAndLooks::fresh(const QString& name)
{
    const QString dir = tmp_.path() + "/" + name;
    QDir(dir).removeRecursively();
    QDir().mkpath(dir);
    return dir;
}

void TestE2eMessagesAndLooks::open_error_reads_one_sentence_then_the_detail()
{
    const QString junk = fresh("junk") + "/junk.iso";
    write_file(junk, QByteArray(70000, 'j'));
    Editor e;
    e.prompts->open_file("Select ISO File", junk).critical("Error");
    QVERIFY(press(e.window.openButton));
    QVERIFY2(e.prompts->ok(), qPrintable(e.prompts->report()));
    const QString text = e.prompts->find("Error")->text;
    QVERIFY2(text.startsWith("Failed to open ISO file:\n\n"), qPrintable(text));
    QCOMPARE(text.count("Failed to open ISO file:"), 1);
    QCOMPARE(text.count("Please verify:"), 1);
}

void TestE2eMessagesAndLooks::read_back_after_a_save_runs_under_the_progress_window()
{
    const QString dir = fresh("read_back");
    const QString iso = make_image(dir);
    Editor e;
    open_in(e, iso);
    e.handler()->set_changes_state(true);
    // What is on screen at the moment the saved image's tree goes in.
    QStringList seen;
    connect(e.tree()->model, &QStandardItemModel::rowsInserted, &e.window, [&seen](const QModelIndex& parent) {
        if (parent.isValid())
            return;
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* win = qobject_cast<ProgressWindow*>(w); win && win->isVisible())
                seen << win->operation_label->text();
        }
        if (seen.isEmpty())
            seen << "no progress window";
    });
    e.prompts->choice("Save Options", 0).information("Success");
    QVERIFY(press(e.window.saveButton));
    QVERIFY2(e.prompts->ok(), qPrintable(e.prompts->report()));
    QCOMPARE(seen, QStringList{QString::fromUtf8("Reading back the saved image\u2026")});
    QVERIFY(!e.modified());
}

void TestE2eMessagesAndLooks::finished_extraction_says_what_went_where_for_a_few_seconds()
{
    const QString dir = fresh("extract");
    const QString iso = make_image(dir);
    const QString target = dir + "/out";
    QDir().mkpath(target);
    Editor e;
    open_in(e, iso);
    const QStringList fields = e.status_texts();
    QVERIFY(fields.contains("small.iso"));
    click_in_tree(e, e.root());
    e.prompts->directory("Select Extract Directory", target);
    QVERIFY(press(e.window.extractButton));
    QVERIFY2(e.prompts->ok(), qPrintable(e.prompts->report()));
    // ROOT stands for its contents: docs, docs/a.txt and readme.txt.
    QTRY_COMPARE(e.window.statusbar->currentMessage(), "Extracted 3 of 3 items to " + QDir::toNativeSeparators(target));
    QVERIFY(QFileInfo::exists(target + "/docs/a.txt"));
    QVERIFY(!e.status_texts().contains("small.iso"));
    // A notice passes: the normal fields come back.
    QTRY_VERIFY_WITH_TIMEOUT(e.window.statusbar->currentMessage().isEmpty(), EventsHandler::NOTICE_MILLISECONDS + 2000);
    QCOMPARE(e.status_texts(), fields);
}

void TestE2eMessagesAndLooks::unreadable_folder_in_a_large_add_is_named_in_an_error()
{
    const QString dir = fresh("unreadable");
    const QString folder = dir + "/many";
    for (int i = 0; i < 25; ++i)
        write_file(folder + QString("/f%1.txt").arg(i), "x");
    const QString locked = folder + "/locked";
    write_file(locked + "/inside.txt", "x");
    // Readable by the unprivileged user, all but the one folder.
    const auto open_to_all = [](const QString& path) {
        QFile::setPermissions(path, QFile::permissions(path) | QFile::ReadOther | QFile::ExeOther);
    };
    for (const QString& path : {tmp_.path(), dir, folder})
        open_to_all(path);
    for (int i = 0; i < 25; ++i)
        open_to_all(folder + QString("/f%1.txt").arg(i));
    QVERIFY(QFile::setPermissions(locked, QFileDevice::Permissions()));
    Editor e;
    open_in(e, make_image(dir));
    const TreeLines before = e.tree_lines();
    click_in_tree(e, e.root());
    e.prompts->directory("Select Folder", folder).critical("Error");
    as_unprivileged_user([&] { QVERIFY(press(e.window.addfolderButton)); });
    QFile::setPermissions(locked, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QVERIFY2(e.prompts->ok(), qPrintable(e.prompts->report()));
    const QString text = e.prompts->find("Error")->text;
    QVERIFY2(text.startsWith("Nothing was added"), qPrintable(text));
    QVERIFY2(text.contains(locked), qPrintable(text));
    QCOMPARE(e.tree_lines(), before);
    QVERIFY(!e.modified());
}

void TestE2eMessagesAndLooks::save_as_key_on_an_unmodified_image_claims_no_modification()
{
    const QString dir = fresh("save_as_key");
    Editor e;
    open_in(e, make_image(dir));
    QVERIFY(!e.modified());
    e.prompts->choice("Save Options", 2);
    QTest::keyClick(&e.window, Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    QVERIFY2(e.prompts->ok(), qPrintable(e.prompts->report()));
    const QString text = e.prompts->find("Save Options")->text;
    QVERIFY2(text.startsWith("Please choose how to save the ISO image:\n\n"), qPrintable(text));
    QVERIFY(!text.contains("modified"));
}

void TestE2eMessagesAndLooks::file_rows_from_the_image_have_icons_and_line_up()
{
    const QString dir = fresh("icons");
    Editor e;
    open_in(e, make_image(dir));
    const QString local = dir + "/added.txt";
    write_file(local, "added\n");
    click_in_tree(e, e.root());
    e.prompts->open_files("Select Files", {local});
    QVERIFY(press(e.window.addfileButton));
    QVERIFY2(e.prompts->ok(), qPrintable(e.prompts->report()));
    const QModelIndex from_image = list_row(e, "readme.txt");
    const QModelIndex added = list_row(e, "added.txt");
    QVERIFY(from_image.isValid() && added.isValid());
    QVERIFY(!from_image.data(Qt::DecorationRole).value<QIcon>().isNull());
    QVERIFY(!e.item("/readme.txt")->icon().isNull());
    // Rows of both origins are equally high, so the rows line up.
    QCOMPARE(e.list()->visualRect(from_image).height(), e.list()->visualRect(added).height());
    QCOMPARE(e.list()->sizeHintForIndex(from_image).height(), e.list()->sizeHintForIndex(added).height());
}

void TestE2eMessagesAndLooks::create_folder_box_has_room_for_its_title()
{
    const QString dir = fresh("create_folder");
    Editor e;
    open_in(e, make_image(dir));
    click_in_tree(e, e.root());
    e.handler()->set_prompt_service(std::make_unique<QtPromptService>());
    int width = 0;
    int needed = 0;
    QString title;
    BoxAnswers answers({[&](QWidget* box) {
        title = box->windowTitle();
        width = box->width();
        needed = QtPromptService::title_bar_width(*box, title);
        QTest::keyClick(box, Qt::Key_Escape);
    }});
    QVERIFY(press(e.window.createfolderButton));
    QCOMPARE(title, QString("Create New Folder"));
    QVERIFY2(width >= needed, qPrintable(QString("%1 < %2").arg(width).arg(needed)));
    QVERIFY(!e.modified());
}

QTEST_MAIN(TestE2eMessagesAndLooks)
#include "tst_e2e_messages_and_looks.moc"
