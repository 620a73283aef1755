/*
 * Checks that entries are counted right up to a limit, and that input which is no image is told
 * apart from a small one. Images of a known shape are built with genisoimage, then the bounded
 * walk is compared with the totals of a full open, and the yes-or-no check is tried on both sides
 * of its limit.
 */
#include <gtest/gtest.h>

#include <isolib/EntryCount.h>

#include "EntryCountCheck.h"
#include "ISOHandler.h"
#include "TestSupport.h"

using namespace testsupport;

namespace {

// `folders` folders of `per_folder` files each, and one file at the root.
fs::path make_image(const TempDir& tmp, const std::string& name, int folders, int per_folder)
{
    const fs::path src = tmp / ("src-" + name);
    write_file(src / "top.txt", "t");
    for (int d = 0; d < folders; ++d)
        for (int f = 0; f < per_folder; ++f)
            write_file(src / ("d" + std::to_string(d)) / ("f" + std::to_string(f) + ".txt"), "x");
    const fs::path iso = tmp / (name + ".iso");
    genisoimage_make(src, iso, "-R -J");
    return iso;
}

} // namespace

TEST(EntryCountCheck, WalkCountsWhatTheListingHoldsAndStopsPastTheLimit)
{
    TV_REQUIRE_TOOL("genisoimage");
    TempDir tmp;
    const fs::path iso = make_image(tmp, "nested", 7, 30); // 218 entries, folders of several blocks
    ISOHandler h;
    const auto [listing, files, dirs] = h.open_iso(iso.string());
    EXPECT_EQ(isolib::count_entries_up_to(iso, 100000), files + dirs);
    // The walk gives up at the first entry past the limit, so 218 entries with a limit of 5 give
    // 6.
    EXPECT_EQ(isolib::count_entries_up_to(iso, 5), 6u);
    // 40000 bytes reach past block 16, where ISO 9660 descriptors start (byte 32768), so the
    // content is rejected and not a short file.
    write_file(tmp / "not.iso", std::string(40000, 'z'));
    EXPECT_EQ(isolib::count_entries_up_to(tmp / "not.iso", 5), std::nullopt);
}

TEST(EntryCountCheck, DecidesAtTheLimitAndKeepsTheOpenError)
{
    TV_REQUIRE_TOOL("genisoimage");
    TempDir tmp;
    struct Case {
        int folders, per_folder;
        bool more;
    };
    // Entries are folders * per_folder + folders + 1: 1x18 gives exactly 20, which is not more
    // than the limit, 2x8 gives 19, and 1x19 and 2x9 give 21.
    const Case cases[] = {{1, 18, false}, {1, 19, true}, {2, 8, false}, {2, 9, true}, {10, 40, true}};
    for (const Case& c : cases) {
        const std::string name = std::to_string(c.folders) + "x" + std::to_string(c.per_folder);
        EXPECT_EQ(has_more_entries_than(make_image(tmp, name, c.folders, c.per_folder).string(), 20), c.more) << name;
    }
    write_file(tmp / "not.iso", std::string(40000, 'z'));
    try {
        has_more_entries_than((tmp / "not.iso").string(), 20);
        ADD_FAILURE() << "no error for a file that is no image";
    } catch (const std::exception& e) {
        // rfind from position 0 can match only at the start, so this tests the prefix and leaves
        // the rest of the message free.
        EXPECT_EQ(std::string(e.what()).rfind("Failed to open ISO file:\n\n", 0), 0u) << e.what();
    }
}
