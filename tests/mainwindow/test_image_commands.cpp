// The commands on the whole image, driven as a user would, on real images.
#include "CancelAt.h"
#include "CloseDuringOpen.h"
#include "MainWindowFixture.h"

#include "AnimatedToolBarButton.h"
#include "ISOHandler.h"
#include "ItemTips.h"
#include "SaveWorker.h"
#include "isolib/PyCdlib.h"

#include <QCheckBox>
#include <QLineEdit>

using fixture::properties_window;
using fixture::status_texts;
using fixture::tree_dump;

// Acts on the save worker when the command moves it to its thread, before the thread starts, so
// that even a small save cannot pass the hook.
class OnSaveWorker : public QObject {
public:
    explicit OnSaveWorker(std::function<void(SaveWorker*)> act) : act_(std::move(act))
    {
        qApp->installEventFilter(this);
    }
    ~OnSaveWorker() override { qApp->removeEventFilter(this); }

protected:
    bool eventFilter(QObject* obj, QEvent* ev) override
    {
        if (auto* worker = qobject_cast<SaveWorker*>(obj); worker && ev->type() == QEvent::ThreadChange)
            act_(worker);
        return false;
    }

private:
    std::function<void(SaveWorker*)> act_;
};

class TestImageCommands : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();

    void new_image_shows_defaults_and_applies();
    void new_with_unsaved_changes_data();
    void new_with_unsaved_changes();
    void properties_apply_marks_modified_and_rebuilds_status();

    void open_threshold_data();
    void open_threshold();
    void batch_open_builds_the_same_tree_as_direct_open();
    void open_of_non_iso_keeps_current_image();
    void open_with_unsaved_changes_stops_when_save_is_cancelled();
    void cancelled_batch_open_restores_previous_image();

    void save_new_image_appends_iso_and_reopens();
    void save_over_opened_image_keeps_edits();
    void save_as_writes_the_edited_tree_to_a_new_file();
    void save_as_asks_before_replacing_completed_name();
    void save_options_cancel_saves_nothing();
    void cancelled_save_replaces_nothing();
    void save_of_boot_image_warns_before_replacing_data();
    void save_of_boot_image_warns_before_replacing();
    void cancel_after_commit_reports_the_saved_file();
    void failed_reopen_after_save_is_reported_and_keeps_mark();
    void closing_the_window_during_a_run_stops_the_worker();

    void close_data();
    void close();
    void about_runs_modally_through_the_seam();

private:
    QString image_with(int folders, int files_each, const QString& name);
    QTemporaryDir tmp_;
};

void TestImageCommands::initTestCase()
{
    QVERIFY(tmp_.isValid());
}

QString TestImageCommands::image_with(int folders, int files_each, const QString& name)
{
    const QString base = tmp_.path() + "/" + name;
    const QString src = fixture::make_tree(base, folders, files_each);
    return fixture::xorriso_image(src, base + ".iso");
}

static void apply_new_image(TestWindow& w)
{
    w.events_handler->toolbar_create_click();
    IsoInfoWindow* win = properties_window();
    QVERIFY(win);
    win->ok_button->click();
    QVERIFY(!win->isVisible());
}

