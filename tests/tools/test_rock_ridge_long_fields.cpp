// Rock Ridge fields in their long forms: a TF entry's 17-byte dates (its LONG_FORM flag) give the
// times extraction and the save keep, as the short ones do; a name longer than 1024 bytes over
// several NM entries is cut to the 255 bytes other readers take, and said.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>

#include "ToolTestSupport.h"

using namespace tooltest;
namespace fs = std::filesystem;

namespace {

// 2031-01-02 03:04:05 UTC, the one time spoil_rock_ridge.py's tf-long writes.
constexpr long long long_form_time = 1925089445;

long long mtime_of(const fs::path& p)
{
    struct stat st {};
    EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
    return static_cast<long long>(st.st_mtime);
}

} // namespace

TEST(RockRidgeLongFields, LongFormDatesAreExtractedAndSavedAsXorrisoReadsThem)
{
    TV_REQUIRE_TOOL("xorriso");
    TempDir t;
    write_file(t / "src" / "a.txt", "alpha\n");
    write_file(t / "src" / "b.txt", "beta\n");
    const fs::path iso = t / "in.iso", out = t / "out.iso";
    ASSERT_EQ(run("xorriso -as mkisofs -R -J -o " + q(iso) + " " + q(t / "src") + " >/dev/null 2>&1").status, 0);
    ASSERT_EQ(
        run("python3 " + q(fs::path(TV_TOOL_TESTS_DIR) / "spoil_rock_ridge.py") + " tf-long " + q(iso) + " a.txt 2>&1")
            .status,
        0);
    ASSERT_EQ(
        run("xorriso -osirrox on -indev " + q(iso) + " -extract / " + q(t / "by_xorriso") + " >/dev/null 2>&1").status,
        0);
    ASSERT_EQ(mtime_of(t / "by_xorriso" / "a.txt"), long_form_time);

    const ToolRun extract = isotool("extract " + q(iso) + " " + q(t / "x"));
    ASSERT_EQ(extract.status, 0) << extract.err;
    EXPECT_EQ(mtime_of(t / "x" / "a.txt"), long_form_time);
    EXPECT_EQ(mtime_of(t / "x" / "b.txt"), mtime_of(t / "by_xorriso" / "b.txt")); // a short-form date beside it

    // The save writes it back in the form it writes every TF date.
    const ToolRun copy = isotool("copy " + q(iso) + " " + q(out));
    ASSERT_EQ(copy.status, 0) << copy.err;
    ASSERT_EQ(run("xorriso -osirrox on -indev " + q(out) + " -extract / " + q(t / "back") + " >/dev/null 2>&1").status,
              0);
    EXPECT_EQ(mtime_of(t / "back" / "a.txt"), long_form_time);
    EXPECT_EQ(read_file(t / "back" / "a.txt"), "alpha\n");
}

TEST(RockRidgeLongFields, NameOverSeveralNmEntriesIsCutTo255BytesAndSaid)
{
    TV_REQUIRE_TOOL("xorriso");
    if (!have_pycdlib())
        GTEST_SKIP() << "python3-pycdlib is not installed";
    TempDir t;
    const fs::path iso = t / "in.iso", out = t / "out.iso";
    // pycdlib writes a Rock Ridge name of any length, in NM entries continued over a continuation area.
    const std::string script = "import io, pycdlib, sys\n"
                               "iso = pycdlib.PyCdlib(); iso.new(rock_ridge='1.09')\n"
                               "for ident, name, data in (('/LONG.TXT;1', 'n' * 254 + '\\u00e9' * 500, b'long\\n'),\n"
                               "                          ('/SHORT.TXT;1', 'short.txt', b'short\\n')):\n"
                               "    iso.add_fp(io.BytesIO(data), len(data), ident, rr_name=name)\n"
                               "iso.write(sys.argv[1])\n";
    const auto made = run("/usr/bin/python3 -c " + shell_quote(script) + " " + q(iso) + " 2>&1");
    ASSERT_EQ(made.status, 0) << made.out;
    // 254 ASCII bytes and 1000 of U+00E9: byte 255 is the first half of a character, which is not split.
    const std::string cut(254, 'n');

    const ToolRun list = isotool("list " + q(iso));
    ASSERT_EQ(list.status, 0) << list.err;
    EXPECT_EQ(listing_lines(list.out), (std::set<std::string>{"F /" + cut, "F /short.txt"}));
    EXPECT_NE(list.err.find("a Rock Ridge name of 1254 bytes (over several NM entries) was cut to its first 254"),
              std::string::npos)
        << list.err;

    const ToolRun extract = isotool("extract " + q(iso) + " " + q(t / "x"));
    ASSERT_EQ(extract.status, 0) << extract.err;
    EXPECT_EQ(read_file(t / "x" / cut), "long\n");

    const ToolRun copy = isotool("copy " + q(iso) + " " + q(out));
    ASSERT_EQ(copy.status, 0) << copy.err;
    EXPECT_NE(copy.err.find("was cut to its first 254"), std::string::npos) << copy.err;
    // The copy holds the cut name, as xorriso reads it.
    ASSERT_EQ(run("xorriso -osirrox on -indev " + q(out) + " -extract / " + q(t / "back") + " >/dev/null 2>&1").status,
              0);
    EXPECT_EQ(read_file(t / "back" / cut), "long\n");
    EXPECT_EQ(read_file(t / "back" / "short.txt"), "short\n");
}
