#include "AboutWindow.h"
#include "HelpWindow.h"
#include "Predefined.h"

#include <QDesktopServices>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <memory>

namespace {
QString qstr(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QLabel* label_with(const QWidget& dialog, const QString& prefix)
{
    for (QLabel* label : dialog.findChildren<QLabel*>()) {
        if (label->text().startsWith(prefix))
            return label;
    }
    return nullptr;
}
} // namespace

// Stands in for the system's web browser.
class UrlCatcher : public QObject {
    Q_OBJECT

public:
    QList<QUrl> urls;

public slots:
    void open(const QUrl& url) { urls.append(url); }
};

class TestAboutWindow : public QObject {
    Q_OBJECT

private slots:
    void dialog_shape_and_texts()
    {
        QWidget main_window;
        AboutWindow w(&main_window);
        QCOMPARE(w.parentWidget(), &main_window);
        QCOMPARE(w.windowTitle(), QStringLiteral("About Tessel Vantor"));
        QCOMPARE(w.size(), QSize(500, 260));
        QCOMPARE(w.minimumSize(), w.maximumSize());
        QCOMPARE(w.windowModality(), Qt::WindowModal);
        QVERIFY(!w.windowFlags().testFlag(Qt::WindowContextHelpButtonHint));
        QCOMPARE(w.manual_button->text(), QStringLiteral("Open Manual"));
        QCOMPARE(w.close_button->text(), QStringLiteral("Close"));

        const QList<QLabel*> labels = w.findChildren<QLabel*>();
        const auto icon = std::find_if(labels.begin(), labels.end(), [](QLabel* l) { return l->pixmap().width() > 0; });
        QVERIFY2(icon != labels.end(), "the application icon is shown");
        QCOMPARE((*icon)->size(), QSize(64, 64));
        QCOMPARE((*icon)->pixmap().deviceIndependentSize().toSize(), QSize(64, 64));

        QVERIFY(label_with(w, QStringLiteral("Professional ISO Image Creation and Editing Tool")));
        QVERIFY(label_with(w, QStringLiteral("Tessel Vantor provides comprehensive support")));
        QLabel* version = label_with(w, QStringLiteral("Version: "));
        QVERIFY(version);
        QCOMPARE(version->text(), QStringLiteral("Version: ") + qstr(VERSION));
        QVERIFY(label_with(w, qstr(COPYRIGHT)));
        QCOMPARE(qstr(COPYRIGHT).count(u'\n'), 1);

        QLabel* website = label_with(w, QStringLiteral("\n<a href="));
        QVERIFY(website);
        QCOMPARE(website->text(), QStringLiteral("\n<a href=\"") + qstr(WEBSITE_WITH_PARAM) + QStringLiteral("\">")
                + qstr(WEBSITE) + QStringLiteral("</a>"));
        QVERIFY(website->openExternalLinks());
        QCOMPARE(website->textInteractionFlags(), Qt::TextBrowserInteraction);
    }

    void link_opens_the_address_with_the_version()
    {
        UrlCatcher browser;
        QDesktopServices::setUrlHandler(QStringLiteral("https"), &browser, "open");
        QDesktopServices::setUrlHandler(QStringLiteral("http"), &browser, "open");
        AboutWindow w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QLabel* website = label_with(w, QStringLiteral("\n<a href="));
        QVERIFY(website);
        const int text_width = website->fontMetrics().horizontalAdvance(qstr(WEBSITE));
        const QPoint on_link(website->contentsRect().left() + text_width / 2, website->height() / 2);
        QTest::mouseClick(website, Qt::LeftButton, {}, on_link);
        QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
        QDesktopServices::unsetUrlHandler(QStringLiteral("http"));

        QCOMPARE(browser.urls.size(), 1);
        QCOMPARE(browser.urls.front().toString(), qstr(WEBSITE_WITH_PARAM));
        QVERIFY(browser.urls.front().toString().endsWith(QStringLiteral("?source=app&version=") + qstr(VERSION)));
        QVERIFY(w.isVisible());
    }

    void close_accepts_and_escape_rejects_data()
    {
        QTest::addColumn<bool>("use_close_button");
        QTest::addColumn<int>("result");
        QTest::newRow("close button") << true << int(QDialog::Accepted);
        QTest::newRow("escape") << false << int(QDialog::Rejected);
    }

    void close_accepts_and_escape_rejects()
    {
        QFETCH(bool, use_close_button);
        QFETCH(int, result);
        QWidget main_window;
        main_window.show();
        AboutWindow w(&main_window);
        QTimer::singleShot(0, &w, [&] {
            if (use_close_button)
                w.close_button->click();
            else
                QTest::keyClick(&w, Qt::Key_Escape);
        });
        QCOMPARE(w.exec(), result);
        QVERIFY(!w.isVisible());
    }

    void open_manual_twice_raises_the_same_window()
    {
        QWidget main_window;
        main_window.show();
        AboutWindow w(&main_window);
        w.show();
        w.manual_button->click();
        QPointer<HelpWindow> first = HelpWindow::get_instance(nullptr);
        QVERIFY(first->isVisible());
        QCOMPARE(first->parentWidget(), &w);
        w.manual_button->click();
        QCOMPARE(HelpWindow::get_instance(nullptr), first.data());
        QVERIFY(w.isVisible());
        delete first.data();
    }

    // The manual was the dialog's child, so destroying the dialog took it down
    // and left the single-instance handle dangling.
    void manual_window_outlives_the_about_dialog()
    {
        QWidget main_window;
        main_window.show();
        auto about = std::make_unique<AboutWindow>(&main_window);
        QTimer::singleShot(0, about.get(), [&] {
            about->manual_button->click();
            about->close_button->click();
        });
        about->exec();
        QPointer<HelpWindow> manual = HelpWindow::get_instance(nullptr);
        QVERIFY(manual->isVisible());
        about.reset();

        QVERIFY(!manual.isNull());
        QVERIFY(manual->isVisible());
        QVERIFY(manual->isWindow());
        QCOMPARE(manual->parentWidget(), &main_window);
        QCOMPARE(HelpWindow::get_instance(nullptr), manual.data());
        manual->close();
        QVERIFY(HelpWindow::get_instance(nullptr) != manual.data());
    }

    // Quitting with the dialog and the manual both open tears the main window down first.
    void main_window_destroyed_with_dialog_and_manual_open()
    {
        auto main_window = std::make_unique<QWidget>();
        main_window->show();
        auto* about = new AboutWindow(main_window.get());
        about->show();
        about->manual_button->click();
        QPointer<HelpWindow> manual = HelpWindow::get_instance(nullptr);
        QVERIFY(manual->isVisible());
        main_window.reset();
        QVERIFY(manual.isNull());
        HelpWindow* fresh = HelpWindow::get_instance(nullptr);
        QVERIFY(fresh != nullptr);
        delete fresh;
    }
};

QTEST_MAIN(TestAboutWindow)
#include "tst_about_window.moc"
