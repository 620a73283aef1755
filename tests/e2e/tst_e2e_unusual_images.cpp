// Images other tools make in their unusual modes, opened, extracted and saved through the main
// window. Each row says which boxes the open, an Extract of ROOT and a Save As show and what they
// say; a box it does not expect fails it. Every file an independent reader sees in the original
// lands in the extraction and in the saved image byte for byte, or a box named it.
#include "E2eSupport.h"
#include "UnusualImageMakers.h"

#include <QStandardPaths>
#include <QTemporaryDir>

using namespace e2e;

class TestE2eUnusualImages : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();

    void open_extract_and_save_keep_or_name_every_file_data();
    void open_extract_and_save_keep_or_name_every_file();

private:
    QTemporaryDir tmp_;
    QString plain_iso_; // shown before an open that must fail, and still shown after it
};

namespace {

// Boxes are written "Title: what its text holds"; several lines may name one box.
QStringList titles_of(const QStringList& boxes)
{
    QStringList titles;
    for (const QString& box : boxes) {
        const QString title = box.section(": ", 0, 0);
        if (!titles.contains(title))
            titles << title;
    }
    return titles;
}

// Scripts the boxes of one step, in order: errors are critical, the save's warning is answered Yes.
void expect_boxes(ScriptedPrompts& prompts, const QStringList& boxes)
{
    for (const QString& title : titles_of(boxes)) {
        if (title == "Error")
            prompts.critical(title);
        else
            prompts.warning(title, title == "Content Will Be Lost" ? QMessageBox::Yes : QMessageBox::Ok);
    }
}

// Whether the boxes the step showed say what the row expects of them.
bool boxes_say(const ScriptedPrompts& prompts, const QStringList& boxes, QString* why)
{
    for (const QString& box : boxes) {
        const ScriptedPrompts::Shown* shown = prompts.find(box.section(": ", 0, 0));
        if (!shown || !shown->text.contains(box.section(": ", 1, -1))) {
            *why = "no box says \"" + box + "\"; shown: " + (shown ? shown->text : QString("nothing"));
            return false;
        }
    }
    return true;
}

// Whether `told` names `path`, quoted as the boxes quote paths, by a path ending in its name (the
// name space that holds it may spell the folders above otherwise) or by a folder above it (a folder
// read only in part).
bool names(const QString& told, const QString& path)
{
    if (told.contains("/" + path.section('/', -1) + "'"))
        return true;
    for (QString up = path.section('/', 0, -2); !up.isEmpty(); up = up.section('/', 0, -2)) {
        if (told.contains("'" + up + "'"))
            return true;
    }
    return false;
}

void make_source(const QString& src)
{
    write_file(src + "/a.txt", "alpha\n");
    write_file(src + "/run.sh", "#!/bin/sh\necho run\n");
    QByteArray bin(70000, '\0');
    for (int i = 0; i < bin.size(); ++i)
        bin[i] = char(i * 7 + 3);
    write_file(src + "/sub/b.bin", bin);
    write_file(src + "/sub/deep/c.txt", "deep\n");
}

} // namespace

void TestE2eUnusualImages::initTestCase()
{
    QVERIFY(tmp_.isValid());
    QVERIFY(QDir().mkpath(tmp_.path() + "/tmp"));
    qputenv("TMPDIR", (tmp_.path() + "/tmp").toUtf8());
    write_file(tmp_.path() + "/plain/shown.txt", "shown\n");
    plain_iso_ = make_xorriso_image(tmp_.path() + "/plain", tmp_.path() + "/plain.iso", "PLAIN", "TV");
}

void TestE2eUnusualImages::cleanupTestCase()
{
    QCOMPARE(temp_leftovers(tmp_.path()), QStringList());
}

