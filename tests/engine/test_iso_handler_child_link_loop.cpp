// Regression: a Rock Ridge child link pointed back up its own chain (the placeholder /a/.../a linked to
// /a) made the listing recurse without end, so the open died of a stack overflow. The folder is left
// out and named; the rest lists, extracts, and a save's check of the other name spaces ends.
#include <gtest/gtest.h>

#include "ISOHandler.h"
#include "TestSupport.h"

using namespace testsupport;

namespace {

std::uint32_t le32(const std::string& s, std::size_t o)
{
    return std::uint32_t(std::uint8_t(s[o])) | std::uint32_t(std::uint8_t(s[o + 1])) << 8 |
           std::uint32_t(std::uint8_t(s[o + 2])) << 16 | std::uint32_t(std::uint8_t(s[o + 3])) << 24;
}

// Points every child link of `image` at the folder /A of its root.
void link_back_to_a(const fs::path& image)
{
    std::string s = read_file(image);
    const std::size_t root = std::size_t(le32(s, 16 * 2048 + 156 + 2)) * 2048;
    std::size_t a = root;
    while (!(std::uint8_t(s[a + 32]) == 1 && s[a + 33] == 'A'))
        a += std::uint8_t(s[a]);
    const std::string target = s.substr(a + 2, 8);
    std::size_t links = 0;
    for (auto cl = s.find("CL\x0c\x01"); cl != std::string::npos; cl = s.find("CL\x0c\x01", cl + 1), ++links)
        s.replace(cl + 4, 8, target);
    ASSERT_EQ(links, 1u);
    write_file(image, s);
}

std::size_t depth_of(const std::vector<IsoListingNode>& nodes)
{
    std::size_t most = 0;
    for (const auto& n : nodes)
        most = std::max(most, n.is_dir ? 1 + depth_of(n.children) : 1);
    return most;
}

} // namespace

TEST(ChildLinkLoop, FolderLinkedBackUpItsChainIsLeftOutAndNamed)
{
    TV_REQUIRE_TOOL("genisoimage");
    TempDir tmp;
    write_file(tmp / "src" / "a/a/a/a/a/a/a/a/a" / "f.txt", "loop");
    write_file(tmp / "src" / "top.txt", "top");
    const fs::path img = tmp / "loop.iso";
    genisoimage_make(tmp / "src", img, "-R -J");
    link_back_to_a(img);

    ISOHandler h;
    auto [listing, files, folders] = h.open_iso(img.string());
    EXPECT_EQ(files, 1u);
    EXPECT_EQ(folders, 7u);
    EXPECT_EQ(depth_of(listing), 7u);
    EXPECT_EQ(h.left_out.looped, 1u);
    EXPECT_NE(h.left_out_message().find("Rock Ridge child link"), std::string::npos) << h.left_out_message();
    EXPECT_NE(h.left_out_message().find("'/a/a/a/a/a/a/a/a'"), std::string::npos) << h.left_out_message();

    h.extract_files("/", (tmp / "out").string());
    EXPECT_EQ(read_file(tmp / "out" / "top.txt"), "top");
    EXPECT_TRUE(fs::is_directory(tmp / "out" / "a/a/a/a/a/a/a"));
    EXPECT_FALSE(fs::exists(tmp / "out" / "a/a/a/a/a/a/a/a"));

    // The save's check walks the Joliet and ISO 9660 trees beside the shown one.
    bool named = false;
    for (const std::string& line : h.save_warnings())
        named = named || line.find("'/a/a/a/a/a/a/a/a'") != std::string::npos;
    EXPECT_TRUE(named);
}
