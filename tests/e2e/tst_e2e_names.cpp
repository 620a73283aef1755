// Names other tools write that the editor must keep apart: entries of one
// folder that differ in case alone, or whose names become equal once decoded
// (two versions of one plain name, a Latin-1 and a UTF-8 spelling). Opened in
// the program's main window, each entry extracted on its own, saved with no
// edits but a folder named with a backslash, and read back by other readers.
#include "E2eSupport.h"

#include <QTemporaryDir>

using namespace e2e;

class TestE2eNames : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();

    void twin_names_stay_apart_through_extract_and_save_data();
    void twin_names_stay_apart_through_extract_and_save();

private:
    QTemporaryDir tmp_;
};

void TestE2eNames::initTestCase()
{
    QVERIFY(tmp_.isValid());
    QVERIFY(QDir().mkpath(tmp_.path() + "/tmp"));
    qputenv("TMPDIR", (tmp_.path() + "/tmp").toUtf8());
}

void TestE2eNames::cleanupTestCase()
{
    QCOMPARE(temp_leftovers(tmp_.path()), QStringList());
}

namespace {

// Replaces every occurrence of `from` by `to` (of the same length) in `path`; returns how many.
int patch_file(const QString& path, const QByteArray& from, const QByteArray& to)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadWrite))
        return -1;
    QByteArray bytes = f.readAll();
    const int n = bytes.count(from);
    bytes.replace(from, to);
    f.seek(0);
    f.write(bytes);
    return n;
}

QByteArray rr_name_entry(const QByteArray& name)
{
    return QByteArray("NM") + char(5 + name.size()) + '\x01' + '\0' + name;
}

} // namespace

void TestE2eNames::twin_names_stay_apart_through_extract_and_save_data()
{
    QTest::addColumn<QString>("kind");
    // Rock Ridge names that differ in case alone, as xorriso writes them happily,
    // and a Latin-1 spelling beside the UTF-8 one.
    QTest::newRow("case and spelling twins, xorriso -R -J") << "rock-ridge";
    // A.TXT;1 and A.TXT;2 in a plain image.
    QTest::newRow("version twins, plain ISO 9660") << "plain";
}

// Regression: twins listed as one path, so that extraction and the save reached one of them twice.
void TestE2eNames::twin_names_stay_apart_through_extract_and_save()
{
    QFETCH(QString, kind);
    const QString dir = tmp_.path() + "/" + kind;
    const QString iso = dir + "/in.iso";
    const bool rr = kind == "rock-ridge";
    const QString cafe = QString::fromUtf8("caf\xC3\xA9");
    // Shown path -> the bytes it must hold ("<dir>" for a folder).
    QMap<QString, QByteArray> expected;
    if (rr) {
        expected = {{"/Readme", "lower case"},
                    {"/README", "upper case"},
                    {"/Dir", "<dir>"},
                    {"/Dir/f", "in Dir"},
                    {"/DIR", "<dir>"},
                    {"/DIR/f", "in DIR"},
                    {"/" + cafe + ".txt", "utf-8"},
                    {"/" + cafe + "_1.txt", "latin-1"}};
        for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
            if (it.value() != "<dir>" && !it.key().contains("_1"))
                write_file(dir + "/src" + it.key(), it.value());
        }
        write_file(dir + "/src/cafX.txt", "latin-1");
        run("xorriso", {"-as", "mkisofs", "-R", "-J", "-o", iso, dir + "/src"});
        QCOMPARE(patch_file(iso, rr_name_entry("cafX.txt"), rr_name_entry("caf\xe9.txt")), 1);
    } else {
        expected = {{"/A.TXT", "version 2"}, {"/A_1.TXT", "version 1"}, {"/SUB", "<dir>"}, {"/SUB/A.TXT", "inner"}};
        write_file(dir + "/src/A.TXT", "version 1");
        write_file(dir + "/src/B.TXT", "version 2");
        write_file(dir + "/src/SUB/A.TXT", "inner");
        run("genisoimage", {"-quiet", "-o", iso, dir + "/src"});
        QCOMPARE(patch_file(iso, "B.TXT;1", "A.TXT;2"), 1);
    }
    QMap<QString, QByteArray> contents; // as contents_of gives them
    TreeLines lines;
    for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
        const bool folder = it.value() == "<dir>";
        contents.insert(it.key(),
                        folder ? it.value() : QCryptographicHash::hash(it.value(), QCryptographicHash::Sha256).toHex());
        lines << (folder ? "d " : "f ") + it.key();
    }
    lines.sort();

    Editor e;
    e.prompts->open_file("Select ISO File", iso);
    QVERIFY(press(e.window.openButton));
    QVERIFY2(e.prompts->ok(), qPrintable(e.prompts->report()));
    QCOMPARE(e.tree_lines(), lines);

    // Each entry of the root picked in the list and extracted on its own.
    const QString out = dir + "/extracted";
    QDir().mkpath(out);
    QStringList top;
    for (int r = 0; r < e.root()->rowCount(); ++r)
        top << e.root()->child(r)->text();
    for (const QString& name : top) {
        click_in_tree(e, e.root());
        click_in_list(e, {name});
        e.prompts->directory("Select Extract Directory", out);
        QVERIFY(press(e.window.extractButton));
        QTRY_VERIFY_WITH_TIMEOUT(e.handler()->extract_thread == nullptr, 60000);
        QVERIFY2(e.prompts->ok(), qPrintable(name + ": " + e.prompts->report()));
    }
    QCOMPARE(contents_of(out), contents);

    // Plain ISO 9660 names hold no backslash; a Rock Ridge image keeps it.
    if (rr) {
        click_in_tree(e, e.root());
        e.prompts->text("Create New Folder", "a\\b");
        QVERIFY(press(e.window.createfolderButton));
        QVERIFY2(e.prompts->ok(), qPrintable(e.prompts->report()));
        QVERIFY(e.item("/a\\b"));
        contents.insert("/a\\b", "<dir>");
    }
    const TreeLines edited = e.tree_lines();

    const QString saved = dir + "/saved.iso";
    e.prompts->choice("Save Options", 1).save_file("Save ISO Image As", saved).information("Success");
    e.activate();
    QTest::keySequence(&e.window, QKeySequence("Ctrl+Shift+S"));
    QVERIFY2(e.prompts->ok(), qPrintable(e.prompts->report()));
    // The reopened saved image lists every entry under the same name.
    QCOMPARE(e.tree_lines(), edited);

    // One plain ISO 9660 name per entry, and every name space whole to a strict reader.
    QCOMPARE(iso9660_paths(saved).size(), edited.size());
    QMap<QString, QString> strict{{"iso", QString::number(edited.size())}};
    if (rr) {
        strict.insert("joliet", QString::number(edited.size()));
        strict.insert("rr", QString::number(edited.size()));
    }
    QCOMPARE(pycdlib_counts(saved), strict);
    if (rr) {
        QCOMPARE(rock_ridge_tree(saved), edited);
        QCOMPARE(extracted_by("xorriso", saved, dir + "/back"), contents);
        for (const QString& name : {"/" + cafe + ".txt", "/" + cafe + "_1.txt", QString("/Readme"), QString("/README")})
            QVERIFY2(joliet_tree(saved).contains("f " + name), qPrintable(name));
    } else {
        QCOMPARE(extracted_by("iso", saved, dir + "/back"), contents);
    }
}

QTEST_MAIN(TestE2eNames)
#include "tst_e2e_names.moc"
