#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <fstream>
#include <functional>
#include <iterator>

#include "ExtractionIncomplete.h"
#include "ISOHandler.h"
#include "LocalFolder.h"
#include "LogCapture.h"
#include "TestSupport.h"

using namespace testsupport;

namespace {

class ExtractTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!have_tool("xorriso"))
            GTEST_SKIP() << "xorriso missing";
        write_file(tmp / "src" / "A" / "a1.txt", "a-one");
        write_file(tmp / "src" / "A" / "deep" / "x.bin", std::string(5000, 'x'));
        fs::create_directories(tmp / "src" / "A" / "empty");
        write_file(tmp / "src" / "B.TXT", "bee");
        write_file(tmp / "src" / "DIR" / "FILE.TXT", "file-in-dir");
        xorriso_make(tmp / "src", image(), "-R -J");
        h.open_iso(image().string());
    }
    fs::path image() const { return tmp / "img.iso"; }

    TempDir tmp;
    ISOHandler h;
};

} // namespace

TEST_F(ExtractTest, RootFillsTheTargetFolderItself)
{
    const fs::path out = tmp / "out";
    h.extract_files("/", out.string());
    EXPECT_EQ(read_file(out / "B.TXT"), "bee");
    EXPECT_EQ(read_file(out / "A" / "a1.txt"), "a-one");
    EXPECT_EQ(read_file(out / "A" / "deep" / "x.bin"), std::string(5000, 'x'));
    EXPECT_TRUE(fs::is_directory(out / "A" / "empty"));
    EXPECT_FALSE(fs::exists(out / "ROOT"));
    EXPECT_TRUE(h.is_opened());
}

TEST_F(ExtractTest, PathFormsAddressTheSameEntry)
{
    // (On Linux a backslash is part of a name, so DIR\FILE.TXT names another entry.)
    for (const std::string form : {"/DIR//FILE.TXT", "DIR/FILE.TXT/", "/DIR/FILE.TXT"}) {
        const fs::path out = tmp / "f.txt";
        fs::remove(out);
        h.extract_files(form, out.string());
        EXPECT_EQ(read_file(out), "file-in-dir") << form;
    }
    const fs::path whole = tmp / "whole";
    h.extract_files(std::string(), whole.string());
    EXPECT_EQ(read_file(whole / "B.TXT"), "bee");
}

TEST_F(ExtractTest, MissingSourceIsReportedAndLoggedOnce)
{
    LogCapture log;
    try {
        h.extract_files("/NOPE/x", (tmp / "o").string());
        FAIL() << "no error";
    } catch (const ExtractionIncomplete& e) {
        EXPECT_STREQ(e.what(), "Source path not found: /NOPE/x");
        EXPECT_EQ(e.failed(), std::vector<std::string>{"'/NOPE/x': Source path not found: /NOPE/x"});
    }
    EXPECT_EQ(LogCapture::count(log.since_mark(), " - ERROR - "), 1u);
}

TEST_F(ExtractTest, ListOfSourcesGoesToOneTarget)
{
    const fs::path out = tmp / "same";
    h.extract_files(std::vector<std::string>{"/B.TXT", "/DIR/FILE.TXT"}, out.string());
    EXPECT_EQ(read_file(out), "file-in-dir"); // the second file replaced the first

    const fs::path merged = tmp / "merged";
    h.extract_files({"/A", "/DIR"}, merged.string());
    EXPECT_TRUE(fs::exists(merged / "a1.txt"));
    EXPECT_TRUE(fs::exists(merged / "FILE.TXT"));
    h.extract_files(std::vector<std::string>{}, (tmp / "nothing").string());
    EXPECT_FALSE(fs::exists(tmp / "nothing"));
}

TEST_F(ExtractTest, ExistingFileReplacedExistingFolderReused)
{
    const fs::path out = tmp / "re";
    write_file(out / "B.TXT", "old content that is longer");
    write_file(out / "A" / "mine.txt", "stays");
    h.extract_files("/", out.string());
    EXPECT_EQ(read_file(out / "B.TXT"), "bee");
    EXPECT_EQ(read_file(out / "A" / "mine.txt"), "stays");
}

TEST_F(ExtractTest, JolietNamesEvenWhenTheFlagWasSwitchedOff)
{
    h.set_iso_formats({ISOType::ISO9660});
    const fs::path out = tmp / "j";
    h.extract_files("/A", out.string());
    EXPECT_EQ(read_file(out / "a1.txt"), "a-one"); // lower case: not the ISO 9660 name
}

