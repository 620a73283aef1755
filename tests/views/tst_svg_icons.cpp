// The toolbar icon table: every entry in its one prescribed form, parsed
// and rendered; and the file-type icon provider's per-extension cache.
#include "ExIconProvider.h"
#include "SVGIcons.h"

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QSvgRenderer>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>

// The table tests take ICONS from three sides: its key list, the raw and parsed text of each entry
// with its rendered picture, and the script that generates it. The provider tests hand
// ExIconProvider a platform value, so both branches run on whichever system builds the tests, and
// then look straight into its cache.
class TestSvgIcons : public QObject {
    Q_OBJECT

private slots:
    void table_has_fifteen_keys_in_order();
    // Qt Test calls a slot ending in _data first to fill a table, then runs the slot of the same
    // name without the suffix once per row.
    void every_entry_has_the_one_form_data();
    void every_entry_has_the_one_form();
    void generated_table_is_up_to_date();

    void extension_key_data();
    void extension_key();
    void provider_outside_macos_keeps_no_cache();
    void provider_in_a_macos_build_caches_per_extension();
};

void TestSvgIcons::table_has_fifteen_keys_in_order()
{
    const QStringList expected{"new_iso", "open_iso", "save_iso",   "close_iso",     "edit_iso",
                               "extract", "add_file", "add_folder", "create_folder", "properties",
                               "delete",  "add",      "help",       "about",         "about_backup"};
    // Whole lists are compared, so a moved, renamed or extra key fails here even when the count
    // still fits.
    QCOMPARE(ICONS.keys(), expected);
    QCOMPARE(ICONS.size(), 15);
    for (const char* used : {"new_iso", "open_iso", "save_iso", "close_iso", "extract", "add_file", "add_folder",
                             "create_folder", "delete", "properties", "about"})
        QVERIFY2(ICONS.contains(used), used);
    // An unknown key gives an empty string, not an error, which is why the names above are tested
    // with contains().
    QVERIFY(ICONS.value("no_such_icon").isEmpty());
}

void TestSvgIcons::every_entry_has_the_one_form_data()
{
    QTest::addColumn<QString>("svg");
    QTest::addColumn<QString>("size");
    for (const auto& entry : ICONS) {
        // The length is passed explicitly, so the conversion does not depend on a zero byte after
        // the key.
        const QString key = QString::fromUtf8(entry.key.data(), qsizetype(entry.key.size()));
        const bool small = key == "about" || key == "about_backup";
        QTest::newRow(qPrintable(key)) << ICONS.value(entry.key) << (small ? "24px" : "40px");
    }
}

void TestSvgIcons::every_entry_has_the_one_form()
{
    QFETCH(QString, svg);
    QFETCH(QString, size);

    // These tests read the raw text because the XML parser would accept line breaks, a prolog or
    // gaps between tags without complaint.
    QVERIFY(!svg.contains('\n'));
    QVERIFY(!svg.startsWith("<?xml"));
    QVERIFY(!svg.contains("currentColor"));
    QVERIFY(!svg.contains(QRegularExpression(">\\s+<")));

    QXmlStreamReader xml(svg);
    QVERIFY(xml.readNextStartElement());
    QCOMPARE(xml.name(), QLatin1String("svg"));
    const QXmlStreamAttributes root = xml.attributes();
    QStringList names;
    for (const QXmlStreamAttribute& a : root)
        names << a.qualifiedName().toString();
    // The namespace declaration is reported apart from the attributes.
    QCOMPARE(names, QStringList({"height", "viewBox", "width", "fill"}));
    QCOMPARE(xml.namespaceDeclarations().size(), 1);
    QCOMPARE(xml.namespaceUri(), QLatin1String("http://www.w3.org/2000/svg"));
    // The parser forgets quoting, spacing and where the namespace stood, so the opening tag is
    // also compared as text, with the row's size in both places.
    QVERIFY(svg.startsWith("<svg xmlns=\"http://www.w3.org/2000/svg\" height=\"" + size +
                           "\" viewBox=\"0 -960 960 960\" width=\"" + size + "\" fill=\"#000000\">"));
    QCOMPARE(root.value("viewBox"), QLatin1String("0 -960 960 960"));
    QCOMPARE(root.value("fill"), QLatin1String("#000000"));
    QCOMPARE(root.value("height"), size);
    QCOMPARE(root.value("width"), size);

    QVERIFY(xml.readNextStartElement());
    QCOMPARE(xml.name(), QLatin1String("path"));
    QCOMPARE(xml.attributes().size(), 1);
    const QString d = xml.attributes().value("d").toString();
    QVERIFY(!d.isEmpty());
    // Moves to the end of the path element; the next read then looks for a sibling in the svg
    // element and not for a child of the path.
    xml.skipCurrentElement();
    QVERIFY(!xml.readNextStartElement()); // one path, nothing after it
    // readNextStartElement() also returns false on malformed XML, so this separates a proper end
    // from a parse error.
    QVERIFY(!xml.hasError());

    // Only move, line, horizontal, vertical, quadratic and close commands.
    const QString commands = QString(d).remove(QRegularExpression("[0-9.,\\s+-]"));
    QVERIFY2(!commands.contains(QRegularExpression("[^MmLlHhVvQqTtZz]")), qPrintable(commands));
    QVERIFY(commands.startsWith('M') || commands.startsWith('m'));
    // Every coordinate inside the view box.
    const QRegularExpression number("-?\\d+(\\.\\d+)?");
    int index = 0;
    for (auto it = number.globalMatch(d); it.hasNext(); ++index) {
        const double v = it.next().captured().toDouble();
        QVERIFY(v >= -960 && v <= 960);
    }

    QSvgRenderer renderer(svg.toUtf8());
    QVERIFY(renderer.isValid());
    QCOMPARE(renderer.viewBox(), QRect(0, -960, 960, 960));
    QImage image(96, 96, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels; without this fill the ink count below would mean
    // nothing.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    renderer.render(&painter, QRectF(0, 0, 96, 96));
    painter.end();
    int inked = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // Faint edge pixels from antialiasing are left out, both from the colour test and from
            // the count.
            if (c.alpha() > 128) {
                QVERIFY(c.red() < 40 && c.green() < 40 && c.blue() < 40); // plain black
                ++inked;
            }
        }
    // Of 9216 pixels, 461 to 5529 must be inked, which rules out an empty picture as well as a
    // filled square.
    const double coverage = double(inked) / (96 * 96);
    QVERIFY2(coverage > 0.05 && coverage < 0.6, qPrintable(QString::number(coverage)));
}