void TestE2eUnusualImages::open_extract_and_save_keep_or_name_every_file_data()
{
    QTest::addColumn<QString>("make");
    QTest::addColumn<QString>("needs");       // a command the row needs beyond xorriso and genisoimage
    QTest::addColumn<QStringList>("at_open"); // an "Error" box: the open fails
    QTest::addColumn<QStringList>("at_extract");
    QTest::addColumn<QStringList>("lacking"); // paths of the original the window does not show
    QTest::addColumn<QStringList>("at_save");
    QTest::addColumn<QString>("never_says"); // in no box of the row

    QTest::newRow("zisofs2") << unusual_images::zisofs2 << "" << QStringList() << QStringList() << QStringList()
                             << QStringList() << "";
    QTest::newRow("zisofs2 with an unknown compressor")
        << unusual_images::zisofs2_unknown_compressor << ""
        << QStringList{"Entries Left Out: compression is not supported", "Entries Left Out: '/sub/b.bin'"}
        << QStringList() << QStringList{"/sub/b.bin"}
        << QStringList{"Content Will Be Lost: compression is not supported", "Content Will Be Lost: '/sub/b.bin'"}
        << "damaged";
    QTest::newRow("mkudffs cdrw") << unusual_images::mkudffs_cdrw << "mkudffs"
                                  << QStringList{"Error: sparable partition", "Error: which is not supported"}
                                  << QStringList() << QStringList() << QStringList() << "is not corrupted";
    QTest::newRow("ISO 9660 beside sparable UDF")
        << unusual_images::iso9660_beside_sparable_udf << ""
        << QStringList{"UDF Not Supported: sparable partition", "UDF Not Supported: shown through its ISO 9660 names"}
        << QStringList() << QStringList() << QStringList() << "";
    QTest::newRow("random data") << unusual_images::random_data << ""
                                 << QStringList{"Error: The file is not an ISO 9660 image"} << QStringList()
                                 << QStringList() << QStringList() << "";
    QTest::newRow("genisoimage -hfs") << unusual_images::hfs << "" << QStringList() << QStringList() << QStringList()
                                      << QStringList{"Content Will Be Lost: data outside its files and folders",
                                                     "Content Will Be Lost: in its first 16 blocks"}
                                      << "";
    QTest::newRow("an ISO-only entry in a Joliet image")
        << unusual_images::joliet_hide_joliet << "" << QStringList() << QStringList() << QStringList()
        << QStringList{"Content Will Be Lost: 3 entries are held only in the image's ISO 9660 names",
                       "Content Will Be Lost: '/A.TXT', '/SUB/DEEP', '/SUB/DEEP/C.TXT'"}
        << "";
}

