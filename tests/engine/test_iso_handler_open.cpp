#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "../isolib/Craft.h"
#include "ISOHandler.h"
#include "LogCapture.h"
#include "TestSupport.h"
#include <isolib/PyCdlib.h>

using namespace testsupport;

namespace {

// Root: file A, folder D holding file B and empty folder E.
void make_small_tree(const fs::path& src)
{
    write_file(src / "A", "alpha");
    write_file(src / "D" / "B", "bravo");
    fs::create_directories(src / "D" / "E");
}

const IsoListingNode* find(const std::vector<IsoListingNode>& nodes, const std::string& name)
{
    for (const auto& n : nodes)
        if (n.name() == name)
            return &n;
    return nullptr;
}

// Replaces every occurrence of `from` by `to` (same length) in the file.
std::size_t patch_bytes(const fs::path& file, const std::string& from, const std::string& to)
{
    EXPECT_EQ(from.size(), to.size());
    std::string bytes = read_file(file);
    std::size_t n = 0;
    for (auto pos = bytes.find(from); pos != std::string::npos; pos = bytes.find(from, pos + 1)) {
        bytes.replace(pos, to.size(), to);
        ++n;
    }
    std::ofstream(file, std::ios::binary) << bytes;
    return n;
}

// A name each name space shows its own way: Rock Ridge whole, UDF cut to 127 characters (it holds
// a character beyond Latin-1), Joliet cut to 64, ISO 9660 mapped to upper case.
const std::string long_name = "Long Mixed Case Name With Omega \u03a9 That Goes On And On Past Every Limit Of The "
                              "Joliet Tree And Still Further Past UDF Limit ok.txt";

// Root: folder "Mixed Folder" holding the file of long_name.
void make_named_tree(const fs::path& src)
{
    write_file(src / "Mixed Folder" / fs::u8path(long_name), "long");
}

// The image our own writer makes of make_named_tree's tree in the name spaces of `formats`.
void write_named_tree(const fs::path& src, const std::vector<ISOType>& formats, const fs::path& out)
{
    const auto has = [&](ISOType t) { return std::find(formats.begin(), formats.end(), t) != formats.end(); };
    const std::string folder = (src / "Mixed Folder").string();
    const std::string file = (src / "Mixed Folder" / fs::u8path(long_name)).string();
    const SaveTreeNode root{
        "",
        "folder",
        "",
        "",
        "",
        {SaveTreeNode{"Mixed Folder",
                      "folder",
                      folder,
                      "added",
                      "/Mixed Folder",
                      {SaveTreeNode{long_name, "file", file, "added", "/Mixed Folder/" + long_name, {}}}}}};
    ISOHandler h;
    h.iso->new_(4, has(ISOType::ROCK_RIDGE) ? isolib::OptStr("1.09") : std::nullopt,
                has(ISOType::JOLIET) ? std::optional<int>(3) : std::nullopt,
                has(ISOType::UDF) ? isolib::OptStr("2.60") : std::nullopt);
    h.set_iso_formats(formats);
    h._apply_iso_info();
    h.add_files_and_directories(root);
    h.iso->write(out);
    h.iso->close();
}

// The folder's and the file's names, as a listing in `space` (or the shown one) gives them.
std::vector<std::string> names_in(ISOHandler& h, std::optional<entry_names::Space> space)
{
    h.forced_space = space;
    const std::vector<IsoListingNode> listing = h._get_directory_contents("/");
    h.forced_space.reset();
    std::vector<std::string> names;
    for (const IsoListingNode& folder : listing) {
        names.push_back(folder.path);
        for (const IsoListingNode& child : folder.children)
            names.push_back(child.path);
    }
    return names;
}

} // namespace

TEST(ISOHandlerOpen, EmptyImageListsNothing)
{
    TV_REQUIRE_TOOL("genisoimage");
    TempDir tmp;
    fs::create_directories(tmp / "src");
    genisoimage_make(tmp / "src", tmp / "e.iso", "-R -J");
    ISOHandler h;
    auto [listing, files, folders] = h.open_iso((tmp / "e.iso").string());
    EXPECT_TRUE(listing.empty());
    EXPECT_EQ(files, 0u);
    EXPECT_EQ(folders, 0u);
    EXPECT_TRUE(h.is_opened());
}

