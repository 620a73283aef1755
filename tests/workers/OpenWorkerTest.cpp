#include "BusyGate.h"
#include "WorkerFixtures.h"

#include "ISOHandler.h"
#include "OpenWorker.h"
#include "WorkerThread.h"

#include <QPointer>
#include <QSignalSpy>
#include <QTest>

namespace {

// Every signal of one run, in the order sent.
struct OpenLog {
    QStringList events;
    QList<double> percentages;
    QStringList texts;
    QList<OpenItemRecord> records;

    explicit OpenLog(OpenWorker& worker)
    {
        QObject::connect(&worker, &OpenWorker::progress_updated, &worker, [this](double p, const QString& t) {
            events << QString("progress %1").arg(p);
            percentages << p;
            texts << t;
        });
        QObject::connect(&worker, &OpenWorker::item_created, &worker, [this](const OpenItemRecord& r) {
            events << "item " + r.name;
            records << r;
        });
        QObject::connect(&worker, &OpenWorker::open_completed, &worker, [this] { events << "completed"; });
        QObject::connect(&worker, &OpenWorker::open_error, &worker, [this](const QString&) { events << "error"; });
    }
};

} // namespace

class OpenWorkerTest : public QObject {
    Q_OBJECT
    QTemporaryDir dir;
    QString example_iso; // /A/x, /A/y, /b
    QString empty_iso;
    fixtures::LogCapture logs;

private slots:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        QVERIFY(logs.start(dir.path()));
        const QString src = dir.path() + "/src";
        QVERIFY(fixtures::write_file(src + "/A/x", "x"));
        QVERIFY(fixtures::write_file(src + "/A/y", "y"));
        QVERIFY(fixtures::write_file(src + "/b", "b"));
        example_iso = dir.path() + "/example.iso";
        QVERIFY(fixtures::make_iso(src, example_iso));
        QDir().mkpath(dir.path() + "/empty");
        empty_iso = dir.path() + "/empty.iso";
        QVERIFY(fixtures::make_iso(dir.path() + "/empty", empty_iso));
    }

    void records_parents_first_and_exact_progress()
    {
        ISOHandler handler;
        OpenWorker worker(OpenInfo{example_iso, &handler, nullptr, nullptr});
        OpenLog log(worker);
        worker.open_iso();

        QCOMPARE(log.events, (QStringList{"progress 0", "progress 1", "progress 2", "item ROOT", "item A", "item x",
                                          "progress 26.25", "item y", "progress 50.5", "progress 74.75", "item b",
                                          "progress 99", "progress 99", "progress 100", "completed"}));
        QCOMPARE(log.records.at(0), OpenItemRecord::root());
        QCOMPARE(log.records.at(1), (OpenItemRecord{"A", "folder", "/A", "///", true, false}));
        QCOMPARE(log.records.at(2), (OpenItemRecord{"x", "file", "/A/x", "/A", false, false}));
        QCOMPARE(log.records.at(4).parent_path, QString("///"));
        QCOMPARE(log.texts.at(0), QString("Reading ISO image..."));
        QCOMPARE(log.texts.at(1), QString("Detecting ISO formats..."));
        QCOMPARE(log.texts.at(2), QString("Analyzing file structure..."));
        QCOMPARE(log.texts.at(3), QString("Loading items... (1/4)\nCurrent item: x"));
        QCOMPARE(log.texts.at(5), QString("Loading items... (3/4)\nCurrent item: A"));
        QCOMPARE(log.texts.at(6), QString("Loading items... (4/4)\nCurrent item: b"));
        QCOMPARE(log.texts.at(7), QString("Finalizing..."));
        QCOMPARE(log.texts.at(8), QString("Open completed"));
        QCOMPARE(log.percentages.at(6), 99.0);
        // The handler's format list was refreshed from the image's flags.
        QVERIFY(std::find(handler.iso_formats.begin(), handler.iso_formats.end(), ISOType::JOLIET) !=
                handler.iso_formats.end());
    }

    void image_without_entries_sends_no_entry_progress()
    {
        ISOHandler handler;
        OpenWorker worker(OpenInfo{empty_iso, &handler, nullptr, nullptr});
        OpenLog log(worker);
        worker.open_iso();
        QCOMPARE(log.events, (QStringList{"progress 0", "progress 1", "progress 2", "item ROOT", "progress 99",
                                          "progress 100", "completed"}));
    }

    void invalid_image_reports_one_head_and_one_hint_list()
    {
        const QString bogus = dir.path() + "/bogus.iso";
        QVERIFY(fixtures::write_file(bogus, QByteArray(64 * 1024, 'z')));
        ISOHandler handler;
        OpenWorker worker(OpenInfo{bogus, &handler, nullptr, nullptr});
        OpenLog log(worker);
        QSignalSpy errors(&worker, &OpenWorker::open_error);
        logs.mark();
        worker.open_iso();
        const QStringList lines = logs.lines().filter("OpenWorker - ERROR - ");
        QCOMPARE(lines.size(), 2);
        QVERIFY(lines.at(0).startsWith("OpenWorker - ERROR - Open operation failed: Failed to open ISO file:"));
        QCOMPARE(lines.at(1), QString("OpenWorker - ERROR - Exception details:"));
        QCOMPARE(log.events, (QStringList{"progress 0", "error"}));
        const QString text = errors.at(0).at(0).toString();
        QVERIFY2(text.startsWith("Failed to open ISO file:\n\n"), qPrintable(text));
        QCOMPARE(text.count("Failed to open ISO file:"), 1);
        QCOMPARE(text.count("Please verify:"), 1);
    }

    void stop_at_chosen_point_ends_without_completion_data()
    {
        QTest::addColumn<QString>("stop_on"); // the event at which Cancel arrives
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("while the image is read") << "progress 0" << QStringList{"progress 0"};
        QTest::newRow("between format detection and listing")
            << "progress 1" << QStringList{"progress 0", "progress 1"};
        // A walk cut short must not pass for the whole image.
        QTest::newRow("during the listing")
            << "item x"
            << QStringList{"progress 0", "progress 1", "progress 2", "item ROOT", "item A", "item x", "progress 26.25"};
    }
    void stop_at_chosen_point_ends_without_completion()
    {
        QFETCH(QString, stop_on);
        ISOHandler handler;
        OpenWorker worker(OpenInfo{example_iso, &handler, nullptr, nullptr});
        OpenLog log(worker);
        auto stop_when_seen = [&] {
            if (log.events.last() == stop_on) {
                worker.cancel();
            }
        };
        connect(&worker, &OpenWorker::progress_updated, this, stop_when_seen);
        connect(&worker, &OpenWorker::item_created, this, stop_when_seen);
        worker.open_iso();
        QTEST(log.events, "expected");
    }

    void threaded_run_cancelled_while_busy()
    {
        ISOHandler handler;
        auto* worker = new OpenWorker(OpenInfo{example_iso, &handler, nullptr, nullptr});
        QPointer<OpenWorker> alive(worker);
        QThread* thread = wire_worker_thread(worker, &OpenWorker::open_iso);
        QPointer<QThread> thread_alive(thread);
        BusyGate gate;
        connect(
            worker, &OpenWorker::item_created, worker, [&gate] { gate.hold_once(); }, Qt::DirectConnection);
        QSignalSpy records(worker, &OpenWorker::item_created);
        QList<OpenItemRecord> delivered; // queued to this thread, copied by value
        connect(worker, &OpenWorker::item_created, this, [&](const OpenItemRecord& r) { delivered << r; });
        QSignalSpy completed(worker, &OpenWorker::open_completed);
        QSignalSpy errors(worker, &OpenWorker::open_error);
        QSignalSpy finished(thread, &QThread::finished);
        thread->start();
        QVERIFY(gate.wait_until_held());
        worker->cancel();
        gate.release();
        thread->quit();
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 20000);
        // The thread object goes on this thread's event loop, after the records queued to it: the
        // worker thread may be done before this thread has delivered any of them.
        QTRY_VERIFY_WITH_TIMEOUT(alive.isNull() && thread_alive.isNull(), 5000);
        QCOMPARE(records.count(), 1); // the root record only
        QCOMPARE(delivered, QList<OpenItemRecord>{OpenItemRecord::root()});
        QCOMPARE(completed.count(), 0);
        QCOMPARE(errors.count(), 0);
    }
};

QTEST_GUILESS_MAIN(OpenWorkerTest)
#include "OpenWorkerTest.moc"
