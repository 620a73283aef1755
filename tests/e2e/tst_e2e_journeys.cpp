// The editor as its users use it: the program's main window driven through
// its toolbar, its rows and keys, every box answered from a script; each saved
// image read back by readers nobody here wrote.
#include "E2eSupport.h"

#include <QTemporaryDir>

using namespace e2e;

namespace {

// A mixed set of local files to add: odd cases, blanks, non-ASCII, a name
// longer than ISO 9660 allows, and one file larger than a few blocks.
QStringList make_loose_files(const QString& dir)
{
    const QStringList names{"plain.txt", "Mixed Case Name.Data", QString::fromUtf8("ünïcödé-名前.txt"),
                            "a long name well past the thirty one of ISO 9660.text", "big.bin"};
    QStringList paths;
    for (const QString& name : names) {
        const QString p = dir + "/" + name;
        write_file(p, content_for(name, name == "big.bin" ? 3 * 1024 * 1024 + 17 : 0));
        paths << p;
    }
    return paths;
}

// A folder of `subs` sub-folders with `each` files, a file at its top and an empty folder.
QString make_folder(const QString& dir, int subs, int each)
{
    write_file(dir + "/top file.txt", content_for(dir + "/top"));
    QDir().mkpath(dir + "/empty");
    for (int s = 0; s < subs; ++s) {
        for (int f = 0; f < each; ++f) {
            const QString p = dir + QString("/sub%1/file%2.dat").arg(s).arg(f, 2, 10, QChar('0'));
            write_file(p, content_for(p, 100 + 37 * f));
        }
    }
    return dir;
}

// The same folder, as a source for an image made by another tool.
QString make_image_source(const QString& dir)
{
    make_folder(dir + "/Docs", 3, 6); // 1 + 1 + 3 + 18 entries
    write_file(dir + "/readme.md", "# readme\n");
    write_file(dir + QString::fromUtf8("/Ärger & Ölung.txt"), content_for("umlaut", 5000));
    write_file(dir + "/deep/er/and/deeper/leaf.bin", content_for("leaf", 70000));
    return dir;
}

} // namespace

class TestE2eJourneys : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();

    void new_image_edit_save_and_reopen_data();
    void new_image_edit_save_and_reopen();
    void foreign_image_edit_save_over_and_extract_data();
    void foreign_image_edit_save_over_and_extract();
    void keyboard_actions_reach_the_commands();
    void bootable_image_is_saved_without_its_boot_records();
    void awkward_foreign_image_opens_and_saves_with_every_name_whole();
    void plain_udf_only_and_large_images_save_unchanged_data();
    void plain_udf_only_and_large_images_save_unchanged();
    void files_dropped_from_the_desktop_are_saved();

private:
    QString fresh(const QString& name);
    // Checks what every reader sees in `iso` against the editor's tree.
    void check_image(const QString& iso, const TreeLines& tree, const QMap<QString, QByteArray>& contents,
                     const QString& volume, const QString& publisher, bool joliet, bool udf, bool rock_ridge);
    QTemporaryDir tmp_;
};

void TestE2eJourneys::initTestCase()
{
    QVERIFY(tmp_.isValid());
    // A temporary directory of our own, so that a save folder left behind is ours to see.
    QVERIFY(QDir().mkpath(tmp_.path() + "/tmp"));
    qputenv("TMPDIR", (tmp_.path() + "/tmp").toUtf8());
    QCOMPARE(QDir::tempPath(), tmp_.path() + "/tmp");
}

void TestE2eJourneys::cleanupTestCase()
{
    QCOMPARE(temp_leftovers(tmp_.path()), QStringList());
}

QString TestE2eJourneys::fresh(const QString& name)
{
    const QString dir = tmp_.path() + "/" + name;
    QDir(dir).removeRecursively();
    QDir().mkpath(dir);
    return dir;
}

