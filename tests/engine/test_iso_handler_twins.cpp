// Entries of one folder whose names become equal once decoded: each must list,
// be found and extract under a name of its own.
#include <gtest/gtest.h>

#include <set>

#include "FolderNames.h"
#include "ISOHandler.h"
#include "TestSupport.h"

using namespace testsupport;

namespace {

std::size_t patch_bytes(const fs::path& file, const std::string& from, const std::string& to)
{
    EXPECT_EQ(from.size(), to.size());
    std::string bytes = read_file(file);
    std::size_t n = 0;
    for (auto pos = bytes.find(from); pos != std::string::npos; pos = bytes.find(from, pos + 1), ++n)
        bytes.replace(pos, to.size(), to);
    std::ofstream(file, std::ios::binary) << bytes;
    return n;
}

std::string rr_name_entry(const std::string& name)
{
    return std::string("NM") + char(5 + name.size()) + '\x01' + '\0' + name;
}

// name -> "<dir>" or the file's bytes, for a listing and for a local folder.
using Shown = std::map<std::string, std::string>;

void collect(const std::vector<IsoListingNode>& nodes, Shown& out)
{
    for (const auto& n : nodes) {
        out[n.path] = n.is_dir ? "<dir>" : "";
        collect(n.children, out);
    }
}

Shown local_files(const fs::path& root)
{
    Shown out;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it)
        out["/" + fs::relative(it->path(), root).string()] = it->is_directory() ? "<dir>" : read_file(it->path());
    return out;
}

// Opens `image`, checks the listing against `expected`, then reaches every file by
// its shown path (look-up and extraction one by one) and the whole tree at once.
void expect_each_entry_reachable(const fs::path& image, const Shown& expected, const fs::path& work)
{
    ISOHandler h;
    auto [listing, files, folders] = h.open_iso(image.string());
    Shown listed;
    collect(listing, listed);
    Shown shape = expected;
    for (auto& [path, content] : shape)
        if (content != "<dir>")
            content.clear();
    EXPECT_EQ(listed, shape);

    for (const auto& [path, content] : expected) {
        SCOPED_TRACE(path);
        const auto rec = h._get_record(path);
        ASSERT_TRUE(rec);
        EXPECT_EQ(rec->is_dir, content == "<dir>");
        if (content == "<dir>")
            continue;
        const fs::path one = work / "one";
        fs::remove_all(one);
        h.extract_files(path, one.string());
        EXPECT_EQ(read_file(one), content);
    }
    h.extract_files("/", (work / "all").string());
    EXPECT_EQ(local_files(work / "all"), expected);
}

} // namespace

// Regression: A.TXT;1 and A.TXT;2 both listed as /A.TXT; a save kept the bytes of one twice.
TEST(FolderTwins, VersionTwinsOfAPlainImageEachKeepANameOfTheirOwn)
{
    TV_REQUIRE_TOOL("genisoimage");
    TempDir tmp;
    for (const char* name : {"A.TXT", "B.TXT", "C.TXT", "A_1.TXT", "NOEXT", "NOEXU"})
        write_file(tmp / "src" / name, std::string("bytes of ") + name);
    write_file(tmp / "src" / "SUB" / "A.TXT", "inner");
    const fs::path img = tmp / "v.iso";
    genisoimage_make(tmp / "src", img, "");
    // Versions 2 and 3 of A.TXT, version 2 of NOEXT.
    ASSERT_EQ(patch_bytes(img, "B.TXT;1", "A.TXT;2"), 1u);
    ASSERT_EQ(patch_bytes(img, "C.TXT;1", "A.TXT;3"), 1u);
    ASSERT_EQ(patch_bytes(img, "NOEXU.;1", "NOEXT.;2"), 1u);

    // The highest version keeps the plain name, version 2 is "_2"; version 1 finds
    // "_1" taken by a real file and takes the next free number.
    expect_each_entry_reachable(img,
                                {{"/A.TXT", "bytes of C.TXT"},
                                 {"/A_2.TXT", "bytes of B.TXT"},
                                 {"/A_3.TXT", "bytes of A.TXT"},
                                 {"/A_1.TXT", "bytes of A_1.TXT"},
                                 {"/NOEXT", "bytes of NOEXU"},
                                 {"/NOEXT_1", "bytes of NOEXT"},
                                 {"/SUB", "<dir>"},
                                 {"/SUB/A.TXT", "inner"}},
                                tmp / "out");
}

