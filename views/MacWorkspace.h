#pragma once

#include <QByteArray>
#include <QString>

// The platform's file-type icons of a macOS build. Our builds carry no AppKit
// binding, so the workspace reports itself unavailable and the icon provider
// falls back to Qt's generic file icon, as it does when AppKit is missing.
class MacWorkspace {
public:
    // Whether the workspace could be bound; asked once, when the icon
    // provider's component loads in a macOS build.
    static bool bind();
    // TIFF data of the workspace icon for a file type, `edge` pixels square.
    // Throws std::runtime_error when the workspace cannot answer.
    static QByteArray tiff_icon_for_file_type(const QString& ext, int edge);
};