void TestE2eJourneys::check_image(const QString& iso, const TreeLines& tree, const QMap<QString, QByteArray>& contents,
                                  const QString& volume, const QString& publisher, bool joliet, bool udf,
                                  bool rock_ridge)
{
    const Descriptor d = descriptor_of(iso);
    QCOMPARE(d.volume, volume);
    QCOMPARE(d.publisher, publisher);
    QCOMPARE(d.joliet, joliet);
    QCOMPARE(d.rock_ridge, rock_ridge);
    QCOMPARE(d.udf, udf);

    // Plain ISO 9660: one entry per entry of the tree, each name within its characters.
    const QStringList plain = iso9660_paths(iso);
    QCOMPARE(plain.size(), tree.size());
    static const QRegularExpression d_name("^[A-Z0-9_]+(\\.[A-Z0-9_]*)?(;1)?$");
    for (const QString& path : plain) {
        for (const QString& part : path.split('/', Qt::SkipEmptyParts))
            QVERIFY2(d_name.match(part).hasMatch(), qPrintable(path));
    }

    // pycdlib's strict parser takes every descriptor and record, in each name space the image has.
    // Its bounds check of a second UDF partition map (the metadata partition of UDF 2.50 and
    // later) is wrong, so it refuses every UDF 2.60 image: images with UDF are left to 7z and udfinfo.
    if (!udf) {
        QMap<QString, QString> strict{{"iso", QString::number(tree.size())}};
        if (joliet)
            strict.insert("joliet", QString::number(tree.size()));
        if (rock_ridge)
            strict.insert("rr", QString::number(tree.size()));
        QCOMPARE(pycdlib_counts(iso), strict);
    }

    const QString out = iso + ".readers";
    if (rock_ridge) {
        QCOMPARE(rock_ridge_tree(iso), tree);
        QCOMPARE(extracted_by("xorriso", iso, out), contents);
    }
    if (joliet) {
        QCOMPARE(joliet_tree(iso), tree);
        QCOMPARE(extracted_by("iso", iso, out), contents);
    }
    if (udf) {
        QCOMPARE(udf_tree(iso), tree);
        QCOMPARE(extracted_by("udf", iso, out), contents);
    }
    QDir(out).removeRecursively();
}

void TestE2eJourneys::new_image_edit_save_and_reopen_data()
{
    QTest::addColumn<bool>("joliet");
    QTest::addColumn<bool>("udf");
    QTest::addColumn<bool>("rock_ridge");
    QTest::newRow("all extensions") << true << true << true;
    QTest::newRow("Joliet only") << true << false << false;
    QTest::newRow("UDF and Rock Ridge") << false << true << true;
}

