#include "LocalTreeWalk.h"

#include "LocalPath.h"

#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>

namespace fs = std::filesystem;

namespace {

fs::path to_fs(const QString& path)
{
    return fs::path(QFile::encodeName(path).toStdString());
}

QString from_fs(const fs::path& path)
{
    return QFile::decodeName(QByteArray::fromStdString(path.string()));
}

bool is_separator(QChar c)
{
    return c == QLatin1Char('/') || (LocalPath::native_style() == PathStyle::Windows && c == QLatin1Char('\\'));
}

// The entries below `dir`: each one counts, and only real folders are
// entered (a link to a folder counts as one entry), so no link can make the
// walk endless.
int count_below(const QString& dir)
{
    QStringList entries;
    try {
        entries = LocalTreeWalk::list_folder(dir);
    } catch (const std::exception&) {
        // Counted as empty: the count only decides which road the add takes.
    }
    int count = 0;
    for (const QString& entry : entries) {
        count += 1;
        const QFileInfo info(entry);
        if (info.isDir() && !info.isSymLink())
            count += count_below(entry);
    }
    return count;
}

} // namespace

LocalTreeWalk::Kind LocalTreeWalk::kind_of(const QString& path)
{
    const QFileInfo info(path);
    if (info.isDir())
        return Kind::Folder;
    if (info.exists() && !info.isFile())
        return Kind::Other;
    return Kind::File;
}

QStringList LocalTreeWalk::list_folder(const QString& dir)
{
    QStringList entries;
    std::error_code ec;
    fs::directory_iterator it(to_fs(dir), ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec))
        entries << join(dir, from_fs(it->path().filename()));
    if (ec)
        throw std::runtime_error("Cannot list folder " + dir.toStdString() + ": " + ec.message());
    return entries;
}

QString LocalTreeWalk::join(const QString& dir, const QString& name)
{
    if (!dir.isEmpty() && is_separator(dir.back()))
        return dir + name;
    const QChar separator = LocalPath::native_style() == PathStyle::Windows ? QLatin1Char('\\') : QLatin1Char('/');
    return dir + separator + name;
}

int LocalTreeWalk::count_entries(const QString& path)
{
    return 1 + (QFileInfo(path).isDir() ? count_below(path) : 0);
}

bool LocalTreeWalk::enter(const QString& dir)
{
    struct stat st {};
    if (::stat(QFile::encodeName(dir).constData(), &st) != 0) {
        open_folders_.push_back({{}, false}); // nothing to tell it by: entered, as a missing path is
        return true;
    }
    const FolderId id{static_cast<unsigned long long>(st.st_dev), static_cast<unsigned long long>(st.st_ino)};
    if (!open_set_.insert(id).second)
        return false;
    open_folders_.push_back({id, true});
    return true;
}

void LocalTreeWalk::leave()
{
    if (open_folders_.empty())
        return;
    if (open_folders_.back().second)
        open_set_.erase(open_folders_.back().first);
    open_folders_.pop_back();
}
