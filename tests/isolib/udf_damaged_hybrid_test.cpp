// A hybrid image (genisoimage -udf -R -J) whose UDF part is damaged in one way: the image opens
// through its ISO 9660, Rock Ridge and Joliet trees, which are whole, and says what is wrong with the
// UDF part it passes by. The same damage in an image of UDF alone costs the damaged entry (or the rest
// of its folder), named with the reason, and fails the open only where the whole tree hangs on it.
// damage_udf.py makes each kind; the reader walks the whole UDF tree at the open, so faults deep in it
// (a folder's identifiers, a file's extents) are found there too.
#include <gtest/gtest.h>

#include <isolib/Errors.h>
#include <isolib/PyCdlib.h>
#include <isolib/Utils.h>

#include <map>
#include <vector>

#include "TestSupport.h"

using namespace isolib;
namespace fs = std::filesystem;

namespace {

struct Damage {
    const char* kind;   // as damage_udf.py names it
    const char* reason; // in what the library says of the UDF part
    // In an image of UDF alone: the path the loss is named by, and the paths of the source it costs
    // (a folder with all below it); no path where the damage refuses the image whole.
    const char* lost = nullptr;
    std::vector<std::string> gone = {};
};

void PrintTo(const Damage& d, std::ostream* os)
{
    *os << d.kind;
}

const Damage damages[] = {
    {"file_entry_tag_checksum", "descriptor tag 261 has a bad tag checksum", "/a.txt", {"/a.txt"}},
    {"file_entry_crc", "descriptor tag 261 has a bad CRC", "/a.txt", {"/a.txt"}},
    {"file_entry_not_a_descriptor", "expected a file entry", "/a.txt", {"/a.txt"}},
    {"file_entry_length", "past its block", "/a.txt", {"/a.txt"}},
    {"file_entry_ad_type", "unknown allocation descriptor type", "/a.txt", {"/a.txt"}},
    {"file_longer_than_extents", "but its extents hold only", "/a.txt", {"/a.txt"}},
    {"allocation_past_end", "lies outside the image", "/a.txt", {"/a.txt"}},
    {"allocation_continuation_elsewhere", "allocation extent descriptor at", "/a.txt", {"/a.txt"}},
    {"indirect_entry_loop", "indirect entries at", "/a.txt", {"/a.txt"}},
    {"file_set_descriptor", "file set descriptor"},
    {"root_not_a_folder", "root entry is not a folder"},
    {"folder_loop", "a directory loop", "/sub/deep", {"/sub/deep/"}},
    {"identifier_tag", "file identifier at byte", "/sub", {"/sub/deep/"}},
    {"folder_ad_type_unsound", "unknown allocation descriptor type", "/sub", {"/sub/"}},
    {"unsafe_name", "unsafe name", "/", {"/a.txt"}},
    {"name_compression_id", "bad CS0 compression id", "/", {"/a.txt"}},
    {"folder_length", "but its extents hold only", "/sub", {"/sub/"}},
    {"anchor_gone", "no anchor volume descriptor pointer"},
    {"partition_map", "partition map 0 has unknown type 7"},
    {"partition_start", "lies past the end of the image"},
};

std::string joliet_name(const Record& r)
{
    return utils::utf16be_to_utf8(r.file_identifier());
}

std::string rr_name(const Record& r)
{
    return r.rock_ridge() ? r.rock_ridge()->name() : r.file_identifier();
}

// path -> bytes ("" and a trailing "/" for folders) of one name space.
std::map<std::string, std::string> walk(PyCdlib& iso, PathKind kind, const std::string& dir = "/")
{
    std::map<std::string, std::string> out;
    for (const Record& r : iso.list_children(PathArg{kind, dir})) {
        if (r.is_dot() || r.is_dotdot())
            continue;
        const std::string p =
            (dir == "/" ? "" : dir) + "/" + (kind == PathKind::joliet_path ? joliet_name(r) : rr_name(r));
        if (r.is_dir()) {
            out[p + "/"] = "";
            out.merge(walk(iso, kind, p));
        } else {
            MemoryStream m;
            iso.get_file_from_iso_fp(m, PathArg{kind, p});
            out[p] = m.data();
        }
    }
    return out;
}

std::map<std::string, std::string> source_tree(const fs::path& src)
{
    std::map<std::string, std::string> out;
    for (auto& e : fs::recursive_directory_iterator(src)) {
        const std::string p = "/" + fs::relative(e.path(), src).string();
        out[e.is_directory() ? p + "/" : p] = e.is_directory() ? "" : tst::read_file(e.path());
    }
    return out;
}

class DamagedUdf : public ::testing::TestWithParam<Damage> {
protected:
    void SetUp() override
    {
        if (!tst::have_tool("genisoimage"))
            GTEST_SKIP() << "genisoimage missing";
        tst::write_file(src / "a.txt", "alpha\n");
        tst::write_file(src / "sub" / "b.bin", tst::pattern(70000, 5));
        tst::write_file(src / "sub" / "deep" / "c.txt", "deep\n");
    }
    void make(const std::string& options) const
    {
        const auto made =
            tst::run("genisoimage -quiet -input-charset utf-8 " + options + " -o " + tst::q(iso) + " " + tst::q(src) +
                     " && python3 " TV_TOOL_TESTS_DIR "/damage_udf.py " + tst::q(iso) + " " + GetParam().kind);
        ASSERT_EQ(made.status, 0) << made.out;
    }
    tst::TempDir tmp;
    fs::path src = tmp / "src", iso = tmp / "d.iso";
};

TEST_P(DamagedUdf, HybridOpensThroughItsOtherTreesAndSaysWhy)
{
    make("-udf -R -J");
    PyCdlib image;
    ASSERT_NO_THROW(image.open(iso));
    EXPECT_FALSE(image.has_udf());
    EXPECT_NE(image.udf_damaged().find(GetParam().reason), std::string::npos) << image.udf_damaged();
    EXPECT_EQ(image.udf_unsupported(), "");
    const auto expected = source_tree(src);
    EXPECT_EQ(walk(image, PathKind::rr_path), expected);
    EXPECT_EQ(walk(image, PathKind::joliet_path), expected);
}

TEST_P(DamagedUdf, UdfAloneCostsTheDamagedEntryOrFailsTheOpen)
{
    // genisoimage always writes ISO 9660: an image of UDF alone is its UDF part with the primary
    // volume descriptor made a partition descriptor, which readers pass by.
    make("-udf");
    std::string bytes = tst::read_file(iso);
    ASSERT_EQ(bytes.compare(16 * 2048, 6, "\001CD001"), 0);
    bytes[16 * 2048] = 3;
    tst::write_file(iso, bytes);
    PyCdlib image;
    const Damage& damage = GetParam();
    if (!damage.lost) {
        // What the whole tree hangs on: anchor, partitions, file set, root.
        try {
            image.open(iso);
            ADD_FAILURE() << "opened";
        } catch (const PyCdlibUnsupported& e) {
            ADD_FAILURE() << "said unsupported: " << e.what();
        } catch (const PyCdlibInvalidISO& e) {
            EXPECT_NE(std::string(e.what()).find(damage.reason), std::string::npos) << e.what();
        }
        return;
    }
    ASSERT_NO_THROW(image.open(iso));
    ASSERT_TRUE(image.has_udf());
    ASSERT_EQ(image.udf_loss_count(), 1u);
    EXPECT_EQ(image.udf_losses()[0].path, damage.lost);
    EXPECT_NE(image.udf_losses()[0].reason.find(damage.reason), std::string::npos) << image.udf_losses()[0].reason;
    auto expected = source_tree(src);
    for (const std::string& gone : damage.gone)
        std::erase_if(expected, [&](const auto& entry) { return entry.first.rfind(gone, 0) == 0; });
    EXPECT_EQ(walk(image, PathKind::udf_path), expected);
}

INSTANTIATE_TEST_SUITE_P(Kinds, DamagedUdf, ::testing::ValuesIn(damages),
                         [](const ::testing::TestParamInfo<Damage>& damage) { return std::string(damage.param.kind); });

} // namespace
