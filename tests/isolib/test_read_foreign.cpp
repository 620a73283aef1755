// Images made by genisoimage and xorriso, opened, listed and read out as those tools show them.
#include <gtest/gtest.h>

#include <isolib/PyCdlib.h>
#include <isolib/Utils.h>

#include <map>

#include "TestSupport.h"

using namespace isolib;
namespace fs = std::filesystem;

namespace {

std::string name_of(const Record& r, PathKind k)
{
    if (k == PathKind::joliet_path)
        return utils::utf16be_to_utf8(r.file_identifier());
    if (k == PathKind::rr_path && r.rock_ridge())
        return r.rock_ridge()->name();
    return r.file_identifier();
}

// path -> size (-1 for folders), as the library lists it.
std::map<std::string, int64_t> walk(PyCdlib& iso, PathKind k, const std::string& dir = "/")
{
    std::map<std::string, int64_t> out;
    for (const Record& r : iso.list_children(PathArg{k, dir})) {
        if (r.is_dot() || r.is_dotdot())
            continue;
        const std::string p = (dir == "/" ? "" : dir) + "/" + name_of(r, k);
        EXPECT_EQ(out.count(p), 0u) << "listed twice: " << p;
        out[p] = r.is_dir() ? -1 : int64_t(r.get_data_length());
        if (r.is_dir())
            out.merge(walk(iso, k, p));
    }
    return out;
}

// path -> size (-1 for folders) of a local tree.
std::map<std::string, int64_t> local_tree(const fs::path& root)
{
    std::map<std::string, int64_t> out;
    for (auto& e : fs::recursive_directory_iterator(root)) {
        const std::string p = "/" + fs::relative(e.path(), root).string();
        out[p] = e.is_directory() ? -1 : int64_t(e.file_size());
    }
    return out;
}

std::string read_out(PyCdlib& iso, const PathArg& p)
{
    MemoryStream m;
    iso.get_file_from_iso_fp(m, p);
    return m.data();
}

bool have(const char* tool) { return tst::have_tool(tool); }

}  // namespace

TEST(ReadForeign, GenisoimageJolietLongNames)
{
    if (!have("genisoimage"))
        GTEST_SKIP();
    tst::TempDir d;
    const std::string long90(90, 'n');
    tst::write_file(d / "src" / (long90 + ".txt"), "ninety");
    tst::write_file(d / "src" / "Ünïcødé folder" / "naïve café.txt", "accents");
    tst::write_file(d / "src" / "plain.txt", "plain");
    auto r = tst::run("genisoimage -quiet -input-charset utf-8 -J -joliet-long -o " + tst::q(d / "j.iso") + " " +
                      tst::q(d / "src"));
    ASSERT_EQ(r.status, 0) << r.out;
    PyCdlib iso;
    iso.open(d / "j.iso");
    EXPECT_TRUE(iso.has_joliet());
    EXPECT_FALSE(iso.has_rock_ridge());
    EXPECT_EQ(iso.joliet_level, 3);
    EXPECT_EQ(walk(iso, PathKind::joliet_path), local_tree(d / "src"));
    EXPECT_EQ(read_out(iso, joliet_path("/" + long90 + ".txt")), "ninety");
    EXPECT_EQ(read_out(iso, joliet_path("/Ünïcødé folder/naïve café.txt")), "accents");
    // The same file through its ISO 9660 name as isoinfo shows it.
    EXPECT_EQ(read_out(iso, iso_path("/PLAIN.TXT;1")), "plain");
}

