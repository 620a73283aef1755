// Images made by other tools, in their unusual modes, and damaged copies of them: what isotool's
// list, extract and copy must give for each. Every file an independent reader sees in the original
// is in the copy byte for byte, or a warning of the copy names it. The sanitizer build runs this
// table with its own isotool, so every kind of image here is also read under ASan and UBSan.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ToolTestSupport.h"

using namespace tooltest;
namespace fs = std::filesystem;

namespace {

struct Row {
    const char* name;
    // bash, run in a scratch folder: $SRC holds a small tree (a.txt, run.sh, sub/b.bin, sub/deep/c.txt)
    // to build from; the script writes the image to test as $ISO.
    const char* make;
    // The independent reader whose view of the original the copy must keep: "xorriso", "7z", or ""
    // for none (an image no other tool reads either).
    const char* oracle;
    int list_status = 0;
    std::vector<std::string> list_says = {}; // each must appear in list's standard error
    int extract_status = 0;
    std::vector<std::string> extract_says = {};
    int copy_status = 0;
    std::vector<std::string> copy_says = {};
    const char* needs = ""; // a command the row needs beyond xorriso and genisoimage
};

void PrintTo(const Row& row, std::ostream* os)
{
    *os << row.name;
}

// clang-format off
const Row rows[] = {
    {.name = "xorriso_rock_ridge_joliet",
     .make = "xorriso -as mkisofs -R -J -o \"$ISO\" \"$SRC\"",
     .oracle = "xorriso"},
    {.name = "genisoimage_joliet_udf",
     .make = "genisoimage -quiet -input-charset utf-8 -J -udf -o \"$ISO\" \"$SRC\"",
     .oracle = "7z"},
    // Two records under one name in a folder: the second is left out, and said to be.
    {.name = "genisoimage_joliet_twins",
     .make = "printf one > \"$SRC/a;b.txt\"; printf two > \"$SRC/a_b.txt\"\n"
             "genisoimage -quiet -input-charset utf-8 -J -o \"$ISO\" \"$SRC\"",
     .oracle = "7z",
     .copy_says = {"'/a_b.txt' (a second entry stored under that name)"}},
    {.name = "iso9660_twins",
     .make = "printf beta > \"$SRC/b.txt\"; genisoimage -quiet -o \"$ISO\" \"$SRC\"\n"
             "perl -0777 -pi -e 's/\\x07B\\.TXT;1/\\x07A.TXT;1/' \"$ISO\"",
     .oracle = "7z",
     .copy_says = {"'/A.TXT' (a second entry stored under that name)"}},
    {.name = "rock_ridge_twins",
     .make = "printf beta > \"$SRC/b.txt\"; genisoimage -quiet -R -o \"$ISO\" \"$SRC\"\n"
             "perl -0777 -pi -e 's/NM\\x0a\\x01\\x00b\\.txt/NM\\x0a\\x01\\x00a.txt/' \"$ISO\"",
     .oracle = "", // xorriso shows the twin under a name of its own making ("a______.txt")
     .copy_says = {"'/a.txt' (a second entry stored under that name)"}},
    // One record length of /sub made odd: /sub is read up to it, and named.
    {.name = "damaged_record_length",
     .make = "genisoimage -quiet -R -J -o \"$ISO\" \"$SRC\"\n"
             "perl -0777 -pi -e 's/(.)(.{31}\\x07B\\.BIN;1)/chr(ord($1) + 1) . $2/se' \"$ISO\"",
     .oracle = "xorriso",
     .copy_says = {"'/sub'", "damaged directory record"}},
};
// clang-format on

void make_source(const fs::path& src)
{
    write_file(src / "a.txt", "alpha\n");
    write_file(src / "run.sh", "#!/bin/sh\necho run\n");
    std::string bin(70000, '\0');
    for (std::size_t i = 0; i < bin.size(); ++i)
        bin[i] = static_cast<char>(i * 7 + 3);
    write_file(src / "sub" / "b.bin", bin);
    write_file(src / "sub" / "deep" / "c.txt", "deep\n");
}

// The files and folders an independent reader extracts from an image; empty when it cannot.
Tree oracle_tree(const std::string& oracle, const fs::path& image, const fs::path& into)
{
    fs::create_directories(into);
    std::string command;
    if (std::string(oracle) == "xorriso")
        command = "xorriso -osirrox on -indev stdio:" + q(image) + " -extract / " + q(into);
    else
        command = "7z x -y -o" + q(into) + " " + q(image);
    run(command + " >/dev/null 2>&1");
    run("chmod -R u+rwX " + q(into));
    return local_tree(into);
}

void expect_says(const char* what, const std::string& err, const std::vector<std::string>& says)
{
    for (const std::string& s : says)
        EXPECT_NE(err.find(s), std::string::npos) << what << " does not say \"" << s << "\"; it said:\n" << err;
}

// Whether `warnings` name a folder holding `path` ('/sub' for /sub/deep/c.txt), as a damaged one is.
bool names_a_folder_above(const std::string& warnings, const std::string& path)
{
    for (std::size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1))
        if (warnings.find("'" + path.substr(0, slash) + "'") != std::string::npos)
            return true;
    return false;
}

