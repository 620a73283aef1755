/*
 * Runs AddWorker over hand-built item lists and checks the records, progress texts, errors and
 * completion signals it sends. The helpers build an AddInfo whose counters agree with its list and
 * read target paths back out of a signal spy. Except in the last test the worker is driven on the
 * test's own thread, so its signals have been handled when add_items returns. The last test moves
 * it to a thread and uses BusyGate to make the cancel land inside the first record. Spies and
 * slots are connected before the run, because a signal sent earlier would be lost.
 */
#include "AddWorker.h"
#include "BusyGate.h"
#include "EntryNames.h"
#include "WorkerFixtures.h"
#include "WorkerThread.h"

#include <QPointer>
#include <QSignalSpy>
#include <QTest>

namespace {

// The last two fields stay null and the parent defaults to "///", so a test names just what it is
// about.
AddItemInfo entry(const QString& source, const QString& target, bool is_dir, const QString& parent = "///")
{
    return AddItemInfo{source, target, is_dir, parent, nullptr, nullptr};
}

AddInfo info_of(QList<AddItemInfo> items)
{
    AddInfo info;
    info.total_items = static_cast<int>(items.size());
    for (const AddItemInfo& item : items) {
        (item.is_dir ? info.total_dirs : info.total_files) += 1;
    }
    // Moved after the counting loop; moving earlier would leave nothing to count.
    info.items = std::move(items);
    return info;
}

QStringList targets_sent(const QSignalSpy& spy)
{
    QStringList targets;
    for (const QList<QVariant>& call : spy) {
        // The spy keeps arguments as QVariants; a value of another type would convert to a default
        // record with an empty path.
        targets << call.at(0).value<AddItemRecord>().target_path;
    }
    return targets;
}

} // namespace

class AddWorkerTest : public QObject {
    Q_OBJECT
    QTemporaryDir dir;
    // Declared after dir and so destroyed before it, while the folder given to start() still
    // exists.
    fixtures::LogCapture logs;

private slots:
    void initTestCase() { QVERIFY(logs.start(dir.path())); }

    void records_are_sent_shallowest_first_keeping_collected_order()
    {
        // The depths are 1, 1, 2, 3, 2. A stable sort by depth moves /a/y ahead of /a/b/c but
        // keeps /x before /a and /a/b before /a/y.
        AddWorker worker(
            info_of({entry("/s/x", "/x", false), entry("/s/a", "/a", true), entry("/s/a/b", "/a/b", true, "/a"),
                     entry("/s/a/b/c", "/a/b/c", false, "/a/b"), entry("/s/a/y", "/a/y", false, "/a")}));
        QSignalSpy items(&worker, &AddWorker::item_added);
        QSignalSpy completed(&worker, &AddWorker::add_completed);
        worker.add_items();
        QCOMPARE(targets_sent(items), (QStringList{"/x", "/a", "/a/b", "/a/y", "/a/b/c"}));
        QCOMPARE(worker.add_info.items.at(1).target_path, QString("/a")); // the record's list is untouched
        QCOMPARE(completed.count(), 1);

        const auto record = items.at(2).at(0).value<AddItemRecord>();
        QCOMPARE(record, (AddItemRecord{"b", "folder", "/s/a/b", "/a/b", "/a", true}));
    }

