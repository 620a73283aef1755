/*
 * Runs the extraction worker against a small image built by xorriso and checks both what lands on
 * disk and which signals and log lines come out. One image and one handler are set up before the
 * first test and shared by the tests; those that need special modes build an image and a handler
 * of their own. A test describes its items as records, hands them to a worker and calls extract()
 * directly, so that the signals arrive in order on the same thread. Just the last test moves the
 * worker to a thread, to stop it in the middle of a copy. Stops, failures and names that lead out
 * of the target are checked by what stays on disk as well as by what is reported.
 */
#include "BusyGate.h"
#include "WorkerFixtures.h"

#include "ExtractWorker.h"
#include "ISOHandler.h"
#include "ItemRoles.h"
#include "WorkerThread.h"

#include "../tools/Unprivileged.h"

#include <QPointer>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStandardItem>
#include <QStandardItemModel>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

namespace fs = std::filesystem;

namespace {

// An empty origin leaves the role unset instead of storing an empty string, so the item then looks
// like one that never had an origin. The caller owns the item until it is appended to a parent or
// a model.
QStandardItem* make_item(const QString& text, const QString& kind, const QString& path, const QString& origin)
{
    auto* item = new QStandardItem(text);
    item->setData(kind, ItemKindRole);
    item->setData(path, ItemPathRole);
    if (!origin.isEmpty()) {
        item->setData(origin, ItemOriginRole);
    }
    return item;
}

// The last field, is_created, is false here whatever the arguments; a test that wants a created
// folder sets it on the returned record.
ExtractItemInfo record(const QString& name, const QString& type, const QString& path, const QString& relative,
                       const QString& base, bool is_added = false)
{
    return ExtractItemInfo{name, type, path, relative, base, is_added, false};
}

// Takes the total from the list itself, so the "n/total" texts in the expected signals follow the
// number of records passed in.
ExtractInfo info_of(const QString& target, QList<ExtractItemInfo> items)
{
    ExtractInfo info;
    info.target_dir = target;
    // The size has to be read before the list is moved from two lines below.
    info.total_items = static_cast<int>(items.size());
    info.items = std::move(items);
    return info;
}

// Every signal of one run, in the order sent.
struct ExtractLog {
    // One entry per signal, led by its kind. An error goes in as the bare word "error" and its
    // text goes to the other list, so the order can be compared without the wording of system
    // messages.
    QStringList events;
    QStringList errors;

    // The lambdas keep a pointer to this object, so it must stay where it was built and the worker
    // must send nothing after it is gone. The worker is the context object: as long as extract()
    // is called on the worker's own thread, each lambda runs at once and the list keeps the order
    // of sending.
    explicit ExtractLog(ExtractWorker& worker)
    {
        QObject::connect(&worker, &ExtractWorker::status_updated, &worker,
                         [this](const QString& t) { events << "status " + t; });
        QObject::connect(&worker, &ExtractWorker::progress_updated, &worker,
                         [this](int done, int total) { events << QString("progress %1/%2").arg(done).arg(total); });
        QObject::connect(&worker, &ExtractWorker::extract_completed, &worker, [this] { events << "completed"; });
        QObject::connect(&worker, &ExtractWorker::extract_error, &worker, [this](const QString& t) {
            events << "error";
            errors << t;
        });
    }
};

} // namespace

