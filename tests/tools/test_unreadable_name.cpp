// A Joliet name that cannot be decoded whole (a lone UTF-16 surrogate, an odd byte count) is read
// with U+FFFD for what cannot be decoded: list, extract and copy keep the entry under that name, and
// every other entry of its folder and of the image.
#include <gtest/gtest.h>

#include <string>

#include "ToolTestSupport.h"

using namespace tooltest;
namespace fs = std::filesystem;

namespace {

std::string utf16be(const std::string& ascii)
{
    std::string out;
    for (char c : ascii)
        out += std::string(1, '\0') + c;
    return out;
}

// Everything of the source but the entry whose name is spoilt.
const Tree kept = {
    {"/top.txt", {false, "top\n"}},
    {"/sub", {true, ""}},
    {"/sub/good1.txt", {false, "one\n"}},
    {"/sub/good2.txt", {false, "two\n"}},
    {"/sub/inner", {true, ""}},
    {"/sub/inner/deep.txt", {false, "deep\n"}},
    {"/zlast", {true, ""}},
    {"/zlast/x.txt", {false, "x\n"}},
};

struct Spoilt {
    const char* what;
    std::string from, to; // bytes of the image, patched once
    const char* shown;    // the entry's name once read
};

class UnreadableName : public ::testing::TestWithParam<Spoilt> {};

} // namespace

TEST_P(UnreadableName, IsReadWithReplacementCharactersInListExtractAndCopy)
{
    TV_REQUIRE_TOOL("genisoimage");
    TV_REQUIRE_TOOL("7z");
    const Spoilt& spoilt = GetParam();
    TempDir t;
    const fs::path src = t / "src", iso = t / "in.iso", out = t / "out.iso";
    for (const auto& [path, entry] : kept) {
        if (entry.dir)
            fs::create_directories(src / path.substr(1));
        else
            write_file(src / path.substr(1), entry.content);
    }
    write_file(src / "sub" / "qqbad.txt", "bad\n");
    // Joliet alone, so the Joliet names are the ones shown.
    const auto made = run("genisoimage -quiet -input-charset utf-8 -J -o " + q(iso) + " " + q(src) + " 2>&1");
    ASSERT_EQ(made.status, 0) << made.out;
    ASSERT_EQ(patch_bytes(iso, spoilt.from, spoilt.to), 1u);
    Tree whole = kept;
    whole["/sub/" + std::string(spoilt.shown)] = {false, "bad\n"};

    const ToolRun list = isotool("list " + q(iso));
    ASSERT_EQ(list.status, 0) << list.err;
    std::set<std::string> listed_shape;
    for (const std::string& line : listing_lines(list.out))
        listed_shape.insert(line);
    EXPECT_EQ(diff(shape(whole), listed_shape), "");

    const ToolRun extract = isotool("extract " + q(iso) + " " + q(t / "x"));
    EXPECT_EQ(extract.status, 0) << extract.err;
    EXPECT_EQ(diff(whole, local_tree(t / "x")), "");

    const ToolRun copy = isotool("copy " + q(iso) + " " + q(out));
    ASSERT_EQ(copy.status, 0) << copy.err;
    EXPECT_EQ(copy.err.find("left out"), std::string::npos) << copy.err;
    // An independent Joliet reader finds every entry in the copy, byte for byte, the spoilt one
    // under the name it was shown by.
    fs::create_directories(t / "after");
    ASSERT_EQ(run("7z x -y -o" + q(t / "after") + " " + q(out) + " >/dev/null 2>&1").status, 0);
    EXPECT_EQ(diff(whole, local_tree(t / "after")), "");
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, UnreadableName,
    ::testing::Values(Spoilt{"lone_surrogate", utf16be("qqbad"), std::string("\xD8\x00", 2) + utf16be("qbad"),
                             "\xEF\xBF\xBDqbad.txt"},
                      // genisoimage writes Joliet names without a version: "qqbad.txt" is 18 bytes.
                      Spoilt{"odd_byte_count", "\x12" + utf16be("qqbad.txt"), "\x11" + utf16be("qqbad.txt"),
                             "qqbad.tx\xEF\xBF\xBD"}),
    [](const ::testing::TestParamInfo<Spoilt>& kind) { return std::string(kind.param.what); });
