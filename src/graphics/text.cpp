// Text over the font slots: the glyph rasteriser, text runs (alignment, right-to-left order,
// selection, masking, accelerator marks), measuring, wrapping, vertical text, caret positions and
// the UTF conversions. Decoded codes go through the context's textScratch.
#include "graphics/text.h"

#include <algorithm>
#include <string>

#include "graphics/framebuffer.h"
#include "base/app_context.h"

namespace {

const FontSlot& CurrentSlot(AppContext* ctx)
{
    // An index outside the font table falls back to slot 3, so callers get a slot in any case.
    const GraphicsBlock& g = ctx->graphics;
    int slot = g.currentFont >= 0 && g.currentFont < kFontSlotCount ? g.currentFont : 3;
    return g.fontTable[slot];
}

// The high byte of the code picks a page and the low byte the glyph in it: code 0x0416 is entry
// 0x16 of page 4. A null result means that the font has no pages, the page is absent or the glyph
// is.
const FontGlyph* FindGlyph(const FontSlot& f, int code)
{
    if (!f.pages) return nullptr;
    FontGlyph** page = f.pages[(code >> 8) & 0xFF];
    return page ? page[code & 0xFF] : nullptr;
}

// Clips against the left and right screen edges only; the caller must pass a row that lies in the
// pixel buffer.
inline void Paint(GraphicsBlock& g, int x, uint16_t* row, uint16_t colour)
{
    if (x >= 0 && x < g.framebufferWidth) row[x] = colour;
}

// One character of a run as drawn: its code after masking, its own underline (accelerator) and
// the index of the decoded code it came from (for the selection).
struct RunItem {
    uint16_t code;
    uint8_t underline;
    int index;
};

// Turns decoded codes into drawn characters: masking, and with accelerators "&x" becomes an
// underlined x, "&&" one "&", a final lone "&" nothing.
int BuildRunItems(const uint16_t* codes, int n, int password, int showSpaces, int accelerator, RunItem* out)
{
    // With accelerators, "A&&B&C" gives A, "&", B and an underlined C with the indexes 0, 2, 3 and
    // 5. The index is that of the character after the mark, so a selection counted in decoded
    // codes still finds it. The count cannot exceed n, so out needs n entries.
    int count = 0;
    for (int i = 0; i < n; i++) {
        int code = codes[i];
        uint8_t underline = 0;
        if (accelerator && code == '&') {
            if (i + 1 >= n) break;
            i++;
            code = codes[i];
            underline = code == '&' ? 0 : 1;
        }
        // Masking comes before the space test, so with both options on a space is drawn as "*" and
        // not as code 11.
        if (password && code >= 32) code = '*';
        if (showSpaces && code == ' ') code = 11;
        out[count++] = RunItem{(uint16_t)code, underline, i};
    }
    return count;
}

// The cap at kTextScratchCodes matters to the callers: they fill arrays of that many RunItem
// entries from the counted codes.
int CodesLength(const uint16_t* codes, int stop)
{
    int n = 0;
    while (n < kTextScratchCodes && codes[n] && !(stop && codes[n] == stop)) n++;
    return n;
}

// Decodes UTF-8 text into textScratch up to the stop character, a NUL or 1024 codes.
int DecodeToScratch(AppContext* ctx, const char* text, int stop)
{
    // The buffer is shared by the whole context, so codes in it hold good only until the next text
    // is decoded into it.
    uint16_t* scratch = ctx->graphics.textScratch;
    int n = 0;
    const char* p = text ? text : "";
    while (n < kTextScratchCodes) {
        int code = DecodeUtf8Char(ctx, &p);
        if (code == 0 || (stop && code == stop)) break;
        scratch[n++] = (uint16_t)code;
    }
    // After kTextScratchCodes decoded codes the 0 lands at that very index, so the buffer needs
    // one entry more than the limit.
    scratch[n] = 0;
    return n;
}

bool IsDigit(int code) { return code >= '0' && code <= '9'; }

// Coordinates far off the screen are pulled in so that pen arithmetic cannot overflow.
int Near(int v) { return std::clamp(v, -(1 << 28), 1 << 28); }

}  // namespace

