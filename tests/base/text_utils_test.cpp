// The shared text helpers.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "base/text_utils.h"

namespace {

// Uses the returned pointer, not buffer, because an operation that trims on the left may return a
// place further into the text. Inputs must fit 64 bytes with their terminator.
std::string Apply(char* (*op)(char*), const char* in)
{
    char buffer[64];
    std::strcpy(buffer, in);
    return op(buffer);
}

TEST(TextUtils, Trimming)
{
    struct Case {
        const char* id;
        char* (*op)(char*);
        const char* in;
        const char* out;
    } cases[] = {
        {"tr-1", TrimRight, "ab  \t\n", "ab"},
        {"tr-2", TrimRight, " \t ", ""},
        {"tr-3", TrimRight, "x\xc3\xa9", "x\xc3\xa9"},  // bytes from 0x80 count as characters
        {"tr-4", TrimRight, "", ""},
        {"tl-1", TrimLeft, "  ab ", "ab "},
        {"tl-2", TrimLeft, "\tab", "\tab"},  // only spaces are removed on the left
        {"tb-1", TrimBoth, "  a b  ", "a b"},
        {"up-1", ToUpperText, "aBc1", "ABC1"},
        {"lo-1", ToLowerText, "AbC1", "abc1"},
        {"pt-1", RemoveTrailingPoint, "12.", "12"},
        {"pt-2", RemoveTrailingPoint, "12.5", "12.5"},
    };
    for (const Case& c : cases) EXPECT_EQ(Apply(c.op, c.in), c.out) << c.id;
}

TEST(TextUtils, NumbersAndSearch)
{
    // A space after the sign is accepted and empty text counts as a number, so a caller that needs
    // a digit has to rule out empty text itself.
    EXPECT_EQ(IsNumericText("- 12.5"), 1);
    EXPECT_EQ(IsNumericText("1.2.3"), 0);
    EXPECT_EQ(IsNumericText("12a"), 0);
    EXPECT_EQ(IsNumericText(""), 1);
    EXPECT_EQ(HexDigitValue('f'), 15);
    EXPECT_EQ(HexDigitValue('G'), 0);
    // The z adds no digit to the hex value, but the x in the binary text counts as a zero digit:
    // 1, 0, 0, 1 gives 9.
    EXPECT_EQ(ParseHex("1aFz"), 0x1AFu);
    EXPECT_EQ(ParseBinary("1x01"), 0b1001u);
    const char* cursor = "a7f";
    EXPECT_EQ(ParseHexByte(&cursor), 0xA7);
    EXPECT_STREQ(cursor, "f");
    EXPECT_DOUBLE_EQ(TextToReal("3.25"), 3.25);
    EXPECT_DOUBLE_EQ(TextToReal("12345678901234567890123"), 1234567890123456789.0);  // 19 characters read
    const char* hay = "Hello World";
    EXPECT_EQ(FindNoCase(hay, "WORLD"), hay + 6);
    EXPECT_EQ(FindNoCase(hay, "xyz"), nullptr);
    char small[4];
    // Three characters and the terminator fill small; the result is the count stored, not the
    // source length of 6.
    EXPECT_EQ(CopyText(small, sizeof small, "abcdef"), 3);
    EXPECT_STREQ(small, "abc");
}

}  // namespace