TEST(ReadForeign, GenisoimageRockRidgeRelocatedFoldersReadAsMade)
{
    if (!have("genisoimage"))
        GTEST_SKIP();
    tst::TempDir d;
    std::string deep = "/a/b/c/d/e/f/g/h/i/j";
    tst::write_file(d / ("src" + deep + "/deep file.txt"), "deep data");
    tst::write_file(d / "src/a/b/c/d/e/f/g/h/sibling.txt", "sibling");
    tst::write_file(d / "src/top.txt", "top");
    auto r = tst::run("genisoimage -quiet -input-charset utf-8 -R -o " + tst::q(d / "r.iso") + " " + tst::q(d / "src"));
    ASSERT_EQ(r.status, 0) << r.out;
    PyCdlib iso;
    iso.open(d / "r.iso");
    EXPECT_TRUE(iso.has_rock_ridge());
    EXPECT_FALSE(iso.has_joliet());
    // The Rock Ridge tree is the source tree: folders in place, no relocation folder.
    EXPECT_EQ(walk(iso, PathKind::rr_path), local_tree(d / "src"));
    EXPECT_EQ(read_out(iso, rr_path(deep + "/deep file.txt")), "deep data");
    EXPECT_TRUE(iso.get_record(rr_path("/a/b/c/d/e/f/g/h")).is_dir());
    // The ISO 9660 view shows the relocation as it is recorded.
    auto plain = walk(iso, PathKind::iso_path);
    EXPECT_TRUE(plain.count("/RR_MOVED")) << "ISO 9660 view";
    // bsdtar agrees on the Rock Ridge names.
    if (have("bsdtar")) {
        auto t = tst::run("bsdtar -tf " + tst::q(d / "r.iso"));
        EXPECT_NE(t.out.find("a/b/c/d/e/f/g/h/i/j/deep file.txt"), std::string::npos) << t.out;
    }
}

TEST(ReadForeign, GenisoimagePlainLevelOneKeepsVersions)
{
    if (!have("genisoimage"))
        GTEST_SKIP();
    tst::TempDir d;
    tst::write_file(d / "src/readme.txt", "readme");
    tst::write_file(d / "src/sub/data.bin", tst::pattern(5000, 1));
    auto r = tst::run("genisoimage -quiet -input-charset utf-8 -o " + tst::q(d / "p.iso") + " " + tst::q(d / "src"));
    ASSERT_EQ(r.status, 0) << r.out;
    PyCdlib iso;
    iso.open(d / "p.iso");
    EXPECT_FALSE(iso.has_rock_ridge());
    EXPECT_FALSE(iso.has_joliet());
    auto tree = walk(iso, PathKind::iso_path);
    std::map<std::string, int64_t> want{{"/README.TXT;1", 6}, {"/SUB", -1}, {"/SUB/DATA.BIN;1", 5000}};
    EXPECT_EQ(tree, want);
    auto l = tst::run("isoinfo -l -i " + tst::q(d / "p.iso"));
    EXPECT_NE(l.out.find("README.TXT;1"), std::string::npos);
    EXPECT_EQ(read_out(iso, iso_path("/SUB/DATA.BIN;1")), tst::pattern(5000, 1));
}

TEST(ReadForeign, XorrisoRockRidgeAndJolietTreesMatch)
{
    if (!have("xorriso"))
        GTEST_SKIP();
    tst::TempDir d;
    tst::write_file(d / "src/Mixed Case/long name with spaces and more than thirty characters.txt", "x1");
    tst::write_file(d / "src/中文/文件.txt", "x2");
    tst::write_file(d / "src/empty", "");
    auto r = tst::run("xorriso -as mkisofs -R -J -joliet-long -V XVOL -publisher XPUB -o " + tst::q(d / "x.iso") +
                      " " + tst::q(d / "src"));
    ASSERT_EQ(r.status, 0) << r.out;
    PyCdlib iso;
    iso.open(d / "x.iso");
    EXPECT_EQ(walk(iso, PathKind::rr_path), local_tree(d / "src"));
    EXPECT_EQ(walk(iso, PathKind::joliet_path), local_tree(d / "src"));
    EXPECT_EQ(iso.pvd->volume_identifier.substr(0, 5), "XVOL ");
    EXPECT_EQ(iso.pvd->publisher_identifier.text.substr(0, 5), "XPUB ");
    EXPECT_EQ(read_out(iso, rr_path("/中文/文件.txt")), "x2");
    EXPECT_EQ(read_out(iso, joliet_path("/中文/文件.txt")), "x2");
    EXPECT_EQ(read_out(iso, rr_path("/empty")), "");
}

