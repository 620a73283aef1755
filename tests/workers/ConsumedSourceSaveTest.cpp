#include "WorkerFixtures.h"

#include "ISOHandler.h"
#include "SaveWorker.h"
#include "UnchangedSave.h"

#include <isolib/Utils.h>

#include <QSignalSpy>
#include <QTest>

// A save whose source is consumed (isotool copy) lets go of the opened image folder by folder as
// it fills the new one: what it writes is what a save that keeps the source whole writes, byte for
// byte, for every kind of image whose records the write still leans on.
class ConsumedSourceSaveTest : public QObject {
    Q_OBJECT
    QTemporaryDir dir;

    // `image` saved as it was opened; the saved bytes, empty when the save failed.
    QByteArray save_unchanged(const QString& image, bool consumed)
    {
        ISOHandler handler;
        auto listing = std::get<0>(handler.open_iso(image.toStdString()));
        const QString output = dir.path() + (consumed ? "/consumed.iso" : "/kept.iso");
        SaveInfo info = unchanged_save_info(handler, std::move(listing), image, output);
        info.source_consumed = consumed;
        SaveWorker worker(&handler, std::move(info));
        QSignalSpy completed(&worker, &SaveWorker::save_completed);
        worker.save();
        return completed.count() == 1 ? fixtures::read_file(output) : QByteArray();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        const QString src = dir.path() + "/src";
        QVERIFY(fixtures::write_file(src + "/docs/a.txt", "first\n"));
        QVERIFY(fixtures::write_file(src + "/docs/sub/b.bin", QByteArray("compresses well\n").repeated(5000)));
        QVERIFY(fixtures::write_file(src + "/d1/d2/d3/d4/d5/d6/d7/d8/d9/deep.txt", "deep\n"));
        for (int i = 0; i < 80; ++i)
            QVERIFY(fixtures::write_file(src + QString("/many/file%1.txt").arg(i), QByteArray::number(i)));
        // Two names of one file each: records that share their data.
        QVERIFY(fixtures::run("ln", {src + "/docs/a.txt", src + "/many/hard.txt"}));
        QVERIFY(fixtures::run("ln", {src + "/docs/sub/b.bin", src + "/d1/hard.bin"}));
        QVERIFY(fixtures::run("sh", {"-c", "mkdir " + dir.path() + "/chain && cd " + dir.path() +
                                               "/chain && for i in $(seq 1000 1099); do head -c 2048 /dev/zero "
                                               "| tr '\\0' x > F$i; done"}));
        isolib::utils::fix_current_time(std::time_t(1700000000));
    }
    void cleanupTestCase() { isolib::utils::fix_current_time(std::nullopt); }

    void writes_what_a_save_keeping_its_source_writes_data()
    {
        QTest::addColumn<QString>("script");
        const QString rescue = "cp /usr/lib/grub-rescue/grub-rescue-cdrom.iso \"$ISO\"";
        QTest::newRow("xorriso -R -J") << "xorriso -as mkisofs -R -J -o \"$ISO\" \"$SRC\"";
        QTest::newRow("xorriso hard links") << "xorriso -as mkisofs -R -J --hardlinks -o \"$ISO\" \"$SRC\"";
        QTest::newRow("genisoimage -R -J -udf") << "genisoimage -quiet -R -J -udf -o \"$ISO\" \"$SRC\"";
        QTest::newRow("genisoimage -J -joliet-long") << "genisoimage -quiet -J -joliet-long -o \"$ISO\" \"$SRC\"";
        // Shown through Joliet, the two names of a.txt share their data with the ISO 9660 records,
        // whose recording dates (made other than the Joliet ones) the save keeps.
        QTest::newRow("genisoimage -J, hard links dated apart")
            << "genisoimage -quiet -J -o \"$ISO\" \"$SRC\" && python3 - \"$ISO\" <<'PY'\n"
               "import sys\n"
               "d = bytearray(open(sys.argv[1], 'rb').read())\n"
               "for name in (b'A.TXT;1', b'HARD.TXT;1'):\n"
               "    at = d.find(name)\n"
               "    d[at - 33 + 18] = 100\n"
               "open(sys.argv[1], 'wb').write(d)\n"
               "PY";
        QTest::newRow("genisoimage -R, relocated folder") << "genisoimage -quiet -R -o \"$ISO\" \"$SRC\"";
        QTest::newRow("genisoimage plain") << "genisoimage -quiet -o \"$ISO\" \"$SRC\"";
        QTest::newRow("genisoimage -udf, shown through UDF") << "genisoimage -quiet -udf -o \"$ISO\" \"$SRC\"";
        QTest::newRow("zisofs") << "xorriso -outdev \"$ISO\" -map \"$SRC\" / -set_filter_r --zisofs / -- -commit";
        QTest::newRow("zisofs2") << "xorriso -outdev \"$ISO\" -map \"$SRC\" / -zisofs version_2=on "
                                    "-set_filter_r --zisofs / -- -commit";
        QTest::newRow("multi-extent chain")
            << "genisoimage -quiet -o \"$ISO\" \"$SRC\"/../chain && python3 " TV_TOOL_TESTS_DIR
               "/chain_fragments.py \"$ISO\"";
        QTest::newRow("El Torito grub-rescue-cdrom.iso") << rescue;
    }
    void writes_what_a_save_keeping_its_source_writes()
    {
        QFETCH(QString, script);
        const QString image = dir.path() + "/" + QString(QTest::currentDataTag()).replace(' ', '_') + ".iso";
        if (script.startsWith("cp ") && !QFile::exists("/usr/lib/grub-rescue/grub-rescue-cdrom.iso"))
            QSKIP("grub-rescue-pc is not installed");
        const QString shell = "ISO='" + image + "' SRC='" + dir.path() + "/src'\n{\n" + script + "\n} >/dev/null 2>&1";
        QVERIFY(fixtures::run("sh", {"-c", shell}));
        const QByteArray kept = save_unchanged(image, false);
        QVERIFY(!kept.isEmpty());
        const QByteArray consumed = save_unchanged(image, true);
        QVERIFY(consumed == kept);
    }
};

QTEST_GUILESS_MAIN(ConsumedSourceSaveTest)
#include "ConsumedSourceSaveTest.moc"