// The slots share the folder, the image, the handler and the log capture. Files that a test puts
// into the shared folder stay there for the tests after it, so each uses names of its own; output
// mostly goes to a temporary folder local to the test. The folder is declared first and so is
// destroyed last, after the members that use files in it.
class ExtractWorkerTest : public QObject {
    Q_OBJECT
    QTemporaryDir dir;
    QString iso; // /DATA/F/G/h.txt and /top.txt
    ISOHandler handler;
    fixtures::LogCapture logs;

private slots:
    // Qt Test calls this once before the other slots, and a failed check here keeps all of them
    // from running. The source tree must be complete before the image is made from it.
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        QVERIFY(logs.start(dir.path()));
        QVERIFY(fixtures::write_file(dir.path() + "/src/DATA/F/G/h.txt", "hello h"));
        QVERIFY(fixtures::write_file(dir.path() + "/src/top.txt", "top"));
        iso = dir.path() + "/data.iso";
        QVERIFY(fixtures::make_iso(dir.path() + "/src", iso));
        // The returned listing is dropped: the call is made for the state it leaves in the
        // handler, through which the workers later read the image.
        handler.open_iso(iso.toStdString());
    }

    // With a base item, the relative path starts just below that item and base_path is the base's
    // own path: h.txt under F gives "G/h.txt" and "/DATA/F". An item that is its own base gets an
    // empty relative path. With no base, the relative path starts below the root,
    // "DATA/F/G/h.txt", and base_path is empty.
    void from_tree_item_paths_follow_the_stop_item_data()
    {
        QTest::addColumn<QString>("selected"); // item to record
        QTest::addColumn<QString>("base");     // base item, "" for none
        QTest::addColumn<QString>("relative_path");
        QTest::addColumn<QString>("base_path");
        QTest::newRow("tree selection of F, F itself") << "F"
                                                       << "F"
                                                       << ""
                                                       << "/DATA/F";
        QTest::newRow("tree selection of F, G") << "G"
                                                << "F"
                                                << "G"
                                                << "/DATA/F";
        QTest::newRow("tree selection of F, h.txt") << "h.txt"
                                                    << "F"
                                                    << "G/h.txt"
                                                    << "/DATA/F";
        QTest::newRow("tree selection of h.txt") << "h.txt"
                                                 << "h.txt"
                                                 << ""
                                                 << "/DATA/F/G/h.txt";
        QTest::newRow("list selection of h.txt") << "h.txt"
                                                 << ""
                                                 << "DATA/F/G/h.txt"
                                                 << "";
    }
    // Builds root, DATA, F, G and h.txt as a chain and records one item of it. The map holds plain
    // pointers for look-up by name; the model owns the items through the root once they are
    // appended.
    void from_tree_item_paths_follow_the_stop_item()
    {
        QFETCH(QString, selected);
        QFETCH(QString, base);
        QStandardItemModel model;
        QStandardItem* root = make_item(ROOT_ITEM_TEXT, "folder", ROOT_ITEM_PATH, "");
        model.appendRow(root);
        QMap<QString, QStandardItem*> items;
        items["DATA"] = make_item("DATA", "folder", "/DATA", "original");
        items["F"] = make_item("F", "folder", "/DATA/F", "original");
        items["G"] = make_item("G", "folder", "/DATA/F/G", "original");
        items["h.txt"] = make_item("h.txt", "file", "/DATA/F/G/h.txt", "original");
        items["G"]->appendRow(items["h.txt"]);
        items["F"]->appendRow(items["G"]);
        items["DATA"]->appendRow(items["F"]);
        root->appendRow(items["DATA"]);

        // An empty base column becomes a null pointer, which is how a selection from the list is
        // told from one in the tree.
        const ExtractItemInfo info =
            ExtractItemInfo::from_tree_item(items[selected], root, base.isEmpty() ? nullptr : items[base]);
        // QTEST compares with the named column of the current data row, so the expected values
        // need no fetch of their own.
        QTEST(info.relative_path, "relative_path");
        QTEST(info.base_path, "base_path");
        QCOMPARE(info.name, selected);
        QCOMPARE(info.path, items[selected]->data(ItemPathRole).toString());
        QVERIFY(!info.is_added && !info.is_created);
    }

    // The first two items both have the origin "added", so origin alone does not decide
    // is_created: the file that exists on disk is added but not created, and the folder NEW is
    // both. The third has no origin role at all and must get neither flag.
    void from_tree_item_added_and_created()
    {
        QStandardItemModel model;
        QStandardItem* root = make_item(ROOT_ITEM_TEXT, "folder", ROOT_ITEM_PATH, "");
        model.appendRow(root);
        const QString present = dir.path() + "/present.txt";
        QVERIFY(fixtures::write_file(present, "p"));
        QStandardItem* added = make_item("present.txt", "file", present, "added");
        QStandardItem* created = make_item("NEW", "folder", "/NEW", "added");
        QStandardItem* bare = make_item("bare", "file", "/bare", "");
        root->appendRow(added);
        root->appendRow(created);
        root->appendRow(bare);
        const auto a = ExtractItemInfo::from_tree_item(added, root);
        QVERIFY(a.is_added && !a.is_created);
        const auto c = ExtractItemInfo::from_tree_item(created, root);
        QVERIFY(c.is_added && c.is_created);
        const auto b = ExtractItemInfo::from_tree_item(bare, root);
        QVERIFY(!b.is_added && !b.is_created);
    }

    // Fixes the whole sequence for a run without failures. The count in the status text is that of
    // the items done before the current one, while the progress signal after it includes the
    // current one: F shows (0/3), then 1/3. A clean summary ends with a line break and has no list
    // of failed items.
    void selection_of_folder_writes_tree_with_exact_signals()
    {
        const QString out = dir.path() + "/out1";
        QDir().mkpath(out);
        ExtractWorker worker(&handler,
                             info_of(out, {record("F", "folder", "/DATA/F", "", "/DATA/F"),
                                           record("G", "folder", "/DATA/F/G", "G", "/DATA/F"),
                                           record("h.txt", "file", "/DATA/F/G/h.txt", "G/h.txt", "/DATA/F")}));
        ExtractLog log(worker);
        worker.extract();
        QCOMPARE(
            log.events,
            (QStringList{"status Extracting F...", "status Extracting items: (0/3)\nCurrent item: F", "progress 1/3",
                         "status Extracting G...", "status Extracting items: (1/3)\nCurrent item: G", "progress 2/3",
                         "status Extracting h.txt...", "status Extracting items: (2/3)\nCurrent item: h.txt",
                         "progress 3/3", "status Extraction completed.\nTotal items: 3\nSuccessfully extracted: 3\n",
                         "completed"}));
        QCOMPARE(fixtures::read_file(out + "/F/G/h.txt"), QByteArray("hello h"));
        // The seven bytes are the content "hello h"; the two folders add nothing to the size.
        QCOMPARE(worker.processed_size, qint64(7));
    }

    // An empty relative path puts the file straight into the target under its own name. A filled
    // one is used as the place below the target, so the list row rebuilds DATA/F/G around the
    // file.
    void file_lands_by_selection_kind_data()
    {
        QTest::addColumn<QString>("relative_path");
        QTest::addColumn<QString>("base_path");
        QTest::addColumn<QString>("expected");
        QTest::newRow("tree selection") << ""
                                        << "/DATA/F/G/h.txt"
                                        << "h.txt";
        QTest::newRow("list selection") << "DATA/F/G/h.txt"
                                        << ""
                                        << "DATA/F/G/h.txt";
    }
    // Only the file is recorded, with no entry for its parent folders, so in the second row the
    // worker has to make DATA, F and G by itself. Each row gets a fresh target folder.
    void file_lands_by_selection_kind()
    {
        QFETCH(QString, relative_path);
        QFETCH(QString, base_path);
        QFETCH(QString, expected);
        QTemporaryDir out;
        ExtractWorker worker(
            &handler, info_of(out.path(), {record("h.txt", "file", "/DATA/F/G/h.txt", relative_path, base_path)}));
        worker.extract();
        QCOMPARE(fixtures::read_file(out.path() + "/" + expected), QByteArray("hello h"));
    }

    // The chosen folder may be a link to a folder: each file, extracted by itself into it, lands there.
    void file_lands_in_a_target_folder_that_is_a_link()
    {
        QTemporaryDir out;
        const QString link = out.path() + "/chosen";
        fs::create_directory((out.path() + "/real").toStdString());
        fs::create_directory_symlink((out.path() + "/real").toStdString(), link.toStdString());
        ExtractWorker worker(&handler, info_of(link, {record("top.txt", "file", "/top.txt", "", "/top.txt")}));
        ExtractLog log(worker);
        worker.extract();
        QCOMPARE(log.errors, QStringList());
        // Read through the real folder, not through the link, so that a link replaced by a new
        // folder would be noticed.
        QCOMPARE(fixtures::read_file(out.path() + "/real/top.txt"), QByteArray("top"));
    }

    // Progress counts successes and not items tried: after 1/3 the failed item sends an error and
    // no progress, and the third item brings 2/3. The run therefore ends below 3/3, yet still
    // sends the completed signal.
    void second_of_three_fails_and_the_run_goes_on()
    {
        QTemporaryDir out;
        ExtractWorker worker(&handler, info_of(out.path(), {record("top.txt", "file", "/top.txt", "", "/top.txt"),
                                                            record("gone.txt", "file", "/gone.txt", "", "/gone.txt"),
                                                            record("DATA", "folder", "/DATA", "", "/DATA")}));
        ExtractLog log(worker);
        worker.extract();
        QCOMPARE(log.events.filter(QRegularExpression("^(progress|error|completed)")),
                 (QStringList{"progress 1/3", "error", "progress 2/3", "completed"}));
        QVERIFY(log.errors.at(0).startsWith("Failed to extract /gone.txt: ")); // by its path in the image
        QVERIFY(
            log.events.contains("status Extracting items: (1/3)\nCurrent item: DATA")); // the failure is not counted
        // The completed signal is the last event, so the summary is the one before it. With a
        // failure, the summary ends in the list of failed paths, without a line break after it.
        QCOMPARE(
            log.events.at(log.events.size() - 2),
            QString(
                "status Extraction completed.\nTotal items: 3\nSuccessfully extracted: 2\nFailed items: /gone.txt"));
    }

    // Sends 300 items of three kinds through the worker and expects one error signal and one log
    // line for each, in the order of the items. The summary names the first 20 failures and gives
    // the rest as a number, 300 - 20 = 280, so its length stays bounded.
    void many_failures_are_logged_once_each_and_summed_up()
    {
        // Every item fails: the target runs through a regular file.
        QTemporaryDir parent;
        QVERIFY(fixtures::write_file(parent.path() + "/blocker", "a file"));
        // This path is never created, so the added items have no source either.
        const QString gone = parent.path() + "/no-such-source";
        QList<ExtractItemInfo> items;
        QStringList paths;
        for (int i = 0; i < 300; ++i) {
            // Padded to three digits, so item 7 is "item007".
            const QString name = QString("item%1").arg(i, 3, 10, QChar('0'));
            switch (i % 3) {
            // A folder from the image, whose own target cannot be made below the blocker.
            case 0:
                items << record(name, "folder", "/DATA", "", "/DATA");
                break;
            // A file from the image that also needs a parent folder, SUB, below the blocked
            // target.
            case 1:
                items << record(name, "file", "/top.txt", "SUB/" + name, "");
                break;
            // A file from the disk rather than the image, marked as added by the last argument.
            default:
                items << record(name, "file", gone, "", gone, true);
            }
            // Errors name an item by its path, not by its name. The list therefore holds three
            // different paths repeated in turn, and neither the log nor the summary may merge the
            // repeats.
            paths << items.last().path;
        }
        ExtractWorker worker(&handler, info_of(parent.path() + "/blocker/out", items));
        ExtractLog log(worker);
        // The capture is shared by all tests, so the mark has to be set just before the run; the
        // error lines counted below are then those of this run alone.
        logs.mark();
        worker.extract();
        QCOMPARE(log.errors.size(), 300);
        const QStringList errors = logs.lines().filter(" - ERROR - ");
        QCOMPARE(errors.size(), 300);
        for (int i = 0; i < 300; ++i)
            QVERIFY2(errors[i].startsWith("ExtractWorker - ERROR - Failed to extract " + paths[i] + ": "),
                     qPrintable(errors[i]));
        const QStringList first = paths.mid(0, 20);
        // The list of failures follows the run order and repeats equal paths, so the first 20
        // entries can be taken straight from the expected paths.
        QCOMPARE(log.events.at(log.events.size() - 2),
                 "status Extraction completed.\nTotal items: 300\nSuccessfully extracted: 0\nFailed items: " +
                     first.join(", ") + ", and 280 more");
    }

    // The image's modes and times reach the disk; a read-only folder is closed only once filled.
    void image_modes_and_times_are_kept_folders_last()
    {
        // Files created in a folder change its modification time, so the file is written before
        // the folder's time is set. The folder is made read-only last, because nothing could be
        // created in it afterwards by an ordinary user.
        QTemporaryDir src;
        QVERIFY(fixtures::write_file(src.path() + "/RO/secret.txt", "secret"));
        QVERIFY(::chmod(QFile::encodeName(src.path() + "/RO/secret.txt").constData(), 0600) == 0);
        QVERIFY(fixtures::run("touch", {"-d", "2001-02-03T04:05:06Z", src.path() + "/RO/secret.txt"}));
        QVERIFY(fixtures::run("touch", {"-d", "2002-03-04T05:06:07Z", src.path() + "/RO"}));
        QVERIFY(::chmod(QFile::encodeName(src.path() + "/RO").constData(), 0555) == 0);
        QTemporaryDir images;
        const QString image = images.path() + "/modes.iso";
        QVERIFY(fixtures::make_iso(src.path(), image));
        // The image has its copy of the mode by now. The write bit is given back so that the
        // temporary folder can be removed at the end by an ordinary user.
        QVERIFY(::chmod(QFile::encodeName(src.path() + "/RO").constData(), 0755) == 0);
        // A separate handler keeps the shared one on the image that the other tests read.
        ISOHandler modes;
        modes.open_iso(image.toStdString());
        QTemporaryDir out;
        ExtractWorker worker(
            &modes, info_of(out.path(), {record("RO", "folder", "/RO", "", "/RO"),
                                         record("secret.txt", "file", "/RO/secret.txt", "secret.txt", "/RO")}));
        ExtractLog log(worker);
        worker.extract();
        QCOMPARE(log.errors, QStringList());
        QCOMPARE(fixtures::read_file(out.path() + "/RO/secret.txt"), QByteArray("secret"));
        // The mask can be read only by setting it, so a throwaway value goes in and the old one is
        // put back at once.
        const mode_t old_mask = ::umask(022);
        ::umask(old_mask);
        // Root is expected to get the image's modes in full, any other user the modes less the
        // mask. With a mask of 077, for example, 0555 is expected as 0500; with 022 both modes
        // here come through unchanged.
        const mode_t mask = ::geteuid() == 0 ? 0777 : 0777 & ~old_mask;
        const QFileInfo file(out.path() + "/RO/secret.txt"), folder(out.path() + "/RO");
        struct stat st {};
        QCOMPARE(::stat(QFile::encodeName(folder.filePath()).constData(), &st), 0);
        QCOMPARE(st.st_mode & 07777, 0555 & mask);
        // This is 2002-03-04T05:06:07Z in seconds, the time given to RO above. Writing secret.txt
        // into the folder would have moved it to the present, so the match shows that the folder's
        // time was set after it was filled.
        QCOMPARE(static_cast<long long>(st.st_mtime), 1015218367LL);
        QCOMPARE(::stat(QFile::encodeName(file.filePath()).constData(), &st), 0);
        QCOMPARE(st.st_mode & 07777, 0600 & mask);
        // The same for the file: 2001-02-03T04:05:06Z in seconds.
        QCOMPARE(static_cast<long long>(st.st_mtime), 981173106LL);
        QVERIFY(::chmod(QFile::encodeName(folder.filePath()).constData(), 0755) == 0); // for the clean-up
    }

    // Folders take their modes deepest first: a folder the image keeps closed to a user (no search
    // bit) is closed only after the folders below it have taken theirs.
    void folder_modes_are_applied_deepest_first()
    {
        // The tree is prepared from the inside out: content first, then INNER's time, then its
        // mode, and SHUT last, because once SHUT is 0600 an ordinary user can no longer reach
        // INNER through it.
        QTemporaryDir src;
        QVERIFY(fixtures::write_file(src.path() + "/SHUT/INNER/in.txt", "in"));
        QVERIFY(fixtures::run("touch", {"-d", "2002-03-04T05:06:07Z", src.path() + "/SHUT/INNER"}));
        QVERIFY(::chmod(QFile::encodeName(src.path() + "/SHUT/INNER").constData(), 0700) == 0);
        QVERIFY(::chmod(QFile::encodeName(src.path() + "/SHUT").constData(), 0600) == 0);
        QTemporaryDir images;
        const QString image = images.path() + "/shut.iso";
        // The result is kept and checked only after SHUT is open again; a check here would leave
        // the test on failure with a folder that an ordinary user cannot clean up.
        const bool made = fixtures::make_iso(src.path(), image);
        QVERIFY(::chmod(QFile::encodeName(src.path() + "/SHUT").constData(), 0755) == 0);
        QVERIFY(made);
        ISOHandler shut;
        shut.open_iso(image.toStdString());
        QTemporaryDir out;
        QVERIFY(::chmod(QFile::encodeName(out.path()).constData(), 0777) == 0); // for the unprivileged user
        ExtractWorker worker(
            &shut, info_of(out.path(), {record("SHUT", "folder", "/SHUT", "", "/SHUT"),
                                        record("INNER", "folder", "/SHUT/INNER", "INNER", "/SHUT"),
                                        record("in.txt", "file", "/SHUT/INNER/in.txt", "INNER/in.txt", "/SHUT")}));
        ExtractLog log(worker);
        {
            // Root passes through a folder without a search bit, so a wrong order would go
            // unnoticed with root's rights. The block keeps the change of user to the extraction
            // itself; the checks below run after it has ended.
            const Unprivileged as_user(022);
            worker.extract();
        }
        const QByteArray shut_path = QFile::encodeName(out.path() + "/SHUT");
        struct stat st {};
        // SHUT's mode is read first and then opened to 0755, since the checks further down have to
        // go through it to INNER. It also comes before the check of the errors, so that a failure
        // there still leaves a folder that can be removed.
        QCOMPARE(::stat(shut_path.constData(), &st), 0);
        QCOMPARE(st.st_mode & 07777, mode_t(0600));
        QVERIFY(::chmod(shut_path.constData(), 0755) == 0);
        QCOMPARE(log.errors, QStringList());
        QCOMPARE(::stat(QFile::encodeName(out.path() + "/SHUT/INNER").constData(), &st), 0);
        QCOMPARE(st.st_mode & 07777, mode_t(0700));
        // INNER keeps the image's time although in.txt was written into it, so its time too was
        // set after filling.
        QCOMPARE(static_cast<long long>(st.st_mtime), 1015218367LL);
        QCOMPARE(fixtures::read_file(out.path() + "/SHUT/INNER/in.txt"), QByteArray("in"));
    }

    // A failure inside the engine is logged once, in plain words naming the target.
    void engine_failure_logs_one_line_in_plain_words()
    {
        QTemporaryDir out;
        // Puts a folder, with another one inside it, at the very place where the file should go,
        // so the file cannot take that name.
        QVERIFY(QDir().mkpath(out.path() + "/top.txt/mine"));
        ExtractWorker worker(&handler, info_of(out.path(), {record("top.txt", "file", "/top.txt", "", "/top.txt")}));
        ExtractLog log(worker);
        logs.mark();
        worker.extract();
        // The item is named by its path in the image and the obstacle by its path on disk.
        QCOMPARE(log.errors, QStringList{"Failed to extract /top.txt: a folder of that name is in the way at " +
                                         out.path() + "/top.txt"});
        QCOMPARE(logs.lines().filter(" - ERROR - ").size(), 1);
    }

    // A file of the user's where a folder of the image goes: each entry below it is named by its own
    // target, not by the folder where the file system stopped.
    void file_in_the_way_of_a_folder_names_each_entrys_own_path()
    {
        QTemporaryDir out;
        QVERIFY(fixtures::write_file(out.path() + "/DATA", "mine"));
        ExtractWorker worker(&handler,
                             info_of(out.path(), {record("DATA", "folder", "/DATA", "", "/DATA"),
                                                  record("h.txt", "file", "/DATA/F/G/h.txt", "F/G/h.txt", "/DATA")}));
        ExtractLog log(worker);
        worker.extract();
        // Only the end of the text differs between the two entries. That there are two errors also
        // shows that a failed folder does not keep the entries below it from being tried and
        // reported.
        const QString on_the_path = ": a file is in the way of a folder on the path to " + out.path();
        QCOMPARE(log.errors, (QStringList{"Failed to extract /DATA" + on_the_path + "/DATA",
                                          "Failed to extract /DATA/F/G/h.txt" + on_the_path + "/DATA/F/G/h.txt"}));
        // The user's file must come through unchanged; the worker reports it and does not replace
        // it with a folder.
        QCOMPARE(fixtures::read_file(out.path() + "/DATA"), QByteArray("mine"));
    }

    // An added file is read from the disk, not from the image, and its mode and both times must
    // reach the copy to the nanosecond.
    void added_file_copies_content_mode_and_times()
    {
        QTemporaryDir out;
        const QString source = dir.path() + "/added.bin";
        // The size is 3 MiB and 17 bytes, 3145745, an odd number, so a copy made in blocks of an
        // even size ends with a short one.
        QVERIFY(fixtures::write_file(source, QByteArray(3 * 1024 * 1024 + 17, 'a')));
        fs::permissions(source.toStdString(), fs::perms(0750), fs::perm_options::replace);
        // The first entry is the access time, the second the modification time. They differ in
        // seconds and in nanoseconds, so a swap or a rounding shows up. They are set after the
        // writing, which would change them.
        const timespec times[2] = {{1000000000, 123456789}, {1200000000, 987654321}};
        QCOMPARE(::utimensat(AT_FDCWD, source.toUtf8().constData(), times, 0), 0);
        // An existing target is replaced without a question.
        QVERIFY(fixtures::write_file(out.path() + "/added.bin", "old"));

        ExtractWorker worker(&handler, info_of(out.path(), {record("added.bin", "file", source, "", source, true)}));
        QSignalSpy completed(&worker, &ExtractWorker::extract_completed);
        worker.extract();
        QCOMPARE(completed.count(), 1);

        const QString target = out.path() + "/added.bin";
        struct stat info {};
        QCOMPARE(::stat(target.toUtf8().constData(), &info), 0); // before any read touches the access time
        // Compared without regard to the process's mask, unlike the modes taken from an image
        // above: the source's mode is expected as it is.
        QCOMPARE(info.st_mode & 07777, mode_t(0750));
        QCOMPARE(info.st_atim.tv_sec, times[0].tv_sec);
        QCOMPARE(info.st_atim.tv_nsec, times[0].tv_nsec);
        QCOMPARE(info.st_mtim.tv_sec, times[1].tv_sec);
        QCOMPARE(info.st_mtim.tv_nsec, times[1].tv_nsec);
        QCOMPARE(fixtures::read_file(target), fixtures::read_file(source));
        QCOMPARE(fixtures::entries_of(out.path()), QStringList{"added.bin"}); // no partial file left
    }

    // The name has 251 + 4 = 255 bytes, the longest that the usual Linux file systems take. A
    // temporary name made by adding anything to it would be refused, so the copy has to work under
    // a name not built that way.
    void added_file_with_a_name_of_255_bytes_is_extracted()
    {
        QTemporaryDir out;
        const QString name = QString(251, 'x') + ".txt";
        const QString source = dir.path() + "/" + name;
        QVERIFY(fixtures::write_file(source, "long-named content"));
        ExtractWorker worker(&handler, info_of(out.path(), {record(name, "file", source, "", source, true)}));
        ExtractLog log(worker);
        worker.extract();
        QCOMPARE(log.errors, QStringList());
        QCOMPARE(fixtures::read_file(out.path() + "/" + name), QByteArray("long-named content"));
        QCOMPARE(fixtures::entries_of(out.path()), QStringList{name});
    }

    // The parent folder SUB is made before the source is looked at, so it is left behind, empty,
    // when the source turns out to be missing. The error names the item by its source path, once
    // in a signal and once in the log, and the run still ends as completed.
    void added_file_whose_source_is_gone_fails_after_its_folder_is_made()
    {
        QTemporaryDir out;
        const QString gone = dir.path() + "/no-such-file.txt";
        ExtractWorker worker(&handler, info_of(out.path(), {record("no-such-file.txt", "file", gone,
                                                                   "SUB/no-such-file.txt", "", true)}));
        ExtractLog log(worker);
        logs.mark();
        worker.extract();
        const QString missing = "Source file does not exist: " + gone;
        QCOMPARE(log.errors, QStringList{"Failed to extract " + gone + ": " + missing});
        QCOMPARE(logs.lines().filter(" - ERROR - "),
                 QStringList{"ExtractWorker - ERROR - Failed to extract " + gone + ": " + missing});
        QVERIFY(QFileInfo(out.path() + "/SUB").isDir());
        QVERIFY(log.events.last() == "completed");
    }

    // The image has no /NEW, so the folder cannot be read from there and has to be made from the
    // record alone. The flag is set by hand because the helper leaves it false.
    void created_folder_becomes_empty_folder()
    {
        QTemporaryDir out;
        ExtractItemInfo created = record("NEW", "folder", "/NEW", "", "/NEW", true);
        created.is_created = true;
        ExtractWorker worker(&handler, info_of(out.path(), {created}));
        worker.extract();
        QVERIFY(QFileInfo(out.path() + "/NEW").isDir());
        QVERIFY(fixtures::entries_of(out.path() + "/NEW").isEmpty());
    }

    // Covers the ways out of the target: by the name when the relative path is empty, by the
    // relative path, by an absolute name, and by a path that first goes down. In the last,
    // "sub/../../x" enters sub, returns to the target and then goes one level above it.
    void name_leading_outside_target_fails_that_item_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("relative_path");
        QTest::addColumn<QString>("base_path");
        QTest::addColumn<bool>("is_added");
        QTest::newRow("parent steps in a file name") << "../escaped.txt"
                                                     << ""
                                                     << "" << false;
        QTest::newRow("parent steps in the relative path") << "escaped.txt"
                                                           << "../../escaped.txt"
                                                           << "" << false;
        QTest::newRow("absolute file name") << "/tmp/escaped.txt"
                                            << ""
                                            << "" << true;
        QTest::newRow("parent steps deep in the relative path") << "escaped.txt"
                                                                << "sub/../../x"
                                                                << "" << true;
    }
    // The target is one level below a private parent folder, so a file that climbs one step would
    // show up in the parent's listing. The second item is a plain one: it must still be written,
    // which shows that just the offending item fails.
    void name_leading_outside_target_fails_that_item()
    {
        QFETCH(QString, name);
        QFETCH(QString, relative_path);
        QFETCH(QString, base_path);
        QFETCH(bool, is_added);
        QTemporaryDir parent;
        const QString out = parent.path() + "/out";
        QDir().mkpath(out);
        const QString source = parent.path() + "/src.txt";
        QVERIFY(fixtures::write_file(source, "secret"));
        // The source exists in either case, on disk or in the image, so the item can fail only
        // because of where it would be written.
        const QString path = is_added ? source : QString("/top.txt");
        ExtractWorker worker(&handler, info_of(out, {record(name, "file", path, relative_path, base_path, is_added),
                                                     record("ok.txt", "file", "/top.txt", "ok.txt", "", false)}));
        ExtractLog log(worker);
        worker.extract();
        QCOMPARE(log.errors.size(), 1);
        QVERIFY(log.errors.at(0).startsWith("Failed to extract " + path + ": "));
        QCOMPARE(fixtures::entries_of(parent.path()), (QStringList{"out", "src.txt"}));
        QCOMPARE(fixtures::entries_of(out), QStringList{"ok.txt"});
        // Where the absolute name would land. The check also needs that no such file was there
        // before the run.
        QVERIFY(!QFile::exists("/tmp/escaped.txt"));
    }

    // With nothing to do there is no progress signal, but the summary and the completed signal are
    // still sent, so a listener waiting for the end is not left hanging.
    void empty_list_completes_with_zero_summary()
    {
        QTemporaryDir out;
        ExtractWorker worker(&handler, info_of(out.path(), {}));
        ExtractLog log(worker);
        worker.extract();
        QCOMPARE(log.events, (QStringList{"status Extraction completed.\nTotal items: 0\nSuccessfully extracted: 0\n",
                                          "completed"}));
    }

    // The flag is set before extract() is called and must not be reset by it. A stopped run sends
    // nothing at all, not even the summary or the completed signal.
    void stop_before_start_writes_and_sends_nothing()
    {
        QTemporaryDir out;
        ExtractWorker worker(&handler, info_of(out.path(), {record("top.txt", "file", "/top.txt", "top.txt", "")}));
        worker.should_stop = true;
        ExtractLog log(worker);
        worker.extract();
        QVERIFY(log.events.isEmpty());
        QVERIFY(fixtures::entries_of(out.path()).isEmpty());
    }

    void stop_as_item_starts_writes_nothing_without_summary_data()
    {
        QTest::addColumn<bool>("is_added");
        QTest::newRow("image file") << false;
        QTest::newRow("added file") << true;
    }
    // Both rows lead to the same target name, once from the image and once from the disk, as the
    // two kinds are copied from different sources. The earlier file at the target shows whether
    // the copy touched it.
    void stop_as_item_starts_writes_nothing_without_summary()
    {
        QFETCH(bool, is_added);
        QTemporaryDir out;
        const QString source = is_added ? dir.path() + "/src/top.txt" : QString("/top.txt");
        QVERIFY(fixtures::write_file(out.path() + "/top.txt", "previous"));
        ExtractWorker worker(&handler, info_of(out.path(), {record("top.txt", "file", source, "top.txt", "", is_added),
                                                            record("later.txt", "file", "/top.txt", "later.txt", "")}));
        ExtractLog log(worker);
        // Runs inside the worker's own call, since both are on this thread: the flag is set after
        // the item has been announced and before its copy begins.
        connect(&worker, &ExtractWorker::status_updated, this, [&](const QString& text) {
            if (text.startsWith("Extracting items:")) {
                worker.should_stop = true;
            }
        });
        worker.extract();
        // Cancel reaches the item's own copy: it is not written, nor counted.
        QVERIFY(log.events.last().startsWith("status Extracting items: (0/2)"));
        QVERIFY(log.errors.isEmpty());
        // Neither the second item nor a partial file may appear, and the file that was there keeps
        // its content.
        QCOMPARE(fixtures::entries_of(out.path()), QStringList{"top.txt"});
        QCOMPARE(fixtures::read_file(out.path() + "/top.txt"), QByteArray("previous"));
    }

    // Stops the worker from another thread while an item is under way. The gate makes the moment
    // certain: the worker waits in its status signal, the flag is set, and only then may it go on
    // to the copy.
    void threaded_run_stopped_inside_a_long_copy()
    {
        QTemporaryDir out;
        const QString big = dir.path() + "/big.bin";
        {
            QFile file(big);
            QVERIFY(file.open(QIODevice::WriteOnly));
            // Setting the size gives a file that reads as zeros without writing 64 MiB here, while
            // the copy still has the full length to go through.
            QVERIFY(file.resize(64LL * 1024 * 1024));
        }
        QVERIFY(fixtures::write_file(out.path() + "/big.bin", "previous"));
        auto* worker =
            new ExtractWorker(&handler, info_of(out.path(), {record("big.bin", "file", big, "big.bin", "", true),
                                                             record("top.txt", "file", "/top.txt", "top.txt", "")}));
        // The worker is deleted along with the end of its thread, so the plain pointer must not be
        // used after that; this guarded one turns null and lets the test wait for the deletion.
        QPointer<ExtractWorker> alive(worker);
        QThread* thread = wire_worker_thread(worker, &ExtractWorker::extract);
        BusyGate gate;
        // Held once the item's own stop test has passed, just before its copy.
        connect(
            worker, &ExtractWorker::status_updated, worker,
            [&gate](const QString& text) {
                // The direct connection runs this on the thread that sends the signal, so holding
                // here holds the worker itself and not the test.
                if (text.startsWith("Extracting items:")) {
                    gate.hold_once();
                }
            },
            Qt::DirectConnection);
        QSignalSpy progress(worker, &ExtractWorker::progress_updated);
        QSignalSpy completed(worker, &ExtractWorker::extract_completed);
        QSignalSpy errors(worker, &ExtractWorker::extract_error);
        // The spies are attached before the thread starts, so no signal can be missed.
        QSignalSpy finished(thread, &QThread::finished);
        thread->start();
        QVERIFY(gate.wait_until_held());
        // The order matters: were the gate released first, the copy could run to its end before
        // the flag was seen.
        worker->should_stop = true;
        gate.release();
        // Ends the thread's event loop, which can take effect only when extract() has returned;
        // the wait below therefore also covers the time the copy needs to notice the stop.
        thread->quit();
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 20000);
        QTRY_VERIFY_WITH_TIMEOUT(alive.isNull(), 5000);
        // A stop counts as neither success nor failure: there is no progress, no completed signal
        // and no error.
        QCOMPARE(progress.count(), 0);
        QCOMPARE(completed.count(), 0);
        QCOMPARE(errors.count(), 0);
        // The copy stopped inside: the old file stays, no partial file is left.
        QCOMPARE(fixtures::entries_of(out.path()), QStringList{"big.bin"});
        QCOMPARE(fixtures::read_file(out.path() + "/big.bin"), QByteArray("previous"));
    }
};

// Starts the tests with a core application and no window system, which is enough for the item
// model used above.
QTEST_GUILESS_MAIN(ExtractWorkerTest)
#include "ExtractWorkerTest.moc"