void TestE2eJourneys::new_image_edit_save_and_reopen()
{
    QFETCH(bool, joliet);
    QFETCH(bool, udf);
    QFETCH(bool, rock_ridge);
    const QString dir = fresh(QString("new_%1%2%3").arg(joliet).arg(udf).arg(rock_ridge));
    Editor e;
    ProgressTitles progress;

    // New: identifiers typed in lower case come out upper case; extensions chosen.
    QVERIFY(press(e.window.createButton));
    IsoInfoWindow* props = properties_window();
    QVERIFY(props);
    type_into(props->volume_edit, "e2e volume_1");
    type_into(props->publisher_edit, "tessel e2e lab");
    QCOMPARE(props->volume_edit->text(), QString("E2E VOLUME_1"));
    set_checked(props->joliet_cb, joliet);
    set_checked(props->udf_cb, udf);
    set_checked(props->rock_ridge_cb, rock_ridge);
    QVERIFY(press(props->ok_button));
    QVERIFY(!properties_window());
    QVERIFY(e.root());
    QVERIFY2(e.status_texts().contains("Volume: E2E VOLUME_1  Publisher: TESSEL E2E LAB"),
             qPrintable(e.status_texts().join('|')));

    // Loose files, straight into the root.
    click_in_tree(e, e.root());
    const QStringList loose = make_loose_files(dir + "/loose");
    e.prompts->open_files("Select Files", loose);
    QVERIFY(press(e.window.addfileButton));
    QCOMPARE(e.root()->rowCount(), loose.size());
    QVERIFY(progress.titles.isEmpty());

    // A folder tree of more than 20 entries goes through the batch add ...
    const QString big = make_folder(dir + "/Project Tree", 4, 8); // 1 + 1 + 1 + 4 + 32 = 39 with itself
    e.prompts->directory("Select Folder", big);
    QVERIFY(press(e.window.addfolderButton));
    QCOMPARE(progress.titles, QStringList{"Adding Items"});
    QVERIFY(e.item("/Project Tree/sub3/file07.dat"));
    // ... a small one is added at once, here below a folder of the big one.
    click_in_tree(e, e.item("/Project Tree/sub1"));
    const QString small = make_folder(dir + "/small", 1, 2);
    e.prompts->directory("Select Folder", small);
    QVERIFY(press(e.window.addfolderButton));
    QCOMPARE(progress.titles.size(), 1);
    QVERIFY(e.item("/Project Tree/sub1/small/sub0/file01.dat"));

    // A folder made in the editor, with a file in it.
    click_in_tree(e, e.item("/Project Tree"));
    e.prompts->text("Create New Folder", "Made Here");
    QVERIFY(press(e.window.createfolderButton));
    click_in_tree(e, e.item("/Project Tree/Made Here"));
    const QString inside = dir + "/inside.cfg";
    write_file(inside, "key=value\n");
    e.prompts->open_files("Select Files", {inside});
    QVERIFY(press(e.window.addfileButton));
    QVERIFY(e.item("/Project Tree/Made Here/inside.cfg"));

    // Delete a file picked in the list and a folder picked in the tree.
    click_in_tree(e, e.root());
    click_in_list(e, {"plain.txt"});
    e.prompts->question("Confirm Delete", QMessageBox::Yes);
    QVERIFY(press(e.window.deleteButton));
    click_in_tree(e, e.item("/Project Tree/sub2"));
    e.prompts->question("Confirm Delete", QMessageBox::Yes);
    QVERIFY(press(e.window.deleteButton));
    QVERIFY2(e.prompts->ok(), qPrintable(e.prompts->report()));
    QVERIFY(!e.item("/plain.txt"));
    QVERIFY(!e.item("/Project Tree/sub2"));
    QVERIFY(e.modified());

    // Save As (a new image has no file yet): ".iso" is appended, the file read back.
    const TreeLines edited = e.tree_lines();
    const QMap<QString, QByteArray> contents = e.expected_contents();
    QVERIFY(edited.size() > 40);
    e.prompts->save_file("Save ISO Image", dir + "/made").information("Success");
    QVERIFY(press(e.window.saveButton));
    QVERIFY2(e.prompts->ok(), qPrintable(e.prompts->report()));
    const QString iso = dir + "/made.iso";
    QVERIFY(QFileInfo(iso).isFile());
    QCOMPARE(progress.titles.last(), QString("Saving ISO"));
    QVERIFY(!e.modified());
    QVERIFY(!e.window.saveButton->isEnabled());
    QCOMPARE(e.status_texts().value(0), QString("made.iso"));
    QCOMPARE(e.tree_lines(), edited);
    QCOMPARE(e.root()->child(0)->data(ItemOriginRole).toString(), QString("original"));

    check_image(iso, edited, contents, "E2E VOLUME_1", "TESSEL E2E LAB", joliet, udf, rock_ridge);

    // Another window opens the file (more than 20 entries: the batch open) to the same tree.
    Editor other;
    other.prompts->open_file("Select ISO File", iso);
    QVERIFY(press(other.window.openButton));
    QVERIFY2(other.prompts->ok(), qPrintable(other.prompts->report()));
    QCOMPARE(progress.titles.last(), QString("Opening ISO"));
    QCOMPARE(other.tree_lines(), edited);
    QVERIFY(other.status_texts().contains("Volume: E2E VOLUME_1  Publisher: TESSEL E2E LAB"));
}

