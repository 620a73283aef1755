#pragma once

#include <QString>

#include <filesystem>
#include <string>

// The one place where the workers cross between the engine's std types and
// Qt's: texts are UTF-8 on the std side, paths go through std::filesystem.
namespace qtstd {

inline std::string to_std(const QString& text)
{
    return text.toStdString();
}
inline QString to_qt(const std::string& text)
{
    return QString::fromStdString(text);
}

inline std::filesystem::path to_path(const QString& path)
{
    return std::filesystem::path(reinterpret_cast<const char8_t*>(path.toUtf8().constData()));
}

inline QString to_qt(const std::filesystem::path& path)
{
    const std::u8string text = path.u8string();
    return QString::fromUtf8(reinterpret_cast<const char*>(text.data()), static_cast<qsizetype>(text.size()));
}

// The engine takes and gives local paths as UTF-8 texts.
inline std::string utf8_of(const std::filesystem::path& path)
{
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

inline std::filesystem::path utf8_path(const std::string& text)
{
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

} // namespace qtstd

#include "IsoListingNode.h"
#include "OpenItemRecord.h"

namespace qtstd {

// The record of one listing entry; `parent_path` is "///" directly below the root.
inline OpenItemRecord to_open_record(const IsoListingNode& node, const QString& parent_path)
{
    const std::string_view name = node.name();
    return OpenItemRecord{QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())),
                          node.is_dir ? QStringLiteral("folder") : QStringLiteral("file"),
                          to_qt(node.path),
                          parent_path,
                          node.is_dir,
                          false};
}

} // namespace qtstd