void TestImageCommands::new_image_shows_defaults_and_applies()
{
    TestWindow w;
    w.events_handler->toolbar_create_click();
    IsoInfoWindow* win = properties_window();
    QVERIFY(win);
    QCOMPARE(win->volume_edit->text(), QString("MY ISO FILE"));
    QCOMPARE(win->publisher_edit->text(), QString("BRACKWELL TECHNOLOGIES"));
    for (QCheckBox* cb : {win->iso9660_cb, win->joliet_cb, win->udf_cb, win->rock_ridge_cb})
        QVERIFY(cb->isChecked());
    QCOMPARE(win->windowModality(), Qt::ApplicationModal);
    win->ok_button->click();

    QVERIFY(w.treeView->root_item);
    QCOMPARE(w.treeView->root_item->text(), QString("ROOT"));
    QCOMPARE(w.treeView->root_item->rowCount(), 0);
    QCOMPARE(w.treeView->model->itemFromIndex(w.treeView->currentIndex()), w.treeView->root_item);
    QCOMPARE(status_texts(w), (QStringList{"", "Volume: MY ISO FILE  Publisher: BRACKWELL TECHNOLOGIES",
                                           "Format: ISO9660, Joliet, UDF, Rock Ridge"}));
    QCOMPARE(w.treeView->root_item->data(ItemTipRole).toString(),
             QString("Volume Identifier: MY ISO FILE\nPublisher Identifier: BRACKWELL TECHNOLOGIES\n"
                     "Formats: ISO9660, Joliet, UDF, Rock Ridge"));
    QVERIFY(w.closeButton->isEnabled());
    QVERIFY(w.settingsButton->isEnabled());
    QVERIFY(!w.saveButton->isEnabled());
    QVERIFY(!w.deleteButton->isEnabled()); // the root alone is selected
    QVERIFY(w.addfileButton->isEnabled());
    QVERIFY(!w.windowTitle().endsWith('*'));
    QVERIFY(!w.events_handler->current_iso_path);
    QVERIFY2(w.prompts->ok(), qPrintable(w.prompts->report()));
}

void TestImageCommands::new_with_unsaved_changes_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<QString>("save_to"); // the save's file name; "" cancels its dialog; null: no dialog
    QTest::addColumn<QString>("save_box");
    QTest::addColumn<bool>("window_opens");
    QTest::newRow("cancel") << int(QMessageBox::Cancel) << QString() << QString() << false;
    QTest::newRow("no") << int(QMessageBox::No) << QString() << QString() << true;
    // A save that was cancelled or failed stops New, so the edits are not thrown away.
    QTest::newRow("yes_then_save_cancelled") << int(QMessageBox::Yes) << QString("") << QString() << false;
    QTest::newRow("yes_then_save_failed")
        << int(QMessageBox::Yes) << QString("/missing/folder/new.iso") << QString("Operation Failed - Save") << false;
    QTest::newRow("yes_then_saved") << int(QMessageBox::Yes) << QString("/saved_before_new.iso") << QString("Success")
                                    << true;
}

void TestImageCommands::new_with_unsaved_changes()
{
    QFETCH(int, answer);
    QFETCH(QString, save_to);
    QFETCH(QString, save_box);
    QFETCH(bool, window_opens);
    TestWindow w;
    apply_new_image(w);
    w.events_handler->set_changes_state(true);
    w.prompts->question("Unsaved Changes", QMessageBox::StandardButton(answer));
    if (!save_to.isNull())
        w.prompts->save_file("Save ISO Image", save_to.isEmpty() ? save_to : tmp_.path() + save_to);
    if (save_box == "Success")
        w.prompts->information(save_box);
    else if (!save_box.isEmpty())
        w.prompts->critical(save_box);
    w.events_handler->toolbar_create_click();
    QVERIFY2(w.prompts->ok(), qPrintable(w.prompts->report()));
    const auto* q = w.prompts->find("Unsaved Changes");
    QVERIFY(q);
    QCOMPARE(q->text, QString("Current ISO file has unsaved changes.\nDo you want to save the changes?"));
    QCOMPARE(q->default_button, QMessageBox::Yes);
    IsoInfoWindow* win = properties_window();
    QCOMPARE(win != nullptr, window_opens);
    if (win)
        win->close();
    // Only a save that completed clears the mark.
    QCOMPARE(w.events_handler->has_changes, save_box != "Success");
}

void TestImageCommands::properties_apply_marks_modified_and_rebuilds_status()
{
    TestWindow w;
    apply_new_image(w);
    w.events_handler->toolbar_settings_click();
    IsoInfoWindow* win = properties_window();
    QVERIFY(win);
    QCOMPARE(win->volume_edit->text(), QString("MY ISO FILE"));
    win->volume_edit->setText("   ");
    win->udf_cb->setChecked(false);
    win->rock_ridge_cb->setChecked(false);
    win->ok_button->click();
    QVERIFY(w.windowTitle().endsWith(" *"));
    QVERIFY(w.saveButton->isEnabled());
    QCOMPARE(status_texts(w),
             (QStringList{"", "Volume: N/A  Publisher: BRACKWELL TECHNOLOGIES", "Format: ISO9660, Joliet"}));
    QVERIFY(w.treeView->root_item->data(ItemTipRole).toString().startsWith("Volume Identifier: \n"));
    QVERIFY(w.events_handler->iso_handler->has_joliet);
    QVERIFY(!w.events_handler->iso_handler->has_udf);
}

