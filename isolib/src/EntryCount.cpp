#include "isolib/EntryCount.h"

#include <cstring>
#include <deque>
#include <vector>

#include "isolib/FileStream.h"

namespace isolib {

namespace {

constexpr uint32_t block_size = 2048;
constexpr uint32_t first_descriptor_block = 16;
constexpr uint32_t max_descriptors = 64;

uint32_t le32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

struct Extent {
    uint32_t block;
    uint32_t length;
};

} // namespace

std::optional<uint64_t> count_entries_up_to(const std::filesystem::path& image, uint64_t limit)
{
    try {
        FileStream in(image, FileStream::Mode::read);
        const uint64_t size = in.size();
        std::vector<uint8_t> block(block_size);
        const auto read_block = [&](uint64_t n) {
            return (n + 1) * block_size <= size && in.pread(n * block_size, block.data(), block_size) == block_size;
        };
        std::optional<Extent> root;
        for (uint32_t b = first_descriptor_block; b < first_descriptor_block + max_descriptors && !root; ++b) {
            if (!read_block(b) || std::memcmp(block.data() + 1, "CD001", 5) != 0 || block[0] == 255)
                break;
            if (block[0] == 1)
                root = Extent{le32(block.data() + 156 + 2), le32(block.data() + 156 + 10)};
        }
        if (!root)
            return std::nullopt;
        uint64_t count = 0;
        std::deque<Extent> folders{*root};
        while (!folders.empty()) {
            const Extent dir = folders.front();
            folders.pop_front();
            for (uint32_t i = 0; uint64_t(i) * block_size < dir.length; ++i) {
                if (!read_block(uint64_t(dir.block) + i))
                    return std::nullopt;
                for (uint32_t off = 0; off + 34 <= block_size;) {
                    const uint8_t* r = block.data() + off;
                    const uint32_t len = r[0];
                    if (len == 0)
                        break; // the rest of the block is padding
                    const uint32_t ident_len = r[32];
                    if (len < 34 || off + len > block_size || 33 + ident_len > len)
                        return std::nullopt;
                    const uint8_t flags = r[25];
                    const bool dot_or_dotdot = ident_len == 1 && (r[33] == 0 || r[33] == 1);
                    // A multi-extent file counts once, at its last record.
                    if (!dot_or_dotdot && !(flags & 0x80)) {
                        if (++count > limit)
                            return count;
                        if (flags & 0x02)
                            folders.push_back({le32(r + 2), le32(r + 10)});
                    }
                    off += len;
                }
            }
        }
        return count;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

} // namespace isolib
