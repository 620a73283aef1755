// Images made by other tools, in their unusual modes, and damaged copies of them: what isotool's
// list, extract and copy must give for each. Every file an independent reader sees in the original
// is in the copy byte for byte, or a warning of the copy names it. The sanitizer build runs this
// table with its own isotool, so every kind of image here is also read under ASan and UBSan.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ToolTestSupport.h"
#include "UnusualImageMakers.h"

using namespace tooltest;
namespace fs = std::filesystem;

namespace {

struct Row {
    const char* name;
    // bash, run as those of UnusualImageMakers.h are.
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
    const char* needs = "";  // a command (or, by absolute path, a file) the row needs beyond xorriso and genisoimage
    bool copy_quiet = false; // copy must warn of nothing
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
     .oracle = "xorriso",
     .copy_quiet = true},
    {.name = "xorriso_padded_with_zeros",
     .make = "xorriso -as mkisofs -R -J -o \"$ISO\" \"$SRC\" && truncate -s +1M \"$ISO\"",
     .oracle = "xorriso",
     .copy_quiet = true},
    // What the open leaves out, list and extract say as copy does.
    {.name = "xorriso_symbolic_link",
     .make = "ln -s a.txt \"$SRC/link\" && xorriso -as mkisofs -R -J -o \"$ISO\" \"$SRC\"",
     .oracle = "xorriso",
     .list_says = {"1 symbolic link, device, FIFO or socket is not kept"},
     .extract_says = {"1 symbolic link, device, FIFO or socket is not kept"},
     .copy_says = {"1 symbolic link, device, FIFO or socket is not kept"}},
    // Entries a name space that is not shown holds alone: the save cannot keep them, so copy
    // names them; list and extract, which read the shown one only, do not look.
    {.name = "genisoimage_joliet_hide_joliet",
     .make = unusual_images::joliet_hide_joliet,
     .oracle = "xorriso",
     .copy_says = {"3 entries are held only in the image's ISO 9660 names", "'/A.TXT', '/SUB/DEEP', "
                   "'/SUB/DEEP/C.TXT'"}},
    {.name = "genisoimage_rock_ridge_joliet_hide",
     .make = "genisoimage -quiet -input-charset utf-8 -R -J -hide run.sh -o \"$ISO\" \"$SRC\"",
     .oracle = "7z",
     .copy_says = {"1 entry is held only in the image's Joliet names", "'/run.sh'"},
     .needs = "7z"},
    // Folders Rock Ridge relocates are matched where their child links put them.
    {.name = "genisoimage_rock_ridge_relocated_joliet",
     .make = "mkdir -p \"$SRC/d1/d2/d3/d4/d5/d6/d7/d8/d9\" && : > \"$SRC/d1/d2/d3/d4/d5/d6/d7/d8/d9/empty\" && "
             "genisoimage -quiet -input-charset utf-8 -R -J -o \"$ISO\" \"$SRC\"",
     .oracle = "7z", // xorriso shows the relocation folder itself
     .needs = "7z",
     .copy_quiet = true},
    // Held by both Joliet and UDF, counted once.
    {.name = "genisoimage_rock_ridge_joliet_udf_hide",
     .make = "genisoimage -quiet -input-charset utf-8 -R -J -udf -hide run.sh -o \"$ISO\" \"$SRC\"",
     .oracle = "7z",
     .copy_says = {"1 entry is held only in the image's Joliet names", "'/run.sh'"},
     .needs = "7z"},
    // genisoimage's UDF tree follows its Joliet one: hidden from Joliet is ISO 9660 alone.
    {.name = "genisoimage_joliet_udf_hide_joliet",
     .make = "genisoimage -quiet -input-charset utf-8 -J -udf -hide-joliet a.txt -o \"$ISO\" \"$SRC\"",
     .oracle = "7z",
     .copy_says = {"1 entry is held only in the image's ISO 9660 names", "'/A.TXT'"},
     .needs = "7z"},
    {.name = "genisoimage_joliet_udf_hide_from_iso9660_only",
     .make = "genisoimage -quiet -input-charset utf-8 -J -udf -hide a.txt -o \"$ISO\" \"$SRC\"",
     .oracle = "7z",
     .needs = "7z",
     .copy_quiet = true},
    // Data outside the file tree, which a rebuilt image does not carry.
    {.name = "genisoimage_hfs",
     .make = unusual_images::hfs,
     .oracle = "xorriso",
     .list_says = {"data outside its files and folders: in its first 16 blocks"},
     .extract_says = {"data outside its files and folders: in its first 16 blocks"},
     .copy_says = {"data outside its files and folders: in its first 16 blocks"}},
    {.name = "xorriso_append_partition",
     .make = "head -c 65536 /dev/urandom > efi.img && "
             "xorriso -as mkisofs -R -J -append_partition 2 0xef efi.img -o \"$ISO\" \"$SRC\"",
     .oracle = "xorriso",
     .list_says = {"in its first 16 blocks", "bytes after the end of its volume"},
     .extract_says = {"bytes after the end of its volume"},
     .copy_says = {"in its first 16 blocks", "bytes after the end of its volume"}},
    {.name = "grub_rescue_hybrid_mbr",
     .make = "cp /usr/lib/grub-rescue/grub-rescue-cdrom.iso \"$ISO\"",
     .oracle = "xorriso",
     .list_says = {"El Torito boot records", "in its first 16 blocks"},
     .extract_says = {"El Torito boot records", "in its first 16 blocks"},
     .copy_says = {"El Torito boot records", "in its first 16 blocks"},
     .needs = "/usr/lib/grub-rescue/grub-rescue-cdrom.iso"}, // Debian's grub-rescue-pc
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
    {.name = "xorriso_zisofs2",
     .make = unusual_images::zisofs2,
     .oracle = "xorriso"},
    // A compressor the reader does not know costs that file alone, said as such.
    {.name = "zisofs2_unknown_compressor",
     .make = unusual_images::zisofs2_unknown_compressor,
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
     .needs = "/usr/lib/grub-rescue/grub-rescue-cdrom.iso"},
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
     .make = unusual_images::mkudffs_cdrw,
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
    {.name = "iso9660_beside_sparable_udf",
     .make = unusual_images::iso9660_beside_sparable_udf,
     .oracle = "xorriso",
     .list_says = {"sparable partition", "shown through its ISO 9660 names"},
     .copy_says = {"sparable partition"}},
    {.name = "random_data",
     .make = unusual_images::random_data,
     .oracle = "",
     .list_status = 1,
     .list_says = {"The file is not an ISO 9660 image"},
     .extract_status = 1,
     .extract_says = {"The file is not an ISO 9660 image"},
     .copy_status = 1,
     .copy_says = {"The file is not an ISO 9660 image"}},
    // Reader: child links that loop, record flags that lie, fields other readers look past, no file.
    {.name = "rock_ridge_child_link_loop",
     .make = unusual_images::child_link_loop,
     .oracle = "7z", // xorriso follows the loop without end
     .list_says = {"1 folder was left out because its Rock Ridge child link", "'/a/a/a/a/a/a/a/a'"},
     .extract_says = {"Rock Ridge child link", "'/a/a/a/a/a/a/a/a'"},
     .copy_says = {"Rock Ridge child link", "'/a/a/a/a/a/a/a/a'"},
     .needs = "7z"},
    {.name = "rock_ridge_child_link_to_ancestor_renamed",
     .make = unusual_images::child_link_to_ancestor_renamed,
     .oracle = "7z",
     .list_says = {"Rock Ridge child link", "'/d1/d2/d3/d4/d5/d6/d7/d8'"},
     .extract_says = {"'/d1/d2/d3/d4/d5/d6/d7/d8'"},
     .copy_says = {"'/d1/d2/d3/d4/d5/d6/d7/d8'"},
     .needs = "7z",
     .never_says = "Could not find path"},
    {.name = "rock_ridge_file_flagged_folder",
     .make = unusual_images::rock_ridge_file_flagged_folder,
     .oracle = "xorriso",
     .copy_quiet = true},
    {.name = "rock_ridge_folder_flag_cleared",
     .make = "xorriso -as mkisofs -R -J -o \"$ISO\" \"$SRC\" 2>/dev/null && "
             "python3 \"$TOOLS\"/patch_iso_fields.py \"$ISO\" clear-dir-flag /SUB",
     .oracle = "xorriso",
     .copy_quiet = true},
    {.name = "iso9660_file_flagged_folder",
     .make = unusual_images::iso9660_file_flagged_folder,
     .oracle = "xorriso", // leaves /A.TXT out without a word
     .list_says = {"1 entry was left out because its directory record is damaged", "'/A.TXT'"},
     .extract_says = {"'/A.TXT'"},
     .copy_says = {"'/A.TXT'"}},
    {.name = "root_length_zero",
     .make = "xorriso -as mkisofs -R -J -o \"$ISO\" \"$SRC\" 2>/dev/null && "
             "python3 \"$TOOLS\"/patch_iso_fields.py \"$ISO\" root-length 0",
     .oracle = "xorriso",
     .list_says = {"records a length of 0 bytes; 2048 were read, as its own dot record gives"},
     .extract_says = {"records a length of 0 bytes"},
     .copy_says = {"records a length of 0 bytes"}},
    {.name = "root_length_huge",
     .make = unusual_images::root_length_huge,
     .oracle = "xorriso",
     .list_says = {"records a length of 2147483647 bytes"},
     .extract_says = {"records a length of 2147483647 bytes"},
     .copy_says = {"records a length of 2147483647 bytes"}},
    {.name = "block_size_zero",
     .make = unusual_images::block_size_zero,
     .oracle = "xorriso",
     .list_says = {"a logical block size of 0 bytes; the image was read in blocks of 2048"},
     .extract_says = {"a logical block size of 0 bytes"},
     .copy_says = {"a logical block size of 0 bytes"}},
    {.name = "block_size_4096",
     .make = "xorriso -as mkisofs -R -J -o \"$ISO\" \"$SRC\" 2>/dev/null && "
             "python3 \"$TOOLS\"/patch_iso_fields.py \"$ISO\" block-size 4096",
     .oracle = "xorriso",
     .list_says = {"a logical block size of 4096 bytes"},
     .extract_says = {"a logical block size of 4096 bytes"},
     .copy_says = {"a logical block size of 4096 bytes"}},
    {.name = "fifo",
     .make = unusual_images::fifo,
     .oracle = "",
     .list_status = 1,
     .list_says = {"it is a named pipe (FIFO); an image is read from a file or a disk only"},
     .extract_status = 1,
     .extract_says = {"named pipe (FIFO)"},
     .copy_status = 1,
     .copy_says = {"named pipe (FIFO)"},
     .never_says = "corrupted"},
    {.name = "character_device",
     .make = "ln -s /dev/zero \"$ISO\"",
     .oracle = "",
     .list_status = 1,
     .list_says = {"it is a character device"},
     .extract_status = 1,
     .copy_status = 1,
     .copy_says = {"it is a character device"},
     .never_says = "corrupted"},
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

    // Listing and extraction read the shown name space alone: only a save looks into the others.
    for (const ToolRun* r : {&list, &extract})
        EXPECT_EQ(r->err.find("held only in"), std::string::npos) << r->err;

    const ToolRun copy = isotool("copy " + q(iso) + " " + q(out));
    EXPECT_EQ(copy.status, row.copy_status) << copy.err;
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