void TestImageCommands::open_threshold_data()
{
    QTest::addColumn<int>("folders");
    QTest::addColumn<int>("files_each");
    QTest::addColumn<bool>("batch");
    // README.TXT plus folders plus their files.
    QTest::newRow("19 entries: direct") << 6 << 2 << false;
    QTest::newRow("20 entries: direct") << 1 << 18 << false;
    QTest::newRow("21 entries: batch") << 2 << 9 << true;
}

void TestImageCommands::open_threshold()
{
    QFETCH(int, folders);
    QFETCH(int, files_each);
    QFETCH(bool, batch);
    const QString iso = image_with(folders, files_each, QString("thr_%1_%2").arg(folders).arg(files_each));
    TestWindow w;
    fixture::ProgressWatcher watcher;
    w.prompts->open_file("Select ISO File", iso);
    w.events_handler->toolbar_open_click();
    QVERIFY2(w.prompts->ok(), qPrintable(w.prompts->report()));
    QCOMPARE(watcher.titles.contains("Opening ISO"), batch);

    QVERIFY(w.treeView->root_item);
    QCOMPARE(w.treeView->root_item->rowCount(), folders + 1);
    QCOMPARE(w.events_handler->current_iso_path.value_or(QString()), iso);
    QCOMPARE(status_texts(w).value(0), QFileInfo(iso).fileName());
    QCOMPARE(status_texts(w).value(1), QString("Volume: TESTVOL  Publisher: TESTPUB"));
    QCOMPARE(status_texts(w).value(2), QString("Format: ISO9660, Joliet, Rock Ridge"));
    QVERIFY(w.treeView->root_item->data(ItemTipRole).toString().startsWith("Volume Identifier: TESTVOL\n"));
    QVERIFY(w.treeView->isExpanded(w.treeView->root_item->index()));
    QCOMPARE(w.listView->model->rowCount(), folders + 1);
    QVERIFY(w.closeButton->isEnabled());
    QVERIFY(w.settingsButton->isEnabled());
    QVERIFY(!w.saveButton->isEnabled());
    QVERIFY(!w.windowTitle().endsWith('*'));
    QVERIFY(w.events_handler->open_thread == nullptr);
    QVERIFY(w.events_handler->open_worker == nullptr);
    QVERIFY(w.events_handler->open_progress_window == nullptr);
}

void TestImageCommands::batch_open_builds_the_same_tree_as_direct_open()
{
    // A few hundred entries, nested three deep.
    const QString base = tmp_.path() + "/same";
    const QString src = fixture::make_tree(base, 12, 20);
    for (int i = 0; i < 5; ++i)
        fixture::write_file(src + QString("/DIR000/SUB/DEEP%1/X.TXT").arg(i), "x");
    fixture::write_file(src + "/MAKEFILE", "all:\n");
    const QString iso = fixture::xorriso_image(src, base + ".iso");

    TestWindow direct;
    direct.events_handler->toolbar_open_click_sync(iso);
    TestWindow batch;
    batch.events_handler->_handle_batch_open(iso);
    QVERIFY2(batch.prompts->ok(), qPrintable(batch.prompts->report()));
    const QStringList a = tree_dump(direct);
    const QStringList b = tree_dump(batch);
    QVERIFY(a.size() > 250);
    QCOMPARE(b, a);
    QCOMPARE(status_texts(batch), status_texts(direct));
    QVERIFY(a.contains("  MAKEFILE|file|/MAKEFILE|Name: MAKEFILE\\nType: File\\nPath: /MAKEFILE|original"));
}

