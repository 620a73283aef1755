#pragma once

// A walk over every directory record of an image, for the rule that each is of even length and a
// 00 byte closes a system use area whose entries come out odd (ECMA-119 9.1.13).
#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "Craft.h"
#include "TestSupport.h"

namespace even {

struct Walk {
    size_t records = 0, padded = 0;
    std::vector<std::string> faults;
};

inline uint8_t byte(const std::string& img, size_t o)
{
    return uint8_t(img[o]);
}

// Checks one record at `off`; `rr` when its system use area holds SUSP entries.
inline void check_record(const std::string& img, size_t off, bool rr, Walk& w)
{
    const uint8_t len = byte(img, off), lfi = byte(img, off + 32);
    ++w.records;
    const std::string where = "record of " + std::to_string(len) + " bytes at " + std::to_string(off);
    if (len % 2)
        w.faults.push_back(where + ": odd length");
    if (!rr)
        return;
    size_t at = 33u + lfi + (lfi % 2 == 0 ? 1u : 0u);
    while (at + 4 <= len && byte(img, off + at + 2) >= 4)
        at += byte(img, off + at + 2);
    if (at + 1 == len && byte(img, off + at) == 0)
        ++w.padded;
    else if (at != len)
        w.faults.push_back(where + ": " + std::to_string(len - at) + " bytes past its entries");
}

// Every record of the tree whose root record sits at `root`, folder by folder.
inline void walk_tree(const std::string& img, size_t root, bool rr, Walk& w)
{
    check_record(img, root, false, w);
    std::deque<std::pair<uint32_t, uint32_t>> folders{{craft::le32(img, root + 2), craft::le32(img, root + 10)}};
    std::set<uint32_t> seen;
    while (!folders.empty()) {
        auto [extent, size] = folders.front();
        folders.pop_front();
        if (!seen.insert(extent).second)
            continue;
        const size_t start = size_t(extent) * 2048;
        ASSERT_LE(start + size, img.size());
        for (size_t off = start; off < start + size;) {
            const uint8_t len = byte(img, off);
            if (len == 0) {
                off = (off / 2048 + 1) * 2048;
                continue;
            }
            check_record(img, off, rr, w);
            const uint8_t lfi = byte(img, off + 32);
            const bool special = lfi == 1 && byte(img, off + 33) <= 1;
            if ((byte(img, off + 25) & 2) && !special)
                folders.emplace_back(craft::le32(img, off + 2), craft::le32(img, off + 10));
            off += len;
        }
    }
}

// Walks the primary tree, its records with Rock Ridge entries, and the Joliet tree when there is one.
inline Walk walk_image(const std::filesystem::path& p)
{
    const std::string img = tst::read_file(p);
    Walk w;
    walk_tree(img, 16 * 2048 + 156, true, w);
    for (size_t vd = 17 * 2048; vd + 2048 <= img.size() && byte(img, vd) != 255; vd += 2048)
        if (byte(img, vd) == 2 && img.compare(vd + 88, 2, "%/") == 0)
            walk_tree(img, vd + 156, false, w);
    return w;
}

inline void expect_even(const Walk& w)
{
    EXPECT_TRUE(w.faults.empty()) << w.faults.size() << " faults, first: " << w.faults.front();
}

} // namespace even
