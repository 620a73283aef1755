#include "ExIconProvider.h"

#include "MacWorkspace.h"

#include <QImage>
#include <QPixmap>

#include <exception>
#include <iostream>

namespace {

// Bound once, when the component loads, and only in a macOS build.
bool bind_workspace()
{
    if constexpr (OS != OSType::MACOS)
        return false;
    const bool bound = MacWorkspace::bind();
    if (!bound)
        std::cout << "warning: cannot import AppKit, using Qt native icon provider instead" << std::endl;
    return bound;
}

const bool workspace_bound = bind_workspace();

QIcon generic_file_icon()
{
    return QFileIconProvider().icon(QFileIconProvider::File);
}

} // namespace

ExIconProvider::ExIconProvider(OSType platform) : platform_(platform)
{
}

QIcon ExIconProvider::icon(const QFileInfo& info) const
{
    if (platform_ != OSType::MACOS || info.exists())
        return QFileIconProvider::icon(info);
    const QString key = extension_key(info);
    const auto found = ext_icon_cache.constFind(key);
    if (found != ext_icon_cache.constEnd())
        return *found;
    QIcon made = get_icon_for_extension(key);
    ext_icon_cache.insert(key, made);
    return made;
}

QString ExIconProvider::extension_key(const QFileInfo& info)
{
    const QString suffix = info.suffix();
    const qsizetype semicolon = suffix.indexOf(QLatin1Char(';'));
    return (semicolon < 0 ? suffix : suffix.left(semicolon)).toLower();
}

QIcon get_icon_for_extension(const QString& ext)
{
    if (ext.isEmpty())
        return generic_file_icon();
    if (OS == OSType::MACOS && workspace_bound) {
        try {
            const QByteArray tiff = MacWorkspace::tiff_icon_for_file_type(ext, 32);
            return QIcon(QPixmap::fromImage(QImage::fromData(tiff)));
        } catch (const std::exception& e) {
            std::cout << "warning: failed to get Cocoa icon, using Qt native icon instead: " << e.what() << std::endl;
        }
    }
    return generic_file_icon();
}
