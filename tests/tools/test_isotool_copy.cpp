// isotool copy (open, then Save As with no edits) and the name-space options of
// list and extract, read back with independent tools.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include "../isolib/Craft.h"
#include "ToolTestSupport.h"

using namespace tooltest;
namespace fs = std::filesystem;

namespace {

const std::string long_name = std::string(106, 'L') + ".txt";     // 110 characters: past Joliet's 64
const std::string emoji_name = "emoji \xF0\x9F\x98\x80 file.txt"; // outside UCS-2
const std::string longest_name = std::string(251, 'm') + ".bin";  // 255 bytes

// Files whose names only Rock Ridge (or UDF) keeps whole, and things the editor does not keep.
void make_awkward_tree(const fs::path& src, bool with_specials)
{
    write_file(src / long_name, "long");
    write_file(src / emoji_name, "emoji");
    write_file(src / "a\\b.txt", "backslash");
    write_file(src / "sub" / longest_name, "longest");
    write_file(src / "README.TXT", "readme");
    if (with_specials) {
        fs::create_symlink("/etc/passwd", src / "link");
        ASSERT_EQ(::mkfifo((src / "fifo").c_str(), 0644), 0);
        if (::geteuid() == 0) { // a device node needs the right to make one
            ASSERT_EQ(::mknod((src / "null").c_str(), S_IFCHR | 0644, ::makedev(1, 3)), 0);
        }
    }
}

// The Rock Ridge tree of an image as xorriso extracts it.
Tree rock_ridge_tree(const fs::path& image, const fs::path& into)
{
    const auto r = run("xorriso -osirrox on -indev stdio:" + q(image) + " -extract / " + q(into) + " 2>&1");
    EXPECT_EQ(r.status, 0) << r.out;
    return local_tree(into);
}

struct Maker {
    std::string name;
    std::string tool;
    std::string options;
};

class CopyKeepsWholeNames : public ::testing::TestWithParam<Maker> {};

} // namespace

// Regression: the names were taken from Joliet (or a cut UDF tree) and saved cut for good;
// links made the save fail.
TEST_P(CopyKeepsWholeNames, RockRidgeNamesAndBytesSurviveOpenAndSave)
{
    const Maker& m = GetParam();
    TV_REQUIRE_TOOL(m.tool);
    TV_REQUIRE_TOOL("xorriso");
    TempDir tmp;
    make_awkward_tree(tmp / "src", true);
    const fs::path img = tmp / "in.iso";
    if (m.tool == "xorriso")
        xorriso_make(tmp / "src", img, m.options);
    else
        genisoimage_make(tmp / "src", img, m.options);

    const auto c = isotool("copy " + q(img) + " " + q(tmp / "out.iso"));
    ASSERT_EQ(c.status, 0) << c.err;
    const std::string specials = ::geteuid() == 0 ? "3" : "2";
    EXPECT_NE(c.err.find("isotool: warning: " + specials + " symbolic links, devices, FIFOs or sockets are not kept"),
              std::string::npos)
        << c.err;

    for (const char* special : {"link", "fifo", "null"})
        fs::remove(tmp / "src" / special);
    EXPECT_EQ(diff(local_tree(tmp / "src"), rock_ridge_tree(tmp / "out.iso", tmp / "back")), "");
    if (have_tool("7z")) {
        const auto l = run("7z l " + q(tmp / "out.iso") + " 2>&1");
        EXPECT_NE(l.out.find(emoji_name), std::string::npos) << l.out;
    }
}

INSTANTIATE_TEST_SUITE_P(Tools, CopyKeepsWholeNames,
                         ::testing::Values(Maker{"XorrisoJolietRockRidge", "xorriso", "-R -J"},
                                           Maker{"GenisoimageJolietUdf", "genisoimage", "-R -J -joliet-long -udf"}),
                         [](const auto& param_info) { return param_info.param.name; });

// Regression: one Latin-1 Rock Ridge name emptied its folder and made every save fail.
TEST(IsotoolCopy, Latin1RockRidgeNameIsReadAsIso8859_1)
{
    TV_REQUIRE_TOOL("xorriso");
    TempDir tmp;
    write_file(tmp / "src" / "cafX.txt", "coffee");
    write_file(tmp / "src" / "other.txt", "other");
    xorriso_make(tmp / "src", tmp / "l1.iso", "-R");
    ASSERT_GT(patch_bytes(tmp / "l1.iso",
                          std::string("NM\x0d\x01\x00"
                                      "cafX.txt",
                                      13),
                          std::string("NM\x0d\x01\x00"
                                      "caf\xe9.txt",
                                      13)),
              0u);
    const auto l = isotool("list " + q(tmp / "l1.iso"));
    EXPECT_EQ(listing_lines(l.out), (std::set<std::string>{"F /caf\xc3\xa9.txt", "F /other.txt"}));
    const auto c = isotool("copy " + q(tmp / "l1.iso") + " " + q(tmp / "out.iso"));
    ASSERT_EQ(c.status, 0) << c.err;
    const Tree back = rock_ridge_tree(tmp / "out.iso", tmp / "back");
    EXPECT_EQ(back, (Tree{{"/caf\xc3\xa9.txt", Entry{false, "coffee"}}, {"/other.txt", Entry{false, "other"}}}));
}

