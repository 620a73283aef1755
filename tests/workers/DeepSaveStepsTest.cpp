#include "WorkerFixtures.h"

#include "ISOHandler.h"
#include "SaveWorker.h"
#include "UnchangedSave.h"

#include <isolib/LookupSteps.h>

#include <QTemporaryDir>
#include <QTest>

#include <filesystem>
#include <fstream>

// The save of a deep tree costs each entry a few look-up steps whatever its depth: counted, not
// timed, so that a save that names each entry from the root again is caught at once.
namespace {

constexpr int files_per_level = 2;

// xorriso's image of a chain of `levels` folders z/z/…, each with two files that come before the
// subfolder. (A file after a deeper subtree of its folder is still looked up from the root, a step a
// level: that costs about the depth per entry, and is not what this test holds to.)
bool make_chain(const QString& dir, int levels, const QString& iso)
{
    std::filesystem::path p = (dir + "/src").toStdString();
    for (int level = 0; level < levels; ++level) {
        p /= "z";
        std::filesystem::create_directories(p);
        for (int f = 0; f < files_per_level; ++f)
            std::ofstream(p / ("a" + std::to_string(f) + ".txt")) << level;
    }
    return fixtures::make_iso(dir + "/src", iso);
}

} // namespace

class DeepSaveStepsTest : public QObject {
    Q_OBJECT

private slots:
    void stepsPerEntryDoNotGrowWithDepth_data()
    {
        QTest::addColumn<int>("levels");
        QTest::newRow("100 levels") << 100;
        QTest::newRow("1,000 levels") << 1000;
    }

    void stepsPerEntryDoNotGrowWithDepth()
    {
        QFETCH(int, levels);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString iso = dir.path() + "/chain.iso", out = dir.path() + "/copy.iso";
        QVERIFY(make_chain(dir.path(), levels, iso));

        ISOHandler handler;
        const auto listing = handler.open_iso(iso.toStdString());
        SaveWorker worker(&handler, unchanged_save_info(handler, std::get<0>(listing), iso, out));
        bool completed = false;
        QString error;
        connect(&worker, &SaveWorker::save_completed, this, [&] { completed = true; });
        connect(&worker, &SaveWorker::save_error, this, [&](const QString& text) { error = text; });
        const uint64_t before = isolib::lookup_steps;
        worker.save();
        const uint64_t steps = isolib::lookup_steps - before;
        QVERIFY2(completed, qPrintable(error));

        const uint64_t entries = uint64_t(levels) * (1 + files_per_level);
        qInfo("%llu look-up steps for %llu entries", static_cast<unsigned long long>(steps),
              static_cast<unsigned long long>(entries));
        // A save that looks an entry up from the root again costs about its depth per entry.
        QVERIFY2(steps <= 10 * entries, qPrintable(QString("%1 steps for %2 entries").arg(steps).arg(entries)));
        QCOMPARE(fixtures::image_content(out), fixtures::image_content(iso));
    }
};

QTEST_GUILESS_MAIN(DeepSaveStepsTest)
#include "DeepSaveStepsTest.moc"
