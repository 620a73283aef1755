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
    void udf_alone_lists_and_extracts_its_files_data();
    void udf_alone_lists_and_extracts_its_files();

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
        << QStringList{"UDF Not Supported: sparable partition", "UDF Not Supported: shown through its Joliet names"}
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
    // Warnings that say no more than is true.
    QTest::newRow("appended partition, counted without the padding")
        << unusual_images::appended_partition_512k << "" << QStringList() << QStringList() << QStringList()
        << QStringList{"Content Will Be Lost: in 524,288 bytes after the end of its volume"} << "";
    QTest::newRow("a Joliet record alone damaged") << unusual_images::joliet_record_damaged << "" << QStringList()
                                                   << QStringList() << QStringList() << QStringList() << "held only";
    QTest::newRow("a volume size too small")
        << unusual_images::volume_size_too_small << "" << QStringList() << QStringList() << QStringList()
        << QStringList() << "after the end of its volume";
    QTest::newRow("extended attributes and an ACL")
        << unusual_images::xattrs_and_acl << "" << QStringList() << QStringList() << QStringList()
        << QStringList{"Content Will Be Lost: 2 entries carry extended attributes or ACLs",
                       "Content Will Be Lost: '/a.txt', '/run.sh'"}
        << "";
    QTest::newRow("an extended attribute on the root")
        << unusual_images::root_xattr << "" << QStringList() << QStringList() << QStringList()
        << QStringList{"Content Will Be Lost: 1 entry carries extended attributes or ACLs, which the editor does not "
                       "keep: '/'."}
        << "";
    QTest::newRow("MD5 checksums") << unusual_images::md5_checksums << "" << QStringList() << QStringList()
                                   << QStringList() << QStringList{"Content Will Be Lost: entries carry MD5 checksums"}
                                   << "";
    // A damaged UDF part is passed by for the whole trees beside it, and said once; UDF in 512-byte blocks is read.
    QTest::newRow("damaged UDF file entry beside ISO 9660")
        << unusual_images::udf_bad_file_entry_checksum << ""
        << QStringList{"UDF Damaged: UDF part is damaged and is not used", "UDF Damaged: bad tag checksum"}
        << QStringList() << QStringList() << QStringList() << "";
    QTest::newRow("UDF folder loop beside ISO 9660")
        << unusual_images::udf_folder_loop << ""
        << QStringList{"UDF Damaged: UDF part is damaged and is not used", "UDF Damaged: a directory loop"}
        << QStringList() << QStringList() << QStringList() << "";
    QTest::newRow("mkudffs hd") << unusual_images::mkudffs_hard_disk << "mkudffs" << QStringList()
                                << QStringList{"Warning: No items to extract"} << QStringList() << QStringList() << "";
    // A compressed file whose ZF entry and record size are spoiled is read by its own header.
    QTest::newRow("zisofs fields spoiled") << unusual_images::zisofs_fields_spoiled << ""
                                           << QStringList{"Unusual Image: gives a header of 1020 bytes",
                                                          "Unusual Image: it was read as its own header gives"}
                                           << QStringList() << QStringList() << QStringList() << "damaged";
    // Rock Ridge entries without NM go by their ISO 9660 names (upper-case here, as in Joliet).
    QTest::newRow("Rock Ridge entries without NM")
        << "mkdir -p \"$SRC/DIR\" && echo upper > \"$SRC/DIR/UPPER.TXT\"\n"
           "xorriso -outdev \"$ISO\" -joliet on -map \"$SRC\" / >/dev/null 2>&1\n"
           "python3 \"$TOOLS\"/spoil_rock_ridge.py nm-signature \"$ISO\" UPPER.TXT DIR"
        << "" << QStringList() << QStringList() << QStringList() << QStringList() << "";
    // Rock Ridge that cannot be read beside a whole Joliet tree: shown through Joliet, and said.
    QTest::newRow("Rock Ridge whose SP skip length is spoiled")
        << unusual_images::rock_ridge_sp_skip_spoiled << "7z"
        << QStringList{"Rock Ridge Not Read: Rock Ridge data could not be read",
                       "Rock Ridge Not Read: shown through its Joliet names"}
        << QStringList() << QStringList() << QStringList{"Content Will Be Lost: Rock Ridge data could not be read"}
        << "";
    // Reader: child links that loop, record flags that lie, fields other readers look past, no file.
    // xorriso follows a child-link loop without end: rows that need 7z are read by it instead.
    QTest::newRow("a Rock Ridge child link back up its chain")
        << unusual_images::child_link_loop << "7z"
        << QStringList{"Entries Left Out: Rock Ridge child link", "Entries Left Out: '/a/a/a/a/a/a/a/a'"}
        << QStringList() << QStringList{"/a/a/a/a/a/a/a/a", "/a/a/a/a/a/a/a/a/a", "/a/a/a/a/a/a/a/a/a/f.txt"}
        << QStringList{"Content Will Be Lost: '/a/a/a/a/a/a/a/a'"} << "Could not find path";
    // What 7-Zip extracts below the eighth level that genisoimage relocates, and the window lacks.
    const QStringList below_d8{"/d1/d2/d3/d4/d5/d6/d7/d8", "/d1/d2/d3/d4/d5/d6/d7/d8/d9",
                               "/d1/d2/d3/d4/d5/d6/d7/d8/d9/e.txt"};
    QTest::newRow("a Rock Ridge child link to an ancestor of another name")
        << unusual_images::child_link_to_ancestor_renamed << "7z"
        << QStringList{"Entries Left Out: '/d1/d2/d3/d4/d5/d6/d7/d8'"} << QStringList() << below_d8
        << QStringList{"Content Will Be Lost: '/d1/d2/d3/d4/d5/d6/d7/d8'"} << "Could not find path";
    // A child link to no folder that can be read costs its placeholder; what Joliet holds below it is named too.
    const QStringList link_to_no_folder{"Entries Left Out: leads to no folder that can be read",
                                        "Entries Left Out: '/d1/d2/d3/d4/d5/d6/d7/d8'"};
    QTest::newRow("a Rock Ridge child link past the end")
        << unusual_images::child_link_past_the_end << "7z" << link_to_no_folder << QStringList() << below_d8
        << QStringList{"Content Will Be Lost: '/d1/d2/d3/d4/d5/d6/d7/d8'",
                       "Content Will Be Lost: held only in the image's Joliet names"}
        << "Could not find path";
    // The relocation folder stays hidden: the folder is named where it is shown.
    QTest::newRow("a relocated folder without its dot record")
        << unusual_images::relocated_folder_without_dot << "7z" << link_to_no_folder << QStringList() << below_d8
        << QStringList{"Content Will Be Lost: '/d1/d2/d3/d4/d5/d6/d7/d8'"} << "rr_moved";
    QTest::newRow("a folder relocated into the root without its dot record")
        << unusual_images::relocated_into_the_root_without_dot << "7z"
        << QStringList{"Entries Left Out: leads to no folder that can be read",
                       "Entries Left Out: '/l1/l2/l3/l4/l5/l6/l7/deep'"}
        << QStringList()
        << QStringList{"/l1/l2/l3/l4/l5/l6/l7/deep", "/l1/l2/l3/l4/l5/l6/l7/deep/l9",
                       "/l1/l2/l3/l4/l5/l6/l7/deep/l9/f.txt"}
        << QStringList{"Content Will Be Lost: '/l1/l2/l3/l4/l5/l6/l7/deep'"} << "'/deep'";
    // Names no name space the save keeps holds whole: told before the save, old and new.
    QTest::newRow("plain ISO 9660 names a save writes otherwise")
        << unusual_images::iso9660_level4_names << "" << QStringList() << QStringList() << QStringList()
        << QStringList{"Content Will Be Lost: 3 names are written otherwise in the saved image, whose ISO 9660 "
                       "names cannot hold them whole",
                       "Content Will Be Lost: '/a b.txt' \u2192 '/A_B.TXT'"}
        << "";
    QTest::newRow("Joliet names past 64 units")
        << unusual_images::joliet_long_name << "7z" << QStringList() << QStringList() << QStringList()
        << QStringList{"Content Will Be Lost: 1 name is written otherwise in the saved image, whose ISO 9660 and "
                       "Joliet names cannot hold it whole"}
        << "";
    QTest::newRow("a file record flagged as a folder, with Rock Ridge")
        << unusual_images::rock_ridge_file_flagged_folder << "" << QStringList() << QStringList() << QStringList()
        << QStringList() << "";
    QTest::newRow("a file record flagged as a folder")
        << unusual_images::iso9660_file_flagged_folder << ""
        << QStringList{"Entries Left Out: directory record is damaged", "Entries Left Out: '/A.TXT'"} << QStringList()
        << QStringList{"/A.TXT"} << QStringList{"Content Will Be Lost: '/A.TXT'"} << "";
    QTest::newRow("a root folder length past the end")
        << unusual_images::root_length_huge << "" << QStringList{"Unusual Image: records a length of 2147483647 bytes"}
        << QStringList() << QStringList() << QStringList() << "";
    QTest::newRow("a logical block size of 0")
        << unusual_images::block_size_zero << ""
        << QStringList{"Unusual Image: a logical block size of 0 bytes; the image was read in blocks of 2048"}
        << QStringList() << QStringList() << QStringList() << "";
    QTest::newRow("an extended attribute record before the root's records")
        << unusual_images::root_with_attribute_record << "" << QStringList() << QStringList() << QStringList()
        << QStringList() << "";
    QTest::newRow("an ISO 9660 record's attribute length beside Joliet")
        << unusual_images::iso_file_attribute_length_spoiled << ""
        << QStringList{"Unusual Image: each name space reads the data after its own"} << QStringList() << QStringList()
        << QStringList() << "left out";
    QTest::newRow("a folder record leading back to the folder above")
        << unusual_images::folder_record_leads_back_up << "7z" // xorriso reads it without end
        << QStringList{"Entries Left Out: leads back to a folder above it", "Entries Left Out: '/sub/deep'"}
        << QStringList() << QStringList{"/sub/deep", "/sub/deep/c.txt"}
        << QStringList{"Content Will Be Lost: '/sub/deep'"} << "";
    QTest::newRow("a logical block size of 512")
        << unusual_images::block_size_512 << ""
        << QStringList{"Unusual Image: a logical block size of 512 bytes; the image was read in blocks of 2048"}
        << QStringList() << QStringList() << QStringList() << "";
    // A damaged El Torito catalog costs the boot records alone, said at the open and before the save.
    QTest::newRow("a damaged El Torito catalog")
        << unusual_images::boot_catalog_checksum << unusual_images::grub_rescue
        << QStringList{"Boot Records Not Read: El Torito boot catalog is damaged"} << QStringList() << QStringList()
        << QStringList{"Content Will Be Lost: boot catalog is damaged",
                       "Content Will Be Lost: will not contain boot records"}
        << "no longer be bootable";
    QTest::newRow("a FIFO")
        << unusual_images::fifo << ""
        << QStringList{"Error: it is a named pipe (FIFO); an image is read from a file or a disk only"} << QStringList()
        << QStringList() << QStringList() << "corrupted";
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
    // A command, or by absolute path a file.
    if (!needs.isEmpty() &&
        (needs.startsWith('/') ? !QFile::exists(needs) : QStandardPaths::findExecutable(needs).isEmpty()))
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

    // What xorriso (or 7-Zip, where the row needs it, or where the window says it shows the Joliet
    // tree) extracts of the original lands, less what the window does not show.
    const bool joliet_shown = at_open.join('\n').contains("shown through its Joliet names");
    const QString reader = needs == "7z" || joliet_shown ? "iso" : "xorriso";
    const QMap<QString, QByteArray> original = extracted_by(reader, iso, dir + "/by_reader");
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
    const QMap<QString, QByteArray> copy = extracted_by(reader, saved, dir + "/back");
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

