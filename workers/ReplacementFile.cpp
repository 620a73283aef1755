#include "ReplacementFile.h"

#include "QtStd.h"

#include <QFile>
#include <QRandomGenerator>

#include <stdexcept>
#include <system_error>
#include <utility>

namespace fs = std::filesystem;

ReplacementFile::ReplacementFile(fs::path target) : target_(std::move(target))
{
    // Replace the file a link points to, not the link.
    std::error_code error;
    if (fs::is_symlink(target_, error)) {
        target_ = fs::weakly_canonical(target_);
    }
    const fs::path folder = target_.has_parent_path() ? target_.parent_path() : fs::path(".");
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString suffix = QString::number(QRandomGenerator::global()->generate64(), 36);
        // A short name of its own: a target name of the longest length still has one.
        const fs::path candidate = folder / qtstd::utf8_path(".tv-" + qtstd::to_std(suffix) + ".part");
        QFile file(qtstd::to_qt(candidate));
        // NewOnly creates exclusively, with the usual permissions for new files.
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            path_ = candidate;
            return;
        }
        if (file.exists()) {
            continue;
        }
        throw std::runtime_error("Cannot create a new file in " + qtstd::utf8_of(folder) + ": " +
                                 qtstd::to_std(file.errorString()));
    }
    throw std::runtime_error("Cannot create a new file in " + qtstd::utf8_of(folder));
}

ReplacementFile::~ReplacementFile()
{
    if (!committed_ && !path_.empty()) {
        std::error_code ignored;
        fs::remove(path_, ignored);
    }
}

void ReplacementFile::commit()
{
    std::error_code error;
    const fs::file_status target_status = fs::status(target_, error);
    if (!error && fs::is_regular_file(target_status)) {
        fs::permissions(path_, target_status.permissions(), fs::perm_options::replace);
    }
    fs::rename(path_, target_);
    committed_ = true;
}
