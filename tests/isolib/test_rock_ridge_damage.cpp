// Rock Ridge entries that are missing, damaged or unreadable in images xorriso wrote: what the
// library names such entries by, and when it reads the image as one without Rock Ridge.
#include <gtest/gtest.h>

#include <isolib/DirectoryRecord.h>
#include <isolib/PyCdlib.h>
#include <isolib/RockRidge.h>
#include <isolib/Utils.h>

#include <set>

#include "SpoilRockRidge.h"
#include "TestSupport.h"

using namespace isolib;
namespace fs = std::filesystem;

namespace {

// The set drops listing order and merges equal names, so callers compare names only. A record with
// no Rock Ridge data is named here from its identifier; one that has such data but lost its name
// entry is still asked through name(), which is expected to give the same fallback.
std::set<std::string> rr_names(PyCdlib& iso, const std::string& dir)
{
    std::set<std::string> out;
    for (const Record& r : iso.list_children(rr_path(dir)))
        if (!r.is_dot() && !r.is_dotdot())
            out.insert(r.rock_ridge() ? r.rock_ridge()->name()
                                      : utils::identifier_name(r.file_identifier(), r.is_dir()));
    return out;
}

std::string read_out(PyCdlib& iso, const PathArg& p)
{
    MemoryStream m;
    iso.get_file_from_iso_fp(m, p);
    return m.data();
}

// README.txt and folder dir1/sub (holding one.txt) beside dir1/other.txt, as
// `xorriso -outdev X -joliet on -map SRC /` writes them.
std::string xorriso_image(const tst::TempDir& d)
{
    tst::write_file(d / "src" / "README.txt", "hello\n");
    tst::write_file(d / "src" / "dir1" / "sub" / "one.txt", "one\n");
    tst::write_file(d / "src" / "dir1" / "other.txt", "other\n");
    const auto r =
        tst::run("xorriso -outdev " + tst::q(d / "a.iso") + " -joliet on -map " + tst::q(d / "src") + " / 2>&1");
    // A non-fatal check, because gtest's ASSERT macros can only be used in functions returning
    // void. After a failure the function goes on to read a.iso, and the caller's own checks
    // decide.
    EXPECT_EQ(r.status, 0) << r.out;
    return tst::read_file(d / "a.iso");
}

// Whether any record of the ISO 9660 tree below `dir` still carries Rock Ridge data.
bool carries_rock_ridge(const DirectoryRecord& dir)
{
    for (const auto& c : dir.children) {
        if (c->rock_ridge)
            return true;
        // Dot and dotdot are tested for Rock Ridge data like any other child but not entered: they
        // stand for the folder itself and its parent, not for something below it.
        if (c->isdir && !c->is_dot() && !c->is_dotdot() && carries_rock_ridge(*c))
            return true;
    }
    return false;
}

// The label is picked by the enum's numeric value, so the table must follow the order in which
// spoil::Nm declares its enumerators, not the order of the Values list below. A new enumerator
// needs a row here, or the index runs past the end. gtest accepts only letters, digits and
// underscores in these labels, and no duplicates.
std::string nm_kind_name(const ::testing::TestParamInfo<spoil::Nm>& kind)
{
    static const char* const names[] = {
        "unknown_signature", "current_flag",           "parent_flag", "too_short", "too_long",
        "length_3",          "first_entry_of_length_3"};
    return names[int(kind.param)];
}

// Indexed by enum value in the same way, so it must be kept in step with spoil::Sp.
std::string sp_kind_name(const ::testing::TestParamInfo<spoil::Sp>& kind)
{
    static const char* const names[] = {"skip_length", "check_bytes", "entry_length"};
    return names[int(kind.param)];
}

} // namespace

class RockRidgeEntryWithoutName : public ::testing::TestWithParam<spoil::Nm> {};

