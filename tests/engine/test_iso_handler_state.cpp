/*
 * Checks what an ISOHandler holds and answers without a real image being opened: its defaults, the
 * info record, the format flags, the static text and counting helpers, and its behaviour once
 * closed. Three pieces of state must be kept apart: set_iso_info merges into iso_info alone,
 * set_iso_formats writes the has_ flags and the matching record fields, and update_iso_formats
 * rebuilds the iso_formats list from the flags. No state passes from one test to the next.
 */
#include <gtest/gtest.h>

#include "ISOHandler.h"
#include "LogCapture.h"
#include "PyCdlibPatch.h"

using testsupport::LogCapture;

TEST(ISOHandlerState, FreshHandler)
{
    ISOHandler h;
    EXPECT_FALSE(h.is_opened());
    EXPECT_NE(h.iso, nullptr);
    EXPECT_NE(dynamic_cast<Patch_PyCdlib*>(h.iso.get()), nullptr); // the engine's own image object
    EXPECT_EQ(h.iso_level, 4);
    EXPECT_EQ(h.naming_handler.level, 4);
    EXPECT_TRUE(h.has_iso9660);
    EXPECT_FALSE(h.has_joliet || h.has_rr || h.has_udf);
    EXPECT_EQ(h.iso_formats, std::vector<ISOType>{ISOType::ISO9660});
    EXPECT_EQ(h.iso_info, IsoInfo{});
    // Comparing addresses proves that the getter returns the member itself and not a copy, so
    // later changes show through it.
    EXPECT_EQ(&h.get_iso_info(), &h.iso_info);
}

TEST(ISOHandlerState, IsoInfoKeysInOrderWithDefaults)
{
    const IsoInfo info;
    const auto items = info.items();
    // ASSERT ends the test on a wrong count, before the loop below indexes items by position.
    ASSERT_EQ(items.size(), 12u);
    const auto keys = IsoInfo::keys();
    for (std::size_t i = 0; i < keys.size(); ++i)
        EXPECT_EQ(items[i].first, keys[i]);
    EXPECT_EQ(keys.front(), "volume_identifier");
    EXPECT_EQ(keys.back(), "logical_block_size");
    // std::get throws when the variant holds another type, so these lines check the stored type
    // along with the value.
    EXPECT_EQ(std::get<bool>(*info.get("has_iso9660")), true);
    EXPECT_EQ(std::get<std::int64_t>(*info.get("logical_block_size")), 2048);
    EXPECT_EQ(std::get<std::int64_t>(*info.get("space_size")), 0);
    EXPECT_FALSE(info.get("no_such_key"));
}

TEST(ISOHandlerState, SetIsoInfoMergesAndAddsUnknownKeysAtTheEnd)
{
    ISOHandler h;
    h.set_iso_info(IsoInfoUpdate{{"volume_identifier", std::string("DISC1")}});
    EXPECT_EQ(h.iso_info.volume_identifier, "DISC1");
    // A default record with one field changed: equality shows that the merge left every other key
    // alone.
    IsoInfo expected;
    expected.volume_identifier = "DISC1";
    EXPECT_EQ(h.iso_info, expected);

    h.set_iso_info(IsoInfoUpdate{{"custom", std::int64_t{7}}, {"has_joliet", true}});
    EXPECT_TRUE(h.iso_info.has_joliet);
    EXPECT_FALSE(h.has_joliet); // flags follow only set_iso_formats
    const auto items = h.iso_info.items();
    EXPECT_EQ(items.back().first, "custom");
    // A known key refuses a value of the wrong type, while an unknown key such as "custom" is
    // taken as it comes.
    EXPECT_THROW(h.set_iso_info(IsoInfoUpdate{{"space_size", std::string("x")}}), std::invalid_argument);

    // The save operation hands the whole record back.
    ISOHandler other;
    other.set_iso_info(h.iso_info);
    EXPECT_EQ(other.iso_info, h.iso_info);
}

TEST(ISOHandlerState, FormatsSetTheFlagsAndRebuildInFixedOrder)
{
    ISOHandler h;
    h.set_iso_formats({ISOType::ISO9660, ISOType::UDF});
    EXPECT_FALSE(h.has_joliet);
    EXPECT_FALSE(h.has_rr);
    EXPECT_TRUE(h.has_udf);
    EXPECT_TRUE(h.iso_info.has_udf);
    EXPECT_FALSE(h.iso_info.has_joliet || h.iso_info.has_rock_ridge);
    // The list passed in had ISO9660 first. The rebuilt one has UDF first, since it follows a
    // fixed order and not the caller's.
    h.update_iso_formats();
    EXPECT_EQ(h.iso_formats, (std::vector<ISOType>{ISOType::UDF, ISOType::ISO9660}));

    // ISO9660 is absent here and JOLIET comes twice: the base format stays on all the same, and
    // the rebuilt list names each format once.
    h.set_iso_formats({ISOType::ROCK_RIDGE, ISOType::JOLIET, ISOType::JOLIET, ISOType::UDF});
    EXPECT_TRUE(h.has_joliet && h.has_rr && h.has_udf);
    EXPECT_TRUE(h.has_iso9660);
    h.update_iso_formats();
    EXPECT_EQ(h.iso_formats,
              (std::vector<ISOType>{ISOType::JOLIET, ISOType::UDF, ISOType::ROCK_RIDGE, ISOType::ISO9660}));

    h.set_iso_formats({});
    EXPECT_FALSE(h.has_joliet || h.has_rr || h.has_udf);
    EXPECT_TRUE(h.iso_info.has_iso9660);
}

