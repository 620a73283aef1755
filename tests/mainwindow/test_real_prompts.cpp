// The program's own prompt service: Qt's real boxes and file dialogs, answered
// the way a user would, with their exact titles, texts, buttons and defaults.
#include "MainWindowFixture.h"

#include "QtPromptService.h"

#include <QAbstractButton>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

namespace {

// Answers the next modal window with `answer` once it is up.
void when_modal(std::function<void(QWidget*)> answer)
{
    auto* timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [timer, answer] {
        QWidget* modal = QApplication::activeModalWidget();
        // Progress windows close by themselves; wait for the prompt after them.
        if (!modal || !modal->isVisible() || qobject_cast<ProgressWindow*>(modal) || modal->property("answered").toBool())
            return;
        modal->setProperty("answered", true);
        timer->stop();
        timer->deleteLater();
        answer(modal);
    });
    timer->start(20);
}

QAbstractButton* button_with_text(QMessageBox* box, const QString& text)
{
    for (QAbstractButton* b : box->buttons()) {
        if (b->text().remove('&') == text)
            return b;
    }
    return nullptr;
}

}  // namespace

class TestRealPrompts : public QObject {
    Q_OBJECT
private slots:
    void new_save_as_and_reopen_through_qt_dialogs();
};

void TestRealPrompts::new_save_as_and_reopen_through_qt_dialogs()
{
    QTemporaryDir tmp;
    TestWindow w;
    w.events_handler->set_prompt_service(std::make_unique<QtPromptService>());
    w.show();

    w.events_handler->toolbar_create_click();
    IsoInfoWindow* win = fixture::properties_window();
    QVERIFY(win);
    win->ok_button->click();
    const QString local = tmp.path() + "/note.txt";
    fixture::write_file(local, "note\n");
    QVERIFY(w.treeView->add_to_tree(w.treeView->root_item, local));
    w.events_handler->set_changes_state(true);

    // No file yet: the save dialog comes at once; then the success box.
    const QString target = tmp.path() + "/real";
    QString dialog_title, success_text;
    when_modal([&](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        QVERIFY(dialog);
        dialog_title = dialog->windowTitle();
        // Typed as a user would: the whole path into the name field.
        auto* name_edit = dialog->findChild<QLineEdit*>("fileNameEdit");
        QVERIFY(name_edit);
        name_edit->setText(target);
        when_modal([&](QWidget* next) {
            auto* box = qobject_cast<QMessageBox*>(next);
            QVERIFY(box);
            success_text = box->windowTitle() + "|" + box->text();
            box->button(QMessageBox::Ok)->click();
        });
        static_cast<QDialog*>(dialog)->accept();
    });
    QVERIFY(w.events_handler->toolbar_save_click());
    QCOMPARE(dialog_title, QString("Save ISO Image"));
    QCOMPARE(success_text, "Success|ISO image has been saved successfully.\n\nLocation: " + target +
                               ".iso\n\nNote: You can continue editing the ISO image.");
    QVERIFY(QFileInfo::exists(target + ".iso"));

    // An opened image: the "Save Options" box, Enter picks "Save As...", Escape "Cancel".
    QString options;
    when_modal([&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        QVERIFY(box);
        options = box->windowTitle() + "|" + box->defaultButton()->text() + "|" + box->escapeButton()->text();
        QVERIFY(button_with_text(box, "Save"));
        QTest::keyClick(box, Qt::Key_Escape);
    });
    QVERIFY(!w.events_handler->toolbar_save_click());
    QCOMPARE(options, QString("Save Options|Save As...|Cancel"));

    // Unsaved changes before Open: the question defaults to Yes; Cancel stops.
    w.events_handler->set_changes_state(true);
    QString question;
    when_modal([&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        QVERIFY(box);
        question = box->windowTitle() + "|" + box->text() + "|" + QString::number(box->standardButton(box->defaultButton()));
        box->button(QMessageBox::Cancel)->click();
    });
    w.events_handler->toolbar_open_click();
    QCOMPARE(question, "Unsaved Changes|Current ISO file has unsaved changes.\nDo you want to save the changes?|" +
                           QString::number(QMessageBox::Yes));
    QCOMPARE(w.events_handler->current_iso_path.value_or(QString()), target + ".iso");
}

QTEST_MAIN(TestRealPrompts)
#include "test_real_prompts.moc"
