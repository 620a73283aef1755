/*
 * Brings a path text into normal form and cuts out its last component. The style picks the Posix
 * or Windows routine; each sets the root or drive prefix aside, runs the other segments through
 * fold_segments and joins them again. A path that may end in a separator has to be normalized
 * before last_component, which returns an empty text for it.
 */
#include "LocalPath.h"

#include "Predefined.h"

#include <QStringList>

#include <algorithm>
#include <utility>

namespace {

// Drops "" and "." segments and lets ".." eat the segment before it. With a
// root, a ".." that has nothing before it is dropped; without one it stays.
QStringList fold_segments(const QStringList& parts, bool rooted)
{
    QStringList out;
    for (const QString& part : parts) {
        if (part.isEmpty() || part == QLatin1String("."))
            continue;
        if (part == QLatin1String("..")) {
            // A ".." that was kept must not be eaten by the next one: relative "../.." stays as it
            // is instead of folding to nothing.
            if (!out.isEmpty() && out.last() != QLatin1String("..")) {
                out.removeLast();
                continue;
            }
            if (rooted)
                continue;
        }
        out.append(part);
    }
    return out;
}

QString normalize_posix(const QString& path)
{
    // The split loses the leading "/" as an empty segment, so it is remembered here and put back
    // after the join: "/a/./b/../c/" gives "/a/c".
    const bool rooted = path.startsWith(QLatin1Char('/'));
    const QStringList parts = fold_segments(path.split(QLatin1Char('/')), rooted);
    QString joined = parts.join(QLatin1Char('/'));
    if (rooted)
        joined.prepend(QLatin1Char('/'));
    return joined.isEmpty() ? QStringLiteral(".") : joined;
}

// Splits "C:rest" into "C:" and "rest", and "\\host\share\rest" into
// "\\host\share" and "\rest"; anything else has no drive.
std::pair<QString, QString> split_drive(const QString& p)
{
    // A third backslash means there is no host name, so such a text is not read as a share.
    if (p.size() >= 2 && p.startsWith(QLatin1String("\\\\")) && (p.size() < 3 || p[2] != QLatin1Char('\\'))) {
        const qsizetype host_end = p.indexOf(QLatin1Char('\\'), 2);
        if (host_end < 0)
            return {QString(), p};
        qsizetype share_end = p.indexOf(QLatin1Char('\\'), host_end + 1);
        // An empty share name, as in "\\host\\x", is no share either.
        if (share_end == host_end + 1)
            return {QString(), p};
        // The share ends the text, so all of it is the prefix and nothing is left to fold.
        if (share_end < 0)
            share_end = p.size();
        return {p.left(share_end), p.mid(share_end)};
    }
    if (p.size() >= 2 && p[1] == QLatin1Char(':'))
        return {p.left(2), p.mid(2)};
    return {QString(), p};
}

QString normalize_windows(const QString& path)
{
    // Device paths are taken as they are.
    if (path.startsWith(QLatin1String("\\\\.\\")) || path.startsWith(QLatin1String("\\\\?\\")))
        return path;
    const QString p = QString(path).replace(QLatin1Char('/'), QLatin1Char('\\'));
    auto [prefix, rest] = split_drive(p);
    bool rooted = false;
    if (rest.startsWith(QLatin1Char('\\'))) {
        rooted = true;
        // Moved into the prefix because folding drops empty segments; "C:\a\..\b" gives "C:\b" and
        // "C:\" survives, while "C:a" stays relative to its drive.
        prefix += QLatin1Char('\\');
        while (rest.startsWith(QLatin1Char('\\')))
            rest.remove(0, 1);
    }
    const QStringList parts = fold_segments(rest.split(QLatin1Char('\\')), rooted);
    // Only a text with no prefix becomes "."; a bare "C:" remains "C:".
    if (prefix.isEmpty() && parts.isEmpty())
        return QStringLiteral(".");
    return prefix + parts.join(QLatin1Char('\\'));
}

} // namespace

PathStyle LocalPath::native_style()
{
    return OS == OSType::WIN32 ? PathStyle::Windows : PathStyle::Posix;
}

QString LocalPath::normalize(const QString& path, PathStyle style)
{
    return style == PathStyle::Windows ? normalize_windows(path) : normalize_posix(path);
}

QString LocalPath::last_component(const QString& path, PathStyle style)
{
    // No separator gives -1, and mid(0) then returns the whole text.
    qsizetype cut = path.lastIndexOf(QLatin1Char('/'));
    if (style == PathStyle::Windows)
        cut = std::max(cut, path.lastIndexOf(QLatin1Char('\\')));
    return path.mid(cut + 1);
}
