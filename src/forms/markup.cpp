// Page markup scanning: tag lookup, tag end, attribute scan and attribute apply.
#include "forms/markup.h"

#include <cstdlib>
#include <cstring>

#include "forms/control.h"
#include "forms/properties.h"
#include "base/text_utils.h"

struct TagName {
    const char* name;
    int code;
    size_t length;
};

// Tried in this order; the first prefix match wins ("TEXTAREA" reads as TEXT, CALC before LUT).
static const TagName tagNames[] = {
    {"CHECK", kTagCheck, 5},       {"TEXT", kTagText, 4},         {"LIST", kTagList, 4},
    {"RADIO", kTagRadio, 5},       {"LINK", kTagLink, 4},         {"BUTTON", kTagButton, 6},
    {"SUBMIT", kTagSubmit, 6},     {"EGRID", kTagGrid, 5},        {"LDO", kTagBridge, 3},
    {"SLIDER", kTagSlider, 6},     {"SPIN", kTagSpin, 4},         {"IMAGE", kTagImage, 5},
    {"HIDDEN", kTagHidden, 6},     {"LBASIC", kTagScript, 6},     {"LABEL", kTagLabel, 5},
    {"HR", kTagRule, 2},           {"POLY", kTagPoly, 4},         {"PASSWORD", kTagPassword, 8},
    {"DATE", kTagDate, 4},         {"CALC", kTagCalc, 4},         {"LUT", kTagLookup, 3},
    {"SIGNATURE", kTagSignature, 9}, {"READONLY", kTagReadOnly, 8}, {"MULTILINE", kTagMultiline, 9},
    {"GRID", kTagQuery, 4},        {"POPUP", kTagMessage, 5},     {"CANCEL", kTagCancel, 6},
    {"FRAME", kTagFrame, 5},
};

static inline char Upper(char c) { return (c >= 'a' && c <= 'z') ? (char)(c - 32) : c; }

int LookupTag(const char* afterLt, const char* end)
{
    size_t available = end > afterLt ? (size_t)(end - afterLt) : 0;
    for (const TagName& t : tagNames) {
        size_t n = t.length;
        if (n > available || Upper(afterLt[0]) != t.name[0]) continue;
        size_t i = 0;
        while (i < n && Upper(afterLt[i]) == t.name[i]) i++;
        if (i == n) return t.code;
    }
    if (available >= 1 && Upper(afterLt[0]) == 'F') return kTagFont;
    if (available >= 5 && Upper(afterLt[0]) == 'T' && Upper(afterLt[1]) == 'I' && Upper(afterLt[2]) == 'T' &&
        Upper(afterLt[3]) == 'L' && Upper(afterLt[4]) == 'E')
        return kTagTitle;
    return kTagNone;
}

int ScanTagEnd(char* tagStart, char* pageEnd, int* endedPage)
{
    *endedPage = 0;
    char* p = tagStart + 3;
    if (p > pageEnd) p = pageEnd;  // a tag cut off by the end of the page within its first bytes
    char* limit = p + kTagEndSearchLimit;
    char quote = 0;
    for (; p < pageEnd; p++) {
        if (p >= limit) return -1;
        char b = *p;
        if (quote) {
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

int ScanAttributes(AppContext* ctx, Control* c, char* tagText, int tagLength, int* flowX, int* flowY)
{
    char* end = tagText + tagLength;
    char* p = tagText + 1;
    while (p < end) {
        unsigned char b = (unsigned char)*p;
        unsigned char before = (unsigned char)p[-1];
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
    int classIndex = ClassIndexOf(c);
    const PropertyDef* p = FindProperty(classIndex, name, kKindAny);
    if (!p) return 0;  // unknown names have no effect (a bridge object would take them as strings)

    int previousMaxLines = classIndex == kTagMultiline ? ((MultilineExt*)c->ext)->MaxLines : 0;
    if (!(p->marks & kMarkSpecial)) {
        StoreMarkupProperty(ctx, c, p, raw);
        *followUp = (p->marks & kMarkFollowUp) != 0;
    }

    // Side effects, picked by the first letter of the property's own name.
    switch (p->name[0]) {
    case 'V':
        if (Is(p, "Value")) {
            if (classIndex == kTagSlider) ((SliderExt*)c->ext)->value = ReadAttributeReal(c->Value);
            if (classIndex == kTagSpin) ((SpinExt*)c->ext)->value = ReadAttributeReal(c->Value);
        }
        break;
    case 'X':
        if (Is(p, "X")) *flowX = c->X;
        break;
    case 'Y':
        if (Is(p, "Y")) *flowY = c->Y;
        break;
    case 'M':
        if (Is(p, "MaxLength")) {
            int16_t length = (int16_t)ReadAttributeInteger(raw);
            if (length > 0) SetMaxLength(ctx, c, length);
        } else if (Is(p, "MaxLines") && classIndex == kTagMultiline) {
            MultilineExt* e = (MultilineExt*)c->ext;
            int wanted = e->MaxLines;
            e->MaxLines = previousMaxLines;
            SetMultilineMaxLines(ctx, c, wanted);
        } else if (Is(p, "MaxRows") && classIndex == kTagGrid) {
            int64_t rows = ReadAttributeInteger(raw);
            if (rows > 0) SetGridMaxRows(ctx, c, rows > kMaxCapacitySetting ? kMaxCapacitySetting : (int)rows);
        }
        break;
    case 'F':
        if (Is(p, "Format") && classIndex == kTagCalc) NormaliseCalcFormat(((CalcExt*)c->ext)->Format, 50);
        break;
    case 'I':
        if (Is(p, "Items") && classIndex == kTagList) SetListItems(ctx, c, raw);
        break;
    case 'C':
        if (Is(p, "Coords") && classIndex == kTagPoly)
            SetPolyCoords(ctx, c);
        else if (Is(p, "ColNames") && classIndex == kTagGrid)
            SetGridColumnNames(ctx, c);
        else if (Is(p, "ColWidths") && classIndex == kTagGrid)
            SetGridColumnWidths(ctx, c, raw);
        break;
    case 'T':
        if (Is(p, "TransCol") && classIndex == kTagImage) ((ImageExt*)c->ext)->transparent = 1;
        break;
    default:
        break;
    }
    // A ProgId would create the bridge object here once the object bridge is present.
    return 1;
}

int64_t ReadAttributeInteger(const char* text)
{
    const char* p = text;
    while (*p == ' ' || (*p >= '\t' && *p <= '\r')) p++;
    int negative = 0;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    int64_t value = 0;
    for (; *p >= '0' && *p <= '9'; p++)
        if (value < (int64_t)1 << 40) value = value * 10 + (*p - '0');  // long runs saturate
    return negative ? -value : value;
}

double ReadAttributeReal(const char* text) { return std::strtod(text, nullptr); }

static inline int IsDecimal(char c) { return c >= '0' && c <= '9'; }

int DecodeAttributeSpan(char* destination, int limit, const char* source, size_t length, int decode)
{
    int n = 0;
    size_t i = 0;
    if (limit < 0) limit = 0;
    while (i < length && source[i] && n < limit) {
        char b = source[i];
        if (decode && b == '%' && i + 2 < length && IsDecimal(source[i + 1]) && IsDecimal(source[i + 2])) {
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
