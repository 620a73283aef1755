#include "ProgressWindow.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <functional>

using Action = std::function<void(ProgressWindow&)>;
Q_DECLARE_METATYPE(Action)

class TestProgressWindow : public QObject {
    Q_OBJECT

private slots:
    void window_is_fixed_modal_and_has_no_window_buttons()
    {
        QWidget parent;
        ProgressWindow w(QStringLiteral("Saving ISO"), &parent);
        QCOMPARE(w.windowTitle(), QStringLiteral("Saving ISO"));
        QCOMPARE(w.parentWidget(), &parent);
        QCOMPARE(w.size(), QSize(480, 160));
        QCOMPARE(w.minimumSize(), w.maximumSize());
        // Qt adds the system-menu hint to any title hint; no window button may appear.
        const Qt::WindowFlags flags = w.windowFlags();
        QCOMPARE(flags & ~Qt::WindowSystemMenuHint,
                 Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint);
        QVERIFY(!(flags & (Qt::WindowCloseButtonHint | Qt::WindowMinMaxButtonsHint | Qt::WindowContextHelpButtonHint)));
        QCOMPARE(w.windowModality(), Qt::ApplicationModal);
        QCOMPARE(w.operation_label->text(), QStringLiteral("Preparing..."));
        QCOMPARE(w.progress_bar->minimum(), 0);
        QCOMPARE(w.progress_bar->maximum(), 100);
        QCOMPARE(w.cancel_button->text(), QStringLiteral("Cancel"));
        QCOMPARE(w.cancel_button->width(), 80);
        QVERIFY(!w.isVisible());
    }

    void bar_never_shows_100_early_data()
    {
        QTest::addColumn<double>("progress");
        QTest::addColumn<int>("shown");
        QTest::newRow("zero") << 0.0 << 0;
        QTest::newRow("fraction truncated") << 42.7 << 42;
        QTest::newRow("99.95") << 99.95 << 99;
        QTest::newRow("99.99") << 99.99 << 99;
        QTest::newRow("100") << 100.0 << 100;
        QTest::newRow("above 100") << 150.0 << 100;
    }

    void bar_never_shows_100_early()
    {
        QFETCH(double, progress);
        QFETCH(int, shown);
        ProgressWindow w(QStringLiteral("Opening ISO"));
        w.start();
        emit w.progress_updated(progress, QStringLiteral("Loading items... (1/2)\nCurrent item: a"));
        QCOMPARE(w.progress_bar->value(), shown);
        QCOMPARE(w.operation_label->text(), QStringLiteral("Loading items... (1/2)\nCurrent item: a"));
        emit w.progress_updated(progress, QString());
        QCOMPARE(w.operation_label->text(), QString());
    }

    void start_resets_bar_and_shows_without_blocking()
    {
        ProgressWindow w(QStringLiteral("Adding Items"));
        emit w.progress_updated(55, QStringLiteral("x"));
        w.start();
        QCOMPARE(w.progress_bar->value(), 0);
        QVERIFY(w.isVisible());
    }

    // Each way the user can dismiss the window, run inside exec as the commands do.
    void user_dismissal_reports_once_before_closing_data()
    {
        QTest::addColumn<Action>("dismiss");
        QTest::newRow("cancel button") << Action([](ProgressWindow& w) { w.cancel_button->click(); });
        QTest::newRow("escape") << Action([](ProgressWindow& w) { QTest::keyClick(&w, Qt::Key_Escape); });
        QTest::newRow("window system close") << Action([](ProgressWindow& w) { w.windowHandle()->close(); });
        QTest::newRow("close request") << Action([](ProgressWindow& w) { w.close(); });
    }

    void user_dismissal_reports_once_before_closing()
    {
        QFETCH(Action, dismiss);
        ProgressWindow w(QStringLiteral("Extracting Files"));
        int cancelled = 0;
        bool visible_when_reported = false;
        bool finished_before_report = false;
        bool finished = false;
        connect(&w, &QDialog::finished, this, [&] { finished = true; });
        connect(&w, &ProgressWindow::operation_cancelled, this, [&] {
            ++cancelled;
            visible_when_reported = w.isVisible();
            finished_before_report = finished;
        });
        w.start();
        QTimer::singleShot(0, &w, [&] {
            dismiss(w);
            // Whatever the user tries next finds the window gone.
            w.cancel_button->click();
            QTest::keyClick(&w, Qt::Key_Escape);
        });
        const int result = w.exec();
        QCOMPARE(result, int(QDialog::Rejected));
        QCOMPARE(cancelled, 1);
        QVERIFY(visible_when_reported);
        QVERIFY(!finished_before_report);
        QVERIFY(finished);
        QVERIFY(!w.isVisible());
        QVERIFY(!w.cancel_button->isEnabled());
    }

