// What the reader leaves out of a folder it cannot read whole: a record stored under the very name of
// an earlier one (held apart, linked to nothing) and the records after a damaged record length (the
// folder ends there, what came before is kept). Both are told through the folder's read_losses().
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <utility>
#include <vector>

#include <isolib/DirectoryRecord.h>
#include <isolib/Errors.h>
#include <isolib/MemoryStream.h>
#include <isolib/PyCdlib.h>

#include "Craft.h"
#include "TestSupport.h"

using namespace isolib;

namespace {

std::set<std::string> names_in(PyCdlib& iso, const PathArg& dir)
{
    std::set<std::string> names;
    for (const Record& r : iso.list_children(dir))
        if (!r.is_dot() && !r.is_dotdot())
            names.insert(r.file_identifier());
    return names;
}

std::string contents(PyCdlib& iso, const PathArg& path)
{
    MemoryStream m;
    iso.get_file_from_iso_fp(m, path);
    return m.data();
}

} // namespace

// genisoimage -J stores `a;b.txt` and `a_b.txt` both as Joliet "a_b.txt". The second record was
// linked to its data object before the folder refused it, then freed: the data object (or the
// pending link of the Joliet tree read on demand) kept pointing at freed memory, which the next
// record of the pool took over.
TEST(TwinNameUseAfterFree, RefusedJolietTwinLeavesNoLinkToAFreedRecord)
{
    if (!tst::have_tool("genisoimage"))
        GTEST_SKIP();
    tst::TempDir d;
    tst::write_file(d / "src" / "a;b.txt", "one");
    tst::write_file(d / "src" / "a_b.txt", "two");
    tst::write_file(d / "src" / "zz.txt", "last");
    ASSERT_EQ(tst::run("genisoimage -quiet -J -o " + tst::q(d / "t.iso") + " " + tst::q(d / "src")).status, 0);

    PyCdlib iso;
    iso.open(d / "t.iso");
    EXPECT_EQ(names_in(iso, joliet_path("/")).size(), 2u);
    EXPECT_EQ(contents(iso, joliet_path("/a_b.txt")), "one") << "the first record of the name is kept";
    EXPECT_EQ(contents(iso, joliet_path("/zz.txt")), "last");

    // Every link of every data object is a record of that data, in a tree.
    for (const std::shared_ptr<Inode>& ino : iso.inodes)
        for (const InodeLink link : ino->linked_records) {
            ASSERT_TRUE(link.record.dr);
            EXPECT_EQ(link.record.dr->orig_extent_loc, ino->extent_location().value_or(0))
                << "a data object is linked to a record of other data";
        }

    const FolderReadLosses* losses = iso._joliet_root()->read_losses();
    ASSERT_TRUE(losses);
    ASSERT_EQ(losses->twins.size(), 1u);
    EXPECT_EQ(losses->twins[0]->file_ident, std::string("\0a\0_\0b\0.\0t\0x\0t", 14));
    EXPECT_FALSE(losses->twins[0]->inode) << "a refused record must not be linked to data";
    EXPECT_TRUE(losses->damage.empty());
}

namespace {

// A plain ISO 9660 image: SUB holds F10..F69, more than its first block holds; A.TXT sits beside it.
std::string many_files_image(const tst::TempDir& d)
{
    tst::write_file(d / "f", "data");
    PyCdlib iso;
    iso.new_(3);
    iso.add_directory("/SUB");
    for (int i = 10; i < 70; ++i)
        iso.add_file(d / "f", "/SUB/F" + std::to_string(i) + ";1");
    iso.add_file(d / "f", "/A.TXT;1");
    iso.write(d / "base.iso");
    return tst::read_file(d / "base.iso");
}

// The offset of the last record in SUB's first block, and the names of the files before it.
std::pair<size_t, std::set<std::string>> last_record_of_first_block(const std::string& img)
{
    const size_t sub = craft::find_record(img, craft::root_extent(img), "SUB");
    const size_t start = size_t(craft::le32(img, sub + 2)) * 2048;
    std::vector<size_t> records;
    for (size_t off = start; off < start + 2048 && img[off] != 0; off += uint8_t(img[off]))
        records.push_back(off);
    std::set<std::string> before;
    for (size_t i = 2; i + 1 < records.size(); ++i) // dot and dotdot come first
        before.insert(img.substr(records[i] + 33, uint8_t(img[records[i] + 32])));
    return {records.back(), before};
}

size_t record_in_sub(const std::string& img, const std::string& ident)
{
    const size_t sub = craft::find_record(img, craft::root_extent(img), "SUB");
    return craft::find_record(img, craft::le32(img, sub + 2), ident);
}

struct Damage {
    const char* name;
    std::function<void(std::string&, size_t)> apply; // the image and the offset of the record to damage
    const char* says;                                // part of the folder's damage text
};

void PrintTo(const Damage& damage, std::ostream* os)
{
    *os << damage.name;
}

class DamagedRecordEndsItsFolder : public ::testing::TestWithParam<Damage> {};

} // namespace

