// The text and number operations behind the string, number and date builtins, as tables of cases.
// The builtins themselves (argument reading, result buffers, variables) are covered by the script
// cases in tests/script/cases/builtin_*.bas.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "script/number_builtins.h"
#include "script/string_builtins.h"

namespace {

// Calls the text and number functions directly with plain arguments, without a script context.
// Most tests loop over a local table and attach the row's id to each check, so a failure names its
// row and the remaining rows still run. Results come back in different ways: as a return value, in
// a string, in a caller's buffer or through two output parameters. Where a function may leave its
// output alone or must overwrite it, the output is first filled with a recognisable value. The
// tests share no state and can run in any order.
TEST(TextBuiltins, FindTable)
{
    struct Case {
        const char* id;
        const char* s;
        const char* what;
        // A negative start counts as 0. A start equal to the length is still searched, so an empty
        // needle is found at 3 in "abc", but a start beyond it finds nothing. Only the value 1 for
        // last selects the last match; 2 behaves like 0.
        int32_t start, last;
        // Offset from the beginning of the whole text, not from start: searching "a,b,a" from 1
        // gives 4. No match is -1.
        int32_t expected;
    } cases[] = {
        {"find-1 first match", "a,b,a", "a", 0, 0, 0},
        {"find-2 last match wins", "a,b,a", "a", 0, 1, 4},
        {"find-3 not found", "a,b,a", "c", 0, 0, -1},
        {"find-4 from a start", "a,b,a", "a", 1, 0, 4},
        {"find-5 start below 0 counts as 0", "abc", "a", -5, 0, 0},
        {"find-6 start at the length", "abc", "a", 3, 0, -1},
        {"find-7 start beyond the length", "abc", "", 100, 0, -1},
        {"find-8 large start", "abc", "c", 2147483647, 1, -1},
        {"find-9 empty text searched at the end", "abc", "", 3, 0, 3},
        {"find-10 last of an empty needle is the end", "abc", "", 0, 1, 3},
        {"find-11 overlapping last", "aaaa", "aa", 0, 1, 2},
        {"find-12 last other than 1 is a plain search", "a,b,a", "a", 0, 2, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(FindText(c.s, c.what, c.start, c.last), c.expected) << c.id;
}

TEST(TextBuiltins, ReplaceAndCountTable)
{
    struct Case {
        const char* id;
        const char* s;
        const char* find;
        const char* with;
        const char* expected;  // null: nothing replaced
        int32_t count;         // occurrences counted with overlaps
    } cases[] = {
        {"repl-1 overlapping count, one replacement", "aaa", "aa", "b", "ba", 2},
        {"repl-2 every occurrence", "a.b.c", ".", "--", "a--b--c", 2},
        {"repl-3 the inserted text is not scanned again", "ab", "a", "aa", "aab", 1},
        {"repl-4 shrinking", "xxhixx", "xx", "", "hi", 2},
        {"repl-5 no match", "abc", "z", "y", nullptr, 0},
        {"repl-6 empty find changes nothing", "abc", "", "y", nullptr, 0},
        {"repl-7 match at both ends", "abca", "a", "A", "AbcA", 2},
        {"repl-8 whole text", "abc", "abc", "", "", 1},
    };
    for (const Case& c : cases) {
        // The preset text shows that a call which replaces nothing leaves the output string as it
        // was.
        std::string out = "untouched";
        int replaced = ReplaceAll(c.s, c.find, c.with, &out);
        // The return value is a flag, not a count: "a.b.c" has two replacements and still gives 1.
        // An empty expected text differs from null, so replacing all of "abc" with nothing counts
        // as replaced.
        EXPECT_EQ(replaced, c.expected ? 1 : 0) << c.id;
        EXPECT_EQ(out, c.expected ? c.expected : "untouched") << c.id;
        // Counting moves on by one character, replacing by the whole match. In "aaa" the text "aa"
        // is counted at 0 and 1, but replaced only at 0, which leaves "ba". The limit is far above
        // any count in the table.
        EXPECT_EQ(CountOverlapping(c.s, c.find, 1000000), c.count) << c.id;
    }
    // The text holds 5000 matches, so the result shows that counting stops at the limit.
    EXPECT_EQ(CountOverlapping(std::string(5000, 'a'), "a", 1000), 1000);
}

TEST(TextBuiltins, ReplaceInPlaceWhenTheTextDoesNotGrow)
{
    struct Case {
        const char* id;
        const char* s;
        const char* find;
        const char* with;
        const char* expected;
    } cases[] = {
        {"place-1 same length", "abab", "ab", "xy", "xyxy"},
        {"place-2 shorter", "xxhixxyxx", "xx", "-", "-hi-y-"},
        {"place-3 removed", "aXbXXc", "X", "", "abc"},
        {"place-4 overlapping text", "aaaaa", "aa", "b", "bba"},
    };
    for (const Case& c : cases) {
        std::string buffer = c.s;
        // Source and destination are the same memory. This works only while the replacement is no
        // longer than the text it replaces, because the write position then never passes the read
        // position: in "aaaaa", two matches read 4 characters and write 2.
        size_t length = WriteReplaced(buffer, c.find, c.with, buffer.data());
        // The returned length marks the end of the result; the string object itself still has its
        // old size.
        EXPECT_EQ(std::string(buffer.c_str(), length), c.expected) << c.id;
        EXPECT_EQ(CountReplacements(c.s, c.find) > 0, true) << c.id;
    }
}

TEST(TextBuiltins, ReplaceLongTextInOnePass)
{
    std::string text;
    // Builds 40000 characters with 20000 matches. Each "ab" becomes "axyz", so the result has
    // 80000.
    for (int k = 0; k < 20000; k++) text += "ab";
    std::string out;
    ASSERT_EQ(ReplaceAll(text, "b", "xyz", &out), 1);
    EXPECT_EQ(out.size(), 20000u * 4);
    EXPECT_EQ(out.substr(0, 8), "axyzaxyz");
}

TEST(TextBuiltins, MidTable)
{
    struct Case {
        const char* id;
        int32_t length, start, count;
        // Offset of the first character kept and the number kept. A start equal to the length
        // gives an empty range at the end, while one beyond it falls back to 0. With length 6,
        // start 4 and count 10, only 6 - 4 = 2 remain.
        int32_t from, kept;
    } cases[] = {
        {"mid-1 inside", 6, 2, 3, 2, 3},
        {"mid-2 negative start counts as 0", 6, -1, 2, 0, 2},
        {"mid-3 start beyond the length counts as 0", 6, 7, 2, 0, 2},
        {"mid-4 start at the length is empty", 6, 6, 2, 6, 0},
        {"mid-5 count cut at the end", 6, 4, 10, 4, 2},
        {"mid-6 negative count", 6, 1, -3, 1, 0},
        {"mid-7 huge count", 6, 0, 2147483647, 0, 6},
    };
    for (const Case& c : cases) {
        // No row expects -1, so an output parameter that is never written shows up as a failure.
        int32_t from = -1, kept = -1;
        MidRange(c.length, c.start, c.count, &from, &kept);
        EXPECT_EQ(from, c.from) << c.id;
        EXPECT_EQ(kept, c.kept) << c.id;
    }
}

TEST(TextBuiltins, TextToIntegerTable)
{
    struct Case {
        const char* id;
        const char* text;
        // Decimal text is clamped to the 32-bit range, whereas eight hexadecimal digits are taken
        // as the bit pattern, so "&HFFFFFFFF" is -1. The smallest value is written as a
        // subtraction because 2147483648 does not fit an int literal.
        int32_t expected;
    } cases[] = {
        {"atol-1 decimal", "123abc", 123},
        {"atol-2 blanks and sign", "  -42", -42},
        {"atol-3 hexadecimal", "&HFF", 255},
        {"atol-4 lower-case hexadecimal", "&hff", 255},
        {"atol-5 all bits", "&HFFFFFFFF", -1},
        {"atol-6 binary", "&B101", 5},
        {"atol-7 not a number", "abc", 0},
        {"atol-8 too large saturates", "99999999999", 2147483647},
        {"atol-9 too small saturates", "-99999999999", -2147483647 - 1},
    };
    for (const Case& c : cases) EXPECT_EQ(TextToInteger(c.text), c.expected) << c.id;
}

TEST(TextBuiltins, FormatTable)
{
    struct Case {
        const char* id;
        const char* fmt;
        // Times and dates arrive as packed decimal digits: 93005 splits into 9, 30 and 5. A huge
        // negative time is first clamped to -2147483648 and then split the same way, which gives
        // -214748, -36 and -48.
        double n;
        const char* expected;
    } cases[] = {
        {"fmt-1 time", "time", 93005, "09:30:05"},
        {"fmt-2 time in capitals", "TIME", 235959, "23:59:59"},
        {"fmt-3 date 0", "date0", 20050730, "07/30/2005"},
        {"fmt-4 date 1", "date1", 20050730, "30/07/2005"},
        {"fmt-5 date 2", "date2", 20050730, "Jul 30, 2005"},
        {"fmt-6 date 3", "date3", 20050203, "February 03, 2005"},
        {"fmt-7 date 4", "date4", 20050730, "Sat, Jul 30, 2005"},
        {"fmt-8 date 5", "date5", 20050730, "Saturday, July 30, 2005"},
        {"fmt-9 date 5 on a Friday", "Date5", 20050729, "Friday, July 29, 2005"},
        {"fmt-10 date 6", "date6", 20050730, "30 Jul 2005"},
        {"fmt-11 date 7", "date7", 20051225, "25 December 2005"},
        {"fmt-12 month 13 is empty", "date0", 20051330, ""},
        {"fmt-13 month 0 is empty", "date3", 20050030, ""},
        {"fmt-14 other digit keeps the pattern", "date9", 20050730, "date9"},
        {"fmt-15 hexadecimal", "x", 255, "ff"},
        {"fmt-16 hexadecimal, second character", "0x", 4096.7, "1000"},
        {"fmt-17 number pattern", "8.3", 3.14159, "   3.142"},
        {"fmt-18 printf pattern", "%.1f", 2.26, "2.3"},
        {"fmt-19 pattern with s", "%s", 3.14159, "      3.14"},
        {"fmt-20 huge value saturates in hexadecimal", "x", 1e300, "7fffffff"},
        {"fmt-21 huge time saturates", "time", -1e300, "-214748:-36:-48"},
        {"fmt-22 a comma ends the pattern", "8,2", 3.5, "       4"},
    };
    for (const Case& c : cases) {
        // Starts with text so that the rows expecting an empty result prove that the buffer is
        // really written.
        char out[1100] = "junk";
        FormatValueText(c.fmt, c.n, out, (int)sizeof out);
        EXPECT_STREQ(out, c.expected) << c.id;
    }
}

TEST(TextBuiltins, NamesAreSpelledOut)
{
    const char* longMonths[] = {"January", "February", "March",     "April",   "May",      "June",
                                "July",    "August",   "September", "October", "November", "December"};
    // Months are numbered from 1 and the array from 0, hence the shift by one.
    for (int m = 1; m <= 12; m++) EXPECT_STREQ(MonthName(m, 1), longMonths[m - 1]);
    EXPECT_STREQ(WeekdayName(5, 1), "Friday");
    EXPECT_STREQ(WeekdayName(5, 0), "Fri");
    EXPECT_STREQ(MonthName(13, 1), "");
}

TEST(NumberBuiltins, ArithmeticTable)
{
    struct Case {
        const char* id;
        // Both columns are double so that integer and floating results fit one table. Every 32-bit
        // integer is exact in a double, so comparing for equality is sound. Shift counts are taken
        // modulo 32: 33 acts as 1, and -1 as 31.
        double actual, expected;
    } cases[] = {
        {"round-1 half away from zero, negative", RoundHalfAway(-2.5), -3.0},
        {"round-2 half away from zero, positive", RoundHalfAway(2.5), 3.0},
        {"round-3 below half", RoundHalfAway(2.49), 2.0},
        {"round-4 zero", RoundHalfAway(0.0), 0.0},
        {"shr-1 keeps the sign", (double)ShiftRight(-8, 1), -4},
        {"shl-1 modulo 32", (double)ShiftLeft(1, 33), 2},
        {"shl-2 into the sign bit", (double)ShiftLeft(1, 31), -2147483648.0},
        {"shl-3 negative count", (double)ShiftLeft(1, -1), -2147483648.0},
        {"shl-4 negative value", (double)ShiftLeft(-1, 4), -16},
        {"shr-2 count 32 is 0", (double)ShiftRight(-8, 32), -8},
        {"date-1 valid", (double)IsValidDate(20240229), 1},
        {"date-2 no leap day", (double)IsValidDate(20230229), 0},
        {"date-3 too short", (double)IsValidDate(2024022), 0},
        {"date-4 negative", (double)IsValidDate(-20240101), 0},
        {"date-5 too long", (double)IsValidDate(202402291), 0},
    };
    for (const Case& c : cases) EXPECT_EQ(c.actual, c.expected) << c.id;
    // Kept out of the table because NaN is not equal to itself and would fail an equality check.
    EXPECT_TRUE(std::isnan(RoundHalfAway(NAN)));
}

}  // namespace