// What stands in the way of one entry costs that entry alone, in plain words naming the target.
TEST(ExtractFailures, AFailedEntryCostsItAloneAndIsLoggedOnce)
{
    TV_REQUIRE_TOOL("xorriso");
    TempDir t;
    for (const char* n : {"a", "b", "d", "e"})
        write_file(t / "src" / "X" / n, n);
    write_file(t / "src" / "X" / "c" / "in.txt", "in"); // a folder
    write_file(t / "src" / "X" / "f", "f");
    write_file(t / "src" / "Y.txt", "y");
    xorriso_make(t / "src", t / "six.iso", "-R -J");
    write_file(t / "victim", "untouched");
    struct Case {
        const char* label;
        std::function<void(const fs::path& x)> block; // spoils the target folder X before the run
        const char* failed;                           // the one entry named
        std::string says;                             // in its reason, with the local target
    };
    const std::vector<Case> cases = {
        {"folder in the way of a file", [](const fs::path& x) { fs::create_directories(x / "b" / "keep"); }, "'/X/b'",
         "a folder of that name is in the way at "},
        {"file in the way of a folder", [](const fs::path& x) { write_file(x / "c", "mine"); }, "'/X/c'",
         "a file of that name is in the way at "},
        {"link in the way", [&t](const fs::path& x) { fs::create_symlink(t / "victim", x / "d"); }, "'/X/d'",
         "Refusing to write through a symbolic link: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const fs::path out = t / c.label;
        fs::create_directories(out / "X");
        c.block(out / "X");
        ISOHandler h;
        h.open_iso((t / "six.iso").string());
        LogCapture log;
        try {
            h.extract_files("/", out.string());
            ADD_FAILURE() << "no error";
        } catch (const ExtractionIncomplete& e) {
            ASSERT_EQ(e.failed().size(), 1u);
            EXPECT_EQ(e.failed()[0].rfind(std::string(c.failed) + ": " + c.says, 0), 0u) << e.failed()[0];
            EXPECT_NE(e.failed()[0].find(out.string()), std::string::npos) << e.failed()[0];
            EXPECT_EQ(std::string(e.what()).find(".part"), std::string::npos) << e.what();
        }
        EXPECT_EQ(LogCapture::count(log.since_mark(), " - ERROR - "), 1u) << log.since_mark();
        // Everything else is written, before and after the failed entry.
        EXPECT_EQ(read_file(out / "X" / "f"), "f");
        EXPECT_EQ(read_file(out / "Y.txt"), "y");
        for (const char* n : {"a", "b", "d", "e"}) {
            if (std::string("'/X/") + n + "'" != c.failed) {
                EXPECT_EQ(read_file(out / "X" / n), n) << n;
            }
        }
        if (std::string(c.failed) != "'/X/c'") {
            EXPECT_EQ(read_file(out / "X" / "c" / "in.txt"), "in");
        }
        EXPECT_EQ(read_file(t / "victim"), "untouched"); // never written through the link
    }
}

// A Rock Ridge name of 200 Latin-1 bytes is 400 bytes in UTF-8, more than a Linux name takes. The
// name is refused before any data is read: the file's zisofs data is damaged too, and the name is
// what the failure says.
TEST(ExtractFailures, NameTooLongForTheDiskIsSaidAndTheRestWritten)
{
    TV_REQUIRE_TOOL("xorriso");
    TempDir t;
    write_file(t / "src" / "A" / std::string(200, 'x'), std::string(70000, 'l'));
    write_file(t / "src" / "B" / "one.txt", "one");
    write_file(t / "src" / "B" / "two.txt", "two");
    write_file(t / "src" / "C.txt", "c");
    ASSERT_EQ(run("xorriso -outdev " + shell_quote((t / "l.iso").string()) + " -map " +
                  shell_quote((t / "src").string()) + " / -set_filter_r --zisofs / -- -commit >/dev/null 2>&1")
                  .status,
              0);
    std::string bytes = read_file(t / "l.iso");
    const auto le32 = [&bytes](std::size_t at) {
        return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at])) |
               static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 1])) << 8 |
               static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 2])) << 16 |
               static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 3])) << 24;
    };
    const std::string zisofs_magic("\x37\xe4\x53\x96\xc9\xdb\xd6\x07", 8);
    std::size_t head = bytes.find(zisofs_magic);
    while (head != std::string::npos && le32(head + 8) != 70000)
        head = bytes.find(zisofs_magic, head + 1);
    ASSERT_NE(head, std::string::npos);
    bytes.replace(head + le32(head + 16), 64, std::string(64, '\xff')); // its first compressed block
    // xorriso splits the name over several NM entries: each run of x in one becomes é.
    for (std::size_t i = bytes.find("NM"); i != std::string::npos; i = bytes.find("NM", i + 1)) {
        const std::size_t n = static_cast<unsigned char>(bytes[i + 2]);
        if (n > 5 && bytes.compare(i + 5, n - 5, std::string(n - 5, 'x')) == 0)
            bytes.replace(i + 5, n - 5, std::string(n - 5, '\xe9'));
    }
    std::ofstream(t / "l.iso", std::ios::binary) << bytes;
    ISOHandler h;
    h.open_iso((t / "l.iso").string());
    const fs::path out = t / "out";
    try {
        h.extract_files("/", out.string());
        ADD_FAILURE() << "no error";
    } catch (const ExtractionIncomplete& e) {
        ASSERT_EQ(e.failed().size(), 1u);
        EXPECT_NE(e.failed()[0].find("the name is too long for the target's file system: " + out.string() + "/A/"),
                  std::string::npos)
            << e.failed()[0];
    }
    EXPECT_EQ(read_file(out / "B" / "one.txt"), "one");
    EXPECT_EQ(read_file(out / "B" / "two.txt"), "two");
    EXPECT_EQ(read_file(out / "C.txt"), "c");
    EXPECT_TRUE(fs::is_empty(out / "A")); // no part file left behind
}

