#include "QtPromptService.h"

#include <QAbstractButton>
#include <QDialog>
#include <QGuiApplication>
#include <QInputDialog>
#include <QLabel>
#include <QPushButton>
#include <QScreen>

#include <algorithm>

namespace {

// Qt lays a long text out in a box of at most 500 pixels, so that lines of a
// long path wrap two or three times and a list of them outgrows the screen.
// Such a box gets the width of its longest line, as far as the screen allows.
void widen_for_long_lines(QMessageBox& box, const QString& text)
{
    auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    const QScreen* screen = box.parentWidget() ? box.parentWidget()->screen() : QGuiApplication::primaryScreen();
    if (!label || !screen)
        return;
    // Qt's own limit for a box's width, less the room of its icon.
    const int room = std::min(screen->availableGeometry().width() - 480, 1000) - 100;
    int longest = 0;
    for (const QString& line : text.split(QLatin1Char('\n')))
        longest = std::max(longest, label->fontMetrics().horizontalAdvance(line));
    if (longest > 500)
        label->setMinimumWidth(std::min(longest, room));
}

} // namespace

std::unique_ptr<QMessageBox> QtPromptService::message_box(QMessageBox::Icon icon, QWidget* parent, const QString& title,
                                                          const QString& text, QMessageBox::StandardButtons buttons,
                                                          QMessageBox::StandardButton default_button)
{
    // As QMessageBox::warning and its siblings build their box.
    auto box = std::make_unique<QMessageBox>(icon, title, text, QMessageBox::NoButton, parent);
    for (uint mask = QMessageBox::FirstButton; mask <= QMessageBox::LastButton; mask <<= 1) {
        const auto button = static_cast<QMessageBox::StandardButton>(uint(buttons) & mask);
        if (button == QMessageBox::NoButton)
            continue;
        QPushButton* added = box->addButton(button);
        if (box->defaultButton())
            continue;
        if ((default_button == QMessageBox::NoButton && box->buttonRole(added) == QMessageBox::AcceptRole) ||
            button == default_button)
            box->setDefaultButton(added);
    }
    widen_for_long_lines(*box, text);
    return box;
}

QMessageBox::StandardButton QtPromptService::message(QMessageBox::Icon icon, QWidget* parent, const QString& title,
                                                     const QString& text, QMessageBox::StandardButtons buttons,
                                                     QMessageBox::StandardButton default_button)
{
    const std::unique_ptr<QMessageBox> box = message_box(icon, parent, title, text, buttons, default_button);
    if (box->exec() == -1)
        return QMessageBox::Cancel;
    return box->standardButton(box->clickedButton());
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
