#pragma once

#include <filesystem>

// A new file beside `target` that takes its place in one step. Until
// commit() succeeds the target is untouched; if commit() is never reached or
// fails, the new file is removed again, so nothing stray stays beside it.
class ReplacementFile {
public:
    // Reserves the new file (created empty, exclusively); throws when the
    // target's folder does not allow it.
    explicit ReplacementFile(std::filesystem::path target);
    ~ReplacementFile();
    ReplacementFile(const ReplacementFile&) = delete;
    ReplacementFile& operator=(const ReplacementFile&) = delete;

    // The path to write the new content to.
    const std::filesystem::path& path() const { return path_; }
    // Gives the new file the target's permission bits (when the target
    // exists) and renames it over the target.
    void commit();

private:
    std::filesystem::path target_;
    std::filesystem::path path_;
    bool committed_ = false;
};
