// Images written by the library and read back by the library and by independent tools.
#include <gtest/gtest.h>

#include <isolib/PyCdlib.h>
#include <isolib/Utils.h>

#include <algorithm>
#include <cstring>
#include <map>

#include "TestSupport.h"

using namespace isolib;
namespace fs = std::filesystem;

namespace {

// All three paths are absolute and start with a slash. An empty file and a folder both have empty
// data, so only the dir flag tells them apart.
struct Entry {
    std::string iso, joliet, rr;  // paths in each name space
    bool dir;
    std::string data;
};

// A tree that exercises long and non-ASCII names, several directory blocks and empty files.
std::vector<Entry> sample_tree()
{
    // Parents must come before their children, since the entries are added to the image in this
    // order.
    std::vector<Entry> t;
    t.push_back({"/DOCS", "/Docs", "/Docs", true, ""});
    t.push_back({"/DOCS/README.TXT", "/Docs/readme.txt", "/Docs/readme.txt", false, "read me\n"});
    t.push_back({"/DOCS/EMPTY.DAT", "/Docs/empty.dat", "/Docs/empty.dat", false, ""});
    t.push_back({"/DOCS/DEEP", "/Docs/deep", "/Docs/deep", true, ""});
    std::string iso = "/DOCS/DEEP", jol = "/Docs/deep";
    for (int i = 0; i < 10; ++i) {  // deeper than ISO 9660:1988 allows
        // Both prefixes grow with each pass and keep their value after the loop, where they name
        // the deepest folder. DOCS is level 1, DEEP level 2 and L0 level 3, so L9 lies twelve
        // folders below the root.
        iso += "/L" + std::to_string(i);
        jol += "/l" + std::to_string(i);
        t.push_back({iso, jol, jol, true, ""});
    }
    // 70000 bytes fill 34 whole blocks of 2048 and part of a 35th. This has to stay the only file
    // above 60000 bytes, because the pycdlib test finds it by size.
    t.push_back({iso + "/BOTTOM.BIN", jol + "/bottom.bin", jol + "/bottom.bin", false, tst::pattern(70000, 3)});
    t.push_back({"/CJK", "/中文目录", "/中文目录", true, ""});
    t.push_back({"/CJK/FILE000.TXT", "/中文目录/文件.txt", "/中文目录/文件.txt", false, "unicode\n"});
    // With ".txt" the name takes 234 bytes. A directory record holds at most 255, and 33 bytes of
    // fixed fields plus the 12 of LONGNAME.TXT already bring the sum to 279, so the Rock Ridge
    // data has to continue outside the record. The content is 2049 bytes, one more than a block.
    const std::string long_rr(230, 'r');
    t.push_back({"/LONGNAME.TXT", "/" + std::string(64, 'j'), "/" + long_rr + ".txt", false, tst::pattern(2049, 5)});
    t.push_back({"/MANY", "/many", "/many", true, ""});
    for (int i = 0; i < 120; ++i) {  // several blocks of directory records
        std::string n = "FILE_" + std::to_string(i) + ".DAT";
        std::string j = "file number " + std::to_string(i) + ".dat";
        // Sizes run from 0 for the first file to 119 * 37 = 4403 for the last, so the files take
        // from no block up to three, mostly with a partly filled last one.
        t.push_back({"/MANY/" + n, "/many/" + j, "/many/" + j, false, tst::pattern(size_t(i * 37), unsigned(i))});
    }
    return t;
}

// Without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole string comes back.
std::string last(const std::string& p) { return p.substr(p.rfind('/') + 1); }

// Folders take no source file, so n counts files only and keeps the source names distinct. The
// sources have to stay in place until write() is done, as their bytes are read then and not when
// they are added.
fs::path build_image(const tst::TempDir& dir, const std::vector<Entry>& tree)
{
    PyCdlib iso;
    iso.new_(4, "1.09", 3);
    // The descriptor's text fields have a fixed width and are padded with blanks: 11 + 21 = 32
    // characters here, 14 + 114 = 128 for the publisher.
    iso.pvd->volume_identifier = "TESSEL_TEST" + std::string(21, ' ');
    iso.pvd->publisher_identifier.text = "PUBLISHER NAME" + std::string(114, ' ');
    int n = 0;
    for (const Entry& e : tree) {
        if (e.dir) {
            iso.add_directory(e.iso, e.joliet, last(e.rr));
        } else {
            fs::path src = dir / ("src" + std::to_string(n++));
            tst::write_file(src, e.data);
            iso.add_file(src, e.iso, e.joliet, last(e.rr));
        }
    }
    fs::path out = dir / "out.iso";
    iso.write(out);
    return out;
}

// The image is built once for the whole suite and shared through statics. Tests must treat it as
// read-only and put what they extract into a directory of their own, or they would depend on the
// order they run in.
class RoundTrip : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        dir_ = new tst::TempDir();
        tree_ = new std::vector<Entry>(sample_tree());
        // Comes last because it uses both objects created above; the image lies inside dir_, so
        // dir_ has to live as long as the tests do.
        image_ = build_image(*dir_, *tree_);
    }
    static void TearDownTestSuite()
    {
        delete dir_;
        delete tree_;
    }
    static tst::TempDir* dir_;
    static std::vector<Entry>* tree_;
    static fs::path image_;
};
tst::TempDir* RoundTrip::dir_ = nullptr;
std::vector<Entry>* RoundTrip::tree_ = nullptr;
fs::path RoundTrip::image_;

}  // namespace