void TestE2eUnusualImages::open_extract_and_save_keep_or_name_every_file()
{
    QFETCH(QString, make);
    QFETCH(QString, needs);
    QFETCH(QStringList, at_open);
    QFETCH(QStringList, at_extract);
    QFETCH(QStringList, lacking);
    QFETCH(QStringList, at_save);
    QFETCH(QString, never_says);
    if (!needs.isEmpty() && QStandardPaths::findExecutable(needs).isEmpty())
        QSKIP(qPrintable(needs + " is not installed"));

    const QString dir = tmp_.path() + "/" + QString(QTest::currentDataTag()).replace(' ', '_');
    const QString src = dir + "/src", iso = dir + "/in.iso";
    make_source(src);
    QProcess maker;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("SRC", src);
    env.insert("ISO", iso);
    env.insert("TOOLS", TV_TOOL_TESTS_DIR);
    maker.setProcessEnvironment(env);
    maker.setWorkingDirectory(dir);
    maker.setProcessChannelMode(QProcess::MergedChannels);
    maker.start("bash", {"-euo", "pipefail", "-c", make});
    QVERIFY(maker.waitForFinished(120000));
    QVERIFY2(maker.exitCode() == 0 && QFile::exists(iso), maker.readAll().constData());

    Editor e;
    BoxAnswers real_boxes({}); // a box of Qt's own, not asked through the prompts, fails the row
    QStringList told;
    // Why the boxes of a step were not the row's, or nothing; then the next step starts afresh.
    const auto step = [&](const QStringList& boxes) {
        QString why;
        for (const ScriptedPrompts::Shown& s : e.prompts->shown) {
            told << s.text;
            if (!never_says.isEmpty() && s.text.contains(never_says))
                why = "'" + s.title + "' says \"" + never_says + "\": " + s.text;
        }
        if (why.isEmpty() && !e.prompts->ok())
            why = e.prompts->report();
        if (why.isEmpty())
            boxes_say(*e.prompts, boxes, &why);
        e.prompts->clear();
        return why;
    };
    QString why;

    const bool fails = titles_of(at_open).contains("Error");
    if (fails) {
        e.prompts->open_file("Select ISO File", plain_iso_);
        QVERIFY(press(e.window.openButton));
        QVERIFY2((why = step({})).isEmpty(), qPrintable(why));
        QCOMPARE(e.tree_lines(), TreeLines{"f /shown.txt"});
    }
    const TreeLines before = e.tree_lines();
    e.prompts->open_file("Select ISO File", iso);
    expect_boxes(*e.prompts, at_open);
    QVERIFY(press(e.window.openButton));
    QVERIFY2((why = step(at_open)).isEmpty(), qPrintable(why));
    if (fails) {
        // The image shown before stays shown, as it was.
        QCOMPARE(e.handler()->current_iso_path.value_or(QString()), plain_iso_);
        QCOMPARE(e.tree_lines(), before);
        QVERIFY(real_boxes.titles.isEmpty());
        return;
    }

    // What xorriso extracts of the original lands, less what the window does not show.
    const QMap<QString, QByteArray> original = extracted_by("xorriso", iso, dir + "/by_xorriso");
    QMap<QString, QByteArray> landing = original;
    for (const QString& path : lacking)
        landing.remove(path);
    const QString out = dir + "/out";
    QDir().mkpath(out);
    click_in_tree(e, e.root());
    e.prompts->directory("Select Extract Directory", out);
    expect_boxes(*e.prompts, at_extract);
    QVERIFY(press(e.window.extractButton));
    QTRY_VERIFY_WITH_TIMEOUT(e.handler()->extract_thread == nullptr, 60000);
    QVERIFY2((why = step(at_extract)).isEmpty(), qPrintable(why));
    QCOMPARE(contents_of(out), landing);
    for (const QString& path : lacking)
        QVERIFY2(names(told.join('\n'), path), qPrintable(path + " is not shown, and no box named it"));

    const QString saved = dir + "/saved.iso";
    e.prompts->choice("Save Options", 1).save_file("Save ISO Image As", saved);
    expect_boxes(*e.prompts, at_save);
    e.prompts->information("Success");
    e.activate();
    QTest::keySequence(&e.window, QKeySequence("Ctrl+Shift+S"));
    QVERIFY2((why = step(at_save)).isEmpty(), qPrintable(why));
    QVERIFY(real_boxes.titles.isEmpty());

    // xorriso's view of the original is in the copy byte for byte, or named; 7-Zip's (which
    // leaves zisofs data as it is stored) by its names.
    const QString named = told.join('\n');
    const QMap<QString, QByteArray> copy = extracted_by("xorriso", saved, dir + "/back");
    for (auto it = original.cbegin(); it != original.cend(); ++it) {
        if (copy.value(it.key()) != it.value())
            QVERIFY2(names(named, it.key()),
                     qPrintable(it.key() + " is not in the copy as it was, and no box named it"));
    }
    const TreeLines copy_lines = joliet_tree(saved);
    for (const QString& line : joliet_tree(iso)) {
        if (!copy_lines.contains(line))
            QVERIFY2(names(named, line.mid(2)), qPrintable("7z: " + line + " is not in the copy, and no box named it"));
    }
}

QTEST_MAIN(TestE2eUnusualImages)
#include "tst_e2e_unusual_images.moc"
