// Rock Ridge child links of genisoimage's relocations: a relocation inside a relocated folder is
// followed, and two placeholders of one name never show one relocated folder twice.
#include <gtest/gtest.h>

#include <isolib/DirectoryRecord.h>
#include <isolib/MemoryStream.h>
#include <isolib/PyCdlib.h>

#include <functional>
#include <set>

#include "Craft.h"
#include "TestSupport.h"

using namespace isolib;
namespace fs = std::filesystem;

namespace {

// Every file of the Rock Ridge view, walked to the end (a loop shows as a path past 64 levels).
std::set<std::string> rr_files(PyCdlib& iso)
{
    std::set<std::string> files;
    std::function<void(const std::string&, int)> walk = [&](const std::string& dir, int depth) {
        ASSERT_LT(depth, 64) << "the Rock Ridge view goes round: " << dir;
        for (const Record& r : iso.list_children(rr_path(dir))) {
            if (r.is_dot() || r.is_dotdot())
                continue;
            const std::string child = (dir == "/" ? "" : dir) + "/" + r.dr->rock_ridge->name();
            if (r.is_dir())
                walk(child, depth + 1);
            else
                files.insert(child);
        }
    };
    walk("/", 0);
    return files;
}

std::string chain(const char* prefix, int from, int to)
{
    std::string path;
    for (int i = from; i <= to; ++i)
        path += std::string("/") + prefix + std::to_string(i);
    return path;
}

fs::path genisoimage(const tst::TempDir& d)
{
    const fs::path image = d / "t.iso";
    EXPECT_EQ(tst::run("genisoimage -quiet -R -o " + tst::q(image) + " " + tst::q(d / "src")).status, 0);
    return image;
}

} // namespace

// Twenty levels: the eighth is relocated, and within it the level that lies eight deep again.
TEST(ChildLinks, ARelocationInsideARelocatedFolderIsFollowed)
{
    if (!tst::have_tool("genisoimage"))
        GTEST_SKIP();
    tst::TempDir d;
    const std::string deep = chain("d", 1, 20) + "/f.txt";
    tst::write_file(d / "src" / deep.substr(1), "deep");
    const fs::path image = genisoimage(d);
    std::string img = tst::read_file(image);
    const size_t first = img.find("CL\x0c\x01");
    ASSERT_NE(img.find("CL\x0c\x01", first + 4), std::string::npos) << "genisoimage relocated only once";

    PyCdlib iso;
    iso.open(image);
    EXPECT_EQ(rr_files(iso), std::set<std::string>{deep});
    MemoryStream m;
    iso.get_file_from_iso_fp(m, rr_path(deep));
    EXPECT_EQ(m.data(), "deep");
}

// Both placeholders carry the relocated folder's own name, so only the claim keeps the second
// from showing the folder again.
TEST(ChildLinks, TwoPlaceholdersOfOneNameShowTheirFolderOnce)
{
    if (!tst::have_tool("genisoimage"))
        GTEST_SKIP();
    tst::TempDir d;
    const std::string first_file = chain("d", 1, 7) + "/x8/x9/f.txt";
    const std::string second_file = chain("e", 1, 7) + "/x8/x9/g.txt";
    tst::write_file(d / "src" / first_file.substr(1), "first");
    tst::write_file(d / "src" / second_file.substr(1), "second");
    const fs::path image = genisoimage(d);
    std::string img = tst::read_file(image);
    const size_t first = img.find("CL\x0c\x01");
    const size_t second = img.find("CL\x0c\x01", first + 4);
    ASSERT_NE(second, std::string::npos);
    img.replace(second + 4, 8, img.substr(first + 4, 8));
    tst::write_file(image, img);

    PyCdlib iso;
    iso.open(image);
    size_t refused = 0;
    for (const std::string& holder : {chain("d", 1, 7), chain("e", 1, 7)})
        if (const FolderReadLosses* losses = iso.get_record(rr_path(holder)).dr->read_losses())
            refused += losses->refused_links.size();
    EXPECT_EQ(refused, 1u);
    const std::set<std::string> files = rr_files(iso);
    ASSERT_EQ(files.size(), 1u) << "the folder both name shows at one placeholder alone";
    const std::string shown = *files.begin();
    EXPECT_TRUE(shown.ends_with("/x8/x9/f.txt") || shown.ends_with("/x8/x9/g.txt")) << shown;
}
