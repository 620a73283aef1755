#pragma once

#include <QIcon>
#include <QStandardItem>
#include <QString>

// The item of one image entry (read or added). Everything it shows and carries at creation
// (text, icon, path, kind, origin, tool tip) follows from a name, a path, an icon and two flags,
// so it is answered when asked rather than kept as a list of values: an image of 200,000
// entries would otherwise hold 200,000 value lists and tip texts. A value set later for any
// role takes precedence, as with any item.
class EntryItem : public QStandardItem {
public:
    EntryItem(const QIcon& icon, const QString& name, bool is_folder, const QString& path, bool added);

    QVariant data(int role = Qt::UserRole + 1) const override;
    void multiData(QModelRoleDataSpan roleDataSpan) const override;

private:
    QVariant derived(int role) const;

    QString name_; // the tip keeps the creation-time name and path, as a stored tip would
    QString path_;
    QIcon icon_;
    bool folder_;
    bool added_;
};
