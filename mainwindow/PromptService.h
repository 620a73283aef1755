#pragma once

#include <QFileDialog>
#include <QLineEdit>
#include <QList>
#include <QMessageBox>
#include <QString>
#include <QStringList>

class QDialog;
class QWidget;

// Every question, message box and file dialog of the commands goes through
// this one interface, so that tests can answer them from a script. The
// program's implementation (QtPromptService) shows Qt's own boxes and dialogs.
class PromptService {
public:
    virtual ~PromptService() = default;

    // A standard message box (QMessageBox::question/warning/critical/information).
    // Returns the clicked button; the escape answer when the box is dismissed.
    virtual QMessageBox::StandardButton message(QMessageBox::Icon icon, QWidget* parent, const QString& title,
                                                const QString& text, QMessageBox::StandardButtons buttons,
                                                QMessageBox::StandardButton default_button) = 0;

    // An OK box whose `details` (a list, often long) the user may open below `text`, in an area
    // that scrolls. Without a box of that kind, `details` follows `text` after a blank line.
    virtual void message_with_details(QMessageBox::Icon icon, QWidget* parent, const QString& title,
                                      const QString& text, const QString& details)
    {
        message(icon, parent, title, details.isEmpty() ? text : text + QStringLiteral("\n\n") + details,
                QMessageBox::Ok, QMessageBox::NoButton);
    }

    // A box with buttons of its own, added in the given order. Returns the
    // index of the clicked button.
    struct Choice {
        QString text;
        QMessageBox::ButtonRole role;
    };
    virtual int choose(QMessageBox::Icon icon, QWidget* parent, const QString& title, const QString& text,
                       const QList<Choice>& choices, int default_index, int escape_index) = 0;

    // File and folder choosers; an empty result means the user cancelled.
    virtual QString open_file_name(QWidget* parent, const QString& caption, const QString& dir,
                                   const QString& filter) = 0;
    virtual QStringList open_file_names(QWidget* parent, const QString& caption, const QString& dir,
                                        const QString& filter) = 0;
    virtual QString save_file_name(QWidget* parent, const QString& caption, const QString& dir,
                                   const QString& filter) = 0;
    virtual QString existing_directory(QWidget* parent, const QString& caption, const QString& dir,
                                       QFileDialog::Options options) = 0;

    // QInputDialog::getText; `ok` tells whether the user confirmed.
    virtual QString text(QWidget* parent, const QString& title, const QString& label, QLineEdit::EchoMode mode,
                         const QString& preset, bool* ok) = 0;

    // Runs a modal dialog (About) and returns its result.
    virtual int exec_dialog(QDialog* dialog) = 0;

    // Shorthands for the standard boxes, with Qt's defaults.
    QMessageBox::StandardButton question(QWidget* parent, const QString& title, const QString& text,
                                         QMessageBox::StandardButtons buttons,
                                         QMessageBox::StandardButton default_button)
    {
        return message(QMessageBox::Question, parent, title, text, buttons, default_button);
    }
    QMessageBox::StandardButton critical(QWidget* parent, const QString& title, const QString& text)
    {
        return message(QMessageBox::Critical, parent, title, text, QMessageBox::Ok, QMessageBox::NoButton);
    }
    QMessageBox::StandardButton warning(QWidget* parent, const QString& title, const QString& text,
                                        QMessageBox::StandardButtons buttons = QMessageBox::Ok,
                                        QMessageBox::StandardButton default_button = QMessageBox::NoButton)
    {
        return message(QMessageBox::Warning, parent, title, text, buttons, default_button);
    }
    QMessageBox::StandardButton information(QWidget* parent, const QString& title, const QString& text)
    {
        return message(QMessageBox::Information, parent, title, text, QMessageBox::Ok, QMessageBox::NoButton);
    }
};
