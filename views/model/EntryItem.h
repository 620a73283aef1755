#pragma once

#include <QIcon>
#include <QStandardItem>
#include <QString>

// The item of one image entry (read or added). Its kind, origin and tool tip follow from the
// name, path and two flags given at creation, so they are answered when asked rather than kept
// as values: an image of 200,000 entries would hold 200,000 tip texts nobody reads. A value set
// later for one of these roles takes precedence, as with any item.
class EntryItem : public QStandardItem {
public:
    EntryItem(const QIcon& icon, const QString& name, bool is_folder, const QString& path, bool added);

    QVariant data(int role = Qt::UserRole + 1) const override;

private:
    QString name_; // shares the text's data; the tip keeps the creation-time name and path
    QString path_;
    bool folder_;
    bool added_;
};
