// What OutsideData counts past a volume: from the first to the last block that holds anything
// but zeros, past what the image's own entries cover; files laid out byte by byte.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "OutsideData.h"
#include "TestSupport.h"

using namespace testsupport;

namespace {

constexpr std::uint64_t block = 2048;

struct Data {
    std::uint64_t at;
    std::uint64_t length;
};

struct Row {
    const char* name;
    std::uint64_t file_bytes;
    std::uint64_t volume_bytes;
    std::vector<Data> data;    // runs of non-zero bytes; zeros elsewhere
    std::uint64_t covered_end; // what the entries cover; 0 for nothing
    std::uint64_t expected;
};

const Row rows[] = {
    {"zeros_only", 40 * block, 20 * block, {{0x8000 + 10, 5}}, 0, 0},
    // Padding before and after a partition is not counted; zeros inside it are.
    {"partition_between_padding", 100 * block, 20 * block, {{30 * block, 1}, {61 * block + 7, 1}}, 0, 32 * block},
    {"across_read_chunks", 1500 * block, 20 * block, {{600 * block, 1}, {1100 * block + 5, 1}}, 0, 501 * block},
    {"one_byte_counts_its_block", 40 * block, 20 * block, {{25 * block + 100, 1}}, 0, block},
    {"a_last_block_cut_short", 20 * block + 700, 20 * block, {{20 * block + 3, 1}}, 0, 700},
    // A volume size recorded too small: the entries' data past it is theirs.
    {"entries_past_a_small_volume", 60 * block, 20 * block, {{20 * block, 30 * block}}, 50 * block, 0},
    {"partition_after_entries_past_a_small_volume",
     80 * block,
     20 * block,
     {{20 * block, 30 * block}, {60 * block, 4 * block}},
     50 * block,
     4 * block},
    {"entries_ending_inside_a_block", 60 * block, 20 * block, {{20 * block, 10 * block + 5}}, 30 * block + 5, 0},
};

class OutsideDataCount : public ::testing::TestWithParam<Row> {};

TEST_P(OutsideDataCount, CountsFromTheFirstToTheLastBlockOfData)
{
    const Row& row = GetParam();
    TempDir t;
    std::string bytes(row.file_bytes, '\0');
    for (const Data& d : row.data)
        bytes.replace(d.at, d.length, d.length, '\x5a');
    const auto file = t.path() / "image";
    write_file(file, bytes);
    bool asked = false;
    const OutsideData found = OutsideData::of(file.string(), row.volume_bytes, [&] {
        asked = true;
        return row.covered_end;
    });
    EXPECT_EQ(found.bytes_past_volume, row.expected);
    // Only data past the volume costs a walk of the entries.
    EXPECT_EQ(asked, row.name != std::string("zeros_only"));
}

INSTANTIATE_TEST_SUITE_P(Layouts, OutsideDataCount, ::testing::ValuesIn(rows),
                         [](const ::testing::TestParamInfo<Row>& row_info) {
                             return std::string(row_info.param.name);
                         });

TEST(OutsideData, SystemAreaDataIsToldApart)
{
    TempDir t;
    std::string bytes(40 * block, '\0');
    bytes[5 * block] = 1;
    write_file(t.path() / "image", bytes);
    const OutsideData found = OutsideData::of((t.path() / "image").string(), 40 * block);
    EXPECT_TRUE(found.in_system_area);
    EXPECT_EQ(found.bytes_past_volume, 0u);
}

} // namespace
