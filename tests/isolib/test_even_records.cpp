// Every directory record the writer makes is of even length, a 00 byte closing its system use area.
#include <gtest/gtest.h>

#include <isolib/PyCdlib.h>

#include <deque>
#include <set>

#include "Craft.h"
#include "TestSupport.h"

using namespace isolib;
namespace fs = std::filesystem;

namespace {

struct Walk {
    size_t records = 0, padded = 0;
    std::vector<std::string> faults;
};

uint8_t byte(const std::string& img, size_t o)
{
    return uint8_t(img[o]);
}

// Checks one record at `off`; `rr` when its system use area holds SUSP entries.
void check_record(const std::string& img, size_t off, bool rr, Walk& w)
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
void walk_tree(const std::string& img, size_t root, bool rr, Walk& w)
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
Walk walk_image(const fs::path& p)
{
    const std::string img = tst::read_file(p);
    Walk w;
    walk_tree(img, 16 * 2048 + 156, true, w);
    for (size_t vd = 17 * 2048; vd + 2048 <= img.size() && byte(img, vd) != 255; vd += 2048)
        if (byte(img, vd) == 2 && img.compare(vd + 88, 2, "%/") == 0)
            walk_tree(img, vd + 156, false, w);
    return w;
}

void expect_even(const Walk& w)
{
    EXPECT_TRUE(w.faults.empty()) << w.faults.size() << " faults, first: " << w.faults.front();
}

// Rock Ridge names of every length up to past the longest a record holds inline, so that the
// entries come out at both parities and some move to a continuation area.
constexpr size_t longest_name = 255;

std::string name_of(size_t n)
{
    return std::string(n, char('a' + n % 26));
}

} // namespace

class EvenRecords : public ::testing::TestWithParam<const char*> {};

TEST_P(EvenRecords, EveryRecordOfANewImageHasAnEvenLength)
{
    tst::TempDir d;
    tst::write_file(d / "data", "some bytes");
    PyCdlib iso;
    iso.new_(3, std::string(GetParam()), 3);
    std::string iso_dir, jol_dir, rr_dir;
    for (size_t level = 1; level <= 7; ++level) { // as deep as ISO 9660 allows
        iso_dir += "/D" + std::to_string(level);
        jol_dir += "/" + name_of(level * 9);
        const std::string rr_name(level * 33, 'D'); // no file has an upper case name
        rr_dir += "/" + rr_name;
        iso.add_directory(iso_dir, jol_dir, rr_name);
    }
    for (size_t n = 1; n <= longest_name; ++n) {
        const std::string ident = "F" + std::to_string(n);
        const std::string parent = n % 2 ? std::string() : iso_dir, jparent = n % 2 ? std::string() : jol_dir;
        iso.add_file(d / "data", parent + "/" + ident, jparent + "/" + std::to_string(n) + name_of(n % 50), name_of(n));
    }
    iso.write(d / "new.iso");

    const Walk w = walk_image(d / "new.iso");
    expect_even(w);
    EXPECT_GT(w.records, 2 * longest_name);
    EXPECT_GT(w.padded, longest_name / 4); // the pad is really there, not just never needed

    PyCdlib back;
    back.open(d / "new.iso");
    std::set<std::string> names;
    for (const Record& r : back.list_children(rr_path("/")))
        if (r.rock_ridge())
            names.insert(r.rock_ridge()->name());
    for (size_t n = 1; n <= longest_name; n += 2)
        EXPECT_TRUE(names.count(name_of(n))) << "name of " << n << " bytes";
    MemoryStream m;
    back.get_file_from_iso_fp(m, rr_path(rr_dir + "/" + name_of(longest_name - 1)));
    EXPECT_EQ(m.data(), "some bytes");
}

INSTANTIATE_TEST_SUITE_P(RockRidgeVersions, EvenRecords, ::testing::Values("1.09", "1.10", "1.12"));

// The fragments of a file in several extents are records of their own; a saved copy pads each.
TEST(EvenRecordsMultiExtent, EveryFragmentOfASavedFileHasAnEvenLength)
{
    tst::TempDir d;
    const std::string part_a = tst::pattern(4096, 1), part_b = tst::pattern(1000, 2);
    tst::write_file(d / "a", part_a);
    tst::write_file(d / "b", part_b);
    {
        PyCdlib iso;
        iso.new_(3, "1.09");
        iso.add_file(d / "a", "/A", std::nullopt, "a");
        iso.add_file(d / "b", "/B", std::nullopt, "b");
        iso.write(d / "two.iso");
    }
    std::string img = tst::read_file(d / "two.iso");
    const size_t ra = craft::find_record(img, craft::root_extent(img), "A;1");
    const size_t rb = craft::find_record(img, craft::root_extent(img), "B;1");
    ASSERT_NE(ra, std::string::npos);
    ASSERT_NE(rb, std::string::npos);
    img[ra + 25] = char(byte(img, ra + 25) | 0x80); // B's record becomes A's second fragment
    img[rb + 33] = 'A';
    const std::string nm_b{'N', 'M', 6, 1, 0, 'b'};
    img[img.find(nm_b, rb) + 5] = 'a';
    tst::write_file(d / "crafted.iso", img);

    PyCdlib iso;
    iso.open(d / "crafted.iso");
    iso.add_file(d / "b", "/ODD", std::nullopt, "odd name");
    iso.write(d / "saved.iso");
    expect_even(walk_image(d / "saved.iso"));
    PyCdlib back;
    back.open(d / "saved.iso");
    MemoryStream m;
    back.get_file_from_iso_fp(m, rr_path("/a"));
    EXPECT_EQ(m.data(), part_a + part_b);
}