TEST_F(RoundTrip, OwnReaderSeesEveryNameSpaceAndBytes)
{
    PyCdlib iso;
    iso.open(image_);
    EXPECT_TRUE(iso.has_joliet());
    EXPECT_TRUE(iso.has_rock_ridge());
    EXPECT_FALSE(iso.has_udf());
    EXPECT_EQ(iso.interchange_level, 4);
    EXPECT_EQ(iso.rock_ridge, "1.09");
    EXPECT_EQ(iso.pvd->volume_identifier, "TESSEL_TEST" + std::string(21, ' '));
    EXPECT_EQ(iso.pvd->publisher_identifier.text.substr(0, 14), "PUBLISHER NAME");
    // space_size counts blocks of 2048 bytes and must cover the whole file. The ULL factor makes
    // the product 64 bits wide, so it cannot wrap for images of 4 GiB and more.
    EXPECT_EQ(iso.pvd->space_size * 2048ULL, fs::file_size(image_));
    for (const Entry& e : *tree_) {
        // Each entry is looked up once per name space, and its bytes are read through each path,
        // so a wrong extent in just one of the trees is noticed.
        for (const PathArg& p : {iso_path(e.iso), joliet_path(e.joliet), rr_path(e.rr)}) {
            Record r = iso.get_record(p);
            ASSERT_TRUE(r) << e.iso;
            EXPECT_EQ(r.is_dir(), e.dir) << p.path;
            if (!e.dir) {
                MemoryStream m;
                iso.get_file_from_iso_fp(m, p);
                EXPECT_EQ(m.data(), e.data) << p.path;
            }
        }
    }
    // Listing: dot and dotdot first, then the entries in the library's sorted order.
    auto kids = iso.list_children(iso_path("/DOCS"));
    // Dot, dotdot and the three entries of DOCS. The identifiers carry no ";1" at interchange
    // level 4, in contrast to the level 1 test further down.
    ASSERT_EQ(kids.size(), 5u);
    EXPECT_TRUE(kids[0].is_dot());
    EXPECT_TRUE(kids[1].is_dotdot());
    EXPECT_EQ(kids[2].file_identifier(), "DEEP");
    EXPECT_EQ(kids[3].file_identifier(), "EMPTY.DAT");
    EXPECT_EQ(kids[4].file_identifier(), "README.TXT");
    auto rr_kids = iso.list_children(rr_path("/Docs"));
    ASSERT_EQ(rr_kids.size(), 5u);
    EXPECT_EQ(rr_kids[4].rock_ridge()->name(), "readme.txt");
    EXPECT_THROW(iso.get_record(iso_path("/NOPE")), PyCdlibInvalidInput);
    EXPECT_THROW(iso.get_record(joliet_path("/Docs/nope")), PyCdlibInvalidInput);
}

