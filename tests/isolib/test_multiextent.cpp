// Records of one name: multi-extent files (chained, listed once, read whole) and associated files.
#include <gtest/gtest.h>

#include <functional>

#include <isolib/PyCdlib.h>

#include "Craft.h"
#include "RecordWalk.h"
#include "TestSupport.h"

using namespace isolib;
namespace fs = std::filesystem;

namespace {

const std::string part_a = tst::pattern(4096, 11);  // whole blocks, as a non-final extent must be
const std::string part_b = tst::pattern(2000, 12);

// An image whose files "A" and "B" (data back to back) are turned into something else by `mend`.
fs::path crafted(const tst::TempDir& d, bool rock_ridge, const std::function<void(std::string&, size_t, size_t)>& mend)
{
    tst::write_file(d / "a", part_a);
    tst::write_file(d / "b", part_b);
    {
        PyCdlib iso;
        iso.new_(3, rock_ridge ? OptStr("1.09") : std::nullopt);
        iso.add_file(d / "a", "/A", std::nullopt, rock_ridge ? OptStr("a") : std::nullopt);
        iso.add_file(d / "b", "/B", std::nullopt, rock_ridge ? OptStr("b") : std::nullopt);
        iso.write(d / "plain.iso");
    }
    std::string img = tst::read_file(d / "plain.iso");
    const size_t ra = craft::find_record(img, craft::root_extent(img), "A;1");
    const size_t rb = craft::find_record(img, craft::root_extent(img), "B;1");
    EXPECT_NE(ra, std::string::npos);
    EXPECT_NE(rb, std::string::npos);
    EXPECT_EQ(craft::le32(img, rb + 2), craft::le32(img, ra + 2) + 2);  // contiguous data
    mend(img, ra, rb);
    tst::write_file(d / "crafted.iso", img);
    return d / "crafted.iso";
}

void make_multi_extent(std::string& img, size_t ra, size_t rb)
{
    img[ra + 25] = char(uint8_t(img[ra + 25]) | 0x80);  // Multi-Extent on the first record
    img[rb + 33] = 'A';                                  // the second record carries the same name
    const size_t nm = img.find(std::string("NM\x06\x01\x00" "b", 6), rb);
    if (nm != std::string::npos && nm < rb + uint8_t(img[rb]))
        img[nm + 5] = 'a';
}

}  // namespace

TEST(MultiExtent, ChainedRecordsAreListedOnceAndReadWhole)
{
    tst::TempDir d;
    const fs::path p = crafted(d, false, make_multi_extent);
    PyCdlib iso;
    iso.open(p);
    auto kids = iso.list_children(iso_path("/"));
    ASSERT_EQ(kids.size(), 3u);  // dot, dotdot, the file once
    EXPECT_EQ(kids[2].file_identifier(), "A;1");
    EXPECT_EQ(kids[2].get_data_length(), part_a.size() + part_b.size());
    DirectoryRecord* first = kids[2].dr;
    ASSERT_NE(first->data_continuation(), nullptr);
    EXPECT_TRUE(first->is_multi_extent());
    EXPECT_EQ(first->data_continuation()->data_continuation(), nullptr);
    MemoryStream m;
    iso.get_file_from_iso_fp(m, iso_path("/A;1"));
    EXPECT_EQ(m.data(), part_a + part_b);
    // Independent readers join the extents the same way.
    if (tst::have_tool("xorriso")) {
        auto r = tst::run("xorriso -osirrox on -indev stdio:" + tst::q(p) + " -extract /A " + tst::q(d / "x"));
        EXPECT_EQ(tst::read_file(d / "x"), part_a + part_b) << r.out;
    }
}

TEST(MultiExtent, RockRidgeFragmentsReadThroughTheirName)
{
    tst::TempDir d;
    const fs::path p = crafted(d, true, make_multi_extent);
    PyCdlib iso;
    iso.open(p);
    auto kids = iso.list_children(rr_path("/"));
    ASSERT_EQ(kids.size(), 3u);
    EXPECT_EQ(kids[2].rock_ridge()->name(), "a");
    MemoryStream m;
    iso.get_file_from_iso_fp(m, rr_path("/a"));
    EXPECT_EQ(m.data(), part_a + part_b);
    if (tst::have_tool("bsdtar")) {
        auto r = tst::run("bsdtar -xOf " + tst::q(p) + " a > " + tst::q(d / "y"));
        EXPECT_EQ(tst::read_file(d / "y"), part_a + part_b) << r.out;
    }
}

// The fragments are records of their own: a saved copy closes each one's entries to an even length.
TEST(MultiExtent, SavedFragmentsAreRecordsOfEvenLength)
{
    tst::TempDir d;
    PyCdlib iso;
    iso.open(crafted(d, true, make_multi_extent));
    iso.add_file(d / "b", "/ODD", std::nullopt, "odd name");
    iso.write(d / "saved.iso");
    even::expect_even(even::walk_image(d / "saved.iso"));
    PyCdlib back;
    back.open(d / "saved.iso");
    MemoryStream m;
    back.get_file_from_iso_fp(m, rr_path("/a"));
    EXPECT_EQ(m.data(), part_a + part_b);
}

TEST(MultiExtent, AssociatedFileOfTheSameNameIsKeptApart)
{
    tst::TempDir d;
    const fs::path p = crafted(d, false, [](std::string& img, size_t, size_t rb) {
        img[rb + 25] = char(uint8_t(img[rb + 25]) | 0x04);  // Associated File
        img[rb + 33] = 'A';
    });
    PyCdlib iso;
    iso.open(p);
    auto kids = iso.list_children(iso_path("/"));
    ASSERT_EQ(kids.size(), 4u);
    EXPECT_EQ(kids[2].file_identifier(), "A;1");
    EXPECT_EQ(kids[3].file_identifier(), "A;1");
    EXPECT_NE(kids[2].dr->is_associated_file(), kids[3].dr->is_associated_file());
    EXPECT_EQ(kids[2].dr->data_continuation(), nullptr);
    EXPECT_EQ(kids[3].dr->data_continuation(), nullptr);
}

TEST(MultiExtent, DuplicateNamesThatAreNoFragmentsKeepTheFirst)
{
    tst::TempDir d;
    const fs::path p = crafted(d, false, [](std::string& img, size_t, size_t rb) { img[rb + 33] = 'A'; });
    PyCdlib iso;
    iso.open(p);
    auto kids = iso.list_children(iso_path("/"));
    ASSERT_EQ(kids.size(), 3u);
    MemoryStream m;
    iso.get_file_from_iso_fp(m, iso_path("/A;1"));
    EXPECT_EQ(m.data(), part_a);
}
