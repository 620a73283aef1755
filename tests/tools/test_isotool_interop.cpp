#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "NamingHandler.h"
#include "ToolTestSupport.h"

using namespace tooltest;

namespace {

// Awkward names: several scripts, spaces, dots, long names, case twins, deep
// folders, empty files and folders, thousands of files in one folder.
void make_awkward_tree(const fs::path& src)
{
    write_file(src / fs::u8path("Ελληνικά") / fs::u8path("αρχείο κειμένου.txt"), "greek");
    write_file(src / fs::u8path("日本語フォルダ") / fs::u8path("ファイル名.txt"), "japanese");
    write_file(src / fs::u8path("Русский") / fs::u8path("файл с пробелами.doc"), "russian");
    write_file(src / fs::u8path("עברית.txt"), "hebrew");
    write_file(src / fs::u8path("Ünïcödé mixed – dash.txt"), "latin");
    write_file(src / "name  with   spaces.txt", "spaces");
    write_file(src / "many.dots.in.the.name.tar.gz", "dots");
    write_file(src / "...leading dots", "leading");
    write_file(src / "trailing dot.", "trailing");
    write_file(src / "README", "upper");
    write_file(src / "readme", "lower");
    write_file(src / "Docs" / "a.txt", "Docs a");
    write_file(src / "docs" / "a.txt", "docs a");
    write_file(src / (std::string(100, 'L') + ".txt"), "long ascii");
    write_file(src / (std::string(90, 'L') + "-other.txt"), "long ascii twin");
    std::string cyr;
    for (int i = 0; i < 70; ++i)
        cyr += "ж";
    write_file(src / fs::u8path(cyr + ".txt"), "long cyrillic");
    write_file(src / fs::u8path(std::string(70, 'F') + "older") / "inside.txt", "in a long folder");
    fs::path deep = src / "deep";
    for (int i = 1; i <= 12; ++i)
        deep /= "level" + std::to_string(i);
    write_file(deep / "leaf.txt", "deep leaf");
    write_file(src / "empty.bin", "");
    fs::create_directories(src / "emptydir");
    fs::create_directories(src / "nested" / "empty");
    for (int i = 0; i < 3000; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "f%04d.dat", i);
        write_file(src / "many" / name, "content of " + std::to_string(i * 7919));
    }
    write_file(src / "blocks.bin", std::string(3 * 2048 + 17, '\x5a'));
}

// The Joliet and ISO 9660 trees isotool gives the source: the same walk as
// `isotool build` (siblings by name, folders before their contents).
void expected_trees(const fs::path& src, Tree& joliet, Tree& iso9660)
{
    NamingHandler names(4);
    std::function<void(const fs::path&, const std::string&)> walk = [&](const fs::path& dir, const std::string& img) {
        std::vector<fs::path> entries;
        for (const auto& e : fs::directory_iterator(dir))
            entries.push_back(e.path());
        std::sort(entries.begin(), entries.end(), [](auto& a, auto& b) { return a.filename() < b.filename(); });
        for (const auto& p : entries) {
            const std::string image_path = img + "/" + p.filename().string();
            const bool is_dir = fs::is_directory(p);
            const std::string iso = names.get_iso_path(image_path, is_dir);
            const std::string jol = names.get_joliet_path(image_path, is_dir);
            const Entry e = is_dir ? Entry{true, {}} : Entry{false, read_file(p)};
            iso9660[iso] = e;
            joliet[jol] = e;
            if (is_dir)
                walk(p, image_path);
        }
    };
    walk(src, "");
}

class AwkwardImage : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        tmp = new TempDir;
        make_awkward_tree(*tmp / "src");
        source = local_tree(*tmp / "src");
        expected_trees(*tmp / "src", joliet, iso9660);
        const auto r = isotool("build --joliet --rock-ridge --udf --volume-id 'AWKWARD_DISC' --publisher-id "
                               "'Tessel Test' " +
                               q(*tmp / "src") + " " + q(image()));
        build_status = r.status;
        build_error = r.err;
    }
    static void TearDownTestSuite()
    {
        delete tmp;
        tmp = nullptr;
    }
    void SetUp() override { ASSERT_EQ(build_status, 0) << build_error; }
    static fs::path image() { return *tmp / "awkward.iso"; }

    static TempDir* tmp;
    static Tree source, joliet, iso9660;
    static int build_status;
    static std::string build_error;
};

TempDir* AwkwardImage::tmp = nullptr;
Tree AwkwardImage::source;
Tree AwkwardImage::joliet;
Tree AwkwardImage::iso9660;
int AwkwardImage::build_status = -1;
std::string AwkwardImage::build_error;

} // namespace

