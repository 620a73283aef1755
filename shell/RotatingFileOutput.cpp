/*
 * Appends log records to a file and keeps its size in memory, so the rotation check needs no file
 * system query. write() holds the mutex across open() and rotate(), which take no lock of their
 * own.
 */
#include "RotatingFileOutput.h"

#include <cerrno>
#include <iostream>
#include <string>
#include <system_error>

RotatingFileOutput::RotatingFileOutput(std::filesystem::path path, std::uintmax_t max_bytes, int backup_count)
    : path_(std::move(path)), max_bytes_(max_bytes), backup_count_(backup_count)
{
    open();
}

void RotatingFileOutput::open()
{
    file_.reset(std::fopen(path_.c_str(), "ab"));
    if (!file_)
        throw std::system_error(errno, std::generic_category(), "cannot open " + path_.string());
    // A size that cannot be read counts as 0 until the ftell after the next record corrects it.
    std::error_code ec;
    const auto size = std::filesystem::file_size(path_, ec);
    size_ = ec ? 0 : size;
}

void RotatingFileOutput::rotate()
{
    file_.reset();
    auto generation = [this](int n) { return std::filesystem::path(path_.string() + "." + std::to_string(n)); };
    std::error_code ec;
    if (backup_count_ > 0) {
        std::filesystem::remove(generation(backup_count_), ec);
        // Works from the highest number down so that no rename overwrites a generation still
        // needed. With three backups, .3 is deleted, .2 becomes .3, .1 becomes .2, and the live
        // file then becomes .1.
        for (int n = backup_count_ - 1; n >= 1; --n) {
            if (std::filesystem::exists(generation(n), ec))
                std::filesystem::rename(generation(n), generation(n + 1), ec);
        }
        std::filesystem::rename(path_, generation(1), ec);
        if (ec)
            std::cerr << "Log rotation failed: " << ec.message() << '\n';
    }
    open();
}

void RotatingFileOutput::write(std::string_view record)
{
    std::lock_guard lock(mutex_);
    try {
        // The file is closed here when an earlier rotation could not reopen it; each new record
        // tries again.
        if (!file_)
            open();
        // With a limit of 100 and a size of 90, a record of 10 bytes rotates first; a limit of 0
        // turns rotation off.
        if (max_bytes_ > 0 && size_ + record.size() >= max_bytes_)
            rotate();
        if (std::fwrite(record.data(), 1, record.size(), file_.get()) != record.size() ||
            std::fflush(file_.get()) != 0) {
            std::cerr << "Cannot write log record to " << path_.string() << '\n';
            std::clearerr(file_.get());
        }
        // The file's real end, also after a partial write.
        const long end = std::ftell(file_.get());
        size_ = end >= 0 ? static_cast<std::uintmax_t>(end) : size_ + record.size();
    } catch (const std::exception& e) {
        std::cerr << "Cannot write log record: " << e.what() << '\n';
    }
}
