/*
 * Keeps names in one character block and finds them by linear probing over a table of offsets into
 * it. Insertion makes room first, then probes, then appends the name and fills the slot, so at
 * least one slot stays empty and a probe for a missing name ends. Names leave only all together,
 * so no gap can cut a probe chain.
 */
#include "NameSet.h"

#include <functional>
#include <limits>
#include <stdexcept>

namespace {

constexpr std::uint32_t empty_slot = std::numeric_limits<std::uint32_t>::max();
constexpr std::size_t first_table = 16;

} // namespace

NameSet::NameSet(Hash hash) : hash_(hash)
{
}

std::size_t NameSet::default_hash(std::string_view name)
{
    return std::hash<std::string_view>{}(name);
}

std::string_view NameSet::name_at(std::uint32_t offset) const
{
    std::size_t length = 0;
    std::size_t at = offset;
    for (int shift = 0;; shift += 7) {
        const auto byte = static_cast<unsigned char>(chars_[at++]);
        // A length of 200 is stored as 0xC8 0x01 and read back as 72 + (1 << 7).
        length |= static_cast<std::size_t>(byte & 0x7f) << shift;
        if (byte < 0x80)
            break;
    }
    return std::string_view(chars_).substr(at, length);
}

std::size_t NameSet::find_slot(std::string_view name) const
{
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = hash_(name) & mask;; i = (i + 1) & mask)
        if (slots_[i] == empty_slot || name_at(slots_[i]) == name)
            return i;
}

bool NameSet::contains(std::string_view name) const
{
    return !slots_.empty() && slots_[find_slot(name)] != empty_slot;
}

bool NameSet::insert(std::string_view name)
{
    // At most three quarters of the table in use keeps the probes short.
    if ((size_ + 1) * 4 > slots_.size() * 3)
        grow();
    // Searched only after growing, since a new table moves the slots.
    const std::size_t slot = find_slot(name);
    if (slots_[slot] != empty_slot)
        return false;
    // The 8 spare bytes cover the length prefix, so the offset fits 32 bits and differs from
    // `empty_slot`.
    if (chars_.size() + name.size() + 8 >= empty_slot)
        throw std::length_error("NameSet: names of one folder exceed 4 GiB");
    const auto offset = static_cast<std::uint32_t>(chars_.size());
    std::size_t length = name.size();
    for (; length >= 0x80; length >>= 7)
        chars_.push_back(static_cast<char>(0x80 | (length & 0x7f)));
    chars_.push_back(static_cast<char>(length));
    chars_.append(name);
    slots_[slot] = offset;
    ++size_;
    return true;
}

void NameSet::grow()
{
    std::vector<std::uint32_t> old(slots_.empty() ? first_table : slots_.size() * 2, empty_slot);
    old.swap(slots_);
    const std::size_t mask = slots_.size() - 1;
    for (const std::uint32_t offset : old) {
        if (offset == empty_slot)
            continue;
        // Stored names are distinct, so rehashing compares none and moves only offsets.
        std::size_t i = hash_(name_at(offset)) & mask;
        while (slots_[i] != empty_slot)
            i = (i + 1) & mask;
        slots_[i] = offset;
    }
}

void NameSet::clear()
{
    *this = NameSet(hash_);
}
