#pragma once

#include <optional>
#include <string>

namespace isolib {

class DirectoryRecord;
class RockRidge;
class UDFFileEntry;

// One item of a listing or look-up: a directory record (ISO 9660, Joliet or Rock Ridge view)
// or a UDF file entry. Exactly one pointer is set; a default Record is "no record".
class Record {
public:
    Record() = default;
    Record(DirectoryRecord* d) : dr(d) {}  // NOLINT: implicit on purpose
    Record(UDFFileEntry* u) : udf(u) {}    // NOLINT

    DirectoryRecord* dr = nullptr;
    UDFFileEntry* udf = nullptr;

    explicit operator bool() const { return dr != nullptr || udf != nullptr; }
    bool is_dot() const;
    bool is_dotdot() const;
    bool is_dir() const;
    bool is_file() const;
    bool is_symlink() const;
    // The identifier's bytes: ISO 9660 as stored, Joliet as UTF-16BE, UDF as UTF-8.
    std::string file_identifier() const;
    // For a UDF entry with a name: the name of the identifier's text encoding
    // ("latin-1" or "utf-16_be"); none for directory records and the UDF root.
    std::optional<std::string> file_ident_encoding() const;
    // The Rock Ridge data of a directory record, or nullptr.
    const RockRidge* rock_ridge() const;
    // Bytes of file data (the whole file for a multi-extent file).
    uint64_t get_data_length() const;

    bool operator==(const Record& o) const { return dr == o.dr && udf == o.udf; }
};

}  // namespace isolib
