#include <gtest/gtest.h>

#include <isolib/PyCdlib.h>
#include <isolib/Utils.h>

#include "ISOHandler.h"
#include "LogCapture.h"
#include "TestSupport.h"

using namespace testsupport;

namespace {

SaveTreeNode folder(const std::string& local, const std::string& iso_path, std::vector<SaveTreeNode> children = {})
{
    return SaveTreeNode{
        iso_path.substr(iso_path.find_last_of('/') + 1), "folder", local, "added", iso_path, std::move(children)};
}

SaveTreeNode file(const std::string& local, const std::string& iso_path)
{
    return SaveTreeNode{iso_path.substr(iso_path.find_last_of('/') + 1), "file", local, "added", iso_path, {}};
}

// The steps of the save operation: new, identifiers, formats, adds, write, close.
void build(ISOHandler& h, const std::vector<ISOType>& formats, const SaveTreeNode& root, const fs::path& out,
           const std::string& volume = "", const std::string& publisher = "")
{
    const bool rr = std::count(formats.begin(), formats.end(), ISOType::ROCK_RIDGE) > 0;
    const bool joliet = std::count(formats.begin(), formats.end(), ISOType::JOLIET) > 0;
    const bool udf = std::count(formats.begin(), formats.end(), ISOType::UDF) > 0;
    h.iso->new_(4, rr ? isolib::OptStr("1.09") : std::nullopt, joliet ? std::optional<int>(3) : std::nullopt,
                udf ? isolib::OptStr("2.60") : std::nullopt);
    h.set_iso_info(IsoInfoUpdate{{"volume_identifier", volume}, {"publisher_identifier", publisher}});
    h.set_iso_formats(formats);
    h._apply_iso_info();
    h.add_files_and_directories(root);
    h.iso->write(out);
    h.iso->close();
}

std::string pycdlib_walk(const fs::path& iso, const std::string& keyword)
{
    const std::string script = "import pycdlib,sys\n"
                               "p=pycdlib.PyCdlib(); p.open(sys.argv[1])\n"
                               "for root,dirs,files in p.walk(**{sys.argv[2]:'/'}):\n"
                               "  for d in dirs: print('D', (root.rstrip('/')+'/'+d))\n"
                               "  for f in files: print('F', (root.rstrip('/')+'/'+f))\n";
    const auto r =
        run("/usr/bin/python3 -c " + shell_quote(script) + " " + shell_quote(iso.string()) + " " + keyword + " 2>&1");
    EXPECT_EQ(r.status, 0) << r.out;
    return r.out;
}

bool have_pycdlib()
{
    return run("/usr/bin/python3 -c 'import pycdlib' >/dev/null 2>&1").status == 0;
}

} // namespace

TEST(ISOHandlerBuild, EveryEntryNamedInEachEnabledNameSpace)
{
    if (!have_pycdlib())
        GTEST_SKIP() << "pycdlib missing";
    TempDir tmp;
    write_file(tmp / "src" / "report.txt", "report");
    write_file(tmp / "src" / "Docs" / "My Notes.md", "notes");
    const SaveTreeNode root =
        folder("", "",
               {folder((tmp / "src" / "Docs").string(), "/Docs",
                       {file((tmp / "src" / "Docs" / "My Notes.md").string(), "/Docs/My Notes.md")}),
                file((tmp / "src" / "report.txt").string(), "Report.txt")});
    ISOHandler h;
    build(h, {ISOType::ISO9660, ISOType::JOLIET, ISOType::ROCK_RIDGE}, root, tmp / "all.iso");
    const std::string iso = pycdlib_walk(tmp / "all.iso", "iso_path");
    EXPECT_NE(iso.find("D /DOCS"), std::string::npos) << iso;
    EXPECT_NE(iso.find("F /DOCS/MY_NOTES.MD"), std::string::npos) << iso;
    EXPECT_NE(iso.find("F /REPORT.TXT"), std::string::npos) << iso;
    const std::string joliet = pycdlib_walk(tmp / "all.iso", "joliet_path");
    EXPECT_NE(joliet.find("F /Docs/My Notes.md"), std::string::npos) << joliet;
    EXPECT_NE(joliet.find("F /Report.txt"), std::string::npos) << joliet;
    const std::string rr = pycdlib_walk(tmp / "all.iso", "rr_path");
    EXPECT_NE(rr.find("F /Docs/My Notes.md"), std::string::npos) << rr;
    EXPECT_NE(rr.find("F /Report.txt"), std::string::npos) << rr; // the image name, not the local one

    // Only ISO 9660: nothing else is made.
    ISOHandler plain;
    build(plain, {ISOType::ISO9660}, root, tmp / "plain.iso");
    ISOHandler reader;
    auto [listing, files, folders] = reader.open_iso((tmp / "plain.iso").string());
    EXPECT_FALSE(reader.has_joliet || reader.has_rr || reader.has_udf);
    EXPECT_EQ(files, 2u);
    EXPECT_EQ(folders, 1u);
}