TEST_P(RockRidgeEntryWithoutName, GoesByItsIdentifierWithoutVersionInEveryLookUp)
{
    if (!tst::have_tool("xorriso"))
        GTEST_SKIP() << "xorriso is not installed";
    tst::TempDir d;
    std::string img = xorriso_image(d);
    // One file and one folder are damaged, while dir1, other.txt and one.txt stay whole. The
    // expected sets below thus also show that damage to one record does not change the names of
    // its neighbours or of its children.
    ASSERT_TRUE(spoil::nm(img, "README.txt", GetParam()));
    ASSERT_TRUE(spoil::nm(img, "sub", GetParam()));
    tst::write_file(d / "b.iso", img);

    PyCdlib iso;
    iso.open(d / "b.iso");
    ASSERT_TRUE(iso.has_rock_ridge());
    EXPECT_FALSE(iso.rock_ridge_unreadable());
    EXPECT_EQ(rr_names(iso, "/"), (std::set<std::string>{"README.TXT", "dir1"}));
    EXPECT_EQ(rr_names(iso, "/dir1"), (std::set<std::string>{"SUB", "other.txt"}));
    EXPECT_EQ(rr_names(iso, "/dir1/SUB"), (std::set<std::string>{"one.txt"}));
    // Look-up must accept exactly the names the listing gives. The next path mixes both kinds:
    // dir1 and one.txt are Rock Ridge names, SUB between them is a fallback from the identifier.
    EXPECT_EQ(read_out(iso, rr_path("/README.TXT")), "hello\n");
    EXPECT_EQ(read_out(iso, rr_path("/dir1/SUB/one.txt")), "one\n");
    EXPECT_TRUE(iso.get_record(rr_path("/dir1/SUB")).is_dir());
    // Entries before the spoiled one are still read.
    const Record readme = iso.get_record(rr_path("/README.TXT"));
    // When the first entry is the damaged one, nothing stands before it to be read, so the record
    // need not have Rock Ridge data at all and these checks do not apply.
    if (GetParam() != spoil::Nm::first_entry) {
        ASSERT_NE(readme.rock_ridge(), nullptr);
        // Octal 0100644 is a regular file (0100000) with permissions rw-r--r--. It shows that the
        // mode survives although the name after it is lost.
        EXPECT_EQ(readme.rock_ridge()->posix_file_mode(), std::optional<uint32_t>(0100644));
        EXPECT_FALSE(readme.rock_ridge()->has_nm);
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, RockRidgeEntryWithoutName,
                         ::testing::Values(spoil::Nm::signature, spoil::Nm::current, spoil::Nm::parent,
                                           spoil::Nm::too_short, spoil::Nm::too_long, spoil::Nm::length_3,
                                           spoil::Nm::first_entry),
                         nm_kind_name);

class UnreadableRockRidge : public ::testing::TestWithParam<spoil::Sp> {};

TEST_P(UnreadableRockRidge, ImageReadsWithoutItAndSaysSo)
{
    if (!tst::have_tool("xorriso"))
        GTEST_SKIP() << "xorriso is not installed";
    tst::TempDir d;
    tst::write_file(d / "src" / "Mixed_Case" / "LowerUpper.Txt", "mixed\n");
    const auto r = tst::run("xorriso -as mkisofs -R -J -o " + tst::q(d / "a.iso") + " " + tst::q(d / "src") + " 2>&1");
    ASSERT_EQ(r.status, 0) << r.out;
    std::string img = tst::read_file(d / "a.iso");
    ASSERT_TRUE(spoil::sp(img, GetParam()));
    tst::write_file(d / "b.iso", img);

    PyCdlib iso;
    iso.open(d / "b.iso");
    EXPECT_TRUE(iso.rock_ridge_unreadable());
    EXPECT_FALSE(iso.has_rock_ridge());
    // Nothing half-read is left to give modes or names.
    EXPECT_FALSE(carries_rock_ridge(*iso.pvd->root_dir_record));
    // Joliet keeps its own directory tree with mixed-case names, so this path must work however
    // much of the Rock Ridge data was dropped.
    EXPECT_EQ(read_out(iso, joliet_path("/Mixed_Case/LowerUpper.Txt")), "mixed\n");
}

INSTANTIATE_TEST_SUITE_P(Kinds, UnreadableRockRidge,
                         ::testing::Values(spoil::Sp::skip, spoil::Sp::check, spoil::Sp::length), sp_kind_name);

// The parameterised tests above run under the suite name Kinds/UnreadableRockRidge, so this plain
// TEST can share the base name without clashing with them.
TEST(UnreadableRockRidge, SoundOrEmptyImagesAreNotFlagged)
{
    if (!tst::have_tool("xorriso"))
        GTEST_SKIP() << "xorriso is not installed";
    tst::TempDir d;
    tst::write_file(d / "src" / "a.txt", "a\n");
    const auto r = tst::run("xorriso -as mkisofs -R -J -o " + tst::q(d / "a.iso") + " " + tst::q(d / "src") + " 2>&1");
    ASSERT_EQ(r.status, 0) << r.out;
    {
        PyCdlib iso;
        iso.open(d / "a.iso");
        EXPECT_TRUE(iso.has_rock_ridge());
        EXPECT_FALSE(iso.rock_ridge_unreadable());
    }
    // With no entry to lose, a spoiled skip length costs nothing and is not said.
    {
        PyCdlib empty;
        empty.new_(3, OptStr("1.09"), 3, std::nullopt);
        empty.write(d / "empty.iso");
    }
    std::string img = tst::read_file(d / "empty.iso");
    ASSERT_TRUE(spoil::sp(img, spoil::Sp::skip));
    tst::write_file(d / "spoiled_empty.iso", img);
    PyCdlib iso;
    iso.open(d / "spoiled_empty.iso");
    EXPECT_TRUE(iso.has_rock_ridge());
    EXPECT_FALSE(iso.rock_ridge_unreadable());
}
