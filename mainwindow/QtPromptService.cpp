#include "QtPromptService.h"

#include <QAbstractButton>
#include <QDialog>
#include <QInputDialog>
#include <QPushButton>

#include <algorithm>

QMessageBox::StandardButton QtPromptService::message(QMessageBox::Icon icon, QWidget* parent, const QString& title,
                                                     const QString& text, QMessageBox::StandardButtons buttons,
                                                     QMessageBox::StandardButton default_button)
{
    switch (icon) {
    case QMessageBox::Question:
        return QMessageBox::question(parent, title, text, buttons, default_button);
    case QMessageBox::Warning:
        return QMessageBox::warning(parent, title, text, buttons, default_button);
    case QMessageBox::Critical:
        return QMessageBox::critical(parent, title, text, buttons, default_button);
    default:
        return QMessageBox::information(parent, title, text, buttons, default_button);
    }
}

int QtPromptService::choose(QMessageBox::Icon icon, QWidget* parent, const QString& title, const QString& text,
                            const QList<Choice>& choices, int default_index, int escape_index)
{
    QMessageBox box(icon, title, text, QMessageBox::NoButton, parent);
    QList<QPushButton*> buttons;
    for (const Choice& choice : choices)
        buttons.append(box.addButton(choice.text, choice.role));
    if (default_index >= 0 && default_index < buttons.size())
        box.setDefaultButton(buttons[default_index]);
    if (escape_index >= 0 && escape_index < buttons.size())
        box.setEscapeButton(buttons[escape_index]);
    box.exec();
    const int clicked = buttons.indexOf(qobject_cast<QPushButton*>(box.clickedButton()));
    return clicked >= 0 ? clicked : escape_index;
}

QString QtPromptService::open_file_name(QWidget* parent, const QString& caption, const QString& dir,
                                        const QString& filter)
{
    return QFileDialog::getOpenFileName(parent, caption, dir, filter);
}

QStringList QtPromptService::open_file_names(QWidget* parent, const QString& caption, const QString& dir,
                                             const QString& filter)
{
    return QFileDialog::getOpenFileNames(parent, caption, dir, filter);
}

QString QtPromptService::save_file_name(QWidget* parent, const QString& caption, const QString& dir,
                                        const QString& filter)
{
    return QFileDialog::getSaveFileName(parent, caption, dir, filter);
}

QString QtPromptService::existing_directory(QWidget* parent, const QString& caption, const QString& dir,
                                            QFileDialog::Options options)
{
    return QFileDialog::getExistingDirectory(parent, caption, dir, options);
}

int QtPromptService::title_bar_width(const QWidget& window, const QString& title)
{
    // Beside the title the window manager puts the window's icon and its buttons.
    constexpr int frame_controls = 160;
    return window.fontMetrics().horizontalAdvance(title) + frame_controls;
}

QString QtPromptService::text(QWidget* parent, const QString& title, const QString& label, QLineEdit::EchoMode mode,
                              const QString& preset, bool* ok)
{
    QInputDialog dialog(parent);
    dialog.setWindowTitle(title);
    dialog.setLabelText(label);
    dialog.setTextEchoMode(mode);
    dialog.setTextValue(preset);
    // A small box would show its title cut short. Its layout sets its own
    // minimum size when shown, so the width is given as its size.
    const QSize hint = dialog.sizeHint();
    dialog.resize(std::max(hint.width(), title_bar_width(dialog, title)), hint.height());
    const bool accepted = dialog.exec() == QDialog::Accepted;
    if (ok)
        *ok = accepted;
    return accepted ? dialog.textValue() : QString();
}

int QtPromptService::exec_dialog(QDialog* dialog)
{
    return dialog->exec();
}