TEST_F(AwkwardImage, IsotoolListAndExtractGiveTheSourceBack)
{
    const auto l = isotool("list " + q(image()));
    ASSERT_EQ(l.status, 0) << l.err;
    std::string summary;
    const auto lines = listing_lines(l.out, &summary);
    EXPECT_EQ(diff(shape(source), lines), "");
    std::size_t files = 0, folders = 0;
    for (const auto& [p, e] : source)
        (e.dir ? folders : files)++;
    EXPECT_EQ(summary, "files " + std::to_string(files) + " folders " + std::to_string(folders));

    const fs::path out = *tmp / "isotool_out";
    const auto x = isotool("extract " + q(image()) + " " + q(out));
    ASSERT_EQ(x.status, 0) << x.err;
    EXPECT_EQ(diff(source, local_tree(out)), "");
    fs::remove_all(out);
}

TEST_F(AwkwardImage, IsotoolInfoShowsTheIdentifiersAndFormats)
{
    const auto r = isotool("info " + q(image()));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("volume_identifier: AWKWARD_DISC\npublisher_identifier: Tessel Test\nhas_iso9660: true\n"
                         "has_joliet: true\nhas_udf: true\nhas_rock_ridge: true\n"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("logical_block_size: 2048"), std::string::npos);
}

TEST_F(AwkwardImage, XorrisoReadsTheRockRidgeTree)
{
    TV_REQUIRE_TOOL("xorriso");
    const fs::path out = *tmp / "xorriso_out";
    const auto r = run("xorriso -osirrox on -indev stdio:" + q(image()) + " -extract / " + q(out) + " 2>&1");
    ASSERT_EQ(r.status, 0) << r.out.substr(0, 3000);
    EXPECT_EQ(diff(source, local_tree(out)), "");
    fs::remove_all(out);
}

TEST_F(AwkwardImage, BsdtarReadsTheRockRidgeTree)
{
    TV_REQUIRE_TOOL("bsdtar");
    const fs::path out = *tmp / "bsdtar_out";
    fs::create_directories(out);
    const auto r = run("bsdtar -xf " + q(image()) + " -C " + q(out) + " 2>&1");
    ASSERT_EQ(r.status, 0) << r.out.substr(0, 3000);
    EXPECT_EQ(diff(source, local_tree(out)), "");
    fs::remove_all(out);
}

TEST_F(AwkwardImage, SevenZipReadsTheUdfTree)
{
    TV_REQUIRE_TOOL("7z");
    const fs::path out = *tmp / "7z_udf";
    const auto r = run("7z x -y -tudf -o" + q(out) + " " + q(image()) + " 2>&1");
    ASSERT_EQ(r.status, 0) << r.out.substr(0, 3000);
    EXPECT_EQ(diff(source, local_tree(out)), "");
    fs::remove_all(out);
}

TEST_F(AwkwardImage, SevenZipReadsTheJolietTree)
{
    TV_REQUIRE_TOOL("7z");
    const fs::path out = *tmp / "7z_iso";
    const auto r = run("7z x -y -tiso -o" + q(out) + " " + q(image()) + " 2>&1");
    ASSERT_EQ(r.status, 0) << r.out.substr(0, 3000);
    // 7z drops a trailing dot of a name when it writes the file.
    Tree expected;
    for (const auto& [p, e] : joliet) {
        std::string shown = p;
        for (std::size_t pos; (pos = shown.find("./")) != std::string::npos;)
            shown.erase(pos, 1);
        if (!shown.empty() && shown.back() == '.')
            shown.pop_back();
        expected[shown] = e;
    }
    EXPECT_EQ(diff(expected, local_tree(out)), "");
    fs::remove_all(out);
}

TEST_F(AwkwardImage, PycdlibSeesEachNameSpace)
{
    if (!have_pycdlib())
        GTEST_SKIP() << "pycdlib missing";
    // pycdlib cannot parse a UDF 2.60 metadata partition map, so it reads the
    // same tree built without UDF.
    const fs::path img = *tmp / "no_udf.iso";
    const auto b = isotool("build --joliet --rock-ridge " + q(*tmp / "src") + " " + q(img));
    ASSERT_EQ(b.status, 0) << b.err;
    const auto image = [&img] { return img; };
    EXPECT_EQ(diff(shape(source), pycdlib_shape(image(), "rr_path")), "");
    EXPECT_EQ(diff(shape(joliet), pycdlib_shape(image(), "joliet_path")), "");
    // ISO 9660 identifiers carry no version at level 4; strip one if a reader adds it.
    std::set<std::string> iso;
    for (std::string s : pycdlib_shape(image(), "iso_path")) {
        if (s.size() > 2 && s.compare(s.size() - 2, 2, ";1") == 0)
            s.resize(s.size() - 2);
        iso.insert(s);
    }
    EXPECT_EQ(diff(shape(iso9660), iso), "");

    // Bytes through every tree pycdlib knows.
    std::string russian_iso;
    for (const auto& [p, e] : iso9660)
        if (e.content == "russian")
            russian_iso = p;
    const std::string script =
        "import pycdlib,sys,io\n"
        "p=pycdlib.PyCdlib(); p.open(sys.argv[1])\n"
        "for kw,path in ((sys.argv[2],sys.argv[3]),('joliet_path',sys.argv[4]),('iso_path',sys.argv[5])):\n"
        "  b=io.BytesIO(); p.get_file_from_iso_fp(b, **{kw:path}); sys.stdout.write(b.getvalue().decode()+'|')\n";
    const auto r = run("/usr/bin/python3 -c " + shell_quote(script) + " " + q(image()) + " rr_path " +
                       shell_quote("/Русский/файл с пробелами.doc") + " " +
                       shell_quote("/Русский/файл с пробелами.doc") + " " + shell_quote(russian_iso));
    EXPECT_EQ(r.out, "russian|russian|russian|") << r.out;
}

