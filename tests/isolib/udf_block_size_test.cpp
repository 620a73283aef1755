// UDF in blocks other than 2048 bytes, as mkudffs lays it out for hard disks and USB sticks (512) and
// with --blocksize=4096: found by the anchor at block 256, read in the block size it lies in.
// mkudffs writes empty volumes; add_udf_files.py puts files into them.
#include <gtest/gtest.h>

#include <isolib/PyCdlib.h>

#include "isolib/Errors.h"
#include "udf_test_support.h"

using namespace udftest;
using namespace isolib::udf;

namespace {

const std::string hello = [] {
    std::string s;
    char line[16];
    for (int i = 0; i < 120; ++i) {
        std::snprintf(line, sizeof line, "hello %04d\n", i);
        s += line;
    }
    return s;
}();

struct Layout {
    const char* name;
    const char* mkudffs_options;
    uint32_t block_size;
};

void PrintTo(const Layout& l, std::ostream* os)
{
    *os << l.name;
}

class UdfBlockSize : public ::testing::TestWithParam<Layout> {
protected:
    void SetUp() override
    {
        if (!have_tool("mkudffs"))
            GTEST_SKIP() << "mkudffs missing";
        int rc = 0;
        const std::string log = run("truncate -s 20M " + quote(img) + " && mkudffs " + GetParam().mkudffs_options +
                                        " " + quote(img) + " 2>&1",
                                    &rc);
        ASSERT_EQ(rc, 0) << log;
    }
    void add_files() const
    {
        int rc = 0;
        const std::string log = run("python3 " TV_TOOL_TESTS_DIR "/add_udf_files.py " + quote(img) + " 2>&1", &rc);
        ASSERT_EQ(rc, 0) << log;
    }
    TempDir tmp;
    fs::path img = tmp.path / "disk.img";
};

TEST_P(UdfBlockSize, EmptyVolumeOpensWithAnEmptyRoot)
{
    int rc = 0;
    EXPECT_NE(run("udfinfo " + quote(img), &rc).find("blocksize=" + std::to_string(GetParam().block_size)),
              std::string::npos);
    FileSource src(img);
    ASSERT_TRUE(has_udf(src));
    auto vol = UdfVolume::read(src);
    EXPECT_TRUE(vol->root()->is_dir());
    EXPECT_TRUE(vol->root()->children.empty());
    EXPECT_EQ(vol->logical_volume_identifier(), "LinuxUDF");

    isolib::PyCdlib iso;
    ASSERT_NO_THROW(iso.open(img));
    EXPECT_TRUE(iso.has_udf());
    EXPECT_FALSE(iso.has_iso9660());
}

TEST_P(UdfBlockSize, FilesAreReadInTheVolumesBlocks)
{
    add_files();
    FileSource src(img);
    auto vol = UdfVolume::read(src);
    ASSERT_EQ(vol->root()->children.size(), 2u);
    const auto* f = vol->find("/hello.txt");
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(same_bytes(entry_bytes(src, *f), hello));
    const auto* inner = vol->find("/dir/inner.txt");
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(entry_bytes(src, *inner), "inner file\n");

    isolib::PyCdlib iso;
    iso.open(img);
    const fs::path out = tmp.path / "hello.txt";
    iso.get_file_from_iso(out, isolib::udf_path("/hello.txt"));
    EXPECT_TRUE(same_bytes(read_file(out), hello));

    // 7z, which reads 512-byte blocks but not 4096, sees the same files.
    if (GetParam().block_size != 512 || !have_tool("7z"))
        return;
    int rc = 0;
    const std::string log = run("7z x -tudf -y -o" + quote(tmp.path / "x") + " " + quote(img) + " 2>&1", &rc);
    ASSERT_EQ(rc, 0) << log;
    EXPECT_TRUE(same_bytes(read_file(tmp.path / "x" / "hello.txt"), hello));
    EXPECT_EQ(read_file(tmp.path / "x" / "dir" / "inner.txt"), "inner file\n");
}

// A logical volume whose block size disagrees with the blocks its anchor lies in is damaged.
TEST_P(UdfBlockSize, BlockSizeOtherThanTheAnchorsIsRefused)
{
    const uint32_t bs = GetParam().block_size;
    std::string bytes = read_file(img);
    bool changed = false;
    for (size_t at = 0; at + bs <= bytes.size(); at += bs) {
        auto* d = reinterpret_cast<uint8_t*>(bytes.data() + at);
        if (get16(d) != tag_lvd || get32(d + tag::location) != at / bs)
            continue;
        put32(d + lvd::logical_block_size, 2048);
        finish_tag(d, tag_lvd, static_cast<uint32_t>(at / bs), get16(d + tag::crc_length) + tag::size);
        changed = true;
    }
    ASSERT_TRUE(changed);
    std::ofstream(img, std::ios::binary | std::ios::trunc) << bytes;
    FileSource src(img);
    try {
        UdfVolume::read(src);
        ADD_FAILURE() << "read";
    } catch (const isolib::PyCdlibInvalidISO& e) {
        EXPECT_NE(std::string(e.what()).find("differs from the " + std::to_string(bs) + "-byte blocks"),
                  std::string::npos)
            << e.what();
    }
}

INSTANTIATE_TEST_SUITE_P(Mkudffs, UdfBlockSize,
                         ::testing::Values(Layout{"hard_disk_512", "--media-type=hd", 512},
                                           Layout{"blocks_of_4096", "--blocksize=4096", 4096}),
                         [](const ::testing::TestParamInfo<Layout>& layout) { return std::string(layout.param.name); });

} // namespace
