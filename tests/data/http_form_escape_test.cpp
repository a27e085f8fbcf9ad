// Form-value escaping of request bodies and submissions: the fixed escapes, control bytes that
// must never reach a request raw, the round trip, and bounded output.
#include <gtest/gtest.h>

#include <cstring>

#include "data/form_escape.h"

namespace {

// Both tables use this type in opposite directions: for kEscapeCases `in` is plain text and `out`
// its escaped form, for kUnescapeCases `in` is the escaped text.
struct EscapeCase {
    const char* id;
    const char* in;
    const char* out;
};

const EscapeCase kEscapeCases[] = {
    {"esc-1.1", "a b", "a+b"},
    {"esc-1.2", "50%", "50%25"},
    {"esc-1.3", "a+b", "a%43b"},
    {"esc-1.4", "x=1&y=2?", "x%3D1%26y%3D2%3F"},
    {"esc-1.5", "", ""},
    {"esc-2.1", "line1\nline2", "line1%0Aline2"},
    {"esc-2.2", "a\r\nHost: evil", "a%0D%0AHost:+evil"},
    {"esc-2.3", "\x01\x1f\t", "%01%1F%09"},
    {"esc-2.4", "caf\xc3\xa9 /:;#\x7f", "caf\xc3\xa9+/:;#\x7f"},   // other bytes are copied
};

TEST(FormEscape, EscapeAndRoundTrip)
{
    for (const EscapeCase& c : kEscapeCases) {
        SCOPED_TRACE(c.id);
        char escaped[100], back[100];
        // The return value is the length of the escaped text without the terminating zero.
        EXPECT_EQ(EscapeFormValue(escaped, sizeof escaped, c.in), (int)std::strlen(c.out));
        EXPECT_STREQ(escaped, c.out);
        UnescapeFormValue(back, sizeof back, escaped);
        EXPECT_STREQ(back, c.in);
    }
}

// Hex digits count by case: "%3D" is the escape of '=', but "%3d" passes through unchanged.
const EscapeCase kUnescapeCases[] = {
    {"unesc-1.1", "%2B%41%zz%", "%2B%41%zz%"},   // only the escapes above are reversed
    {"unesc-1.2", "%20", "%20"},
    {"unesc-1.3", "%3d", "%3d"},
};

TEST(FormEscape, UnescapeLeavesOtherSequences)
{
    for (const EscapeCase& c : kUnescapeCases) {
        SCOPED_TRACE(c.id);
        char out[100];
        UnescapeFormValue(out, sizeof out, c.in);
        EXPECT_STREQ(out, c.out);
    }
}

TEST(FormEscape, NeverCutsAnEscape)
{
    struct Bound { const char* id; int capacity; const char* out; };
    // "a\nb" escapes to the five characters "a%0Ab", so it needs a capacity of 6. Capacity 4 has
    // room for three characters, but "a" and the three of "%0A" make four, so only "a" is written.
    const Bound bounds[] = {{"cap-1", 1, ""}, {"cap-2", 3, "a"}, {"cap-3", 4, "a"}, {"cap-4", 5, "a%0A"}, {"cap-5", 6, "a%0Ab"}};
    for (const Bound& b : bounds) {
        SCOPED_TRACE(b.id);
        char out[10];
        // The filler makes a write at or beyond the capacity visible in the last check.
        std::memset(out, 'X', sizeof out);
        EscapeFormValue(out, b.capacity, "a\nb");
        EXPECT_STREQ(out, b.out);
        EXPECT_EQ(out[b.capacity], 'X');
    }
}

}  // namespace