TEST_F(AwkwardImage, LibudfreadSeesTheUdfTree)
{
#ifndef TV_UDFREAD_DUMP
    GTEST_SKIP() << "libudfread missing";
#else
    const auto r = run(shell_quote(TV_UDFREAD_DUMP) + " " + q(image()));
    ASSERT_EQ(r.status, 0) << r.out.substr(0, 2000);
    std::set<std::string> seen;
    std::istringstream in(r.out);
    std::string line, volume;
    while (std::getline(in, line)) {
        if (line.rfind("V ", 0) == 0) {
            volume = line.substr(2);
            continue;
        }
        if (line.rfind("F ", 0) == 0)
            line = line.substr(0, line.rfind(' ', line.rfind(' ') - 1));
        seen.insert(line);
    }
    EXPECT_EQ(diff(shape(source), seen), "");
    EXPECT_EQ(volume, "AWKWARD_DISC");
    // Sizes and bytes: compare the hash of one file of each kind.
    auto fnv = [](const std::string& s) {
        std::uint64_t h = 1469598103934665603ULL;
        for (unsigned char c : s)
            h = (h ^ c) * 1099511628211ULL;
        char buf[17];
        std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(h));
        return std::string(buf);
    };
    for (const char* p : {"/blocks.bin", "/empty.bin", "/many/f2999.dat"}) {
        const std::string content = source.at(p).content;
        EXPECT_NE(r.out.find(std::string("F ") + p + " " + std::to_string(content.size()) + " " + fnv(content)),
                  std::string::npos)
            << p;
    }
#endif
}

TEST_F(AwkwardImage, IndependentStructureChecks)
{
    TV_REQUIRE_TOOL("isoinfo");
    const auto d = run("isoinfo -d -i " + q(image()) + " 2>&1");
    EXPECT_NE(d.out.find("Volume id: AWKWARD_DISC"), std::string::npos) << d.out;
    EXPECT_NE(d.out.find("Joliet with UCS level 3 found"), std::string::npos) << d.out;
    EXPECT_NE(d.out.find("Rock Ridge signatures version 1 found"), std::string::npos) << d.out;
    if (have_tool("udfinfo")) {
        const auto u = run("udfinfo " + q(image()) + " 2>&1");
        EXPECT_EQ(u.status, 0) << u.out;
        EXPECT_NE(u.out.find("label=AWKWARD_DISC"), std::string::npos) << u.out;
    }
    if (have_tool("7z")) {
        const auto l = run("7z l -tudf " + q(image()) + " 2>&1");
        EXPECT_EQ(l.status, 0) << l.out.substr(0, 2000);
    }
}

// ---- images other tools write, read through isotool ----

namespace {

void make_foreign_tree(const fs::path& src)
{
    write_file(src / fs::u8path("Ελληνικά") / fs::u8path("αρχείο.txt"), "greek");
    write_file(src / fs::u8path("日本語.txt"), "japanese");
    write_file(src / "with space.txt", "space");
    write_file(src / "README", "upper");
    write_file(src / "readme", "lower");
    write_file(src / "empty.bin", "");
    fs::create_directories(src / "emptydir");
    write_file(src / (std::string(70, 'n') + ".txt"), "long");
    fs::path deep = src / "deep";
    for (int i = 1; i <= 10; ++i)
        deep /= "d" + std::to_string(i);
    write_file(deep / "leaf.txt", "leaf");
    write_file(src / "data.bin", std::string(10000, '\x01'));
}

struct Foreign {
    std::string name;
    std::string maker; // "xorriso" or "genisoimage"
    std::string options;
    std::string reference; // how the tool's own view of the preferred name space is taken
};

class ForeignImage : public ::testing::TestWithParam<Foreign> {};

} // namespace

