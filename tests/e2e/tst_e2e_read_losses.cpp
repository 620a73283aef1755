// Images the reader cannot take whole, opened and saved in the main window: a folder holding two
// records under one name (or a folder and a FIFO), a file record pointing past the end of the
// image, and a folder cut short by a damaged record. What is left out is named
// after the open and again before the save; the saved image holds everything else.
#include "E2eSupport.h"
#include "UnusualImageMakers.h"

#include <QTemporaryDir>

using namespace e2e;

class TestE2eReadLosses : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();

    void left_out_entries_are_named_at_open_and_save_data();
    void left_out_entries_are_named_at_open_and_save();

private:
    QTemporaryDir tmp_;
};

void TestE2eReadLosses::initTestCase()
{
    QVERIFY(tmp_.isValid());
    QVERIFY(QDir().mkpath(tmp_.path() + "/tmp"));
    qputenv("TMPDIR", (tmp_.path() + "/tmp").toUtf8());
}

void TestE2eReadLosses::cleanupTestCase()
{
    QCOMPARE(temp_leftovers(tmp_.path()), QStringList());
}

void TestE2eReadLosses::left_out_entries_are_named_at_open_and_save_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QStringList>("says"); // in both boxes
    QTest::addColumn<TreeLines>("shown");  // the editor's tree after the open
    // What the saved image holds: "source>name" for a file stored under another name, "name/" for a folder.
    QTest::addColumn<QStringList>("kept");
    QTest::newRow("Joliet twins of genisoimage")
        << "twins"
        << QStringList{"1 entry was left out because it is a second entry stored under that name: '/a_b.txt'"}
        << TreeLines{"f /a_b.txt", "f /keep.txt"} << QStringList{"a;b.txt>a_b.txt", "keep.txt"};
    QTest::newRow("a file record past the end of a whole image")
        << "past_end"
        << QStringList{"1 file was left out because its record is damaged and places its data past the end of the "
                       "image: '/sub/b.bin'"}
        << TreeLines{"d /sub", "d /sub/deep", "f /keep.txt", "f /sub/deep/c.txt"}
        << QStringList{"keep.txt", "sub/", "sub/deep/", "sub/deep/c.txt"};
    // A look-up by the folder's name reaches the FIFO stored under it: the folder is left out, and named.
    QTest::newRow("a folder and a FIFO of one Rock Ridge name")
        << "fifo_twin"
        << QStringList{"1 entry was left out because it is a second entry stored under that name: '/fifo'"}
        << TreeLines{"f /keep.txt"} << QStringList{"keep.txt"};
    QTest::newRow("record length made odd") << "damaged" << QStringList{"damaged directory record", "'/sub'"}
                                            << TreeLines{"d /sub", "f /keep.txt"} << QStringList{"keep.txt", "sub/"};
}

void TestE2eReadLosses::left_out_entries_are_named_at_open_and_save()
{
    QFETCH(QString, kind);
    QFETCH(QStringList, says);
    QFETCH(TreeLines, shown);
    QFETCH(QStringList, kept);
    const QString dir = tmp_.path() + "/" + kind;
    const QString src = dir + "/src", iso = dir + "/in.iso";
    write_file(src + "/keep.txt", "kept\n");
    if (kind == "twins") {
        write_file(src + "/a;b.txt", "first\n");
        write_file(src + "/a_b.txt", "second\n");
        run("genisoimage", {"-quiet", "-input-charset", "utf-8", "-J", "-o", iso, src});
    } else if (kind == "past_end") {
        write_file(src + "/sub/b.bin", content_for("b", 5000));
        write_file(src + "/sub/deep/c.txt", "deep\n");
        run("env", {"SRC=" + src, "ISO=" + iso, "bash", "-euo", "pipefail", "-c", unusual_images::record_past_end});
    } else if (kind == "fifo_twin") {
        run("env", {"SRC=" + src, "ISO=" + iso, "bash", "-euo", "pipefail", "-c",
                    unusual_images::folder_and_fifo_of_one_name});
    } else {
        write_file(src + "/sub/b.bin", content_for("b", 5000));
        write_file(src + "/sub/deep/c.txt", "deep\n");
        run("genisoimage", {"-quiet", "-input-charset", "utf-8", "-R", "-J", "-o", iso, src});
        QFile f(iso);
        QVERIFY(f.open(QIODevice::ReadWrite));
        QByteArray bytes = f.readAll();
        const qsizetype ident = bytes.indexOf(QByteArray("\x07"
                                                         "B.BIN;1"));
        QVERIFY(ident > 32);
        bytes[ident - 32] = char(bytes[ident - 32] + 1); // the record's length
        f.seek(0);
        f.write(bytes);
        f.close();
    }

    Editor e;
    e.prompts->open_file("Select ISO File", iso).warning("Entries Left Out");
    QVERIFY(press(e.window.openButton));
    QVERIFY2(e.prompts->ok(), qPrintable(e.prompts->report()));
    const QString opened = e.prompts->find("Entries Left Out")->text;
    for (const QString& s : says)
        QVERIFY2(opened.contains(s), qPrintable(opened));
    // Twins and damaged records have usable names, and a whole image is not cut short.
    for (const char* untrue : {"cannot be used on this system", "shorter than it claims"})
        QVERIFY2(!opened.contains(untrue), qPrintable(opened));
    QCOMPARE(e.tree_lines(), shown);

    const QString saved = dir + "/saved.iso";
    e.prompts->choice("Save Options", 1)
        .save_file("Save ISO Image As", saved)
        .warning("Content Will Be Lost", QMessageBox::Yes)
        .information("Success");
    e.activate();
    QTest::keySequence(&e.window, QKeySequence("Ctrl+Shift+S"));
    QVERIFY2(e.prompts->ok(), qPrintable(e.prompts->report()));
    const QString losses = e.prompts->find("Content Will Be Lost")->text;
    for (const QString& s : says)
        QVERIFY2(losses.contains(s), qPrintable(losses));

    QMap<QString, QByteArray> expected;
    for (const QString& k : kept) {
        const QStringList from_to = k.split('>');
        if (k.endsWith('/'))
            expected.insert("/" + k.chopped(1), "<dir>");
        else
            expected.insert("/" + from_to.last(), sha_of(src + "/" + from_to.first()));
    }
    QCOMPARE(extracted_by("xorriso", saved, dir + "/back"), expected);
}

QTEST_MAIN(TestE2eReadLosses)
#include "tst_e2e_read_losses.moc"