TEST(ReadForeign, XorrisoElToritoCatalogAndBootImage)
{
    if (!have("xorriso"))
        GTEST_SKIP();
    tst::TempDir d;
    const std::string boot = tst::pattern(4096, 9);
    tst::write_file(d / "src/boot.img", boot);
    tst::write_file(d / "src/other.txt", "other");
    auto r = tst::run("xorriso -as mkisofs -R -J -b boot.img -no-emul-boot -o " + tst::q(d / "b.iso") + " " +
                      tst::q(d / "src"));
    ASSERT_EQ(r.status, 0) << r.out;
    PyCdlib iso;
    iso.open(d / "b.iso");
    ASSERT_TRUE(iso.eltorito_boot_catalog);
    const auto& cat = *iso.eltorito_boot_catalog;
    ASSERT_FALSE(cat.entries.empty());
    EXPECT_TRUE(cat.entries[0].bootable);
    EXPECT_EQ(cat.entries[0].media_type, 0);  // no emulation
    EXPECT_FALSE(cat.dirrecords.empty());
    // The catalog file reads as the catalog, padded to a whole block; the boot image as itself.
    const std::string img = tst::read_file(d / "b.iso");
    const std::string catalog = read_out(iso, rr_path("/boot.catalog"));
    ASSERT_EQ(catalog.size(), 2048u);
    EXPECT_EQ(catalog, img.substr(size_t(cat.extent) * 2048, 2048));
    EXPECT_EQ(read_out(iso, rr_path("/boot.img")), boot);
    EXPECT_EQ(read_out(iso, joliet_path("/other.txt")), "other");
    auto rep = tst::run("xorriso -indev stdio:" + tst::q(d / "b.iso") + " -report_el_torito plain");
    EXPECT_NE(rep.out.find("/boot.img"), std::string::npos) << rep.out;
}

TEST(ReadForeign, XorrisoSymbolicLinksAreRecognised)
{
    if (!have("xorriso"))
        GTEST_SKIP();
    tst::TempDir d;
    tst::write_file(d / "src/target.txt", "t");
    fs::create_symlink("target.txt", d / "src/link");
    fs::create_symlink("../up/x/y", d / "src/rel");
    auto r = tst::run("xorriso -as mkisofs -R -o " + tst::q(d / "l.iso") + " " + tst::q(d / "src"));
    ASSERT_EQ(r.status, 0) << r.out;
    PyCdlib iso;
    iso.open(d / "l.iso");
    Record link = iso.get_record(rr_path("/link"));
    ASSERT_TRUE(link.is_symlink());
    EXPECT_EQ(link.rock_ridge()->symlink_target(), "target.txt");
    EXPECT_EQ(iso.get_record(rr_path("/rel")).rock_ridge()->symlink_target(), "../up/x/y");
    EXPECT_EQ(*link.rock_ridge()->posix_file_mode() & 0170000u, 0120000u);
    EXPECT_FALSE(iso.get_record(rr_path("/target.txt")).is_symlink());
    MemoryStream m;
    try {
        iso.get_file_from_iso_fp(m, rr_path("/link"));
        FAIL() << "a link has no data";
    } catch (const PyCdlibInvalidInput& e) {
        EXPECT_STREQ(e.what(), "Symlinks have no data associated with them");
    }
}

TEST(ReadForeign, UdfOnlyImageOpensWithAnEmptyIsoSide)
{
    if (!have("mkudffs"))
        GTEST_SKIP();
    tst::TempDir d;
    auto r = tst::run("truncate -s 4M " + tst::q(d / "u.img") + " && mkudffs --blocksize=2048 --media-type=hd " + tst::q(d / "u.img"));
    ASSERT_EQ(r.status, 0) << r.out;
    PyCdlib iso;
    try {
        iso.open(d / "u.img");
    } catch (const PyCdlibInvalidISO& e) {
        if (std::string(e.what()).find("PVD") != std::string::npos)
            GTEST_SKIP() << "built without UDF";
        throw;
    }
    EXPECT_TRUE(iso.has_udf());
    EXPECT_TRUE(iso.list_children(udf_path("/")).empty());
    EXPECT_EQ(iso.list_children(iso_path("/")).size(), 2u);  // dot and dotdot only
}
