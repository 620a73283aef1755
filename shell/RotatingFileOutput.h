#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string_view>

// A log file that is rotated before a record would bring it to `max_bytes`:
// "app.log" becomes "app.log.1", older generations move up to
// "app.log.<backup_count>", and the oldest is deleted.
class RotatingFileOutput {
public:
    // Opens `path` for appending; throws std::system_error when it cannot.
    RotatingFileOutput(std::filesystem::path path, std::uintmax_t max_bytes, int backup_count);

    // Writes one formatted record and flushes. A failure is reported on
    // standard error and the record dropped; it never reaches the caller.
    void write(std::string_view record);

    const std::filesystem::path& path() const { return path_; }

private:
    struct FileCloser {
        void operator()(std::FILE* file) const { std::fclose(file); }
    };

    void open();
    void rotate();

    std::filesystem::path path_;
    std::uintmax_t max_bytes_;
    int backup_count_;
    std::unique_ptr<std::FILE, FileCloser> file_;
    std::uintmax_t size_ = 0;
    std::mutex mutex_;
};
