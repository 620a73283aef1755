#pragma once

#include <QByteArray>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include "LogSetup.h"

#include <filesystem>
#include <optional>

// Small real fixtures for the worker tests: local trees written on the fly
// and images made from them by xorriso, read back by xorriso as the oracle.
namespace fixtures {

inline bool write_file(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

inline QByteArray read_file(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline bool run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForFinished(60000)) {
        return false;
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        qWarning("%s failed: %s", qPrintable(program), process.readAll().constData());
        return false;
    }
    return true;
}

// An image with Rock Ridge and Joliet made from the folder `source`.
inline bool make_iso(const QString& source, const QString& iso, const QStringList& extra = {})
{
    QStringList arguments{"-as", "mkisofs", "-R", "-J", "-V", "TESTVOL", "-publisher", "TESTPUB"};
    arguments << extra << "-o" << iso << source;
    return run("xorriso", arguments);
}

// Every file of an image, relative path -> content; folders map to "<dir>".
inline QMap<QString, QByteArray> image_content(const QString& iso)
{
    QMap<QString, QByteArray> content;
    QTemporaryDir out;
    if (!run("xorriso", {"-osirrox", "on", "-indev", iso, "-extract", "/", out.path() + "/x"})) {
        content.insert("<unreadable>", QByteArray());
        return content;
    }
    const QDir base(out.path() + "/x");
    QDirIterator it(base.path(), QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info(path);
        content.insert(base.relativeFilePath(path), info.isDir() ? QByteArray("<dir>") : read_file(path));
    }
    return content;
}

// Names in `folder` (hidden ones included), sorted.
inline QStringList entries_of(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
}

// The log lines written since mark(), as "name - LEVEL - message" (the time
// stamp cut off). start() sends the process's log into `dir`.
class LogCapture {
public:
    bool start(const QString& dir)
    {
        const std::optional<std::filesystem::path> chosen = setup_logging_in(dir.toStdString());
        if (!chosen) {
            return false;
        }
        file_ = QString::fromStdString((*chosen / "app.log").string());
        return true;
    }
    void mark() { offset_ = QFileInfo(file_).size(); }
    QStringList lines() const
    {
        QFile file(file_);
        if (!file.open(QIODevice::ReadOnly) || !file.seek(offset_)) {
            return {};
        }
        QStringList result;
        for (const QString& line : QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts)) {
            // "2026-12-21 10:00:00 - " is 22 characters.
            result << (line.size() > 22 && line.at(4) == '-' && line.at(19) == ' ' ? line.mid(22) : line);
        }
        return result;
    }

private:
    QString file_;
    qint64 offset_ = 0;
};

}  // namespace fixtures
