#include "ExIconProvider.h"

#include "MacWorkspace.h"

#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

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

// A plain sheet with a folded corner, for a style and theme that have no file icon.
constexpr const char* own_file_svg =
    R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 32 32">)"
    R"(<path d="M7 2h13l7 7v21H7z" fill="#ffffff" stroke="#6b7280" stroke-width="1.5"/>)"
    R"(<path d="M20 2v7h7" fill="#e5e7eb" stroke="#6b7280" stroke-width="1.5"/></svg>)";

QIcon own_file_icon()
{
    QSvgRenderer renderer{QByteArray(own_file_svg)};
    QIcon icon;
    for (const int size : {16, 32}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        renderer.render(&painter);
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

QIcon generic_file_icon()
{
    const QIcon icon = QFileIconProvider().icon(QFileIconProvider::File);
    return icon.isNull() ? own_file_icon() : icon;
}

} // namespace

ExIconProvider::ExIconProvider(OSType platform) : platform_(platform)
{
}

QIcon ExIconProvider::icon(const QFileInfo& info) const
{
    if (platform_ != OSType::MACOS || info.exists()) {
        // A name that is not on the disk gets no icon of its own from the
        // platform; without one its row would be shorter than the others.
        const QIcon icon = QFileIconProvider::icon(info);
        return icon.isNull() ? generic_file_icon() : icon;
    }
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
