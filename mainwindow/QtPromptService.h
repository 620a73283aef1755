#pragma once

#include "PromptService.h"

#include <memory>

// The program's prompts: Qt's own message boxes and dialogs.
class QtPromptService final : public PromptService {
public:
    QMessageBox::StandardButton message(QMessageBox::Icon icon, QWidget* parent, const QString& title,
                                        const QString& text, QMessageBox::StandardButtons buttons,
                                        QMessageBox::StandardButton default_button) override;
    void message_with_details(QMessageBox::Icon icon, QWidget* parent, const QString& title, const QString& text,
                              const QString& details) override;
    int choose(QMessageBox::Icon icon, QWidget* parent, const QString& title, const QString& text,
               const QList<Choice>& choices, int default_index, int escape_index) override;
    QString open_file_name(QWidget* parent, const QString& caption, const QString& dir, const QString& filter) override;
    QStringList open_file_names(QWidget* parent, const QString& caption, const QString& dir,
                                const QString& filter) override;
    QString save_file_name(QWidget* parent, const QString& caption, const QString& dir, const QString& filter) override;
    QString existing_directory(QWidget* parent, const QString& caption, const QString& dir,
                               QFileDialog::Options options) override;
    QString text(QWidget* parent, const QString& title, const QString& label, QLineEdit::EchoMode mode,
                 const QString& preset, bool* ok) override;
    int exec_dialog(QDialog* dialog) override;

    // The box `message` shows, before it is shown. A text too tall for the screen is cut to what
    // fits, its long lines elided in the middle; the whole text (or `details`, when given) then
    // lies in the box's scrolling details area.
    static std::unique_ptr<QMessageBox> message_box(QMessageBox::Icon icon, QWidget* parent, const QString& title,
                                                    const QString& text, QMessageBox::StandardButtons buttons,
                                                    QMessageBox::StandardButton default_button,
                                                    const QString& details = {});

    // The width `window` needs for its title bar to show `title` whole.
    static int title_bar_width(const QWidget& window, const QString& title);
};
