/*
 * Adjusts error texts: a prefix is left off where the detail already begins with "Failed to ", and
 * hint sections are cut away.
 */
#include "CommandErrorText.h"

#include <QStringList>

namespace CommandErrorText {

QString with_prefix(const QString& prefix, const QString& detail)
{
    if (detail.startsWith(QLatin1String("Failed to ")))
        return detail;
    return prefix + detail;
}

QString without_hints(const QString& message)
{
    static const QStringList heads{QStringLiteral("\n\nPossible solutions:"), QStringLiteral("\n\nPlease verify:")};
    QString text = message;
    for (const QString& head : heads) {
        // Everything from the heading to the end goes; a text without it stays whole.
        const qsizetype at = text.indexOf(head);
        if (at >= 0)
            text.truncate(at);
    }
    return text;
}

} // namespace CommandErrorText