void TestE2eJourneys::foreign_image_edit_save_over_and_extract_data()
{
    QTest::addColumn<QString>("tool");
    QTest::addColumn<bool>("udf");
    QTest::newRow("xorriso -R -J") << "xorriso" << false;
    QTest::newRow("genisoimage -R -J -udf") << "genisoimage" << true;
}

void TestE2eJourneys::foreign_image_edit_save_over_and_extract()
{
    QFETCH(QString, tool);
    QFETCH(bool, udf);
    const QString dir = fresh("foreign_" + tool);
    const QString src = make_image_source(dir + "/src");
    const QString iso = dir + "/foreign.iso";
    if (tool == "xorriso")
        make_xorriso_image(src, iso, "FOREIGN_VOL", "SOMEONE ELSE");
    else
        make_genisoimage_image(src, iso, "FOREIGN_VOL", "SOMEONE ELSE");
    QVERIFY(QFileInfo(iso).isFile());

    Editor e;
    ProgressTitles progress;
    e.prompts->open_file("Select ISO File", iso);
    QVERIFY(press(e.window.openButton));
    QVERIFY2(e.prompts->ok(), qPrintable(e.prompts->report()));
    QCOMPARE(progress.titles, QStringList{"Opening ISO"});
    // The editor shows what the image's own reader shows.
    QCOMPARE(e.tree_lines(), rock_ridge_tree(iso));
    QCOMPARE(e.status_texts().value(0), QString("foreign.iso"));
    QVERIFY(e.status_texts().contains("Volume: FOREIGN_VOL  Publisher: SOMEONE ELSE"));
    QVERIFY2(e.status_texts().join('|').contains(udf ? "UDF" : "Rock Ridge"), qPrintable(e.status_texts().join('|')));
    QVERIFY(!e.window.saveButton->isEnabled());

    // Add two files into a folder of the image and a batch of 25 at the root.
    click_in_tree(e, e.item("/Docs/sub1"));
    const QStringList two{dir + "/add/new one.txt", dir + QString::fromUtf8("/add/nüe twö.bin")};
    for (const QString& p : two)
        write_file(p, content_for(p, 9000));
    e.prompts->open_files("Select Files", two);
    QVERIFY(press(e.window.addfileButton));
    click_in_tree(e, e.root());
    QStringList many;
    for (int i = 0; i < 25; ++i) {
        many << dir + QString("/many/item%1.log").arg(i, 2, 10, QChar('0'));
        write_file(many.last(), content_for(many.last(), 10 * i));
    }
    e.prompts->open_files("Select Files", many);
    QVERIFY(press(e.window.addfileButton));
    QCOMPARE(progress.titles.last(), QString("Adding Items"));
    QVERIFY(e.item("/item24.log"));

    // Delete an original file (Delete key in the list) and an original folder (toolbar).
    click_in_tree(e, e.item("/Docs"));
    click_in_list(e, {"top file.txt"});
    e.prompts->question("Confirm Delete", QMessageBox::Yes);
    QVERIFY(e.list()->hasFocus());
    QTest::keyClick(e.list(), Qt::Key_Delete);
    click_in_tree(e, e.item("/Docs/sub0"));
    e.prompts->question("Confirm Delete", QMessageBox::Yes);
    QVERIFY(press(e.window.deleteButton));
    QVERIFY2(e.prompts->ok(), qPrintable(e.prompts->report()));
    QVERIFY(!e.item("/Docs/top file.txt"));
    QVERIFY(!e.item("/Docs/sub0"));
    QVERIFY(e.modified());
    // Shift+Del in the list is the list's own removal: at once, without a question.
    click_in_tree(e, e.root());
    click_in_list(e, {"readme.md"});
    QTest::keyClick(e.list(), Qt::Key_Delete, Qt::ShiftModifier);
    QVERIFY2(e.prompts->ok(), qPrintable(e.prompts->report()));
    QVERIFY(!e.item("/readme.md"));

    // Save over the opened file.
    const TreeLines edited = e.tree_lines();
    const QMap<QString, QByteArray> contents = e.expected_contents(src);
    e.prompts->choice("Save Options", 0).information("Success");
    QVERIFY(press(e.window.saveButton));
    QVERIFY2(e.prompts->ok(), qPrintable(e.prompts->report()));
    QCOMPARE(e.tree_lines(), edited);
    QVERIFY(!e.modified());
    QCOMPARE(e.handler()->current_iso_path.value_or(QString()), iso);
    QCOMPARE(temp_leftovers(tmp_.path()), QStringList());
    // The identifiers and extensions of the opened image are kept.
    check_image(iso, edited, contents, "FOREIGN_VOL", "SOMEONE ELSE", true, udf, true);

    // Extract a folder picked in the list (the views select one row at a time).
    click_in_tree(e, e.item("/Docs"));
    click_in_list(e, {"sub1"});
    QCOMPARE(e.list()->selectionModel()->selectedIndexes().size(), 1);
    const QString out = dir + "/extracted";
    QDir().mkpath(out);
    e.prompts->directory("Select Extract Directory", out);
    QVERIFY(press(e.window.extractButton));
    QTRY_VERIFY_WITH_TIMEOUT(e.handler()->extract_thread == nullptr, 60000);
    QVERIFY2(e.prompts->ok(), qPrintable(e.prompts->report()));
    QMap<QString, QByteArray> expected;
    for (auto it = contents.cbegin(); it != contents.cend(); ++it) {
        if (it.key() == "/Docs/sub1" || it.key().startsWith("/Docs/sub1/"))
            expected.insert(it.key().mid(5), it.value()); // below the list's folder
    }
    QCOMPARE(contents_of(out), expected);
    QVERIFY(expected.contains("/sub1/new one.txt"));
}

