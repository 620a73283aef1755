#pragma once

#include <QString>

// The tool-tip texts the views show from ItemTipRole.
class ItemTips {
public:
    // "Directory" for a folder; else the suffix of the name as QFileInfo gives
    // it (README.TXT -> TXT, archive.tar.gz -> gz), or "File" when it is empty.
    static QString type_text(const QString& name, bool is_folder);

    // "Name: <name>\nType: <type>\nPath: <path>" for every item but the root.
    static QString entry_tip(const QString& name, bool is_folder, const QString& path);

    // The root's tip once the image's information is known: identifiers
    // trimmed, then "ISO9660" and, in this order, Joliet, UDF, Rock Ridge.
    static QString root_tip(const QString& volume_identifier, const QString& publisher_identifier, bool has_joliet,
                            bool has_udf, bool has_rock_ridge);

    // The root's tip while a batch open is still sending entries.
    static QString batch_root_tip();
};
