#include <gtest/gtest.h>

#include "Utf8.h"

TEST(Utf8, StrictDecodingRejectsMalformedInput)
{
    for (const std::string bad :
         {"\xC0\xAF", "\xE0\x80\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xE2\x82", "\x80", "\xFF"}) {
        EXPECT_FALSE(utf8::is_valid(bad));
        EXPECT_THROW(utf8::decode(bad), std::invalid_argument);
    }
    EXPECT_EQ(utf8::decode("aж日😀").size(), 4u);
    EXPECT_EQ(utf8::encode(utf8::decode("aж日😀")), "aж日😀");
}

TEST(Utf8, Utf16BigEndianBothWays)
{
    EXPECT_EQ(utf8::from_utf16be(std::string("\0A\x04\x36", 4)), "Aж");
    EXPECT_EQ(utf8::from_utf16be(std::string("\xD8\x3D\xDE\x00", 4)), "😀");
    EXPECT_EQ(utf8::to_utf16be("😀"), std::string("\xD8\x3D\xDE\x00", 4));
    EXPECT_THROW(utf8::from_utf16be(std::string("\0", 1)), std::invalid_argument);          // odd length
    EXPECT_THROW(utf8::from_utf16be(std::string("\xD8\x3D", 2)), std::invalid_argument);    // lone high surrogate
    EXPECT_THROW(utf8::from_utf16be(std::string("\xDE\x00\0A", 4)), std::invalid_argument); // lone low surrogate
}

TEST(Utf8, UpperCaseOfSeveralScripts)
{
    EXPECT_EQ(utf8::encode(utf8::to_upper(utf8::decode("abcäöüßÿ"))), "ABCÄÖÜßŸ");
    EXPECT_EQ(utf8::encode(utf8::to_upper(utf8::decode("ёжтхт"))), "ЁЖТХТ");
    EXPECT_EQ(utf8::encode(utf8::to_upper(utf8::decode("αβγάς"))), "ΑΒΓΆΣ");
    EXPECT_EQ(utf8::encode(utf8::to_upper(utf8::decode("łńž"))), "ŁŃŽ");
    EXPECT_EQ(utf8::encode(utf8::to_upper(utf8::decode("日本"))), "日本");
}

TEST(Utf8, CutAtBoundary)
{
    EXPECT_EQ(utf8::cut_at_boundary("abc", 5), "abc");
    EXPECT_EQ(utf8::cut_at_boundary("abé", 3), "ab");
    EXPECT_EQ(utf8::cut_at_boundary("ab日", 4), "ab");
    EXPECT_EQ(utf8::cut_at_boundary("ab日", 5), "ab日");
    EXPECT_EQ(utf8::cut_at_boundary("😀", 3), "");
}