    // Only Cancel, Escape and a close request end the run; Return and Enter do not,
    // whether the window or its focused button gets them.
    void return_keys_do_not_cancel_data()
    {
        QTest::addColumn<bool>("to_button");
        QTest::addColumn<int>("key");
        QTest::newRow("return to window") << false << int(Qt::Key_Return);
        QTest::newRow("enter to window") << false << int(Qt::Key_Enter);
        QTest::newRow("return to focused cancel") << true << int(Qt::Key_Return);
        QTest::newRow("enter to focused cancel") << true << int(Qt::Key_Enter);
    }

    void return_keys_do_not_cancel()
    {
        QFETCH(bool, to_button);
        QFETCH(int, key);
        ProgressWindow w(QStringLiteral("Saving ISO"));
        QSignalSpy cancelled(&w, &ProgressWindow::operation_cancelled);
        w.start();
        if (to_button)
            w.cancel_button->setFocus();
        QWidget* target = to_button ? static_cast<QWidget*>(w.cancel_button) : &w;
        QTest::keyClick(target, Qt::Key(key));
        QTest::keyClick(target, Qt::Key(key), Qt::KeypadModifier);
        QCOMPARE(cancelled.count(), 0);
        QVERIFY(w.isVisible());
        QVERIFY(w.cancel_button->isEnabled());
        w.cancel_button->click();
        QCOMPARE(cancelled.count(), 1);
        QVERIFY(!w.isVisible());
    }

    void program_dismissal_reports_nothing_data()
    {
        QTest::addColumn<Action>("dismiss");
        QTest::addColumn<int>("result");
        QTest::newRow("operation_failed")
            << Action([](ProgressWindow& w) { emit w.operation_failed(QStringLiteral("Failed to extract a: x")); })
            << int(QDialog::Rejected);
        QTest::newRow("reject") << Action([](ProgressWindow& w) { w.reject(); }) << int(QDialog::Rejected);
        QTest::newRow("operation_completed")
            << Action([](ProgressWindow& w) { emit w.operation_completed(); }) << int(QDialog::Accepted);
        QTest::newRow("accept") << Action([](ProgressWindow& w) { w.accept(); }) << int(QDialog::Accepted);
    }

    void program_dismissal_reports_nothing()
    {
        QFETCH(Action, dismiss);
        QFETCH(int, result);
        ProgressWindow w(QStringLiteral("Saving ISO"));
        QSignalSpy cancelled(&w, &ProgressWindow::operation_cancelled);
        w.start();
        QTimer::singleShot(0, &w, [&] { dismiss(w); });
        QCOMPARE(w.exec(), result);
        QCOMPARE(cancelled.count(), 0);
        QVERIFY(!w.isVisible());
    }

    // A completion queued behind a failure must not flip the result or show the window again.
    void completion_after_failure_keeps_rejected_and_hidden()
    {
        ProgressWindow w(QStringLiteral("Extracting Files"));
        QSignalSpy finished(&w, &QDialog::finished);
        w.start();
        emit w.operation_failed(QStringLiteral("Failed to extract a: no space"));
        emit w.operation_completed();
        QCOMPARE(w.result(), int(QDialog::Rejected));
        QCOMPARE(finished.count(), 1);
        QVERIFY(!w.isVisible());
    }

    // A run that ended before exec was reached must not leave a modal window up.
    void exec_after_the_run_ended_returns_at_once()
    {
        ProgressWindow w(QStringLiteral("Opening ISO"));
        w.start();
        emit w.operation_completed();
        QTimer watchdog;
        watchdog.setSingleShot(true);
        connect(&watchdog, &QTimer::timeout, &w, [&] { w.hide(); }); // ends a stuck exec
        watchdog.start(2000);
        QCOMPARE(w.exec(), int(QDialog::Accepted));
        QVERIFY(watchdog.isActive());
        QVERIFY(!w.isVisible());
    }
};

QTEST_MAIN(TestProgressWindow)
#include "tst_progress_window.moc"
