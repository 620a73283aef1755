// Files stored zisofs- or zisofs2-compressed (Rock Ridge ZF or Z2 entry) read, list and save as
// their plain bytes; a damaged or unknown one fails alone.
#include <gtest/gtest.h>

#include <isolib/PyCdlib.h>

#include <cctype>
#include <functional>
#include <map>

#include "Craft.h"
#include "TestSupport.h"

using namespace isolib;
namespace fs = std::filesystem;

namespace {

constexpr uint32_t block = 32768;

std::string text_lines(size_t len)
{
    std::string s;
    for (int i = 0; s.size() < len; ++i)
        s += "line " + std::to_string(i) + " of a file that compresses well\n";
    s.resize(len);
    return s;
}

// Rock Ridge name -> content. All but the empty file are stored compressed.
const std::map<std::string, std::string>& sources()
{
    static const std::map<std::string, std::string> files{
        {"multi.txt", text_lines(11 * block - 400)}, // several blocks, the last one short
        {"exact.bin", text_lines(4 * block)},        // a whole number of blocks at 32 and 128 KiB
        {"zeros.bin", std::string(200000, '\0')},    // every block stored as nothing
        {"empty.txt", ""},
    };
    return files;
}

constexpr const char* zisofs2 = "-zisofs version_2=on";

// An image of sources() with every file zisofs-filtered by xorriso; `settings` go before the filter.
fs::path make_image(const tst::TempDir& d, const std::string& settings = "")
{
    const bool v2 = settings.find("version_2") != std::string::npos;
    for (const auto& [name, bytes] : sources())
        tst::write_file(d / "src" / name, bytes);
    const fs::path img = d / "zisofs.iso";
    const auto made = tst::run("xorriso " + settings + " -outdev " + tst::q(img) + " -joliet on -map " +
                               tst::q(d / "src") + " / -set_filter_r --zisofs / -- 2>&1");
    EXPECT_EQ(made.status, 0) << made.out;
    // The fixture is only worth something if the files really are stored compressed.
    const auto streams = tst::run("xorriso -indev " + tst::q(img) + " -find / -type f -exec show_stream -- 2>&1");
    for (const char* name : {"multi.txt", "exact.bin", "zeros.bin"})
        EXPECT_NE(streams.out.find(std::string("'/") + name + "' < --zisofs-decode:" + (v2 ? "PZ" : "pz")),
                  std::string::npos)
            << streams.out;
    return img;
}

std::string extract(PyCdlib& iso, const PathArg& path)
{
    MemoryStream out;
    iso.get_file_from_iso_fp(out, path);
    return out.data();
}

// Every file the view lists has its source's size, in the listing and by look-up, and its bytes.
void expect_plain_view(PyCdlib& iso, PathKind kind)
{
    SCOPED_TRACE(int(kind));
    size_t files = 0;
    for (const Record& r : iso.list_children({kind, "/"})) {
        if (r.is_dot() || r.is_dotdot())
            continue;
        std::string ident = r.file_identifier();
        if (kind == PathKind::joliet_path) {
            std::string narrow;
            for (size_t i = 1; i < ident.size(); i += 2)
                narrow += ident[i];
            ident = narrow;
        }
        std::string name = kind == PathKind::rr_path ? r.rock_ridge()->name() : ident;
        std::string lower;
        for (char c : name.substr(0, name.find(';')))
            lower += char(std::tolower(static_cast<unsigned char>(c)));
        const auto it = sources().find(lower);
        ASSERT_NE(it, sources().end()) << name;
        EXPECT_EQ(r.get_data_length(), it->second.size()) << name;
        EXPECT_EQ(iso.get_record({kind, "/" + name}).get_data_length(), it->second.size()) << name;
        EXPECT_TRUE(extract(iso, {kind, "/" + name}) == it->second) << name << " differs from its source";
        ++files;
    }
    EXPECT_EQ(files, sources().size());
}

} // namespace

TEST(Zisofs, EveryViewListsAndExtractsThePlainFiles)
{
    if (!tst::have_tool("xorriso"))
        GTEST_SKIP() << "xorriso missing";
    // zisofs2 under its ZF entry and under the Z2 entry that older readers pass by.
    for (const char* settings :
         {"", "-zisofs block_size=128k", zisofs2, "-zisofs version_2=on:susp_z2=on:block_size_v2=1m"}) {
        SCOPED_TRACE(settings);
        tst::TempDir d;
        PyCdlib iso;
        iso.open(make_image(d, settings));
        for (PathKind kind : {PathKind::rr_path, PathKind::iso_path, PathKind::joliet_path})
            expect_plain_view(iso, kind);
        // A local file, read in pieces smaller than a block.
        iso.get_file_from_iso(d / "out.txt", rr_path("/multi.txt"), 1000);
        EXPECT_TRUE(tst::read_file(d / "out.txt") == sources().at("multi.txt"));
    }
}