// Regression: a Latin-1 and a UTF-8 spelling of one Rock Ridge name listed as one path.
TEST(FolderTwins, Latin1AndUtf8SpellingsOfOneNameBothStay)
{
    TV_REQUIRE_TOOL("xorriso");
    TempDir tmp;
    write_file(tmp / "src" / "cafX.txt", "latin-1 file");
    write_file(tmp / "src" / "caf\xc3\xa9.txt", "utf-8 file");
    write_file(tmp / "src" / "dirX" / "f", "in the latin-1 folder");
    write_file(tmp / "src" / "dir\xc3\xa9" / "f", "in the utf-8 folder");
    // Names that differ in case alone are two names.
    write_file(tmp / "src" / "Readme", "lower");
    write_file(tmp / "src" / "README", "upper");
    const fs::path img = tmp / "l.iso";
    xorriso_make(tmp / "src", img, "-R -J");
    ASSERT_EQ(patch_bytes(img, rr_name_entry("cafX.txt"), rr_name_entry("caf\xe9.txt")), 1u);
    ASSERT_EQ(patch_bytes(img, rr_name_entry("dirX"), rr_name_entry("dir\xe9")), 1u);

    // The spelling stored as shown keeps the name, in whichever order the records come.
    expect_each_entry_reachable(img,
                                {{"/caf\xc3\xa9.txt", "utf-8 file"},
                                 {"/caf\xc3\xa9_1.txt", "latin-1 file"},
                                 {"/dir\xc3\xa9", "<dir>"},
                                 {"/dir\xc3\xa9/f", "in the utf-8 folder"},
                                 {"/dir\xc3\xa9_1", "<dir>"},
                                 {"/dir\xc3\xa9_1/f", "in the latin-1 folder"},
                                 {"/Readme", "lower"},
                                 {"/README", "upper"}},
                                tmp / "out");
}

TEST(FolderTwins, NumberedNamesKeepTheExtensionAndFitALocalName)
{
    const std::string long_stem(250, 'x');
    const std::string e_acute = "\xc3\xa9";
    std::string accents;
    for (int i = 0; i < 126; ++i)
        accents += e_acute; // 252 bytes
    struct Case {
        std::string name;
        bool is_dir;
        unsigned long number;
        std::string expected;
    };
    for (const Case& c : {Case{"A.TXT", false, 1, "A_1.TXT"}, Case{"NOEXT", false, 2, "NOEXT_2"},
                          Case{"dir.d", true, 1, "dir.d_1"}, Case{".hidden", false, 1, ".hidden_1"},
                          Case{long_stem + ".txt", false, 12, std::string(248, 'x') + "_12.txt"},
                          Case{accents + ".c", false, 3, accents.substr(0, 250) + "_3.c"},
                          Case{"a." + std::string(253, 'e'), false, 1, "a." + std::string(251, 'e') + "_1"}}) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FolderNames::numbered(c.name, c.is_dir, c.number), c.expected);
    }
}

// Two Rock Ridge entries stored under one name: no path tells them apart, so one
// is left out, and said to be, rather than listed with the other's bytes.
TEST(FolderTwins, EntriesStoredUnderOneNameLeaveOneOutAndSaySo)
{
    TV_REQUIRE_TOOL("xorriso");
    TempDir tmp;
    write_file(tmp / "src" / "dupX", "first");
    write_file(tmp / "src" / "dupY", "second");
    const fs::path img = tmp / "d.iso";
    xorriso_make(tmp / "src", img, "-R");
    ASSERT_EQ(patch_bytes(img, rr_name_entry("dupY"), rr_name_entry("dupX")), 1u);

    ISOHandler h;
    auto [listing, files, folders] = h.open_iso(img.string());
    ASSERT_EQ(listing.size(), 1u);
    EXPECT_EQ(listing[0].path, "/dupX");
    // A twin is no unusable name, and is said as what it is.
    EXPECT_EQ(h.left_out.refused, 0u);
    EXPECT_EQ(h.left_out.twins, 1u);
    EXPECT_EQ(h.left_out_message(),
              "1 entry was left out because it is a second entry stored under that name: '/dupX'.");
    // The entry listed is the one its path reaches, alone or with its folder.
    h.extract_files("/dupX", (tmp / "one").string());
    h.extract_files("/", (tmp / "all").string());
    EXPECT_EQ(local_files(tmp / "all"), (Shown{{"/dupX", read_file(tmp / "one")}}));
}
