// The formatter's conversions, flags, width and precision, and the numeric display formats.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "base/format_text.h"

namespace {

// out is passed as an array without a size; a result has to fit its 256 bytes with the terminator.
template <typename... A>
std::string Fmt(const char* format, A... args)
{
    char out[256];
    FormatText(out, format, args...);
    return out;
}

TEST(FormatText, ExamplesTable)
{
    EXPECT_EQ(Fmt("%05d", -12), "00-12");
    EXPECT_EQ(Fmt("%10.2f", 3.14159), "      3.14");
    EXPECT_EQ(Fmt("%.0f", 2.5), "3");
    EXPECT_EQ(Fmt("%.2f", -0.004), "-0.00");
    EXPECT_EQ(Fmt("%X", 255), "ff");
    EXPECT_EQ(Fmt("%3c", 'x'), "x");
    EXPECT_EQ(Fmt("%s, %-5s, %5s", "ab", "cd", "ef"), "ab, cd   ,    ef");
}

struct FormatCase {
    const char* id;
    std::string actual;
    const char* expected;
};

// Also unlike printf: the minus flag pads %s on the right but leaves %d right-aligned, + adds no
// sign, %u prints negatives, and %f without a precision shows no decimals (12.7 gives 13). In
// fix-8 the first 16 digits are kept and the rest become zeros, without rounding; infinity prints
// as NaN.
TEST(FormatText, Conversions)
{
    const FormatCase cases[] = {
        {"pct-1", Fmt("100%%"), "100%"},
        {"int-1", Fmt("%d", 0), "0"},
        {"int-2", Fmt("%i|%u|%l", -5, -6, 7), "-5|-6|7"},
        {"int-3", Fmt("%q", 42), "42"},  // unknown letters are signed decimals
        {"int-4", Fmt("%ld", 123456), "123456"},
        {"int-5", Fmt("%5d|%-5d|%+d", 42, 42, 42), "   42|   42|42"},
        {"int-6", Fmt("%d", (int64_t)-2147483648LL), "-2147483648"},
        {"hex-1", Fmt("%x", -1), "ffffffff"},
        {"hex-2", Fmt("%04x", 0xA), "000a"},
        {"star-1", Fmt("%*d", 6, 7), "     7"},
        {"star-2", Fmt("%.*f", 3, 1.0), "1.000"},
        {"str-1", Fmt("%.2s", "abcdef"), "ab"},
        {"str-2", Fmt("%05s", "ab"), "000ab"},
        {"str-3", Fmt("%s", (const char*)nullptr), ""},
        {"fix-1", Fmt("%f", 12.7), "13"},
        {"fix-2", Fmt("%.3f", 0.0005), "0.001"},
        {"fix-3", Fmt("%.2f", 0.05), "0.05"},
        {"fix-4", Fmt("%.1f", 99.96), "100.0"},
        {"fix-5", Fmt("%.2f", 1234567.891), "1234567.89"},
        {"fix-6", Fmt("%e", 3.0), "3"},
        {"fix-7", Fmt("%.0f", 0.0), "0"},
        {"fix-8", Fmt("%.2f", 123456789012345678901.0), "123456789012345600000.00"},
        {"fix-9", Fmt("%f", 1e300 * 1e300), "NaN"},
        {"fix-10", Fmt("%8.2f", -1.5), "   -1.50"},
        {"gen-1", Fmt("%.3g", 3.14159), "3.14"},
        {"mix-1", Fmt("%d %s %.1f", 1, "two", 3.0), "1 two 3.0"},
        {"miss-1", Fmt("%d-%s"), "0-"},  // missing arguments read as zero and empty
        {"end-1", Fmt("abc%"), "abc"},
    };
    for (const FormatCase& c : cases) EXPECT_EQ(c.actual, c.expected) << c.id;
}

TEST(FormatText, NeverWritesPastTheDestination)
{
    char out[8];
    std::memset(out, 'Z', sizeof out);
    int n = FormatText(out, 5, "%s", "abcdefgh");
    // Size 5 leaves room for four characters and the terminator at out[4]. The result counts what
    // was stored, not the eight characters asked for, as snprintf would.
    EXPECT_EQ(n, 4);
    EXPECT_STREQ(out, "abcd");
    EXPECT_EQ(out[5], 'Z');
}

// A comma ends the number, so 8,2 keeps only the width 8. Of the inputs that already start with a
// percent sign, %8.3f stays as it is, while %5s is replaced by %10.2f.
TEST(FormatText, NumberFormatToPrintf)
{
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"10.2", "%10.2f"}, {"8,2", "%8f"}, {"", "%f"}, {"%5s", "%10.2f"}, {"%8.3f", "%8.3f"}, {"7", "%7f"},
    };
    for (const Case& c : cases) {
        char buffer[32] = {};
        std::strcpy(buffer, c.in);
        NumberFormatToPrintf(buffer, sizeof buffer);
        EXPECT_STREQ(buffer, c.out) << c.in;
    }
}

}  // namespace
