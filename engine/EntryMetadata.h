#pragma once

#include <cstdint>
#include <optional>

#include <isolib/DirectoryRecord.h>
#include <isolib/Record.h>

namespace isolib {
class PyCdlib;
}

// What an opened image's records say of one entry besides its name and data: kept when a save
// copies the entry into a new image. Empty parts leave the new image's defaults.
struct EntryMetadata {
    std::optional<std::uint32_t> mode; // POSIX mode with its type bits
    std::optional<std::uint32_t> uid, gid;
    std::optional<std::int64_t> modified, accessed, changed; // unix seconds
    std::optional<isolib::DirectoryRecordDate> iso_date, joliet_date;
    std::optional<std::int64_t> udf_mtime;
    std::optional<std::uint32_t> udf_permissions, udf_uid, udf_gid;

    // From the entry's record `rec` (of any name space) and the records that share its data.
    static EntryMetadata read(const isolib::Record& rec);
    // Onto the records of a new image named by the paths (none: not in that name space).
    void apply(isolib::PyCdlib& image, const std::optional<std::string>& iso_path,
               const std::optional<std::string>& joliet_path, const std::optional<std::string>& udf_path) const;
};
