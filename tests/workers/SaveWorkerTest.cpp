#include "BusyGate.h"
#include "WorkerFixtures.h"

#include "ISOHandler.h"
#include "SaveWorker.h"
#include "WorkerThread.h"

#include <QPointer>
#include <QSignalSpy>
#include <QTest>

#include <sys/resource.h>

#include <csignal>
#include <filesystem>

namespace {

SaveTreeNode folder(const std::string& name, const std::string& iso_path, const std::string& source,
                    std::vector<SaveTreeNode> children = {})
{
    return SaveTreeNode{name, "folder", iso_path, source, iso_path, std::move(children)};
}

SaveTreeNode original_file(const std::string& name, const std::string& iso_path)
{
    return SaveTreeNode{name, "file", iso_path, "original", iso_path, {}};
}

SaveTreeNode added_file(const std::string& name, const QString& local, const std::string& iso_path)
{
    return SaveTreeNode{name, "file", local.toStdString(), "added", iso_path, {}};
}

SaveTreeNode root_of(std::vector<SaveTreeNode> children)
{
    return SaveTreeNode{"ROOT", "folder", "///", "", "", std::move(children)};
}

SaveInfo save_info(const QString& output, SaveTreeNode tree, std::optional<QString> original,
                   std::vector<ISOType> formats = {ISOType::JOLIET, ISOType::ROCK_RIDGE, ISOType::ISO9660})
{
    SaveInfo info;
    info.output_file = output;
    info.tree_data = std::move(tree);
    info.has_joliet = std::find(formats.begin(), formats.end(), ISOType::JOLIET) != formats.end();
    info.has_rr = std::find(formats.begin(), formats.end(), ISOType::ROCK_RIDGE) != formats.end();
    info.has_udf = std::find(formats.begin(), formats.end(), ISOType::UDF) != formats.end();
    info.formats = std::move(formats);
    info.iso_info.volume_identifier = "NEWVOL";
    info.iso_info.publisher_identifier = "NEWPUB";
    info.original_iso = std::move(original);
    return info;
}

// Every signal of one run, in the order sent.
struct SaveLog {
    QStringList events;
    QList<double> percentages;
    QStringList texts;
    QStringList errors;

    explicit SaveLog(SaveWorker& worker)
    {
        QObject::connect(&worker, &SaveWorker::progress_updated, &worker, [this](double p, const QString& t) {
            events << "progress " + t;
            percentages << p;
            texts << t;
        });
        QObject::connect(&worker, &SaveWorker::reopen_iso, &worker,
                         [this](const QString& p) { events << "reopen " + p; });
        QObject::connect(&worker, &SaveWorker::save_completed, &worker, [this] { events << "completed"; });
        QObject::connect(&worker, &SaveWorker::save_error, &worker, [this](const QString& t) {
            events << "error";
            errors << t;
        });
    }
};

const QString kStart = "Creating ISO image...\nInitializing";
const QString kExtract = "Creating ISO image...\nExtracting original files";
const QString kBuild = "Creating ISO image...\nBuilding file structure";
const QString kFinal = "Creating ISO image...\nFinalizing structure";
const QString kWrite = "Creating ISO image...\nWriting to disk";
const QString kSaving = "Saving...";
const QString kDone = "Creating ISO image...\nCompleted successfully";
const QString kHints = "\n\nPossible solutions:\n- Verify you have sufficient disk space\n- Check write permissions\n"
                       "- Close any applications using the ISO file";

} // namespace

class SaveWorkerTest : public QObject {
    Q_OBJECT
    QTemporaryDir dir;
    QString original; // /docs/a.txt
    QString added;    // local file for /b.bin
    const QByteArray old_bytes = "OLD TARGET BYTES";
    fixtures::LogCapture logs;

    // The worked example's snapshot: /docs and /docs/a.txt from the image, /b.bin from disk.
    SaveTreeNode example_tree() const
    {
        return root_of({folder("docs", "/docs", "original", {original_file("a.txt", "/docs/a.txt")}),
                        added_file("b.bin", added, "/b.bin")});
    }

