// The sizes a save that cannot fit is told in, and the full disk told apart from other write
// failures, so that the writer can name the image rather than its part file.
#include <gtest/gtest.h>

#include <filesystem>

#include "../../isolib/src/WriteRoom.h"
#include "isolib/Errors.h"
#include "isolib/FileStream.h"

using namespace isolib;

TEST(WriteRoom, SizesAreRoundedToThreeFiguresAtMost)
{
    const struct {
        uint64_t bytes;
        const char* text;
    } rows[] = {
        {0, "0 bytes"},
        {1, "1 byte"},
        {1023, "1023 bytes"},
        {1024, "1 KiB"},
        {1536, "1.5 KiB"},
        {1020 * 1024, "1020 KiB"},
        {uint64_t(1) << 20, "1 MiB"},
        {(uint64_t(10) << 20) - 1, "10 MiB"},    // 9.99...: one decimal rounds it to 10
        {uint64_t(99.6 * (1 << 20)), "100 MiB"}, // whole units above 10
        {(uint64_t(40) << 30) + (64 << 20), "40 GiB"},
        {uint64_t(71.4 * (uint64_t(1) << 30)), "71 GiB"},
        {uint64_t(1) << 44, "16 TiB"},
        {~uint64_t(0), "16 EiB"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(size_text(row.bytes), row.text) << row.bytes;
}

TEST(WriteRoom, RoomEnoughOrUnknownSaysNothing)
{
    EXPECT_NO_THROW(check_room(std::filesystem::temp_directory_path(), 0));
    EXPECT_NO_THROW(check_room("/no such folder here", ~uint64_t(0)));
    try {
        check_room(std::filesystem::temp_directory_path(), ~uint64_t(0));
        FAIL() << "no disk holds 16 EiB";
    } catch (const PyCdlibDiskFull& full) {
        EXPECT_EQ(full.needed, ~uint64_t(0));
        EXPECT_LT(full.available, full.needed);
        EXPECT_EQ(std::string(full.what())
                      .rfind("The saved image needs 16 EiB; the disk that holds '" +
                                 std::filesystem::temp_directory_path().string() + "' has ",
                             0),
                  0u)
            << full.what();
    }
}

TEST(WriteRoom, WriteToAFullDiskIsToldApart)
{
    if (!std::filesystem::exists("/dev/full"))
        GTEST_SKIP();
    FileStream out("/dev/full", FileStream::Mode::write_truncate);
    const std::string block(4096, 'x');
    out.write(block.data(), block.size());
    EXPECT_THROW(out.flush(), PyCdlibDiskFull);
    const std::string big(2 << 20, 'x'); // past the buffer: written at once
    EXPECT_THROW(out.write(big.data(), big.size()), PyCdlibDiskFull);
}