TEST_F(RoundTrip, DescriptorsAndBothEndianFieldsAgree)
{
    const std::string img = tst::read_file(image_);
    // Puts the number together byte by byte, so the result does not depend on the host's byte
    // order or on alignment. The cast to uint8_t comes first because char may be signed: a byte
    // 0xFF would otherwise widen to 0xFFFFFFFF and spoil the other bits.
    auto u32le = [&](size_t o) {
        return uint32_t(uint8_t(img[o])) | uint32_t(uint8_t(img[o + 1])) << 8 | uint32_t(uint8_t(img[o + 2])) << 16 |
               uint32_t(uint8_t(img[o + 3])) << 24;
    };
    auto u32be = [&](size_t o) {
        return uint32_t(uint8_t(img[o + 3])) | uint32_t(uint8_t(img[o + 2])) << 8 |
               uint32_t(uint8_t(img[o + 1])) << 16 | uint32_t(uint8_t(img[o])) << 24;
    };
    // The first 16 blocks are the system area; the volume descriptors follow from byte 32768, one
    // per block.
    const size_t pvd = 16 * 2048;
    // The literal is split after \x01 because a hex escape takes in every hex digit that follows,
    // and C, D, 0 and 1 are all hex digits.
    EXPECT_EQ(img.substr(pvd, 6), std::string("\x01" "CD001", 6));
    EXPECT_EQ(img.substr(pvd + 318, 14), "PUBLISHER NAME");
    EXPECT_EQ(u32le(pvd + 80), u32be(pvd + 84));
    EXPECT_EQ(u32le(pvd + 80) * 2048ULL, img.size());
    // Joliet (level 3) then the enhanced descriptor (version 2) then the terminator.
    EXPECT_EQ(img.substr(17 * 2048, 6), std::string("\x02" "CD001", 6));
    // This escape sequence is what marks a supplementary descriptor as Joliet with UCS-2 level 3.
    EXPECT_EQ(img.substr(17 * 2048 + 88, 3), "%/E");
    // The enhanced descriptor has type 2 just like the Joliet one. The version byte after CD001
    // and the file structure version at offset 881, both 2, tell them apart.
    EXPECT_EQ(img.substr(18 * 2048, 7), std::string("\x02" "CD001\x02", 7));
    EXPECT_EQ(uint8_t(img[18 * 2048 + 881]), 2);
    EXPECT_EQ(uint8_t(img[19 * 2048]), 255);
    // Every directory record in the root: both halves of extent and length agree.
    const uint32_t root = u32le(pvd + 156 + 2);
    size_t off = size_t(root) * 2048;
    // Records lie back to back and the first byte of each is its length, which gives the step to
    // the next. A zero there means that no further record follows in the block, and stopping on it
    // also keeps the loop from standing still.
    for (int i = 0; i < 5 && img[off] != 0; ++i) {
        EXPECT_EQ(u32le(off + 2), u32be(off + 6));
        EXPECT_EQ(u32le(off + 10), u32be(off + 14));
        off += uint8_t(img[off]);
    }
}