TEST(ISOHandlerOpen, ListsTheWholeTreeWithPathsAndCounts)
{
    TV_REQUIRE_TOOL("xorriso");
    TempDir tmp;
    make_small_tree(tmp / "src");
    struct Case {
        std::string options;
        bool joliet, rr;
    };
    for (const Case& c : {Case{"-R -J", true, true}, Case{"-R", false, true}, Case{"-J", true, false}}) {
        SCOPED_TRACE(c.options);
        // xorriso always writes Rock Ridge; genisoimage makes the image without it.
        if (c.rr)
            xorriso_make(tmp / "src", tmp / "t.iso", c.options);
        else
            genisoimage_make(tmp / "src", tmp / "t.iso", c.options);
        ISOHandler h;
        auto [listing, files, folders] = h.open_iso((tmp / "t.iso").string());
        EXPECT_EQ(h.has_joliet, c.joliet);
        EXPECT_EQ(h.has_rr, c.rr);
        EXPECT_FALSE(h.has_udf);
        EXPECT_EQ(files, 2u);
        EXPECT_EQ(folders, 2u);
        ASSERT_EQ(listing.size(), 2u);
        const auto* a = find(listing, "A");
        const auto* d = find(listing, "D");
        ASSERT_TRUE(a && d);
        EXPECT_FALSE(a->is_dir);
        EXPECT_EQ(a->path, "/A");
        EXPECT_TRUE(a->children.empty());
        EXPECT_TRUE(d->is_dir);
        EXPECT_EQ(d->path, "/D");
        ASSERT_EQ(d->children.size(), 2u);
        const auto* b = find(d->children, "B");
        const auto* e = find(d->children, "E");
        ASSERT_TRUE(b && e);
        EXPECT_EQ(b->path, "/D/B");
        EXPECT_TRUE(e->is_dir);
        EXPECT_EQ(e->path, "/D/E");
        EXPECT_TRUE(e->children.empty());
        fs::remove(tmp / "t.iso");
    }
}

TEST(ISOHandlerOpen, PlainIsoNamesLoseTheirVersionSuffix)
{
    TV_REQUIRE_TOOL("genisoimage");
    TempDir tmp;
    write_file(tmp / "src" / "file.txt", "x");
    write_file(tmp / "src" / "sub" / "inner.dat", "y");
    genisoimage_make(tmp / "src", tmp / "p.iso", "");
    ISOHandler h;
    auto [listing, files, folders] = h.open_iso((tmp / "p.iso").string());
    EXPECT_FALSE(h.has_joliet || h.has_rr || h.has_udf);
    ASSERT_TRUE(find(listing, "FILE.TXT"));
    const auto* sub = find(listing, "SUB");
    ASSERT_TRUE(sub);
    ASSERT_TRUE(find(sub->children, "INNER.DAT"));
    EXPECT_EQ(find(sub->children, "INNER.DAT")->path, "/SUB/INNER.DAT");
}

TEST(ISOHandlerOpen, JolietNamesLoseTheirVersionButKeepATrailingDot)
{
    TV_REQUIRE_TOOL("genisoimage");
    TempDir tmp;
    write_file(tmp / "src" / "trailing.dot.", "x");
    write_file(tmp / "src" / "noext", "y");
    // genisoimage stores these Joliet names as "trailing.dot.;1" and "noext;1".
    genisoimage_make(tmp / "src", tmp / "j.iso", "-J");
    ISOHandler h;
    auto [listing, files, folders] = h.open_iso((tmp / "j.iso").string());
    ASSERT_TRUE(h.has_joliet && !h.has_rr);
    EXPECT_TRUE(find(listing, "trailing.dot."));
    EXPECT_TRUE(find(listing, "noext"));
    EXPECT_EQ(files, 2u);
}

