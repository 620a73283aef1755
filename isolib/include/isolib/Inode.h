#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "isolib/Record.h"
#include "isolib/Stream.h"

namespace isolib {

// A local file named by path. Only the path's text is kept, on the heap: a std::filesystem::path
// also holds its split components, and even a bare string costs 32 bytes in every data object of
// a large build.
class LocalFilePath {
public:
    using value_type = std::filesystem::path::value_type;

    LocalFilePath(const std::filesystem::path& p) : text_(copy(p.c_str())) {} // NOLINT: implicit on purpose
    LocalFilePath(const LocalFilePath& o) : text_(copy(o.text_.get())) {}
    LocalFilePath(LocalFilePath&&) noexcept = default;
    LocalFilePath& operator=(const LocalFilePath& o)
    {
        if (this != &o)
            text_ = copy(o.text_.get());
        return *this;
    }
    LocalFilePath& operator=(LocalFilePath&&) noexcept = default;

    std::filesystem::path path() const { return text_ ? std::filesystem::path(text_.get()) : std::filesystem::path(); }
    // Equal as paths (component by component), as two std::filesystem::path would compare.
    bool operator==(const LocalFilePath& o) const { return path() == o.path(); }

private:
    // Zero-terminated: a path's text holds no zero.
    static std::unique_ptr<value_type[]> copy(const value_type* s)
    {
        if (!s)
            return nullptr;
        const std::size_t n = std::char_traits<value_type>::length(s) + 1;
        auto out = std::make_unique_for_overwrite<value_type[]>(n);
        std::char_traits<value_type>::copy(out.get(), s, n);
        return out;
    }

    std::unique_ptr<value_type[]> text_;
};

// Where a data object's bytes come from: nothing, a local file by path, or an open stream
// (a local file or the opened image).
using FileSource = std::variant<std::monostate, LocalFilePath, std::shared_ptr<Stream>>;

struct InodeLink {
    Record record;
    bool is_pvd = false;
};

// The records that share one data object: usually an ISO 9660 and a Joliet record, kept in place
// as two tagged pointers; a third (UDF) moves them all to the heap. Reads as a range of InodeLink.
class InodeLinks {
public:
    class const_iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = InodeLink;
        using difference_type = std::ptrdiff_t;
        using pointer = void;
        using reference = InodeLink;

        const_iterator() = default;
        explicit const_iterator(const std::uintptr_t* p) : p_(p) {}
        InodeLink operator*() const { return unpack(*p_); }
        const_iterator& operator++()
        {
            ++p_;
            return *this;
        }
        const_iterator operator++(int)
        {
            const_iterator old = *this;
            ++p_;
            return old;
        }
        bool operator==(const const_iterator& o) const { return p_ == o.p_; }

    private:
        const std::uintptr_t* p_ = nullptr;
    };

    const_iterator begin() const { return const_iterator(data()); }
    const_iterator end() const { return const_iterator(data() + size()); }
    std::size_t size() const
    {
        if (more_)
            return more_->size();
        return (slots_[0] & used_bit ? 1 : 0) + (slots_[1] & used_bit ? 1 : 0);
    }
    bool empty() const { return size() == 0; }
    void push_back(const InodeLink& link);
    // Takes the link to `record` out, where there is one.
    void erase(const Record& record);

private:
    // Tag bits in a slot; the records are 8-byte aligned, so the low bits of their address are free.
    static constexpr std::uintptr_t used_bit = 1, udf_bit = 2, pvd_bit = 4, tag_bits = 7;

    static std::uintptr_t pack(const InodeLink& link);
    static InodeLink unpack(std::uintptr_t slot);
    const std::uintptr_t* data() const { return more_ ? more_->data() : slots_; }

    std::uintptr_t slots_[2] = {0, 0};
    std::unique_ptr<std::vector<std::uintptr_t>> more_; // all links, once there are more than two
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
    // First block in the image (opened: from disk; new: from the layout); none before a layout.
    std::optional<uint32_t> extent_location() const
    {
        return has_extent_ ? std::optional<uint32_t>(extent_) : std::nullopt;
    }
    void set_extent(uint32_t extent)
    {
        extent_ = extent;
        has_extent_ = true;
    }
    void add_link(Record rec, bool is_pvd) { linked_records.push_back({rec, is_pvd}); }

    // (An image holds one per file: see the size check below the class.)
    uint64_t data_length = 0;
    uint64_t offset = 0; // byte offset of the first byte within the source
    FileSource data_fp;
    InodeLinks linked_records;

private:
    uint32_t extent_ = 0;

public:
    bool manage_fp : 1 = false;

private:
    bool has_extent_ : 1 = false;
};

#if defined(__x86_64__) && defined(__GLIBCXX__)
static_assert(sizeof(Inode) <= 72, "a data object grew: an image holds one per file");
#endif

} // namespace isolib

#include "isolib/InodeOpenData.h"
