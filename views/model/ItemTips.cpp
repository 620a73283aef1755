/*
 * Composes the tip texts as plain lines joined by "\n". An entry's tip takes its type line from
 * type_text, while the root has two texts of its own, one fixed and one filled from the image's
 * identifiers and format flags.
 */
#include "ItemTips.h"

#include <QFileInfo>
#include <QStringList>

QString ItemTips::type_text(const QString& name, bool is_folder)
{
    if (is_folder)
        return QStringLiteral("Directory");
    // Works on the name alone; a name with no dot, or with nothing after its last dot, falls to
    // "File".
    const QString suffix = QFileInfo(name).suffix();
    return suffix.isEmpty() ? QStringLiteral("File") : suffix;
}

QString ItemTips::entry_tip(const QString& name, bool is_folder, const QString& path)
{
    return QStringLiteral("Name: ") + name + QStringLiteral("\nType: ") + type_text(name, is_folder) +
           QStringLiteral("\nPath: ") + path;
}

QString ItemTips::root_tip(const QString& volume_identifier, const QString& publisher_identifier, bool has_joliet,
                           bool has_udf, bool has_rock_ridge)
{
    // ISO9660 is listed whatever the flags say; Joliet and Rock Ridge set give "ISO9660, Joliet,
    // Rock Ridge".
    QStringList formats{QStringLiteral("ISO9660")};
    if (has_joliet)
        formats << QStringLiteral("Joliet");
    if (has_udf)
        formats << QStringLiteral("UDF");
    if (has_rock_ridge)
        formats << QStringLiteral("Rock Ridge");
    return QStringLiteral("Volume Identifier: ") + volume_identifier.trimmed() +
           QStringLiteral("\nPublisher Identifier: ") + publisher_identifier.trimmed() + QStringLiteral("\nFormats: ") +
           formats.join(QStringLiteral(", "));
}

QString ItemTips::batch_root_tip()
{
    return QStringLiteral("Name: ROOT\nType: Directory\nPath: /");
}