// Draws one character with its top left corner at x, y and returns the pen position for the next
// one. Columns from left up to but not including right may be painted. A glyph that is cut or not
// painted still moves the pen, so a run keeps its layout.
int DrawGlyph(AppContext* ctx, int x, int y, int code, int flags, int left, int right)
{
    GraphicsBlock& g = ctx->graphics;
    code &= 0xFFFF;
    x = Near(x);
    y = Near(y);
    left = Near(left);
    right = Near(right);
    if (code < 32) {
        // Codes 2 to 9 and 14 to 31 are drawn as symbols in their own colours, whatever the
        // drawing colour or the limits; 0, 1 and 10 to 13 paint nothing and just advance the pen.
        if (code != 11 && code > 1 && (code < 10 || code > 13)) {
            const uint16_t* symbol = SymbolBitmap(ctx, code);
            int w = symbol[0], h = symbol[1];
            // The pixels follow three leading words, of which the first two are the width and
            // height. A pixel of 0xFFFF is skipped, so the background shows through it.
            const uint16_t* pixels = symbol + 3;
            for (int r = 0; r < h; r++)
                for (int c = 0; c < w; c++)
                    if (pixels[r * w + c] != 0xFFFF) PlotPixel(ctx, x + c, y + r, pixels[r * w + c]);
        }
        return x + GlyphWidth(ctx, code, flags);
    }
    int screenWidth = g.framebufferWidth;
    if (left < 0) left = 0;
    if (right > screenWidth) right = screenWidth;
    int bold = (flags & kTextBold) ? 1 : 0;
    bool inverse = (flags & kTextInverse) != 0;
    // A glyph well left of the left limit only advances the pen by its own width.
    if (x < left && left - x >= g.digitWidth) return x + GlyphWidth(ctx, code, flags);
    const FontSlot& f = CurrentSlot(ctx);
    int h = g.fontHeight;
    const FontGlyph* glyph = f.kind == kFontGlyphPages ? FindGlyph(f, code) : nullptr;
    bool hasGlyph = (f.kind == kFontCellTable && f.cells) || glyph;
    // The row loop below addresses the pixel buffer without a vertical check, so a character is
    // drawn only when its whole height lies on the screen. One that cannot be drawn advances the
    // pen by the width of a digit.
    if (!g.framebuffer || x >= screenWidth || y < 0 || y >= g.framebufferHeight - h || !hasGlyph)
        return x + g.digitWidth;

    uint16_t colour = (uint16_t)g.drawColour;
    int width;
    if (glyph) {
        // The columns of the left bearing are not part of the bitmap, so an inverse cell has to
        // fill them separately, or a gap would show between selected characters.
        if (inverse && glyph->leftBearing > 0)
            for (int r = 0; r < h; r++) {
                uint16_t* row = g.framebuffer + (size_t)(y + r) * g.framebufferWidth;
                for (int c = 0; c < glyph->leftBearing; c++)
                    if (x + c >= left && x + c < right) Paint(g, x + c, row, colour);
            }
        x += glyph->leftBearing;
        // The sum can be negative, and a negative width would pull the pen back; it counts as 0.
        width = std::max(0, glyph->extraAdvance + glyph->bitmapWidth);
    } else {
        // Cell tables hold 256 characters; a higher code uses the cell of the space.
        width = f.cells[code > 255 ? 32 : code].width;
    }
    // The result is taken before the width is cut at the right limit, so the caller's pen ends
    // beyond the limit and its loop can stop there.
    int result = x + width + bold;
    int drawn = width;
    // Bold paints one column further right, so the cut leaves room for it: with right 100, x 95
    // and a width of 10, bold draws 4 columns, 95 to 98, and the second stroke reaches 99.
    if (x + drawn >= right) drawn = right - x - bold;
    if (drawn <= 0) return result;

    const FontCell* cell = glyph ? nullptr : &f.cells[code > 255 ? 32 : code];
    // Columns that may be painted: from the left limit (and the screen's left edge) to the cut.
    int firstVisible = std::max({0, left - x, -x});
    int lastVisible = std::min({drawn, 32, g.framebufferWidth - x}) - 1;
    // Column 0 is the highest bit. First column 2 and last column 9 give 0x3FFFFFFF without
    // 0x003FFFFF, that is 0x3FC00000. A last column of 31 is handled apart because shifting a
    // 32-bit value by 32 is undefined.
    uint32_t visible = 0;
    if (firstVisible <= lastVisible)
        visible = (0xFFFFFFFFu >> firstVisible) & ~(lastVisible >= 31 ? 0u : 0xFFFFFFFFu >> (lastVisible + 1));
    int lastColumn = std::min(drawn, g.framebufferWidth - x);  // columns beyond 32 (wide advances)
    for (int r = 0; r < h; r++) {
        // Cell rows are 16 bits wide and move to the upper half, so both font kinds have column 0
        // in bit 31. Rows below the cell or the glyph stay blank, and inverse then fills them.
        uint32_t bits = 0;
        if (cell)
            bits = r < 15 ? (uint32_t)cell->rows[r] << 16 : 0;
        else if (r < f.height)
            bits = glyph->bitmap[r];
        if (inverse) bits = ~bits;
        bool underline = r == h - 1 && (flags & kTextUnderline);
        bool dotted = r == h - 1 && !underline && (flags & kTextDottedUnderline);
        // The underline replaces the row after the inversion, so it stays a solid line in an
        // inverse cell as well.
        if (underline) bits = 0xFFFFFFFFu;
        else if (dotted) bits = 0xAAAAAAAAu;
        // A column right of the 32 bitmap bits: blank, filled in inverse or on the underline row.
        auto beyond = [&](int c) { return underline || (dotted ? (c & 1) == 0 : inverse); };
        uint16_t* row = g.framebuffer + (size_t)(y + r) * g.framebufferWidth;
        // In inverse mode the pixel after each glyph pixel stays unpainted, which keeps thin
        // strokes readable in the filled cell; the rule starts afresh on every row.
        uint32_t paint = inverse ? bits & ((bits >> 1) | 0x80000000u) : bits;
        // The limits are applied after the inverse rule, so a cell cut at the left keeps the
        // pattern it has when whole. An inverted row 11011100 has become 11001100 by now: column 3
        // is dropped because column 2 belongs to the glyph.
        paint &= visible;
        while (paint) {
            // The number of leading zeros is the column of the leftmost pixel left to paint; the
            // loop condition keeps the argument from being 0, for which the builtin is undefined.
            int c = __builtin_clz(paint);
            paint &= ~(0x80000000u >> c);
            row[x + c] = colour;
            if (bold && !inverse && x + c + 1 < g.framebufferWidth) row[x + c + 1] = colour;
        }
        // Advances wider than the bitmap continue here. Column 32 takes its left neighbour from
        // bit 0 of the row, the later ones from the same rule that fills them.
        for (int c = std::max(32, firstVisible); c < lastColumn; c++) {
            bool previous = c == 32 ? (bits & 1u) != 0 : beyond(c - 1);
            if (!beyond(c) || (inverse && !previous)) continue;
            row[x + c] = colour;
            if (bold && !inverse && x + c + 1 < g.framebufferWidth) row[x + c + 1] = colour;
        }
        // Inverse skips the second stroke in the loops above, so the extra column that bold adds
        // to the advance is filled here when the last drawn column was set. Since drawn is at
        // least 1, the shift stays within 0 to 31.
        if (inverse && bold && x + drawn >= left) {
            bool lastSet = drawn > 32 ? beyond(drawn - 1) : (bits & (0x80000000u >> (drawn - 1))) != 0;
            if (lastSet) Paint(g, x + drawn, row, colour);
        }
    }
    return result;
}

