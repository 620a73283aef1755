#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include "ToolTestSupport.h"

using namespace tooltest;

namespace {

constexpr std::uint64_t fragment = 0xFFFFF800ULL;
constexpr std::uint64_t big_size = fragment + 300ULL * 1024 * 1024 + 12345; // two fragments

void write_at(const fs::path& p, std::uint64_t offset, const std::string& bytes)
{
    const int fd = ::open(p.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(offset)), static_cast<ssize_t>(bytes.size()));
    ::close(fd);
}

// Sparse, with marks at the start, on both sides of the fragment boundary, past the
// first UDF extent and at the end, so that a misplaced fragment shows.
void make_big_file(const fs::path& p)
{
    write_file(p, "");
    fs::resize_file(p, big_size);
    write_at(p, 0, "START-OF-FILE");
    write_at(p, (1ULL << 30) - 4, "UDF-EXTENT-EDGE");
    write_at(p, fragment - 8, "BEFORE-B");
    write_at(p, fragment, "AFTER-BOUNDARY");
    write_at(p, big_size - 11, "END-OF-FILE");
}

std::size_t count_lines_with(const std::string& text, const std::string& needle)
{
    std::size_t n = 0;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
        if (line.find(needle) != std::string::npos)
            ++n;
    return n;
}

bool same_file(const fs::path& a, const std::string& command_producing_b)
{
    return run(command_producing_b + " | cmp -s - " + q(a)).status == 0;
}

} // namespace

// The one test with a file over 4 GiB: it writes two images of about 4.3 GB.
TEST(IsotoolLargeFile, FileOver4GiBIsStoredAsFragmentsAndReadsBackWhole)
{
    TempDir tmp;
    const fs::path src = tmp / "src";
    make_big_file(src / "big.bin");
    write_file(src / "small.txt", "small");
    const fs::path img = tmp / "big.iso";

    const auto b = isotool("build --joliet --rock-ridge --udf " + q(src) + " " + q(img));
    ASSERT_EQ(b.status, 0) << b.err;

    const auto l = isotool("list " + q(img));
    ASSERT_EQ(l.status, 0) << l.err;
    EXPECT_EQ(l.out, "F /big.bin\nF /small.txt\nfiles 2 folders 0\n");

    const fs::path out = tmp / "out";
    const auto x = isotool("extract " + q(img) + " " + q(out));
    ASSERT_EQ(x.status, 0) << x.err;
    EXPECT_EQ(fs::file_size(out / "big.bin"), big_size);
    EXPECT_EQ(run("cmp -s " + q(out / "big.bin") + " " + q(src / "big.bin")).status, 0);
    fs::remove_all(out);

    if (have_tool("7z")) {
        EXPECT_TRUE(same_file(src / "big.bin", "7z e -so -tudf " + q(img) + " big.bin 2>/dev/null")) << "7z UDF";
        EXPECT_TRUE(same_file(src / "big.bin", "7z e -so -tiso " + q(img) + " big.bin 2>/dev/null")) << "7z ISO";
    }
    if (have_tool("bsdtar")) {
        EXPECT_TRUE(same_file(src / "big.bin", "bsdtar -xOf " + q(img) + " big.bin")) << "bsdtar";
    }
    if (have_tool("xorriso")) {
        const auto r = run("xorriso -indev stdio:" + q(img) + " -find / -exec lsdl -- 2>/dev/null");
        EXPECT_EQ(count_lines_with(r.out, "big.bin"), 1u) << r.out;
        EXPECT_NE(r.out.find(std::to_string(big_size)), std::string::npos) << r.out;
    }
    if (have_tool("isoinfo")) {
        // Two ISO 9660 records under one name, the first of at most one fragment.
        const auto r = run("isoinfo -l -i " + q(img) + " 2>/dev/null");
        EXPECT_EQ(count_lines_with(r.out, "BIG.BIN"), 2u) << r.out;
        EXPECT_NE(r.out.find(std::to_string(fragment)), std::string::npos) << r.out;
    }
#ifdef TV_UDFREAD_DUMP
    {
        const auto r = run(shell_quote(TV_UDFREAD_DUMP) + " " + q(img));
        EXPECT_EQ(r.status, 0) << r.out;
        EXPECT_NE(r.out.find("F /big.bin " + std::to_string(big_size) + " "), std::string::npos) << r.out;
    }
#endif
    fs::remove(img);

    // A multi-extent file that another tool wrote.
    if (!have_tool("xorriso"))
        return;
    const fs::path ximg = tmp / "xorriso_big.iso";
    xorriso_make(src, ximg, "-R -J -iso-level 3");
    const auto xl = isotool("list " + q(ximg));
    ASSERT_EQ(xl.status, 0) << xl.err;
    EXPECT_EQ(xl.out, "F /big.bin\nF /small.txt\nfiles 2 folders 0\n");
    const auto xx = isotool("extract " + q(ximg) + " " + q(out));
    ASSERT_EQ(xx.status, 0) << xx.err;
    EXPECT_EQ(run("cmp -s " + q(out / "big.bin") + " " + q(src / "big.bin")).status, 0);
    fs::remove_all(out);
    fs::remove(ximg);
}
