#include "WorkerFixtures.h"

#include "ISOHandler.h"
#include "SaveWorker.h"
#include "UnchangedSave.h"

#include <isolib/DirectoryRecord.h>
#include <isolib/PyCdlib.h>
#include <isolib/UDFFileEntry.h>
#include <isolib/Utils.h>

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

// The window's snapshot of a tree read from an image and left as it was.
std::vector<SaveTreeNode> snapshot_of(const std::vector<IsoListingNode>& nodes)
{
    std::vector<SaveTreeNode> children;
    for (const IsoListingNode& n : nodes)
        children.push_back(SaveTreeNode{std::string(n.name()), n.is_dir ? "folder" : "file", n.path, "original", n.path,
                                        n.is_dir ? snapshot_of(n.children) : std::vector<SaveTreeNode>{}});
    return children;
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

// One line per entry of an image as an oracle lists it, by path: xorriso (Rock Ridge, else
// Joliet), 7z (UDF) or isoinfo (the ISO 9660 records, by their names without version).
QMap<QString, QString> listing(const QString& iso, const QString& reader)
{
    QProcess process;
    if (reader == "7z") {
        process.start("7z", {"l", iso});
    } else if (reader == "isoinfo") {
        process.start("isoinfo", {"-l", "-i", iso});
    } else {
        process.start("xorriso", {"-indev", iso, "-find", "/", "-exec", "lsdl"});
    }
    process.waitForFinished(60000);
    QMap<QString, QString> lines;
    QString folder; // isoinfo: the folder being listed, with its closing "/"
    for (const QString& line : QString::fromUtf8(process.readAllStandardOutput()).split('\n')) {
        const QString trimmed = line.trimmed();
        if (reader == "7z" && trimmed.size() > 53 && trimmed.at(4) == '-') {
            lines.insert("/" + trimmed.mid(53), trimmed); // 7z: date, attributes, sizes, then the name
        } else if (reader == "isoinfo" && trimmed.startsWith("Directory listing of ")) {
            folder = trimmed.mid(21);
        } else if (reader == "isoinfo" && trimmed.contains("]  ")) {
            QString name = trimmed.section("]  ", 1).section(';', 0, 0);
            if (name.endsWith('.') && name != "." && name != "..")
                name.chop(1);
            if (name == ".") // a folder's own record
                lines.insert(folder.size() > 1 ? folder.chopped(1) : folder, trimmed);
            else if (name != "..")
                lines.insert(folder + name, trimmed);
        } else if (reader == "xorriso" && trimmed.endsWith('\'')) {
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

    // The image made by `maker` of the kept tree, saved with `formats` beside a file added from
    // disk; the saved image's path, "" when the save failed.
    QString save_kept(const QString& maker, const QStringList& options, const QList<ISOType>& formats)
    {
        const QString tag = QTest::currentDataTag();
        const QString opened = dir.path() + "/kept-" + QTest::currentTestFunction() + tag + ".iso";
        if (!fixtures::run(maker, QStringList(options) << "-o" << opened << dir.path() + "/kept"))
            return {};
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
        return completed.count() == 1 ? info.output_file : QString();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        // run.sh 755, secret 600 of 1234:5678 in /sub at 750, the root folder at 751, all dated 2001;
        // so is the file added from disk, whose date a save must not keep.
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
        set(src, 0751);
        QVERIFY(fixtures::write_file(dir.path() + "/added.txt", "new"));
        QVERIFY(fixtures::run("touch", {"-d", "2001-02-03T04:05:06Z", src + "/run.sh", src + "/sub/secret",
                                        src + "/sub", src, dir.path() + "/added.txt"}));
    }

    // What the records of an image say of its entries survives a save: Rock Ridge modes, owners
    // and times, the recording dates of the ISO 9660 and Joliet records, the UDF entries' times,
    // the root folder's own. A file added from disk gets the defaults, not its own date.
    void entries_keep_modes_owners_and_times_data()
    {
        QTest::addColumn<QString>("maker");
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QList<ISOType>>("formats");
        QTest::addColumn<QString>("reader");       // the oracle that reads the saved image back
        QTest::addColumn<QStringList>("expected"); // path=text the oracle's line holds; !path=text it lacks
        QTest::newRow("xorriso -R") << "xorriso" << QStringList{"-as", "mkisofs", "-R", "-J"}
                                    << QList<ISOType>{ISOType::ROCK_RIDGE, ISOType::JOLIET, ISOType::ISO9660}
                                    << "xorriso" << QStringList{"/=drwxr-x--x",
                                                                "/=Feb  3  2001",
                                                                "/run.sh=-rwxr-xr-x    1 0        0",
                                                                "/run.sh=Feb  3  2001",
                                                                "/sub=drwxr-x---",
                                                                "/sub=Feb  3  2001",
                                                                "/sub/secret=-rw-------    1 1234     5678",
                                                                "/sub/secret=Feb  3  2001",
                                                                "/added.txt=-r--r--r--",
                                                                "!/added.txt=2001"};
        QTest::newRow("genisoimage -J") << "genisoimage" << QStringList{"-quiet", "-J"}
                                        << QList<ISOType>{ISOType::JOLIET, ISOType::ISO9660} << "xorriso"
                                        << QStringList{"/=Feb  3  2001", "/run.sh=Feb  3  2001", "/sub=Feb  3  2001",
                                                       "/sub/secret=Feb  3  2001", "!/added.txt=2001"};
        QTest::newRow("genisoimage -J, ISO 9660 records")
            << "genisoimage" << QStringList{"-quiet", "-J"} << QList<ISOType>{ISOType::JOLIET, ISOType::ISO9660}
            << "isoinfo"
            << QStringList{"/=Feb  3 2001", "/RUN.SH=Feb  3 2001", "/SUB=Feb  3 2001", "/SUB/SECRET=Feb  3 2001",
                           "!/ADDED.TXT=2001"};
        QTest::newRow("genisoimage -udf") << "genisoimage" << QStringList{"-quiet", "-J", "-udf"}
                                          << QList<ISOType>{ISOType::JOLIET, ISOType::UDF, ISOType::ISO9660} << "7z"
                                          << QStringList{"/run.sh=2001-02-03 04:05:06", "/sub=2001-02-03 04:05:06",
                                                         "/sub/secret=2001-02-03 04:05:06", "!/added.txt=2001"};
    }
    void entries_keep_modes_owners_and_times()
    {
        QFETCH(QString, maker);
        QFETCH(QStringList, options);
        QFETCH(QList<ISOType>, formats);
        QFETCH(QString, reader);
        QFETCH(QStringList, expected);
        const QString saved = save_kept(maker, options, formats);
        QVERIFY(!saved.isEmpty());
        const QMap<QString, QString> lines = listing(saved, reader);
        for (const QString& item : expected) {
            const bool lacks = item.startsWith('!');
            const QString path = item.section(QChar(0x3d), 0, 0).mid(lacks ? 1 : 0);
            const QString wanted = item.section(QChar(0x3d), 1);
            QVERIFY2(lines.contains(path), qPrintable(path));
            QVERIFY2(lines.value(path).contains(wanted) != lacks, qPrintable(path + ": " + lines.value(path)));
        }
    }

    // The modes and owners of an image without UDF reach the UDF entries of its saved copy, the
    // root folder's too; a file added from disk gets the defaults. No oracle here shows UDF
    // permissions and owners: the library reads them back.
    void udf_entries_take_the_modes_and_owners()
    {
        const QString saved = save_kept("xorriso", {"-as", "mkisofs", "-R", "-J"},
                                        {ISOType::ROCK_RIDGE, ISOType::JOLIET, ISOType::UDF, ISOType::ISO9660});
        QVERIFY(!saved.isEmpty());
        isolib::PyCdlib image;
        image.open(saved.toStdString());
        // UDF keeps a mode's rwx of owner, group and others five bits apart.
        const auto udf_of = [](std::uint32_t mode) {
            return ((mode >> 6) & 7) << 10 | ((mode >> 3) & 7) << 5 | (mode & 7);
        };
        struct Expected {
            const char* path;
            std::uint32_t permissions, uid, gid;
        };
        for (const Expected& e :
             {Expected{"/", udf_of(0751), 0, 0}, Expected{"/run.sh", udf_of(0755), 0, 0},
              Expected{"/sub", udf_of(0750), 0, 0}, Expected{"/sub/secret", udf_of(0600), 1234, 5678},
              Expected{"/added.txt", udf_of(0444), 0xFFFFFFFF, 0xFFFFFFFF}}) {
            const isolib::UDFFileEntry* entry = image.get_record(isolib::udf_path(e.path)).udf;
            QVERIFY2(entry, e.path);
            QCOMPARE(entry->permissions, e.permissions);
            QCOMPARE(entry->uid, e.uid);
            QCOMPARE(entry->gid, e.gid);
        }
        image.close();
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

    // Save As of the opened image as it was walks the open's listing in place of a snapshot of
    // every entry: the same bytes and the same count of items as the window's snapshot gives.
    void unchanged_save_writes_what_the_snapshot_writes()
    {
        const QString src = dir.path() + "/unchanged";
        QVERIFY(fixtures::write_file(src + "/a.txt", "a"));
        QVERIFY(fixtures::write_file(src + "/sub/deeper/b.txt", text));
        QVERIFY(fixtures::write_file(src + "/sub/c.txt", ""));
        QVERIFY(fixtures::write_file(src + "/empty/.keep", "k"));
        const QString opened = dir.path() + "/unchanged.iso";
        QVERIFY(fixtures::run("xorriso", {"-as", "mkisofs", "-R", "-J", "-o", opened, src}));
        isolib::utils::fix_current_time(std::time_t(1700000000));
        QByteArray saved[2];
        QString last_progress[2];
        for (int walk = 0; walk < 2; ++walk) {
            ISOHandler handler;
            auto listing = std::get<0>(handler.open_iso(opened.toStdString()));
            const QString output = dir.path() + QString("/unchanged-%1.iso").arg(walk);
            const std::vector<SaveTreeNode> snapshot = snapshot_of(listing);
            SaveInfo info = unchanged_save_info(handler, std::move(listing), opened, output);
            if (walk == 0) {
                info.unchanged_listing.reset();
                info.tree_data.children = snapshot;
            }
            SaveWorker worker(&handler, std::move(info));
            connect(&worker, &SaveWorker::progress_updated, this, [&, walk](double, const QString& t) {
                if (t.startsWith("Processing"))
                    last_progress[walk] = t;
            });
            QSignalSpy completed(&worker, &SaveWorker::save_completed);
            worker.save();
            QCOMPARE(completed.count(), 1);
            saved[walk] = fixtures::read_file(output);
        }
        isolib::utils::fix_current_time(std::nullopt);
        QVERIFY(!saved[0].isEmpty());
        QVERIFY(saved[0] == saved[1]);
        QCOMPARE(last_progress[1], last_progress[0]);
        QVERIFY2(last_progress[1].contains("(7/7)"), qPrintable(last_progress[1]));
    }

    // An entry the opened image can no longer give fails the save, which names it, and the
    // target keeps its bytes; also where the save let go of the opened image's records as it went
    // (isotool copy), which the name is then read again for.
    void unreadable_entry_fails_the_save_data()
    {
        QTest::addColumn<bool>("zisofs");
        QTest::addColumn<bool>("truncate"); // else the data's first bytes are overwritten
        QTest::addColumn<bool>("consumed");
        QTest::newRow("image cut off before the file's data") << false << true << false;
        QTest::newRow("compressed data damaged") << true << false << false;
        QTest::newRow("image cut off, source consumed") << false << true << true;
        QTest::newRow("compressed data damaged, source consumed") << true << false << true;
    }
    void unreadable_entry_fails_the_save()
    {
        QFETCH(bool, zisofs);
        QFETCH(bool, truncate);
        QFETCH(bool, consumed);
        const QString tag = QTest::currentDataTag();
        // a.txt, read first, stays whole: the one named is the file that cannot be read.
        const QString name = QString(zisofs ? "damaged" : "cut") + (consumed ? "-consumed" : "");
        QVERIFY(fixtures::write_file(dir.path() + "/src-" + name + "/docs/a.txt", "first\n"));
        const QString opened = make_image(name, "f.txt", zisofs);
        QVERIFY(!opened.isEmpty());
        ISOHandler handler;
        auto opened_listing = std::get<0>(handler.open_iso(opened.toStdString()));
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
        SaveTreeNode tree = docs_tree("a.txt");
        tree.children[0].children.push_back(file_node("f.txt", "/docs/f.txt"));
        SaveInfo info = save_info(output, tree, opened);
        if (consumed) {
            info = unchanged_save_info(handler, std::move(opened_listing), opened, output);
            info.source_consumed = true;
        }
        SaveWorker worker(&handler, std::move(info));
        QSignalSpy errors(&worker, &SaveWorker::save_error);
        QSignalSpy completed(&worker, &SaveWorker::save_completed);
        worker.save();
        QCOMPARE(completed.count(), 0);
        QCOMPARE(errors.count(), 1);
        const QString error = errors.at(0).at(0).toString();
        QVERIFY2(error.contains("Cannot read /docs/f.txt from the opened image"), qPrintable(error));
        QVERIFY2(!error.contains("a.txt"), qPrintable(error));
        QCOMPARE(fixtures::read_file(output), QByteArray("OLD"));
        QCOMPARE(fixtures::entries_of(dir.path()).filter(".part").size(), 0);
    }
};

QTEST_GUILESS_MAIN(SaveFromImageTest)
#include "SaveFromImageTest.moc"