TEST_F(RoundTrip, IsoinfoAndIsovfyAccept)
{
    if (!tst::have_tool("isoinfo"))
        GTEST_SKIP() << "isoinfo missing";
    // The verdict comes from the text the tools print, not from their exit status.
    auto d = tst::run("isoinfo -d -i " + tst::q(image_));
    EXPECT_NE(d.out.find("Volume id: TESSEL_TEST"), std::string::npos) << d.out;
    EXPECT_NE(d.out.find("Publisher id: PUBLISHER NAME"), std::string::npos);
    EXPECT_NE(d.out.find("Joliet with UCS level 3 found"), std::string::npos);
    EXPECT_NE(d.out.find("Rock Ridge signatures version 1 found"), std::string::npos);
    auto v = tst::run("isovfy " + tst::q(image_));
    EXPECT_NE(v.out.find("No errors found"), std::string::npos) << v.out;
    auto l = tst::run("isoinfo -l -R -i " + tst::q(image_));
    // The full 234-byte name shows that isoinfo follows the continued Rock Ridge data, and l9 that
    // it reaches the deepest folder.
    EXPECT_NE(l.out.find(std::string(230, 'r') + ".txt"), std::string::npos);
    EXPECT_NE(l.out.find("l9"), std::string::npos);
}

TEST_F(RoundTrip, XorrisoSeesRockRidgeNamesAndExtractsBytes)
{
    if (!tst::have_tool("xorriso"))
        GTEST_SKIP() << "xorriso missing";
    tst::TempDir x;
    // The stdio: prefix makes xorriso take the path as a plain file instead of a drive, and
    // -osirrox on permits copying from the image to disk.
    auto r = tst::run("xorriso -osirrox on -indev stdio:" + tst::q(image_) + " -extract / " + tst::q(x / "t"));
    ASSERT_EQ(r.status, 0) << r.out;
    for (const Entry& e : *tree_) {
        // The "t" is joined to the string before the path is formed. e.rr starts with a slash, and
        // fs::path's operator/ would drop the left side when given an absolute right side.
        fs::path p = x.path() / ("t" + e.rr);
        ASSERT_TRUE(fs::exists(p)) << e.rr << "\n" << r.out;
        EXPECT_EQ(fs::is_directory(p), e.dir);
        if (!e.dir) {
            EXPECT_EQ(tst::read_file(p), e.data) << e.rr;
        }
    }
    auto pvd = tst::run("xorriso -indev stdio:" + tst::q(image_) + " -pvd_info");
    EXPECT_NE(pvd.out.find("TESSEL_TEST"), std::string::npos);
}

TEST_F(RoundTrip, SevenZipReadsJolietNamesAndBytes)
{
    if (!tst::have_tool("7z"))
        GTEST_SKIP() << "7z missing";
    tst::TempDir x;
    // 7z wants the output directory attached to -o with no blank between, and -y keeps it from
    // waiting for an answer.
    auto r = tst::run("7z x -tiso -y -o" + tst::q(x / "t") + " " + tst::q(image_));
    ASSERT_EQ(r.status, 0) << r.out;
    for (const Entry& e : *tree_) {
        fs::path p = x.path() / ("t" + e.joliet);
        ASSERT_TRUE(fs::exists(p)) << e.joliet;
        if (!e.dir) {
            EXPECT_EQ(tst::read_file(p), e.data) << e.joliet;
        }
    }
}

TEST_F(RoundTrip, BsdtarReadsRockRidgeNamesAndBytes)
{
    if (!tst::have_tool("bsdtar"))
        GTEST_SKIP() << "bsdtar missing";
    tst::TempDir x;
    // bsdtar changes into the -C directory and does not create it.
    fs::create_directories(x / "t");
    auto r = tst::run("bsdtar -xf " + tst::q(image_) + " -C " + tst::q(x / "t"));
    ASSERT_EQ(r.status, 0) << r.out;
    for (const Entry& e : *tree_) {
        fs::path p = x.path() / ("t" + e.rr);
        ASSERT_TRUE(fs::exists(p)) << e.rr;
        if (!e.dir) {
            EXPECT_EQ(tst::read_file(p), e.data) << e.rr;
        }
    }
}

