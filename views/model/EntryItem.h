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
    QString name() const;

    // The creation-time name and path, which the tip keeps as a stored tip would. A name that
    // ends the path (the usual case) is not held twice: it is read from `name_start_` on.
    QString name_;
    QString path_;
    int name_start_ = 0;
    QIcon icon_;
    bool folder_;
    bool added_;
    bool name_in_path_ = false;
};