void TestImageCommands::open_of_non_iso_keeps_current_image()
{
    TestWindow w;
    apply_new_image(w);
    w.events_handler->set_changes_state(true);
    const QStringList before = tree_dump(w);
    const QString junk = tmp_.path() + "/junk.iso";
    fixture::write_file(junk, QByteArray(70000, 'j'));
    w.prompts->question("Unsaved Changes", QMessageBox::No).open_file("Select ISO File", junk).critical("Error");
    w.events_handler->toolbar_open_click();
    QVERIFY2(w.prompts->ok(), qPrintable(w.prompts->report()));
    // One sentence, then the detail: the handler's own head is not repeated.
    QVERIFY(w.prompts->shown.last().text.startsWith("Failed to open ISO file:\n\n"));
    QCOMPARE(w.prompts->shown.last().text.count("Failed to open ISO file:"), 1);
    QCOMPARE(tree_dump(w), before);
    QVERIFY(w.events_handler->has_changes);
    QVERIFY(!w.events_handler->current_iso_path);
}

void TestImageCommands::open_with_unsaved_changes_stops_when_save_is_cancelled()
{
    TestWindow w;
    apply_new_image(w);
    w.events_handler->set_changes_state(true);
    // Yes, then the save's file dialog is cancelled: no file dialog for the open.
    w.prompts->question("Unsaved Changes", QMessageBox::Yes).save_file("Save ISO Image", "");
    w.events_handler->toolbar_open_click();
    QVERIFY2(w.prompts->ok(), qPrintable(w.prompts->report()));
    // Return in the box saves; it never discards the work.
    QCOMPARE(w.prompts->find("Unsaved Changes")->default_button, QMessageBox::Yes);
}

void TestImageCommands::cancelled_batch_open_restores_previous_image()
{
    const QString first = image_with(3, 2, "prev");
    const QString big = image_with(40, 50, "big");
    TestWindow w;
    // Shown: only a visible status bar hides its fields under a notice.
    w.show();
    w.events_handler->toolbar_open_click_sync(first);
    const QStringList before = tree_dump(w);
    const QStringList status_before = status_texts(w);

    fixture::ProgressWatcher watcher;
    {
        // The worker is held at its first item until Cancel has been pressed.
        CancelAt cancel(CancelAt::Worker::Open, "Loading items");
        w.events_handler->_handle_batch_open(big);
        QVERIFY(cancel.pressed());
    }
    QVERIFY2(w.prompts->ok(), qPrintable(w.prompts->report()));
    QCOMPARE(watcher.titles, QStringList{"Opening ISO"});
    // No partial tree: the image shown before is back, with its handler and path.
    QCOMPARE(tree_dump(w), before);
    QCOMPARE(w.events_handler->current_iso_path.value_or(QString()), first);
    QCOMPARE(w.events_handler->iso_handler->get_iso_info().volume_identifier, std::string("TESTVOL"));
    QVERIFY(w.events_handler->open_thread == nullptr);
    QCOMPARE(w.listView->model->rowCount(), 4);
    // The notice stands over the file name for a few seconds; then the fields are back as they were.
    QCOMPARE(w.statusbar->currentMessage(), QString("The image was not opened; the previous image is shown again."));
    QVERIFY(status_before.contains(QFileInfo(first).fileName()));
    QVERIFY(!status_texts(w).contains(QFileInfo(first).fileName()));
    QTRY_VERIFY_WITH_TIMEOUT(w.statusbar->currentMessage().isEmpty(), EventsHandler::NOTICE_MILLISECONDS + 2000);
    QCOMPARE(status_texts(w), status_before);
}