TEST_F(RoundTrip, PycdlibWalksAllNameSpaces)
{
    // Uses the same interpreter path as the runs below, so that the module is looked for in the
    // Python that will need it.
    if (tst::run("/usr/bin/python3 -c 'import pycdlib'").status != 0)
        GTEST_SKIP() << "pycdlib missing";
    tst::TempDir x;
    // The rstrip in the script turns the root "/" into an empty prefix, so its children print as
    // /DOCS and not //DOCS, and match the paths in the tree.
    const std::string script = R"PY(
import sys, pycdlib
iso = pycdlib.PyCdlib()
iso.open(sys.argv[1])
for kw in ('iso_path', 'joliet_path', 'rr_path'):
    for root, dirs, files in iso.walk(**{kw: '/'}):
        for d in dirs:
            print(kw, 'd', (root.rstrip('/') + '/' + d))
        for f in files:
            print(kw, 'f', (root.rstrip('/') + '/' + f))
iso.close()
)PY";
    tst::write_file(x / "walk.py", script);
    auto r = tst::run("/usr/bin/python3 " + tst::q(x / "walk.py") + " " + tst::q(image_));
    ASSERT_EQ(r.status, 0) << r.out;
    for (const Entry& e : *tree_) {
        const char* k = e.dir ? " d " : " f ";
        // The line end is part of the searched text. Without it, a missing "/MANY/FILE_1.DAT"
        // could be hidden only by luck of suffixes, and a folder such as /Docs/deep would need no
        // line of its own once a longer path began the same way.
        EXPECT_NE(r.out.find(std::string("iso_path") + k + e.iso + "\n"), std::string::npos) << e.iso;
        EXPECT_NE(r.out.find(std::string("joliet_path") + k + e.joliet + "\n"), std::string::npos) << e.joliet;
        EXPECT_NE(r.out.find(std::string("rr_path") + k + e.rr + "\n"), std::string::npos) << e.rr;
    }
    // And its extraction gives the same bytes.
    const Entry& big = *std::find_if(tree_->begin(), tree_->end(), [](const Entry& e) { return e.data.size() > 60000; });
    // The paths go in as arguments and are read from sys.argv, so nothing in them has to be
    // escaped for Python source.
    auto g = tst::run("/usr/bin/python3 -c \"import pycdlib,sys; i=pycdlib.PyCdlib(); i.open(sys.argv[1]); "
                      "i.get_file_from_iso(sys.argv[2], rr_path=sys.argv[3])\" " +
                      tst::q(image_) + " " + tst::q(x / "big") + " " + tst::q(big.rr));
    ASSERT_EQ(g.status, 0) << g.out;
    EXPECT_EQ(tst::read_file(x / "big"), big.data);
}

// Interchange level 1: 8.3 names with a version, no Joliet, no Rock Ridge.
TEST(RoundTripLevels, LevelOneNamesCarryVersionsAndReadInTools)
{
    tst::TempDir dir;
    tst::write_file(dir / "a", "alpha");
    {
        PyCdlib iso;
        // With only the level given, the image gets neither Joliet nor Rock Ridge, which is
        // checked after reading it back.
        iso.new_(1);
        iso.add_directory("/SUBDIR");
        iso.add_file(dir / "a", "/SUBDIR/ALPHA.TXT;1");
        iso.add_file(dir / "a", "/BETA.TXT");  // the version is added when missing
        EXPECT_THROW(iso.add_file(dir / "a", "/TOOLONGNAME.TXT"), PyCdlibInvalidInput);
        EXPECT_THROW(iso.add_file(dir / "a", "/lower.txt"), PyCdlibInvalidInput);
        // The clash is found on the completed identifier: both calls end up as BETA.TXT;1.
        EXPECT_THROW(iso.add_file(dir / "a", "/BETA.TXT"), PyCdlibInvalidInput);  // duplicate
        iso.write(dir / "l1.iso");
    }
    PyCdlib iso;
    iso.open(dir / "l1.iso");
    EXPECT_FALSE(iso.has_joliet());
    EXPECT_FALSE(iso.has_rock_ridge());
    auto kids = iso.list_children(iso_path("/"));
    // Dot, dotdot, BETA.TXT;1 and SUBDIR: the three refused calls above left no record behind.
    ASSERT_EQ(kids.size(), 4u);
    EXPECT_EQ(kids[2].file_identifier(), "BETA.TXT;1");
    EXPECT_EQ(kids[3].file_identifier(), "SUBDIR");
    if (tst::have_tool("isovfy")) {
        auto v = tst::run("isovfy " + tst::q(dir / "l1.iso"));
        EXPECT_NE(v.out.find("No errors found"), std::string::npos) << v.out;
        auto l = tst::run("isoinfo -l -i " + tst::q(dir / "l1.iso"));
        EXPECT_NE(l.out.find("ALPHA.TXT;1"), std::string::npos) << l.out;
    }
}

