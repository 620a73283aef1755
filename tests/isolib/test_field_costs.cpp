// A field that cannot be right costs the entry or folder it belongs to, never the image: folder
// records that share a folder, loops, extended attribute records before a folder's records, root
// records as other readers take them, and Rock Ridge continuation areas that cannot be read.
#include <gtest/gtest.h>

#include <isolib/DirectoryRecord.h>
#include <isolib/Errors.h>
#include <isolib/MemoryStream.h>
#include <isolib/PyCdlib.h>

#include <functional>

#include "Craft.h"
#include "TestSupport.h"

using namespace isolib;
namespace fs = std::filesystem;

namespace {

// A Rock Ridge image: /SUB/F1 and /OTHER/O, and /F2 whose long name needs a continuation area.
std::string base_image(const tst::TempDir& d)
{
    tst::write_file(d / "f1", tst::pattern(5000, 1));
    tst::write_file(d / "o", "other");
    PyCdlib iso;
    iso.new_(4, "1.09");
    iso.add_directory("/SUB", std::nullopt, "sub");
    iso.add_file(d / "f1", "/SUB/F1", std::nullopt, "f1");
    iso.add_directory("/OTHER", std::nullopt, "other");
    iso.add_file(d / "o", "/OTHER/O", std::nullopt, "o");
    iso.add_file(d / "o", "/F2", std::nullopt, std::string(240, 'L'));
    iso.write(d / "base.iso");
    return tst::read_file(d / "base.iso");
}

std::string contents(PyCdlib& iso, const PathArg& path)
{
    MemoryStream m;
    iso.get_file_from_iso_fp(m, path);
    return m.data();
}

size_t record_in_root(const std::string& img, const std::string& ident)
{
    const size_t at = craft::find_record(img, craft::root_extent(img), ident);
    EXPECT_NE(at, std::string::npos) << ident;
    return at;
}

bool said(const PyCdlib& iso, const std::string& what)
{
    for (const std::string& odd : iso.read_oddities())
        if (odd.find(what) != std::string::npos)
            return true;
    return false;
}

struct Opened {
    tst::TempDir d;
    PyCdlib iso;
    // Writes the image the base one becomes through `spoil`, and opens it.
    explicit Opened(const std::function<void(std::string&)>& spoil)
    {
        std::string img = base_image(d);
        spoil(img);
        tst::write_file(d / "spoiled.iso", img);
        iso.open(d / "spoiled.iso");
    }
};

} // namespace

TEST(FolderRecords, TwoRecordsOfOneFolderShowItTwice)
{
    Opened o([](std::string& img) {
        const size_t other = record_in_root(img, "OTHER");
        const size_t sub = record_in_root(img, "SUB");
        img.replace(other + 2, 16, img, sub + 2, 16); // OTHER's extent and length are SUB's
    });
    EXPECT_EQ(contents(o.iso, rr_path("/sub/f1")), tst::pattern(5000, 1));
    EXPECT_EQ(contents(o.iso, rr_path("/other/f1")), tst::pattern(5000, 1));
    EXPECT_EQ(contents(o.iso, iso_path("/OTHER/F1;1")), tst::pattern(5000, 1));
    EXPECT_TRUE(o.iso.read_oddities().empty());
}

TEST(FolderRecords, AFolderInsideItselfCostsThatFolderAlone)
{
    Opened o([](std::string& img) {
        const size_t sub = record_in_root(img, "SUB");
        craft::put_both32(img, sub + 2, craft::root_extent(img));
    });
    const FolderReadLosses* losses = o.iso.pvd->root_dir_record->read_losses();
    ASSERT_TRUE(losses);
    ASSERT_EQ(losses->circular.size(), 1u);
    EXPECT_EQ(losses->circular[0]->file_ident, "SUB");
    EXPECT_THROW(o.iso.get_record(rr_path("/sub")), PyCdlibException);
    EXPECT_EQ(contents(o.iso, rr_path("/other/o")), "other");
}

TEST(FolderRecords, AFolderWhollyPastTheEndCostsThatFolderAlone)
{
    Opened o([](std::string& img) { craft::put_both32(img, record_in_root(img, "SUB") + 2, 0x00FFFFF0); });
    const FolderReadLosses* losses = o.iso.pvd->root_dir_record->read_losses();
    ASSERT_TRUE(losses);
    ASSERT_EQ(losses->no_folder.size(), 1u);
    EXPECT_EQ(losses->no_folder[0]->file_ident, "SUB");
    EXPECT_EQ(contents(o.iso, rr_path("/other/o")), "other");
}

// ECMA-119 lets a folder begin with an extended attribute record; its records follow it.
TEST(FolderRecords, ExtendedAttributeRecordsComeBeforeTheRecords)
{
    for (const bool root : {false, true}) {
        SCOPED_TRACE(root ? "the root" : "a folder");
        Opened o([&](std::string& img) {
            const size_t at = root ? 16 * 2048 + 156 : record_in_root(img, "SUB");
            img[at + 1] = 1;
            craft::put_both32(img, at + 2, craft::le32(img, at + 2) - 1);
        });
        EXPECT_EQ(contents(o.iso, rr_path("/sub/f1")), tst::pattern(5000, 1));
        EXPECT_EQ(contents(o.iso, rr_path("/other/o")), "other");
        EXPECT_FALSE(o.iso.pvd->root_dir_record->read_losses());
    }
}