int TextWidth16(AppContext* ctx, const uint16_t* codes, int flags, int stop, int password, int showSpaces,
                int accelerator)
{
    if (!codes) return 0;
    // The width is summed over the characters as BuildRunItems makes them, not over the raw codes:
    // with accelerators "&File" measures as four characters, and a masked text as its asterisks.
    int n = CodesLength(codes, stop);
    RunItem items[kTextScratchCodes];
    int count = BuildRunItems(codes, n, password, showSpaces, accelerator, items);
    int width = 0;
    for (int i = 0; i < count; i++) width += GlyphWidth(ctx, items[i].code, flags);
    return width;
}

int TextWidthEx(AppContext* ctx, const char* text, int flags, int stop, int password, int showSpaces,
                int accelerator)
{
    // This replaces the contents of textScratch. The measuring call gets the codes from there,
    // already cut at the stop character.
    DecodeToScratch(ctx, text, stop);
    return TextWidth16(ctx, ctx->graphics.textScratch, flags, stop, password, showSpaces, accelerator);
}

int TextWidth(AppContext* ctx, const char* text, int flags) { return TextWidthEx(ctx, text, flags, 0, 0, 0, 0); }

// Returns the pen: the position after the last character for text drawn from the left, the left
// end of the drawn part for right-aligned and right-to-left text, and left when there is nothing
// to draw. DrawGlyph does the clipping at left and right.
int DrawTextRun(AppContext* ctx, int x, int y, const char* text, int flags, int right, int left, int stop,
                int selStart, int selEnd, int password, int showSpaces, int accelerator)
{
    GraphicsBlock& g = ctx->graphics;
    int n = DecodeToScratch(ctx, text, stop);
    if (right == -1) right = ctx->runtime.screenWidth;
    x = Near(x);
    y = Near(y);
    left = Near(left);
    right = Near(right);
    if (left >= right || n == 0) return left;
    if (flags & kTextNoAlign) flags &= ~(kTextCentred | kTextRightAligned);
    const uint16_t* codes = g.textScratch;
    if (flags & kTextCentred) {
        // The stop character is passed as 0 because decoding has already ended the codes there.
        int width = TextWidth16(ctx, codes, flags, 0, password, showSpaces, accelerator);
        // With x 10, right 110 and a width of 40 the text starts at 10 + 50 - 20 = 40. Text wider
        // than the space would start before x, so it stays at x and is cut on the right.
        int centred = x + (right - x) / 2 - width / 2;
        if (centred > x) x = centred;
    }
    // Both ends belong to the selection; -1 for both selects nothing, since indexes start at 0.
    auto selected = [&](int index) { return index >= selStart && index <= selEnd; };
    int glyphFlags = flags & (kTextInverse | kTextUnderline | kTextDottedUnderline | kTextBold);
    int limit = std::max(x, 0);  // right-anchored orders stop before passing the start

    if (flags & kTextRightToLeft) {
        // First character rightmost; a run of digits keeps reading left to right.
        int pen = right;
        // "AB12C" appears on the screen as "C12BA": the digits 1 and 2 form one group, which is
        // laid down from its last digit to its first.
        for (int i = 0; i < n;) {
            int end = i + 1;
            if (IsDigit(codes[i]))
                while (end < n && IsDigit(codes[end])) end++;
            for (int k = end - 1; k >= i; k--) {
                int code = codes[k];
                // This order works on the decoded codes and not on run items, so it repeats the
                // masking, and an "&" is drawn as it stands.
                if (password && code >= 32) code = '*';
                if (showSpaces && code == ' ') code = 11;
                int w = GlyphWidth(ctx, code, flags);
                // A character that would pass the limit is left out whole, and the pen stays at
                // the last one drawn.
                if (pen - w < limit) return pen;
                pen -= w;
                DrawGlyph(ctx, pen, y, code, selected(k) ? kTextInverse : 0, left, right);
            }
            i = end;
        }
        return pen;
    }

    RunItem items[kTextScratchCodes];
    int count = BuildRunItems(codes, n, password, showSpaces, accelerator, items);
    auto itemFlags = [&](const RunItem& item) {
        int f = glyphFlags | (item.underline ? kTextUnderline : 0);
        if (selected(item.index)) f |= kTextInverse;
        return f;
    };
    if (flags & kTextRightAligned) {
        int pen = right;
        // Drawing starts from the last character, so a text that is too long loses its beginning
        // and keeps its end in view.
        for (int i = count - 1; i >= 0; i--) {
            int w = GlyphWidth(ctx, items[i].code, flags);
            if (pen - w < limit) break;
            pen -= w;
            DrawGlyph(ctx, pen, y, items[i].code, itemFlags(items[i]), left, right);
        }
        return pen;
    }
    int pen = x;
    for (int i = 0; i < count && pen < right; i++) {
        int f = itemFlags(items[i]);
        int w = GlyphWidth(ctx, items[i].code, f);
        // A character wholly left of the screen needs no drawing; its width alone moves the pen.
        if (pen + w <= 0) {
            pen += w;
            continue;
        }
        pen = DrawGlyph(ctx, pen, y, items[i].code, f, left, right);
    }
    return pen;
}

