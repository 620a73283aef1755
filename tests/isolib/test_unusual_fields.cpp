// Images whose fields lie, read as the best readers read them: Rock Ridge child links that lead back
// up their own chain (a walk went round without end), directory flags that contradict the Rock
// Ridge mode or the data, folder lengths of 0 or past the end, a logical block size that cannot be
// right, and paths that name no file (a FIFO, a character device: the open waited forever).
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <functional>
#include <set>

#include <isolib/DirectoryRecord.h>
#include <isolib/Errors.h>
#include <isolib/FileStream.h>
#include <isolib/MemoryStream.h>
#include <isolib/PyCdlib.h>

#include "Craft.h"
#include "TestSupport.h"

using namespace isolib;
namespace fs = std::filesystem;

namespace {

// A small Rock Ridge image of our own: /SUB/F1 and /F2.
std::string own_image(const tst::TempDir& d)
{
    tst::write_file(d / "f1", tst::pattern(5000, 1));
    tst::write_file(d / "f2", "two");
    PyCdlib iso;
    iso.new_(4, "1.09");
    iso.add_directory("/SUB", std::nullopt, "sub");
    iso.add_file(d / "f1", "/SUB/F1", std::nullopt, "f1");
    iso.add_file(d / "f2", "/F2", std::nullopt, "f2");
    iso.write(d / "own.iso");
    return tst::read_file(d / "own.iso");
}

std::string contents(PyCdlib& iso, const PathArg& path)
{
    MemoryStream m;
    iso.get_file_from_iso_fp(m, path);
    return m.data();
}

// Every path of the Rock Ridge view, walked to the end (a loop shows as a path past `most` levels).
std::set<std::string> rr_paths(PyCdlib& iso, int most = 32)
{
    std::set<std::string> paths;
    std::function<void(const std::string&, int)> walk = [&](const std::string& dir, int depth) {
        ASSERT_LT(depth, most) << "the Rock Ridge view goes round: " << dir;
        for (const Record& r : iso.list_children(rr_path(dir))) {
            if (r.is_dot() || r.is_dotdot())
                continue;
            const std::string child = (dir == "/" ? "" : dir) + "/" + r.dr->rock_ridge->name();
            paths.insert(child);
            if (r.is_dir())
                walk(child, depth + 1);
        }
    };
    walk("/", 0);
    return paths;
}

// genisoimage relocates the eighth level of `chain` (folders below $SRC), whose placeholder's
// child link is then pointed at the folder `target` (an ISO 9660 path of one component).
fs::path linked_back(const tst::TempDir& d, const std::string& chain, const std::string& target)
{
    tst::write_file(d / "src" / chain / "f.txt", "deep");
    const fs::path image = d / "linked.iso";
    if (tst::run("genisoimage -quiet -R -J -o " + tst::q(image) + " " + tst::q(d / "src")).status != 0)
        return {};
    std::string img = tst::read_file(image);
    const size_t folder = craft::find_record(img, craft::root_extent(img), target);
    const size_t cl = img.find("CL\x0c\x01");
    if (folder == std::string::npos || cl == std::string::npos)
        return {};
    craft::put_both32(img, cl + 4, craft::le32(img, folder + 2));
    tst::write_file(image, img);
    return image;
}

} // namespace

TEST(ChildLinkLoop, LinkToAnAncestorIsRefusedAndTheRestOfTheTreeKept)
{
    if (!tst::have_tool("genisoimage"))
        GTEST_SKIP();
    struct Case {
        const char* chain;
        const char* target;
        const char* holder; // the folder holding the refused placeholder
    };
    for (const Case& c : {Case{"a/a/a/a/a/a/a/a/a", "A", "/a/a/a/a/a/a/a"},
                          Case{"d1/d2/d3/d4/d5/d6/d7/d8/d9", "D1", "/d1/d2/d3/d4/d5/d6/d7"}}) {
        tst::TempDir d;
        const fs::path image = linked_back(d, c.chain, c.target);
        ASSERT_FALSE(image.empty()) << c.chain;
        PyCdlib iso;
        iso.open(image);
        const std::set<std::string> paths = rr_paths(iso);
        EXPECT_TRUE(paths.count(c.holder)) << c.chain;
        const Record holder = iso.get_record(rr_path(c.holder));
        const FolderReadLosses* losses = holder.dr->read_losses();
        ASSERT_NE(losses, nullptr) << c.chain;
        ASSERT_EQ(losses->refused_links.size(), 1u);
        EXPECT_FALSE(losses->refused_links[0]->rock_ridge->cl_to_moved_dr());
        EXPECT_EQ(paths.size(), 7u) << "the seven folders above the placeholder, which is no file";
        EXPECT_THROW(
            iso.get_record(rr_path(std::string(c.holder) + "/" + losses->refused_links[0]->rock_ridge->name())),
            PyCdlibInvalidInput);
    }
}

