// What a save cannot keep, told in the main window before anything is replaced: entries only a
// name space that is not shown holds, and data outside the file tree. No leaves the image file
// as it was; Yes saves what is shown, and the saved image has nothing left to warn of.
#include "E2eSupport.h"

#include <QTemporaryDir>

using namespace e2e;

class TestE2eSaveLosses : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();

    void save_names_what_it_cannot_keep_data();
    void save_names_what_it_cannot_keep();

private:
    QTemporaryDir tmp_;
};

void TestE2eSaveLosses::initTestCase()
{
    QVERIFY(tmp_.isValid());
    QVERIFY(QDir().mkpath(tmp_.path() + "/tmp"));
    qputenv("TMPDIR", (tmp_.path() + "/tmp").toUtf8());
}

void TestE2eSaveLosses::cleanupTestCase()
{
    QCOMPARE(temp_leftovers(tmp_.path()), QStringList());
}

void TestE2eSaveLosses::save_names_what_it_cannot_keep_data()
{
    QTest::addColumn<QString>("tool");
    QTest::addColumn<QStringList>("options"); // SRC and ISO stand for the source folder and the image
    QTest::addColumn<QStringList>("box_says");
    QTest::newRow("a file and a folder hidden from Joliet")
        << "genisoimage" << QStringList{"-quiet",       "-input-charset", "utf-8", "-J",  "-hide-joliet", "hidden.txt",
                                        "-hide-joliet", "secret",         "-o",    "ISO", "SRC"}
        << QStringList{"3 entries are held only in the image's ISO 9660 names",
                       "'/HIDDEN.TXT', '/SECRET', '/SECRET/INSIDE.TXT'"};
    QTest::newRow("an appended partition")
        << "xorriso" << QStringList{"-as", "mkisofs", "-R", "-J", "-append_partition", "2", "0xef", "SRC/../efi.img",
                                    "-o",  "ISO",     "SRC"}
        << QStringList{"data outside its files and folders", "bytes after the end of its volume"};
    // Boot records and more: not the box of boot records alone.
    QTest::newRow("a hybrid MBR beside El Torito")
        << "cp" << QStringList{"/usr/lib/grub-rescue/grub-rescue-cdrom.iso", "ISO"}
        << QStringList{"El Torito boot records", "in its first 16 blocks"};
    // A Rock Ridge name of 200 ISO 8859-1 characters, 400 bytes once written in UTF-8.
    QTest::newRow("a Latin-1 name past 255 bytes in UTF-8")
        << "sh"
        << QStringList{"-c",
                       "touch 'SRC/" + QString(196, 'q') +
                           ".txt' && xorriso -as mkisofs -R -o 'ISO' 'SRC' 2>/dev/null && python3 -c \"import re, sys; "
                           "d = open(sys.argv[1], 'rb').read(); open(sys.argv[1], 'wb').write(re.sub(rb'q{20,}', "
                           "lambda m: b'\\xe9' * len(m.group()), d))\" 'ISO'"}
        << QStringList{"1 name is stored in ISO 8859-1 and longer than 255 bytes in UTF-8",
                       "The saved image keeps such a name whole"};
}

void TestE2eSaveLosses::save_names_what_it_cannot_keep()
{
    QFETCH(QString, tool);
    QFETCH(QStringList, options);
    QFETCH(QStringList, box_says);
    if (tool == "cp" && !QFile::exists(options.first()))
        QSKIP("Debian's grub-rescue-pc is not installed");
    const QString dir = tmp_.path() + "/" + QTest::currentDataTag();
    write_file(dir + "/src/shown.txt", "shown\n");
    write_file(dir + "/src/hidden.txt", "hidden\n");
    write_file(dir + "/src/secret/inside.txt", "inside\n");
    write_file(dir + "/efi.img", content_for("efi", 64 * 1024));
    const QString iso = dir + "/in.iso";
    options.replaceInStrings("SRC", dir + "/src").replaceInStrings("ISO", iso);
    bool made = false;
    run(tool, options, &made);
    QVERIFY(made);
    const QByteArray before = sha_of(iso);

    Editor e;
    e.prompts->open_file("Select ISO File", iso);
    QVERIFY(press(e.window.openButton));
    QVERIFY2(e.prompts->ok(), qPrintable(e.prompts->report()));
    e.prompts->clear();

    // Told before anything is replaced; No keeps the file as it was.
    e.prompts->choice("Save Options", 0).warning("Content Will Be Lost", QMessageBox::No);
    e.activate();
    QTest::keySequence(&e.window, QKeySequence("Ctrl+Shift+S"));
    QVERIFY2(e.prompts->ok(), qPrintable(e.prompts->report()));
    const QString text = e.prompts->find("Content Will Be Lost")->text;
    for (const QString& says : box_says)
        QVERIFY2(text.contains(says), qPrintable(text));
    QCOMPARE(sha_of(iso), before);

    // Yes saves what the window shows; the saved image holds nothing more to lose.
    const QString saved = dir + "/saved.iso";
    e.prompts->clear();
    e.prompts->choice("Save Options", 1)
        .save_file("Save ISO Image As", saved)
        .warning("Content Will Be Lost", QMessageBox::Yes)
        .information("Success");
    e.activate();
    QTest::keySequence(&e.window, QKeySequence("Ctrl+Shift+S"));
    QVERIFY2(e.prompts->ok(), qPrintable(e.prompts->report()));
    QCOMPARE(sha_of(iso), before);
    e.prompts->clear();
    e.prompts->choice("Save Options", 1).save_file("Save ISO Image As", dir + "/again.iso").information("Success");
    e.activate();
    QTest::keySequence(&e.window, QKeySequence("Ctrl+Shift+S"));
    QVERIFY2(e.prompts->ok(), qPrintable(e.prompts->report()));
}

QTEST_MAIN(TestE2eSaveLosses)
#include "tst_e2e_save_losses.moc"