class UnusualImages : public ::testing::TestWithParam<Row> {};

TEST_P(UnusualImages, ListExtractAndCopyKeepOrNameEveryFile)
{
    const Row& row = GetParam();
    TV_REQUIRE_TOOL("xorriso");
    TV_REQUIRE_TOOL("genisoimage");
    if (*row.needs)
        TV_REQUIRE_TOOL(row.needs);
    if (*row.oracle)
        TV_REQUIRE_TOOL(std::string(row.oracle) == "7z" ? "7z" : row.oracle);

    TempDir t;
    const fs::path src = t / "src", iso = t / "in.iso", out = t / "out.iso";
    make_source(src);
    const auto made = run("cd " + q(t.path()) + " && SRC=" + q(src) + " ISO=" + q(iso) + " bash -euo pipefail -c " +
                          shell_quote(row.make) + " 2>&1");
    ASSERT_EQ(made.status, 0) << made.out;
    ASSERT_TRUE(fs::exists(iso));

    const ToolRun list = isotool("list " + q(iso));
    EXPECT_EQ(list.status, row.list_status) << list.err;
    expect_says("list", list.err, row.list_says);

    const ToolRun extract = isotool("extract " + q(iso) + " " + q(t / "x"));
    EXPECT_EQ(extract.status, row.extract_status) << extract.err;
    expect_says("extract", extract.err, row.extract_says);

    const ToolRun copy = isotool("copy " + q(iso) + " " + q(out));
    EXPECT_EQ(copy.status, row.copy_status) << copy.err;
    expect_says("copy", copy.err, row.copy_says);
    if (copy.status != 0 || !*row.oracle)
        return;

    // What the copy lacks or holds otherwise must be named in the copy's warnings.
    const Tree before = oracle_tree(row.oracle, iso, t / "before");
    const Tree after = oracle_tree(row.oracle, out, t / "after");
    for (const auto& [path, entry] : before) {
        const auto it = after.find(path);
        if (it != after.end() && it->second == entry)
            continue;
        const std::string name = path.substr(path.rfind('/') + 1);
        EXPECT_TRUE(copy.err.find(name) != std::string::npos || names_a_folder_above(copy.err, path))
            << path << (it == after.end() ? " is missing from" : " differs in") << " the copy, unnamed; copy said:\n"
            << copy.err;
    }
}

INSTANTIATE_TEST_SUITE_P(Table, UnusualImages, ::testing::ValuesIn(rows),
                         [](const ::testing::TestParamInfo<Row>& row_info) {
                             return std::string(row_info.param.name);
                         });

} // namespace
