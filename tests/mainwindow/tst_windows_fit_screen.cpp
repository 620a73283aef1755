// Every window and box of the editor lies wholly within the screen's
// available area, on a real X server with a window manager (run through
// on_xvfb.sh at a given screen size) or on an offscreen screen of that size;
// the sizes the windows ask for stay where they fit.
#include "MainWindowFixture.h"

#include "AboutWindow.h"
#include "HelpWindow.h"
#include "QtPromptService.h"

#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>

#include <functional>
#include <optional>

namespace {

bool on_x_server()
{
    return QGuiApplication::platformName() == QLatin1String("xcb");
}

// The frame the window manager has put around `window`, as it says in _NET_FRAME_EXTENTS (Qt's
// own record of the frame can lag behind for good on a busy machine); none while it is unframed.
std::optional<QMargins> frame_margins(const QWidget* window)
{
    if (!on_x_server())
        return QMargins(window->geometry().left() - window->frameGeometry().left(),
                        window->geometry().top() - window->frameGeometry().top(),
                        window->frameGeometry().right() - window->geometry().right(),
                        window->frameGeometry().bottom() - window->geometry().bottom());
    QProcess xprop;
    xprop.start("xprop", {"-id", QString::number(window->winId()), "_NET_FRAME_EXTENTS"});
    if (!xprop.waitForFinished(5000))
        return std::nullopt;
    static const QRegularExpression extents("= (\\d+), (\\d+), (\\d+), (\\d+)"); // left, right, top, bottom
    const QRegularExpressionMatch m = extents.match(QString::fromUtf8(xprop.readAllStandardOutput()));
    if (!m.hasMatch())
        return std::nullopt;
    return QMargins(m.captured(1).toInt(), m.captured(3).toInt(), m.captured(2).toInt(), m.captured(4).toInt());
}

QRect frame_of(const QWidget* window)
{
    return window->geometry().marginsAdded(frame_margins(window).value_or(QMargins()));
}

QString describe(const QWidget* window)
{
    const QRect f = frame_of(window);
    const QRect a = window->screen()->availableGeometry();
    return QString("%1: frame %2,%3 %4x%5 on an area of %6,%7 %8x%9")
        .arg(window->windowTitle())
        .arg(f.x())
        .arg(f.y())
        .arg(f.width())
        .arg(f.height())
        .arg(a.x())
        .arg(a.y())
        .arg(a.width())
        .arg(a.height());
}

bool inside(const QWidget* window)
{
    return window->screen()->availableGeometry().contains(frame_of(window));
}

// Waits until the window manager has framed the window (on a real X server)
// and it has settled inside the area; then checks it stays there.
void check_fits(QWidget* window)
{
    QVERIFY2(QTest::qWaitForWindowExposed(window), qPrintable(window->windowTitle()));
    QVERIFY2(QTest::qWaitFor([window] { return frame_margins(window).has_value(); }, 10000),
             qPrintable("never framed: " + describe(window)));
    QTRY_VERIFY2_WITH_TIMEOUT(inside(window), qPrintable(describe(window)), 5000);
    QTest::qWait(300); // a late move by the window manager would show here
    QVERIFY2(inside(window), qPrintable(describe(window)));
}

} // namespace

class TestWindowsFitScreen : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void each_window_fits_data();
    void each_window_fits();
    void summary_box_closes_on_return();
    void word_wider_than_the_box_is_elided();

private:
    // Static, so that the captureless lambdas of the data rows can call it without a test object.
    static std::unique_ptr<QMessageBox> long_path_summary_box(QWidget& parent);
};

void TestWindowsFitScreen::initTestCase()
{
    const QString platform = QGuiApplication::platformName();
    // A skip in initTestCase skips all the tests of the class, not just this function.
    if (platform != QLatin1String("xcb") && platform != QLatin1String("offscreen"))
        QSKIP("needs an X server with a window manager (run through on_xvfb.sh) or the offscreen platform");
}

using Opener = std::function<QWidget*(TestWindow&)>;
// The test table stores its cells by meta type, so Opener has to be declared here before addColumn
// and QFETCH use it.
Q_DECLARE_METATYPE(Opener)