void TestImageCommands::save_new_image_appends_iso_and_reopens()
{
    TestWindow w;
    apply_new_image(w);
    const QString local = tmp_.path() + "/hello.txt";
    fixture::write_file(local, "hello world\n");
    QVERIFY(w.treeView->add_to_tree(w.treeView->root_item, local));
    w.events_handler->set_changes_state(true);

    const QString target = tmp_.path() + "/made_new";
    fixture::ProgressWatcher watcher;
    w.prompts->save_file("Save ISO Image", target).information("Success");
    QVERIFY(w.events_handler->toolbar_save_click());
    QVERIFY2(w.prompts->ok(), qPrintable(w.prompts->report()));
    QCOMPARE(w.prompts->find("Save ISO Image")->filter, QString("ISO files (*.iso);;All files (*.*)"));
    QCOMPARE(watcher.titles, QStringList{"Saving ISO"});
    const QString saved = target + ".iso";
    QVERIFY(QFileInfo::exists(saved));
    QCOMPARE(w.prompts->shown.last().text, "ISO image has been saved successfully.\n\nLocation: " + saved +
                                               "\n\nNote: You can continue editing the ISO image.");
    QCOMPARE(w.events_handler->current_iso_path.value_or(QString()), saved);
    QVERIFY(!w.events_handler->has_changes);
    QVERIFY(!w.windowTitle().endsWith('*'));
    QCOMPARE(status_texts(w).value(0), QString("made_new.iso"));
    // The tree is the one read back from the file.
    QCOMPARE(w.treeView->root_item->rowCount(), 1);
    QCOMPARE(w.treeView->root_item->child(0)->data(ItemOriginRole).toString(), QString("original"));
    // An independent reader sees the file too.
    const QString listing = fixture::run("xorriso", {"-indev", saved, "-find", "/", "-exec", "lsdl", "--"});
    QVERIFY2(listing.contains("hello.txt"), qPrintable(listing));
}

void TestImageCommands::save_over_opened_image_keeps_edits()
{
    const QString iso = image_with(2, 3, "over");
    TestWindow w;
    w.events_handler->toolbar_open_click_sync(iso);
    const QString local = tmp_.path() + "/added.txt";
    fixture::write_file(local, "added\n");
    QVERIFY(w.treeView->add_to_tree(w.treeView->root_item, local));
    w.events_handler->set_changes_state(true);

    w.prompts->choice("Save Options", 0).information("Success");
    QVERIFY(w.events_handler->toolbar_save_click());
    QVERIFY2(w.prompts->ok(), qPrintable(w.prompts->report()));
    const auto* box = w.prompts->find("Save Options");
    QCOMPARE(box->choice_texts, (QStringList{"Save", "Save As...", "Cancel"}));
    QCOMPARE(box->default_index, 1);
    QCOMPARE(box->escape_index, 2);
    const QString listing = fixture::run("xorriso", {"-indev", iso, "-find", "/", "-exec", "lsdl", "--"});
    QVERIFY2(listing.contains("added.txt") && listing.contains("F002.DAT"), qPrintable(listing));
    QString extracted = tmp_.path() + "/over_x";
    fixture::run("xorriso", {"-osirrox", "on", "-indev", iso, "-extract", "/", extracted});
    QFile readme(extracted + "/README.TXT");
    QVERIFY(readme.open(QIODevice::ReadOnly));
    QCOMPARE(readme.readAll(), QByteArray("readme\n"));
    QCOMPARE(w.treeView->root_item->rowCount(), 4);
}

void TestImageCommands::save_as_writes_the_edited_tree_to_a_new_file()
{
    const QString iso = image_with(2, 2, "saveas");
    const QString target = tmp_.path() + "/saveas_copy.iso";
    TestWindow w;
    w.events_handler->toolbar_open_click_sync(iso);
    // Edit: drop one folder of the image, add a local file.
    QStandardItem* root = w.treeView->root_item;
    for (int r = 0; r < root->rowCount(); ++r) {
        if (root->child(r)->text() == "DIR000") {
            root->removeRow(r);
            break;
        }
    }
    const QString local = tmp_.path() + "/extra.txt";
    fixture::write_file(local, "extra\n");
    QVERIFY(w.treeView->add_to_tree(root, local));
    w.events_handler->set_changes_state(true);

    w.prompts->choice("Save Options", 1).save_file("Save ISO Image As", target).information("Success");
    QVERIFY(w.events_handler->toolbar_save_click());
    QVERIFY2(w.prompts->ok(), qPrintable(w.prompts->report()));
    QCOMPARE(w.events_handler->current_iso_path.value_or(QString()), target);
    QCOMPARE(fixture::status_texts(w).value(0), QString("saveas_copy.iso"));
    // Two independent readers see the edited tree; the opened file is untouched.
    const QString rr = fixture::run("isoinfo", {"-f", "-R", "-i", target});
    QVERIFY2(rr.contains("/extra.txt") && rr.contains("/DIR001/F001.DAT") && !rr.contains("DIR000"), qPrintable(rr));
    const QString seven = fixture::run("7z", {"l", target});
    QVERIFY2(seven.contains("extra.txt") && !seven.contains("DIR000"), qPrintable(seven));
    const QString old = fixture::run("isoinfo", {"-f", "-R", "-i", iso});
    QVERIFY(old.contains("DIR000") && !old.contains("extra.txt"));
}

