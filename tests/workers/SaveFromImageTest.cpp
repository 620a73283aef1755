#include "WorkerFixtures.h"

#include "ISOHandler.h"
#include "SaveWorker.h"

#include <isolib/DirectoryRecord.h>
#include <isolib/PyCdlib.h>

#include <QSignalSpy>
#include <QTest>

#include <unistd.h>

#include <filesystem>

// A save takes the opened image's files from that image as it writes the new one.
namespace {

SaveTreeNode file_node(const std::string& name, const std::string& iso_path)
{
    return SaveTreeNode{name, "file", iso_path, "original", iso_path, {}};
}

// The snapshot of an image holding /docs/<name>, all read from the image.
SaveTreeNode docs_tree(const std::string& name)
{
    SaveTreeNode docs{"docs", "folder", "/docs", "original", "/docs", {file_node(name, "/docs/" + name)}};
    return SaveTreeNode{"ROOT", "folder", "///", "", "", {docs}};
}

SaveInfo save_info(const QString& output, SaveTreeNode tree, const QString& original)
{
    SaveInfo info;
    info.output_file = output;
    info.tree_data = std::move(tree);
    info.formats = {ISOType::JOLIET, ISOType::ROCK_RIDGE, ISOType::ISO9660};
    info.has_joliet = info.has_rr = true;
    info.original_iso = original;
    return info;
}

// Byte offset of a file's data in the image the handler holds.
qint64 data_offset(ISOHandler& handler, const std::string& rr_path)
{
    const isolib::Record rec = handler.iso->get_record(isolib::rr_path(rr_path));
    return qint64(rec.dr->extent_location().value_or(0)) * 2048;
}

// One line per entry of an image as an oracle lists it, by path; `udf` lists through 7z's UDF reader.
QMap<QString, QString> listing(const QString& iso, bool udf)
{
    QProcess process;
    if (udf) {
        process.start("7z", {"l", iso});
    } else {
        process.start("xorriso", {"-indev", iso, "-find", "/", "-exec", "lsdl"});
    }
    process.waitForFinished(60000);
    QMap<QString, QString> lines;
    for (const QString& line : QString::fromUtf8(process.readAllStandardOutput()).split('\n')) {
        const QString trimmed = line.trimmed();
        if (udf && trimmed.size() > 53 && trimmed.at(4) == '-') {
            lines.insert("/" + trimmed.mid(53), trimmed); // 7z: date, attributes, sizes, then the name
        } else if (!udf && trimmed.endsWith('\'')) {
            const qsizetype quote = trimmed.indexOf('\'');
            lines.insert(trimmed.mid(quote + 1, trimmed.size() - quote - 2), trimmed);
        }
    }
    return lines;
}

} // namespace

class SaveFromImageTest : public QObject {
    Q_OBJECT
    QTemporaryDir dir;
    const QByteArray text = QByteArray("a line that compresses well\n").repeated(8000);

    // /docs/<name> holding `text`, in an image made by xorriso; zisofs-compressed when asked.
    QString make_image(const QString& name, const QString& file, bool zisofs)
    {
        const QString src = dir.path() + "/src-" + name;
        if (!fixtures::write_file(src + "/docs/" + file, text)) {
            return {};
        }
        const QString iso = dir.path() + "/" + name + ".iso";
        QStringList arguments{"-outdev", iso, "-map", src, "/"};
        if (zisofs) {
            arguments << "-zisofs"
                      << "level=6"
                      << "-set_filter_r"
                      << "--zisofs"
                      << "/"
                      << "--";
        }
        return fixtures::run("xorriso", arguments) ? iso : QString();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        // run.sh 755, secret 600 of 1234:5678 in /sub at 750, all dated 2001.
        const QString src = dir.path() + "/kept";
        QVERIFY(fixtures::write_file(src + "/run.sh", "#!/bin/sh\n"));
        QVERIFY(fixtures::write_file(src + "/sub/secret", "s"));
        namespace fs = std::filesystem;
        const auto set = [](const QString& p, unsigned mode) {
            fs::permissions(p.toStdString(), fs::perms(mode), fs::perm_options::replace);
        };
        set(src + "/run.sh", 0755);
        set(src + "/sub/secret", 0600);
        set(src + "/sub", 0750);
        QVERIFY(::chown(qPrintable(src + "/sub/secret"), 1234, 5678) == 0);
        QVERIFY(
            fixtures::run("touch", {"-d", "2001-02-03T04:05:06Z", src + "/run.sh", src + "/sub/secret", src + "/sub"}));
        QVERIFY(fixtures::write_file(dir.path() + "/added.txt", "new"));
    }