void TestWindowsFitScreen::each_window_fits_data()
{
    // The rows hold functions, not widgets: the table is filled before each_window_fits creates
    // its TestWindow, and each row needs a window of its own. The column names must match the
    // variable names in QFETCH.
    QTest::addColumn<Opener>("open");
    QTest::addColumn<QSize>("part_size"); // kept when it fits with its frame
    QTest::newRow("main window") << Opener([](TestWindow& w) -> QWidget* { return &w; }) << QSize(1024, 768);
    QTest::newRow("manual") << Opener([](TestWindow& w) -> QWidget* {
        w.events_handler->toolbar_help_click();
        return HelpWindow::get_instance(&w);
    }) << QSize(900, 700);
    QTest::newRow("properties") << Opener([](TestWindow& w) -> QWidget* {
        w.events_handler->toolbar_create_click();
        return fixture::properties_window();
    }) << QSize(450, 350);
    // No show() is called here, so start() has to make the window visible; otherwise check_fits
    // fails at its first wait.
    QTest::newRow("progress") << Opener([](TestWindow& w) -> QWidget* {
        auto* window = new ProgressWindow("Extracting Files", &w);
        window->start();
        return window;
    }) << QSize(480, 160);
    QTest::newRow("About") << Opener([](TestWindow& w) -> QWidget* {
        auto* about = new AboutWindow(&w);
        about->show();
        return about;
    }) << QSize(500, 260);
    // About stays open here and is the parent handed to get_instance, unlike in the "manual" row,
    // which passes the main window.
    QTest::newRow("manual from About") << Opener([](TestWindow& w) -> QWidget* {
        auto* about = new AboutWindow(&w);
        about->show();
        about->open_manual();
        return HelpWindow::get_instance(about);
    }) << QSize(900, 700);
    QTest::newRow("summary box of a failed extract") << Opener([](TestWindow& w) -> QWidget* {
        // With the empty entry as a blank line, the text comes to 5 + 20 + 1 = 26 lines. The
        // numbers are padded to four digits, so i = 7 gives F0007.TXT.
        QStringList lines{"Extraction completed.", "Total items: 100100", "Successfully extracted: 0",
                          "Failed items: D000, F0000.TXT, F0001.TXT, and 100080 more", ""};
        for (int i = 0; i < 20; ++i)
            lines << QString("Failed to extract F%1.TXT: filesystem error: cannot create directories: Not a "
                             "directory [/media/someone/USB STICK/backups/2026/december/extracted/D000]")
                         .arg(i, 4, 10, QChar('0'));
        lines << "and 100080 more failed items: the log lists them all";
        QMessageBox* box = QtPromptService::message_box(QMessageBox::Warning, &w, "Warning", lines.join('\n'),
                                                        QMessageBox::Ok, QMessageBox::NoButton)
                               .release();
        // release() has ended the unique_ptr's ownership, so the box deletes itself on close.
        // open() returns at once, whereas exec() would wait here for an answer and never hand the
        // box to the check.
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->open();
        return box;
    }) << QSize();
    QTest::newRow("summary box of an extract into a read-only folder at the end of a long path")
        << Opener([](TestWindow& w) -> QWidget* {
               QMessageBox* box = long_path_summary_box(w).release();
               box->setAttribute(Qt::WA_DeleteOnClose);
               box->open();
               return box;
           })
        << QSize();
}

// The extract summary of 20 failures, each naming a read-only target at the end of a 230-character path.
std::unique_ptr<QMessageBox> TestWindowsFitScreen::long_path_summary_box(QWidget& parent)
{
    QString target = "/media/someone/USB STICK";
    while (target.size() < 230)
        target += "/a folder with a long name";
    QStringList items, failures;
    for (int i = 0; i < 20; ++i) {
        items << QString("/boot/grub/x86_64-efi/module%1.mod").arg(i);
        failures << QString("Failed to extract %1: the target folder %2 is read-only").arg(items.last(), target);
    }
    const QString summary =
        "Extraction completed.\nTotal items: 400\nSuccessfully extracted: 380\nFailed items: " + items.join(", ") +
        ", and 0 more";
    return QtPromptService::message_box(QMessageBox::Warning, &parent, "Warning",
                                        summary + "\n\n" + failures.join('\n'), QMessageBox::Ok, QMessageBox::NoButton,
                                        failures.join('\n'));
}

