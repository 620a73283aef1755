#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

#include "isolib/Record.h"
#include "isolib/Stream.h"

namespace isolib {

// A local file named by path. Only the path's text is kept: a std::filesystem::path also holds
// its split components, some hundred bytes more for every file of a large build.
class LocalFilePath {
public:
    LocalFilePath(const std::filesystem::path& p) : text_(p.native()) {} // NOLINT: implicit on purpose
    std::filesystem::path path() const { return text_; }
    const std::filesystem::path::string_type& native() const { return text_; }
    // Equal as paths (component by component), as two std::filesystem::path would compare.
    bool operator==(const LocalFilePath& o) const { return path() == o.path(); }

private:
    std::filesystem::path::string_type text_;
};

// Where a data object's bytes come from: nothing, a local file by path, or an open stream
// (a local file or the opened image).
using FileSource = std::variant<std::monostate, LocalFilePath, std::shared_ptr<Stream>>;

struct InodeLink {
    Record record;
    bool is_pvd = false;
};

// The records that share one data object: usually an ISO 9660 and a Joliet record, kept in place;
// a third (UDF) moves them all to the heap. Reads as a contiguous range.
class InodeLinks {
public:
    const InodeLink* begin() const { return more_ ? more_->data() : in_place_; }
    const InodeLink* end() const { return begin() + size(); }
    std::size_t size() const { return more_ ? more_->size() : count_; }
    bool empty() const { return size() == 0; }
    void push_back(const InodeLink& link)
    {
        if (!more_ && count_ < in_place_count) {
            in_place_[count_++] = link;
            return;
        }
        if (!more_) {
            more_ = std::make_unique<std::vector<InodeLink>>(in_place_, in_place_ + count_);
            count_ = 0;
        }
        more_->push_back(link);
    }

private:
    static constexpr std::size_t in_place_count = 2;
    InodeLink in_place_[in_place_count];
    uint8_t count_ = 0;
    std::unique_ptr<std::vector<InodeLink>> more_;
};

// One stored run of file data. It only names the bytes (source, offset, length); they are
// copied in blocks when the image is written or read out.
class Inode {
public:
    // Fills a fresh data object: `length` bytes of `source` starting at `offset`.
    void new_(uint64_t length, FileSource source, bool manage_fp, uint64_t offset);
    // A data object for bytes already in an opened image.
    void parse(uint32_t extent, uint64_t length, std::shared_ptr<Stream> image, uint32_t logical_block_size);

    uint64_t get_data_length() const { return data_length; }
    std::optional<uint32_t> extent_location() const { return extent; }
    void add_link(Record rec, bool is_pvd) { linked_records.push_back({rec, is_pvd}); }

    uint64_t data_length = 0;
    FileSource data_fp;
    bool manage_fp = false;
    uint64_t offset = 0;            // byte offset of the first byte within the source
    std::optional<uint32_t> extent; // first block in the image (opened: from disk; new: layout)
    InodeLinks linked_records;
};

} // namespace isolib

#include "isolib/InodeOpenData.h"