    // A copy of the original image, opened in `handler`.
    QString open_copy(ISOHandler& handler, const QString& name)
    {
        const QString copy = dir.path() + "/" + name;
        QFile::remove(copy);
        if (!QFile::copy(original, copy)) {
            return {};
        }
        handler.open_iso(copy.toStdString());
        return copy;
    }

    // The handler still holds the image it read: a fresh save of the full
    // snapshot writes every original entry.
    void verify_handler_still_saves_everything(ISOHandler& handler, const QString& opened)
    {
        QVERIFY(handler.is_opened());
        const QString again = dir.path() + "/again.iso";
        SaveWorker worker(&handler, save_info(again, example_tree(), opened));
        QSignalSpy completed(&worker, &SaveWorker::save_completed);
        worker.save();
        QCOMPARE(completed.count(), 1);
        const auto content = fixtures::image_content(again);
        QCOMPARE(content.value("docs/a.txt"), QByteArray("A-content"));
        QCOMPARE(content.value("b.bin"), QByteArray("B-content"));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        QVERIFY(logs.start(dir.path()));
        QVERIFY(fixtures::write_file(dir.path() + "/src/docs/a.txt", "A-content"));
        original = dir.path() + "/original.iso";
        QVERIFY(fixtures::make_iso(dir.path() + "/src", original));
        added = dir.path() + "/local/b.bin";
        QVERIFY(fixtures::write_file(added, "B-content"));
    }

    void worked_example_sends_exact_progress_and_writes_the_image()
    {
        ISOHandler handler;
        const QString opened = open_copy(handler, "example.iso");
        const QString output = dir.path() + "/saved.iso";
        SaveWorker worker(&handler, save_info(output, example_tree(), opened));
        SaveLog log(worker);
        logs.mark();
        worker.save();
        QCOMPARE(logs.lines().filter("SaveWorker - "),
                 QStringList{"SaveWorker - INFO - Save operation completed successfully: " + output});

        QCOMPARE(log.events, (QStringList{"progress " + kStart, "progress " + kExtract, "progress " + kBuild,
                                          "progress Processing items: (1/3): \nCurrent item: docs",
                                          "progress Processing file/directory (2/3): \na.txt",
                                          "progress Processing file/directory (3/3): \nb.bin", "progress " + kFinal,
                                          "progress " + kWrite, "progress " + kSaving, "reopen " + output, "completed",
                                          "progress " + kDone}));
        const QList<double> expected{0.0,  2.0,  5.0,  5.0 + 1.0 / 3.0 * 85.0, 5.0 + 2.0 / 3.0 * 85.0, 90.0, 90.0,
                                     95.0, 95.0, 100.0};
        QCOMPARE(log.percentages, expected);
        QCOMPARE(log.percentages.at(5), 90.0);

        const auto content = fixtures::image_content(output);
        QCOMPARE(content.keys(), (QStringList{"b.bin", "docs", "docs/a.txt"}));
        QCOMPARE(content.value("docs/a.txt"), QByteArray("A-content"));
        QCOMPARE(content.value("b.bin"), QByteArray("B-content"));
        ISOHandler reader;
        reader.open_iso(output.toStdString());
        QCOMPARE(reader.get_iso_info().volume_identifier, std::string("NEWVOL"));

        QVERIFY(!handler.is_opened()); // the GUI thread reads the written file again
        QCOMPARE(fixtures::entries_of(dir.path()).filter(".part").size(), 0);
    }

    void save_over_the_opened_image_replaces_it()
    {
        ISOHandler handler;
        const QString opened = open_copy(handler, "overwrite.iso");
        const auto mode = std::filesystem::perms(0640);
        std::filesystem::permissions(opened.toStdString(), mode, std::filesystem::perm_options::replace);
        SaveTreeNode tree = example_tree();
        SaveWorker worker(&handler, save_info(opened, tree, opened));
        QSignalSpy completed(&worker, &SaveWorker::save_completed);
        QSignalSpy reopen(&worker, &SaveWorker::reopen_iso);
        worker.save();
        QCOMPARE(completed.count(), 1);
        QCOMPARE(reopen.at(0).at(0).toString(), opened);
        QCOMPARE(std::filesystem::status(opened.toStdString()).permissions(), mode); // kept across the replacement
        const auto content = fixtures::image_content(opened);
        QCOMPARE(content.value("docs/a.txt"), QByteArray("A-content"));
        QCOMPARE(content.value("b.bin"), QByteArray("B-content"));
        handler.open_iso(opened.toStdString()); // what the re-open after a save does
        QVERIFY(handler.is_opened());
    }