    void record_name_is_last_component_of_either_separator_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<bool>("is_dir");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("type");
        // A backslash separates only where the platform says so; on Linux it is part of a name.
        const bool windows = entry_names::backslash_separates();
        QTest::newRow("backslashes, folder")
            << R"(C:\data\photos)" << true << (windows ? "photos" : R"(C:\data\photos)") << "folder";
        QTest::newRow("backslash in a name")
            << R"(/home/u/a\b.txt)" << false << (windows ? "b.txt" : R"(a\b.txt)") << "file";
        QTest::newRow("slashes, file") << "C:/data/a.txt" << false << "a.txt"
                                       << "file";
        QTest::newRow("mixed") << R"(/home/u\odd/n.bin)" << false << "n.bin"
                               << "file";
    }
    void record_name_is_last_component_of_either_separator()
    {
        QFETCH(QString, source);
        QFETCH(bool, is_dir);
        // make_record is static, so no worker is needed. The target "/t" matches none of the
        // expected names, which shows that the name comes from the source path.
        const AddItemRecord record = AddWorker::make_record(entry(source, "/t", is_dir));
        QTEST(record.name, "name");
        QTEST(record.type, "type");
        QCOMPARE(record.source_path, source);
    }

    void progress_values_are_exact_and_follow_each_record()
    {
        AddWorker worker(info_of(
            {entry("/s/a.txt", "/a.txt", false), entry("/s/b", "/b", true), entry("/s/c.txt", "/c.txt", false)}));
        // Both slots append to one list, which shows how the two signals interleave; separate
        // spies could not.
        QStringList order;
        connect(&worker, &AddWorker::item_added, this, [&](const AddItemRecord& r) { order << "item " + r.name; });
        connect(&worker, &AddWorker::progress_updated, this, [&](double, const QString&) { order << "progress"; });
        QSignalSpy progress(&worker, &AddWorker::progress_updated);
        worker.add_items();

        QCOMPARE(order, (QStringList{"item a.txt", "progress", "item b", "progress", "item c.txt", "progress"}));
        QCOMPARE(progress.count(), 3);
        // QCOMPARE allows doubles a tiny relative difference, so this fixes about twelve digits of
        // 1/3 * 100, not the last bit.
        QCOMPARE(progress.at(0).at(0).toDouble(), 33.33333333333333);
        QCOMPARE(progress.at(1).at(0).toDouble(), 66.66666666666666);
        QCOMPARE(progress.at(2).at(0).toDouble(), 100.0);
        QCOMPARE(progress.at(0).at(1).toString(), QString("Adding items... (1/3)\nCurrent item: a.txt"));
        QCOMPARE(progress.at(1).at(1).toString(), QString("Adding items... (2/3)\nCurrent item: b"));
        QCOMPARE(progress.at(2).at(1).toString(), QString("Adding items... (3/3)\nCurrent item: c.txt"));
    }

    void empty_list_completes_with_debug_signal_only()
    {
        AddWorker worker(info_of({}));
        QSignalSpy debug(&worker, &AddWorker::debug_signal);
        QSignalSpy items(&worker, &AddWorker::item_added);
        QSignalSpy progress(&worker, &AddWorker::progress_updated);
        QSignalSpy completed(&worker, &AddWorker::add_completed);
        worker.add_items();
        QCOMPARE(debug.count(), 1);
        QCOMPARE(debug.at(0).at(0).toString(), QString("break_point_1"));
        QCOMPARE(items.count(), 0);
        QCOMPARE(progress.count(), 0);
        QCOMPARE(completed.count(), 1);
    }

    void stop_before_start_sends_nothing()
    {
        AddWorker worker(info_of({entry("/s/a", "/a", false)}));
        // The request must survive the start of add_items: a run that reset the flag would send
        // the record. The end is silent, with neither completion nor error.
        worker.cancel();
        QSignalSpy items(&worker, &AddWorker::item_added);
        QSignalSpy completed(&worker, &AddWorker::add_completed);
        QSignalSpy errors(&worker, &AddWorker::add_error);
        worker.add_items();
        QCOMPARE(items.count(), 0);
        QCOMPARE(completed.count(), 0);
        QCOMPARE(errors.count(), 0);
    }

    void stop_at_chosen_entry_data()
    {
        QTest::addColumn<int>("stop_at");
        QTest::addColumn<int>("expected_sent");
        QTest::newRow("while third of five is sent") << 3 << 3;
        QTest::newRow("while the last is sent") << 5 << 5;
    }
    void stop_at_chosen_entry()
    {
        QFETCH(int, stop_at);
        QList<AddItemInfo> items;
        for (int i = 1; i <= 5; ++i) {
            items << entry(QString("/s/f%1").arg(i), QString("/f%1").arg(i), false);
        }
        AddWorker worker(info_of(items));
        int seen = 0;
        // Runs inside the emission of record number stop_at, so the cancel arrives while that
        // record is in hand. Its progress signal still follows, giving 3 and 3 for the first row.
        connect(&worker, &AddWorker::item_added, this, [&] {
            if (++seen == stop_at) {
                worker.cancel();
            }
        });
        QSignalSpy sent(&worker, &AddWorker::item_added);
        QSignalSpy progress(&worker, &AddWorker::progress_updated);
        QSignalSpy completed(&worker, &AddWorker::add_completed);
        logs.mark();
        worker.add_items();
        QTEST(static_cast<int>(sent.count()), "expected_sent");
        // A stop after the last entry's test is seen only at the end: no cancellation line.
        QCOMPARE(logs.lines().contains("AddWorker - INFO - Add operation cancelled by user"), stop_at < 5);
        QVERIFY(!logs.lines().contains("AddWorker - INFO - Batch add operation completed successfully"));
        QCOMPARE(progress.count(), sent.count()); // the entry in hand is finished first
        QCOMPARE(completed.count(), 0);
    }

    // A total that contradicts the list makes the progress step fail after the record has gone
    // out: two entries give two records, two errors, no progress and one completion.
    void zero_total_reports_each_entry_as_failed_and_still_completes()
    {
        AddInfo info = info_of({entry("/s/a", "/a", false), entry("/s/b", "/b", false)});
        // Overwrites the 2 that info_of counted.
        info.total_items = 0;
        AddWorker worker(info);
        QSignalSpy items(&worker, &AddWorker::item_added);
        QSignalSpy progress(&worker, &AddWorker::progress_updated);
        QSignalSpy errors(&worker, &AddWorker::add_error);
        QSignalSpy completed(&worker, &AddWorker::add_completed);
        worker.add_items();
        QCOMPARE(items.count(), 2);
        QCOMPARE(progress.count(), 0);
        QCOMPARE(errors.count(), 2);
        const QString text = errors.at(0).at(0).toString();
        // Just the fixed start and end of the message are compared; the reason between them is
        // left open.
        QVERIFY(text.startsWith("Failed to add items:\n\n"));
        QVERIFY(text.endsWith("\n\nPossible solutions:\n- Check source file permissions\n"
                              "- Verify source files exist\n- Ensure sufficient disk space"));
        QCOMPARE(completed.count(), 1);
    }

    void threaded_run_cancelled_while_busy_stops_and_releases_worker()
    {
        QList<AddItemInfo> items;
        // With 1000 entries a cancel that went unnoticed would show clearly in the counts below.
        for (int i = 0; i < 1000; ++i) {
            items << entry(QString("/s/f%1").arg(i), QString("/d/f%1").arg(i), false, "/d");
        }
        auto* worker = new AddWorker(info_of(items));
        // The test does not delete the worker or its thread; these pointers turn null once the
        // wiring has done so.
        QPointer<AddWorker> alive(worker);
        QThread* thread = wire_worker_thread(worker, &AddWorker::add_items);
        QPointer<QThread> thread_alive(thread);
        BusyGate gate;
        // Runs on the worker thread: holds the run inside its first entry.
        connect(
            worker, &AddWorker::item_added, worker, [&gate] { gate.hold_once(); }, Qt::DirectConnection);
        QSignalSpy items_sent(worker, &AddWorker::item_added);
        QList<AddItemRecord> delivered; // queued to this thread, copied by value
        // The receiver lives on the test thread, so these calls are queued and run when the QTRY
        // macros below process events.
        connect(worker, &AddWorker::item_added, this, [&](const AddItemRecord& r) { delivered << r; });
        QSignalSpy progress(worker, &AddWorker::progress_updated);
        QSignalSpy completed(worker, &AddWorker::add_completed);
        QSignalSpy finished(thread, &QThread::finished);
        thread->start();

        // Without this wait the cancel could come before the first record, and the counts below
        // would be 0 instead of 1.
        QVERIFY(gate.wait_until_held());
        worker->cancel(); // straight from this thread while the run is busy
        // Released after the cancel; the other way round, further records could slip out first.
        gate.release();
        thread->quit(); // takes effect once add_items has returned
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 20000);
        QTRY_VERIFY_WITH_TIMEOUT(alive.isNull() && thread_alive.isNull(), 5000);
        // One record and its progress, the same rule as in stop_at_chosen_entry: the entry in hand
        // is finished, the next is not begun.
        QCOMPARE(items_sent.count(), 1);
        QCOMPARE(delivered, (QList<AddItemRecord>{{"f0", "file", "/s/f0", "/d/f0", "/d", false}}));
        QCOMPARE(progress.count(), 1);
        QCOMPARE(completed.count(), 0);
    }
};

// Creates no GUI application, so the tests run without a display.
QTEST_GUILESS_MAIN(AddWorkerTest)
#include "AddWorkerTest.moc"