// Shown by its Rock Ridge names, an image reads its Joliet tree only for the save's check of what
// only Joliet holds: a damaged one is named there and costs nothing else; the copy has a whole
// Joliet tree of its own.
TEST(IsotoolCopy, DamagedJolietTreeOfARockRidgeImageStillCopies)
{
    TV_REQUIRE_TOOL("xorriso");
    TempDir tmp;
    write_file(tmp / "src" / "a.txt", "alpha");
    write_file(tmp / "src" / "sub" / "b.txt", "bravo");
    xorriso_make(tmp / "src", tmp / "rj.iso", "-R -J");
    std::string bytes = read_file(tmp / "rj.iso");
    ASSERT_TRUE(craft::break_joliet_root(bytes));
    write_file(tmp / "rj.iso", bytes);

    const auto l = isotool("list " + q(tmp / "rj.iso"));
    EXPECT_EQ(listing_lines(l.out), (std::set<std::string>{"F /a.txt", "D /sub", "F /sub/b.txt"}));
    EXPECT_EQ(l.err, "");
    const auto c = isotool("copy " + q(tmp / "rj.iso") + " " + q(tmp / "out.iso"));
    ASSERT_EQ(c.status, 0) << c.err;
    EXPECT_NE(c.err.find("isotool: warning: The image's other name spaces cannot be read"), std::string::npos) << c.err;
    EXPECT_EQ(
        rock_ridge_tree(tmp / "out.iso", tmp / "back"),
        (Tree{{"/a.txt", Entry{false, "alpha"}}, {"/sub", Entry{true, ""}}, {"/sub/b.txt", Entry{false, "bravo"}}}));
    const auto j = isotool("list --joliet " + q(tmp / "out.iso"));
    EXPECT_EQ(listing_lines(j.out), (std::set<std::string>{"F /a.txt", "D /sub", "F /sub/b.txt"})) << j.err;
}

// Regression: plain names listed as README.TXT;1 and were saved as README.TXT_1.
TEST(IsotoolCopy, PlainIsoNamesKeepTheirExtension)
{
    TV_REQUIRE_TOOL("genisoimage");
    TV_REQUIRE_TOOL("isoinfo");
    TempDir tmp;
    write_file(tmp / "src" / "readme.txt", "r");
    write_file(tmp / "src" / "noext", "n");
    genisoimage_make(tmp / "src", tmp / "p.iso", "");
    const auto l = isotool("list " + q(tmp / "p.iso"));
    EXPECT_EQ(listing_lines(l.out), (std::set<std::string>{"F /README.TXT", "F /NOEXT"}));
    ASSERT_EQ(isotool("copy " + q(tmp / "p.iso") + " " + q(tmp / "out.iso")).status, 0);
    const auto f = run("isoinfo -f -i " + q(tmp / "out.iso"));
    EXPECT_NE(f.out.find("/README.TXT"), std::string::npos) << f.out;
    EXPECT_NE(f.out.find("/NOEXT"), std::string::npos) << f.out;
    EXPECT_EQ(f.out.find("_1"), std::string::npos) << f.out;
}

