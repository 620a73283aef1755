#pragma once

#include <QString>
#include <QStringList>

// The failures of one long run as a person reads them: the first few kept
// word for word, the rest only counted, so that a run where every one of
// 100,000 items fails still ends in a summary that fits a window. The log
// holds every failure.
class FailedItemList {
public:
    static constexpr int shown_at_most = 20;

    void add(const QString& text)
    {
        if (shown_.size() < shown_at_most)
            shown_.append(text);
        ++count_;
    }
    bool isEmpty() const { return count_ == 0; }
    qsizetype count() const { return count_; }
    qsizetype not_shown() const { return count_ - shown_.size(); }
    const QStringList& shown() const { return shown_; }

    // The kept texts joined with `separator`; past the cap, `more` with the
    // number of the others in place of %1 after one more separator.
    QString joined(const QString& separator, const QString& more) const
    {
        QString text = shown_.join(separator);
        if (not_shown() > 0)
            text += separator + more.arg(not_shown());
        return text;
    }

private:
    QStringList shown_;
    qsizetype count_ = 0;
};
