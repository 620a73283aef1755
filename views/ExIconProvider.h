#pragma once

#include "Predefined.h"

#include <QFileIconProvider>
#include <QHash>
#include <QIcon>
#include <QString>

// File-type icons for the image views. In a macOS build, entries that exist
// only inside the image (not on the local disk) get the workspace's icon for
// their extension, one per extension; everywhere else Qt's provider answers,
// and where it has no icon for a name the generic file icon stands in.
class ExIconProvider : public QFileIconProvider {
public:
    ExIconProvider() : ExIconProvider(OS) {}
    // For tests: behave as the build for `platform` would.
    explicit ExIconProvider(OSType platform);

    using QFileIconProvider::icon;
    QIcon icon(const QFileInfo& info) const override;

    // The cache key of an entry: its suffix before the first ";", lower-cased
    // (README.TXT;1 -> txt, archive.tar.gz -> gz, no dot -> "").
    static QString extension_key(const QFileInfo& info);

    // Extension -> icon; filled only in a macOS build; never emptied.
    mutable QHash<QString, QIcon> ext_icon_cache;

private:
    OSType platform_;
};

// The icon of a file extension (lower case, no dot): the workspace's icon in
// a macOS build where it is available, else the generic file icon.
QIcon get_icon_for_extension(const QString& ext);