void TestE2eJourneys::keyboard_actions_reach_the_commands()
{
    // The shortcuts a user presses in the window: New, Properties, Save.
    Editor e;
    QTest::keySequence(&e.window, QKeySequence::New);
    IsoInfoWindow* props = properties_window();
    QVERIFY2(props, "Ctrl+N opened no properties window");
    QVERIFY(press(props->ok_button));
    QVERIFY(e.root());
    QTest::keySequence(&e.window, QKeySequence("Alt+Return"));
    props = properties_window();
    QVERIFY2(props, "Alt+Return opened no properties window");
    type_into(props->volume_edit, "by keys");
    QVERIFY(press(props->ok_button));
    QVERIFY(e.modified());
    const QString dir = fresh("keys");
    e.prompts->save_file("Save ISO Image", dir + "/keys.iso").information("Success");
    QTest::keySequence(&e.window, QKeySequence("Ctrl+Shift+S"));
    QVERIFY2(e.prompts->ok(), qPrintable(e.prompts->report()));
    QCOMPARE(descriptor_of(dir + "/keys.iso").volume, QString("BY KEYS"));
}

void TestE2eJourneys::bootable_image_is_saved_without_its_boot_records()
{
    const QString dir = fresh("boot");
    write_file(dir + "/src/boot/loader.img", content_for("loader", 4 * 2048));
    write_file(dir + "/src/readme.txt", "bootable\n");
    const QString iso = dir + "/boot.iso";
    run("xorriso", {"-as", "mkisofs", "-R", "-J", "-V", "BOOTABLE", "-b", "boot/loader.img", "-no-emul-boot",
                    "-boot-load-size", "4", "-o", iso, dir + "/src"});
    QVERIFY(run("xorriso", {"-indev", "stdio:" + iso, "-report_el_torito", "plain"}).contains("El Torito boot img"));
    const QByteArray before = sha_of(iso);

    Editor e;
    e.prompts->open_file("Select ISO File", iso);
    QVERIFY(press(e.window.openButton));
    click_in_tree(e, e.root());
    e.prompts->text("Create New Folder", "extra");
    QVERIFY(press(e.window.createfolderButton));
    // The user is told before anything is replaced; No keeps the file as it was.
    e.prompts->choice("Save Options", 0).warning("Boot Records Will Be Lost", QMessageBox::No);
    QVERIFY(press(e.window.saveButton));
    QVERIFY2(e.prompts->ok(), qPrintable(e.prompts->report()));
    QCOMPARE(sha_of(iso), before);
    QVERIFY(e.modified());
    // Yes: saved without the boot catalog, the loader kept as a plain file.
    e.prompts->choice("Save Options", 0).warning("Boot Records Will Be Lost", QMessageBox::Yes).information("Success");
    QVERIFY(press(e.window.saveButton));
    QVERIFY2(e.prompts->ok(), qPrintable(e.prompts->report()));
    QVERIFY(!run("xorriso", {"-indev", "stdio:" + iso, "-report_el_torito", "plain"}).contains("El Torito boot img"));
    QCOMPARE(rock_ridge_tree(iso), e.tree_lines());
    QCOMPARE(extracted_by("xorriso", iso, dir + "/back").value("/boot/loader.img"),
             sha_of(dir + "/src/boot/loader.img"));
    // Nothing left to warn about on the next save.
    click_in_tree(e, e.item("/extra"));
    e.prompts->question("Confirm Delete", QMessageBox::Yes);
    QVERIFY(press(e.window.deleteButton));
    e.prompts->choice("Save Options", 0).information("Success");
    QVERIFY(press(e.window.saveButton));
    QVERIFY2(e.prompts->ok(), qPrintable(e.prompts->report()));
}

