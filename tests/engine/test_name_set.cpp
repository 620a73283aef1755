/*
 * Puts NameSet through inserts, look-ups, growth and clearing. The parameterised tests run twice,
 * once with the set's default hash and once with a hash that is the same for every name, so that
 * telling names apart rests on comparing them and not on the hash. Each test builds its own set.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "NameSet.h"

namespace {

// The worst case for the table: with one hash value for all, every look-up has to pass over other
// names.
std::size_t same_hash(std::string_view)
{
    return 7;
}

std::string numbered(std::size_t i)
{
    return "FILE" + std::to_string(i) + ".DAT";
}

// Without PrintTo, googletest would show a failing parameter as raw bytes.
struct Case {
    const char* what;
    NameSet::Hash hash;
    friend void PrintTo(const Case& c, std::ostream* os) { *os << c.what; }
};

NameSet make_set(const Case& c)
{
    // A null hash selects the default constructor and is never passed on to the set.
    return c.hash ? NameSet(c.hash) : NameSet();
}

class NameSetTables : public testing::TestWithParam<Case> {};

} // namespace

// Names that share a start, differ only in length, are empty or long (past one
// length byte) must all stay apart, also when every name falls on one slot.
TEST_P(NameSetTables, KeepsNamesThatShareStartsOrSlotsApart)
{
    NameSet set = make_set(GetParam());
    // The explicit length keeps the NUL inside "A\0B"; without it the name would be "A", which is
    // already in the list.
    const std::vector<std::string> names{"",
                                         "A",
                                         "AB",
                                         "ABC",
                                         "ABC.TXT",
                                         "ABC_01.TXT",
                                         "abc",
                                         std::string("A\0B", 3),
                                         "\xC3\x84",
                                         std::string(127, 'x'),
                                         std::string(128, 'x'),
                                         std::string(300, 'x'),
                                         std::string(20000, 'y')};
    for (std::size_t i = 0; i < names.size(); ++i) {
        EXPECT_FALSE(set.contains(names[i])) << i;
        EXPECT_TRUE(set.insert(names[i])) << i;
        EXPECT_FALSE(set.insert(names[i])) << i;
        EXPECT_EQ(set.size(), i + 1);
        // After step i exactly the names 0 to i are present. At i = 2 these are "", "A" and "AB",
        // and the other ten must still count 0.
        for (std::size_t j = 0; j < names.size(); ++j)
            EXPECT_EQ(set.count(names[j]), j <= i ? 1u : 0u) << i << " " << j;
    }
    // These are near misses of stored names: "ABCD" goes on from "ABC", and \xC3 is the first byte
    // of a stored two-byte name.
    for (const char* absent : {"ABCD", "B", "AB.TXT", "\xC3"})
        EXPECT_FALSE(set.contains(absent)) << absent;
    EXPECT_FALSE(set.contains(std::string(129, 'x')));
    EXPECT_FALSE(set.contains(std::string(299, 'x')));
}

// One folder of many names goes through many table doublings; every name
// must survive each of them and nothing else may appear.
TEST_P(NameSetTables, KeepsEveryNameThroughManyRehashes)
{
    const bool colliding = GetParam().hash == &same_hash;
    // With one slot the work grows with the square of n: 600 names mean about 180000 comparisons,
    // 100000 would mean billions.
    const std::size_t n = colliding ? 600 : 100000; // one slot for all: each probe walks the run
    NameSet set = make_set(GetParam());
    for (std::size_t i = 0; i < n; ++i)
        ASSERT_TRUE(set.insert(numbered(i))) << i;
    EXPECT_EQ(set.size(), n);
    for (std::size_t i = 0; i < n; ++i)
        ASSERT_TRUE(set.contains(numbered(i))) << i;
    for (std::size_t i = n; i < n + 100; ++i)
        EXPECT_FALSE(set.contains(numbered(i))) << i;
    EXPECT_FALSE(set.insert(numbered(n / 2)));
    EXPECT_EQ(set.size(), n);
}

// The last argument makes what the ending of each test name, so it must be unique and free of
// spaces.
INSTANTIATE_TEST_SUITE_P(Hashes, NameSetTables, testing::Values(Case{"spread", nullptr}, Case{"colliding", &same_hash}),
                         [](const testing::TestParamInfo<Case>& row) { return std::string(row.param.what); });

TEST(NameSet, ClearForgetsEveryNameAndStartsAgain)
{
    NameSet set;
    for (std::size_t i = 0; i < 1000; ++i)
        set.insert(numbered(i));
    // The 1000 names have made the table grow, so clear has to empty a large table, not just a new
    // one.
    set.clear();
    EXPECT_TRUE(set.empty());
    EXPECT_FALSE(set.contains(numbered(3)));
    EXPECT_FALSE(set.contains(""));
    EXPECT_TRUE(set.insert(numbered(3)));
    EXPECT_EQ(set.size(), 1u);
}