// The left limit is the start of the text or the screen edge, whichever is further right, and
// nothing is selected.
int DrawText(AppContext* ctx, int x, int y, const char* text, int flags, int right, int stop)
{
    return DrawTextRun(ctx, x, y, text, flags, right, std::max(x, 0), stop, -1, -1, 0, 0, 0);
}

// Collects characters until the next one would pass right, draws the line and goes on below it.
// The last line that fits is not marked when more text follows, and the result is 1 in any case.
int DrawWrappedText(AppContext* ctx, const char* text, int terminator, int x, int y, int left, int right,
                    int bottom, int flags, int wordWrap)
{
    if (!text || right < x) return 1;
    const GraphicsBlock& g = ctx->graphics;
    x = Near(x);
    y = Near(y);
    left = Near(left);
    right = Near(right);
    bottom = Near(bottom);
    auto ends = [&](const char* p) { return *p == 0 || (terminator && (unsigned char)*p == terminator); };
    auto drawLine = [&](const char* from, const char* to) {
        // DrawTextRun expects a terminated string, so the bytes of the line are copied out of the
        // text.
        std::string line(from, to);
        DrawTextRun(ctx, x, y, line.c_str(), flags, right, left, terminator, -1, -1, 0, 0, 0);
        y += g.fontHeight + 3;
    };
    const char* lineStart = text;
    const char* p = text;
    int pen = x;
    for (;;) {
        if (ends(p) || *p == '\n') {
            // An empty line paints nothing, but drawLine still moves y down, so blank lines keep
            // their height.
            drawLine(lineStart, p);
            if (*p != '\n') break;
            p++;
        } else {
            const char* next = p;
            int code = DecodeUtf8Char(ctx, &next);
            if (code == 0) {
                drawLine(lineStart, p);
                break;
            }
            pen += GlyphWidth(ctx, code, flags);
            // A character that ends exactly at right still fits.
            if (pen <= right) {
                p = next;
                continue;
            }
            const char* cut = p;
            const char* resume = p;
            // The search starts at the character that did not fit, so a space there is a good cut
            // too. The space itself is skipped and does not begin the next line. Without a space
            // the line is cut before that character.
            if (wordWrap)
                for (const char* s = p; s > lineStart; s--)
                    if (*s == ' ') {
                        cut = s;
                        resume = s + 1;
                        break;
                    }
            // Without this step p would stay where it is and the loop would not end; one character
            // is taken even though it is too wide.
            if (cut == lineStart) cut = resume = next;  // a character wider than the line
            drawLine(lineStart, cut);
            p = resume;
        }
        lineStart = p;
        pen = x;
        // The first line is drawn without regard to bottom; a further one needs its full height
        // above it. A newline at the very end of the text adds no empty line.
        if (ends(p) || y + g.fontHeight >= bottom) break;
    }
    return 1;
}

