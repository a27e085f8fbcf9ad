// Colour items of the page styles: defaults, style files and single items set by scripts.
#include "forms/styles.h"

#include "forms/control.h"
#include "graphics/framebuffer.h"
#include "base/app_context.h"
#include "storage/bundle_store.h"

// The drawing primitives work from the colours passed here, not from styleItems, so whatever
// changes the table has to call this afterwards. ApplyStyleLine leaves that to its callers, which
// sync once after a whole text or file.
void SyncScreenColours(AppContext* ctx)
{
    const auto& s = ctx->page.styleItems;
    SetScreenColours(ctx, s[kStyleScreenBackground], s[kStyleButtonLight], s[kStyleButtonDark]);
}

void ResetStyles(AppContext* ctx)
{
    // Replaces the whole table, so colours set by a page file or a script are lost as well.
    ctx->page.styleItems = DefaultStyleItems();
    SyncScreenColours(ctx);
}

static int HexDigit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// "#RRGGBB": the top 5, 6 and 5 bits of red, green and blue. -1 when malformed.
static int ParseHexColour(const char* p, const char* end)
{
    // Seven characters are required, but more may follow; whatever comes after the sixth digit is
    // ignored.
    if (end - p < 7 || *p != '#') return -1;
    int rgb = 0;
    for (int i = 1; i <= 6; i++) {
        int d = HexDigit(p[i]);
        if (d < 0) return -1;
        rgb = rgb << 4 | d;
    }
    int r = rgb >> 16 & 0xFF, g = rgb >> 8 & 0xFF, b = rgb & 0xFF;
    // For example #FF8040 gives 31 << 11 | 32 << 5 | 8, which is 0xFC08.
    return (r >> 3) << 11 | (g >> 2) << 5 | (b >> 3);
}

// A decimal number, optionally negative; its low 16 bits (any length of digits). -1 when there
// is no digit.
static int ParseDecimalColour(const char* p, const char* end)
{
    bool negative = false;
    if (p < end && (*p == '-' || *p == '+')) negative = *p++ == '-';
    if (p >= end || *p < '0' || *p > '9') return -1;
    // Masking after each digit keeps v below 0x10000, so the multiplication cannot overflow
    // however long the number is, and the low 16 bits still come out right: 70000 gives 4464.
    uint32_t v = 0;
    while (p < end && *p >= '0' && *p <= '9') v = (v * 10 + (uint32_t)(*p++ - '0')) & 0xFFFF;
    // The wrap keeps negative input apart from the error result: "-1" becomes 65535, not -1. The
    // mask matters for "-0", which would otherwise give 0x10000.
    if (negative) v = (0x10000 - v) & 0xFFFF;
    return (int)v;
}

int ApplyStyleLine(AppContext* ctx, const char* line, int length)
{
    const char* p = line;
    const char* end = line + (length > 0 ? length : 0);
    // Lines that do not begin with a digit, empty ones included, are passed over without an error.
    if (p >= end || *p < '0' || *p > '9') return 0;
    int item = 0;
    while (p < end && *p >= '0' && *p <= '9') {
        item = item * 10 + (*p++ - '0');
        // Tested after each digit, so a long number is refused before item can overflow, and the
        // index stored through below is at most 192.
        if (item >= kStyleItemCount) return 0;
    }
    while (p < end && *p != '=') p++;
    // Text between the number and the '=' is skipped, so "148 page=#FFFFFF" still sets item 148.
    if (p >= end) return 0;
    p++;
    while (p < end && (*p == ' ' || *p == '\t')) p++;
    while (end > p && (end[-1] == '\r' || end[-1] == ' ' || end[-1] == '\t')) end--;
    int colour = *p == '#' ? ParseHexColour(p, end) : ParseDecimalColour(p, end);
    // A malformed value leaves the item with the colour it had.
    if (colour < 0) return 0;
    ctx->page.styleItems[item] = (uint16_t)colour;
    return 1;
}

int ApplyStyleText(AppContext* ctx, const char* text, long length)
{
    int set = 0;
    long start = 0;
    for (long i = 0; i < length; i++) {
        if (text[i] != '\n') continue;
        long n = i - start;
        // n is a long; the cap keeps the conversion to int in range, and only the first 1000
        // characters of a longer line are looked at.
        set += ApplyStyleLine(ctx, text + start, n > 1000 ? 1000 : (int)n);
        start = i + 1;
    }
    if (set) SyncScreenColours(ctx);
    return set;
}

