// In-place text helpers shared by every subsystem.
#include "base/text_utils.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <strings.h>

char* TrimRight(char* text)
{
    // Stays -1 for an empty or all-blank text, so the terminator lands at index 0.
    int last = -1;
    for (int k = 0; text[k]; k++)
        if ((unsigned char)text[k] > 32) last = k;
    text[last + 1] = 0;
    return text;
}

char* TrimLeft(char* text)
{
    size_t skip = 0;
    while (text[skip] == ' ') skip++;
    // The two ranges overlap, hence memmove; the extra byte carries the NUL along.
    if (skip) std::memmove(text, text + skip, std::strlen(text + skip) + 1);
    return text;
}

char* TrimBoth(char* text) { return TrimLeft(TrimRight(text)); }

// Looks at characters, not their order: "", "-" and "5-3" pass, "1.2.3" fails at its second point.
int IsNumericText(const char* text)
{
    bool point = false;
    for (; *text; text++) {
        char c = *text;
        if ((c >= '0' && c <= '9') || c == ' ' || c == '-') continue;
        if (c == '.' && !point) {
            point = true;
            continue;
        }
        return 0;
    }
    return 1;
}

char* ToUpperText(char* text)
{
    // The cast keeps bytes from 0x80 from reaching toupper as negative values, which it does not
    // accept.
    for (char* c = text; *c; c++) *c = (char)std::toupper((unsigned char)*c);
    return text;
}

char* ToLowerText(char* text)
{
    for (char* c = text; *c; c++) *c = (char)std::tolower((unsigned char)*c);
    return text;
}

const char* FindNoCase(const char* haystack, const char* needle)
{
    size_t n = std::strlen(needle);
    for (const char* h = haystack; *h; h++)
        if (strncasecmp(h, needle, n) == 0) return h;
    // Reached with an empty needle only when the haystack is empty too, since the loop then never
    // runs.
    return n == 0 ? haystack : nullptr;
}

int HexDigitValue(int c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return 0;
}

uint32_t ParseHex(const char* text)
{
    uint32_t value = 0;
    // "1F" gives 1, then 1 * 16 + 15 = 31. Beyond eight digits the earliest ones are shifted out.
    for (; std::isxdigit((unsigned char)*text); text++) value = (value << 4) | (uint32_t)HexDigitValue(*text);
    return value;
}

uint32_t ParseBinary(const char* text)
{
    uint32_t value = 0;
    // "101" goes 1, 2, 5.
    for (; *text; text++) value = (value << 1) | (*text == '1' ? 1u : 0u);
    return value;
}

int ParseHexByte(const char** cursor)
{
    int value = 0;
    // "4a7" gives 74 and leaves the cursor on "7"; without a digit the result is 0 and the cursor
    // stays.
    for (int k = 0; k < 2 && std::isxdigit((unsigned char)**cursor); k++, (*cursor)++)
        value = value * 16 + HexDigitValue(**cursor);
    return value;
}

char* RemoveTrailingPoint(char* text)
{
    size_t n = std::strlen(text);
    if (n && text[n - 1] == '.') text[n - 1] = 0;
    return text;
}

double TextToReal(const char* text)
{
    char buffer[20];
    // A null text reads as 0, because CopyText turns it into an empty one.
    CopyText(buffer, sizeof buffer, text);
    return std::atof(buffer);
}

int CompareNoCase(const char* a, const char* b) { return strcasecmp(a, b); }

int CopyText(char* destination, int capacity, const char* source)
{
    if (capacity <= 0) return 0;
    int n = 0;
    // The bound keeps one byte for the terminator; a null source leaves an empty text.
    if (source)
        for (; n < capacity - 1 && source[n]; n++) destination[n] = source[n];
    destination[n] = 0;
    return n;
}