TEST(ISOHandlerBuild, RockRidgeAncestorsAreCreatedWithIsoAndRockRidgeNamesOnly)
{
    TempDir tmp;
    write_file(tmp / "c.txt", "c");
    ISOHandler h;
    h.iso->new_(4, isolib::OptStr("1.09"), std::nullopt, std::nullopt);
    h.set_iso_formats({ISOType::ISO9660, ISOType::ROCK_RIDGE});
    h._apply_iso_info();
    h.add_file((tmp / "c.txt").string(), "/Alpha/Beta/c.txt");
    EXPECT_NO_THROW(h.iso->get_record(isolib::iso_path("/ALPHA/BETA")));
    EXPECT_NO_THROW(h.iso->get_record(isolib::rr_path("/Alpha/Beta/c.txt")));
    h.add_file((tmp / "c.txt").string(), "/Alpha/Beta/d.txt"); // both ancestors now exist
    h.iso->write(tmp / "rr.iso");
    h.iso->close();
    ISOHandler r;
    auto [listing, files, folders] = r.open_iso((tmp / "rr.iso").string());
    EXPECT_EQ(files, 2u);
    EXPECT_EQ(folders, 2u);
    ASSERT_EQ(listing.size(), 1u);
    EXPECT_EQ(listing[0].path, "/Alpha");
    EXPECT_EQ(listing[0].children.at(0).path, "/Alpha/Beta");
}

TEST(ISOHandlerBuild, MissingParentWithoutRockRidgeIsReportedInEachForm)
{
    TempDir tmp;
    write_file(tmp / "c.txt", "c");
    LogCapture log;
    ISOHandler h;
    h.iso->new_(4, std::nullopt, std::nullopt, std::nullopt);
    h._apply_iso_info();
    EXPECT_ANY_THROW(h.add_directory((tmp / "." / "srcdir").string(), "/Missing/Sub"));
    EXPECT_EQ(LogCapture::count(log.since_mark(),
                                "ISOHandler - ERROR - Add folder " + (tmp / "srcdir").string() + " failed: "),
              1u)
        << log.since_mark();
    try {
        h.add_file((tmp / "c.txt").string(), "/Missing/c.txt");
        FAIL() << "no error";
    } catch (const std::exception& e) {
        const std::string text = e.what();
        EXPECT_EQ(text.rfind("Failed to add file " + (tmp / "c.txt").string() + ":\n\n", 0), 0u) << text;
        const std::string tail =
            "\n\nPlease check:\n- Source file exists and is readable\n- Target path is valid\n- Sufficient disk space "
            "available";
        EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
    }
}

// The flags say Rock Ridge but the image was started without it: creating the
// missing ancestor fails inside the walk, which logs its own line first.
TEST(ISOHandlerBuild, FailedRockRidgeAncestorIsLoggedByTheWalkAndByTheAdd)
{
    TempDir tmp;
    write_file(tmp / "c.txt", "c");
    LogCapture log;
    ISOHandler h;
    h.iso->new_(4, std::nullopt, std::nullopt, std::nullopt);
    h.set_iso_formats({ISOType::ISO9660, ISOType::ROCK_RIDGE});
    h._apply_iso_info();
    EXPECT_ANY_THROW(h.add_directory((tmp / "srcdir").string(), "/A/B"));
    std::string lines = log.since_mark();
    EXPECT_EQ(LogCapture::count(lines, "ISOHandler - ERROR - 确保 RR 父目录存在时失败: "), 1u) << lines;
    EXPECT_EQ(LogCapture::count(lines, "ISOHandler - ERROR - Add folder " + (tmp / "srcdir").string() + " failed: "),
              1u)
        << lines;

    log.mark();
    EXPECT_THROW(h.add_file((tmp / "c.txt").string(), "/C/c.txt"), std::runtime_error);
    lines = log.since_mark();
    EXPECT_EQ(LogCapture::count(lines, " - ERROR - "), 1u) << lines; // the walk's line alone
}