TEST(Zisofs, SavedImageHoldsThePlainFiles)
{
    if (!tst::have_tool("xorriso"))
        GTEST_SKIP() << "xorriso missing";
    tst::TempDir d;
    {
        PyCdlib iso;
        iso.open(make_image(d));
        iso.write(d / "saved.iso");
    }
    const auto streams =
        tst::run("xorriso -indev " + tst::q(d / "saved.iso") + " -find / -type f -exec show_stream -- 2>&1");
    EXPECT_EQ(streams.out.find("zisofs"), std::string::npos) << streams.out;
    const auto x = tst::run("xorriso -osirrox on -indev " + tst::q(d / "saved.iso") + " -extract / " +
                            tst::q(d / "back") + " 2>&1");
    ASSERT_EQ(x.status, 0) << x.out;
    for (const auto& [name, bytes] : sources())
        EXPECT_TRUE(tst::read_file(d / "back" / name) == bytes) << name;
    PyCdlib again;
    again.open(d / "saved.iso");
    expect_plain_view(again, PathKind::joliet_path);
}

namespace {

// Where the compressed file multi.txt lies in the image made by make_image().
struct Layout {
    size_t rec;    // its ISO 9660 record
    size_t zf;     // its ZF entry
    size_t data;   // the file header, then the block pointers
    size_t blocks; // blocks of 32 KiB (zisofs) or 128 KiB (zisofs2)
    bool v2;       // zisofs2: a header of 24 bytes, pointers of 8
};

Layout layout_of(const std::string& img)
{
    const size_t rec = craft::find_record(img, craft::root_extent(img), "MULTI.TXT;1");
    EXPECT_NE(rec, std::string::npos);
    const size_t zf = img.find("ZF", rec + 33);
    EXPECT_LT(zf, rec + uint8_t(img[rec]));
    const bool v2 = img[zf + 3] == 2;
    const size_t size = v2 ? 4 * block : block;
    return {rec, zf, size_t(craft::le32(img, rec + 2)) * 2048, (sources().at("multi.txt").size() + size - 1) / size,
            v2};
}

void put_le32(std::string& s, size_t o, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        s[o + size_t(i)] = char((v >> (8 * i)) & 0xFF);
}

size_t pointer(const Layout& l, size_t i)
{
    return l.v2 ? l.data + 24 + 8 * i : l.data + 16 + 4 * i;
}

void put_pointer(std::string& s, const Layout& l, size_t i, uint64_t v)
{
    for (int b = 0; b < (l.v2 ? 8 : 4); ++b)
        s[pointer(l, i) + size_t(b)] = char((v >> (8 * b)) & 0xFF);
}

// The uncompressed size in the file header.
size_t header_size_at(const Layout& l)
{
    return l.data + (l.v2 ? 12 : 8);
}

struct ZfDamage {
    const char* name;
    const char* settings; // of the image made
    std::function<void(std::string&, const Layout&)> apply;
    const char* expect; // part of the error text, or of the warning where the file still reads
};

void PrintTo(const ZfDamage& d, std::ostream* os)
{
    *os << d.name;
}

class ZisofsHostile : public ::testing::TestWithParam<ZfDamage> {};

// The image of make_image() with the damage applied.
fs::path damaged_image(const tst::TempDir& d, const ZfDamage& damage)
{
    std::string img = tst::read_file(make_image(d, damage.settings));
    damage.apply(img, layout_of(img));
    tst::write_file(d / "bad.iso", img);
    return d / "bad.iso";
}

} // namespace