// Regression: whole names were cut to their Joliet form, a Latin-1 name emptied its folder,
// links and backslash names made the save fail or vanish, unusable names went without a word.
void TestE2eJourneys::awkward_foreign_image_opens_and_saves_with_every_name_whole()
{
    const QString dir = fresh("awkward");
    const QString long_name = QString(106, 'L') + ".txt";
    const QString emoji = QString::fromUtf8("emoji \xF0\x9F\x98\x80 file.txt");
    write_file(dir + "/src/" + long_name, "long\n");
    write_file(dir + "/src/" + emoji, "emoji\n");
    write_file(dir + "/src/a\\b.txt", "backslash\n");
    write_file(dir + "/src/cafX.txt", "coffee\n");
    write_file(dir + "/src/qq", "dotdot\n");
    write_file(dir + "/src/sub/" + QString(251, 'm') + ".bin", "longest\n");
    QVERIFY(QFile::link("/etc/passwd", dir + "/src/link"));
    const QString iso = dir + "/awkward.iso";
    run("xorriso", {"-as", "mkisofs", "-R", "-J", "-o", iso, dir + "/src"});
    QFile f(iso);
    QVERIFY(f.open(QIODevice::ReadWrite));
    QByteArray bytes = f.readAll();
    // A Latin-1 Rock Ridge name, and one that no folder can hold.
    bytes.replace(QByteArray("NM\x0d\x01\x00"
                             "cafX.txt",
                             13),
                  QByteArray("NM\x0d\x01\x00"
                             "caf\xe9.txt",
                             13));
    bytes.replace(QByteArray("NM\x07\x01\x00qq", 7), QByteArray("NM\x07\x01\x00..", 7));
    f.seek(0);
    f.write(bytes);
    f.close();

    Editor e;
    e.prompts->open_file("Select ISO File", iso).warning("Entries Left Out");
    QVERIFY(press(e.window.openButton));
    QVERIFY2(e.prompts->ok(), qPrintable(e.prompts->report()));
    QCOMPARE(e.prompts->find("Entries Left Out")->text,
             QString("1 entry was left out because the name cannot be used on this system: '/..'."));
    const QString cafe = QString::fromUtf8("caf\xC3\xA9.txt");
    QVERIFY(e.item("/" + long_name) && e.item("/" + emoji) && e.item("/a\\b.txt") && e.item("/" + cafe));
    QVERIFY(!e.item("/link"));

    // Save As with no edits.
    const QString saved = dir + "/saved.iso";
    e.prompts->choice("Save Options", 1)
        .save_file("Save ISO Image As", saved)
        .warning("Content Will Be Lost", QMessageBox::Yes)
        .information("Success");
    QTest::keySequence(&e.window, QKeySequence("Ctrl+Shift+S"));
    QVERIFY2(e.prompts->ok(), qPrintable(e.prompts->report()));
    const QString losses = e.prompts->find("Content Will Be Lost")->text;
    QVERIFY2(losses.contains("1 symbolic link, device, FIFO or socket is not kept") && losses.contains("'/..'"),
             qPrintable(losses));
    QCOMPARE(rock_ridge_tree(saved), e.tree_lines());
    const auto back = extracted_by("xorriso", saved, dir + "/back");
    for (const QString& name : {long_name, emoji, QString("a\\b.txt"), "sub/" + QString(251, 'm') + ".bin"})
        QCOMPARE(back.value("/" + name), sha_of(dir + "/src/" + name));
    QCOMPARE(back.value("/" + cafe), sha_of(dir + "/src/cafX.txt"));
    QVERIFY(joliet_tree(saved).contains("f /" + cafe));
    QVERIFY(!iso9660_paths(saved).join('\n').contains("_1"));
}

