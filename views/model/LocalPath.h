#pragma once

#include <QString>

// The separator rules a path text follows. Only the Windows build uses the
// drive/backslash rules; everywhere else "/" alone separates components and a
// backslash is an ordinary character of a name.
enum class PathStyle { Posix, Windows };

// Normal form of local paths, worked out on the text alone (no disk access),
// so that the same file dropped twice gets the same ItemPathRole.
class LocalPath {
public:
    // The style of the platform this program is built for.
    static PathStyle native_style();

    // Posix: repeated "/" collapse (a leading "//" too, it names nothing special
    // here), "." segments go, ".." removes the segment before it (at the root it
    // is dropped, at the start of a relative path it stays), a trailing "/" goes;
    // "" gives ".".
    // Windows: "/" becomes "\", a drive ("C:") or share ("\\host\share") prefix
    // is kept, and a trailing separator is kept only right after a drive.
    static QString normalize(const QString& path, PathStyle style);
    static QString normalize(const QString& path) { return normalize(path, native_style()); }

    // The last component of a path text (after its last separator of the style).
    static QString last_component(const QString& path, PathStyle style);
    static QString last_component(const QString& path) { return last_component(path, native_style()); }
};
