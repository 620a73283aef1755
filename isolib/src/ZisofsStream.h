#pragma once

// A file stored zisofs-compressed, read as its plain bytes.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "isolib/Stream.h"

namespace isolib {

// The fields of a Rock Ridge ZF (or Z2) entry. Version 1 is zisofs, version 2 zisofs2, whose
// files have their own header, 64-bit sizes and block pointers, and name their compressor.
struct ZisofsEntry {
    bool complete = false;           // the entry was long enough to hold every field
    uint8_t version = 1;             // of the entry: 1 zisofs, 2 zisofs2
    std::array<char, 2> algorithm{}; // "pz" (zisofs) or "PZ" (zisofs2): zlib, the only one read
    uint8_t header_size_words = 0;   // length of the file's header in 4-byte units
    uint8_t log2_block_size = 0;
    uint64_t uncompressed_size = 0;

    // Parses the entry's data (the bytes after its 4-byte entry header); `version` is the
    // entry's version byte.
    static ZisofsEntry parse(const uint8_t* data, size_t len, uint8_t version = 1);
    // True when the file is compressed in a way this reader knows: zlib.
    bool algorithm_known() const;
    // The algorithm as text, for messages.
    std::string algorithm_name() const;
};

// Decompresses one file block by block: a file header, a table of block pointers, then each block
// deflated on its own. Only one block is held at a time, so files of any size stream. A damaged
// header or block, or a compressor this reader does not know, fails the read of this file alone,
// with PyCdlibInvalidISO.
class ZisofsStream : public Stream {
public:
    // `stored_length` bytes at `offset` of `image` (of `image_size` bytes) hold the compressed file
    // that `entry` describes.
    ZisofsStream(std::shared_ptr<Stream> image, uint64_t image_size, uint64_t offset, uint64_t stored_length,
                 const ZisofsEntry& entry);

    size_t read(void* dst, size_t len) override;
    void write(const void* src, size_t len) override;
    void seek(uint64_t offset) override { pos_ = offset; }
    uint64_t tell() const override { return pos_; }
    uint64_t size() const override { return size_; }
    uint64_t stored_length() const { return stored_length_; }
    const ZisofsEntry& entry() const { return entry_; }

    // Takes the plain size, the header's length and the block size from the file's own header where
    // that is sound and its block pointers lie in the image, as other readers do: the ZF entry and
    // the record's size are then hints only. Call once, before the size is shown. Returns what the
    // entry or the record said otherwise, for a warning; empty when they agree or the header is
    // not sound (the read then fails as damaged).
    std::string settle();
    // Bytes from the file's start to the end of its compressed data: its last block pointer once
    // settled from a sound header, else the record's size.
    uint64_t data_end() const { return data_end_; }

private:
    // What the file's own header says.
    struct Layout {
        uint8_t header_words = 0;
        uint8_t log2 = 0;
        uint64_t size = 0;
        bool zlib = false; // zisofs2 names its compressor; zisofs is always zlib
    };
    // The header in the `n` bytes at `h` (the file's start), or nothing when its magic number is not there.
    std::optional<Layout> parse_layout(const uint8_t* h, size_t n) const;
    void check_header();
    uint64_t block_pointer(uint64_t index);
    unsigned pointer_bytes() const { return entry_.version == 2 ? 8 : 4; }
    void load_block(uint64_t index);
    void inflate_block(const std::string& which, uint64_t begin, uint64_t end, size_t expected);
    [[noreturn]] void fail(const std::string& why) const;
    [[noreturn]] void unsupported() const;

    std::shared_ptr<Stream> image_;
    uint64_t offset_;
    uint64_t stored_length_;
    uint64_t available_; // bytes of the image from offset_ on: what the pointers may reach
    uint64_t data_end_;
    ZisofsEntry entry_;
    uint64_t size_;
    uint64_t pos_ = 0;
    bool header_checked_ = false;
    uint64_t blocks_ = 0;
    // Held only while the file is being read, so that an image of many such files keeps no
    // buffers per file.
    struct Buffers {
        std::vector<uint8_t> block;
        uint64_t block_index = UINT64_MAX;
        std::vector<uint64_t> pointers; // a window of the pointer table
        uint64_t pointers_first = 0;
    };
    std::unique_ptr<Buffers> buf_;
};

} // namespace isolib