void TestE2eJourneys::plain_udf_only_and_large_images_save_unchanged_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("plain ISO 9660 names lose their ;1") << "plain";
    QTest::newRow("UDF alone, no ISO 9660 descriptor") << "udf-only";
    QTest::newRow("read in the background, one name unusable") << "large";
}

void TestE2eJourneys::plain_udf_only_and_large_images_save_unchanged()
{
    QFETCH(QString, kind);
    const QString dir = fresh("everyday-" + kind);
    const QString iso = dir + "/in.iso";
    QStringList warnings;
    if (kind == "plain") {
        write_file(dir + "/src/readme.txt", "readme\n");
        write_file(dir + "/src/noext", "bare\n");
        write_file(dir + "/src/sub/inner.dat", "inner\n");
        run("genisoimage", {"-quiet", "-o", iso, dir + "/src"});
    } else if (kind == "udf-only") {
        run("truncate", {"-s", "8M", iso});
        run("mkudffs", {"--blocksize=2048", "--media-type=dvd", "--lvid=LOGICALVOL", "--vid=OTHERVID", iso});
    } else {
        for (int i = 0; i < 25; ++i)
            write_file(dir + "/src/f" + QString::number(i) + ".txt", content_for("f" + QString::number(i)));
        write_file(dir + "/src/qq", "dotdot\n");
        run("xorriso", {"-as", "mkisofs", "-R", "-o", iso, dir + "/src"});
        QFile f(iso);
        QVERIFY(f.open(QIODevice::ReadWrite));
        QByteArray bytes = f.readAll();
        bytes.replace(QByteArray("NM\x07\x01\x00qq", 7), QByteArray("NM\x07\x01\x00..", 7));
        f.seek(0);
        f.write(bytes);
        f.close();
        warnings << "Entries Left Out";
    }

    Editor e;
    e.prompts->open_file("Select ISO File", iso);
    for (const QString& w : warnings)
        e.prompts->warning(w);
    QVERIFY(press(e.window.openButton));
    QVERIFY2(e.prompts->ok(), qPrintable(e.prompts->report()));
    const TreeLines opened = e.tree_lines();
    if (kind == "plain")
        QCOMPARE(opened, (TreeLines{"d /SUB", "f /NOEXT", "f /README.TXT", "f /SUB/INNER.DAT"}));
    if (kind == "udf-only") {
        QVERIFY2(e.status_texts().join('|').contains("Volume: LOGICALVOL"), qPrintable(e.status_texts().join('|')));
        QVERIFY(!e.status_texts().join('|').contains("ISO9660"));
    }

    const QString saved = dir + "/saved.iso";
    e.prompts->choice("Save Options", 1).save_file("Save ISO Image As", saved);
    if (kind == "large")
        e.prompts->warning("Content Will Be Lost", QMessageBox::Yes);
    e.prompts->information("Success");
    e.activate();
    QTest::keySequence(&e.window, QKeySequence("Ctrl+Shift+S"));
    QVERIFY2(e.prompts->ok(), qPrintable(e.prompts->report()));
    QCOMPARE(e.tree_lines(), opened);
    QVERIFY(!iso9660_paths(saved).join('\n').contains("_1"));
    if (kind == "plain") {
        const auto back = extracted_by("iso", saved, dir + "/back");
        QCOMPARE(back.value("/README.TXT"), sha_of(dir + "/src/readme.txt"));
        QCOMPARE(back.value("/NOEXT"), sha_of(dir + "/src/noext"));
        QCOMPARE(back.value("/SUB/INNER.DAT"), sha_of(dir + "/src/sub/inner.dat"));
    } else if (kind == "udf-only") {
        QCOMPARE(descriptor_of(saved).volume, QString("LOGICALVOL"));
    } else {
        QCOMPARE(rock_ridge_tree(saved), opened);
        QCOMPARE(extracted_by("xorriso", saved, dir + "/back").value("/f7.txt"), sha_of(dir + "/src/f7.txt"));
    }
}