// The shown names come from the first name space the image has of Rock Ridge, UDF, Joliet and
// ISO 9660. Each image holds names that differ in every name space it has, so a listing in the
// wrong one shows other names.
TEST(ISOHandlerOpen, NamesComeFromRockRidgeThenUdfThenJolietThenIso9660)
{
    TV_REQUIRE_TOOL("xorriso");
    TV_REQUIRE_TOOL("genisoimage");
    using entry_names::Space;
    TempDir tmp;
    make_named_tree(tmp / "src");
    struct Case {
        std::string maker; // "xorriso", "genisoimage" or "ours"
        std::string options;
        std::vector<ISOType> formats; // for "ours"
        bool rr, udf, joliet;
        Space shown;
    };
    const std::vector<Case> cases = {
        {"xorriso", "-R -J", {}, true, false, true, Space::rr},
        {"xorriso", "-R", {}, true, false, false, Space::rr},
        {"genisoimage", "-R -J -udf", {}, true, true, true, Space::rr},
        {"ours",
         "",
         {ISOType::ISO9660, ISOType::JOLIET, ISOType::UDF, ISOType::ROCK_RIDGE},
         true,
         true,
         true,
         Space::rr},
        {"ours", "", {ISOType::ISO9660, ISOType::JOLIET, ISOType::UDF}, false, true, true, Space::udf},
        {"ours", "", {ISOType::ISO9660, ISOType::UDF}, false, true, false, Space::udf},
        {"genisoimage", "-J", {}, false, false, true, Space::joliet},
        {"ours", "", {ISOType::ISO9660, ISOType::JOLIET}, false, false, true, Space::joliet},
        {"genisoimage", "", {}, false, false, false, Space::iso},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.maker + " " + c.options + " formats " + std::to_string(c.formats.size()));
        const fs::path iso = tmp / "n.iso";
        fs::remove(iso);
        if (c.maker == "xorriso")
            xorriso_make(tmp / "src", iso, c.options);
        else if (c.maker == "genisoimage")
            genisoimage_make(tmp / "src", iso, c.options);
        else
            write_named_tree(tmp / "src", c.formats, iso);
        ISOHandler h;
        auto [listing, files, folders] = h.open_iso(iso.string());
        ASSERT_EQ(h.has_rr, c.rr);
        ASSERT_EQ(h.has_udf, c.udf);
        ASSERT_EQ(h.has_joliet, c.joliet);
        EXPECT_EQ(files, 1u);
        EXPECT_EQ(folders, 1u);

        const std::vector<std::string> expected = names_in(h, c.shown);
        ASSERT_EQ(expected.size(), 2u);
        EXPECT_EQ(names_in(h, std::nullopt), expected);
        // Every other name space the image has names the file otherwise.
        for (const auto& [space, present] : {std::pair{Space::rr, c.rr}, std::pair{Space::udf, c.udf},
                                             std::pair{Space::joliet, c.joliet}, std::pair{Space::iso, true}}) {
            if (present && space != c.shown) {
                EXPECT_NE(names_in(h, space).at(1), expected.at(1)) << int(space);
            }
        }
        if (c.shown == Space::rr) {
            EXPECT_EQ(expected.at(1), "/Mixed Folder/" + long_name);
        }
    }
}

TEST(ISOHandlerOpen, ReadsTheVolumeInformationTrimmed)
{
    TV_REQUIRE_TOOL("genisoimage");
    TempDir tmp;
    make_small_tree(tmp / "src");
    genisoimage_make(tmp / "src", tmp / "v.iso", "-R -J -V '  MY_DISC' -publisher 'Some Publisher' -sysid SYSX");
    ISOHandler h;
    h.open_iso((tmp / "v.iso").string());
    const IsoInfo& info = h.get_iso_info();
    EXPECT_EQ(info.volume_identifier, "MY_DISC");
    EXPECT_EQ(info.publisher_identifier, "Some Publisher");
    EXPECT_EQ(info.system_identifier, "SYSX");
    EXPECT_TRUE(info.has_joliet);
    EXPECT_TRUE(info.has_rock_ridge);
    EXPECT_FALSE(info.has_udf);
    EXPECT_EQ(info.logical_block_size, 2048);
    EXPECT_EQ(static_cast<std::uintmax_t>(info.space_size) * 2048, fs::file_size(tmp / "v.iso"));
    EXPECT_EQ(h.load_iso_info(), &h.iso_info);
}

