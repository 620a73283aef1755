// The Joliet tree of an opened image is read the first time it is needed; until then the image holds
// one record per entry. Reading it late must give what reading it at once gave, and a Joliet tree
// that cannot be read must leave the rest of the image as it was.
#include <gtest/gtest.h>

#include <isolib/DirectoryRecord.h>
#include <isolib/Errors.h>
#include <isolib/MemoryStream.h>
#include <isolib/PyCdlib.h>
#include <isolib/RockRidge.h>

#include "Craft.h"
#include "TestSupport.h"

using namespace isolib;

namespace {

// Rock Ridge and Joliet: two files sharing nothing, one folder.
std::string two_tree_image(const tst::TempDir& d)
{
    tst::write_file(d / "a", "alpha");
    tst::write_file(d / "b", tst::pattern(5000, 3));
    PyCdlib iso;
    iso.new_(3, "1.09", 3);
    iso.add_directory("/SUB", "/sub", "sub");
    iso.add_file(d / "a", "/A.TXT;1", "/a.txt", "a.txt");
    iso.add_file(d / "b", "/SUB/B.BIN;1", "/sub/b.bin", "b.bin");
    iso.write(d / "two.iso");
    return tst::read_file(d / "two.iso");
}

size_t links_of(PyCdlib& iso, const PathArg& path)
{
    const Record r = iso.get_record(path);
    return r.dr && r.dr->inode ? r.dr->inode->linked_records.size() : 0;
}

std::string contents(PyCdlib& iso, const PathArg& path)
{
    MemoryStream m;
    iso.get_file_from_iso_fp(m, path);
    return m.data();
}

} // namespace

TEST(JolietOnDemand, ReadLateTheTreeSharesTheDataOfTheFirst)
{
    tst::TempDir d;
    two_tree_image(d);
    PyCdlib iso;
    iso.open(d / "two.iso");
    EXPECT_EQ(links_of(iso, rr_path("/sub/b.bin")), 1u) << "the Joliet tree was read before it was needed";
    const size_t inodes = iso.inodes.size();

    EXPECT_EQ(contents(iso, joliet_path("/sub/b.bin")), tst::pattern(5000, 3));
    EXPECT_EQ(iso.inodes.size(), inodes) << "Joliet records must share the data objects, not add their own";
    EXPECT_EQ(links_of(iso, rr_path("/sub/b.bin")), 2u);
    EXPECT_EQ(links_of(iso, joliet_path("/a.txt")), 2u);

    // Writing the opened image writes both trees.
    iso.write(d / "again.iso");
    PyCdlib back;
    back.open(d / "again.iso");
    EXPECT_EQ(contents(back, joliet_path("/a.txt")), "alpha");
    EXPECT_EQ(contents(back, rr_path("/sub/b.bin")), tst::pattern(5000, 3));
}