// A root record whose flag, identifier length or dot record says otherwise is still the root, as
// other readers take it; what was odd is said.
TEST(RootRecord, IsTheRootWhateverItsFlagsAndNamesSay)
{
    struct Case {
        const char* name;
        std::function<void(std::string&)> spoil;
        const char* says;
    };
    const Case cases[] = {
        {"directory flag cleared", [](std::string& img) { img[16 * 2048 + 156 + 25] &= ~2; }, "no directory flag"},
        {"identifier length 5", [](std::string& img) { img[16 * 2048 + 156 + 32] = 5; }, "identifier length of 5"},
        {"identifier not 0", [](std::string& img) { img[16 * 2048 + 156 + 33] = 'A'; }, "identifier other than"},
        {"dot record without identifier",
         [](std::string& img) { img[size_t(craft::root_extent(img)) * 2048 + 32] = 0; }, "not named as a dot record"},
        {"dotdot record named \\xff",
         [](std::string& img) {
             const size_t root = size_t(craft::root_extent(img)) * 2048;
             img[root + uint8_t(img[root]) + 33] = char(0xFF);
         },
         "not named as a dotdot record"},
        {"dot record named A", [](std::string& img) { img[size_t(craft::root_extent(img)) * 2048 + 33] = 'A'; },
         "not named as a dot record"},
        {"dot record whose identifier runs past it",
         [](std::string& img) { img[size_t(craft::root_extent(img)) * 2048 + 32] = char(200); },
         "identifier length of 200, past its length"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Opened o(c.spoil);
        EXPECT_EQ(contents(o.iso, rr_path("/sub/f1")), tst::pattern(5000, 1));
        EXPECT_EQ(contents(o.iso, rr_path("/" + std::string(240, 'L'))), "other");
        EXPECT_TRUE(said(o.iso, c.says));
    }
}

// Continuation areas that cannot be read cost the Rock Ridge entries they would hold: the entry
// keeps what its record itself holds.
TEST(RockRidgeContinuation, ThatCannotBeReadCostsItsEntriesAlone)
{
    struct Case {
        const char* name;
        std::function<void(std::string&, size_t ce, size_t record)> spoil;
        const char* says;
    };
    const Case cases[] = {
        {"past the end", [](std::string& img, size_t ce, size_t) { craft::put_both32(img, ce + 4, 0x00FFFFF0); },
         "past the end of the image"},
        {"a loop",
         [](std::string& img, size_t ce, size_t record) {
             // The continuation area is the record's own entries, again.
             const size_t su = record + 33 + 2 + 1;
             craft::put_both32(img, ce + 4, uint32_t(su / 2048));
             craft::put_both32(img, ce + 12, uint32_t(su % 2048));
             craft::put_both32(img, ce + 20, uint32_t(uint8_t(img[record]) - (su - record)));
         },
         "lead back to one read before"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Opened o([&](std::string& img) {
            const size_t record = record_in_root(img, "F2");
            const size_t ce = img.find("CE\x1c\x01", record);
            ASSERT_NE(ce, std::string::npos);
            c.spoil(img, ce, record);
        });
        EXPECT_TRUE(said(o.iso, c.says));
        EXPECT_EQ(contents(o.iso, rr_path("/sub/f1")), tst::pattern(5000, 1));
        EXPECT_EQ(contents(o.iso, iso_path("/F2;1")), "other");
    }
}

// A root that cannot be read costs its tree alone where another tree shows the files.
TEST(RootRecord, AnUnreadableIso9660RootLeavesTheJolietTreeShown)
{
    tst::TempDir d;
    tst::write_file(d / "f1", tst::pattern(5000, 1));
    {
        PyCdlib iso;
        iso.new_(3, std::nullopt, 3);
        iso.add_directory("/SUB", "/sub");
        iso.add_file(d / "f1", "/SUB/F1.;1", "/sub/f1");
        iso.write(d / "joliet.iso");
    }
    std::string img = tst::read_file(d / "joliet.iso");
    craft::put_both32(img, 16 * 2048 + 156 + 2, 0); // the system area holds no folder
    tst::write_file(d / "joliet.iso", img);
    PyCdlib iso;
    iso.open(d / "joliet.iso");
    EXPECT_TRUE(said(iso, "the root folder of the primary volume descriptor cannot be read"));
    EXPECT_EQ(iso.pvd->root_dir_record->children.size(), 2u) << "only the dot and dotdot records";
    EXPECT_EQ(contents(iso, joliet_path("/sub/f1")), tst::pattern(5000, 1));

    // Without another tree, nothing of the image can be shown.
    img[17 * 2048] = char(255); // the Joliet descriptor's place now ends the descriptors
    tst::write_file(d / "plain.iso", img);
    PyCdlib plain;
    EXPECT_THROW(plain.open(d / "plain.iso"), PyCdlibInvalidISO);
}

// A record without an identifier is kept, to be named; no reader can name it by its ISO 9660 name.
TEST(FolderRecords, ARecordWithoutIdentifierIsKept)
{
    Opened o([](std::string& img) { img[record_in_root(img, "SUB") + 32] = 0; });
    size_t unnamed = 0;
    for (const auto& child : o.iso.pvd->root_dir_record->children)
        unnamed += child->file_ident.empty();
    EXPECT_EQ(unnamed, 1u);
    EXPECT_EQ(contents(o.iso, rr_path("/other/o")), "other");
}