// UDF alone, with the files add_udf_files.py puts in: in the 512-byte blocks mkudffs lays out for
// hard disks and USB sticks, and with a spoiled recognition sequence (found by its anchor, and said).
// The window shows them and extracts what 7-Zip extracts.
void TestE2eUnusualImages::udf_alone_lists_and_extracts_its_files_data()
{
    QTest::addColumn<QString>("make");
    QTest::addColumn<QStringList>("at_open");
    QTest::newRow("512-byte blocks") << "truncate -s 20M \"$ISO\"; mkudffs --media-type=hd \"$ISO\" >/dev/null\n"
                                        "python3 \"$TOOLS\"/add_udf_files.py \"$ISO\""
                                     << QStringList();
    QTest::newRow("recognition sequence spoiled")
        << unusual_images::mkudffs_recognition_sequence_spoiled
        << QStringList{"Unusual Image: the volume recognition sequence at byte 32768 names no UDF descriptor"};
    QTest::newRow("root's allocation type reserved")
        << "truncate -s 20M \"$ISO\"; mkudffs --media-type=hd \"$ISO\" >/dev/null\n"
           "python3 \"$TOOLS\"/add_udf_files.py \"$ISO\"\n"
           "python3 \"$TOOLS\"/damage_udf.py \"$ISO\" root_ad_type_reserved"
        << QStringList{"Unusual Image: gives the reserved allocation descriptor type 7"};
}

