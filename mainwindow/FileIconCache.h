#pragma once

#include <QFileIconProvider>
#include <QFileInfo>
#include <QHash>
#include <QIcon>
#include <QString>

// The icon provider's file icons for the entries of one image, looked up once
// per kind of name. Entries read from an image do not exist on the local disk,
// so the provider can go only by the name; asking it again for every one of a
// large image's files costs seconds.
class FileIconCache {
public:
    explicit FileIconCache(const QFileIconProvider& provider) : provider_(provider) {}

    QIcon icon(const QString& name)
    {
        const QFileInfo info(name);
        const QString suffix = info.completeSuffix();
        // Names without a suffix (MAKEFILE, README) may have icons of their own.
        const QString key = (suffix.isEmpty() ? QStringLiteral("name:") + name : suffix).toLower();
        auto it = cache_.constFind(key);
        if (it != cache_.constEnd())
            return *it;
        const QIcon found = provider_.icon(info);
        cache_.insert(key, found);
        return found;
    }

private:
    const QFileIconProvider& provider_;
    QHash<QString, QIcon> cache_;
};
