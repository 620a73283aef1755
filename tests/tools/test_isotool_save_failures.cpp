// A save onto a disk without room for the image: told at once, in plain words, and nothing written;
// a disk that fills up while the image is written is named as the target's, never through a part
// file. Each on a tmpfs of 1 MiB in a private mount namespace of the test's own, for `isotool
// build` (the library's own write) and `isotool copy` (the window's save).
#include <gtest/gtest.h>

#include "PrivateMounts.h"

using namespace tooltest;

namespace {

class SaveFailures : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!have_private_mounts())
            GTEST_SKIP() << "no private mount namespace here";
        fs::create_directories(out);
    }

    // isotool `args` after a tmpfs of 1 MiB is mounted on `out` and `prepare` (shell) has run,
    // with `env` set; keeps its standard error in err.txt and what `out` then holds in copy/.
    int save_after(const std::string& prepare, const std::string& args, const std::string& env = "")
    {
        return in_private_mounts("mount -t tmpfs -o size=1m none " + q(out) + " && " + prepare + "; " + env + " " +
                                 shell_quote(TV_ISOTOOL) + " " + args + " 2>" + q(t / "err.txt") + "; s=$?; cp -a " +
                                 q(out) + " " + q(t / "copy") + "; exit $s");
    }

    std::string err() const { return read_file(t / "err.txt"); }
    std::vector<std::string> left() const
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(t / "copy"))
            names.push_back(entry.path().filename().string());
        return names;
    }

    TempDir t;
    const fs::path src = t / "src", out = t / "out";
};

// Bytes of a zisofs2 image whose one file (200,000 zeros) says it holds `size` bytes.
std::string image_declaring(const fs::path& dir, uint64_t size)
{
    write_file(dir / "zsrc" / "z.bin", std::string(200000, '\0'));
    const fs::path iso = dir / "z.iso";
    EXPECT_EQ(run("xorriso -outdev " + q(iso) + " -map " + q(dir / "zsrc") +
                  " / -zisofs version_2=on -set_filter_r --zisofs / -- -commit >/dev/null 2>&1")
                  .status,
              0);
    std::string bytes = read_file(iso);
    const size_t at = bytes.find(std::string("ZF\x10\x02PZ", 6));
    EXPECT_NE(at, std::string::npos);
    if (at != std::string::npos)
        for (int i = 0; i < 8; ++i) // the uncompressed size, little-endian
            bytes[at + 8 + i] = char((size >> (8 * i)) & 0xff);
    // The file's own header, which a reader trusts over the ZF entry, says the same size.
    const size_t header = bytes.find("\xEF\x22\x55\xA1\xBC\x1B\x95\xA0");
    EXPECT_NE(header, std::string::npos);
    if (header != std::string::npos)
        for (int i = 0; i < 8; ++i)
            bytes[header + 12 + i] = char((size >> (8 * i)) & 0xff);
    return bytes;
}

} // namespace

TEST_F(SaveFailures, BuildOfAHugeSparseFileIsRefusedBeforeAnyByte)
{
    write_file(src / "a.txt", "a");
    write_file(src / "big.bin", "");
    fs::resize_file(src / "big.bin", uint64_t(40) << 30); // sparse: nothing of it is stored
    EXPECT_EQ(save_after("true", "build --rock-ridge " + q(src) + " " + q(out / "x.iso")), 1);
    EXPECT_EQ(err(),
              "isotool: The saved image needs 40 GiB; the disk that holds '" + out.string() + "' has 1 MiB free.\n");
    EXPECT_TRUE(left().empty());
}

TEST_F(SaveFailures, CopyOfAHugeDeclaredFileKeepsTheTarget)
{
    if (!have_tool("xorriso"))
        GTEST_SKIP();
    write_file(t / "huge.iso", image_declaring(t.path(), uint64_t(64) << 30));
    EXPECT_EQ(save_after("printf old >" + q(out / "t.iso"), "copy " + q(t / "huge.iso") + " " + q(out / "t.iso")), 1);
    // The target's 4 KiB page is in use: it gives its room back only once the new image is whole.
    EXPECT_EQ(err(), "isotool: Failed to create ISO image: The saved image needs 64 GiB; the disk that holds '" +
                         out.string() + "' has 1020 KiB free.\n");
    EXPECT_EQ(left(), std::vector<std::string>{"t.iso"});
    EXPECT_EQ(read_file(t / "copy" / "t.iso"), "old");
}

// The opened image stays open, and is read, until the new one is written whole: its room counts
// for nothing, though it is the file the save replaces.
TEST_F(SaveFailures, SaveOverTheOpenedImageCountsNotItsRoom)
{
    std::string noise(600 * 1024, '\0');
    for (size_t i = 0; i < noise.size(); ++i)
        noise[i] = char((i * 2654435761u) >> 13);
    write_file(src / "noise.bin", noise);
    ASSERT_EQ(isotool("build " + q(src) + " " + q(t / "in.iso")).status, 0);
    const std::string image = read_file(t / "in.iso");
    ASSERT_LT(image.size(), 1u << 20);
    EXPECT_EQ(save_after("cp " + q(t / "in.iso") + " " + q(out / "in.iso"),
                         "copy " + q(out / "in.iso") + " " + q(out / "in.iso")),
              1);
    EXPECT_NE(err().find("The saved image needs "), std::string::npos) << err();
    EXPECT_NE(err().find("; the disk that holds '" + out.string() + "' has "), std::string::npos) << err();
    EXPECT_EQ(left(), std::vector<std::string>{"in.iso"});
    EXPECT_EQ(read_file(t / "copy" / "in.iso"), image);
}

// With every disk saying it has room, the save meets the disk's end as it writes: the message names
// the target and says the disk is full, with no hint of permissions; no part file stays.
TEST_F(SaveFailures, DiskFullWhileWritingNamesTheTarget)
{
    write_file(src / "two.bin", std::string(2 << 20, 't'));
    ASSERT_EQ(isotool("build " + q(src) + " " + q(t / "two.iso")).status, 0);
    // A preloaded library comes before the sanitizers' runtime, which they allow only when told.
    const std::string roomy = "LD_PRELOAD=" + shell_quote(TV_ROOMY_STATVFS) +
                              " ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0\"";

    EXPECT_EQ(save_after("true", "build " + q(src) + " " + q(out / "x.iso"), roomy), 1);
    EXPECT_EQ(err(), "isotool: Cannot write '" + (out / "x.iso").string() + "': the disk that holds it is full.\n");
    EXPECT_TRUE(left().empty());

    fs::remove_all(t / "copy");
    EXPECT_EQ(save_after("printf old >" + q(out / "t.iso"), "copy " + q(t / "two.iso") + " " + q(out / "t.iso"), roomy),
              1);
    EXPECT_EQ(err(), "isotool: Failed to create ISO image: Cannot write '" + (out / "t.iso").string() +
                         "': the disk that holds it is full.\n");
    EXPECT_EQ(left(), std::vector<std::string>{"t.iso"});
    EXPECT_EQ(read_file(t / "copy" / "t.iso"), "old");
}