void TestE2eUnusualImages::udf_alone_lists_and_extracts_its_files()
{
    QFETCH(QString, make);
    QFETCH(QStringList, at_open);
    if (QStandardPaths::findExecutable("mkudffs").isEmpty())
        QSKIP("mkudffs is not installed");
    const QString dir = tmp_.path() + "/" + QString(QTest::currentDataTag()).replace(' ', '_'), iso = dir + "/disk.img";
    QVERIFY(QDir().mkpath(dir + "/out"));
    bool made = false;
    const QString log = run(
        "bash", {"-euc", "ISO=\"$0\" TOOLS=\"$1\" bash -euo pipefail -c \"$2\"", iso, TV_TOOL_TESTS_DIR, make}, &made);
    QVERIFY2(made, qPrintable(log));

    Editor e;
    e.prompts->open_file("Select ISO File", iso);
    expect_boxes(*e.prompts, at_open);
    QVERIFY(press(e.window.openButton));
    QVERIFY2(e.prompts->ok(), qPrintable(e.prompts->report()));
    QString why;
    QVERIFY2(boxes_say(*e.prompts, at_open, &why), qPrintable(why));
    e.prompts->clear();
    QCOMPARE(e.tree_lines(), (TreeLines{"d /dir", "f /dir/inner.txt", "f /hello.txt"}));

    click_in_tree(e, e.root());
    e.prompts->directory("Select Extract Directory", dir + "/out");
    QVERIFY(press(e.window.extractButton));
    QTRY_VERIFY_WITH_TIMEOUT(e.handler()->extract_thread == nullptr, 60000);
    QVERIFY2(e.prompts->ok(), qPrintable(e.prompts->report()));
    const QMap<QString, QByteArray> by_7z = extracted_by("udf", iso, dir + "/by_7z");
    QCOMPARE(by_7z.keys(), (QStringList{"/dir", "/dir/inner.txt", "/hello.txt"}));
    QCOMPARE(contents_of(dir + "/out"), by_7z);
}

QTEST_MAIN(TestE2eUnusualImages)
#include "tst_e2e_unusual_images.moc"
