// Damaged and hostile images: every one gives a library error, never a crash, a hang or a wild read.
#include <gtest/gtest.h>

#include <isolib/PyCdlib.h>

#include <functional>
#include <random>

#include "Craft.h"
#include "TestSupport.h"

using namespace isolib;
namespace fs = std::filesystem;

namespace {

// A small Rock Ridge image: a folder, some files and one name long enough to need a continuation area.
std::string base_image(const tst::TempDir& d)
{
    tst::write_file(d / "f1", tst::pattern(5000, 1));
    tst::write_file(d / "f2", "two");
    PyCdlib iso;
    iso.new_(4, "1.09");
    iso.add_directory("/SUB", std::nullopt, "sub");
    iso.add_file(d / "f1", "/SUB/F1", std::nullopt, "f1");
    for (int i = 0; i < 40; ++i) // fills the folder's first block
        iso.add_file(d / "f2", "/SUB/FILE_" + std::to_string(i), std::nullopt, "file_" + std::to_string(i));
    iso.add_file(d / "f2", "/F2", std::nullopt, std::string(240, 'L'));
    iso.write(d / "base.iso");
    return tst::read_file(d / "base.iso");
}

// Opens and walks everything; returns the error text, or "" when the image was accepted.
std::string open_and_walk(const fs::path& p)
{
    try {
        PyCdlib iso;
        iso.open(p);
        std::function<void(const PathArg&)> walk = [&](const PathArg& dir) {
            for (const Record& r : iso.list_children(dir)) {
                if (r.is_dot() || r.is_dotdot())
                    continue;
                std::string child = (dir.path == "/" ? "" : dir.path) + "/" + r.file_identifier();
                if (r.is_dir()) {
                    walk(PathArg{dir.kind, child});
                } else {
                    MemoryStream m;
                    iso.get_file_from_iso_fp(m, PathArg{dir.kind, child});
                }
            }
        };
        walk(iso_path("/"));
        return "";
    } catch (const PyCdlibException& e) {
        return e.what();
    }
}

struct Damage {
    const char* name;
    std::function<void(std::string&)> apply;
    const char* expect; // part of the error text
};

class Hostile : public ::testing::TestWithParam<Damage> {};

} // namespace

TEST_P(Hostile, GivesLibraryError)
{
    tst::TempDir d;
    std::string img = base_image(d);
    GetParam().apply(img);
    tst::write_file(d / "bad.iso", img);
    const std::string err = open_and_walk(d / "bad.iso");
    EXPECT_NE(err, "") << "the damaged image was accepted";
    EXPECT_NE(err.find(GetParam().expect), std::string::npos) << err;
}

INSTANTIATE_TEST_SUITE_P(
    Images, Hostile,
    ::testing::Values(Damage{"truncated_image", [](std::string& s) { s.resize(s.size() - 3000); }, "past the end"},
                      Damage{"too_small", [](std::string& s) { s.resize(10 * 2048); }, "too small"},
                      Damage{"no_primary_descriptor", [](std::string& s) { s[16 * 2048] = 3; },
                             "no primary volume descriptor"},
                      // Laid out as a primary, but without a Joliet descriptor behind it to read on to.
                      Damage{"primary_typed_as_terminator", [](std::string& s) { s[16 * 2048] = char(255); },
                             "no primary volume descriptor"},
                      Damage{"file_extent_past_end",
                             [](std::string& s) {
                                 const size_t off = craft::find_record(s, craft::root_extent(s), "F2");
                                 craft::put_both32(s, off + 2, 0x00FFFFF0);
                             },
                             "past the end"}),
    [](const ::testing::TestParamInfo<Damage>& i) { return std::string(i.param.name); });

namespace {

// What a walk of an accepted image met; `insane` names the first result no sound reader gives.
struct WalkResult {
    std::string error; // "" when the image was accepted
    std::size_t entries = 0;
    std::string insane;
};

WalkResult walk_checked(const fs::path& p, std::uint64_t image_size)
{
    WalkResult result;
    try {
        PyCdlib iso;
        iso.open(p);
        std::function<void(const std::string&, int)> walk = [&](const std::string& dir, int depth) {
            if (depth > 16 && result.insane.empty())
                result.insane = "folders nested past any depth the image has: " + dir;
            if (!result.insane.empty())
                return;
            for (const Record& r : iso.list_children(iso_path(dir))) {
                if (r.is_dot() || r.is_dotdot())
                    continue;
                ++result.entries;
                const std::string child = (dir == "/" ? "" : dir) + "/" + r.file_identifier();
                if (r.file_identifier().empty())
                    result.insane = "an entry without a name in " + dir;
                else if (r.is_dir())
                    walk(child, depth + 1);
                else {
                    MemoryStream m;
                    iso.get_file_from_iso_fp(m, iso_path(child));
                    // The whole file, as long as its record says, and no more than the image holds.
                    if (m.size() != r.get_data_length() || m.size() > image_size)
                        result.insane = child + ": read " + std::to_string(m.size()) + " bytes of " +
                                        std::to_string(r.get_data_length());
                }
                if (!result.insane.empty())
                    return;
            }
        };
        walk("/", 0);
    } catch (const PyCdlibException& e) {
        result.error = e.what();
        if (result.error.empty())
            result.insane = "an error without a text";
    }
    return result;
}

} // namespace

// Random damage to descriptors and directories never crashes or hangs the reader: each image
// is refused with a library error that says why, or walks to the end with sane results.
TEST(HostileFuzz, RandomByteDamageGivesErrorsOrSaneResults)
{
    tst::TempDir d;
    const std::string img = base_image(d);
    // Every record of the base image can hold at most one entry: no walk meets more.
    const std::size_t most_entries = img.size() / 34;
    std::mt19937 g(1234);
    int accepted = 0;
    int refused = 0;
    for (int round = 0; round < 300; ++round) {
        std::string s = img;
        const int flips = 1 + int(g() % 8);
        for (int k = 0; k < flips; ++k) {
            const size_t off = 16 * 2048 + g() % (std::min<size_t>(s.size(), 40 * 2048) - 16 * 2048);
            s[off] = char(g() & 0xFF);
        }
        tst::write_file(d / "fuzz.iso", s);
        const WalkResult r = walk_checked(d / "fuzz.iso", s.size());
        EXPECT_EQ(r.insane, "") << "round " << round;
        EXPECT_LE(r.entries, most_entries) << "round " << round;
        (r.error.empty() ? accepted : refused) += 1;
    }
    // Both roads are taken, so neither check above passes for want of cases.
    EXPECT_GT(accepted, 0);
    EXPECT_GT(refused, 0);
}