static int OpenStyleFile(AppContext* ctx, const char* name)
{
    if (!name || !name[0]) return -1;
    int handle = OpenBundleFile(ctx, name, kBundleOpenRead);
    // The second try happens only when the name with its '!' could not be opened and something
    // follows the '!'.
    if (handle < 0 && name[0] == '!' && name[1]) handle = OpenBundleFile(ctx, name + 1, kBundleOpenRead);
    return handle;
}

int LoadStyleFile(AppContext* ctx, const char* name)
{
    int handle = OpenStyleFile(ctx, name);
    if (handle < 0) return 0;
    // Read in pieces: a line is at most a few dozen bytes, so a longer one is malformed and only
    // its beginning is kept (it will fail to parse or set what its beginning says).
    constexpr int kLineLimit = 256;
    char line[kLineLimit];
    // Kept outside the read loop so that a line split between two chunks is joined before it is
    // applied.
    int lineLength = 0;
    char chunk[4096];
    int set = 0;
    for (;;) {
        int n = ReadBundleFile(ctx, handle, chunk, sizeof chunk);
        // End of file and a read error both end the loop. Lines applied so far stay, and a last
        // line without a line feed is not applied.
        if (n <= 0) break;
        for (int i = 0; i < n; i++) {
            if (chunk[i] == '\n') {
                set += ApplyStyleLine(ctx, line, lineLength);
                lineLength = 0;
            } else if (lineLength < kLineLimit) {
                line[lineLength++] = chunk[i];
            }
        }
    }
    CloseBundleFile(ctx, handle);
    if (set) SyncScreenColours(ctx);
    // 1 means that the file could be opened, even if it set no item; ApplyPageStyles relies on
    // this to decide whether the table still holds the global styles.
    return 1;
}

void LoadGlobalStyles(AppContext* ctx)
{
    ResetStyles(ctx);
    LoadStyleFile(ctx, "global.css");
    // Set even when there is no "global.css": the plain defaults then count as the global styles.
    ctx->page.globalStylesCurrent = 1;
}

int ApplyPageStyles(AppContext* ctx, const char* name)
{
    if (!ctx->page.globalStylesCurrent) LoadGlobalStyles(ctx);
    int read = LoadStyleFile(ctx, name);
    // A missing page file has changed nothing, so the flag stays and the next page can skip the
    // reload.
    if (read) ctx->page.globalStylesCurrent = 0;
    return read;
}

// The control field that a class takes from the item, or null.
static int32_t* FieldForItem(Control* c, int item)
{
    const ControlClass& t = ClassOf(c);
    // Negative for items before the class's block; such offsets match no case and give null.
    int offset = item - t.styleBase;
    switch (t.colourLayout) {
    case kColoursBlock:
        // Tested before the offset because this item has its own place outside the five-item
        // block. With a styleBase of 25, item 27 has offset 2 and gives SelBG.
        if (item == t.selBorderItem) return &c->SelBrdr;
        switch (offset) {
        case 0: return &c->FG;
        case 1: return &c->BG;
        case 2: return &c->SelBG;
        case 3: return &c->SelFG;
        case 4: return &c->Brdr;
        default: return nullptr;
        }
    // Here the selected border is part of the six-item block, at offset 4, so no separate test is
    // needed.
    case kColoursSlider:
        switch (offset) {
        case 0: return &c->FG;
        case 1: return &c->BG;
        case 2: return &c->Brdr;
        case 3: return &c->SelBG;
        case 4: return &c->SelBrdr;
        case 5: return &c->SelFG;
        default: return nullptr;
        }
    default:
        return nullptr;
    }
}

int SetStyleItem(AppContext* ctx, int item, int colour, int apply)
{
    if (item < 0 || item >= kStyleItemCount) return 0;
    ctx->page.styleItems[item] = (uint16_t)colour;
    SyncScreenColours(ctx);
    // Without apply the controls already on the page keep their colours, since they hold their own
    // copies.
    if (apply != 1) return 1;
    for (Control* c = ctx->page.firstControl; c; c = c->next)
        if (int32_t* field = FieldForItem(c, item)) *field = (uint16_t)colour;
    return 1;
}
