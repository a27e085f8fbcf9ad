// Page markup scanning: tag lookup, tag end, attribute scan and attribute apply.
#include "forms/markup.h"

#include <cstdlib>
#include <cstring>

#include "forms/control.h"
#include "forms/control_class.h"
#include "forms/properties.h"
#include "base/text_utils.h"

int LookupTag(const char* afterLt, const char* end)
{
    const ControlClass* k = ClassForTagText(afterLt, end);
    return k ? k->tagCode : kTagNone;
}

// Returns the offset of the '>', which the length leaves out: with the '>' eight bytes after the
// '<', the result is 8. When the page ends first, no NUL is written.
int ScanTagEnd(char* tagStart, char* pageEnd, int* endedPage)
{
    *endedPage = 0;
    char* p = tagStart + 3;
    if (p > pageEnd) p = pageEnd;  // a tag cut off by the end of the page within its first bytes
    // The limit counts from the first byte searched. A page that ends within it leaves the loop
    // normally and is reported through endedPage, not as -1.
    char* limit = p + kTagEndSearchLimit;
    char quote = 0;
    for (; p < pageEnd; p++) {
        if (p >= limit) return -1;
        char b = *p;
        if (quote) {
            // Only the same quote character closes the stretch, so a '>' or an apostrophe inside
            // double quotes is plain text.
            if (b == quote) quote = 0;
        } else if (b == '"' || b == '\'') {
            quote = b;
        } else if (b == '>') {
            *p = 0;
            return (int)(p - tagStart);
        }
    }
    *endedPage = 1;
    return (int)(pageEnd - tagStart);
}

// Cuts each name and value out of the tag in place and hands them to ApplyAttribute as terminated
// strings. Attributes applied before a syntax error keep their effect.
int ScanAttributes(AppContext* ctx, Control* c, char* tagText, int tagLength, int* flowX, int* flowY)
{
    char* end = tagText + tagLength;
    char* p = tagText + 1;
    while (p < end) {
        unsigned char b = (unsigned char)*p;
        unsigned char before = (unsigned char)p[-1];
        // A name begins with a byte from 0x41 to 0x7F that follows a blank, a control byte or a
        // byte from 0x80 up. The tag name follows the '<' (0x3C), so it is not taken for an
        // attribute.
        if (!(b >= 0x41 && b <= 0x7F && (before <= 0x20 || before >= 0x80))) {
            p++;
            continue;
        }
        char* equals = (char*)std::memchr(p, '=', (size_t)(end - p));
        if (!equals) return 0;
        *equals = 0;
        char* open = equals + 1;
        if (open >= end || (*open != '"' && *open != '\'')) return 0;
        char* close = (char*)std::memchr(open + 1, *open, (size_t)(end - open - 1));
        if (!close) return 0;
        *close = 0;
        int followUp = 0;
        ApplyAttribute(ctx, c, p, open + 1, flowX, flowY, &followUp);
        // The byte after a closing quote never begins an attribute.
        p = end - close > 2 ? close + 2 : end;
    }
    return 1;
}

static int Is(const PropertyDef* p, const char* canonical) { return std::strcmp(p->name, canonical) == 0; }

int ApplyAttribute(AppContext* ctx, Control* c, const char* name, const char* raw, int* flowX, int* flowY,
                   int* followUp)
{
    *followUp = 0;
    const ControlClass& k = ClassOf(c);
    const PropertyDef* p = FindProperty(k.tagCode, name, kKindAny);
    if (!p) return 0;  // unknown names have no effect (a bridge object would take them as strings)

    // Read before the store below, because the class handler at the end is given the old value.
    int previous = StoredInteger(c, p);
    // A special property is not stored here: its raw text goes to the class's applied handler, and
    // followUp stays 0.
    if (!(p->marks & kMarkSpecial)) {
        StoreMarkupProperty(ctx, c, p, raw);
        *followUp = (p->marks & kMarkFollowUp) != 0;
    }

    // Side effects of the common properties; the class then sees every property it was given.
    if (Is(p, "X")) {
        *flowX = c->X;
    } else if (Is(p, "Y")) {
        *flowY = c->Y;
    } else if (Is(p, "MaxLength")) {
        int16_t length = (int16_t)ReadAttributeInteger(raw);
        if (length > 0) SetMaxLength(ctx, c, length);
    }
    if (k.applied) k.applied(ctx, c, p->name, raw, previous);
    return 1;
}

int64_t ReadAttributeInteger(const char* text)
{
    const char* p = text;
    while (*p == ' ' || (*p >= '\t' && *p <= '\r')) p++;
    int negative = 0;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    int64_t value = 0;
    // Digits are skipped once the value reaches 2^40 (about 1.1e12), so it stays below 1.1e13 and
    // cannot overflow.
    for (; *p >= '0' && *p <= '9'; p++)
        if (value < (int64_t)1 << 40) value = value * 10 + (*p - '0');  // long runs saturate
    return negative ? -value : value;
}

double ReadAttributeReal(const char* text) { return std::strtod(text, nullptr); }

static inline int IsDecimal(char c) { return c >= '0' && c <= '9'; }

// The destination needs limit + 1 bytes, because the NUL comes on top of the limit. A limit of 0
// or below still writes an empty string.
int DecodeAttributeSpan(char* destination, int limit, const char* source, size_t length, int decode)
{
    int n = 0;
    size_t i = 0;
    if (limit < 0) limit = 0;
    while (i < length && source[i] && n < limit) {
        char b = source[i];
        if (decode && b == '%' && i + 2 < length && IsDecimal(source[i + 1]) && IsDecimal(source[i + 2])) {
            // Each decimal digit stands for one hexadecimal digit: "%41" gives 4 * 16 + 1 = 65, an
            // 'A'. "%4A" fails the digit test and is copied unchanged.
            int value = (source[i + 1] - '0') * 16 + (source[i + 2] - '0');
            if (value == 0) break;
            destination[n++] = (char)value;
            i += 3;
            continue;
        }
        destination[n++] = b;
        i++;
    }
    destination[n] = 0;
    return n;
}

int DecodeAttributeText(char* destination, int limit, const char* source, int decode)
{
    return DecodeAttributeSpan(destination, limit, source, std::strlen(source), decode);
}