// Regression: entries whose names became equal once decoded (A.TXT;1 and A.TXT;2, a
// Latin-1 and a UTF-8 spelling) listed as one path, and the copy held one's bytes twice.
TEST(IsotoolCopy, TwinNamesAreSavedEachUnderANameOfItsOwn)
{
    TV_REQUIRE_TOOL("genisoimage");
    TV_REQUIRE_TOOL("xorriso");
    TV_REQUIRE_TOOL("7z");
    TempDir tmp;
    write_file(tmp / "plain" / "A.TXT", "version 1");
    write_file(tmp / "plain" / "B.TXT", "version 2");
    genisoimage_make(tmp / "plain", tmp / "plain.iso", "");
    ASSERT_EQ(patch_bytes(tmp / "plain.iso", "B.TXT;1", "A.TXT;2"), 1u);
    const std::string cafe = "caf\xc3\xa9";
    write_file(tmp / "rr" / "cafX.txt", "latin-1");
    write_file(tmp / "rr" / (cafe + ".txt"), "utf-8");
    xorriso_make(tmp / "rr", tmp / "rr.iso", "-R -J");
    const std::string nm = std::string("NM\x0d\x01", 4) + '\0';
    ASSERT_EQ(patch_bytes(tmp / "rr.iso", nm + "cafX.txt", nm + "caf\xe9.txt"), 1u);

    const Tree plain{{"/A.TXT", {false, "version 2"}}, {"/A_1.TXT", {false, "version 1"}}};
    const Tree spellings{{"/" + cafe + ".txt", {false, "utf-8"}}, {"/" + cafe + "_1.txt", {false, "latin-1"}}};
    const fs::path out = tmp / "out.iso";
    const fs::path back = tmp / "back";
    for (const auto& [image, expected] : {std::pair{tmp / "plain.iso", plain}, std::pair{tmp / "rr.iso", spellings}}) {
        SCOPED_TRACE(image.string());
        fs::remove(out);
        const auto copy = isotool("copy " + q(image) + " " + q(out));
        ASSERT_EQ(copy.status, 0) << copy.err;
        // 7-Zip reads the plain or the Joliet names, xorriso the Rock Ridge ones.
        std::vector<std::string> readers{"7z x -tiso -o" + q(back) + " " + q(out)};
        if (image == tmp / "rr.iso")
            readers.push_back("xorriso -osirrox on -indev stdio:" + q(out) + " -extract / " + q(back));
        for (const std::string& reader : readers) {
            fs::remove_all(back);
            const auto r = run(reader + " 2>&1");
            ASSERT_EQ(r.status, 0) << r.out;
            EXPECT_EQ(diff(expected, local_tree(back)), "") << reader;
        }
    }
}

TEST(IsotoolNameSpaces, ListAndExtractInTheChosenNameSpace)
{
    TV_REQUIRE_TOOL("xorriso");
    TempDir tmp;
    write_file(tmp / "src" / long_name, "long");
    write_file(tmp / "src" / "plain.txt", "plain");
    xorriso_make(tmp / "src", tmp / "rj.iso", "-R -J");
    const std::string joliet_long = "F /" + std::string(61, 'L') + ".txt";
    EXPECT_EQ(listing_lines(isotool("list " + q(tmp / "rj.iso")).out),
              (std::set<std::string>{"F /" + long_name, "F /plain.txt"}));
    EXPECT_EQ(listing_lines(isotool("list --joliet " + q(tmp / "rj.iso")).out),
              (std::set<std::string>{joliet_long, "F /plain.txt"}));
    const auto x = isotool("extract --iso9660 " + q(tmp / "rj.iso") + " " + q(tmp / "iso"));
    ASSERT_EQ(x.status, 0) << x.err;
    EXPECT_EQ(read_file(tmp / "iso" / "PLAIN.TXT"), "plain");

    for (const std::string command : {"list --udf ", "extract --udf "}) {
        const auto u = isotool(command + q(tmp / "rj.iso") + (command[0] == 'e' ? " " + q(tmp / "u") : ""));
        EXPECT_EQ(u.status, 1);
        EXPECT_EQ(u.err, "isotool: the image has no UDF names\n");
    }
}

// Regression: an image without a primary volume descriptor claimed ISO 9660 and had no volume name.
TEST(IsotoolInfo, UdfOnlyImageReportsItsFlagsAndLogicalVolume)
{
    TV_REQUIRE_TOOL("mkudffs");
    TempDir tmp;
    const fs::path img = tmp / "udf.img";
    const auto r = run("truncate -s 8M " + q(img) +
                       " && mkudffs --blocksize=2048 --media-type=dvd "
                       "--lvid=LOGICALVOL --vid=OTHERVID " +
                       q(img) + " 2>&1");
    ASSERT_EQ(r.status, 0) << r.out;
    const auto i = isotool("info " + q(img));
    ASSERT_EQ(i.status, 0) << i.err;
    EXPECT_NE(i.out.find("volume_identifier: LOGICALVOL\n"), std::string::npos) << i.out;
    EXPECT_NE(i.out.find("has_iso9660: false\n"), std::string::npos) << i.out;
    EXPECT_NE(i.out.find("has_udf: true\n"), std::string::npos) << i.out;
}

