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
    const char* needs = "";      // a command the row needs beyond xorriso and genisoimage
    const char* needs_file = ""; // a file the row builds from, where a package may be missing
    const char* never_says = ""; // must appear in none of the three outputs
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
    {.name = "xorriso_zisofs2",
     .make = "xorriso -outdev \"$ISO\" -map \"$SRC\" / -zisofs version_2=on -set_filter_r --zisofs / -- -commit",
     .oracle = "xorriso"},
    // A compressor the reader does not know costs that file alone, said as such.
    {.name = "zisofs2_unknown_compressor",
     .make = "xorriso -outdev \"$ISO\" -map \"$SRC\" / -zisofs version_2=on -set_filter_r --zisofs / -- -commit\n"
             "python3 -c 'import sys; p=sys.argv[1]; d=open(p,\"rb\").read(); i=d.index(b\"ZF\\x10\\x02PZ\");"
             " open(p,\"wb\").write(d[:i+4]+b\"XZ\"+d[i+6:])' \"$ISO\"",
     .oracle = "xorriso",
     .list_says = {"compression is not supported: '/sub/b.bin'"},
     .extract_says = {"compression is not supported: '/sub/b.bin'"},
     .copy_says = {"compression is not supported: '/sub/b.bin'"},
     .never_says = "damaged"},
    // Cut short, as by an interrupted download: every file lists, the whole ones extract, a save is refused.
    {.name = "grub_rescue_cut_short",
     .make = "f=/usr/lib/grub-rescue/grub-rescue-cdrom.iso; head -c $(( $(stat -c %s $f) * 6 / 10 )) $f > \"$ISO\"",
     .oracle = "",
     .list_says = {"The image is shorter than it claims", "files lie past its end"},
     .extract_says = {"not extracted: '/boot/grub/i386-pc/zstd.mod': its data lies past the end of the image"},
     .copy_status = 1,
     .copy_says = {"The image cannot be saved", "/boot/grub/i386-pc/"},
     .needs_file = "/usr/lib/grub-rescue/grub-rescue-cdrom.iso"},
    {.name = "own_image_cut_short",
     .make = "\"$ISOTOOL\" build --joliet --rock-ridge \"$SRC\" whole.iso\n"
             "head -c $(( $(stat -c %s whole.iso) - 2048 )) whole.iso > \"$ISO\"",
     .oracle = "",
     .list_says = {"1 file lies past its end and cannot be read: '/sub/deep/c.txt'"},
     .extract_says = {"not extracted: '/sub/deep/c.txt'"},
     .copy_status = 1,
     .copy_says = {"1 file lies past the end of the opened image", "/sub/deep/c.txt"}},
    // What cannot be read at all still fails the open, and says where.
    {.name = "own_image_cut_before_its_root_folder",
     .make = "\"$ISOTOOL\" build --joliet --rock-ridge \"$SRC\" whole.iso\nhead -c $(( 2048 * 17 )) whole.iso > \"$ISO\"",
     .oracle = "",
     .list_status = 1,
     .list_says = {"Directory at block", "lies past the end of the image"},
     .extract_status = 1,
     .copy_status = 1,
     .copy_says = {"lies past the end of the image"}},
    // UDF of kinds not read: said plainly, without a hint of damage; beside ISO 9660, passed by.
    {.name = "mkudffs_cdr",
     .make = "mkudffs --media-type=cdr \"$ISO\" 3000 >/dev/null",
     .oracle = "",
     .list_status = 1,
     .list_says = {"virtual partition", "which is not supported"},
     .extract_status = 1,
     .copy_status = 1,
     .needs = "mkudffs",
     .never_says = "corrupted"},
    {.name = "mkudffs_cdrw",
     .make = "truncate -s 6M \"$ISO\"; mkudffs --media-type=cdrw \"$ISO\" >/dev/null",
     .oracle = "",
     .list_status = 1,
     .list_says = {"sparable partition", "which is not supported"},
     .extract_status = 1,
     .copy_status = 1,
     .needs = "mkudffs",
     .never_says = "corrupted"},
    {.name = "mkudffs_dvdrw",
     .make = "truncate -s 6M \"$ISO\"; mkudffs --media-type=dvdrw \"$ISO\" >/dev/null",
     .oracle = "",
     .list_status = 1,
     .list_says = {"sparable partition", "which is not supported"},
     .extract_status = 1,
     .copy_status = 1,
     .needs = "mkudffs",
     .never_says = "corrupted"},
    // No tool writes ISO 9660 beside sparable UDF: the partition map of a hybrid is made so by hand.
    {.name = "iso9660_beside_sparable_udf",
     .make = "genisoimage -quiet -input-charset utf-8 -J -udf -o \"$ISO\" \"$SRC\"\n"
             "python3 \"$TOOLS\"/make_udf_sparable.py \"$ISO\"",
     .oracle = "xorriso",
     .list_says = {"sparable partition", "shown through its ISO 9660 names"},
     .copy_says = {"sparable partition"}},
    {.name = "random_data",
     .make = "head -c 1048576 /dev/urandom > \"$ISO\"",
     .oracle = "",
     .list_status = 1,
     .list_says = {"The file is not an ISO 9660 image"},
     .extract_status = 1,
     .extract_says = {"The file is not an ISO 9660 image"},
     .copy_status = 1,
     .copy_says = {"The file is not an ISO 9660 image"}},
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

class UnusualImages : public ::testing::TestWithParam<Row> {};

TEST_P(UnusualImages, ListExtractAndCopyKeepOrNameEveryFile)
{
    const Row& row = GetParam();
    TV_REQUIRE_TOOL("xorriso");
    TV_REQUIRE_TOOL("genisoimage");
    if (*row.needs)
        TV_REQUIRE_TOOL(row.needs);
    if (*row.needs_file && !fs::exists(row.needs_file))
        GTEST_SKIP() << row.needs_file << " is missing";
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

    const ToolRun copy = isotool("copy " + q(iso) + " " + q(out));
    EXPECT_EQ(copy.status, row.copy_status) << copy.err;
    expect_says("copy", copy.err, row.copy_says);
    for (const std::string* err : {&list.err, &extract.err, &copy.err}) {
        if (*row.never_says) {
            EXPECT_EQ(err->find(row.never_says), std::string::npos) << *err;
        }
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
        EXPECT_NE(copy.err.find(name), std::string::npos)
            << path << (it == after.end() ? " is missing from" : " differs in") << " the copy, unnamed; copy said:\n"
            << copy.err;
    }
}

INSTANTIATE_TEST_SUITE_P(Table, UnusualImages, ::testing::ValuesIn(rows),
                         [](const ::testing::TestParamInfo<Row>& row_info) {
                             return std::string(row_info.param.name);
                         });

} // namespace
