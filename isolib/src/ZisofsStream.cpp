#include "ZisofsStream.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstring>

#include "Codec.h"
#include "isolib/Errors.h"

namespace isolib {

namespace {

// The ZF entry's data and the file header, offsets after the format description.
namespace zf {
constexpr size_t algorithm_offset = 0;
constexpr size_t header_size_offset = 2;
constexpr size_t log2_block_size_offset = 3;
constexpr size_t uncompressed_size_offset = 4; // both byte orders
constexpr size_t data_length = 12;
} // namespace zf

namespace header {
constexpr std::array<uint8_t, 8> magic{0x37, 0xE4, 0x53, 0x96, 0xC9, 0xDB, 0xD6, 0x07};
constexpr size_t uncompressed_size_offset = 8; // little-endian
constexpr size_t header_size_offset = 12;      // 4-byte units
constexpr size_t log2_block_size_offset = 13;
constexpr size_t length = 16;
} // namespace header

constexpr uint8_t min_log2_block_size = 15, max_log2_block_size = 17;
constexpr size_t pointer_window = 1024;
constexpr size_t input_chunk = 16384;

std::string printable(const std::string& s)
{
    std::string out;
    for (unsigned char c : s) {
        if (c >= 0x20 && c < 0x7F) {
            out += char(c);
        } else {
            static const char hex[] = "0123456789abcdef";
            out += "\\x";
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

// Ends the decompressor on every path out of a block.
struct InflateGuard {
    z_stream& z;
    ~InflateGuard() { inflateEnd(&z); }
};

} // namespace

ZisofsEntry ZisofsEntry::parse(const uint8_t* data, size_t len)
{
    ZisofsEntry e;
    if (len < zf::data_length)
        return e;
    e.complete = true;
    e.algorithm = {char(data[zf::algorithm_offset]), char(data[zf::algorithm_offset + 1])};
    e.header_size_words = data[zf::header_size_offset];
    e.log2_block_size = data[zf::log2_block_size_offset];
    e.uncompressed_size = codec::read_both_endian_32(data + zf::uncompressed_size_offset);
    return e;
}

ZisofsStream::ZisofsStream(std::shared_ptr<Stream> image, uint64_t offset, uint64_t stored_length,
                           const ZisofsEntry& entry)
    : image_(std::move(image)), offset_(offset), stored_length_(stored_length), entry_(entry),
      size_(entry.complete ? entry.uncompressed_size : stored_length)
{
}

void ZisofsStream::fail(const std::string& why) const
{
    throw PyCdlibInvalidISO("The compressed (zisofs) file at block " + std::to_string(offset_ / 2048) +
                            " is damaged: " + why);
}

void ZisofsStream::write(const void* /*src*/, size_t /*len*/)
{
    throw PyCdlibInvalidInput("A compressed file in an image cannot be written to");
}

void ZisofsStream::check_header()
{
    if (header_checked_)
        return;
    if (!entry_.complete)
        fail("its ZF entry is too short");
    if (entry_.algorithm != std::array<char, 2>{'p', 'z'})
        fail("unknown compression algorithm '" + printable({entry_.algorithm.data(), 2}) + "'");
    const uint8_t log2 = entry_.log2_block_size;
    if (log2 < min_log2_block_size || log2 > max_log2_block_size)
        fail("block size 2^" + std::to_string(log2) + " is out of range");
    const uint64_t header_bytes = uint64_t(entry_.header_size_words) * 4;
    if (header_bytes < header::length)
        fail("header of " + std::to_string(header_bytes) + " bytes is too short");
    if (stored_length_ < header_bytes)
        fail("the data is shorter than its header");
    uint8_t h[header::length];
    image_->read_exact_at(offset_, h, sizeof h);
    if (std::memcmp(h, header::magic.data(), header::magic.size()) != 0)
        fail("bad magic number");
    if (codec::read_le32(h + header::uncompressed_size_offset) != entry_.uncompressed_size)
        fail("the header's size " + std::to_string(codec::read_le32(h + header::uncompressed_size_offset)) +
             " differs from the ZF entry's " + std::to_string(entry_.uncompressed_size));
    if (h[header::header_size_offset] != entry_.header_size_words ||
        h[header::log2_block_size_offset] != entry_.log2_block_size)
        fail("the header's layout differs from the ZF entry's");
    blocks_ = (uint64_t(entry_.uncompressed_size) + (uint64_t(1) << log2) - 1) >> log2;
    if (header_bytes + 4 * (blocks_ + 1) > stored_length_)
        fail("the block pointer table runs past the data");
    header_checked_ = true;
}

uint32_t ZisofsStream::block_pointer(uint64_t index)
{
    Buffers& b = *buf_;
    if (index < b.pointers_first || index >= b.pointers_first + b.pointers.size()) {
        const size_t count = size_t(std::min<uint64_t>(pointer_window, blocks_ + 1 - index));
        std::vector<uint8_t> raw(count * 4);
        image_->read_exact_at(offset_ + uint64_t(entry_.header_size_words) * 4 + index * 4, raw.data(), raw.size());
        b.pointers.resize(count);
        for (size_t i = 0; i < count; ++i)
            b.pointers[i] = codec::read_le32(raw.data() + i * 4);
        b.pointers_first = index;
    }
    return b.pointers[size_t(index - b.pointers_first)];
}

void ZisofsStream::load_block(uint64_t index)
{
    const uint64_t block_size = uint64_t(1) << entry_.log2_block_size;
    const uint64_t table_end = uint64_t(entry_.header_size_words) * 4 + 4 * (blocks_ + 1);
    const uint32_t begin = block_pointer(index), end = block_pointer(index + 1);
    const std::string which = "block " + std::to_string(index);
    if (begin < table_end)
        fail(which + " starts inside the header");
    if (end < begin)
        fail("the block pointers decrease at " + which);
    if (end > stored_length_)
        fail(which + " lies past the end of the data");
    const size_t expected = size_t(std::min(block_size, size_ - index * block_size));
    // One byte more than a block may hold shows a block that inflates too far.
    Buffers& b = *buf_;
    b.block.resize(expected + 1);
    b.block_index = UINT64_MAX;
    if (begin == end)
        std::fill(b.block.begin(), b.block.end(), uint8_t(0)); // a block of zeros is stored as nothing
    else
        inflate_block(which, begin, end, expected);
    b.block.resize(expected);
    b.block_index = index;
}

void ZisofsStream::inflate_block(const std::string& which, uint32_t begin, uint32_t end, size_t expected)
{
    z_stream z{};
    if (inflateInit(&z) != Z_OK)
        throw PyCdlibInternalError("Cannot start the zlib decompressor");
    InflateGuard guard{z};
    z.next_out = buf_->block.data();
    z.avail_out = uInt(expected + 1);
    std::array<uint8_t, input_chunk> in;
    bool finished = false;
    // Stops once the output holds more than the block may: no need to inflate a bomb to its end.
    for (uint64_t at = begin; at < end && !finished && z.avail_out > 0;) {
        const size_t n = size_t(std::min<uint64_t>(in.size(), end - at));
        image_->read_exact_at(offset_ + at, in.data(), n);
        at += n;
        z.next_in = in.data();
        z.avail_in = uInt(n);
        while (z.avail_in > 0 && !finished && z.avail_out > 0) {
            const int ret = inflate(&z, Z_NO_FLUSH);
            if (ret == Z_STREAM_END)
                finished = true;
            else if (ret != Z_OK)
                fail(which + ": zlib: " + (z.msg ? z.msg : "corrupt data"));
        }
    }
    if (z.total_out > expected)
        fail(which + " inflates to more than " + std::to_string(expected) + " bytes");
    if (!finished)
        fail("the compressed data of " + which + " ends early");
    if (z.total_out != expected)
        fail(which + " inflates to " + std::to_string(z.total_out) + " bytes instead of " + std::to_string(expected));
}

size_t ZisofsStream::read(void* dst, size_t len)
{
    if (len == 0 || pos_ >= size_)
        return 0;
    auto* out = static_cast<uint8_t*>(dst);
    size_t done = 0;
    try {
        check_header();
        if (!buf_)
            buf_ = std::make_unique<Buffers>();
        const uint8_t log2 = entry_.log2_block_size;
        while (done < len && pos_ < size_) {
            const uint64_t index = pos_ >> log2;
            if (index != buf_->block_index)
                load_block(index);
            const size_t at = size_t(pos_ - (index << log2));
            const size_t n = std::min(len - done, buf_->block.size() - at);
            std::memcpy(out + done, buf_->block.data() + at, n);
            done += n;
            pos_ += n;
        }
    } catch (...) {
        buf_.reset();
        throw;
    }
    if (pos_ >= size_)
        buf_.reset();
    return done;
}

} // namespace isolib
