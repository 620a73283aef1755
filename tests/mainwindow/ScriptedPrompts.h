#pragma once

#include "PromptService.h"

#include <QDialog>
#include <QList>
#include <QString>
#include <QStringList>

#include <deque>
#include <functional>

// Answers the commands' prompts from a script, in order. A prompt that the
// script did not expect (another kind, another title, or none left) is
// recorded as a failure and answered as if the user had dismissed it.
class ScriptedPrompts final : public PromptService {
public:
    enum class Kind { Message, Choice, OpenFile, OpenFiles, SaveFile, Directory, Text, Dialog };

    // What a command showed.
    struct Shown {
        Kind kind;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        QString title;
        QString text;
        QMessageBox::StandardButtons buttons;
        QMessageBox::StandardButton default_button = QMessageBox::NoButton;
        QStringList choice_texts;
        int default_index = -1;
        int escape_index = -1;
        QString filter;
    };

    struct Expected {
        Kind kind;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        QString title;
        QMessageBox::StandardButton button = QMessageBox::NoButton;
        int index = -1;
        QStringList paths;
        bool ok = true;
        // Runs while the prompt is "open" (e.g. to act like a user in a dialog).
        std::function<void()> during;
    };

    ScriptedPrompts& message(QMessageBox::Icon icon, const QString& title,
                             QMessageBox::StandardButton answer = QMessageBox::Ok)
    {
        queue_.push_back({Kind::Message, icon, title, answer, -1, {}, true, {}});
        return *this;
    }
    ScriptedPrompts& question(const QString& title, QMessageBox::StandardButton answer)
    {
        return message(QMessageBox::Question, title, answer);
    }
    ScriptedPrompts& critical(const QString& title) { return message(QMessageBox::Critical, title); }
    ScriptedPrompts& warning(const QString& title, QMessageBox::StandardButton answer = QMessageBox::Ok)
    {
        return message(QMessageBox::Warning, title, answer);
    }
    ScriptedPrompts& information(const QString& title) { return message(QMessageBox::Information, title); }
    ScriptedPrompts& choice(const QString& title, int index)
    {
        queue_.push_back({Kind::Choice, QMessageBox::NoIcon, title, QMessageBox::NoButton, index, {}, true, {}});
        return *this;
    }
    // An empty path: the user cancelled the dialog.
    ScriptedPrompts& open_file(const QString& caption, const QString& path)
    {
        queue_.push_back({Kind::OpenFile, QMessageBox::NoIcon, caption, QMessageBox::NoButton, -1, {path}, true, {}});
        return *this;
    }
    ScriptedPrompts& open_files(const QString& caption, const QStringList& paths)
    {
        queue_.push_back({Kind::OpenFiles, QMessageBox::NoIcon, caption, QMessageBox::NoButton, -1, paths, true, {}});
        return *this;
    }
    ScriptedPrompts& save_file(const QString& caption, const QString& path)
    {
        queue_.push_back({Kind::SaveFile, QMessageBox::NoIcon, caption, QMessageBox::NoButton, -1, {path}, true, {}});
        return *this;
    }
    ScriptedPrompts& directory(const QString& caption, const QString& path)
    {
        queue_.push_back({Kind::Directory, QMessageBox::NoIcon, caption, QMessageBox::NoButton, -1, {path}, true, {}});
        return *this;
    }
    ScriptedPrompts& text(const QString& title, const QString& answer, bool ok = true)
    {
        queue_.push_back({Kind::Text, QMessageBox::NoIcon, title, QMessageBox::NoButton, -1, {answer}, ok, {}});
        return *this;
    }
    ScriptedPrompts& dialog(int result = QDialog::Rejected, std::function<void()> during = {})
    {
        queue_.push_back({Kind::Dialog, QMessageBox::NoIcon, QString(), QMessageBox::NoButton, result, {}, true,
                          std::move(during)});
        return *this;
    }

    // Everything the commands showed, in order.
    QList<Shown> shown;
    // Prompts nobody expected, and expectations that never came.
    QStringList failures() const
    {
        QStringList all = failures_;
        for (const Expected& e : queue_)
            all << "expected prompt never shown: " + e.title;
        return all;
    }
    bool ok() const { return failures().isEmpty(); }
    QString report() const { return failures().join("\n"); }
    // The last shown prompt of a kind and title, or nullptr.
    const Shown* find(const QString& title) const
    {
        for (auto it = shown.crbegin(); it != shown.crend(); ++it) {
            if (it->title == title)
                return &*it;
        }
        return nullptr;
    }
    void clear()
    {
        queue_.clear();
        failures_.clear();
        shown.clear();
    }