TEST(IsotoolCopy, FailureIsOneLineAndWritesNothing)
{
    TV_REQUIRE_TOOL("xorriso");
    TempDir tmp;
    write_file(tmp / "src" / "a.txt", "a");
    xorriso_make(tmp / "src", tmp / "a.iso", "-R");
    for (const auto& [image, out] : {std::pair{tmp / "missing.iso", tmp / "o1.iso"},
                                     std::pair{tmp / "a.iso", tmp / "no-such-folder" / "o2.iso"}}) {
        const auto c = isotool("copy " + q(image) + " " + q(out));
        EXPECT_EQ(c.status, 1);
        EXPECT_EQ(std::count(c.err.begin(), c.err.end(), '\n'), 1) << c.err;
        EXPECT_FALSE(fs::exists(out));
    }
}

namespace {

std::string repeated(const std::string& s, int n)
{
    std::string out;
    for (int i = 0; i < n; ++i)
        out += s;
    return out;
}

} // namespace

// Regression: Joliet names were cut at 64 code points; 55 emoji and ".txt" (114 UTF-16 units) then
// made every save and `isotool build --joliet` fail with "The Joliet name is too long for a directory
// record".
TEST(IsotoolBuild, NamesOfAstralCharactersFitTheirJolietRecords)
{
    TV_REQUIRE_TOOL("xorriso");
    TV_REQUIRE_TOOL("7z");
    TV_REQUIRE_TOOL("isoinfo");
    TempDir tmp;
    const std::string e = "\xF0\x9F\x98\x80";
    write_file(tmp / "src" / (repeated(e, 55) + ".txt"), "fifty-five");
    write_file(tmp / "src" / (repeated(e, 54) + "x.txt"), "same start");
    write_file(tmp / "src" / ("a" + repeated(e, 40) + repeated("\xE4\xB8\xAD", 5) + ".txt"), "mixed");
    write_file(tmp / "src" / repeated(e, 60) / "in.txt", "inside");
    const std::multiset<std::string> contents{"fifty-five", "same start", "mixed", "inside"};
    const auto contents_of = [](const Tree& t) {
        std::multiset<std::string> out;
        for (const auto& [path, entry] : t)
            if (!entry.dir)
                out.insert(entry.content);
        return out;
    };

    xorriso_make(tmp / "src", tmp / "long.iso", "-J -joliet-long");
    for (const auto& [args, out] : {std::pair{"build --joliet " + q(tmp / "src"), tmp / "j.iso"},
                                    std::pair{"build --joliet --rock-ridge --udf " + q(tmp / "src"), tmp / "all.iso"},
                                    std::pair{"copy " + q(tmp / "long.iso"), tmp / "copy.iso"}}) {
        SCOPED_TRACE(args);
        const auto r = isotool(args + " " + q(out));
        ASSERT_EQ(r.status, 0) << r.err;
        // 7-Zip reads the Joliet tree of an image without UDF; isoinfo lists it.
        const fs::path back = tmp / ("7z-" + out.stem().string());
        if (out != tmp / "all.iso") {
            const auto x = run("7z x -tiso -o" + q(back) + " " + q(out) + " 2>&1");
            ASSERT_EQ(x.status, 0) << x.out;
            EXPECT_EQ(contents_of(local_tree(back)), contents);
        }
        const auto l = run("isoinfo -J -f -i " + q(out) + " 2>&1");
        EXPECT_EQ(l.status, 0) << l.out;
        EXPECT_EQ(std::count(l.out.begin(), l.out.end(), '\n'), 5) << l.out;
    }
    // Rock Ridge keeps every name whole.
    EXPECT_EQ(diff(local_tree(tmp / "src"), rock_ridge_tree(tmp / "all.iso", tmp / "rr")), "");
}