TEST(ChildLinkLoop, SoundRelocationIsStillFollowed)
{
    if (!tst::have_tool("genisoimage"))
        GTEST_SKIP();
    tst::TempDir d;
    tst::write_file(d / "src/d1/d2/d3/d4/d5/d6/d7/d8/d9/f.txt", "deep");
    ASSERT_EQ(tst::run("genisoimage -quiet -R -o " + tst::q(d / "t.iso") + " " + tst::q(d / "src")).status, 0);
    PyCdlib iso;
    iso.open(d / "t.iso");
    EXPECT_EQ(contents(iso, rr_path("/d1/d2/d3/d4/d5/d6/d7/d8/d9/f.txt")), "deep");
    EXPECT_FALSE(rr_paths(iso).count("/rr_moved"));
}

// Two placeholders naming one relocated folder: the first keeps it, the second is refused (the folder
// would show twice, and a link inside it back to the second place would loop).
TEST(ChildLinkLoop, SecondLinkToAClaimedFolderIsRefused)
{
    if (!tst::have_tool("genisoimage"))
        GTEST_SKIP();
    tst::TempDir d;
    tst::write_file(d / "src/d1/d2/d3/d4/d5/d6/d7/d8/d9/f.txt", "first");
    tst::write_file(d / "src/e1/e2/e3/e4/e5/e6/e7/e8/e9/g.txt", "second");
    ASSERT_EQ(tst::run("genisoimage -quiet -R -o " + tst::q(d / "t.iso") + " " + tst::q(d / "src")).status, 0);
    std::string img = tst::read_file(d / "t.iso");
    const size_t first = img.find("CL\x0c\x01");
    const size_t second = img.find("CL\x0c\x01", first + 4);
    ASSERT_NE(second, std::string::npos);
    img.replace(second + 4, 8, img.substr(first + 4, 8));
    tst::write_file(d / "t.iso", img);

    PyCdlib iso;
    iso.open(d / "t.iso");
    const std::set<std::string> paths = rr_paths(iso);
    const auto refused_in = [&iso](const char* holder) {
        const FolderReadLosses* losses = iso.get_record(rr_path(holder)).dr->read_losses();
        return losses ? losses->refused_links.size() : 0u;
    };
    // The patched link (d8's, stored after e8's) is the refused one; the other keeps its folder whole.
    EXPECT_EQ(refused_in("/d1/d2/d3/d4/d5/d6/d7"), 1u);
    EXPECT_EQ(refused_in("/e1/e2/e3/e4/e5/e6/e7"), 0u);
    EXPECT_EQ(paths.count("/e1/e2/e3/e4/e5/e6/e7/e8/e9/g.txt"), 1u);
    EXPECT_EQ(contents(iso, rr_path("/e1/e2/e3/e4/e5/e6/e7/e8/e9/g.txt")), "second");
    EXPECT_FALSE(paths.count("/d1/d2/d3/d4/d5/d6/d7/d8"));
}