    // A file name of 255 bytes is legal: saving over such an image must not
    // fail for want of room for the new file's temporary name.
    void save_over_an_image_whose_name_has_255_bytes()
    {
        ISOHandler handler;
        const QString opened = open_copy(handler, QString(251, 'n') + ".iso");
        QVERIFY(!opened.isEmpty());
        SaveWorker worker(&handler, save_info(opened, example_tree(), opened));
        SaveLog log(worker);
        worker.save();
        QCOMPARE(log.errors, QStringList());
        QCOMPARE(log.events.last(), QString("progress ") + kDone);
        const auto content = fixtures::image_content(opened);
        QCOMPARE(content.value("docs/a.txt"), QByteArray("A-content"));
        QCOMPARE(content.value("b.bin"), QByteArray("B-content"));
        QCOMPARE(fixtures::entries_of(dir.path()).filter(".part").size(), 0);
    }

    void new_image_per_node_progress_is_exact_data()
    {
        QTest::addColumn<int>("files"); // files below one created folder
        QTest::addColumn<QList<double>>("per_node");
        QTest::newRow("root only") << -1 << QList<double>{};
        QTest::newRow("four counted nodes") << 3 << QList<double>{26.25, 47.5, 68.75, 90.0};
    }
    void new_image_per_node_progress_is_exact()
    {
        QFETCH(int, files);
        QFETCH(QList<double>, per_node);
        std::vector<SaveTreeNode> children;
        if (files > 0) {
            std::vector<SaveTreeNode> inside;
            for (int i = 1; i <= files; ++i) {
                inside.push_back(added_file("f" + std::to_string(i), added, "/N/f" + std::to_string(i)));
            }
            // A folder created in the editor: its path names no local folder.
            children.push_back(folder("N", "/N", "added", std::move(inside)));
        }
        ISOHandler handler; // a new image: the handler holds none
        const QString output = dir.path() + "/new.iso";
        SaveWorker worker(&handler, save_info(output, root_of(std::move(children)), std::nullopt));
        SaveLog log(worker);
        worker.save();

        QList<double> expected{0.0, 5.0};
        expected << per_node << QList<double>{90.0, 95.0, 95.0, 100.0};
        QCOMPARE(log.percentages, expected);
        QVERIFY(!log.texts.contains(kExtract));
        QCOMPARE(log.events.at(log.events.size() - 3), "reopen " + output);
        QCOMPARE(log.events.at(log.events.size() - 2), QString("completed"));
        const auto content = fixtures::image_content(output);
        QCOMPARE(content.size(), files > 0 ? files + 1 : 0);
    }

    // Regression: the vanished file was left out and the save reported success.
    void added_file_deleted_before_save_fails_and_keeps_the_target()
    {
        const QString vanished = dir.path() + "/local/vanished.txt";
        ISOHandler handler;
        const QString opened = open_copy(handler, "vanish.iso");
        const QString output = dir.path() + "/vanish-target.iso";
        QVERIFY(fixtures::write_file(output, old_bytes));
        SaveTreeNode tree = example_tree();
        tree.children.push_back(added_file("vanished.txt", vanished, "/vanished.txt"));
        SaveWorker worker(&handler, save_info(output, tree, opened));
        SaveLog log(worker);
        worker.save();
        QCOMPARE(log.events.last(), QString("error"));
        QVERIFY(!log.events.contains("completed"));
        QVERIFY2(log.errors.at(0).contains("The added file /vanished.txt cannot be saved: its source " + vanished +
                                           " no longer exists"),
                 qPrintable(log.errors.at(0)));
        QCOMPARE(fixtures::read_file(output), old_bytes);
        verify_handler_still_saves_everything(handler, opened);
    }