// Regression: plain ISO 9660 names were written out as FILE.TXT;1 and saved as FILE.TXT_1.
TEST(ExtractPlain, IsoNamesLoseTheVersionOnDisk)
{
    TV_REQUIRE_TOOL("genisoimage");
    TempDir tmp;
    write_file(tmp / "src" / "file.txt", "plain");
    write_file(tmp / "src" / "noext", "bare");
    genisoimage_make(tmp / "src", tmp / "p.iso", "");
    ISOHandler h;
    h.open_iso((tmp / "p.iso").string());
    h.extract_files("/", (tmp / "out").string());
    EXPECT_EQ(read_file(tmp / "out" / "FILE.TXT"), "plain");
    EXPECT_EQ(read_file(tmp / "out" / "NOEXT"), "bare");
    h.extract_files("/NOEXT", (tmp / "one").string());
    EXPECT_EQ(read_file(tmp / "one"), "bare");
}

// Regression: an image could steer extraction through a symbolic link at the target.
TEST_F(ExtractTest, NeverWritesThroughASymlinkAtTheTarget)
{
    const fs::path outside = tmp / "outside";
    fs::create_directories(outside);
    write_file(outside / "victim", "untouched");
    const fs::path out = tmp / "lnk";
    fs::create_directories(out);
    fs::create_directory_symlink(outside, out / "A");
    EXPECT_ANY_THROW(h.extract_files("/", out.string()));
    EXPECT_FALSE(fs::exists(outside / "a1.txt"));

    const fs::path out2 = tmp / "lnk2";
    fs::create_directories(out2);
    fs::create_symlink(outside / "victim", out2 / "B.TXT");
    EXPECT_ANY_THROW(h.extract_files("/B.TXT", (out2 / "B.TXT").string()));
    EXPECT_EQ(read_file(outside / "victim"), "untouched");
    EXPECT_TRUE(fs::is_symlink(out2 / "B.TXT"));
}

// The folder a file goes into is the user's choice and may be a link to a folder (the window
// extracts each file by itself, into the chosen folder): only the file's own name is not followed.
TEST_F(ExtractTest, AFileGoesIntoAChosenFolderThatIsALink)
{
    const fs::path real = tmp / "real";
    fs::create_directories(real);
    const fs::path chosen = tmp / "chosen";
    fs::create_directory_symlink(real, chosen);
    h.extract_files("/B.TXT", (chosen / "B.TXT").string());
    EXPECT_EQ(read_file(real / "B.TXT"), "bee");
}

