/*
 * Fixes the names NamingHandler gives to source paths in the two name spaces, ISO 9660 and Joliet.
 * Each path is mapped component by component, and the handler remembers what it has given out:
 * folder names by source path, names in use and the counters for generated names. The result of a
 * call therefore depends on the calls before it, and the tests either follow one handler through a
 * sequence or build a new one where numbering must start afresh. reset brings a handler back to
 * its first state.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "EntryNames.h"
#include "NamingHandler.h"
#include "Utf8.h"

namespace {

// Counts code points, not bytes: a Cyrillic letter takes two bytes in UTF-8 but adds one here.
std::size_t chars(const std::string& s)
{
    return utf8::decode(s).size();
}
std::string last_component(const std::string& p)
{
    // Without a slash, find_last_of gives npos, and npos + 1 wraps to 0, so the whole text is
    // returned.
    return p.substr(p.find_last_of('/') + 1);
}
std::string rep(std::size_t n, char c)
{
    return std::string(n, c);
}

// length is the expected number of characters in the last component, written out by hand as a
// second check on expected.
struct Call {
    std::string path;
    bool is_dir;
    std::string expected;
    std::size_t length;
};

} // namespace

// One handler, the calls in order: later names depend on earlier ones.
TEST(NamingHandlerIso, Level4SequenceInOneHandler)
{
    NamingHandler h(4);
    // Only the last dot starts an extension, so archive.tar.gz becomes ARCHIVE_TAR.GZ. A long file
    // name is cut to 30 characters, 27 of stem and 3 of ".GZ", and a number comes on top of that:
    // the second long name has 33. The file in the Cyrillic folder is FILE001 because FILE000 went
    // to another folder's file. README asked for a second time is a new file and gets _02.
    const std::vector<Call> calls{
        {"/My Document.docx", false, "/MY_DOCUMENT.DOCX", 16},
        {"/Program Files (x86)", true, "/PROGRAM_FILES__X86_", 19},
        {"/a-very-long-file-name-for-testing-purposes.tar.gz", false, "/A_VERY_LONG_FILE_NAME_FOR_T.GZ", 30},
        {"/A very long file name for testing purposes.tar.gz", false, "/A_VERY_LONG_FILE_NAME_FOR_T_01.GZ", 33},
        {"/Привет.txt", false, "/FILE000.TXT", 11},
        {"/Документы", true, "/DIR000", 6},
        {"/Документы/отчёт.pdf", false, "/DIR000/FILE001.PDF", 11},
        {"/my.folder", true, "/MY.FOLDER", 9},
        {"/.gitignore", false, "/_GITIGNORE", 10},
        {"/README", false, "/README", 6},
        {"/readme", false, "/README_01", 9},
        {"/README", false, "/README_02", 9},
        {"/notes.", false, "/NOTES", 5},
        {"/archive.tar.gz", false, "/ARCHIVE_TAR.GZ", 14},
    };
    for (const auto& c : calls) {
        const std::string got = h.get_iso_path(c.path, c.is_dir);
        EXPECT_EQ(got, c.expected) << c.path;
        EXPECT_EQ(chars(last_component(got)), c.length) << c.path;
    }
}

TEST(NamingHandlerIso, FoldersKeepTheirFirstNameAndPathsAreNormalised)
{
    NamingHandler h(4);
    EXPECT_EQ(h.get_iso_path("/Docs/a.txt", false), "/DOCS/A.TXT");
    // The folder got its name one call earlier, as the parent of a.txt, and must not be numbered
    // now. /docs is another source folder and does get a number.
    EXPECT_EQ(h.get_iso_path("/Docs", true), "/DOCS");
    EXPECT_EQ(h.get_iso_path("/docs", true), "/DOCS_01");
    // A backslash separates on Windows only; on Linux it is a character of the name.
    EXPECT_EQ(h.get_iso_path("\\Docs\\c.txt", false),
              entry_names::backslash_separates() ? "/DOCS/C.TXT" : "/_DOCS_C.TXT");
    EXPECT_EQ(h.get_iso_path("//x//y", false), "/X/Y");
    EXPECT_EQ(h.get_iso_path("", false), "/");
    EXPECT_EQ(h.get_iso_path("/a/b/", false), "/A/B");
    // The key is the source path without its leading slash, the value the mapped last component.
    // The path above ended in a slash, so it is recorded as a folder although is_dir was false.
    EXPECT_EQ(h.created_directories.at("a/b"), "B");
}

TEST(NamingHandlerIso, LengthLimitsAtLevel4)
{
    NamingHandler h(4);
    // A folder may use 31 characters. The next name is one longer and shares that start, and it
    // ends as 29 letters and _01.
    EXPECT_EQ(h.get_iso_path("/" + rep(31, 'A'), true), "/" + rep(31, 'A'));
    EXPECT_EQ(h.get_iso_path("/" + rep(32, 'A'), true), "/" + rep(29, 'A') + "_01");

    NamingHandler f(4);
    // 26 letters and ".TXT" make exactly 30. The repeat keeps all 26 and puts its number before
    // the extension, for 33 in all.
    EXPECT_EQ(f.get_iso_path("/" + rep(26, 'B') + ".txt", false), "/" + rep(26, 'B') + ".TXT");
    EXPECT_EQ(f.get_iso_path("/" + rep(26, 'B') + ".txt", false), "/" + rep(26, 'B') + "_01.TXT");
}

TEST(NamingHandlerIso, NumberedVariantsHaveNoUpperBound)
{
    NamingHandler h4(4);
    NamingHandler h1(1);
    for (int i = 0; i <= 100; ++i) {
        // Level 4 pads the number to two digits (_01, _10, _100) and level 1 does not pad it (_1,
        // _10). The first file has no number.
        const std::string n4 = i == 0 ? "" : (i < 10 ? "_0" : "_") + std::to_string(i);
        const std::string n1 = i == 0 ? "" : "_" + std::to_string(i);
        EXPECT_EQ(h4.get_iso_path("/x.txt", false), "/X" + n4 + ".TXT");
        EXPECT_EQ(h1.get_iso_path("/x.txt", false), "/X" + n1 + ".TXT");
    }
}

TEST(NamingHandlerIso, Level1EightDotThree)
{
    NamingHandler h(1);
    // The stem is cut to 8 characters and the extension to 3. To make room for _1, the stem
    // shrinks further, to MY_DOC.
    EXPECT_EQ(h.get_iso_path("/My Document.docx", false), "/MY_DOCUM.DOC");
    EXPECT_EQ(h.get_iso_path("/My Document.docx", false), "/MY_DOC_1.DOC");
    // A different source name, but it shortens to the same MY_DOCUM.DOC, so it takes the next free
    // number.
    EXPECT_EQ(h.get_iso_path("/My Documentation.doc", false), "/MY_DOC_2.DOC");
    // The folder can be MY_DOCUM beside the file MY_DOCUM.DOC, as the full names differ. On the
    // next line a folder loses its extension, which level 4 would keep.
    EXPECT_EQ(h.get_iso_path("/My Documents", true), "/MY_DOCUM");
    EXPECT_EQ(h.get_iso_path("/my.folder", true), "/MY");
    EXPECT_EQ(h.get_iso_path("/report.markdown", false), "/REPORT.MAR");
    EXPECT_EQ(h.get_iso_path("/Makefile", false), "/MAKEFILE");
    EXPECT_EQ(h.get_iso_path("/Привет.txt", false), "/FILE000.TXT");
}

TEST(NamingHandlerIso, GeneratedNamesKeepNonAsciiExtensionsUpperCased)
{
    NamingHandler h(4);
    // Only the stem is replaced by a generated one. The three files share one counter whatever
    // their extension, hence 000, 001 and 002.
    EXPECT_EQ(h.get_iso_path("/файл.тхт", false), "/FILE000.ТХТ");
    EXPECT_EQ(h.get_iso_path("/日本.a b", false), "/FILE001.A B");
    EXPECT_EQ(h.get_iso_path("/résumé", false), "/FILE002");

    NamingHandler g(4);
    // A real file already holds the first generated name. The generated one then gets a number of
    // its own, FILE000_01, instead of moving on to FILE001.
    EXPECT_EQ(g.get_iso_path("/FILE000.TXT", false), "/FILE000.TXT");
    EXPECT_EQ(g.get_iso_path("/Ärger.txt", false), "/FILE000_01.TXT");
}

TEST(NamingHandlerIso, CountersPerKindAcrossTheImage)
{
    NamingHandler h(4);
    std::string last;
    // The ä makes every name a generated one. The number has at least three digits and grows to
    // four at the last of the 1001 folders.
    for (int i = 0; i <= 1000; ++i)
        last = h.get_iso_path("/d/Ordner" + std::to_string(i) + "ä", true);
    EXPECT_EQ(last, "/D/DIR1000");
    // The counter holds the next number to give out, one more than the last used. The kind FILE
    // has no entry at all until a file needs it.
    EXPECT_EQ(h.non_ascii_counter.at("DIR"), 1001);
    EXPECT_EQ(h.non_ascii_counter.count("FILE"), 0u);
}

TEST(NamingHandlerIso, ResetGivesTheSameNamesAgain)
{
    NamingHandler h(4);
    // The tree needs both sorts of memory: ß.txt uses a counter and /docs clashes with /Docs. If
    // reset left either behind, the second list would differ.
    const std::vector<std::pair<std::string, bool>> tree{
        {"/Docs", true}, {"/Docs/ß.txt", false}, {"/docs", true}, {"/Docs/a.txt", false}};
    std::vector<std::string> first, second;
    for (const auto& [p, d] : tree)
        first.push_back(h.get_iso_path(p, d));
    h.reset();
    for (const auto& [p, d] : tree)
        second.push_back(h.get_iso_path(p, d));
    EXPECT_EQ(first, second);
}

TEST(NamingHandlerIso, OverlongExtensionStillGivesANameWithinTheLimit)
{
    NamingHandler h(4);
    // All that follows the dot counts as the extension, 41 characters with the dot, which is more
    // than the whole name may have. The stem is left without room, and the name must still be
    // neither empty nor too long.
    const std::string got = last_component(h.get_iso_path("/Minutes.final version reviewed by the whole team", false));
    EXPECT_FALSE(got.empty());
    EXPECT_LE(chars(got), 30u);
    // An extension exactly at the limit is kept whole, with no stem character.
    EXPECT_EQ(h.get_iso_path("/a." + std::string(29, 'e'), false), "/." + std::string(29, 'E'));
    EXPECT_EQ(h.get_iso_path("/d." + std::string(30, 'e'), true), "/." + std::string(30, 'E'));
}

struct JolietCase {
    std::string path;
    bool is_dir;
    std::string expected;
};

class NamingHandlerJolietTable : public ::testing::TestWithParam<JolietCase> {};

TEST_P(NamingHandlerJolietTable, MapsTheComponent)
{
    // A new handler for each case, so that a number in the expected name comes from that case
    // alone.
    NamingHandler h(4);
    const auto& c = GetParam();
    const std::string got = h.get_joliet_path(c.path, c.is_dir);
    EXPECT_EQ(got, c.expected);
    // Checks each component, not only the last. Starting at 1 skips the leading slash, and for the
    // result "/" the loop does not run at all.
    std::size_t start = 1;
    while (start < got.size()) {
        const auto end = got.find('/', start);
        EXPECT_LE(chars(got.substr(start, end - start)), 64u);
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
}

// A name of 64 characters is kept, and a longer one is cut and numbered even without a clash. 70 F
// become 60 F and _1, 62 in all; 70 N with .txt become 54 N, _1 and .txt, 60 in all. In the last
// case the extension takes 61 characters, so nothing of the stem stays and _1 stands before it, 63
// in all.
INSTANTIATE_TEST_SUITE_P(
    Rules, NamingHandlerJolietTable,
    ::testing::Values(JolietCase{"/" + rep(70, 'F'), true, "/" + rep(60, 'F') + "_1"},
                      JolietCase{"/" + rep(70, 'N') + ".txt", false, "/" + rep(54, 'N') + "_1.txt"},
                      JolietCase{"/" + rep(70, 'C'), false, "/" + rep(60, 'C') + "_1"},
                      JolietCase{"/" + rep(64, 'x'), false, "/" + rep(64, 'x')},
                      JolietCase{"/" + rep(65, 'x') + ".", false, "/" + rep(57, 'x') + "_1."},
                      JolietCase{"/." + rep(70, 'h'), false, "/." + rep(57, 'h') + "_1"},
                      JolietCase{"/Docs/" + rep(66, 'L') + ".pdf", false, "/Docs/" + rep(54, 'L') + "_1.pdf"},
                      JolietCase{"/a.b/" + rep(80, 'c') + ".d", false, "/a.b/" + rep(56, 'c') + "_1.d"},
                      JolietCase{
                          "/Übersicht der Änderungen und Ergänzungen für das Jahr zweitausendvierundzwanzig.docx",
                          false, "/Übersicht der Änderungen und Ergänzungen für das Jahr_1.docx"},
                      JolietCase{"", false, "/"}, JolietCase{"/a//b/", false, "/a/b"},
                      JolietCase{"/Mixed Case-ä é.TXT", false, "/Mixed Case-ä é.TXT"},
                      // Characters Joliet forbids, legal in Linux names, become "_".
                      JolietCase{"/a\\b:c*d?e;f\tg.txt", false, "/a_b_c_d_e_f_g.txt"},
                      JolietCase{"/dir\\x/in\\side", false, "/dir_x/in_side"},
                      // Extension parts too long to keep still end in a name of at most 64 characters.
                      JolietCase{"/x." + rep(70, 'e'), false, "/x." + rep(58, 'e') + "_1"},
                      JolietCase{"/x" + rep(10, 'y') + "." + rep(60, 'e'), false, "/_1." + rep(60, 'e')}));

TEST(NamingHandlerJoliet, LongFolderNameIsTheSameInItsOwnPathAndAsParent)
{
    NamingHandler h(4);
    const std::string folder = "Project.Documentation.And.Specifications.For.The.Year.Two.Thousand.Twenty";
    // Makes sure the name really is over the limit; one of 64 or fewer would be kept and prove
    // nothing.
    ASSERT_EQ(folder.size(), 73u);
    // The first 60 characters and _1. As this is a folder, .Twenty is not treated as an extension
    // and is cut away with the rest.
    const std::string mapped = "Project.Documentation.And.Specifications.For.The.Year.Two.Th_1";
    EXPECT_EQ(h.get_joliet_path("/" + folder, true), "/" + mapped);
    EXPECT_EQ(h.get_joliet_path("/" + folder + "/file.txt", false), "/" + mapped + "/file.txt");

    NamingHandler fresh(4); // a parent seen first as an ancestor maps the same way
    EXPECT_EQ(fresh.get_joliet_path("/" + folder + "/file.txt", false), "/" + mapped + "/file.txt");
    EXPECT_EQ(fresh.get_joliet_path("/" + folder, true), "/" + mapped);
}

TEST(NamingHandlerJoliet, LongNamesSharingTheirStartGetDistinctNames)
{
    NamingHandler h(4);
    // A and B stand at position 71, past the cut, so both names shorten to the same 54 letters and
    // only the number tells them apart.
    const std::string a = h.get_joliet_path("/" + rep(70, 'N') + "A.txt", false);
    const std::string b = h.get_joliet_path("/" + rep(70, 'N') + "B.txt", false);
    EXPECT_EQ(a, "/" + rep(54, 'N') + "_1.txt");
    EXPECT_EQ(b, "/" + rep(54, 'N') + "_2.txt");

    const std::string d1 = h.get_joliet_path("/" + rep(70, 'F') + "1", true);
    const std::string d2 = h.get_joliet_path("/" + rep(70, 'F') + "2", true);
    EXPECT_NE(d1, d2);
    // Children of the second folder live under its own distinct name.
    EXPECT_EQ(h.get_joliet_path("/" + rep(70, 'F') + "2/x", false), d2 + "/x");

    // A short name that equals a shortened one is told apart as well.
    const std::string c = h.get_joliet_path("/" + rep(54, 'N') + "_1.txt", false);
    EXPECT_NE(c, a);
    EXPECT_LE(chars(last_component(c)), 64u);

    // Hundreds of collisions still end in unique names of at most 64 characters.
    std::set<std::string> seen;
    // The names are 67 to 70 characters long and all lose their ending. With 1200 of them the
    // number reaches four digits, and the stem has to give way to it.
    for (int i = 0; i < 1200; ++i) {
        const std::string p = h.get_joliet_path("/many/" + rep(66, 'z') + std::to_string(i), false);
        EXPECT_LE(chars(last_component(p)), 64u);
        EXPECT_TRUE(seen.insert(p).second) << p;
    }
}

TEST(NamingHandlerJoliet, NamesEqualButForCaseStayApart)
{
    NamingHandler h(4);
    // Joliet keeps the case, so these two do not clash, while in ISO 9660 both become README and
    // the second is numbered.
    EXPECT_EQ(h.get_joliet_path("/README", false), "/README");
    EXPECT_EQ(h.get_joliet_path("/readme", false), "/readme");
}

// Regression: Joliet names were cut at 64 code points, so a name of characters outside the Basic
// Multilingual Plane (two UTF-16 units each) stayed too long for its record and every save failed.
TEST(NamingHandlerJoliet, NamesAreCutByUtf16UnitsNeverInsideAPair)
{
    const std::string e = "\xF0\x9F\x98\x80"; // U+1F600, a surrogate pair in UTF-16
    const auto times = [](const std::string& s, int n) {
        std::string out;
        for (int i = 0; i < n; ++i)
            out += s;
        return out;
    };
    // Gives the length in UTF-16 units, the measure of the Joliet limit: a code point above 0xFFFF
    // takes two, any other one.
    const auto units = [](const std::string& s) {
        std::size_t n = 0;
        for (const char32_t c : utf8::decode(s))
            n += c > 0xFFFF ? 2 : 1;
        return n;
    };
    struct Case {
        std::string name;
        bool is_dir;
        std::string expected;
    };
    // In the first case 27 pairs are 54 units, and _1.txt brings them to 60. 33 pairs are 66 units
    // and too long, so 30 of them and _1 remain, 62 in all. With an "a" in front and .txt behind,
    // 26 pairs give 53 units; one more would pass the 54 left for the stem.
    const std::vector<Case> cases{
        {times(e, 55) + ".txt", false, times(e, 27) + "_1.txt"},
        {times(e, 30) + "abcd", false, times(e, 30) + "abcd"}, // exactly 64 units: kept
        {times(e, 33), false, times(e, 30) + "_1"},
        {times(e, 60), true, times(e, 30) + "_1"},
        {"a" + times(e, 32), true, "a" + times(e, 29) + "_1"}, // a pair that would pass 60 units stays out
        {"a" + times(e, 40) + times("中文", 5) + ".txt", false, "a" + times(e, 26) + "_1.txt"},
        {times("中", 70) + ".txt", false, times("中", 54) + "_1.txt"}, // as before for the BMP
    };
    for (const Case& c : cases) {
        // Several cases shorten to the same name, such as 33 and 60 pairs. In a shared handler the
        // later one would get _2.
        NamingHandler h(4);
        const std::string got = last_component(h.get_joliet_path("/" + c.name, c.is_dir));
        EXPECT_EQ(got, c.expected) << c.name;
        EXPECT_LE(units(got), 64u) << c.name;
    }

    // Long names sharing their start stay apart, within the limit.
    NamingHandler h(4);
    std::set<std::string> seen;
    // Twelve names take the numbers past 9, where the suffix grows by one unit and the stem may
    // have to lose a whole pair.
    for (int i = 0; i < 12; ++i) {
        const std::string p = h.get_joliet_path("/" + times(e, 55) + std::to_string(i) + ".txt", false);
        EXPECT_LE(units(last_component(p)), 64u) << p;
        EXPECT_TRUE(seen.insert(p).second) << p;
    }
    // An extension that leaves no room for a two-digit number is shortened with the name.
    const std::string ext = "." + rep(61, 'e');
    seen.clear();
    for (int i = 0; i < 12; ++i) {
        const std::string p = h.get_joliet_path("/x" + rep(70, 'y') + std::to_string(i) + ext, false);
        EXPECT_LE(units(last_component(p)), 64u) << p;
        EXPECT_TRUE(seen.insert(p).second) << p;
    }
}