    void original_entry_missing_from_the_image_fails_the_save()
    {
        ISOHandler handler;
        const QString opened = open_copy(handler, "missing.iso");
        const QString output = dir.path() + "/missing-target.iso";
        QVERIFY(fixtures::write_file(output, old_bytes));
        SaveTreeNode tree = example_tree();
        tree.children.push_back(original_file("ghost.txt", "/ghost.txt"));
        SaveWorker worker(&handler, save_info(output, tree, opened));
        SaveLog log(worker);
        logs.mark();
        worker.save();
        QCOMPARE(log.events.last(), QString("error"));
        QVERIFY(!log.events.contains("completed"));
        const QStringList lines = logs.lines().filter("SaveWorker - ");
        QCOMPARE(lines.size(), 1);
        QVERIFY(lines.at(0).startsWith("SaveWorker - ERROR - Save operation failed: The original item /ghost.txt"));
        QVERIFY2(log.errors.at(0).startsWith("Failed to create ISO image:\n\n"), qPrintable(log.errors.at(0)));
        QVERIFY(log.errors.at(0).contains("/ghost.txt"));
        QVERIFY(log.errors.at(0).endsWith(kHints));
        QCOMPARE(fixtures::read_file(output), old_bytes);
        verify_handler_still_saves_everything(handler, opened);
    }

    void stop_at_chosen_point_leaves_target_and_handler_data()
    {
        QTest::addColumn<QString>("stop_on"); // the progress text at which Cancel arrives
        QTest::addColumn<int>("signals_sent");
        QTest::newRow("at the extraction step") << kExtract << 3; // seen when the walk begins
        QTest::newRow("during the walk") << "Processing items: (1/3): \nCurrent item: docs" << 4;
        QTest::newRow("while the image is written") << kWrite << 8;
    }
    void stop_at_chosen_point_leaves_target_and_handler()
    {
        QFETCH(QString, stop_on);
        ISOHandler handler;
        const QString opened = open_copy(handler, "stop.iso");
        const QString output = dir.path() + "/stop-target.iso";
        QVERIFY(fixtures::write_file(output, old_bytes));
        SaveWorker worker(&handler, save_info(output, example_tree(), opened));
        SaveLog log(worker);
        connect(&worker, &SaveWorker::progress_updated, this, [&](double, const QString& text) {
            if (text == stop_on) {
                worker.cancel();
            }
        });
        worker.save();
        QTEST(static_cast<int>(log.events.size()), "signals_sent");
        QVERIFY(log.events.last().startsWith("progress")); // no result and no error after a stop
        QCOMPARE(fixtures::read_file(output), old_bytes);
        QCOMPARE(fixtures::entries_of(dir.path()).filter(".part").size(), 0);
        verify_handler_still_saves_everything(handler, opened);
    }

    void add_that_fails_reports_both_layers_and_keeps_target()
    {
        ISOHandler handler;
        const QString output = dir.path() + "/add-fault.iso";
        QVERIFY(fixtures::write_file(output, old_bytes));
        // A file below a folder the snapshot never creates: the image refuses it.
        SaveWorker worker(&handler, save_info(output, root_of({added_file("b.bin", added, "/nowhere/b.bin")}),
                                              std::nullopt, {ISOType::ISO9660}));
        SaveLog log(worker);
        worker.save();
        QCOMPARE(log.events.last(), QString("error"));
        const QString text = log.errors.at(0);
        QVERIFY2(text.startsWith("Failed to create ISO image:\n\nFailed to add file "), qPrintable(text));
        QVERIFY(text.contains("\n\nPlease check:\n- Source file exists and is readable"));
        QVERIFY(text.endsWith(kHints));
        QCOMPARE(fixtures::read_file(output), old_bytes);
    }