TEST_P(ZisofsHostile, FailsThatFileOnly)
{
    if (!tst::have_tool("xorriso"))
        GTEST_SKIP() << "xorriso missing";
    tst::TempDir d;
    PyCdlib iso;
    iso.open(damaged_image(d, GetParam()));
    EXPECT_EQ(iso.list_children(rr_path("/")).size(), 2 + sources().size());
    try {
        extract(iso, rr_path("/multi.txt"));
        ADD_FAILURE() << "the damaged file was read";
    } catch (const PyCdlibInvalidISO& e) {
        EXPECT_NE(std::string(e.what()).find(GetParam().expect), std::string::npos) << e.what();
    }
    // A second try fails the same way rather than reading stale bytes.
    EXPECT_THROW(extract(iso, joliet_path("/multi.txt")), PyCdlibInvalidISO);
    EXPECT_TRUE(extract(iso, rr_path("/exact.bin")) == sources().at("exact.bin"));
    EXPECT_TRUE(extract(iso, rr_path("/zeros.bin")) == sources().at("zeros.bin"));
}

INSTANTIATE_TEST_SUITE_P(Headers, ZisofsHostile,
                         ::testing::Values(ZfDamage{"bad_magic", "",
                                                    [](std::string& s, const Layout& l) { s[l.data] ^= 0x5A; },
                                                    "bad magic"},
                                           ZfDamage{"algorithm_not_pz", "",
                                                    [](std::string& s, const Layout& l) {
                                                        s[l.zf + 4] = 'b';
                                                        s[l.zf + 5] = '2';
                                                    },
                                                    "uses the compression 'b2', which is not supported"},
                                           ZfDamage{"block_size_out_of_range", "",
                                                    [](std::string& s, const Layout& l) {
                                                        s[l.zf + 7] = 18;
                                                        s[l.data + 13] = 18;
                                                    },
                                                    "out of range"},
                                           // The header's size is followed: the last block falls a byte short.
                                           ZfDamage{"header_size_one_more_than_the_data", "",
                                                    [](std::string& s, const Layout& l) {
                                                        put_le32(s, l.data + 8, craft::le32(s, l.data + 8) + 1);
                                                    },
                                                    "inflates to 32368 bytes instead of 32369"},
                                           ZfDamage{"pointer_into_header", "",
                                                    [](std::string& s, const Layout& l) { put_pointer(s, l, 0, 8); },
                                                    "inside the header"},
                                           ZfDamage{"pointers_decrease", "",
                                                    [](std::string& s, const Layout& l) {
                                                        put_pointer(s, l, 1, craft::le32(s, pointer(l, 0)) - 1);
                                                    },
                                                    "decrease"},
                                           ZfDamage{"pointer_past_data", "",
                                                    [](std::string& s, const Layout& l) {
                                                        put_pointer(s, l, l.blocks, 0x7FFFFFF0);
                                                    },
                                                    "past the end of the data"},
                                           ZfDamage{"block_inflates_too_far", "",
                                                    [](std::string& s, const Layout& l) {
                                                        // Both sizes shrunk alike, so the last block holds more than
                                                        // the size leaves for it.
                                                        const uint32_t smaller = craft::le32(s, l.data + 8) - 1000;
                                                        put_le32(s, l.data + 8, smaller);
                                                        craft::put_both32(s, l.zf + 8, smaller);
                                                    },
                                                    "inflates to more than"},
                                           ZfDamage{"corrupt_deflate_stream", "",
                                                    [](std::string& s, const Layout& l) {
                                                        const size_t at = l.data + craft::le32(s, pointer(l, 2));
                                                        for (size_t i = 2; i < 40; ++i)
                                                            s[at + i] = char(~s[at + i]);
                                                    },
                                                    "block 2"},
                                           // zisofs2: its own magic, a header naming the compressor, 64-bit sizes and
                                           // pointers.
                                           ZfDamage{"v2_bad_magic", zisofs2,
                                                    [](std::string& s, const Layout& l) { s[l.data + 3] ^= 0x11; },
                                                    "bad magic"},
                                           ZfDamage{"v2_algorithm_xz", zisofs2,
                                                    [](std::string& s, const Layout& l) {
                                                        s[l.zf + 4] = 'X';
                                                        s[l.zf + 5] = 'Z';
                                                    },
                                                    "uses the compression 'XZ', which is not supported"},
                                           ZfDamage{"v2_header_names_another_compressor", zisofs2,
                                                    [](std::string& s, const Layout& l) { s[l.data + 10] = 2; },
                                                    "layout differs"},
                                           ZfDamage{
                                               "v2_size_beyond_32_bits", zisofs2,
                                               [](std::string& s, const Layout& l) { s[header_size_at(l) + 4] = 1; },
                                               "differs from the ZF entry"},
                                           ZfDamage{"v2_block_size_out_of_range", zisofs2,
                                                    [](std::string& s, const Layout& l) {
                                                        s[l.zf + 7] = 21;
                                                        s[l.data + 11] = 21;
                                                    },
                                                    "out of range"},
                                           ZfDamage{"v2_pointer_into_header", zisofs2,
                                                    [](std::string& s, const Layout& l) { put_pointer(s, l, 0, 16); },
                                                    "inside the header"},
                                           ZfDamage{"v2_pointer_beyond_32_bits", zisofs2,
                                                    [](std::string& s, const Layout& l) {
                                                        put_pointer(s, l, 1, uint64_t(1) << 40);
                                                    },
                                                    "past the end of the data"},
                                           ZfDamage{"v2_pointers_decrease", zisofs2,
                                                    [](std::string& s, const Layout& l) {
                                                        put_pointer(s, l, 1, craft::le32(s, pointer(l, 0)) - 1);
                                                    },
                                                    "decrease"}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

namespace {

class ZisofsOwnHeader : public ::testing::TestWithParam<ZfDamage> {};

} // namespace

// Where the file's own header is sound, it decides, as other readers take it: the ZF entry's fields
// and the record's size are only hints. The file lists, extracts and saves whole, and a warning
// says what was odd.
TEST_P(ZisofsOwnHeader, DecidesOverSpoiledFields)
{
    if (!tst::have_tool("xorriso"))
        GTEST_SKIP() << "xorriso missing";
    tst::TempDir d;
    const std::string& multi = sources().at("multi.txt");
    {
        PyCdlib iso;
        iso.open(damaged_image(d, GetParam()));
        for (PathKind kind : {PathKind::rr_path, PathKind::joliet_path})
            expect_plain_view(iso, kind);
        ASSERT_EQ(iso.read_oddities().size(), 1u);
        EXPECT_NE(iso.read_oddities()[0].find(GetParam().expect), std::string::npos) << iso.read_oddities()[0];
        EXPECT_NE(iso.read_oddities()[0].find("it was read as its own header gives"), std::string::npos);
        iso.write(d / "saved.iso");
    }
    const auto streams =
        tst::run("xorriso -indev " + tst::q(d / "saved.iso") + " -find / -type f -exec show_stream -- 2>&1");
    EXPECT_EQ(streams.out.find("zisofs"), std::string::npos) << streams.out;
    PyCdlib again;
    again.open(d / "saved.iso");
    EXPECT_EQ(again.get_record(rr_path("/multi.txt")).get_data_length(), multi.size());
    EXPECT_TRUE(extract(again, rr_path("/multi.txt")) == multi);
}

INSTANTIATE_TEST_SUITE_P(
    Fields, ZisofsOwnHeader,
    ::testing::Values(
        ZfDamage{"zf_header_length", "", [](std::string& s, const Layout& l) { s[l.zf + 6] = char(0xFF); },
                 "gives a header of 1020 bytes where its own header gives 16 bytes"},
        ZfDamage{"zf_block_size", "", [](std::string& s, const Layout& l) { s[l.zf + 7] = 0; },
                 "blocks of 2^0 bytes where its own header gives 2^15 bytes"},
        ZfDamage{"zf_size", "",
                 [](std::string& s, const Layout& l) { craft::put_both32(s, l.zf + 8, craft::le32(s, l.zf + 8) - 56); },
                 "a size of 359992 bytes where its own header gives 360048 bytes"},
        // The little-endian half alone, as the checker spoils it: far past the end of the image.
        ZfDamage{"record_size_past_the_end", "", [](std::string& s, const Layout& l) { s[l.rec + 13] = 0x7F; },
                 "its compressed data takes"},
        ZfDamage{"record_size_short", "",
                 [](std::string& s, const Layout& l) { craft::put_both32(s, l.rec + 10, 512); },
                 "gives a stored size of 512 bytes"},
        ZfDamage{"v2_zf_header_length", zisofs2, [](std::string& s, const Layout& l) { s[l.zf + 6] = 9; },
                 "gives a header of 36 bytes where its own header gives 24 bytes"},
        ZfDamage{"v2_zf_block_size", zisofs2, [](std::string& s, const Layout& l) { s[l.zf + 7] = 15; },
                 "blocks of 2^15 bytes where its own header gives 2^17 bytes"},
        ZfDamage{"v2_zf_size_beyond_32_bits", zisofs2, [](std::string& s, const Layout& l) { s[l.zf + 12] = 1; },
                 "a size of "}),
    [](const auto& param_info) { return std::string(param_info.param.name); });