void TestE2eJourneys::files_dropped_from_the_desktop_are_saved()
{
    const QString dir = fresh("drop");
    const QString src = make_image_source(dir + "/src");
    const QString iso = make_xorriso_image(src, dir + "/drop.iso", "DROPS", "DROPPER");
    const QString loose = dir + "/desk/dropped note.txt";
    write_file(loose, content_for(loose, 777));
    const QString folder = make_folder(dir + "/desk/Dropped Folder", 3, 9);

    Editor e;
    e.prompts->open_file("Select ISO File", iso);
    QVERIFY(press(e.window.openButton));
    QStandardItem* docs = e.item("/Docs");
    QVERIFY(docs);
    // A file and a folder onto the folder row "Docs" of the tree; a file onto the list's empty area.
    QVERIFY(drop_on(e.tree(), docs->index(), {loose, folder}));
    click_in_tree(e, e.item("/deep"));
    const QString second = dir + "/desk/second.bin";
    write_file(second, content_for(second, 20000));
    QVERIFY(drop_on(e.list(), QModelIndex(), {second}));
    QVERIFY2(e.prompts->ok(), qPrintable(e.prompts->report()));
    QVERIFY(e.item("/Docs/dropped note.txt"));
    QVERIFY(e.item("/Docs/Dropped Folder/sub2/file08.dat"));
    QVERIFY(e.item("/deep/second.bin"));
    QVERIFY(e.modified());

    const TreeLines edited = e.tree_lines();
    const QMap<QString, QByteArray> contents = e.expected_contents(src);
    e.prompts->choice("Save Options", 0).information("Success");
    QVERIFY(press(e.window.saveButton));
    QVERIFY2(e.prompts->ok(), qPrintable(e.prompts->report()));
    QCOMPARE(e.tree_lines(), edited);
    check_image(iso, edited, contents, "DROPS", "DROPPER", true, false, true);
}

QTEST_MAIN(TestE2eJourneys)
#include "tst_e2e_journeys.moc"
