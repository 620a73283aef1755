// Rock Ridge entries without a usable name, and Rock Ridge that cannot be read at all, as the
// engine lists, extracts and warns of them.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>

#include "../isolib/SpoilRockRidge.h"
#include "ISOHandler.h"
#include "TestSupport.h"

using namespace testsupport;

namespace {

// Every listed path, folders with a trailing "/".
std::set<std::string> listed(const std::vector<IsoListingNode>& nodes)
{
    std::set<std::string> out;
    for (const IsoListingNode& n : nodes) {
        // The node's path is already the full one, so the recursion needs no prefix. A set makes
        // the comparison independent of the order in which the engine lists.
        out.insert(n.path + (n.is_dir ? "/" : ""));
        if (n.is_dir)
            out.merge(listed(std::vector<IsoListingNode>(n.children.begin(), n.children.end())));
    }
    return out;
}

// ASSERT_TRUE leaves only this helper, not the calling test: if spoil_bytes returns false the
// image is not rewritten and the test counts as failed, but the caller still runs on with the old
// image.
void spoil_file(const fs::path& iso, const std::function<bool(std::string&)>& spoil_bytes)
{
    std::string img = read_file(iso);
    ASSERT_TRUE(spoil_bytes(img));
    write_file(iso, img);
}

// Counts lines, not occurrences: a line that holds the text twice adds one.
std::size_t mentions(const std::vector<std::string>& lines, const std::string& what)
{
    return std::size_t(std::count_if(lines.begin(), lines.end(),
                                     [&](const std::string& l) { return l.find(what) != std::string::npos; }));
}

} // namespace

TEST(RockRidgeWithoutNm, ListsAndExtractsByTheIso9660NameWithoutVersion)
{
    if (!have_tool("xorriso"))
        GTEST_SKIP() << "xorriso missing";
    TempDir tmp;
    write_file(tmp / "src" / "README.txt", "hello\n");
    write_file(tmp / "src" / "dir1" / "sub" / "one.txt", "one\n");
    const fs::path iso = tmp / "a.iso";
    // The image carries Joliet next to Rock Ridge, so the names expected below also show that an
    // unnamed entry falls back to ISO 9660 and not to Joliet, which would give README.txt.
    const auto made = run("xorriso -outdev " + shell_quote(iso.string()) + " -joliet on -map " +
                          shell_quote((tmp / "src").string()) + " / 2>&1");
    ASSERT_EQ(made.status, 0) << made.out;
    // The file and the folder lose their names in different ways. && skips the second change when
    // the first returns false, and spoil_file then writes nothing.
    spoil_file(iso, [](std::string& img) {
        return spoil::nm(img, "README.txt", spoil::Nm::signature) && spoil::nm(img, "sub", spoil::Nm::current);
    });

    ISOHandler h;
    const auto [listing, files, folders] = h.open_iso(iso.string());
    // Only the two damaged entries turn to upper case. dir1 keeps its Rock Ridge name, and so does
    // one.txt inside the damaged folder: the fallback is made per entry and does not pass down.
    EXPECT_EQ(listed(listing), (std::set<std::string>{"/README.TXT", "/dir1/", "/dir1/SUB/", "/dir1/SUB/one.txt"}));
    EXPECT_EQ(h.left_out_message(), "");
    const fs::path out = tmp / "out";
    h.extract_files("/", out.string());
    EXPECT_EQ(read_file(out / "README.TXT"), "hello\n");
    EXPECT_EQ(read_file(out / "dir1" / "SUB" / "one.txt"), "one\n");
    EXPECT_TRUE(h.extraction_skipped.empty());
}

TEST(RockRidgeUnreadable, ShowsTheNextNameSpaceAndSaysOnceThatModesAreNotKept)
{
    if (!have_tool("xorriso") || !have_tool("genisoimage"))
        GTEST_SKIP() << "xorriso or genisoimage missing";
    TempDir tmp;
    write_file(tmp / "src" / "Mixed_Case" / "LowerUpper.Txt", "mixed\n");
    const fs::path joliet = tmp / "joliet.iso", udf = tmp / "udf.iso";
    xorriso_make(tmp / "src", joliet, "-R -J");
    genisoimage_make(tmp / "src", udf, "-R -J -udf");
    // The second image holds Joliet as well as UDF, yet its names must come from UDF, which is
    // preferred when both are there.
    for (const auto& [iso, names] : {std::pair{joliet, "Joliet"}, std::pair{udf, "UDF"}}) {
        spoil_file(iso, [](std::string& img) { return spoil::sp(img, spoil::Sp::skip); });
        ISOHandler h;
        const auto [listing, files, folders] = h.open_iso(iso.string());
        EXPECT_EQ(listed(listing), (std::set<std::string>{"/Mixed_Case/", "/Mixed_Case/LowerUpper.Txt"})) << names;
        EXPECT_FALSE(h.has_rr);
        const std::string said = h.rock_ridge_passed_by_message();
        EXPECT_NE(said.find("Rock Ridge data could not be read"), std::string::npos) << said;
        EXPECT_NE(said.find("modes and owners will not be kept"), std::string::npos) << said;
        EXPECT_NE(said.find(std::string("shown through its ") + names + " names"), std::string::npos) << said;
        // The handler is new in each round, so the count of 1 belongs to this image alone.
        EXPECT_EQ(mentions(h.save_warnings(), "Rock Ridge data could not be read"), 1u);
        const fs::path out = tmp / (std::string(names) + "_out");
        h.extract_files("/", out.string());
        EXPECT_EQ(read_file(out / "Mixed_Case" / "LowerUpper.Txt"), "mixed\n") << names;
    }
}

TEST(RockRidgeUnreadable, SoundRockRidgeIsNotMentioned)
{
    if (!have_tool("xorriso"))
        GTEST_SKIP() << "xorriso missing";
    TempDir tmp;
    write_file(tmp / "src" / "a.txt", "a\n");
    xorriso_make(tmp / "src", tmp / "a.iso", "-R -J");
    ISOHandler h;
    h.open_iso((tmp / "a.iso").string());
    EXPECT_TRUE(h.has_rr);
    EXPECT_EQ(h.rock_ridge_passed_by_message(), "");
    // The search text is shorter than in the test above, so that a warning with any other wording
    // about Rock Ridge would be counted too.
    EXPECT_EQ(mentions(h.save_warnings(), "Rock Ridge"), 0u);
}
