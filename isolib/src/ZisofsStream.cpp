#include "ZisofsStream.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>

#include "Codec.h"
#include "isolib/Errors.h"

namespace isolib {

namespace {

// The ZF entry's data and the file headers, offsets after the formats' descriptions.
namespace zf {
constexpr size_t algorithm_offset = 0;
constexpr size_t header_size_offset = 2;
constexpr size_t log2_block_size_offset = 3;
constexpr size_t uncompressed_size_offset = 4; // version 1: both byte orders; version 2: 64-bit little-endian
constexpr size_t data_length = 12;
} // namespace zf

namespace header {
constexpr std::array<uint8_t, 8> magic{0x37, 0xE4, 0x53, 0x96, 0xC9, 0xDB, 0xD6, 0x07};
constexpr size_t uncompressed_size_offset = 8; // little-endian, 32 bits
constexpr size_t header_size_offset = 12;      // 4-byte units
constexpr size_t log2_block_size_offset = 13;
constexpr size_t length = 16;
} // namespace header

namespace header2 {
constexpr std::array<uint8_t, 8> magic{0xEF, 0x22, 0x55, 0xA1, 0xBC, 0x1B, 0x95, 0xA0};
constexpr size_t version_offset = 8;
constexpr size_t header_size_offset = 9; // 4-byte units
constexpr size_t algorithm_id_offset = 10;
constexpr size_t log2_block_size_offset = 11;
constexpr size_t uncompressed_size_offset = 12; // little-endian, 64 bits
constexpr size_t length = 20;
constexpr uint8_t zlib_id = 1;
} // namespace header2

uint64_t read_le64(const uint8_t* p)
{
    return uint64_t(codec::read_le32(p)) | (uint64_t(codec::read_le32(p + 4)) << 32);
}

uint64_t block_count(uint64_t size, uint8_t log2)
{
    return (size >> log2) + ((size & ((uint64_t(1) << log2) - 1)) != 0);
}

constexpr uint8_t min_log2_block_size = 15, max_log2_block_size = 17, max_log2_block_size_v2 = 20;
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

ZisofsEntry ZisofsEntry::parse(const uint8_t* data, size_t len, uint8_t version)
{
    ZisofsEntry e;
    e.version = version;
    if (len < zf::data_length)
        return e;
    e.complete = true;
    e.algorithm = {char(data[zf::algorithm_offset]), char(data[zf::algorithm_offset + 1])};
    e.header_size_words = data[zf::header_size_offset];
    e.log2_block_size = data[zf::log2_block_size_offset];
    e.uncompressed_size = version == 2 ? read_le64(data + zf::uncompressed_size_offset)
                                       : codec::read_both_endian_32(data + zf::uncompressed_size_offset);
    return e;
}

bool ZisofsEntry::algorithm_known() const
{
    return algorithm == (version == 2 ? std::array<char, 2>{'P', 'Z'} : std::array<char, 2>{'p', 'z'});
}

std::string ZisofsEntry::algorithm_name() const
{
    return printable({algorithm.data(), 2});
}

ZisofsStream::ZisofsStream(std::shared_ptr<Stream> image, uint64_t image_size, uint64_t offset, uint64_t stored_length,
                           const ZisofsEntry& entry)
    : image_(std::move(image)), offset_(offset), stored_length_(stored_length),
      available_(image_size > offset ? image_size - offset : 0), data_end_(stored_length), entry_(entry),
      size_(entry.complete ? entry.uncompressed_size : stored_length)
{
}

std::optional<ZisofsStream::Layout> ZisofsStream::parse_layout(const uint8_t* h, size_t n) const
{
    const bool v2 = entry_.version == 2;
    const auto& magic = v2 ? header2::magic : header::magic;
    if (n < (v2 ? header2::length : header::length) || std::memcmp(h, magic.data(), magic.size()) != 0)
        return std::nullopt;
    if (v2)
        return Layout{h[header2::header_size_offset], h[header2::log2_block_size_offset],
                      read_le64(&h[header2::uncompressed_size_offset]),
                      h[header2::version_offset] == 0 && h[header2::algorithm_id_offset] == header2::zlib_id};
    return Layout{h[header::header_size_offset], h[header::log2_block_size_offset],
                  codec::read_le32(&h[header::uncompressed_size_offset]), true};
}

std::string ZisofsStream::settle()
{
    if (!entry_.complete || (entry_.version != 1 && entry_.version != 2) || !entry_.algorithm_known())
        return {};
    const bool v2 = entry_.version == 2;
    const unsigned width = pointer_bytes();
    Layout own;
    uint64_t last = 0;
    try {
        // One read holds the header and, but for large files, the whole pointer table.
        std::array<uint8_t, 2048> head;
        const size_t got = size_t(std::min<uint64_t>(available_, head.size()));
        image_->read_exact_at(offset_, head.data(), got);
        const std::optional<Layout> found = parse_layout(head.data(), got);
        if (!found || !found->zlib)
            return {};
        own = *found;
        const uint64_t header_bytes = uint64_t(own.header_words) * 4;
        if (own.log2 < min_log2_block_size || own.log2 > (v2 ? max_log2_block_size_v2 : max_log2_block_size) ||
            header_bytes < (v2 ? header2::length : header::length))
            return {};
        const uint64_t blocks = block_count(own.size, own.log2);
        if (blocks + 1 > (available_ - std::min(available_, header_bytes)) / width)
            return {};
        const auto pointer = [&](uint64_t index) {
            const uint64_t at = header_bytes + index * width;
            std::array<uint8_t, 8> p{};
            if (at + width <= got)
                std::memcpy(p.data(), head.data() + at, width);
            else
                image_->read_exact_at(offset_ + at, p.data(), width);
            return width == 8 ? read_le64(p.data()) : uint64_t(codec::read_le32(p.data()));
        };
        const uint64_t first = pointer(0);
        last = pointer(blocks);
        if (first < header_bytes + (blocks + 1) * width || last < first || last > available_)
            return {};
    } catch (const PyCdlibException&) {
        return {}; // unreadable: the read fails alone, as damaged or past the end
    }
    const std::string file = "the compressed file at block " + std::to_string(offset_ / 2048);
    std::string odd;
    const auto differs = [&](const char* what, const std::string& entry_says, const std::string& header_says) {
        if (entry_says != header_says)
            odd += std::string(odd.empty() ? "" : ", ") + what + entry_says + " bytes where its own header gives " +
                   header_says + " bytes";
    };
    differs("a header of ", std::to_string(entry_.header_size_words * 4), std::to_string(own.header_words * 4));
    differs("blocks of ", "2^" + std::to_string(entry_.log2_block_size), "2^" + std::to_string(own.log2));
    differs("a size of ", std::to_string(entry_.uncompressed_size), std::to_string(own.size));
    if (!odd.empty())
        odd = "the ZF entry of " + file + " gives " + odd;
    if (stored_length_ < last || stored_length_ > available_)
        odd += (odd.empty() ? "the record of " + file : "; its record") + " gives a stored size of " +
               std::to_string(stored_length_) + " bytes where its compressed data takes " + std::to_string(last);
    entry_.header_size_words = own.header_words;
    entry_.log2_block_size = own.log2;
    entry_.uncompressed_size = size_ = own.size;
    data_end_ = last;
    return odd.empty() ? odd : odd + "; it was read as its own header gives";
}

void ZisofsStream::fail(const std::string& why) const
{
    throw PyCdlibInvalidISO("The compressed (zisofs) file at block " + std::to_string(offset_ / 2048) +
                            " is damaged: " + why);
}

void ZisofsStream::unsupported() const
{
    throw PyCdlibInvalidISO("The compressed (zisofs) file at block " + std::to_string(offset_ / 2048) +
                            " uses the compression '" + entry_.algorithm_name() + "', which is not supported");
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
    if (entry_.version != 1 && entry_.version != 2)
        fail("its ZF entry has the unknown version " + std::to_string(entry_.version));
    if (!entry_.algorithm_known())
        unsupported();
    const bool v2 = entry_.version == 2;
    const uint8_t log2 = entry_.log2_block_size;
    if (log2 < min_log2_block_size || log2 > (v2 ? max_log2_block_size_v2 : max_log2_block_size))
        fail("block size 2^" + std::to_string(log2) + " is out of range");
    const uint64_t header_bytes = uint64_t(entry_.header_size_words) * 4;
    if (header_bytes < (v2 ? header2::length : header::length))
        fail("header of " + std::to_string(header_bytes) + " bytes is too short");
    if (available_ < header_bytes)
        fail("the data is shorter than its header");
    std::array<uint8_t, std::max(header::length, header2::length)> h{};
    const size_t length = v2 ? header2::length : header::length;
    image_->read_exact_at(offset_, h.data(), length);
    const std::optional<Layout> own = parse_layout(h.data(), length);
    if (!own)
        fail("bad magic number");
    if (own->size != entry_.uncompressed_size)
        fail("the header's size " + std::to_string(own->size) + " differs from the ZF entry's " +
             std::to_string(entry_.uncompressed_size));
    if (!own->zlib || own->header_words != entry_.header_size_words || own->log2 != log2)
        fail("the header's layout differs from the ZF entry's");
    blocks_ = block_count(entry_.uncompressed_size, log2);
    if (blocks_ + 1 > (available_ - header_bytes) / pointer_bytes())
        fail("the block pointer table runs past the data");
    header_checked_ = true;
}

uint64_t ZisofsStream::block_pointer(uint64_t index)
{
    Buffers& b = *buf_;
    if (index < b.pointers_first || index >= b.pointers_first + b.pointers.size()) {
        const unsigned width = pointer_bytes();
        const size_t count = size_t(std::min<uint64_t>(pointer_window, blocks_ + 1 - index));
        std::vector<uint8_t> raw(count * width);
        image_->read_exact_at(offset_ + uint64_t(entry_.header_size_words) * 4 + index * width, raw.data(), raw.size());
        b.pointers.resize(count);
        for (size_t i = 0; i < count; ++i)
            b.pointers[i] = width == 8 ? read_le64(raw.data() + i * 8) : codec::read_le32(raw.data() + i * 4);
        b.pointers_first = index;
    }
    return b.pointers[size_t(index - b.pointers_first)];
}

void ZisofsStream::load_block(uint64_t index)
{
    const uint64_t block_size = uint64_t(1) << entry_.log2_block_size;
    const uint64_t table_end = uint64_t(entry_.header_size_words) * 4 + pointer_bytes() * (blocks_ + 1);
    const uint64_t begin = block_pointer(index), end = block_pointer(index + 1);
    const std::string which = "block " + std::to_string(index);
    if (begin < table_end)
        fail(which + " starts inside the header");
    if (end < begin)
        fail("the block pointers decrease at " + which);
    if (end > available_)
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

void ZisofsStream::inflate_block(const std::string& which, uint64_t begin, uint64_t end, size_t expected)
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
