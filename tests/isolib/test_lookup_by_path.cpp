// Look-ups by path remember the folder found last; what they answer must stay what a full walk gives.
#include <gtest/gtest.h>

#include <isolib/DirectoryRecord.h>
#include <isolib/LookupSteps.h>
#include <isolib/PyCdlib.h>

#include <cstdio>

#include "Craft.h"
#include "TestSupport.h"

using namespace isolib;

TEST(LookupByPath, TheFolderFoundLastNeverOutlivesItsImage)
{
    tst::TempDir d;
    tst::write_file(d / "f", "x");
    PyCdlib iso;
    iso.new_(3, "1.09", 3);
    iso.add_directory("/D", "/d", "d");
    for (int i = 0; i < 3; ++i) // each addition looks its folder up
        iso.add_file(d / "f", "/D/F" + std::to_string(i) + ".;1", "/d/f" + std::to_string(i), "f" + std::to_string(i));
    const DirectoryRecord* first = iso.get_record(iso_path("/D")).dr;
    ASSERT_TRUE(first);
    EXPECT_EQ(iso.list_children(iso_path("/D")).size(), 2u + 3u);
    EXPECT_EQ(iso.list_children(joliet_path("/d")).size(), 2u + 3u);
    iso.close();

    // A new image with the same paths: its own records, and no folder of the old one.
    iso.new_(3, "1.09", 3);
    EXPECT_THROW(iso.get_record(iso_path("/D")), PyCdlibInvalidInput);
    EXPECT_THROW(iso.get_record(joliet_path("/d")), PyCdlibInvalidInput);
    iso.add_directory("/D", "/d", "d");
    iso.add_file(d / "f", "/D/G.;1", "/d/g", "g");
    EXPECT_EQ(iso.list_children(iso_path("/D")).size(), 2u + 1u);
    EXPECT_EQ(iso.list_children(joliet_path("/d")).size(), 2u + 1u);
    EXPECT_EQ(iso.get_record(iso_path("/D")).dr, iso.get_record(iso_path("/D/G.;1")).dr->parent);
}

TEST(LookupByPath, ANameFoundWithoutItsVersionGivesWayToTheExactName)
{
    tst::TempDir d;
    tst::write_file(d / "f", "x");
    PyCdlib iso;
    iso.new_(4);
    iso.add_directory("/DIR.;1"); // only found as "/DIR" by leaving the version out
    EXPECT_EQ(iso.get_record(iso_path("/DIR")).file_identifier(), "DIR.;1");
    iso.add_directory("/DIR");
    EXPECT_EQ(iso.get_record(iso_path("/DIR")).file_identifier(), "DIR");
}

namespace {

constexpr int many = 2000;

std::string numbered(int i)
{
    char name[16];
    std::snprintf(name, sizeof name, "F%05d", i);
    return name;
}

// An image of one folder of `many` files named as genisoimage names them ("F00001.;1"); with Rock
// Ridge, its records' first SUSP entry is spoiled, so that no record carries Rock Ridge entries.
std::string folder_image(const tst::TempDir& d, bool rock_ridge)
{
    tst::write_file(d / "f", "x");
    PyCdlib iso;
    iso.new_(3, rock_ridge ? OptStr("1.09") : std::nullopt);
    for (int i = 0; i < many; ++i)
        iso.add_file(d / "f", "/" + numbered(i) + ".;1", std::nullopt, rock_ridge ? OptStr(numbered(i)) : std::nullopt);
    const std::filesystem::path p = d / (rock_ridge ? "rr.iso" : "plain.iso");
    iso.write(p);
    std::string img = tst::read_file(p);
    if (rock_ridge) {
        const size_t start = size_t(craft::root_extent(img)) * 2048;
        const size_t end = start + craft::le32(img, 16 * 2048 + 156 + 10);
        for (size_t off = start; off < end;) {
            const uint8_t len = uint8_t(img[off]), lfi = uint8_t(img[off + 32]);
            if (len == 0) {
                off = (off / 2048 + 1) * 2048;
                continue;
            }
            const size_t su = 33u + lfi + (lfi % 2 == 0 ? 1u : 0u);
            if (!(uint8_t(img[off + 25]) & 2) && su + 4 <= len)
                img[off + su + 2] = 3; // a SUSP entry shorter than any can be
            off += len;
        }
        tst::write_file(p, img);
    }
    return p;
}

} // namespace

// Names a look-up accepts besides the stored identifier (without the version; the shown name of a
// record without Rock Ridge) are found through the folder's index: a look-up costs a few steps,
// not a scan of the folder, whatever its size.
TEST(LookupByPath, OtherNamesOfAFolderOfManyEntriesAreFoundInFewSteps)
{
    struct Case {
        bool rock_ridge;
        PathArg (*path)(std::string);
    };
    for (const Case c : {Case{false, iso_path}, Case{true, rr_path}, Case{true, iso_path}}) {
        SCOPED_TRACE(c.rock_ridge ? "Rock Ridge spoiled" : "plain");
        tst::TempDir d;
        PyCdlib iso;
        iso.open(folder_image(d, c.rock_ridge));
        const uint64_t before = lookup_steps;
        for (int i = 0; i < many; ++i)
            ASSERT_EQ(iso.get_record(c.path("/" + numbered(i))).file_identifier(), numbered(i) + ".;1");
        EXPECT_LE(lookup_steps - before, 8u * many);
        EXPECT_THROW(iso.get_record(c.path("/F99999")), PyCdlibInvalidInput);
    }
}

// The index keeps the folder's order (the first record of a name wins) and follows a folder that grows.
TEST(LookupByPath, AFolderIndexedByOtherNamesStaysRightAsItGrows)
{
    tst::TempDir d;
    tst::write_file(d / "f", "x");
    PyCdlib iso;
    iso.new_(3);
    for (int i = 0; i < 100; ++i)
        iso.add_file(d / "f", "/" + numbered(i) + ".;1");
    iso.add_file(d / "f", "/DUP.;1");
    iso.add_file(d / "f", "/DUP.;2");
    for (int round = 0; round < 3; ++round) // indexed from the second look-up at the same size on
        EXPECT_EQ(iso.get_record(iso_path("/DUP")).file_identifier(), "DUP.;2");
    EXPECT_THROW(iso.get_record(iso_path("/NEW")), PyCdlibInvalidInput);
    iso.add_file(d / "f", "/NEW.;1");
    for (int round = 0; round < 3; ++round)
        EXPECT_EQ(iso.get_record(iso_path("/NEW")).file_identifier(), "NEW.;1");
    iso.add_file(d / "f", "/DUP.;3");
    for (int round = 0; round < 3; ++round)
        EXPECT_EQ(iso.get_record(iso_path("/DUP")).file_identifier(), "DUP.;3");
}