void TestImageCommands::save_as_asks_before_replacing_completed_name()
{
    const QString iso = image_with(1, 1, "asks");
    const QString existing = tmp_.path() + "/existing.iso";
    fixture::write_file(existing, "keep me");
    TestWindow w;
    w.events_handler->toolbar_open_click_sync(iso);
    // The dialog returned "existing"; ".iso" completes it to a file that exists.
    w.prompts->choice("Save Options", 1)
        .save_file("Save ISO Image As", tmp_.path() + "/existing")
        .question("Confirm Save As", QMessageBox::No);
    QVERIFY(!w.events_handler->toolbar_save_click());
    QVERIFY2(w.prompts->ok(), qPrintable(w.prompts->report()));
    QCOMPARE(w.prompts->find("Confirm Save As")->default_button, QMessageBox::No);
    QFile f(existing);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), QByteArray("keep me"));
    QCOMPARE(w.events_handler->current_iso_path.value_or(QString()), iso);
}

void TestImageCommands::save_options_cancel_saves_nothing()
{
    const QString iso = image_with(1, 1, "optcancel");
    TestWindow w;
    w.events_handler->toolbar_open_click_sync(iso);
    w.events_handler->set_changes_state(true);
    fixture::ProgressWatcher watcher;
    w.prompts->choice("Save Options", 2);
    QVERIFY(!w.events_handler->toolbar_save_click());
    QVERIFY2(w.prompts->ok(), qPrintable(w.prompts->report()));
    QVERIFY(watcher.titles.isEmpty());
    QVERIFY(w.events_handler->has_changes);
}

void TestImageCommands::cancelled_save_replaces_nothing()
{
    const QString iso = image_with(30, 20, "cancelsave");
    QFile original(iso);
    QVERIFY(original.open(QIODevice::ReadOnly));
    const QByteArray before = original.readAll();
    original.close();
    TestWindow w;
    w.events_handler->toolbar_open_click_sync(iso);
    w.events_handler->set_changes_state(true);
    {
        // The worker is held at its first report until Cancel has been pressed.
        CancelAt cancel(CancelAt::Worker::Save, "Extracting original files");
        w.prompts->choice("Save Options", 0);
        QVERIFY(!w.events_handler->toolbar_save_click());
        QVERIFY(cancel.pressed());
    }
    QVERIFY2(w.prompts->ok(), qPrintable(w.prompts->report()));
    QVERIFY(original.open(QIODevice::ReadOnly));
    QCOMPARE(original.readAll(), before);
    QVERIFY(w.events_handler->has_changes);
    QVERIFY(w.events_handler->save_thread == nullptr);
    // The handler still holds a usable image: a second save works.
    w.prompts->clear();
    w.prompts->choice("Save Options", 0).information("Success");
    QVERIFY(w.events_handler->toolbar_save_click());
    QVERIFY2(w.prompts->ok(), qPrintable(w.prompts->report()));
}

void TestImageCommands::save_of_boot_image_warns_before_replacing_data()
{
    QTest::addColumn<int>("folders");
    QTest::newRow("opened directly") << 1;
    QTest::newRow("opened in the background") << 12;
}

