// Look-ups by path remember the folder found last; what they answer must stay what a full walk gives.
#include <gtest/gtest.h>

#include <isolib/DirectoryRecord.h>
#include <isolib/PyCdlib.h>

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