TEST(ExtractUnsafe, UnsafeChildrenAreWrittenNowhere)
{
    TV_REQUIRE_TOOL("xorriso");
    TempDir tmp;
    write_file(tmp / "src" / "d" / "qq", "evil");
    write_file(tmp / "src" / "d" / "ok.txt", "fine");
    xorriso_make(tmp / "src", tmp / "u.iso", "-R");
    {
        std::string bytes = read_file(tmp / "u.iso");
        const std::string from("NM\x07\x01\x00qq", 7);
        const auto pos = bytes.find(from);
        ASSERT_NE(pos, std::string::npos);
        bytes.replace(pos, 7, std::string("NM\x07\x01\x00..", 7));
        std::ofstream(tmp / "u.iso", std::ios::binary) << bytes;
    }
    ISOHandler h;
    h.open_iso((tmp / "u.iso").string());
    const fs::path out = tmp / "out" / "inner";
    h.extract_files("/", out.string());
    EXPECT_EQ(read_file(out / "d" / "ok.txt"), "fine");
    EXPECT_FALSE(fs::exists(out / "qq"));
    EXPECT_FALSE(fs::exists(out / "d" / "qq"));
    // Nothing was written beside the target either.
    std::size_t entries = 0;
    for (auto it = fs::recursive_directory_iterator(tmp / "out"); it != fs::recursive_directory_iterator(); ++it)
        ++entries;
    EXPECT_EQ(entries, 3u); // inner, inner/d, inner/d/ok.txt
}

TEST_F(ExtractTest, CheckConflicts)
{
    const fs::path out = tmp / "cc";
    fs::create_directories(out);
    EXPECT_EQ(h.check_conflicts({"/A", "/B.TXT", "/NOPE"}, out.string()),
              (std::pair<bool, std::vector<std::string>>{false, {}}));
    write_file(out / "B.TXT", "x");
    write_file(out / "A" / "deep" / "x.bin", "x");
    const auto [any, list] = h.check_conflicts({"/A", "/B.TXT"}, out.string());
    EXPECT_TRUE(any);
    EXPECT_EQ(list, (std::vector<std::string>{(out / "A" / "deep" / "x.bin").string(), (out / "B.TXT").string()}));
}

// Regression: links were listed as files, so every save of the image failed.
TEST(ExtractLinks, SymbolicLinkEntriesAreLeftOutNeverCreated)
{
    TV_REQUIRE_TOOL("xorriso");
    TempDir tmp;
    write_file(tmp / "src" / "real.txt", "real");
    fs::create_symlink("/etc/passwd", tmp / "src" / "link");
    xorriso_make(tmp / "src", tmp / "l.iso", "-R");
    LogCapture log;
    ISOHandler h;
    auto [listing, files, folders] = h.open_iso((tmp / "l.iso").string());
    EXPECT_EQ(files, 1u);
    EXPECT_EQ(h.left_out.special, 1u);
    const fs::path out = tmp / "out";
    h.extract_files("/", out.string());
    EXPECT_EQ(read_file(out / "real.txt"), "real");
    EXPECT_FALSE(fs::exists(fs::symlink_status(out / "link")));
    EXPECT_EQ(LogCapture::count(log.since_mark(), "ISOHandler - WARNING - Skipping /link: not a file or folder"), 1u);
}

// Deeper than the folders held open at once: each level's file (written after its subfolder, in
// record order) and each folder's time reach the disk, and no descriptor is left open.
TEST(ExtractDeep, EveryLevelOfATreeDeeperThanTheOpenFoldersIsWritten)
{
    TV_REQUIRE_TOOL("xorriso");
    TempDir t;
    constexpr int levels = 3 * LocalFolder::kept_open;
    fs::path dir = t / "src";
    for (int i = 0; i < levels; ++i, dir /= "d")
        write_file(dir / "f.txt", std::to_string(i));
    const struct timespec times[2] = {{0, UTIME_OMIT}, {1015218367, 0}};
    for (fs::path p = dir.parent_path(); p != t.path(); p = p.parent_path())
        ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), times, 0), 0);
    xorriso_make(t / "src", t / "deep.iso", "-R");
    ISOHandler h;
    h.open_iso((t / "deep.iso").string());
    const auto open_descriptors = [] {
        return std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator());
    };
    const auto before = open_descriptors();
    const fs::path out = t / "out";
    h.extract_files("/", out.string());
    EXPECT_EQ(open_descriptors(), before);
    dir = out;
    for (int i = 0; i < levels; ++i, dir /= "d") {
        ASSERT_EQ(read_file(dir / "f.txt"), std::to_string(i)) << i;
        struct stat st {};
        ASSERT_EQ(::stat(dir.c_str(), &st), 0);
        ASSERT_EQ(st.st_mtime, 1015218367) << i;
    }
}