// Draws text turned by a quarter: downwards (clockwise) with kTextRightToLeft, else upwards. It
// needs a font of the cell table kind and returns 0 without one.
int DrawVerticalText(AppContext* ctx, int x, int y, const char* text, int flags)
{
    const FontSlot& f = CurrentSlot(ctx);
    if (f.kind != kFontCellTable || !f.cells) return 0;
    const GraphicsBlock& g = ctx->graphics;
    int colour = g.drawColour;
    int bold = (flags & kTextBold) ? 1 : 0;
    bool down = (flags & kTextRightToLeft) != 0;
    int rows = std::min(g.fontHeight, 15);
    x = Near(x);
    y = Near(y);
    const char* p = text ? text : "";
    for (int code; (code = DecodeUtf8Char(ctx, &p)) != 0;) {
        const FontCell& cell = f.cells[code > 255 ? 32 : code];
        // Column i of the cell runs along y and row j along x. Going down, the pixel lands at x -
        // j, y + i; going up, at x + j, y - i.
        for (int i = 0; i < cell.width; i++)
            for (int j = 0; j < rows; j++) {
                if (!(cell.rows[j] & (0x8000 >> i))) continue;
                if (down) {
                    PlotPixel(ctx, x - j, y + i, colour);
                    if (bold) PlotPixel(ctx, x - j, y + i + 1, colour);
                } else {
                    PlotPixel(ctx, x + j, y - i, colour);
                    if (bold) PlotPixel(ctx, x + j, y - i - 1, colour);
                }
            }
        // Bold adds one pixel along the direction of writing, so the advance counts it as well.
        y += down ? cell.width + bold : -(cell.width + bold);
    }
    return 1;
}

