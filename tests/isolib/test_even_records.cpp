// Every directory record the writer makes is of even length, a 00 byte closing its system use area.
#include <gtest/gtest.h>

#include <isolib/PyCdlib.h>

#include <set>

#include "RecordWalk.h"
#include "TestSupport.h"

using namespace isolib;
namespace fs = std::filesystem;

namespace {

// Rock Ridge names of every length up to past the longest a record holds inline, so that the
// entries come out at both parities and some move to a continuation area.
constexpr size_t longest_name = 255;

std::string name_of(size_t n)
{
    return std::string(n, char('a' + n % 26));
}

} // namespace

class EvenRecords : public ::testing::TestWithParam<const char*> {};

TEST_P(EvenRecords, EveryRecordOfANewImageHasAnEvenLength)
{
    tst::TempDir d;
    tst::write_file(d / "data", "some bytes");
    PyCdlib iso;
    iso.new_(3, std::string(GetParam()), 3);
    std::string iso_dir, jol_dir, rr_dir;
    for (size_t level = 1; level <= 7; ++level) { // as deep as ISO 9660 allows
        iso_dir += "/D" + std::to_string(level);
        jol_dir += "/" + name_of(level * 9);
        const std::string rr_name(level * 33, 'D'); // no file has an upper case name
        rr_dir += "/" + rr_name;
        iso.add_directory(iso_dir, jol_dir, rr_name);
    }
    for (size_t n = 1; n <= longest_name; ++n) {
        const std::string ident = "F" + std::to_string(n);
        const std::string parent = n % 2 ? std::string() : iso_dir, jparent = n % 2 ? std::string() : jol_dir;
        iso.add_file(d / "data", parent + "/" + ident, jparent + "/" + std::to_string(n) + name_of(n % 50), name_of(n));
    }
    iso.write(d / "new.iso");

    const even::Walk w = even::walk_image(d / "new.iso");
    even::expect_even(w);
    EXPECT_GT(w.records, 2 * longest_name);
    EXPECT_GT(w.padded, longest_name / 4); // the pad is really there, not just never needed

    PyCdlib back;
    back.open(d / "new.iso");
    std::set<std::string> names;
    for (const Record& r : back.list_children(rr_path("/")))
        if (r.rock_ridge())
            names.insert(r.rock_ridge()->name());
    for (size_t n = 1; n <= longest_name; n += 2)
        EXPECT_TRUE(names.count(name_of(n))) << "name of " << n << " bytes";
    MemoryStream m;
    back.get_file_from_iso_fp(m, rr_path(rr_dir + "/" + name_of(longest_name - 1)));
    EXPECT_EQ(m.data(), "some bytes");
}

INSTANTIATE_TEST_SUITE_P(RockRidgeVersions, EvenRecords, ::testing::Values("1.09", "1.10", "1.12"));