TEST_P(DamagedRecordEndsItsFolder, KeepsTheRecordsBeforeAndSaysWhy)
{
    tst::TempDir d;
    std::string img = many_files_image(d);
    const auto [at, before] = last_record_of_first_block(img);
    ASSERT_GT(before.size(), 5u);
    ASSERT_LT(before.size(), 59u);
    GetParam().apply(img, at);
    tst::write_file(d / "bad.iso", img);

    PyCdlib iso;
    iso.open(d / "bad.iso");
    EXPECT_EQ(names_in(iso, iso_path("/SUB")), before);
    EXPECT_EQ(names_in(iso, iso_path("/")), (std::set<std::string>{"SUB", "A.TXT;1"}));
    EXPECT_EQ(contents(iso, iso_path("/SUB/F10;1")), "data");
    const FolderReadLosses* losses = iso._find_iso_record("/SUB")->read_losses();
    ASSERT_TRUE(losses);
    EXPECT_NE(losses->damage.find(GetParam().says), std::string::npos) << losses->damage;
    EXPECT_EQ(iso._find_iso_record("/")->read_losses(), nullptr) << "only the damaged folder is marked";
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Records, DamagedRecordEndsItsFolder,
    ::testing::Values(
        Damage{"odd_length", [](std::string& s, size_t at) { s[at] = char(uint8_t(s[at]) + 1); }, "odd length"},
        Damage{"runs_past_its_block", [](std::string& s, size_t at) { s[at] = char(250); }, "runs past its block"},
        Damage{"shorter_than_any_record", [](std::string& s, size_t at) { s[at] = char(20); }, "shorter than any"},
        Damage{"too_short_for_its_name", [](std::string& s, size_t at) { s[at + 32] = char(30); }, "too short for its name"}),
    [](const ::testing::TestParamInfo<Damage>& row) { return std::string(row.param.name); });
// clang-format on

// Some writers, this library's among them until it padded its records, end a record with its last
// system use entry and no pad byte: an odd length there is no damage.
TEST(DamagedRecordEndsItsFolder, OddRecordThatItsEntriesFillIsReadWhole)
{
    tst::TempDir d;
    tst::write_file(d / "f", "data");
    PyCdlib iso;
    iso.new_(3, "1.09");
    iso.add_directory("/SUB", std::nullopt, "sub");
    const std::pair<const char*, const char*> files[] = {{"/SUB/A1;1", "a"}, {"/SUB/A2;1", "ab"}, {"/SUB/A3;1", "abc"}};
    for (const auto& [iso_name, rr_name] : files)
        iso.add_file(d / "f", iso_name, std::nullopt, rr_name);
    iso.write(d / "padded.iso");
    std::string img = tst::read_file(d / "padded.iso");
    // Takes the pad byte out of each record that has one, the block's later records moving up.
    size_t unpadded = 0;
    for (const char* ident : {"A1;1", "A2;1", "A3;1"}) {
        const size_t at = record_in_sub(img, ident), len = uint8_t(img[at]);
        size_t end = 33 + uint8_t(img[at + 32]) + 1; // the names here are of even length
        while (end + 4 <= len && uint8_t(img[at + end + 2]) >= 4)
            end += uint8_t(img[at + end + 2]);
        const size_t block_end = (at / 2048 + 1) * 2048;
        if (end + 1 != len || img[block_end - 1] != '\0')
            continue;
        img.erase(at + len - 1, 1);
        img.insert(block_end - 1, 1, '\0');
        img[at] = char(len - 1);
        ++unpadded;
    }
    ASSERT_GT(unpadded, 0u) << "the fixture needs a record of odd length";
    tst::write_file(d / "rr.iso", img);

    PyCdlib back;
    back.open(d / "rr.iso");
    EXPECT_EQ(names_in(back, rr_path("/sub")).size(), 3u);
    EXPECT_EQ(back._find_iso_record("/SUB")->read_losses(), nullptr);
}