void TestWindowsFitScreen::summary_box_closes_on_return()
{
    TestWindow w;
    w.show();
    // Declared after w and therefore destroyed before it; a parent that deletes its children first
    // would leave this pointer dangling. For the same reason WA_DeleteOnClose is not set: the box
    // is still queried after it has closed.
    const std::unique_ptr<QMessageBox> box = long_path_summary_box(w);
    box->open();
    QVERIFY(QTest::qWaitForWindowExposed(box.get()));
    QVERIFY(!box->detailedText().isEmpty()); // the whole text stays within reach
    // A box with detailed text also has a button that unfolds it. Return on that button would
    // leave the box open, so the next two checks show that the key reached Ok.
    QTest::keyClick(box.get(), Qt::Key_Return);
    QTRY_VERIFY(!box->isVisible());
    QCOMPARE(box->standardButton(box->clickedButton()), QMessageBox::Ok);
}

// A name of 200 Latin-1 letters has no place to wrap: shown whole, the label cut it off at its edge
// with the end of the sentence. A long path wraps at its slashes and stays whole.
void TestWindowsFitScreen::word_wider_than_the_box_is_elided()
{
    TestWindow w;
    w.show();
    // The letter takes one byte in Latin-1 and two in UTF-8, so the 200 letters make 400 bytes
    // there, above the 255 in the message.
    const QString name = "'/" + QString(200, QChar(0xe9)) + "'.";
    const QString text = "1 name is stored in ISO 8859-1 and longer than 255 bytes in UTF-8: " + name +
                         " The saved image keeps such a name whole.";
    const std::unique_ptr<QMessageBox> box = QtPromptService::message_box(
        QMessageBox::Warning, &w, "Content Will Be Lost", text, QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    box->open();
    QVERIFY(QTest::qWaitForWindowExposed(box.get()));
    // This is the object name Qt gives the text label inside a QMessageBox; there is no public
    // accessor for the label.
    const auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    QVERIFY(label);
    // Splitting at blanks, slashes and line ends leaves the pieces that cannot wrap; each must fit
    // on one line of the label. The displayed text is split, not the text passed in.
    for (const QString& word : box->text().split(QRegularExpression("[ /\\n]")))
        QVERIFY2(label->fontMetrics().horizontalAdvance(word) <= label->width(), qPrintable(word));
    // The last letter, the closing quote and the next sentence must survive, so the cut has to lie
    // further forward in the name.
    QVERIFY(box->text().contains(QString(QChar(0xe9)) + "'. The saved image keeps such a name whole."));
    // No details were passed, yet the uncut text must be found there once the displayed one is
    // shortened.
    QCOMPARE(box->detailedText(), text);
    box->done(QMessageBox::No);

    // Starts at 34 characters and ends at 34 + 8 * 26 = 242, longer than the name above but with
    // short pieces between the slashes. The box is never opened, as only its texts are compared.
    QString path = "Location: /media/someone/USB STICK";
    while (path.size() < 230)
        path += "/a folder with a long name";
    const std::unique_ptr<QMessageBox> located =
        QtPromptService::message_box(QMessageBox::Information, &w, "Success", path, QMessageBox::Ok, QMessageBox::Ok);
    QCOMPARE(located->text(), path);
    QVERIFY(located->detailedText().isEmpty());
}

void TestWindowsFitScreen::each_window_fits()
{
    QFETCH(Opener, open);
    QFETCH(QSize, part_size);
    TestWindow w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    if (!QTest::qWaitFor([&w] { return frame_margins(&w).has_value(); }, 10000))
        QSKIP("no window manager frames the windows on this X server");
    check_fits(&w);
    QWidget* window = open(w);
    QVERIFY(window);
    check_fits(window);
    if (!part_size.isValid())
        return;
    const QRect area = window->screen()->availableGeometry();
    const QSize frame = frame_of(window).size() - window->geometry().size();
    if (part_size.width() + frame.width() <= area.width() && part_size.height() + frame.height() <= area.height())
        QCOMPARE(window->size(), part_size);
    else
        QVERIFY(window->size().width() <= part_size.width() && window->size().height() <= part_size.height());
    window->close();
}

QTEST_MAIN(TestWindowsFitScreen)
#include "tst_windows_fit_screen.moc"