TEST(ISOHandlerState, PadIdentifier)
{
    EXPECT_EQ(ISOHandler::_pad_identifier("DISC1", 32), "DISC1" + std::string(27, ' '));
    EXPECT_EQ(ISOHandler::_pad_identifier("ACME", 128), "ACME" + std::string(124, ' '));
    EXPECT_EQ(ISOHandler::_pad_identifier(std::string(32, 'V'), 32), std::string(32, 'V'));
    EXPECT_EQ(ISOHandler::_pad_identifier(std::string(33, 'V'), 32), std::string(32, 'V'));
}

// Regression: a cut inside a multi-byte character wrote a broken UTF-8 sequence.
TEST(ISOHandlerState, PadIdentifierNeverSplitsACharacter)
{
    // A plain cut at 32 would keep the first byte of é alone. The whole character goes instead,
    // leaving 31 bytes and one space of padding.
    const std::string text = std::string(31, 'A') + "é"; // 33 bytes, é at bytes 31-32
    EXPECT_EQ(ISOHandler::_pad_identifier(text, 32), std::string(31, 'A') + " ");
    // Ten characters fill 30 bytes and an eleventh would need 33, so two spaces make up the 32.
    const std::string cjk = "日本語のディスク名前です"; // 3 bytes each
    const std::string padded = ISOHandler::_pad_identifier(cjk, 32);
    EXPECT_EQ(padded.size(), 32u);
    EXPECT_EQ(padded.substr(0, 30), cjk.substr(0, 30));
    EXPECT_EQ(padded.substr(30), "  ");
}

TEST(ISOHandlerState, SafeDecodeTrimsUnicodeSpaceButKeepsNul)
{
    EXPECT_EQ(ISOHandler::_safe_decode("  DISC1   "), "DISC1");
    EXPECT_EQ(ISOHandler::_safe_decode("\t\nA B\r\n"), "A B");
    // The bytes are a no-break space (U+00A0) before the X and an ideographic space (U+3000) after
    // it.
    EXPECT_EQ(ISOHandler::_safe_decode("\xC2\xA0X\xE3\x80\x80"), "X");
    // The explicit length 4 is needed: built from the literal alone, the string would end at the
    // first NUL.
    EXPECT_EQ(ISOHandler::_safe_decode(std::string("ID\0\0", 4)), std::string("ID\0\0", 4));
    // Neither byte can occur in UTF-8; such bytes are dropped and not replaced by a marker.
    EXPECT_EQ(ISOHandler::_safe_decode("\xFF\xFE"), "");
    EXPECT_EQ(ISOHandler::_safe_decode(""), "");
}

TEST(ISOHandlerState, CountItems)
{
    const IsoListingNode a("/", "A", false);
    const IsoListingNode b("/D/", "B", false);
    const IsoListingNode e("/D/", "E", true);
    const IsoListingNode d("/", "D", true, {b, e});
    // The count goes down into children: A and B are the files, D and the empty E the folders.
    EXPECT_EQ(ISOHandler::_count_items({a, d}), (std::pair<std::size_t, std::size_t>{2, 2}));
    EXPECT_EQ(ISOHandler::_count_items({}), (std::pair<std::size_t, std::size_t>{0, 0}));
}

TEST(ISOHandlerState, CloseTwiceAndWhatAClosedHandlerDoes)
{
    ISOHandler h;
    h.close();
    EXPECT_EQ(h.iso, nullptr);
    EXPECT_FALSE(h.is_opened());
    // The second close meets a null iso and must do nothing. From then on the handler cannot be
    // used again: open_iso throws.
    h.close();
    EXPECT_EQ(h.load_iso_info(), nullptr);
    EXPECT_THROW(h.open_iso("/nonexistent.iso"), std::runtime_error);
}

TEST(ISOHandlerState, SaveIsoWithoutOutputPathLogsAndLeavesTheImageAlone)
{
    LogCapture log;
    ISOHandler h;
    SaveTreeNode root;
    // A try block is used because the message is compared as well as the type; FAIL covers the
    // case that nothing is thrown.
    try {
        h.save_iso("", root);
        FAIL() << "no error";
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "Invalid output file path");
    }
    EXPECT_FALSE(h.is_opened());
    EXPECT_EQ(LogCapture::count(log.since_mark(), "ISOHandler - ERROR - Failed to save ISO: Invalid output file path"),
              1u);
}
