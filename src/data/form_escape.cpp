// Form-value escaping shared by page submission and the synchronisation requests.
#include "data/form_escape.h"

// Converts strings to and from their escaped form, with both directions sharing the table in
// SpecialEscape, so the decoder turns back only sequences the encoder can write.
static const char kHex[] = "0123456789ABCDEF";

// The escape of one byte, or null when it is copied (or, for a space, becomes "+").
static const char* SpecialEscape(unsigned char c)
{
    switch (c) {
    case '%': return "%25";
    case '&': return "%26";
    case '+': return "%43";
    case '=': return "%3D";
    case '?': return "%3F";
    default: return nullptr;
    }
}

int EscapeFormValue(char* destination, int capacity, const char* source)
{
    if (!destination || capacity <= 0) return 0;
    int n = 0;
    for (const unsigned char* p = (const unsigned char*)(source ? source : ""); *p; p++) {
        char escaped[4] = {'%', kHex[*p >> 4], kHex[*p & 15], 0};
        const char* out = SpecialEscape(*p);
        // Tested before the control range: a space (0x20) is also below 0x21 and would otherwise
        // become "%20".
        if (*p == ' ') out = "+";
        else if (!out && *p < 0x21) out = escaped;
        char single[2] = {(char)*p, 0};
        if (!out) out = single;
        int length = out[1] ? 3 : 1;
        // Stops at the first piece that does not fit beside the zero byte: with capacity 3, "a&"
        // gives just "a".
        if (n + length > capacity - 1) break;
        for (int i = 0; i < length; i++) destination[n++] = out[i];
    }
    destination[n] = 0;
    return n;
}

static int HexValue(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

int UnescapeFormValue(char* destination, int capacity, const char* source)
{
    if (!destination || capacity <= 0) return 0;
    int n = 0;
    const char* p = source ? source : "";
    while (*p && n < capacity - 1) {
        char c = *p++;
        if (c == '+') {
            c = ' ';
        } else if (c == '%' && HexValue(p[0]) >= 0 && HexValue(p[1]) >= 0) {
            unsigned char value = (unsigned char)(HexValue(p[0]) * 16 + HexValue(p[1]));
            // "%43" parses to 0x43, the code of 'C', but the table lists it under '+', so the
            // lookup is redirected there.
            const char* special = SpecialEscape(value == 'C' ? '+' : value);
            // Starting at 0x01 keeps "%00" as text, so no zero byte can end the result early;
            // "%41" and "%20" stay too, having no table entry.
            bool known = (value >= 0x01 && value < 0x20) || (special && special[1] == p[0] && special[2] == p[1]);
            if (known) {
                c = value == 'C' ? '+' : (char)value;
                p += 2;
            }
        }
        destination[n++] = c;
    }
    destination[n] = 0;
    return n;
}
