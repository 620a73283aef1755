#include "IsoInfoWindow.h"
#include "IsoPublisherValidator.h"
#include "IsoVolumeValidator.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <memory>

class TestIsoInfoWindow : public QObject {
    Q_OBJECT

private slots:
    void validators_data()
    {
        QTest::addColumn<int>("max_length");
        QTest::addColumn<QString>("input");
        QTest::addColumn<int>("state");
        QTest::addColumn<QString>("output");
        const int acceptable = QValidator::Acceptable;
        const int invalid = QValidator::Invalid;
        for (int n : {IsoVolumeValidator::MAX_LENGTH, IsoPublisherValidator::MAX_LENGTH}) {
            const QByteArray tag = n == 31 ? "volume " : "publisher ";
            QTest::newRow(tag + "empty") << n << QString() << acceptable << QString();
            QTest::newRow(tag + "full length") << n << QString(n, u'A') << acceptable << QString(n, u'A');
            QTest::newRow(tag + "one too long") << n << QString(n + 1, u'A') << invalid << QString(n + 1, u'A');
            QTest::newRow(tag + "one too long, small")
                << n << QString(n + 1, u'a') << invalid << QString(n + 1, u'a');
            QTest::newRow(tag + "small letters capitalised")
                << n << QStringLiteral("abc-1 x_y") << acceptable << QStringLiteral("ABC-1 X_Y");
            QTest::newRow(tag + "all allowed kinds")
                << n << QStringLiteral("Zz09-_ ") << acceptable << QStringLiteral("ZZ09-_ ");
            QTest::newRow(tag + "full stop") << n << QStringLiteral("abc.d") << invalid << QStringLiteral("abc.d");
            QTest::newRow(tag + "slash") << n << QStringLiteral("a/b") << invalid << QStringLiteral("a/b");
            QTest::newRow(tag + "accented") << n << QStringLiteral("caf\u00e9") << invalid
                                            << QStringLiteral("caf\u00e9");
            QTest::newRow(tag + "fullwidth letter") << n << QStringLiteral("\uff41") << invalid
                                                    << QStringLiteral("\uff41");
        }
    }

    void validators()
    {
        QFETCH(int, max_length);
        QFETCH(QString, input);
        QFETCH(int, state);
        QFETCH(QString, output);
        std::unique_ptr<QValidator> validator;
        if (max_length == IsoVolumeValidator::MAX_LENGTH)
            validator = std::make_unique<IsoVolumeValidator>();
        else
            validator = std::make_unique<IsoPublisherValidator>();
        for (int given : {0, 3}) {
            QString text = input;
            int pos = given;
            QCOMPARE(int(validator->validate(text, pos)), state);
            QCOMPARE(text, output);
            QCOMPARE(pos, given);
        }
    }

    void window_shape()
    {
        IsoInfoWindow w;
        QCOMPARE(w.windowTitle(), QStringLiteral("ISO Properties"));
        QCOMPARE(w.size(), QSize(450, 350));
        QCOMPARE(w.minimumSize(), w.maximumSize());
        // Qt adds title and system-menu hints to any button hint.
        const Qt::WindowFlags flags = w.windowFlags();
        QCOMPARE(flags & Qt::WindowType_Mask, Qt::Dialog);
        QVERIFY(flags.testFlag(Qt::WindowCloseButtonHint));
        QVERIFY(!(flags & (Qt::WindowMinMaxButtonsHint | Qt::WindowContextHelpButtonHint)));
        QCOMPARE(w.parentWidget(), nullptr);
        QCOMPARE(w.windowModality(), Qt::NonModal);
        QCOMPARE(w.volume_edit->maxLength(), 31);
        QCOMPARE(w.publisher_edit->maxLength(), 127);
        QVERIFY(qobject_cast<const IsoVolumeValidator*>(w.volume_edit->validator()));
        QVERIFY(qobject_cast<const IsoPublisherValidator*>(w.publisher_edit->validator()));
        QVERIFY(w.volume_edit->toolTip().startsWith(QStringLiteral("Maximum 31 characters\n")));
        QVERIFY(w.publisher_edit->toolTip().startsWith(QStringLiteral("Maximum 127 characters\n")));
        QVERIFY(w.iso9660_cb->isChecked());
        QVERIFY(!w.joliet_cb->isChecked() && !w.udf_cb->isChecked() && !w.rock_ridge_cb->isChecked());
        QVERIFY(w.ok_button->isDefault());
        QVERIFY(!w.isVisible());
    }