TEST(ISOHandlerOpen, OpenErrorCarriesHeadingAndHints)
{
    ISOHandler h;
    try {
        h.open_iso("/nonexistent/dir/missing.iso");
        FAIL() << "no error";
    } catch (const std::runtime_error& e) {
        const std::string text = e.what();
        EXPECT_EQ(text.rfind("Failed to open ISO file:\n\n", 0), 0u) << text;
        const std::string tail =
            "\n\nPlease verify:\n- The file is a valid ISO image\n- You have read permissions\n- The file is not "
            "corrupted";
        ASSERT_GE(text.size(), tail.size());
        EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
        EXPECT_GT(text.size(), std::string("Failed to open ISO file:\n\n").size() + tail.size());
    }
}

// A failed open closes the image held before but keeps the flags, the information and the
// formats, also when it fails after the new image's flags were read (unreadable Joliet and ISO 9660
// trees).
TEST(ISOHandlerOpen, FailedOpenKeepsTheFlagsInformationAndFormats)
{
    TV_REQUIRE_TOOL("xorriso");
    TV_REQUIRE_TOOL("genisoimage");
    TempDir tmp;
    make_small_tree(tmp / "src");
    xorriso_make(tmp / "src", tmp / "ok.iso", "-R -J -V FIRST");
    write_file(tmp / "junk.iso", std::string(70000, 'x'));
    genisoimage_make(tmp / "src", tmp / "joliet.iso", "-J -V SECOND");
    std::string bytes = read_file(tmp / "joliet.iso");
    ASSERT_TRUE(craft::break_joliet_root(bytes));
    craft::put_both32(bytes, 16 * 2048 + 156 + 2, 0); // no tree left to show
    std::ofstream(tmp / "joliet.iso", std::ios::binary | std::ios::trunc) << bytes;

    for (const char* bad : {"junk.iso", "joliet.iso"}) {
        SCOPED_TRACE(bad);
        ISOHandler h;
        h.open_iso((tmp / "ok.iso").string());
        h.update_iso_formats();
        ASSERT_TRUE(h.has_joliet && h.has_rr && !h.has_udf);
        const IsoInfo info = h.iso_info;
        const std::vector<ISOType> formats = h.iso_formats;
        EXPECT_THROW(h.open_iso((tmp / bad).string()), std::runtime_error);
        EXPECT_FALSE(h.is_opened());
        EXPECT_TRUE(h.has_joliet && h.has_rr && !h.has_udf && h.has_iso9660);
        EXPECT_EQ(h.iso_info, info);
        EXPECT_EQ(h.iso_info.volume_identifier, "FIRST");
        EXPECT_EQ(h.iso_formats, formats);
        // The same handler opens a good image again afterwards.
        auto [listing, files, folders] = h.open_iso((tmp / "ok.iso").string());
        EXPECT_EQ(files + folders, 4u);
    }
}

TEST(ISOHandlerOpen, SecondOpenReplacesTheFirstImage)
{
    TV_REQUIRE_TOOL("xorriso");
    TempDir tmp;
    make_small_tree(tmp / "one");
    write_file(tmp / "two" / "only.txt", "2");
    xorriso_make(tmp / "one", tmp / "1.iso", "-R -J -V ONE");
    xorriso_make(tmp / "two", tmp / "2.iso", "-R -V TWO");
    ISOHandler h;
    h.open_iso((tmp / "1.iso").string());
    auto [listing, files, folders] = h.open_iso((tmp / "2.iso").string());
    EXPECT_FALSE(h.has_joliet);
    EXPECT_EQ(h.iso_info.volume_identifier, "TWO");
    ASSERT_EQ(listing.size(), 1u);
    EXPECT_EQ(listing[0].name(), "only.txt");
}

