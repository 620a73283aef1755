#include "ScreenFit.h"

#include <QDialog>
#include <QScreen>
#include <QTest>

#include <functional>
#include <memory>

using Maker = std::function<std::unique_ptr<QWidget>()>;
Q_DECLARE_METATYPE(Maker)

class TestScreenFit : public QObject {
    Q_OBJECT

private slots:
    void fitted_data();
    void fitted();
    void watched_windows_are_fitted_data();
    void watched_windows_are_fitted();
};

void TestScreenFit::fitted_data()
{
    QTest::addColumn<QRect>("frame");
    QTest::addColumn<QSize>("minimum");
    QTest::addColumn<QRect>("available");
    QTest::addColumn<QRect>("expected");
    const QRect wide(0, 0, 1366, 768);
    const QRect panel(0, 0, 1280, 770); // a 30-pixel panel below
    QTest::newRow("fits: kept") << QRect(100, 50, 480, 160) << QSize(480, 160) << wide << QRect(100, 50, 480, 160);
    QTest::newRow("manual below the bottom: moved up")
        << QRect(200, 215, 902, 725) << QSize(802, 625) << QRect(0, 0, 1440, 900) << QRect(200, 175, 902, 725);
    QTest::newRow("main window taller than the screen: shrunk")
        << QRect(0, 0, 1026, 794) << QSize(802, 626) << wide << QRect(0, 0, 1026, 768);
    QTest::newRow("taller than the area above a panel")
        << QRect(0, 10, 1026, 794) << QSize(802, 626) << panel << QRect(0, 0, 1026, 770);
    QTest::newRow("left of the screen: moved right")
        << QRect(-40, 100, 500, 260) << QSize(500, 260) << wide << QRect(0, 100, 500, 260);
    QTest::newRow("right of the screen: moved left")
        << QRect(1300, 100, 500, 260) << QSize(500, 260) << wide << QRect(866, 100, 500, 260);
    QTest::newRow("both ways too large: shrunk to the area")
        << QRect(-10, -10, 2000, 1000) << QSize(100, 100) << wide << wide;
    QTest::newRow("minimum larger than the area: top-left on it")
        << QRect(50, 50, 900, 900) << QSize(900, 900) << wide << QRect(50, 0, 900, 900);
    QTest::newRow("second screen to the right")
        << QRect(1300, 500, 900, 700) << QSize(800, 600) << QRect(1366, 0, 1280, 800) << QRect(1366, 100, 900, 700);
}

void TestScreenFit::fitted()
{
    QFETCH(QRect, frame);
    QFETCH(QSize, minimum);
    QFETCH(QRect, available);
    QFETCH(QRect, expected);
    QCOMPARE(ScreenFit::fitted(frame, minimum, available), expected);
}

// Each kind of top-level window the program shows, as the watcher meets it: plain windows (the main
// window, the manual) and dialogs (properties, progress, About).
void TestScreenFit::watched_windows_are_fitted_data()
{
    QTest::addColumn<Maker>("make");
    QTest::addColumn<QPoint>("placed_at"); // moved there by the program before showing; null: not placed
    const auto sized = [](std::unique_ptr<QWidget> window) {
        window->resize(3000, 2000);
        return window;
    };
    QTest::newRow("window larger than the screen")
        << Maker([=] { return sized(std::make_unique<QWidget>()); }) << QPoint();
    QTest::newRow("dialog larger than the screen")
        << Maker([=] { return sized(std::make_unique<QDialog>()); }) << QPoint();
    QTest::newRow("dialog placed off the screen") << Maker([] {
        auto dialog = std::make_unique<QDialog>();
        dialog->resize(300, 200);
        return dialog;
    }) << QPoint(5000, 4000);
}

void TestScreenFit::watched_windows_are_fitted()
{
    QFETCH(Maker, make);
    QFETCH(QPoint, placed_at);
    ScreenFit::watch_application();
    const std::unique_ptr<QWidget> window = make();
    if (!placed_at.isNull())
        window->move(placed_at);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    const QRect area = window->screen()->availableGeometry();
    QTRY_VERIFY2(area.contains(window->frameGeometry()), qPrintable(QString("%1,%2 %3x%4")
                                                                        .arg(window->frameGeometry().x())
                                                                        .arg(window->frameGeometry().y())
                                                                        .arg(window->frameGeometry().width())
                                                                        .arg(window->frameGeometry().height())));
}

QTEST_MAIN(TestScreenFit)
#include "tst_screen_fit.moc"