    void typing_upper_cases_in_place_data()
    {
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("cursor");
        QTest::newRow("small letter") << QStringLiteral("x") << QStringLiteral("AXB") << 2;
        QTest::newRow("two small letters") << QStringLiteral("xy") << QStringLiteral("AXYB") << 3;
        QTest::newRow("full stop refused") << QStringLiteral(".") << QStringLiteral("AB") << 1;
        QTest::newRow("accent refused") << QStringLiteral("\u00e9") << QStringLiteral("AB") << 1;
    }

    void typing_upper_cases_in_place()
    {
        QFETCH(QString, keys);
        QFETCH(QString, text);
        QFETCH(int, cursor);
        IsoInfoWindow w;
        w.show();
        for (QLineEdit* edit : {w.volume_edit, w.publisher_edit}) {
            edit->setText(QStringLiteral("AB"));
            edit->setFocus();
            edit->setCursorPosition(1);
            for (QChar c : keys) // keyClicks takes ASCII only
                QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_unknown, QString(c), Qt::NoModifier);
            QCOMPARE(edit->text(), text);
            QCOMPARE(edit->cursorPosition(), cursor);
        }
    }

    void typing_stops_at_the_limit()
    {
        IsoInfoWindow w;
        w.show();
        w.volume_edit->setText(QString(31, u'A'));
        QTest::keyClicks(w.volume_edit, QStringLiteral("b"));
        QCOMPARE(w.volume_edit->text(), QString(31, u'A'));
    }

    void presets_are_cut_and_upper_cased_data()
    {
        QTest::addColumn<QString>("preset");
        QTest::addColumn<QString>("volume");
        QTest::addColumn<QString>("publisher");
        const QString forty = QStringLiteral("abcdefghij").repeated(4);
        QTest::newRow("40 allowed") << forty << forty.left(31).toUpper() << forty.toUpper();
        QTest::newRow("200 allowed") << QString(200, u'q') << QString(31, u'Q') << QString(127, u'Q');
        QTest::newRow("full stop kept") << QStringLiteral("my.disc") << QStringLiteral("MY.DISC")
                                        << QStringLiteral("MY.DISC");
        QTest::newRow("empty") << QString() << QString() << QString();
    }

    void presets_are_cut_and_upper_cased()
    {
        QFETCH(QString, preset);
        QFETCH(QString, volume);
        QFETCH(QString, publisher);
        IsoInfoWindow w;
        w.volume_edit->setText(preset);
        w.publisher_edit->setText(preset);
        QCOMPARE(w.volume_edit->text(), volume);
        QCOMPARE(w.publisher_edit->text(), publisher);
    }

    void keys_in_the_edits_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("applied");
        QTest::addColumn<bool>("visible");
        QTest::newRow("return") << int(Qt::Key_Return) << 1 << true;
        QTest::newRow("enter") << int(Qt::Key_Enter) << 1 << true;
        QTest::newRow("escape") << int(Qt::Key_Escape) << 0 << false;
    }

    void keys_in_the_edits()
    {
        QFETCH(int, key);
        QFETCH(int, applied);
        QFETCH(bool, visible);
        for (bool publisher : {false, true}) {
            IsoInfoWindow w;
            QSignalSpy apply(w.ok_button, &QPushButton::clicked);
            w.show();
            QLineEdit* edit = publisher ? w.publisher_edit : w.volume_edit;
            edit->setFocus();
            QTest::keyClick(edit, Qt::Key(key));
            QCOMPARE(apply.count(), applied);
            QCOMPARE(w.isVisible(), visible);
        }
    }

    void cancel_closes_without_deleting()
    {
        IsoInfoWindow w;
        QSignalSpy apply(w.ok_button, &QPushButton::clicked);
        w.show();
        w.cancel_button->click();
        QVERIFY(!w.isVisible());
        QCOMPARE(apply.count(), 0);
        QVERIFY(!w.testAttribute(Qt::WA_DeleteOnClose));
    }

    void iso9660_box_cannot_be_changed()
    {
        IsoInfoWindow w;
        w.show();
        QVERIFY(!w.iso9660_cb->isEnabled());
        QTest::mouseClick(w.iso9660_cb, Qt::LeftButton);
        QVERIFY(w.iso9660_cb->isChecked());
        QTest::mouseClick(w.joliet_cb, Qt::LeftButton);
        QVERIFY(w.joliet_cb->isChecked());
    }
};

QTEST_MAIN(TestIsoInfoWindow)
#include "tst_iso_info_window.moc"
