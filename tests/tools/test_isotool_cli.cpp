/*
 * Checks isotool from the outside, by exit status, standard output and standard error. Each test
 * works in its own temporary folder. Where a valid image is needed, isotool builds it first, and
 * an ASSERT on that status stops the test before list, info or extract can fail for the wrong
 * reason.
 */
#include <gtest/gtest.h>

#include "IsoInfo.h"
#include "ToolTestSupport.h"

using namespace tooltest;

namespace {

bool one_line(const std::string& s)
{
    // The empty check matters: size() - 1 would wrap to npos, which is also what find returns
    // without a newline. "a\nb\n" fails because its first newline is at 1, not 3.
    return !s.empty() && s.find('\n') == s.size() - 1;
}

} // namespace

TEST(IsotoolCli, BadUseFailsWithOneLine)
{
    TempDir tmp;
    // ISO 9660 volume descriptors start at byte 32768, so 100000 bytes put junk there instead of
    // ending the file early.
    write_file(tmp / "junk.iso", std::string(100000, 'j'));
    write_file(tmp / "afile", "x");
    const std::vector<std::string> cases{
        "",
        "frobnicate",
        "list",
        "list " + q(tmp / "missing.iso"),
        "list " + q(tmp / "junk.iso"),
        "info " + q(tmp / "junk.iso"),
        "extract " + q(tmp / "junk.iso") + " " + q(tmp / "out"),
        "build " + q(tmp / "no_such_dir") + " " + q(tmp / "o.iso"),
        "build --bogus " + q(tmp.path()) + " " + q(tmp / "o.iso"),
        "build --volume-id",
    };
    for (const auto& args : cases) {
        const auto r = isotool(args);
        EXPECT_EQ(r.status, 1) << args;
        EXPECT_TRUE(one_line(r.err)) << args << ": " << r.err;
        EXPECT_EQ(r.err.rfind("isotool: ", 0), 0u) << r.err;
        EXPECT_TRUE(r.out.empty()) << r.out;
    }
    const auto r = isotool("list " + q(tmp / "missing.iso"));
    EXPECT_EQ(r.err.rfind("isotool: Failed to open ISO file: ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find("Please verify:"), std::string::npos);
}

TEST(IsotoolCli, ListPrintsEntriesInListingOrderThenTheCounts)
{
    TempDir tmp;
    write_file(tmp / "src" / "a" / "x", "x");
    write_file(tmp / "src" / "b", "b");
    fs::create_directories(tmp / "src" / "c");
    const fs::path img = tmp / "p.iso";
    const auto b = isotool("build " + q(tmp / "src") + " " + q(img));
    ASSERT_EQ(b.status, 0) << b.err;
    const auto l = isotool("list " + q(img));
    ASSERT_EQ(l.status, 0) << l.err;
    // Depth first: /A/X comes before /B. Plain ISO 9660 names are upper case, the empty folder C
    // still counts, and the root does not.
    EXPECT_EQ(l.out, "D /A\nF /A/X\nF /B\nD /C\nfiles 2 folders 2\n");
}

TEST(IsotoolCli, InfoPrintsEveryKeyInOrder)
{
    TempDir tmp;
    write_file(tmp / "src" / "f", "f");
    const fs::path img = tmp / "i.iso";
    ASSERT_EQ(isotool("build --joliet --volume-id VOL --publisher-id PUB " + q(tmp / "src") + " " + q(img)).status, 0);
    const auto r = isotool("info " + q(img));
    ASSERT_EQ(r.status, 0) << r.err;
    std::istringstream in(r.out);
    std::string line;
    std::vector<std::string> keys;
    while (std::getline(in, line))
        keys.push_back(line.substr(0, line.find(':')));
    const auto expected = IsoInfo::keys();
    // Must stop here on a mismatch, as the loop below indexes both lists with one counter.
    ASSERT_EQ(keys.size(), expected.size()) << r.out;
    for (std::size_t i = 0; i < keys.size(); ++i)
        EXPECT_EQ(keys[i], expected[i]);
    EXPECT_EQ(r.out.rfind("volume_identifier: VOL\npublisher_identifier: PUB\nhas_iso9660: true\nhas_joliet: true\n"
                          "has_udf: false\nhas_rock_ridge: false\n",
                          0),
              0u)
        << r.out;
}

TEST(IsotoolCli, ExtractIntoAFileFails)
{
    TempDir tmp;
    write_file(tmp / "src" / "d" / "f", "f");
    const fs::path img = tmp / "e.iso";
    ASSERT_EQ(isotool("build --rock-ridge " + q(tmp / "src") + " " + q(img)).status, 0);
    write_file(tmp / "blocker", "not a folder");
    const auto r = isotool("extract " + q(img) + " " + q(tmp / "blocker"));
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(one_line(r.err)) << r.err;
    // The same image extracts to a fresh path, so the failure above came from the target. Rock
    // Ridge keeps d/f in lower case.
    EXPECT_EQ(isotool("extract " + q(img) + " " + q(tmp / "ok")).status, 0);
    EXPECT_EQ(read_file(tmp / "ok" / "d" / "f"), "f");
}