    // What the records of an image say of its entries survives a save: Rock Ridge modes, owners
    // and times, the recording dates of the ISO 9660 and Joliet records, the UDF entries' times.
    // A file added from disk gets the defaults.
    void entries_keep_modes_owners_and_times_data()
    {
        QTest::addColumn<QString>("maker");
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QList<ISOType>>("formats");
        QTest::addColumn<bool>("udf");             // read back through UDF (7z)
        QTest::addColumn<QStringList>("expected"); // path=text the oracle's line holds; !path=text it lacks
        QTest::newRow("xorriso -R") << "xorriso" << QStringList{"-as", "mkisofs", "-R", "-J"}
                                    << QList<ISOType>{ISOType::ROCK_RIDGE, ISOType::JOLIET, ISOType::ISO9660} << false
                                    << QStringList{"/run.sh=-rwxr-xr-x    1 0        0",
                                                   "/run.sh=Feb  3  2001",
                                                   "/sub=drwxr-x---",
                                                   "/sub=Feb  3  2001",
                                                   "/sub/secret=-rw-------    1 1234     5678",
                                                   "/sub/secret=Feb  3  2001",
                                                   "/added.txt=-r--r--r--",
                                                   "!/added.txt=2001"};
        QTest::newRow("genisoimage -J") << "genisoimage" << QStringList{"-quiet", "-J"}
                                        << QList<ISOType>{ISOType::JOLIET, ISOType::ISO9660} << false
                                        << QStringList{"/run.sh=Feb  3  2001", "/sub=Feb  3  2001",
                                                       "/sub/secret=Feb  3  2001", "!/added.txt=2001"};
        QTest::newRow("genisoimage -udf") << "genisoimage" << QStringList{"-quiet", "-J", "-udf"}
                                          << QList<ISOType>{ISOType::JOLIET, ISOType::UDF, ISOType::ISO9660} << true
                                          << QStringList{"/run.sh=2001-02-03 04:05:06", "/sub=2001-02-03 04:05:06",
                                                         "/sub/secret=2001-02-03 04:05:06", "!/added.txt=2001"};
    }
    void entries_keep_modes_owners_and_times()
    {
        QFETCH(QString, maker);
        QFETCH(QStringList, options);
        QFETCH(QList<ISOType>, formats);
        QFETCH(bool, udf);
        QFETCH(QStringList, expected);
        const QString opened = dir.path() + "/kept-" + QTest::currentDataTag() + ".iso";
        QVERIFY(fixtures::run(maker, QStringList(options) << "-o" << opened << dir.path() + "/kept"));
        ISOHandler handler;
        handler.open_iso(opened.toStdString());
        SaveTreeNode sub{"sub", "folder", "/sub", "original", "/sub", {file_node("secret", "/sub/secret")}};
        SaveTreeNode added{"added.txt", "file", (dir.path() + "/added.txt").toStdString(), "added", "/added.txt", {}};
        SaveTreeNode root{"ROOT", "folder", "///", "", "", {file_node("run.sh", "/run.sh"), sub, added}};
        SaveInfo info = save_info(dir.path() + "/kept-out.iso", root, opened);
        info.formats = std::vector<ISOType>(formats.begin(), formats.end());
        info.has_rr = formats.contains(ISOType::ROCK_RIDGE);
        info.has_joliet = formats.contains(ISOType::JOLIET);
        info.has_udf = formats.contains(ISOType::UDF);
        SaveWorker worker(&handler, info);
        QSignalSpy completed(&worker, &SaveWorker::save_completed);
        worker.save();
        QCOMPARE(completed.count(), 1);
        const QMap<QString, QString> lines = listing(info.output_file, udf);
        for (const QString& item : expected) {
            const bool lacks = item.startsWith('!');
            const QString path = item.section(QChar(0x3d), 0, 0).mid(lacks ? 1 : 0);
            const QString wanted = item.section(QChar(0x3d), 1);
            QVERIFY2(lines.contains(path), qPrintable(path));
            QVERIFY2(lines.value(path).contains(wanted) != lacks, qPrintable(path + ": " + lines.value(path)));
        }
    }

