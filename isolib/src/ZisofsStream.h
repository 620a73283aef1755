#pragma once

// A file stored zisofs-compressed, read as its plain bytes.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "isolib/Stream.h"

namespace isolib {

// The fields of a Rock Ridge ZF entry.
struct ZisofsEntry {
    bool complete = false;           // the entry was long enough to hold every field
    std::array<char, 2> algorithm{}; // "pz": zlib, the only one known
    uint8_t header_size_words = 0;   // length of the file's header in 4-byte units
    uint8_t log2_block_size = 0;
    uint32_t uncompressed_size = 0;

    // Parses the entry's data (the bytes after its 4-byte entry header).
    static ZisofsEntry parse(const uint8_t* data, size_t len);
};

// Decompresses one file block by block: a file header, a table of block pointers, then each block
// deflated on its own. Only one block is held at a time, so files of any size stream. A damaged
// header or block fails the read of this file alone, with PyCdlibInvalidISO.
class ZisofsStream : public Stream {
public:
    // `stored_length` bytes at `offset` of `image` hold the compressed file that `entry` describes.
    ZisofsStream(std::shared_ptr<Stream> image, uint64_t offset, uint64_t stored_length, const ZisofsEntry& entry);

    size_t read(void* dst, size_t len) override;
    void write(const void* src, size_t len) override;
    void seek(uint64_t offset) override { pos_ = offset; }
    uint64_t tell() const override { return pos_; }
    uint64_t size() const override { return size_; }
    uint64_t stored_length() const { return stored_length_; }

private:
    void check_header();
    uint32_t block_pointer(uint64_t index);
    void load_block(uint64_t index);
    void inflate_block(const std::string& which, uint32_t begin, uint32_t end, size_t expected);
    [[noreturn]] void fail(const std::string& why) const;

    std::shared_ptr<Stream> image_;
    uint64_t offset_;
    uint64_t stored_length_;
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
        std::vector<uint32_t> pointers; // a window of the pointer table
        uint64_t pointers_first = 0;
    };
    std::unique_ptr<Buffers> buf_;
};

} // namespace isolib