// Regression: one Rock Ridge name in Latin-1 emptied its whole folder and blocked every save.
TEST(ISOHandlerOpen, NonUtf8RockRidgeNamesReadAsLatin1)
{
    TV_REQUIRE_TOOL("xorriso");
    TempDir tmp;
    write_file(tmp / "src" / "sub" / "qqqqqq", "bad");
    write_file(tmp / "src" / "sub" / "fine", "ok");
    write_file(tmp / "src" / "top.txt", "top");
    fs::create_directories(tmp / "src" / "sibling");
    xorriso_make(tmp / "src", tmp / "r.iso", "-R");
    ASSERT_GT(patch_bytes(tmp / "r.iso", "qqqqqq", "q\xffqqqq"), 0u);
    LogCapture log;
    ISOHandler h;
    auto [listing, files, folders] = h.open_iso((tmp / "r.iso").string());
    const auto* sub = find(listing, "sub");
    ASSERT_TRUE(sub);
    EXPECT_TRUE(find(sub->children, "fine"));
    ASSERT_TRUE(find(sub->children, "q\u00ffqqqq"));
    EXPECT_TRUE(find(listing, "top.txt"));
    EXPECT_TRUE(find(listing, "sibling"));
    EXPECT_EQ(files, 3u);
    EXPECT_EQ(folders, 2u);
    EXPECT_EQ(LogCapture::count(log.since_mark(), "ISOHandler - WARNING - The name of /sub/q\u00ffqqqq is not UTF-8"),
              1u);
    // The shown name finds the stored bytes again.
    h.extract_files("/sub/q\u00ffqqqq", (tmp / "bad.out").string());
    EXPECT_EQ(read_file(tmp / "bad.out"), "bad");
}

// Regression: names such as "..", "a/b" or "a\0b" read from an image addressed other entries;
// a backslash, an ordinary character of a Linux name, dropped the file.
TEST(ISOHandlerOpen, UnusableNamesAreLeftOutAndCountedBackslashStays)
{
    TV_REQUIRE_TOOL("xorriso");
    TempDir tmp;
    write_file(tmp / "src" / "qq", "dotdot");
    write_file(tmp / "src" / "ww", "slash");
    write_file(tmp / "src" / "zz", "nul");
    write_file(tmp / "src" / "back\\slash", "backslash");
    write_file(tmp / "src" / "keep.txt", "keep");
    xorriso_make(tmp / "src", tmp / "u.iso", "-R");
    ASSERT_GT(patch_bytes(tmp / "u.iso", std::string("NM\x07\x01\x00qq", 7), std::string("NM\x07\x01\x00..", 7)), 0u);
    ASSERT_GT(patch_bytes(tmp / "u.iso", std::string("NM\x07\x01\x00ww", 7), std::string("NM\x07\x01\x00w/", 7)), 0u);
    ASSERT_GT(patch_bytes(tmp / "u.iso", std::string("NM\x07\x01\x00zz", 7), std::string("NM\x07\x01\x00z\0", 7)), 0u);
    LogCapture log;
    ISOHandler h;
    auto [listing, files, folders] = h.open_iso((tmp / "u.iso").string());
    ASSERT_EQ(listing.size(), 2u) << (listing.empty() ? "" : listing[0].name());
    EXPECT_EQ(listing[0].path, "/back\\slash");
    EXPECT_EQ(listing[1].path, "/keep.txt");
    EXPECT_EQ(h.left_out.refused, 3u);
    EXPECT_EQ(h.left_out_message(),
              "3 entries were left out because the name cannot be used on this system: '/..', '/w/', '/z\\0'.");
    EXPECT_EQ(LogCapture::count(log.since_mark(), "ISOHandler - WARNING - Leaving out the entry"), 3u);
}

// A shown name is quoted, each NUL byte spelled \0 wherever it lies.
TEST(ISOHandlerOpen, ShownNameQuotesAndSpellsNulBytes)
{
    const std::pair<std::string, std::string> cases[] = {
        {"", "''"},
        {"/dir/file.txt", "'/dir/file.txt'"},
        {std::string("\0", 1), "'\\0'"},
        {std::string("\0a\0\0b\0", 6), "'\\0a\\0\\0b\\0'"},
    };
    for (const auto& [name, shown] : cases)
        EXPECT_EQ(entry_names::shown_name(name), shown);
}