    void write_that_fails_leaves_target_byte_for_byte()
    {
        ISOHandler handler;
        const QString opened = open_copy(handler, "write-fault.iso");
        const QString big = dir.path() + "/local/big.bin";
        QVERIFY(fixtures::write_file(big, QByteArray(2 * 1024 * 1024, 'b')));
        const QString output = dir.path() + "/write-target.iso";
        QVERIFY(fixtures::write_file(output, old_bytes));
        SaveTreeNode tree = example_tree();
        tree.children.push_back(added_file("big.bin", big, "/big.bin"));
        SaveWorker worker(&handler, save_info(output, tree, opened));
        SaveLog log(worker);

        // No file may grow past 1 MiB while the image is written: a real
        // write failure (EFBIG) in the middle of the image.
        rlimit saved{};
        QCOMPARE(getrlimit(RLIMIT_FSIZE, &saved), 0);
        const auto previous_handler = std::signal(SIGXFSZ, SIG_IGN);
        connect(&worker, &SaveWorker::progress_updated, this, [](double, const QString& text) {
            if (text == kWrite) {
                const rlimit small{1024 * 1024, RLIM_INFINITY};
                setrlimit(RLIMIT_FSIZE, &small);
            }
        });
        worker.save();
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, previous_handler);

        QCOMPARE(log.events.last(), QString("error"));
        QVERIFY(log.errors.at(0).endsWith(kHints));
        QCOMPARE(fixtures::read_file(output), old_bytes);
        QCOMPARE(fixtures::entries_of(dir.path()).filter(".part").size(), 0);
        verify_handler_still_saves_everything(handler, opened);
    }

    void replacement_that_fails_restores_the_opened_image()
    {
        ISOHandler handler;
        const QString opened = open_copy(handler, "replace-fault.iso");
        const QString output = dir.path() + "/occupied";
        QVERIFY(fixtures::write_file(output + "/keep.txt", "keep")); // a folder stands at the target
        SaveWorker worker(&handler, save_info(output, example_tree(), opened));
        SaveLog log(worker);
        worker.save();
        QCOMPARE(log.events.last(), QString("error"));
        QCOMPARE(fixtures::entries_of(output), QStringList{"keep.txt"});
        QCOMPARE(fixtures::entries_of(dir.path()).filter(".part").size(), 0);
        verify_handler_still_saves_everything(handler, opened);
    }

    void missing_target_folder_fails_the_save()
    {
        ISOHandler handler;
        SaveWorker worker(&handler, save_info(dir.path() + "/no/such/folder/x.iso", root_of({}), std::nullopt));
        SaveLog log(worker);
        worker.save();
        QCOMPARE(log.events.last(), QString("error"));
    }

    void threaded_run_cancelled_while_busy()
    {
        ISOHandler handler;
        const QString opened = open_copy(handler, "threaded.iso");
        const QString output = dir.path() + "/threaded-target.iso";
        QVERIFY(fixtures::write_file(output, old_bytes));
        auto* worker = new SaveWorker(&handler, save_info(output, example_tree(), opened));
        QPointer<SaveWorker> alive(worker);
        QThread* thread = wire_worker_thread(worker, &SaveWorker::save);
        BusyGate gate;
        connect(
            worker, &SaveWorker::progress_updated, worker,
            [&gate](double, const QString& text) {
                if (text.startsWith("Processing")) {
                    gate.hold_once();
                }
            },
            Qt::DirectConnection);
        QSignalSpy completed(worker, &SaveWorker::save_completed);
        QSignalSpy reopen(worker, &SaveWorker::reopen_iso);
        QSignalSpy errors(worker, &SaveWorker::save_error);
        QSignalSpy finished(thread, &QThread::finished);
        thread->start();
        QVERIFY(gate.wait_until_held());
        worker->cancel();
        gate.release();
        thread->quit();
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 20000);
        QTRY_VERIFY_WITH_TIMEOUT(alive.isNull(), 5000);
        QCOMPARE(completed.count() + reopen.count() + errors.count(), 0);
        QCOMPARE(fixtures::read_file(output), old_bytes);
        verify_handler_still_saves_everything(handler, opened);
    }
};

QTEST_GUILESS_MAIN(SaveWorkerTest)
#include "SaveWorkerTest.moc"