    // The whole content goes straight from the opened image into the new one: the system's
    // temporary folder stays empty during and after the save, also over the opened file itself.
    void save_over_the_opened_file_uses_no_temporary_folder()
    {
        const QString opened = make_image("plain", "a.txt", false);
        QVERIFY(!opened.isEmpty());
        QTemporaryDir tmp(dir.path() + "/tmp-XXXXXX");
        const QByteArray saved_tmpdir = qgetenv("TMPDIR");
        qputenv("TMPDIR", tmp.path().toUtf8());
        ISOHandler handler;
        handler.open_iso(opened.toStdString());
        SaveWorker worker(&handler, save_info(opened, docs_tree("a.txt"), opened));
        QStringList seen_during_write;
        connect(&worker, &SaveWorker::progress_updated, this, [&](double, const QString& t) {
            if (t.endsWith("Writing to disk")) {
                seen_during_write = fixtures::entries_of(tmp.path());
            }
        });
        QSignalSpy completed(&worker, &SaveWorker::save_completed);
        worker.save();
        qputenv("TMPDIR", saved_tmpdir);
        QCOMPARE(completed.count(), 1);
        QCOMPARE(seen_during_write, QStringList());
        QCOMPARE(fixtures::entries_of(tmp.path()), QStringList());
        QCOMPARE(fixtures::image_content(opened).value("docs/a.txt"), text);
    }

    // An entry the opened image can no longer give fails the save, which names it, and the
    // target keeps its bytes.
    void unreadable_entry_fails_the_save_data()
    {
        QTest::addColumn<bool>("zisofs");
        QTest::addColumn<bool>("truncate"); // else the data's first bytes are overwritten
        QTest::newRow("image cut off before the file's data") << false << true;
        QTest::newRow("compressed data damaged") << true << false;
    }
    void unreadable_entry_fails_the_save()
    {
        QFETCH(bool, zisofs);
        QFETCH(bool, truncate);
        const QString tag = QTest::currentDataTag();
        const QString opened = make_image(zisofs ? "damaged" : "cut", "f.txt", zisofs);
        QVERIFY(!opened.isEmpty());
        ISOHandler handler;
        handler.open_iso(opened.toStdString());
        const qint64 at = data_offset(handler, "/docs/f.txt");
        QFile image(opened);
        QVERIFY(image.open(QIODevice::ReadWrite));
        if (truncate) {
            QVERIFY(image.resize(at));
        } else {
            QVERIFY(image.seek(at + 16)); // the block pointers after the zisofs header
            image.write(QByteArray(64, '\xff'));
        }
        image.close();

        const QString output = dir.path() + "/target-" + tag + ".iso";
        QVERIFY(fixtures::write_file(output, "OLD"));
        SaveWorker worker(&handler, save_info(output, docs_tree("f.txt"), opened));
        QSignalSpy errors(&worker, &SaveWorker::save_error);
        QSignalSpy completed(&worker, &SaveWorker::save_completed);
        worker.save();
        QCOMPARE(completed.count(), 0);
        QCOMPARE(errors.count(), 1);
        const QString error = errors.at(0).at(0).toString();
        QVERIFY2(error.contains("/docs/f.txt"), qPrintable(error));
        QCOMPARE(fixtures::read_file(output), QByteArray("OLD"));
        QCOMPARE(fixtures::entries_of(dir.path()).filter(".part").size(), 0);
    }
};

QTEST_GUILESS_MAIN(SaveFromImageTest)
#include "SaveFromImageTest.moc"