// A flipped directory bit: Rock Ridge's mode decides; without a dot record, the "folder" is a damaged
// record of its parent, left out and held in its losses (the whole open failed).
TEST(DirectoryFlagThatLies, RockRidgeModeDecidesAndAFolderWithoutDotRecordIsSetAside)
{
    tst::TempDir d;
    const std::string base = own_image(d);
    {
        std::string img = base;
        img[craft::find_record(img, craft::root_extent(img), "F2") + 25] |= 2;
        img[craft::find_record(img, craft::root_extent(img), "SUB") + 25] &= ~2;
        tst::write_file(d / "flags.iso", img);
        PyCdlib iso;
        iso.open(d / "flags.iso");
        EXPECT_EQ(contents(iso, rr_path("/f2")), "two");
        EXPECT_EQ(contents(iso, rr_path("/sub/f1")), tst::pattern(5000, 1));
    }
    {
        // Without a mode to go by: the data of /F2 holds no folder.
        std::string img = base;
        const size_t f2 = craft::find_record(img, craft::root_extent(img), "F2");
        img[f2 + 25] |= 2;
        img[size_t(craft::le32(img, f2 + 2)) * 2048] = 0;
        const size_t px = img.find("PX", f2);
        img[px] = 'X'; // an entry nobody reads
        tst::write_file(d / "nodot.iso", img);
        PyCdlib iso;
        iso.open(d / "nodot.iso");
        const FolderReadLosses* losses = iso.get_record(iso_path("/")).dr->read_losses();
        ASSERT_NE(losses, nullptr);
        ASSERT_EQ(losses->no_folder.size(), 1u);
        EXPECT_EQ(losses->no_folder[0]->file_ident, "F2");
        EXPECT_EQ(contents(iso, rr_path("/sub/f1")), tst::pattern(5000, 1));
        EXPECT_EQ(rr_paths(iso), (std::set<std::string>{"/sub", "/sub/f1"}));
    }
}

TEST(FolderLengthThatLies, ZeroOrPastTheEndIsReadAsItsDotRecordGives)
{
    tst::TempDir d;
    const std::string base = own_image(d);
    for (const uint32_t length : {0u, 0x7FFFF800u}) {
        std::string img = base;
        craft::put_both32(img, craft::find_record(img, craft::root_extent(img), "SUB") + 10, length);
        craft::put_both32(img, 16 * 2048 + 156 + 10, length); // the root's, in the primary descriptor
        tst::write_file(d / "len.iso", img);
        PyCdlib iso;
        iso.open(d / "len.iso");
        EXPECT_EQ(rr_paths(iso), (std::set<std::string>{"/f2", "/sub", "/sub/f1"})) << length;
        ASSERT_EQ(iso.read_oddities().size(), 2u) << length;
        EXPECT_NE(
            iso.read_oddities()[0].find("records a length of " + std::to_string(length) + " bytes; 2048 were read"),
            std::string::npos)
            << iso.read_oddities()[0];
    }
}

// Sizes of 512 and 1024 are sound ones, but where the root lies in blocks of 2048 the field lies:
// other readers read such an image in 2048, and so does this library.
TEST(LogicalBlockSizeThatLies, AnySizeIsReadIn2048WhereTheRootLiesThereAndSaid)
{
    tst::TempDir d;
    const std::string base = own_image(d);
    for (const uint16_t size : {uint16_t(0), uint16_t(4096), uint16_t(512), uint16_t(1024)}) {
        SCOPED_TRACE(size);
        std::string img = base;
        const size_t at = 16 * 2048 + 128;
        img[at] = img[at + 3] = char(size & 0xFF);
        img[at + 1] = img[at + 2] = char(size >> 8);
        tst::write_file(d / "bs.iso", img);
        PyCdlib iso;
        iso.open(d / "bs.iso");
        EXPECT_EQ(contents(iso, rr_path("/sub/f1")), tst::pattern(5000, 1));
        ASSERT_EQ(iso.read_oddities().size(), 1u);
        EXPECT_NE(iso.read_oddities()[0].find("logical block size of " + std::to_string(size) + " bytes"),
                  std::string::npos);
        EXPECT_EQ(iso.pvd->logical_block_size(), 2048u);
        if (size == 512) {
            // A root that blocks of 2048 do not find is one laid out in blocks of 512: not read.
            craft::put_both32(img, 16 * 2048 + 156 + 2, 0);
            tst::write_file(d / "bs.iso", img);
            PyCdlib small;
            EXPECT_THROW(small.open(d / "bs.iso"), PyCdlibUnsupported);
        }
    }
}

TEST(NotAFile, FifoAndCharacterDeviceAreRefusedAtOnce)
{
    tst::TempDir d;
    const fs::path fifo = d / "pipe.iso";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const fs::path& p : {fifo, fs::path("/dev/zero"), d.path()}) {
        PyCdlib iso;
        try {
            iso.open(p); // waited for a writer that never came
            ADD_FAILURE() << p << " opened";
        } catch (const PyCdlibNotAFile& e) {
            EXPECT_NE(std::string(e.what()).find("an image is read from a file or a disk only"), std::string::npos);
        }
    }
}