TEST_P(ForeignImage, IsotoolShowsWhatTheToolShows)
{
    const Foreign& f = GetParam();
    TV_REQUIRE_TOOL(f.maker);
    TempDir tmp;
    make_foreign_tree(tmp / "src");
    const fs::path img = tmp / "foreign.iso";
    if (f.maker == "xorriso")
        xorriso_make(tmp / "src", img, f.options);
    else
        genisoimage_make(tmp / "src", img, f.options);

    // The tool's (or an independent reader's) view of the preferred name space.
    const fs::path ref = tmp / "ref";
    fs::create_directories(ref);
    RunResult r;
    if (f.reference == "7z-udf") {
        TV_REQUIRE_TOOL("7z");
        r = run("7z x -y -tudf -o" + q(ref) + " " + q(img) + " 2>&1");
    } else if (f.reference == "7z-iso") {
        TV_REQUIRE_TOOL("7z");
        r = run("7z x -y -tiso -o" + q(ref) + " " + q(img) + " 2>&1");
    } else if (f.reference == "bsdtar") {
        TV_REQUIRE_TOOL("bsdtar");
        r = run("bsdtar -xf " + q(img) + " -C " + q(ref) + " 2>&1");
    } else if (f.reference == "xorriso") {
        r = run("xorriso -osirrox on -indev stdio:" + q(img) + " -extract / " + q(ref) + " 2>&1");
    } else {
        if (!have_pycdlib())
            GTEST_SKIP() << "pycdlib missing";
        // ISO 9660 only: pycdlib names each record by its identifier; the version and a
        // separator left without extension are no part of the name.
        const std::string script = "import pycdlib,sys,os\n"
                                   "p=pycdlib.PyCdlib(); p.open(sys.argv[1])\n"
                                   "def bare(n):\n"
                                   "  n=n.split(';')[0]\n"
                                   "  return n[:-1] if n.endswith('.') else n\n"
                                   "for root,dirs,files in p.walk(iso_path='/'):\n"
                                   "  for d in dirs: os.makedirs(sys.argv[2]+root.rstrip('/')+'/'+d, exist_ok=True)\n"
                                   "  for n in files: p.get_file_from_iso(sys.argv[2]+root.rstrip('/')+'/'+bare(n), "
                                   "iso_path=root.rstrip('/')+'/'+n)\n";
        r = run("/usr/bin/python3 -c " + shell_quote(script) + " " + q(img) + " " + q(ref) + " 2>&1");
    }
    ASSERT_EQ(r.status, 0) << r.out.substr(0, 3000);
    const Tree reference = local_tree(ref);

    const auto l = isotool("list " + q(img));
    ASSERT_EQ(l.status, 0) << l.err;
    EXPECT_EQ(diff(shape(reference), listing_lines(l.out)), "");

    const fs::path out = tmp / "out";
    const auto x = isotool("extract " + q(img) + " " + q(out));
    ASSERT_EQ(x.status, 0) << x.err;
    EXPECT_EQ(diff(reference, local_tree(out)), "");

    // Open and save with no edits keeps the same names and bytes.
    const auto c = isotool("copy " + q(img) + " " + q(tmp / "copy.iso"));
    ASSERT_EQ(c.status, 0) << c.err;
    const auto y = isotool("extract " + q(tmp / "copy.iso") + " " + q(tmp / "copy"));
    ASSERT_EQ(y.status, 0) << y.err;
    EXPECT_EQ(diff(reference, local_tree(tmp / "copy")), "");
}

INSTANTIATE_TEST_SUITE_P(Tools, ForeignImage,
                         // Rock Ridge holds whole names and comes first wherever an image has it.
                         ::testing::Values(Foreign{"XorrisoJolietRockRidge", "xorriso", "-R -J", "xorriso"},
                                           Foreign{"XorrisoJolietLong", "xorriso", "-R -J -joliet-long", "xorriso"},
                                           Foreign{"XorrisoRockRidge", "xorriso", "-R", "xorriso"},
                                           Foreign{"XorrisoLevel3", "xorriso", "-R -iso-level 3", "xorriso"},
                                           Foreign{"GenisoimageUdf", "genisoimage", "-R -J -udf", "bsdtar"},
                                           Foreign{"GenisoimageUdfOnly", "genisoimage", "-udf", "7z-udf"},
                                           Foreign{"GenisoimageJoliet", "genisoimage", "-J", "7z-iso"},
                                           Foreign{"GenisoimageRelocatedRockRidge", "genisoimage", "-R", "bsdtar"},
                                           Foreign{"GenisoimagePlain", "genisoimage", "", "pycdlib-iso"}),
                         [](const auto& param_info) { return param_info.param.name; });