void TestImageCommands::save_of_boot_image_warns_before_replacing()
{
    QFETCH(int, folders);
    const QString base = tmp_.path() + QString("/boot%1").arg(folders);
    const QString src = fixture::make_tree(base, folders, 2);
    const QByteArray boot_bytes(2048, 'b');
    fixture::write_file(src + "/boot.img", boot_bytes);
    const QString iso =
        fixture::xorriso_image(src, base + ".iso", {"-b", "boot.img", "-no-emul-boot", "-boot-load-size", "4"});
    QVERIFY(fixture::run("xorriso", {"-indev", iso, "-report_el_torito", "plain"}).contains("El Torito boot img"));
    TestWindow w;
    w.prompts->open_file("Select ISO File", iso);
    w.events_handler->toolbar_open_click();
    QVERIFY2(w.prompts->ok(), qPrintable(w.prompts->report()));
    QCOMPARE(w.events_handler->current_iso_path.value_or(QString()), iso);
    QFile f(iso);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray before = f.readAll();
    f.close();

    // No: nothing is replaced.
    w.prompts->choice("Save Options", 0).warning("Boot Records Will Be Lost", QMessageBox::No);
    QVERIFY(!w.events_handler->toolbar_save_click());
    QVERIFY2(w.prompts->ok(), qPrintable(w.prompts->report()));
    const auto* box = w.prompts->find("Boot Records Will Be Lost");
    QVERIFY(box->text.contains("El Torito boot records"));
    QCOMPARE(box->default_button, QMessageBox::No);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), before);
    f.close();

    // Yes: saved without the boot records; the boot image stays an ordinary file.
    w.prompts->clear();
    w.prompts->choice("Save Options", 0).warning("Boot Records Will Be Lost", QMessageBox::Yes).information("Success");
    QVERIFY(w.events_handler->toolbar_save_click());
    QVERIFY2(w.prompts->ok(), qPrintable(w.prompts->report()));
    QVERIFY(!fixture::run("xorriso", {"-indev", iso, "-report_el_torito", "plain"}).contains("El Torito boot img"));
    const QString out = tmp_.path() + QString("/boot%1_x").arg(folders);
    fixture::run("xorriso", {"-osirrox", "on", "-indev", iso, "-extract", "/boot.img", out});
    QFile boot(out);
    QVERIFY(boot.open(QIODevice::ReadOnly));
    QCOMPARE(boot.readAll(), boot_bytes);
}

void TestImageCommands::cancel_after_commit_reports_the_saved_file()
{
    const QString iso = image_with(2, 2, "late");
    TestWindow w;
    w.events_handler->toolbar_open_click_sync(iso);
    w.events_handler->set_changes_state(true);
    // The user's Cancel reaches the window after the worker replaced the file
    // but before its completion was handled: the worker's report after the commit.
    CancelAt cancel(CancelAt::Worker::Save, "Saving...");
    w.prompts->choice("Save Options", 0).information("Success");
    QVERIFY(w.events_handler->toolbar_save_click());
    QVERIFY(cancel.pressed());
    QVERIFY2(w.prompts->ok(), qPrintable(w.prompts->report()));
    QVERIFY(w.prompts->shown.last().text.contains("already completed when it was cancelled"));
    QVERIFY(!w.events_handler->has_changes);
    QCOMPARE(w.events_handler->current_iso_path.value_or(QString()), iso);
}

