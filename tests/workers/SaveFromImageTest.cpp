#include "WorkerFixtures.h"

#include "ISOHandler.h"
#include "SaveWorker.h"

#include <isolib/DirectoryRecord.h>
#include <isolib/PyCdlib.h>

#include <QSignalSpy>
#include <QTest>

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
    void initTestCase() { QVERIFY(dir.isValid()); }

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
