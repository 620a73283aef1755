#pragma once

#include <QMetaType>
#include <QString>

class ISOHandler;

// One batch open, built by the open command.
struct OpenInfo {
    QString iso_path;                   // the image file on the local disk
    ISOHandler* iso_handler = nullptr;  // the command handler's; shared, not owned
    // The main window's style and the tree view's icon provider: carried for
    // the command, never used on the worker thread.
    const void* style = nullptr;
    const void* icon_provider = nullptr;
};

Q_DECLARE_METATYPE(OpenInfo)