// Gives the x offset of the caret before character index. For text anchored at the right, edge is
// the offset where the text ends: three characters of width 8 with edge 100 start at 76, so index
// 1 gives 8 + 76 = 84. Widths are those of the masked characters.
int TextCaretOffset(AppContext* ctx, const uint16_t* codes, int index, int flags, int password,
                    int showSpaces, int edge, int rightAligned, int rightToLeft)
{
    int n = codes ? CodesLength(codes, 0) : 0;
    if (rightAligned) {
        if (n == 0 || index == n) return edge;
    } else if (rightToLeft) {
        if (n == 0) return edge;
    } else if (n == 0) {
        return 0;
    }
    index = std::clamp(index, 0, n);
    int before = 0, total = 0;
    for (int i = 0; i < n; i++) {
        int w = GlyphWidthMasked(ctx, codes[i], flags, password, showSpaces);
        if (i < index) before += w;
        total += w;
    }
    return rightAligned || rightToLeft ? before + (edge - total) : before;
}

int TextIndexAtOffset(AppContext* ctx, const uint16_t* codes, int offset, int flags, int password,
                      int showSpaces, int edge, int rightAligned, int rightToLeft)
{
    int n = codes ? CodesLength(codes, 0) : 0;
    if (n == 0) return 0;
    if (rightAligned || rightToLeft) {
        int total = 0;
        for (int i = 0; i < n; i++) total += GlyphWidthMasked(ctx, codes[i], flags, password, showSpaces);
        // Moves the offset to one counted from the start of the text: with a total of 24 and edge
        // 100, offset 90 becomes 14.
        offset += total - edge;
    }
    if (offset < 0) return 0;
    int start = 0;
    for (int i = 0; i < n; i++) {
        int end = start + GlyphWidthMasked(ctx, codes[i], flags, password, showSpaces);
        // Both borders count, so a shared border belongs to the earlier character: with widths of
        // 8, offset 8 gives index 0 and 9 gives index 1. An offset past the end gives n.
        if (offset >= start && offset <= end) return i;
        start = end;
    }
    return n;
}

