#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

#include <isolib/Record.h>

// What an extracted file or folder takes from its records, as tar and xorriso keep it: the
// permission bits of Rock Ridge or UDF (set-user-ID, set-group-ID and sticky dropped; through the
// umask unless run as root) and the modification time (Rock Ridge, UDF, else the record's date).
// Without permissions in the image the entry keeps the mode it was created with.
struct ExtractedMetadata {
    std::optional<std::uint32_t> permissions;
    std::optional<std::int64_t> modified; // unix seconds

    // The permission bits an extraction keeps: all of 0777 as root, else those the umask lets
    // through. Read anew at each call, once per extraction run.
    static std::uint32_t kept_bits();
    static ExtractedMetadata of(const isolib::Record& rec, std::uint32_t kept_bits);
    static ExtractedMetadata of(const isolib::Record& rec) { return of(rec, kept_bits()); }
    // Onto `path`, never through a symbolic link; throws std::filesystem::filesystem_error.
    void apply(const std::filesystem::path& path) const;
    // Onto the open file or folder `fd`; false with errno set when the system refuses.
    bool apply_to(int fd) const;
};