TEST(RoundTripLevels, WriteReportsProgressAndStops)
{
    tst::TempDir dir;
    tst::write_file(dir / "big", tst::pattern(12 << 20, 1));
    PyCdlib iso;
    iso.new_(4, "1.09", 3);
    iso.add_file(dir / "big", "/BIG", "/big", "big");
    uint64_t last_done = 0, total = 0;
    // The callback must see a count that never goes back and that ends at the total.
    iso.write(dir / "a.iso", [&](uint64_t d, uint64_t t) {
        EXPECT_GE(d, last_done);
        last_done = d;
        total = t;
    });
    // This alone would also hold as 0 == 0 if the callback never ran; the comparison with the file
    // size rules that out.
    EXPECT_EQ(last_done, total);
    EXPECT_EQ(total, fs::file_size(dir / "a.iso"));
    // Set before the write starts, so the stop does not depend on timing or a second thread. The
    // empty braces stand for no progress callback.
    std::atomic<bool> stop{true};
    EXPECT_THROW(iso.write(dir / "b.iso", {}, &stop), PyCdlibStopped);
}

namespace {

// A new image of one file "f", and an older image where it is to be written (out.iso).
void one_file_beside_an_old_image(const tst::TempDir& dir, PyCdlib& iso)
{
    tst::write_file(dir / "f", "data");
    tst::write_file(dir / "out.iso", "the image that was there");
    iso.new_(4, "1.09", 3);
    iso.add_file(dir / "f", "/F", "/f", "f");
}

}  // namespace

TEST(RoundTripLevels, StoppedWriteKeepsTheExistingFile)
{
    tst::TempDir dir;
    PyCdlib iso;
    one_file_beside_an_old_image(dir, iso);
    std::atomic<bool> stop{true};
    EXPECT_THROW(iso.write(dir / "out.iso", {}, &stop), PyCdlibStopped);
    EXPECT_EQ(tst::read_file(dir / "out.iso"), "the image that was there");
    // Scans the directory anew on each call, as it is needed after the stopped write and again
    // after the finished ones.
    const auto no_part_file_left = [&] {
        for (const auto& e : fs::directory_iterator(dir.path()))
            if (e.path().extension() == ".part")
                return false;
        return true;
    };
    EXPECT_TRUE(no_part_file_left());
    // The same object is written again after the stop, so a stopped write must leave it usable,
    // and a finished one must replace the old file.
    iso.write(dir / "out.iso");
    PyCdlib back;
    back.open(dir / "out.iso");
    EXPECT_TRUE(back.get_record(joliet_path("/f")));
    // The part file has a short name of its own: a target name of 255 bytes is written too.
    const fs::path longest = dir / (std::string(251, 'n') + ".iso");
    iso.write(longest);
    EXPECT_GT(fs::file_size(longest), 0u);
    EXPECT_TRUE(no_part_file_left());
}

