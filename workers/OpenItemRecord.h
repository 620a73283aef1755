#pragma once

#include <QMetaType>
#include <QString>

// One entry of a batch open, sent by value to the GUI thread. Two shapes:
// the root record (is_root true, sent first) and one entry record per image
// entry (is_root false), always before the records of the entries below it.
struct OpenItemRecord {
    QString name;
    QString type;         // "folder" or "file"
    QString path;         // absolute image path; "///" for the root record
    QString parent_path;  // "///" directly below the root; empty for the root record
    bool is_dir = false;  // carried; the receiver goes by `type`
    bool is_root = false;

    static OpenItemRecord root()
    {
        return OpenItemRecord{
            QStringLiteral("ROOT"), QStringLiteral("folder"), QStringLiteral("///"), QString(), false, true};
    }

    friend bool operator==(const OpenItemRecord&, const OpenItemRecord&) = default;
};

Q_DECLARE_METATYPE(OpenItemRecord)