void TestImageCommands::failed_reopen_after_save_is_reported_and_keeps_mark()
{
    const QString iso = image_with(2, 2, "badreopen");
    const QString target = tmp_.path() + "/badreopen_out.iso";
    TestWindow w;
    w.events_handler->toolbar_open_click_sync(iso);
    const QString local = tmp_.path() + "/edit.txt";
    fixture::write_file(local, "edit\n");
    QVERIFY(w.treeView->add_to_tree(w.treeView->root_item, local));
    w.events_handler->set_changes_state(true);
    const QStringList edited = tree_dump(w);
    // Spoil the written file the moment it is committed, so it cannot be read back.
    OnSaveWorker spoil([target](SaveWorker* worker) {
        QObject::connect(
            worker, &SaveWorker::reopen_iso, worker, [target] { QFile(target).resize(100); }, Qt::DirectConnection);
    });
    w.prompts->choice("Save Options", 1)
        .save_file("Save ISO Image As", target)
        .critical("Error")
        .warning("Saved With Problems");
    QVERIFY(w.events_handler->toolbar_save_click());
    QVERIFY2(w.prompts->ok(), qPrintable(w.prompts->report()));
    QVERIFY(w.prompts->find("Error")->text.startsWith("Failed to open ISO file:\n\n"));
    QCOMPARE(w.prompts->find("Error")->text.count("Failed to "), 1);
    QVERIFY(w.prompts->shown.last().text.contains("could not be read back"));
    // The edited tree stays, still marked, and the editor keeps working on the original image.
    QCOMPARE(tree_dump(w), edited);
    QVERIFY(w.events_handler->has_changes);
    QVERIFY(w.windowTitle().endsWith(" *"));
    QCOMPARE(w.events_handler->current_iso_path.value_or(QString()), iso);
    QVERIFY(w.events_handler->iso_handler->is_opened());
}

void TestImageCommands::closing_the_window_during_a_run_stops_the_worker()
{
    const QString big = image_with(40, 50, "closerun");
    TestWindow w;
    w.show();
    CloseDuringOpen hook(w);
    w.events_handler->_handle_batch_open(big);
    QVERIFY(!w.isVisible());
    QVERIFY(w.events_handler->open_thread == nullptr);
    QVERIFY(!w.events_handler->_has_running_worker());
    // Nothing half-read stays behind.
    QVERIFY(w.treeView->root_item == nullptr);
}

void TestImageCommands::close_data()
{
    QTest::addColumn<bool>("modified");
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("closes");
    QTest::newRow("unmodified: no question") << false << -1 << true;
    QTest::newRow("modified, no") << true << int(QMessageBox::No) << false;
    QTest::newRow("modified, yes") << true << int(QMessageBox::Yes) << true;
}

void TestImageCommands::close()
{
    QFETCH(bool, modified);
    QFETCH(int, answer);
    QFETCH(bool, closes);
    const QString iso = image_with(1, 2, "close");
    TestWindow w;
    w.events_handler->toolbar_open_click_sync(iso);
    if (modified)
        w.events_handler->set_changes_state(true);
    if (answer >= 0)
        w.prompts->question("Close ISO Image", QMessageBox::StandardButton(answer));
    w.events_handler->toolbar_close_click();
    QVERIFY2(w.prompts->ok(), qPrintable(w.prompts->report()));
    if (answer >= 0)
        QCOMPARE(w.prompts->find("Close ISO Image")->default_button, QMessageBox::No);
    QCOMPARE(w.treeView->root_item == nullptr, closes);
    if (!closes) {
        QVERIFY(w.windowTitle().endsWith(" *"));
        return;
    }
    QCOMPARE(w.treeView->model->rowCount(), 0);
    QCOMPARE(w.listView->model->rowCount(), 0);
    QVERIFY(status_texts(w).isEmpty());
    QVERIFY(!w.events_handler->current_iso_path);
    QVERIFY(!w.windowTitle().endsWith('*'));
    for (auto* b : {w.saveButton, w.closeButton, w.extractButton, w.addfileButton, w.addfolderButton,
                    w.createfolderButton, w.deleteButton, w.settingsButton})
        QVERIFY(!b->isEnabled());
    QVERIFY(w.createButton->isEnabled() && w.openButton->isEnabled() && w.aboutButton->isEnabled());
    QVERIFY(!w.events_handler->iso_handler->is_opened());
}

void TestImageCommands::about_runs_modally_through_the_seam()
{
    TestWindow w;
    bool seen_visible = false;
    w.prompts->dialog(QDialog::Rejected, [&] {
        for (QWidget* top : QApplication::topLevelWidgets())
            seen_visible |= top->inherits("AboutWindow") && top->isVisible();
    });
    w.events_handler->toolbar_about_click();
    QVERIFY2(w.prompts->ok(), qPrintable(w.prompts->report()));
    QVERIFY(seen_visible);
}

QTEST_MAIN(TestImageCommands)
#include "test_image_commands.moc"