TEST(JolietOnDemand, ReadApartTheTreeJoinsNothingAndIsReadAgainWhenNeeded)
{
    tst::TempDir d;
    std::string img = two_tree_image(d);
    // A Joliet root record without its directory flag: an oddity noted while that tree is read.
    const uint32_t joliet_root = craft::joliet_root_extent(img);
    ASSERT_NE(joliet_root, 0u);
    for (size_t vd = 16 * 2048; uint8_t(img[vd]) != 255; vd += 2048)
        if (uint8_t(img[vd]) == 2 && craft::le32(img, vd + 156 + 2) == joliet_root)
            img[vd + 156 + 25] = char(uint8_t(img[vd + 156 + 25]) & ~2);
    tst::write_file(d / "odd.iso", img);
    PyCdlib iso;
    iso.open(d / "odd.iso");
    const size_t inodes = iso.inodes.size();
    const Record iso_b = iso.get_record(rr_path("/sub/b.bin"));

    for (int look = 0; look < 2; ++look) {
        std::shared_ptr<DirectoryRecord> apart = iso._joliet_tree_apart();
        ASSERT_TRUE(apart);
        const DirectoryRecord* sub = nullptr;
        for (const auto& c : apart->children)
            if (c->isdir && !c->is_dot() && !c->is_dotdot())
                sub = c.get();
        ASSERT_TRUE(sub);
        ASSERT_EQ(sub->children.size(), 3u);
        EXPECT_EQ(sub->children[2]->inode, iso_b.dr->inode) << "a record apart still shares the data object";
        EXPECT_EQ(links_of(iso, rr_path("/sub/b.bin")), 1u) << "a tree read apart was linked into the data objects";
        EXPECT_EQ(iso.inodes.size(), inodes);
    }
    EXPECT_EQ(iso.read_oddities().size(), 1u);

    // Needed, the tree is read again and kept; its oddity is not noted twice.
    EXPECT_EQ(contents(iso, joliet_path("/sub/b.bin")), tst::pattern(5000, 3));
    EXPECT_EQ(links_of(iso, rr_path("/sub/b.bin")), 2u);
    EXPECT_EQ(iso.read_oddities().size(), 1u);
    EXPECT_EQ(iso._joliet_tree_apart().get(), iso._joliet_root()) << "a tree kept is the one looked at";
}

TEST(JolietOnDemand, AnUnreadableJolietTreeLeavesTheOthersWhole)
{
    tst::TempDir d;
    std::string img = two_tree_image(d);
    ASSERT_TRUE(craft::break_joliet_root(img));
    tst::write_file(d / "bad.iso", img);

    PyCdlib iso;
    iso.open(d / "bad.iso");
    ASSERT_TRUE(iso.has_joliet());
    EXPECT_THROW(iso._joliet_tree_apart(), PyCdlibInvalidISO);
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            iso.get_record(joliet_path("/a.txt"));
            FAIL() << "an unreadable Joliet tree gave a record";
        } catch (const PyCdlibInvalidISO& e) {
            EXPECT_NE(std::string(e.what()).find("dot record"), std::string::npos) << e.what();
        }
    }
    // What was read of the Joliet tree before it failed is linked nowhere.
    EXPECT_EQ(links_of(iso, rr_path("/sub/b.bin")), 1u);
    EXPECT_EQ(contents(iso, rr_path("/sub/b.bin")), tst::pattern(5000, 3));
    EXPECT_EQ(contents(iso, iso_path("/A.TXT;1")), "alpha");
    EXPECT_THROW(iso.write(d / "out.iso"), PyCdlibInvalidISO);
    EXPECT_FALSE(std::filesystem::exists(d / "out.iso"));
}

// Rock Ridge names in another order than their ISO 9660 names, and two records of one Rock Ridge
// name: every name is found, and the same one as when each record was put at its place on reading.
TEST(JolietOnDemand, RockRidgeNamesOutOfIsoOrderAreAllFound)
{
    tst::TempDir d;
    tst::write_file(d / "f", "x");
    PyCdlib iso;
    iso.new_(3, "1.09");
    constexpr int count = 300;
    for (int i = 0; i < count; ++i)
        iso.add_file(d / "f", "/F" + std::to_string(1000 + i) + ".;1", std::nullopt,
                     "name" + std::to_string(count - i));
    iso.add_file(d / "f", "/TWIN1.;1", std::nullopt, "twin");
    iso.add_file(d / "f", "/TWIN2.;1", std::nullopt, "twin");
    iso.write(d / "rr.iso");

    PyCdlib back;
    back.open(d / "rr.iso");
    for (int i = 0; i < count; ++i) {
        const Record r = back.get_record(rr_path("/name" + std::to_string(count - i)));
        ASSERT_TRUE(r.dr);
        EXPECT_EQ(r.file_identifier(), "F" + std::to_string(1000 + i) + ".;1");
    }
    EXPECT_EQ(back.get_record(rr_path("/twin")).file_identifier(), "TWIN2.;1");
}
