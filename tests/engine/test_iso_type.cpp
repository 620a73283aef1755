/*
 * Pins the fixed texts of ISOType and the way ISOHandler turns a list of its members into flags.
 * Descriptions are looked up through one static call that also accepts values which are no member
 * and answers those with a common fallback text. The last test passes lists to set_iso_formats and
 * reads the outcome both from the handler and from its info record, which must agree.
 */
#include <gtest/gtest.h>

#include <vector>

#include "ISOHandler.h"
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
    // Even a text equal to a member's own value, such as "udf", is not converted to that member.
    EXPECT_EQ(ISOType::get_description("udf"), "Unknown Format");
    EXPECT_EQ(ISOType::get_description(std::string("joliet")), "Unknown Format");
    EXPECT_EQ(ISOType::get_description(3), "Unknown Format");
    EXPECT_EQ(ISOType::get_description(), "Unknown Format");
}

TEST(ISOType, MembersAreDistinctAndCarryTheirValueTexts)
{
    const std::vector<ISOType> all{ISOType::ISO9660, ISOType::JOLIET, ISOType::ROCK_RIDGE, ISOType::UDF,
                                   ISOType::HYBRID};
    // Runs parallel to the list above: entry i here is the value text of member i there.
    const char* values[] = {"iso9660", "joliet", "rock_ridge", "udf", "hybrid"};
    for (std::size_t i = 0; i < all.size(); ++i) {
        EXPECT_EQ(all[i].value(), values[i]);
        // Compares each member with all five, itself included, so equality must hold on the
        // diagonal and nowhere else.
        for (std::size_t j = 0; j < all.size(); ++j)
            EXPECT_EQ(all[i] == all[j], i == j);
    }
}

// The handler reads a format list for membership only: order and repeats change nothing.
TEST(ISOType, OnlyMembershipCounts)
{
    struct Row {
        std::vector<ISOType> formats;
        bool joliet, rock_ridge, udf;
    };
    const Row rows[] = {
        {{ISOType::ISO9660}, false, false, false},
        {{ISOType::JOLIET, ISOType::ISO9660, ISOType::JOLIET}, true, false, false},
        {{ISOType::UDF, ISOType::ROCK_RIDGE, ISOType::ISO9660, ISOType::UDF}, false, true, true},
        {{ISOType::ROCK_RIDGE, ISOType::UDF, ISOType::JOLIET, ISOType::ISO9660}, true, true, true},
    };
    for (const Row& row : rows) {
        // A new handler for each row keeps the flags of one row from hiding a mistake in the next.
        ISOHandler handler;
        handler.set_iso_formats(row.formats);
        EXPECT_EQ(handler.has_joliet, row.joliet);
        EXPECT_EQ(handler.has_rr, row.rock_ridge);
        EXPECT_EQ(handler.has_udf, row.udf);
        EXPECT_EQ(handler.get_iso_info().has_joliet, row.joliet);
        EXPECT_EQ(handler.get_iso_info().has_rock_ridge, row.rock_ridge);
        EXPECT_EQ(handler.get_iso_info().has_udf, row.udf);
    }
}
