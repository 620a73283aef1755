#include "MyMainWindow.h"
#include "EventsHandler.h"
#include "Predefined.h"
#include "Resources_rc.h"

#include <QSplitter>
#include <QtTest>

class MyMainWindowTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { load_resources_rc(); }

    void window_carries_form_with_fixed_panes_and_title()
    {
        MyMainWindow window;
        QVERIFY(window.splitter);
        QVERIFY(window.events_handler);
        QCOMPARE(window.splitter->count(), 2);
        QVERIFY(!window.splitter->isCollapsible(0));
        QVERIFY(!window.splitter->isCollapsible(1));
        window.resize(1024, 768);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QList<int> sizes = window.splitter->sizes();
        QVERIFY2(sizes.at(0) < sizes.at(1), "tree pane narrower than the list pane");
        QCOMPARE(window.windowTitle(), QStringLiteral("Tessel Vantor ") + QString::fromStdString(VERSION));
        QVERIFY(!window.windowIcon().isNull());
        QVERIFY(window.windowIcon().availableSizes().contains(QSize(256, 256)));

        window.events_handler->set_changes_state(true);
        QVERIFY(window.windowTitle().endsWith(QStringLiteral(" *")));
    }
};

QTEST_MAIN(MyMainWindowTest)
#include "MyMainWindowTest.moc"
