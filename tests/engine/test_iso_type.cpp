#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "ISOType.h"

TEST(ISOType, DescriptionsOfEveryMember)
{
    EXPECT_EQ(ISOType::get_description(ISOType::ISO9660), "Basic ISO9660 Format");
    EXPECT_EQ(ISOType::get_description(ISOType::JOLIET), "Joliet Extension");
    EXPECT_EQ(ISOType::get_description(ISOType::ROCK_RIDGE), "Rock Ridge Extension");
    EXPECT_EQ(ISOType::get_description(ISOType::UDF), "Universal Disk Format");
    EXPECT_EQ(ISOType::get_description(ISOType::HYBRID), "Hybrid Format (Multiple Formats Support)");
}

TEST(ISOType, AnythingElseIsUnknown)
{
    EXPECT_EQ(ISOType::get_description("udf"), "Unknown Format");
    EXPECT_EQ(ISOType::get_description(std::string("joliet")), "Unknown Format");
    EXPECT_EQ(ISOType::get_description(3), "Unknown Format");
    EXPECT_EQ(ISOType::get_description(), "Unknown Format");
}

TEST(ISOType, MembersAreDistinctAndCarryTheirValueTexts)
{
    const std::vector<ISOType> all{ISOType::ISO9660, ISOType::JOLIET, ISOType::ROCK_RIDGE, ISOType::UDF,
                                   ISOType::HYBRID};
    const char* values[] = {"iso9660", "joliet", "rock_ridge", "udf", "hybrid"};
    for (std::size_t i = 0; i < all.size(); ++i) {
        EXPECT_EQ(all[i].value(), values[i]);
        for (std::size_t j = 0; j < all.size(); ++j)
            EXPECT_EQ(all[i] == all[j], i == j);
    }
}

TEST(ISOType, OnlyMembershipCounts)
{
    const std::vector<ISOType> a{ISOType::JOLIET, ISOType::ISO9660, ISOType::JOLIET};
    const std::vector<ISOType> b{ISOType::ISO9660, ISOType::JOLIET};
    for (auto t : {ISOType::ISO9660, ISOType::JOLIET, ISOType::ROCK_RIDGE, ISOType::UDF})
        EXPECT_EQ(std::ranges::count(a, t) > 0, std::ranges::count(b, t) > 0);
}
