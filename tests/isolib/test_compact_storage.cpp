// How records are stored: pooled blocks, lists that cost a pointer until filled, and Rock Ridge
// times kept in 32 bits where they fit.
#include <gtest/gtest.h>

#include <isolib/BlockPool.h>
#include <isolib/LazyVector.h>
#include <isolib/RockRidge.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <set>
#include <string>
#include <thread>
#include <vector>

using namespace isolib;

TEST(BlockPool, BlocksAreDistinctReusedAndAllReturned)
{
    pool::BlockPool p(40);
    std::vector<void*> blocks;
    for (int i = 0; i < 20000; ++i) { // several slabs
        blocks.push_back(p.allocate());
        std::memset(blocks.back(), i & 0xFF, 40);
    }
    EXPECT_EQ(std::set<void*>(blocks.begin(), blocks.end()).size(), blocks.size());
    for (std::size_t i = 0; i < blocks.size(); ++i)
        ASSERT_EQ(*static_cast<unsigned char*>(blocks[i]), i & 0xFF) << "block " << i << " was overwritten";
    void* freed = blocks[7];
    p.deallocate(freed);
    EXPECT_EQ(p.allocate(), freed) << "a freed block is handed out again";
    for (void* b : blocks)
        p.deallocate(b);
    // Once empty the pool starts over from fresh slabs, and works as before.
    void* again = p.allocate();
    std::memset(again, 0, 40);
    p.deallocate(again);
}

TEST(BlockPool, ManyThreadsAllocateAndFreeAtOnce)
{
    pool::BlockPool p(24);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&p, t] {
            std::vector<std::uint64_t*> mine;
            for (int round = 0; round < 50; ++round) {
                for (int i = 0; i < 200; ++i) {
                    auto* b = static_cast<std::uint64_t*>(p.allocate());
                    *b = std::uint64_t(t) << 32 | std::uint64_t(i);
                    mine.push_back(b);
                }
                for (std::size_t i = 0; i < mine.size(); ++i)
                    ASSERT_EQ(*mine[i], std::uint64_t(t) << 32 | i);
                for (auto* b : mine)
                    p.deallocate(b);
                mine.clear();
            }
        });
    for (auto& th : threads)
        th.join();
}

TEST(LazyVector, TakesOverVectorsCopiesDeepAndComparesByContents)
{
    LazyVector<std::string> taken(std::vector<std::string>{"a", "b"});
    ASSERT_EQ(taken.size(), 2u);
    LazyVector<std::string> copy(taken);
    taken[0] = "changed";
    taken.push_back("c");
    EXPECT_EQ(static_cast<const std::vector<std::string>&>(copy), (std::vector<std::string>{"a", "b"}));
    copy = taken;
    EXPECT_TRUE(copy == taken);
    copy.at(2) = "d";
    EXPECT_EQ(taken.at(2), "c") << "a copy shares nothing with its source";
    EXPECT_FALSE(copy == taken);

    // Never filled, or filled and emptied again: both are the empty list.
    LazyVector<std::string> never;
    LazyVector<std::string> emptied(std::vector<std::string>{"x"});
    emptied.erase(emptied.begin());
    EXPECT_TRUE(never == emptied);
    EXPECT_TRUE(never == LazyVector<std::string>(std::vector<std::string>{}));
    copy = never;
    EXPECT_TRUE(copy.empty());
}

TEST(RockRidgeTimes, EveryValueReadsBackAsSet)
{
    using T = RockRidge::Time;
    const std::int64_t cases[] = {0,
                                  -1,
                                  1'700'000'000,
                                  std::numeric_limits<std::int32_t>::max(),
                                  std::int64_t(std::numeric_limits<std::int32_t>::max()) + 1, // 2038 on
                                  std::numeric_limits<std::int32_t>::min(),
                                  std::int64_t(std::numeric_limits<std::int32_t>::min()) - 1, // before 1901
                                  4'102'444'800};                                             // 2100
    for (std::int64_t seconds : cases) {
        RockRidge rr;
        EXPECT_FALSE(rr.time(T::accessed));
        rr.set_time(T::modified, seconds);
        rr.set_time(T::changed, 12345);
        EXPECT_EQ(rr.time(T::modified), seconds);
        EXPECT_EQ(rr.time(T::changed), 12345);
        EXPECT_FALSE(rr.time(T::accessed));
        // A time set again in the other range reads back too.
        rr.set_time(T::modified, seconds == 7 ? 8 : 7);
        EXPECT_EQ(rr.time(T::modified), seconds == 7 ? 8 : 7);
        rr.set_time(T::modified, seconds);
        EXPECT_EQ(rr.time(T::modified), seconds);
    }
}