TEST(ISOHandlerBuild, IdentifiersGoIntoTheDescriptors)
{
    TempDir tmp;
    write_file(tmp / "f", "f");
    const SaveTreeNode root = folder("", "", {file((tmp / "f").string(), "/f")});
    ISOHandler h;
    build(h, {ISOType::ISO9660, ISOType::JOLIET}, root, tmp / "id.iso", "DISC1", "ACME");
    const std::string bytes = read_file(tmp / "id.iso");
    const std::size_t pvd = 16 * 2048;
    ASSERT_EQ(bytes[pvd], '\x01');
    EXPECT_EQ(bytes.substr(pvd + 40, 32), "DISC1" + std::string(27, ' '));
    EXPECT_EQ(bytes.substr(pvd + 318, 128), "ACME" + std::string(124, ' '));
    // The Joliet descriptor shows the same volume identifier (UCS-2).
    bool found = false;
    for (std::size_t s = 17; s < 40 && !found; ++s) {
        const std::size_t off = s * 2048;
        if (bytes[off] == '\x02' && bytes.substr(off + 1, 5) == "CD001") {
            found = true;
            std::string expected;
            for (char c : std::string("DISC1"))
                expected += std::string{'\0', c};
            while (expected.size() < 32)
                expected += std::string("\0 ", 2);
            EXPECT_EQ(bytes.substr(off + 40, 32), expected);
        }
        if (bytes[off] == '\xFF')
            break;
    }
    EXPECT_TRUE(found);

    ISOHandler r;
    r.open_iso((tmp / "id.iso").string());
    EXPECT_EQ(r.iso_info.volume_identifier, "DISC1");
    EXPECT_EQ(r.iso_info.publisher_identifier, "ACME");

    // A non-ASCII identifier shows in the Joliet descriptor as typed, cut at a character.
    ISOHandler u;
    const std::string typed = "Диск Über Zwanzig Zeichen"; // 25 characters, more than 16 fit
    build(u, {ISOType::ISO9660, ISOType::JOLIET}, root, tmp / "u.iso", typed);
    const std::string ubytes = read_file(tmp / "u.iso");
    for (std::size_t s = 17; s < 40; ++s) {
        const std::size_t off = s * 2048;
        if (ubytes[off] == '\xFF')
            break;
        if (ubytes[off] != '\x02' || ubytes[off + 6] != '\x01')
            continue; // the Joliet descriptor, version 1
        std::u16string shown;
        for (std::size_t i = 0; i < 32; i += 2)
            shown.push_back(static_cast<char16_t>((static_cast<unsigned char>(ubytes[off + 40 + i]) << 8) |
                                                  static_cast<unsigned char>(ubytes[off + 41 + i])));
        EXPECT_EQ(shown, u"Диск Über Zwanzi"); // 16 UCS-2 characters
    }
    EXPECT_EQ(ubytes.substr(pvd + 40, 32), ISOHandler::_pad_identifier(typed, 32));
}

TEST(ISOHandlerBuild, EmptyIdentifiersLeaveTheLibraryDefaults)
{
    TempDir tmp;
    ISOHandler h;
    h.iso->new_(4, std::nullopt, std::nullopt, std::nullopt);
    const std::string before_vol = h.iso->pvd->volume_identifier;
    const std::string before_pub = h.iso->pvd->publisher_identifier.text;
    h._apply_iso_info();
    EXPECT_EQ(h.iso->pvd->volume_identifier, before_vol);
    EXPECT_EQ(h.iso->pvd->publisher_identifier.text, before_pub);
}

TEST(ISOHandlerBuild, TreeIsAddedDepthFirstFoldersBeforeContents)
{
    TempDir tmp;
    for (const char* n : {"a", "b", "c"})
        write_file(tmp / n, n);
    fs::create_directories(tmp / "F1");
    // Non-ASCII names take generated names in the order they are added.
    const SaveTreeNode root =
        folder("", "",
               {folder((tmp / "F1").string(), "/Ä1",
                       {file((tmp / "a").string(), "/Ä1/ä"),
                        folder((tmp / "F1").string(), "/Ä1/Ä2", {file((tmp / "b").string(), "/Ä1/Ä2/ö")})}),
                file((tmp / "c").string(), "/ü")});
    ISOHandler h;
    build(h, {ISOType::ISO9660}, root, tmp / "o.iso");
    EXPECT_EQ(h.naming_handler.created_directories.at("Ä1"), "DIR000");
    EXPECT_EQ(h.naming_handler.created_directories.at("Ä1/Ä2"), "DIR001");
    EXPECT_TRUE(h.naming_handler.used_names.at("Ä1").count("FILE000"));
    EXPECT_TRUE(h.naming_handler.used_names.at("Ä1/Ä2").count("FILE001"));
    EXPECT_TRUE(h.naming_handler.used_names.at("").count("FILE002"));
    EXPECT_EQ(h.naming_handler.used_names.at("").size(), 2u); // the root itself is never added
}

