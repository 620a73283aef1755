#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// A set of names, held compactly: every name goes into one growing block of
// characters behind its length, and an open-addressing table keeps the 32-bit
// offsets of the names. A build names every entry twice, so a heap node per
// name (as a tree set has) would cost more than the names themselves.
// Insertion and look-up are O(1) on average.
class NameSet {
public:
    using Hash = std::size_t (*)(std::string_view);

    // `hash` is for tests that need colliding names; the default spreads well.
    explicit NameSet(Hash hash = &default_hash);

    // True when `name` was not in the set yet.
    bool insert(std::string_view name);
    bool contains(std::string_view name) const;
    // 1 or 0, as a standard set answers.
    std::size_t count(std::string_view name) const { return contains(name) ? 1 : 0; }
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    void clear();

private:
    static std::size_t default_hash(std::string_view name);

    std::string_view name_at(std::uint32_t offset) const;
    // Slot holding `name`, or the empty slot where it would go.
    std::size_t find_slot(std::string_view name) const;
    void grow();

    Hash hash_;
    std::size_t size_ = 0;
    std::string chars_;                // each name as its length (7 bits a byte, low first), then its bytes
    std::vector<std::uint32_t> slots_; // offsets into chars_, `empty_slot` for none; size a power of 2
};