// A chain of 2,000 folders (ISO 9660:1999, Rock Ridge, Joliet and UDF keep the depth) saves and
// reads back whole. Before, its save took minutes: each entry named every folder above it again.
TEST(IsotoolCopy, ChainOfTwoThousandFoldersSavesAndReadsBackWhole)
{
    TV_REQUIRE_TOOL("xorriso");
    TempDir tmp;
    constexpr int depth = 2000;
    fs::create_directories(tmp / "src");
    // Made one level at a time below an open folder: the whole path is close to PATH_MAX.
    std::string chain;
    int dir = ::open((tmp / "src").c_str(), O_RDONLY | O_DIRECTORY);
    for (int i = 0; i < depth && dir >= 0; ++i) {
        chain += "/d";
        ASSERT_EQ(::mkdirat(dir, "d", 0755), 0);
        const int next = ::openat(dir, "d", O_RDONLY | O_DIRECTORY);
        ::close(dir);
        dir = next;
    }
    ASSERT_GE(dir, 0);
    const int leaf_fd = ::openat(dir, "leaf.txt", O_WRONLY | O_CREAT, 0644);
    ::close(dir);
    ASSERT_GE(leaf_fd, 0);
    ASSERT_EQ(::write(leaf_fd, "leaf", 4), 4);
    ::close(leaf_fd);
    xorriso_make(tmp / "src", tmp / "in.iso", "-R -J");
    const std::string leaf = chain + "/leaf.txt";
    const std::string summary = "files 1 folders " + std::to_string(depth) + "\n";

    const auto c = isotool("copy " + q(tmp / "in.iso") + " " + q(tmp / "out.iso"));
    ASSERT_EQ(c.status, 0) << c.err;
    const auto b = isotool("build --joliet --rock-ridge --udf " + q(tmp / "src") + " " + q(tmp / "built.iso"));
    ASSERT_EQ(b.status, 0) << b.err;
    for (const fs::path& image : {tmp / "out.iso", tmp / "built.iso"}) {
        SCOPED_TRACE(image.string());
        for (const std::string names : {"", "--joliet ", "--iso9660 "}) {
            const auto l = isotool("list " + names + q(image));
            ASSERT_EQ(l.status, 0) << l.err;
            EXPECT_TRUE(l.out.size() >= summary.size() && l.out.ends_with(summary)) << names << l.err;
        }
        // xorriso reads the Rock Ridge tree whole: every folder and the leaf with its bytes.
        const auto f = run("xorriso -indev stdio:" + q(image) + " -find / 2>/dev/null");
        EXPECT_EQ(std::count(f.out.begin(), f.out.end(), '\n'), depth + 2) << f.out.substr(0, 200);
        const auto x = run("xorriso -osirrox on -indev stdio:" + q(image) + " -extract " + q(leaf) + " " +
                           q(tmp / "leaf-back.txt") + " 2>&1");
        ASSERT_EQ(x.status, 0) << x.out;
        EXPECT_EQ(read_file(tmp / "leaf-back.txt"), "leaf");
        fs::remove(tmp / "leaf-back.txt");
    }
    const auto u = isotool("list --udf " + q(tmp / "built.iso"));
    EXPECT_TRUE(u.out.ends_with(summary)) << u.err;
}

// A save writes ISO 8859-1 names in UTF-8: one of 200 characters becomes 400 bytes, more than
// Linux file systems take and more than xorriso reads back uncut. The save keeps it whole and says so.
TEST(IsotoolCopy, Latin1NameThatOutgrows255BytesIsKeptWholeAndNamed)
{
    TV_REQUIRE_TOOL("xorriso");
    TempDir tmp;
    write_file(tmp / "src" / (std::string(196, 'q') + ".txt"), "long");
    write_file(tmp / "src" / (std::string(100, 'z') + ".txt"), "short");
    xorriso_make(tmp / "src", tmp / "l1.iso", "-R");
    // Each Rock Ridge name becomes "é"s: xorriso writes the long one in two NM entries, and only
    // there do runs of lower-case letters stand (the ISO 9660 names are upper case).
    std::string bytes = read_file(tmp / "l1.iso");
    std::size_t patched = 0;
    for (std::size_t i = 0; i < bytes.size();) {
        std::size_t end = i;
        while (end < bytes.size() && (bytes[end] == 'q' || bytes[end] == 'z'))
            ++end;
        if (end - i >= 20) {
            std::fill(bytes.begin() + static_cast<std::ptrdiff_t>(i), bytes.begin() + static_cast<std::ptrdiff_t>(end),
                      '\xe9');
            patched += end - i;
        }
        i = end + 1;
    }
    ASSERT_EQ(patched, 296u);
    write_file(tmp / "l1.iso", bytes);

    const auto c = isotool("copy " + q(tmp / "l1.iso") + " " + q(tmp / "out.iso"));
    ASSERT_EQ(c.status, 0) << c.err;
    std::string e_acute;
    for (int i = 0; i < 196; ++i)
        e_acute += "\xc3\xa9";
    EXPECT_NE(c.err.find("isotool: warning: 1 name is stored in ISO 8859-1 and longer than 255 bytes in UTF-8, the "
                         "form the saved image stores names in: '/" +
                         e_acute + ".txt'."),
              std::string::npos)
        << c.err;
    EXPECT_EQ(listing_lines(isotool("list " + q(tmp / "out.iso")).out),
              (std::set<std::string>{"F /" + e_acute + ".txt", "F /" + e_acute.substr(0, 200) + ".txt"}));
}