void TestSvgIcons::generated_table_is_up_to_date()
{
    const QString source = qEnvironmentVariable("TV_SOURCE_DIR");
    if (source.isEmpty() || QStandardPaths::findExecutable("python3").isEmpty())
        QSKIP("needs the source tree and python3");
    QProcess generator;
    generator.start("python3", {source + "/views/icons/make_icons.py", "--stdout"});
    // False when the script could not be started or runs longer than 30 seconds.
    QVERIFY(generator.waitForFinished(30000));
    QCOMPARE(generator.exitCode(), 0);
    QFile committed(source + "/views/SVGIcons.cpp");
    // Opened without text mode, so the comparison with the script's output is byte for byte, line
    // endings included.
    QVERIFY(committed.open(QIODevice::ReadOnly));
    QCOMPARE(generator.readAllStandardOutput(), committed.readAll());
}

void TestSvgIcons::extension_key_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("key");
    // The ";1" is dropped before the suffix is taken, and the key is in lower case: "README.TXT;1"
    // gives "txt".
    QTest::newRow("version cut") << "README.TXT;1"
                                 << "txt";
    QTest::newRow("last suffix") << "archive.tar.gz"
                                 << "gz";
    QTest::newRow("no dot") << "README"
                            << "";
    QTest::newRow("dot then version") << "FILE.;1"
                                      << "";
    QTest::newRow("trailing dot") << "FILE."
                                  << "";
}

void TestSvgIcons::extension_key()
{
    QFETCH(QString, name);
    QTEST(ExIconProvider::extension_key(QFileInfo(name)), "key");
}

void TestSvgIcons::provider_outside_macos_keeps_no_cache()
{
    ExIconProvider provider(OSType::WIN32);
    provider.icon(QFileInfo("NOT_ON_DISK.TXT;1"));
    // The running program is a file that surely exists, so both a missing and a present file are
    // tried.
    provider.icon(QFileInfo(QCoreApplication::applicationFilePath()));
    QVERIFY(provider.ext_icon_cache.isEmpty());
}

void TestSvgIcons::provider_in_a_macos_build_caches_per_extension()
{
    ExIconProvider provider(OSType::MACOS);
    provider.icon(QFileInfo("NOT_ON_DISK.TXT;1"));
    // Differs from the first name in stem and case but shares the key "txt", so the cache must
    // still hold one entry.
    provider.icon(QFileInfo("not_on_disk_either.txt;1"));
    QCOMPARE(provider.ext_icon_cache.keys(), QStringList{"txt"});
    provider.icon(QFileInfo("NO_SUFFIX"));
    // A null QString equals an empty one, so this finds the entry stored for names without a
    // suffix.
    QVERIFY(provider.ext_icon_cache.contains(QString()));
    QTemporaryDir dir;
    QFile local(dir.filePath("here.pdf"));
    QVERIFY(local.open(QIODevice::WriteOnly));
    local.close();
    provider.icon(QFileInfo(local.fileName())); // on the local disk: Qt's own icon
    QVERIFY(!provider.ext_icon_cache.contains("pdf"));
    QCOMPARE(provider.ext_icon_cache.size(), 2);
}

// Icons need a GUI application object, which QTEST_MAIN creates when the GUI modules are linked.
QTEST_MAIN(TestSvgIcons)
#include "tst_svg_icons.moc"
