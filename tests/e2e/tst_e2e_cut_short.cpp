// An image cut short (an interrupted download) through the program's main window: it opens with
// every entry and one warning, extraction writes the whole files and names the other, a save is
// refused until the files past the end are deleted, and then saves what is left.
#include "E2eSupport.h"

#include <QRegularExpression>
#include <QTemporaryDir>

using namespace e2e;

class TestE2eCutShort : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(tmp_.isValid()); }
    void opens_extracts_and_saves_once_the_lost_files_are_deleted();
    void a_large_boot_image_cut_short_opens_in_the_background_with_one_warning();

private:
    QTemporaryDir tmp_;
};

namespace {

// The file whose data starts last in `iso`, and the block it starts at, as xorriso reports them.
std::pair<QString, qint64> last_file(const QString& iso)
{
    const QString report =
        run("xorriso", {"-indev", "stdio:" + iso, "-find", "/", "-type", "f", "-exec", "report_lba", "--"});
    static const QRegularExpression line(R"(File data lba:\s*\d+\s*,\s*(\d+)\s*,\s*\d+\s*,\s*\d+\s*,\s*'(.*)')");
    std::pair<QString, qint64> last{QString(), -1};
    for (const QString& text : report.split('\n')) {
        const auto m = line.match(text);
        if (m.hasMatch() && m.captured(1).toLongLong() > last.second)
            last = {m.captured(2), m.captured(1).toLongLong()};
    }
    return last;
}

} // namespace

void TestE2eCutShort::opens_extracts_and_saves_once_the_lost_files_are_deleted()
{
    const QString dir = tmp_.path();
    for (const QString name : {"a.txt", "docs/b.txt", "docs/c.bin", "z.bin"})
        write_file(dir + "/src/" + name, content_for(name, 9000));
    const QString whole = dir + "/whole.iso";
    run("xorriso", {"-as", "mkisofs", "-R", "-J", "-o", whole, dir + "/src"});
    const TreeLines all = rock_ridge_tree(whole);
    // Cut inside the last file's data: it alone is lost.
    const auto [lost, lost_block] = last_file(whole);
    QVERIFY2(lost_block > 0, qPrintable(lost));
    QFile in(whole);
    QVERIFY(in.open(QIODevice::ReadOnly));
    const QString iso = dir + "/cut.iso";
    write_file(iso, in.read((lost_block + 1) * 2048));

    Editor e;
    e.prompts->open_file("Select ISO File", iso).warning("Image Is Incomplete");
    QVERIFY(press(e.window.openButton));
    QVERIFY2(e.prompts->ok(), qPrintable(e.prompts->report()));
    const QString told = e.prompts->find("Image Is Incomplete")->text;
    QVERIFY2(told.contains("shorter than it claims") && told.contains("1 file lies past its end") &&
                 told.contains(lost),
             qPrintable(told));
    QCOMPARE(e.tree_lines(), all);

    // Every whole file is extracted; the lost one is named.
    const QString out = dir + "/out";
    QDir().mkpath(out);
    click_in_tree(e, e.root());
    e.prompts->directory("Select Extract Directory", out).warning("Warning");
    QVERIFY(press(e.window.extractButton));
    QTRY_VERIFY_WITH_TIMEOUT(e.handler()->extract_thread == nullptr, 60000);
    QVERIFY2(e.prompts->ok(), qPrintable(e.prompts->report()));
    QVERIFY2(e.prompts->find("Warning")->text.contains(lost.mid(lost.lastIndexOf('/') + 1)),
             qPrintable(e.prompts->find("Warning")->text));
    QMap<QString, QByteArray> expected = contents_of(dir + "/src");
    expected.remove(lost);
    QCOMPARE(contents_of(out), expected);
    expected.insert("/extra", "<dir>");

    // A save that keeps the lost file is refused, naming it, and writes nothing.
    const QByteArray before = sha_of(iso);
    e.prompts->text("Create New Folder", "extra");
    QVERIFY(press(e.window.createfolderButton));
    e.prompts->choice("Save Options", 0).warning("Cannot Save");
    QVERIFY(press(e.window.saveButton));
    QVERIFY2(e.prompts->ok(), qPrintable(e.prompts->report()));
    QVERIFY2(e.prompts->find("Cannot Save")->text.contains(lost), qPrintable(e.prompts->find("Cannot Save")->text));
    QCOMPARE(sha_of(iso), before);

    // Deleted, the rest saves; xorriso reads back every file that was whole.
    click_in_tree(e, e.item(lost));
    e.prompts->question("Confirm Delete", QMessageBox::Yes);
    QVERIFY(press(e.window.deleteButton));
    const QString saved = dir + "/saved.iso";
    e.prompts->choice("Save Options", 1).save_file("Save ISO Image As", saved).information("Success");
    QVERIFY(press(e.window.saveButton));
    QVERIFY2(e.prompts->ok(), qPrintable(e.prompts->report()));
    TreeLines kept = all;
    kept.removeAll("f " + lost);
    kept << "d /extra";
    kept.sort();
    QCOMPARE(rock_ridge_tree(saved), kept);
    QCOMPARE(extracted_by("xorriso", saved, dir + "/back"), expected);
}

// Debian's rescue image, cut at 60 % as the other readers still list it: the open through the
// worker (more than a few entries) warns once, like the direct one.
void TestE2eCutShort::a_large_boot_image_cut_short_opens_in_the_background_with_one_warning()
{
    const QString rescue = "/usr/lib/grub-rescue/grub-rescue-cdrom.iso";
    if (!QFile::exists(rescue))
        QSKIP("grub-rescue-pc is not installed");
    QFile in(rescue);
    QVERIFY(in.open(QIODevice::ReadOnly));
    const QString iso = tmp_.path() + "/rescue-cut.iso";
    write_file(iso, in.read(in.size() * 6 / 10));

    Editor e;
    e.prompts->open_file("Select ISO File", iso).warning("Image Is Incomplete");
    QVERIFY(press(e.window.openButton));
    QTRY_VERIFY_WITH_TIMEOUT(e.handler()->current_iso_path.value_or(QString()) == iso, 60000);
    QTRY_VERIFY_WITH_TIMEOUT(e.prompts->find("Image Is Incomplete") != nullptr, 60000);
    QVERIFY2(e.prompts->ok(), qPrintable(e.prompts->report()));
    // Every entry xorriso sees in the whole image, the boot catalog too.
    QStringList shown, seen;
    for (const QString& line : e.tree_lines())
        shown << line.mid(2);
    for (const QString& line : run("xorriso", {"-indev", "stdio:" + rescue, "-find", "/"}).split('\n')) {
        if (line.startsWith("'/") && line.endsWith('\'') && line != "'/'")
            seen << line.mid(1, line.size() - 2);
    }
    shown.sort();
    seen.sort();
    QCOMPARE(shown, seen);
    QVERIFY(e.prompts->find("Image Is Incomplete")->text.contains("files lie past its end"));
}

QTEST_MAIN(TestE2eCutShort)
#include "tst_e2e_cut_short.moc"