// A source read at write time without a second look at its kind: one that became a folder since it
// was added fails the write, and the image that was there stays.
TEST(RoundTripLevels, SourceTurnedIntoAFolderFailsTheWrite)
{
    tst::TempDir dir;
    PyCdlib iso;
    one_file_beside_an_old_image(dir, iso);
    // The file has to go first, since a directory cannot be created where a file of that name
    // exists.
    fs::remove(dir / "f");
    fs::create_directory(dir / "f");
    EXPECT_THROW(iso.write(dir / "out.iso"), PyCdlibIOError);
    EXPECT_EQ(tst::read_file(dir / "out.iso"), "the image that was there");
}

// A subfolder's dotdot record repeats the data length of its parent. When the parent grows by a
// block, the dotdot of each subfolder already in it has to follow, and a subfolder added later has
// to start with the current length.
TEST(RoundTripLevels, GrownFolderKeepsTheDotdotLengthOfEverySubfolder)
{
    // Subfolders linked in before, between and after the many growths of their folder.
    tst::TempDir dir;
    tst::write_file(dir / "f", "x");
    PyCdlib iso;
    iso.new_(4, "1.09", 3);
    iso.add_directory("/BIG", "/big", "big");
    const std::vector<std::string> subs{"A", "M", "Z"};
    auto add_sub = [&](const std::string& s) { iso.add_directory("/BIG/" + s, "/big/" + s, s); };
    add_sub("A");
    for (int i = 0; i < 300; ++i) {
        if (i == 150)
            add_sub("M");
        // Counting from 1000 keeps all numbers at four digits, F1000 to F1299, so the names sort
        // in the order they are added. A sorts before them, M and Z after.
        const std::string n = "F" + std::to_string(1000 + i) + ".DAT";
        iso.add_file(dir / "f", "/BIG/" + n, "/big/" + n, n);
    }
    add_sub("Z");
    // Run on the image in memory and again on the one read back, which separates a length that was
    // never updated from one that was written wrongly.
    auto expect_dotdots = [&](PyCdlib& img) {
        // The first pair is spelled out so that the list's element type can be deduced; the second
        // one's braces then convert to it.
        for (const auto& [folder, kind] : {std::pair{"/BIG", PathKind::iso_path}, {"/big", PathKind::joliet_path}}) {
            const uint64_t length = img.get_record({kind, folder}).get_data_length();
            // Makes sure the folder really grew past four blocks, 8192 bytes; in a folder that
            // never grew, the equality below would prove nothing.
            EXPECT_GT(length, 4u * 2048) << folder;
            for (const std::string& s : subs) {
                const auto kids = img.list_children({kind, std::string(folder) + "/" + s});
                ASSERT_GE(kids.size(), 2u);
                EXPECT_EQ(kids[1].get_data_length(), length) << folder << "/" << s;
            }
        }
    };
    expect_dotdots(iso);
    iso.write(dir / "grown.iso");
    PyCdlib back;
    back.open(dir / "grown.iso");
    expect_dotdots(back);
    if (tst::have_tool("isoinfo")) {
        // The blanks on both sides keep the number from matching inside a longer one.
        const std::string big = " " + std::to_string(back.get_record(iso_path("/BIG")).get_data_length()) + " ";
        const std::string l = tst::run("isoinfo -l -i " + tst::q(dir / "grown.iso")).out;
        for (const std::string& s : subs) {
            const size_t at = l.find("Directory listing of /BIG/" + s + "/");
            ASSERT_NE(at, std::string::npos) << l;
            // The inner find stops at the end of the heading, the next at the end of the dot line,
            // so the search for ".." begins on the dotdot line.
            const size_t dotdot = l.find("..", l.find('\n', l.find('\n', at) + 1));
            const size_t line = l.rfind('\n', dotdot);
            // Only the part of that line before ".." is searched, as it holds the size column; an
            // equal number elsewhere in the listing does not count.
            EXPECT_NE(l.substr(line, dotdot - line).find(big), std::string::npos) << l.substr(at, 400);
        }
    }
}
