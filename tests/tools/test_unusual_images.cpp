// Images made by other tools, in their unusual modes, and damaged copies of them: what isotool's
// list, extract and copy must give for each. Every file an independent reader sees in the original
// is in the copy byte for byte, or a warning of the copy names it. The sanitizer build runs this
// table with its own isotool, so every kind of image here is also read under ASan and UBSan.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ToolTestSupport.h"
#include "UnusualImageRows.h"

using namespace tooltest;
using unusual_rows::Row;
using unusual_rows::rows;
namespace fs = std::filesystem;

namespace {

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
    if (*row.needs && row.needs[0] == '/') {
        if (!fs::exists(row.needs))
            GTEST_SKIP() << row.needs << " is not installed";
    } else if (*row.needs) {
        TV_REQUIRE_TOOL(row.needs);
    }
    if (*row.oracle)
        TV_REQUIRE_TOOL(std::string(row.oracle) == "7z" ? "7z" : row.oracle);

    TempDir t;
    const fs::path src = t / "src", iso = t / "in.iso", out = t / "out.iso";
    make_source(src);
    const auto made =
        run("cd " + q(t.path()) + " && SRC=" + q(src) + " ISO=" + q(iso) + " ISOTOOL=" + q(TV_ISOTOOL) +
            " TOOLS=" + q(TV_TOOL_TESTS_DIR) + " bash -euo pipefail -c " + shell_quote(row.make) + " 2>&1");
    ASSERT_EQ(made.status, 0) << made.out;
    ASSERT_TRUE(fs::exists(iso));

    const ToolRun list = isotool("list " + q(iso));
    EXPECT_EQ(list.status, row.list_status) << list.err;
    expect_says("list", list.err, row.list_says);

    const ToolRun extract = isotool("extract " + q(iso) + " " + q(t / "x"));
    EXPECT_EQ(extract.status, row.extract_status) << extract.err;
    expect_says("extract", extract.err, row.extract_says);
    for (const std::string& written : row.extract_writes)
        EXPECT_TRUE(fs::is_regular_file(t / "x" / written)) << written << " was not extracted";

    // Listing and extraction read the shown name space alone: only a save looks into the others,
    // and only a save writes names.
    for (const ToolRun* r : {&list, &extract}) {
        EXPECT_EQ(r->err.find("held only in"), std::string::npos) << r->err;
        EXPECT_EQ(r->err.find("written otherwise"), std::string::npos) << r->err;
    }

    const ToolRun copy = isotool("copy " + q(iso) + " " + q(out));
    EXPECT_EQ(copy.status, row.copy_status) << copy.err;
    if (!row.extracts.empty()) {
        Tree expected;
        for (const auto& [there, in_src] : row.extracts)
            expected[there] = {false, in_src.empty() ? std::string() : read_file(src / in_src.substr(1))};
        const auto files_of = [](const Tree& tree) {
            Tree files;
            for (const auto& [path, entry] : tree)
                if (!entry.dir)
                    files[path] = entry;
            return files;
        };
        EXPECT_EQ(files_of(local_tree(t / "x")), expected) << diff(expected, files_of(local_tree(t / "x")));
        const ToolRun back = isotool("extract " + q(out) + " " + q(t / "back"));
        EXPECT_EQ(back.status, 0) << back.err;
        EXPECT_EQ(files_of(local_tree(t / "back")), expected) << diff(expected, files_of(local_tree(t / "back")));
    }
    expect_says("copy", copy.err, row.copy_says);
    if (row.copy_quiet) {
        EXPECT_EQ(copy.err, "") << "copy warned of a loss where there is none";
    }
    if (*row.never_says) {
        for (const std::string* err : {&list.err, &extract.err, &copy.err})
            EXPECT_EQ(err->find(row.never_says), std::string::npos) << *err;
    }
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