int DecodeUtf8Char(AppContext* ctx, const char** cursor)
{
    if (!cursor || !*cursor) return 0;
    const unsigned char* p = (const unsigned char*)*cursor;
    if (!p[0]) return 0;
    // In raw mode a byte is a code of its own. Without a context the text is read as UTF-8.
    if (ctx && ctx->graphics.rawTextMode) {
        *cursor += 1;
        return p[0];
    }
    unsigned lead = p[0];
    if (lead < 0x80) {
        *cursor += 1;
        return (int)lead;
    }
    if (lead >= 0xE0) {
        // The second byte is tested before the third, so nothing beyond the terminating NUL is
        // read, and the cursor stops on it.
        if (!p[1] || !p[2]) {
            *cursor += p[1] ? 2 : 1;  // cut short: the text ends here
            return 0;
        }
        unsigned own = lead < 0xF0 ? (lead & 0x0F) : 0;
        *cursor += 3;
        // The bytes E2 82 AC give 0x2000, 0x80 and 0x2C, together 0x20AC.
        return (int)((own << 12) | ((p[1] & 0x3Fu) << 6) | (p[2] & 0x3Fu));
    }
    if (!p[1]) {
        *cursor += 1;
        return 0;
    }
    unsigned own = lead >= 0xC2 ? (lead & 0x1F) : 0;
    *cursor += 2;
    // The bytes C3 A9 give 0xC0 and 0x29, together 0xE9.
    return (int)((own << 6) | (p[1] & 0x3Fu));
}

// Bytes that code takes in UTF-8.
static int Utf8Length(uint32_t code) { return code < 0x80 ? 1 : code < 0x800 ? 2 : code < 0x10000 ? 3 : 4; }

int Utf8Encode(char* buffer, uint32_t code, int* position)
{
    // No size is checked and no NUL is added here; the caller must have room for up to four bytes.
    // EncodeCodes asks Utf8Length first for that reason.
    unsigned char* out = (unsigned char*)buffer + *position;
    int n = Utf8Length(code);
    switch (n) {
    case 1: out[0] = (unsigned char)code; break;
    case 2:
        out[0] = (unsigned char)(0xC0 | code >> 6);
        out[1] = (unsigned char)(0x80 | (code & 0x3F));
        break;
    case 3:
        out[0] = (unsigned char)(0xE0 | code >> 12);
        out[1] = (unsigned char)(0x80 | ((code >> 6) & 0x3F));
        out[2] = (unsigned char)(0x80 | (code & 0x3F));
        break;
    default:
        out[0] = (unsigned char)(0xF0 | ((code >> 18) & 0x07));
        out[1] = (unsigned char)(0x80 | ((code >> 12) & 0x3F));
        out[2] = (unsigned char)(0x80 | ((code >> 6) & 0x3F));
        out[3] = (unsigned char)(0x80 | (code & 0x3F));
        break;
    }
    *position += n;
    return n;
}

template <typename Code>
static int EncodeCodes(char* buffer, const Code* codes, int size)
{
    if (!buffer || size <= 0) return 0;
    int position = 0;
    // A code is written only when it fits whole with the terminating NUL.
    for (int i = 0; codes && codes[i]; i++) {
        // With size 4 the codes "a" and 0x20AC need 1 + 3 bytes, but only 3 are free beside the
        // NUL, so the result is "a". The loop ends there and does not try shorter codes further
        // on, so the output is a true beginning of the text.
        if (position + Utf8Length(codes[i]) > size - 1) break;
        Utf8Encode(buffer, codes[i], &position);
    }
    buffer[position] = 0;
    return position;
}

int Utf16ToUtf8(char* buffer, const uint16_t* codes, int size) { return EncodeCodes(buffer, codes, size); }
int Utf32ToUtf8(char* buffer, const uint32_t* codes, int size) { return EncodeCodes(buffer, codes, size); }

template <typename Code>
static int DecodeCodes(AppContext* ctx, Code* codes, const char* text, int count)
{
    if (!codes) return 0;
    int n = 0;
    const char* p = text ? text : "";
    // A count of 0 decodes nothing but still writes the closing 0, so codes needs one entry even
    // then.
    while (n < count) {
        int code = DecodeUtf8Char(ctx, &p);
        if (code == 0) break;
        codes[n++] = (Code)code;
    }
    codes[n] = 0;
    return n;
}

int Utf8ToUtf16(AppContext* ctx, uint16_t* codes, const char* text, int count)
{
    return DecodeCodes(ctx, codes, text, count);
}
int Utf8ToUtf32(AppContext* ctx, uint32_t* codes, const char* text, int count)
{
    return DecodeCodes(ctx, codes, text, count);
}
