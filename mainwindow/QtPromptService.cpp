#include "QtPromptService.h"

#include <QAbstractButton>
#include <QDialog>
#include <QFontMetrics>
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
const QScreen* screen_of(const QMessageBox& box)
{
    return box.parentWidget() ? box.parentWidget()->screen() : QGuiApplication::primaryScreen();
}

// Qt's own limit for a box's width, less the room of its icon.
int text_room(const QScreen& screen)
{
    return std::min(screen.availableGeometry().width() - 480, 1000) - 100;
}

// A word wider than the box (a long name in quotes) cannot wrap: the label would cut it off at its
// edge, with whatever follows it on its line. Such a word is elided in the middle; a path wraps at
// its slashes, so only a part between two of them counts as a word.
QString elide_long_words(const QString& text, const QFontMetrics& metrics, int room)
{
    QStringList lines = text.split(QLatin1Char('\n'));
    for (QString& line : lines) {
        QStringList words = line.split(QLatin1Char(' '));
        for (QString& word : words) {
            QStringList parts = word.split(QLatin1Char('/'));
            for (QString& part : parts)
                if (metrics.horizontalAdvance(part) > room)
                    part = metrics.elidedText(part, Qt::ElideMiddle, room);
            word = parts.join(QLatin1Char('/'));
        }
        line = words.join(QLatin1Char(' '));
    }
    return lines.join(QLatin1Char('\n'));
}

// What a box needs besides its text: title bar, margins, buttons and the opened details area.
constexpr int height_beside_text = 300;

// A text taller than the screen leaves room for is cut to the lines that fit, each elided in the
// middle to one line (a long path keeps its start and its end); the details area, which scrolls,
// then holds the whole text. `details` goes there in any case, and beside it every line is one.
void fit_text_to_screen(QMessageBox& box, const QString& text, const QString& details)
{
    auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    const QScreen* screen = screen_of(box);
    QString whole = details;
    if (label && screen) {
        const QFontMetrics metrics = label->fontMetrics();
        const int room = text_room(*screen);
        const int fitting = std::max(
            4, (screen->availableGeometry().height() - height_beside_text) / std::max(1, metrics.lineSpacing()));
        const QStringList lines = text.split(QLatin1Char('\n'));
        int needed = 0;
        for (const QString& line : lines)
            needed += std::max(1, (metrics.horizontalAdvance(line) + room - 1) / room);
        // Beside a details area Qt sizes the box for its text unwrapped: a line wider than the
        // box would be cut off, so it is elided too.
        if (needed > fitting || (!details.isEmpty() && needed > lines.size())) {
            QStringList shown;
            for (const QString& line : lines) {
                if (shown.size() + 1 >= fitting) {
                    shown << QStringLiteral("... (Show Details for the rest)");
                    break;
                }
                shown << metrics.elidedText(line, Qt::ElideMiddle, room);
            }
            box.setText(shown.join(QLatin1Char('\n')));
            whole = details.isEmpty() ? text : text + QStringLiteral("\n\n") + details;
        } else if (const QString shown = elide_long_words(text, metrics, room); shown != text) {
            box.setText(shown);
            whole = details.isEmpty() ? text : text + QStringLiteral("\n\n") + details;
        }
    }
    if (!whole.isEmpty())
        box.setDetailedText(whole);
}

void widen_for_long_lines(QMessageBox& box, const QString& text)
{
    auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    const QScreen* screen = screen_of(box);
    if (!label || !screen)
        return;
    const int room = text_room(*screen);
    int longest = 0;
    for (const QString& line : text.split(QLatin1Char('\n')))
        longest = std::max(longest, label->fontMetrics().horizontalAdvance(line));
    if (longest > 500)
        label->setMinimumWidth(std::min(longest, room));
}

} // namespace

std::unique_ptr<QMessageBox> QtPromptService::message_box(QMessageBox::Icon icon, QWidget* parent, const QString& title,
                                                          const QString& text, QMessageBox::StandardButtons buttons,
                                                          QMessageBox::StandardButton default_button,
                                                          const QString& details)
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
    fit_text_to_screen(*box, text, details);
    widen_for_long_lines(*box, box->text());
    return box;
}

void QtPromptService::message_with_details(QMessageBox::Icon icon, QWidget* parent, const QString& title,
                                           const QString& text, const QString& details)
{
    const std::unique_ptr<QMessageBox> box =
        message_box(icon, parent, title, text, QMessageBox::Ok, QMessageBox::NoButton, details);
    box->exec();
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