// A look-up finds an entry by the name the listing shows, in the image's own name space, and keeps
// doing so when the formats to write change: the tree's names stay the names that reach the image.
TEST(ISOHandlerOpen, GetRecordFindsTheShownNamesWhateverTheFormatsToWrite)
{
    TV_REQUIRE_TOOL("xorriso");
    TempDir tmp;
    make_named_tree(tmp / "src");
    write_file(tmp / "src" / "A", "alpha");
    xorriso_make(tmp / "src", tmp / "g.iso", "-R -J");
    ISOHandler h;
    h.open_iso((tmp / "g.iso").string());
    const std::string shown = "/Mixed Folder/" + long_name;
    const std::vector<std::string> joliet_names = names_in(h, entry_names::Space::joliet);
    const auto in_folder = [](const std::string& p) { return p.starts_with("/Mixed Folder/"); };
    const auto joliet_file = std::find_if(joliet_names.begin(), joliet_names.end(), in_folder);
    ASSERT_NE(joliet_file, joliet_names.end());
    const std::string joliet = *joliet_file;
    ASSERT_NE(joliet, shown);

    LogCapture log;
    for (const std::vector<ISOType>& formats :
         {std::vector<ISOType>{ISOType::ISO9660, ISOType::JOLIET, ISOType::ROCK_RIDGE},
          std::vector<ISOType>{ISOType::ISO9660, ISOType::JOLIET}, std::vector<ISOType>{ISOType::ISO9660}}) {
        SCOPED_TRACE(formats.size());
        h.set_iso_formats(formats);
        const auto file = h._get_record(shown);
        ASSERT_TRUE(file);
        EXPECT_FALSE(file->is_dir);
        EXPECT_EQ(file->data_length, 4u);
        const auto folder = h._get_record("/Mixed Folder");
        ASSERT_TRUE(folder);
        EXPECT_TRUE(folder->is_dir);
        EXPECT_EQ(h._get_record("/A")->data_length, 5u);
        // The Joliet form of the name is no name the tree shows.
        EXPECT_FALSE(h._get_record(joliet));
    }
    EXPECT_FALSE(h._get_record("/NOPE"));
    EXPECT_EQ(LogCapture::count(log.since_mark(), "ISOHandler - ERROR - Failed to get record for path /NOPE: "), 1u);
}

// The library reads the Joliet tree when first asked; shown through Joliet, an image whose Joliet
// tree cannot be read is shown through its ISO 9660 names, and fails to open where those cannot be
// read either, rather than opening empty.
TEST(ISOHandlerOpen, UnreadableJolietTreeLeavesTheIso9660NamesOrFails)
{
    TV_REQUIRE_TOOL("genisoimage");
    TempDir tmp;
    make_small_tree(tmp / "src");
    genisoimage_make(tmp / "src", tmp / "j.iso", "-J");
    std::string bytes = read_file(tmp / "j.iso");
    ASSERT_TRUE(craft::break_joliet_root(bytes));
    std::ofstream(tmp / "j.iso", std::ios::binary | std::ios::trunc) << bytes;
    {
        ISOHandler h;
        const auto [listing, files, folders] = h.open_iso((tmp / "j.iso").string());
        EXPECT_EQ(files + folders, 4u);
        EXPECT_TRUE(h.has_joliet);
        EXPECT_NE(h.odd_fields_message().find("the Joliet tree cannot be read"), std::string::npos)
            << h.odd_fields_message();
        EXPECT_NE(h.odd_fields_message().find("shown through its ISO 9660 names"), std::string::npos);
    }

    craft::put_both32(bytes, 16 * 2048 + 156 + 2, 0); // and the ISO 9660 root too
    std::ofstream(tmp / "j.iso", std::ios::binary | std::ios::trunc) << bytes;
    ISOHandler h;
    try {
        h.open_iso((tmp / "j.iso").string());
        FAIL() << "an image of which no tree can be read opened";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("dot record"), std::string::npos) << e.what();
    }
    EXPECT_FALSE(h.is_opened());
}