TEST(ISOHandlerBuild, SameTreeTwiceGivesTheSameNames)
{
    TempDir tmp;
    write_file(tmp / "x", "x");
    const SaveTreeNode root = folder("", "",
                                     {folder(tmp.path().string(), "/Über", {file((tmp / "x").string(), "/Über/ß")}),
                                      file((tmp / "x").string(), "/readme"), file((tmp / "x").string(), "/README")});
    ISOHandler h;
    h.save_iso((tmp / "1.iso").string(), root);
    ISOHandler r1;
    auto l1 = std::get<0>(r1.open_iso((tmp / "1.iso").string()));
    h.save_iso((tmp / "2.iso").string(), root);
    ISOHandler r2;
    auto l2 = std::get<0>(r2.open_iso((tmp / "2.iso").string()));
    EXPECT_EQ(l1, l2);
    EXPECT_FALSE(h.is_opened());
}

// Regression: two long names that shared their first characters got one Joliet name,
// and the second file was taken for a fragment of the first.
TEST(ISOHandlerBuild, LongJolietNamesStayDistinctFiles)
{
    TempDir tmp;
    const std::string stem(70, 'N');
    write_file(tmp / "one", "first file");
    write_file(tmp / "two", "second file, longer");
    const SaveTreeNode root = folder(
        "", "",
        {file((tmp / "one").string(), "/" + stem + "1.txt"), file((tmp / "two").string(), "/" + stem + "2.txt")});
    ISOHandler h;
    h.set_iso_formats({ISOType::ISO9660, ISOType::JOLIET});
    h.save_iso((tmp / "j.iso").string(), root);
    ISOHandler r;
    auto [listing, files, folders] = r.open_iso((tmp / "j.iso").string());
    ASSERT_TRUE(r.has_joliet);
    ASSERT_EQ(files, 2u);
    ASSERT_NE(listing[0].name(), listing[1].name());
    r.extract_files("/", (tmp / "out").string());
    std::multiset<std::string> contents;
    for (const auto& e : fs::directory_iterator(tmp / "out"))
        contents.insert(read_file(e.path()));
    EXPECT_EQ(contents, (std::multiset<std::string>{"first file", "second file, longer"}));
}

// The bytes written for a fixed tree at a fixed time must not drift when the way records are held
// in memory changes. The digests were taken from a build before such changes; a deliberate change
// of the written format must update them.
TEST(ISOHandlerBuild, FixedTreeAtAFixedTimeGivesTheRecordedBytes)
{
    TempDir tmp;
    const fs::path src = tmp / "src";
    std::vector<SaveTreeNode> many;
    for (int i = 0; i < 120; ++i) { // enough records for folders of several blocks
        const std::string name = "entry number " + std::to_string(i) + (i % 3 ? ".txt" : "");
        write_file(src / "many" / name, std::string(std::size_t(i * 37), char('a' + i % 26)));
        many.push_back(file((src / "many" / name).string(), "/many/" + name));
    }
    write_file(src / "empty.bin", "");
    write_file(src / "Größe ünïcode name with a length past the short limits.data", "x");
    fs::create_directories(src / "deep" / "er" / "est");
    const SaveTreeNode root = folder(
        "", "",
        {folder((src / "many").string(), "/many", std::move(many)), file((src / "empty.bin").string(), "/empty.bin"),
         file((src / "Größe ünïcode name with a length past the short limits.data").string(),
              "/Größe ünïcode name with a length past the short limits.data"),
         folder((src / "deep").string(), "/deep",
                {folder((src / "deep" / "er").string(), "/deep/er",
                        {folder((src / "deep" / "er" / "est").string(), "/deep/er/est")})})});

    struct Case {
        std::vector<ISOType> formats;
        std::string sha256;
    };
    const Case cases[] = {
        {{ISOType::ISO9660}, "19cd8648edf630d7b8d9084cf896d93ade01857698906f39cd444967f6806e07"},
        {{ISOType::ISO9660, ISOType::JOLIET, ISOType::ROCK_RIDGE},
         "35c4d468eae4714c3cf8f9a18278bb36a5998442fa57a040489bb70483fea8c1"},
        {{ISOType::ISO9660, ISOType::JOLIET, ISOType::ROCK_RIDGE, ISOType::UDF},
         "9c9bd9b60a7b61458db8420145764b87a780c692f4ba3dbd1438268cb3f5d4dc"},
    };
    isolib::utils::fix_current_time(std::time_t(1700000000));
    for (const Case& c : cases) {
        ISOHandler h;
        const fs::path out = tmp / "fixed.iso";
        build(h, c.formats, root, out, "FIXED", "Publisher");
        const auto r = run("sha256sum " + shell_quote(out.string()));
        EXPECT_EQ(r.out.substr(0, 64), c.sha256) << c.formats.size() << " formats";
    }
    isolib::utils::fix_current_time(std::nullopt);
}
