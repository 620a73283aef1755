// Names a save writes otherwise: those of the opened image that no name space the save keeps holds
// whole, each with the name the saved image shows, as the save itself makes it.
#include <gtest/gtest.h>

#include "ISOHandler.h"
#include "RenamedEntries.h"
#include "TestSupport.h"

using namespace testsupport;

namespace {

using Renames = std::vector<std::pair<std::string, std::string>>;

SaveTreeNode node(const std::string& iso_path, bool folder, std::vector<SaveTreeNode> children = {},
                  const char* source = "original")
{
    // Without a slash `find_last_of` gives npos, and adding one wraps to 0, so the whole string
    // becomes the name.
    const std::string name = iso_path.substr(iso_path.find_last_of('/') + 1);
    return SaveTreeNode{name, folder ? "folder" : "file", iso_path, source, iso_path, std::move(children)};
}

SaveTreeNode root_of(std::vector<SaveTreeNode> children)
{
    return SaveTreeNode{"ROOT", "folder", "///", "", "", std::move(children)};
}

// The tree an unchanged save of `listing` writes.
std::vector<SaveTreeNode> tree_of(const std::vector<IsoListingNode>& listing, const std::string& parent)
{
    std::vector<SaveTreeNode> out;
    for (const IsoListingNode& n : listing) {
        // Starting from an empty parent, a top entry becomes "/name" and its children
        // "/name/child", the form in which renames are reported.
        const std::string path = parent + "/" + std::string(n.name());
        out.push_back(node(path, n.is_dir, tree_of(n.children, path)));
    }
    return out;
}

// Looks for a part of a line, so a test fixes just the wording it quotes.
bool says(const std::vector<std::string>& lines, const std::string& what)
{
    for (const std::string& line : lines)
        if (line.find(what) != std::string::npos)
            return true;
    return false;
}

TEST(RenamedEntries, PlainIso9660WritesEveryNameItCannotHoldOtherwise)
{
    const SaveTreeNode tree = root_of({node("/A.TXT", false), node("/a b.txt", false), node("/RUN*.SH", false),
                                       node("/caf\xc3\xa9.bin", false), node("/a_b.txt", false),
                                       node("/sub dir", true, {node("/sub dir/X.TXT", false)})});
    // No optional name space is switched on, so ISO 9660 alone has to hold each name.
    const RenamedEntries plain(tree, {});
    EXPECT_EQ(plain.count(), 5u); // /A.TXT and /sub dir/X.TXT keep their names
    // "a b.txt" and "a_b.txt" both map to A_B.TXT. The first in the tree takes it and the second
    // gets a number, so the result depends on the order of the entries. A stem with a character
    // outside ASCII is replaced by a numbered FILE name, while the extension is kept.
    EXPECT_EQ(plain.first(), (Renames{{"/a b.txt", "/A_B.TXT"},
                                      {"/RUN*.SH", "/RUN_.SH"},
                                      {"/caf\xc3\xa9.bin", "/FILE000.BIN"},
                                      {"/a_b.txt", "/A_B_01.TXT"},
                                      {"/sub dir", "/SUB_DIR"}}));
    EXPECT_EQ(plain.written(), std::vector<std::string>{"ISO 9660"});
}

TEST(RenamedEntries, AnyKeptNameSpaceHoldingTheNameWholeKeepsIt)
{
    const std::string long_name = std::string(70, 'n') + ".txt";
    const SaveTreeNode tree = root_of({node("/a b.txt", false), node("/RUN*.SH", false), node("/" + long_name, false)});
    // Joliet holds the space but not the asterisk, nor a name of 74 characters, as its limit is
    // 64. The lower-case ".txt" in the expected result shows that the shortened name is the Joliet
    // one, not the ISO 9660 one.
    const RenamedEntries joliet(tree, {.joliet = true});
    EXPECT_EQ(joliet.first(),
              (Renames{{"/RUN*.SH", "/RUN_.SH"}, {"/" + long_name, "/" + std::string(54, 'n') + "_1.txt"}}));
    EXPECT_EQ(joliet.written(), (std::vector<std::string>{"ISO 9660", "Joliet"}));
    // UDF next to Joliet, or Rock Ridge by itself, holds all three names whole, and one such name
    // space is enough for an entry not to count.
    EXPECT_EQ(RenamedEntries(tree, {.joliet = true, .udf = true}).count(), 0u);
    EXPECT_EQ(RenamedEntries(tree, {.rock_ridge = true}).count(), 0u);
}

TEST(RenamedEntries, AddedEntriesTakeTheirNamesFirstButAreNotCounted)
{
    // The added file takes A_B.TXT, as in the save, so that the opened one becomes A_B_01.TXT.
    const SaveTreeNode tree = root_of({node("/a b.txt", false, {}, "added"), node("/a_b.txt", false)});
    // Leaving added entries out before the names are assigned would report A_B.TXT for the opened
    // file, which is not what the save writes.
    const RenamedEntries renamed(tree, {});
    EXPECT_EQ(renamed.first(), (Renames{{"/a_b.txt", "/A_B_01.TXT"}}));
}

TEST(RenamedEntries, NamesTheFirstFiveOfManyOrAsManyAsAsked)
{
    std::vector<SaveTreeNode> files;
    for (int i = 0; i < 7; ++i)
        files.push_back(node("/f" + std::to_string(i) + ".txt", false));
    const SaveTreeNode tree = root_of(std::move(files));
    const RenamedEntries renamed(tree, {});
    // A change of case alone counts as a rename. The limit shortens the list of examples and
    // leaves the count at the full number.
    EXPECT_EQ(renamed.count(), 7u);
    EXPECT_EQ(renamed.first().size(), RenamedEntries::named_at_most);
    const RenamedEntries all(tree, {}, SIZE_MAX);
    ASSERT_EQ(all.first().size(), 7u);
    EXPECT_EQ(all.first().back(), (std::pair<std::string, std::string>{"/f6.txt", "/F6.TXT"}));
}

// An ISO 8859-1 Rock Ridge name outgrows 255 bytes only where Rock Ridge is written: with it turned
// off the save writes the name otherwise, and says that instead.
TEST(RenamedEntries, Latin1LongNameIsToldByTheNameSpacesTheSaveWrites)
{
    TV_REQUIRE_TOOL("xorriso");
    TempDir tmp;
    write_file(tmp / "src" / (std::string(196, 'q') + ".txt"), "long");
    xorriso_make(tmp / "src", tmp / "l1.iso", "-R");
    std::string bytes = read_file(tmp / "l1.iso");
    // Replaces each run of q by as many bytes 0xE9, which is é in ISO 8859-1. One byte for one
    // keeps all lengths and offsets in the image valid.
    for (std::size_t at = bytes.find("qqqqqqqqqqqqqqqqqqqq"); at != std::string::npos;
         at = bytes.find("qqqqqqqqqqqqqqqqqqqq", at))
        while (at < bytes.size() && bytes[at] == 'q')
            bytes[at++] = '\xe9';
    write_file(tmp / "l1.iso", bytes);

    ISOHandler h;
    const auto listing = std::get<0>(h.open_iso((tmp / "l1.iso").string()));
    const SaveTreeNode tree = root_of(tree_of(listing, ""));
    const std::vector<std::string> with_rr = h.save_warnings(ISOHandler::NameSpaces::all, &tree);
    // The name has 200 bytes in the image, but in UTF-8 each é takes two, so it grows to 196 * 2 +
    // 4 = 396.
    EXPECT_TRUE(says(with_rr, "1 name is stored in ISO 8859-1 and longer than 255 bytes in UTF-8"));
    EXPECT_FALSE(says(with_rr, "written otherwise"));

    // The same tree is checked again with Rock Ridge switched off in the handler. ISO 9660 is then
    // what remains to carry the name, so the warning about its length must give way to the one
    // about renaming.
    h.has_rr = false;
    const std::vector<std::string> without = h.save_warnings(ISOHandler::NameSpaces::all, &tree);
    EXPECT_FALSE(says(without, "ISO 8859-1"));
    std::string e_acute;
    for (int i = 0; i < 196; ++i)
        e_acute += "\xc3\xa9";
    // The old name is shown in UTF-8, converted from the single bytes in the image, next to the
    // name the save will write.
    EXPECT_TRUE(says(without, "1 name is written otherwise in the saved image, whose ISO 9660 names cannot hold it "
                              "whole: '/" +
                                  e_acute + ".txt' \xe2\x86\x92 '/FILE000.TXT'."));
}

} // namespace