    // ---- PromptService ----
    QMessageBox::StandardButton message(QMessageBox::Icon icon, QWidget*, const QString& title, const QString& text,
                                        QMessageBox::StandardButtons buttons,
                                        QMessageBox::StandardButton default_button) override
    {
        Shown s{Kind::Message, icon, title, text, buttons, default_button, {}, -1, -1, {}};
        shown << s;
        const Expected* e = take(Kind::Message, title, text, icon);
        if (!e)
            return buttons.testFlag(QMessageBox::Cancel) ? QMessageBox::Cancel
                   : buttons.testFlag(QMessageBox::No)   ? QMessageBox::No
                                                         : QMessageBox::Ok;
        const auto answer = e->button;
        done();
        return answer;
    }
    int choose(QMessageBox::Icon icon, QWidget*, const QString& title, const QString& text,
               const QList<Choice>& choices, int default_index, int escape_index) override
    {
        Shown s{Kind::Choice, icon, title, text, {}, QMessageBox::NoButton, {}, default_index, escape_index, {}};
        for (const Choice& c : choices)
            s.choice_texts << c.text;
        shown << s;
        const Expected* e = take(Kind::Choice, title, text);
        if (!e)
            return escape_index;
        const int answer = e->index;
        done();
        return answer;
    }
    QString open_file_name(QWidget*, const QString& caption, const QString&, const QString& filter) override
    {
        return path_answer(Kind::OpenFile, caption, filter);
    }
    QStringList open_file_names(QWidget*, const QString& caption, const QString&, const QString& filter) override
    {
        shown << Shown{Kind::OpenFiles, QMessageBox::NoIcon, caption, {}, {}, QMessageBox::NoButton, {}, -1, -1, filter};
        const Expected* e = take(Kind::OpenFiles, caption, {});
        if (!e)
            return {};
        const QStringList answer = e->paths;
        done();
        return answer;
    }
    QString save_file_name(QWidget*, const QString& caption, const QString&, const QString& filter) override
    {
        return path_answer(Kind::SaveFile, caption, filter);
    }
    QString existing_directory(QWidget*, const QString& caption, const QString&, QFileDialog::Options) override
    {
        return path_answer(Kind::Directory, caption, {});
    }
    QString text(QWidget*, const QString& title, const QString& label, QLineEdit::EchoMode, const QString& preset,
                 bool* ok) override
    {
        shown << Shown{Kind::Text, QMessageBox::NoIcon, title, label, {}, QMessageBox::NoButton, {preset}, -1, -1, {}};
        const Expected* e = take(Kind::Text, title, label);
        if (!e) {
            if (ok)
                *ok = false;
            return {};
        }
        if (ok)
            *ok = e->ok;
        const QString answer = e->paths.value(0);
        done();
        return answer;
    }
    int exec_dialog(QDialog* dialog) override
    {
        shown << Shown{Kind::Dialog, QMessageBox::NoIcon, dialog->windowTitle(), {}, {}, QMessageBox::NoButton,
                       {}, -1, -1, {}};
        if (queue_.empty() || queue_.front().kind != Kind::Dialog) {
            failures_ << "unexpected dialog: " + dialog->windowTitle();
            return QDialog::Rejected;
        }
        Expected e = queue_.front();
        queue_.pop_front();
        dialog->show();
        if (e.during)
            e.during();
        dialog->done(e.index);
        return e.index;
    }

private:
    const Expected* take(Kind kind, const QString& title, const QString& text,
                         QMessageBox::Icon icon = QMessageBox::NoIcon)
    {
        if (queue_.empty() || queue_.front().kind != kind || queue_.front().title != title ||
            (kind == Kind::Message && queue_.front().icon != icon)) {
            failures_ << "unexpected prompt: '" + title + "': " + text;
            return nullptr;
        }
        current_ = queue_.front();
        queue_.pop_front();
        return &current_;
    }
    void done()
    {
        if (current_.during)
            current_.during();
    }
    QString path_answer(Kind kind, const QString& caption, const QString& filter)
    {
        shown << Shown{kind, QMessageBox::NoIcon, caption, {}, {}, QMessageBox::NoButton, {}, -1, -1, filter};
        const Expected* e = take(kind, caption, {});
        if (!e)
            return {};
        const QString answer = e->paths.value(0);
        done();
        return answer;
    }

    std::deque<Expected> queue_;
    Expected current_{};
    QStringList failures_;
};
