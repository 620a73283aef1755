#include "ScreenFit.h"

#include <QTest>

class TestScreenFit : public QObject {
    Q_OBJECT

private slots:
    void fitted_data();
    void fitted();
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

QTEST_MAIN(TestScreenFit)
#include "tst_screen_fit.moc"
