#include "HelpWindow.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QTest>
#include <QTextBrowser>
#include <QTextDocument>

#include <memory>

class TestHelpWindow : public QObject {
    Q_OBJECT

private slots:
    void first_request_makes_a_hidden_window_with_the_manual()
    {
        QWidget parent;
        HelpWindow* w = HelpWindow::get_instance(&parent);
        QVERIFY(w != nullptr);
        QVERIFY(!w->isVisible());
        QCOMPARE(w->parentWidget(), &parent);
        QVERIFY(w->isWindow());
        QCOMPARE(w->windowTitle(), QStringLiteral("Tessel Vantor Manual"));
        QCOMPARE(w->size(), QSize(900, 700));
        QCOMPARE(w->minimumSize(), QSize(800, 600));
        QVERIFY(w->browser->isReadOnly());
        QVERIFY(w->browser->openExternalLinks());

        // The build puts the manual beside every program in the output folder.
        const QString expected = QDir(QCoreApplication::applicationDirPath()).filePath("help/manual.html");
        QCOMPARE(QDir::fromNativeSeparators(HelpWindow::help_path()), expected);
        QVERIFY2(QFileInfo::exists(expected), qPrintable(expected));
        QCOMPARE(w->browser->source(), QUrl::fromLocalFile(HelpWindow::help_path()));
        QVERIFY(w->browser->document()->toPlainText().contains(QStringLiteral("Keyboard shortcuts")));
        w->resize(100, 100);
        QCOMPARE(w->size(), QSize(800, 600));
    }

    void visible_window_is_reused_and_new_parent_ignored()
    {
        QWidget first_parent;
        QWidget second_parent;
        HelpWindow* w = HelpWindow::get_instance(&first_parent);
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w));
        HelpWindow* again = HelpWindow::get_instance(&second_parent);
        QCOMPARE(again, w);
        QCOMPARE(again->parentWidget(), &first_parent);
        QVERIFY(again->isVisible());
        QVERIFY(QTest::qWaitForWindowActive(again));
    }

    void closed_window_is_replaced_with_the_new_parent()
    {
        QWidget first_parent;
        QWidget second_parent;
        HelpWindow* w = HelpWindow::get_instance(&first_parent);
        w->show();
        w->close();
        QVERIFY(!w->isVisible());
        QPointer<HelpWindow> old(w);
        HelpWindow* fresh = HelpWindow::get_instance(&second_parent);
        QVERIFY(fresh != w);
        QCOMPARE(fresh->parentWidget(), &second_parent);
        QVERIFY(!old.isNull()); // the old one stays hidden with its own parent
        QVERIFY(!old->isVisible());
    }

    void instance_never_dangles_after_its_parent_is_destroyed()
    {
        auto parent = std::make_unique<QWidget>();
        QPointer<HelpWindow> w = HelpWindow::get_instance(parent.get());
        w->show();
        parent.reset();
        QVERIFY(w.isNull());
        HelpWindow* fresh = HelpWindow::get_instance(nullptr);
        QVERIFY(fresh != nullptr);
        QVERIFY(!fresh->isVisible());
        QCOMPARE(fresh->windowTitle(), QStringLiteral("Tessel Vantor Manual"));
        delete fresh;
    }

    void release_moves_the_window_to_the_grandparent()
    {
        QWidget main_window;
        auto dialog = std::make_unique<QWidget>(&main_window, Qt::Dialog);
        HelpWindow* w = HelpWindow::get_instance(dialog.get());
        w->show();
        HelpWindow::release_from(dialog.get());
        dialog.reset();
        QCOMPARE(HelpWindow::get_instance(nullptr), w);
        QCOMPARE(w->parentWidget(), &main_window);
        QVERIFY(w->isVisible());
        QVERIFY(w->isWindow());
        delete w;
    }

    void release_leaves_a_closed_window_to_its_parent()
    {
        QWidget main_window;
        auto dialog = std::make_unique<QWidget>(&main_window, Qt::Dialog);
        QPointer<HelpWindow> w = HelpWindow::get_instance(dialog.get());
        w->show();
        w->close();
        HelpWindow::release_from(dialog.get());
        dialog.reset();
        QVERIFY(w.isNull());
        HelpWindow* fresh = HelpWindow::get_instance(&main_window);
        QVERIFY(fresh != nullptr);
        QCOMPARE(fresh->parentWidget(), &main_window);
    }
};

QTEST_MAIN(TestHelpWindow)
#include "tst_help_window.moc"
