// Text drawing and measuring with a tiny loaded font whose glyphs identify themselves: every glyph
// is 3 pixels wide plus one free column, and marks the row of its id (a 0, b 1, "1" 2, "2" 3,
// others 4) with pixels in its columns 0 and 2. Row 5 is free for underlines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "graphics/builtin_fonts.h"
#include "graphics/font.h"
#include "graphics/font_image.h"
#include "graphics/framebuffer.h"
#include "graphics/text.h"
#include "support/test_context.h"

namespace {

// The expected numbers in the tables below are worked out for this screen size, so changing W or H
// means going through them again.
constexpr int W = 64, H = 32, SLOT = 7;
// WHITE is the background, and Ink counts any other value as painted.
constexpr uint16_t WHITE = 0xFFFF, RED = 0xF800;

// The id doubles as the row that TinyFont marks, which is how Read can tell the glyphs apart. The
// masking star, the ampersand and the euro sign share id 4, so they all read as "4".
int IdOf(uint32_t code)
{
    switch (code) {
    case 'a': return 0;
    case 'b': return 1;
    case '1': return 2;
    case '2': return 3;
    default: return 4;
    }
}

std::vector<uint8_t> TinyFont()
{
    std::vector<GlyphEntry> glyphs;
    for (uint32_t code : std::initializer_list<uint32_t>{'a', 'b', '1', '2', '0', '*', '&', 'O', 'K', 'x', 0x20AC}) {
        // After the code come the bearing, the glyph width and the free columns behind it; their
        // sum is the advance, here 0 + 3 + 1 = 4. The words are the rows from top to bottom.
        GlyphEntry g{code, 0, 3, 1, std::vector<uint32_t>(6, 0)};
        // The top bit is column 0, so 0xA0000000 sets columns 0 and 2 and leaves column 1 clear.
        g.words[IdOf(code)] = 0xA0000000;
        glyphs.push_back(g);
    }
    // No pixels but the same advance of 4, so a space reads as an empty cell and a masked one as
    // "4".
    glyphs.push_back({' ', 0, 3, 1, std::vector<uint32_t>(6, 0)});
    // Wider than the other digits on purpose of the tables: 5 + 1 = 6 is also the advance expected
    // for characters without a glyph.
    glyphs.push_back({'9', 0, 5, 1, std::vector<uint32_t>(6, 0)});  // digit width 6
    // One column wide after a bearing of 2, so its pixels land at x + 2 and its advance is 3.
    glyphs.push_back({'L', 2, 1, 0, {0x80000000, 0x80000000, 0, 0, 0, 0}});  // bearing 2
    // Advances 3 + 37 = 40 columns, more than a 32-bit row word can describe. The 1 in the last
    // row is column 31, the edge of that word.
    glyphs.push_back({'_', 0, 3, 37, {0xE0000000, 0, 0, 0, 0, 1}});           // 40 wide, bit 31 set
    return BuildFontImage(4, 6, glyphs);
}

TestContext TinyContext()
{
    TestContext ctx = CreateTestContext(W, H);
    InstallBuiltinFonts(ctx.get());
    std::vector<uint8_t> font = TinyFont();
    EXPECT_EQ(LoadFontFromMemory(ctx.get(), font.data(), font.size(), SLOT), 1);
    // Has to follow the load, which is what fills the slot.
    SelectFont(ctx.get(), SLOT);
    FillRect(ctx.get(), 0, 0, W, H, WHITE);
    SetDrawColour(ctx.get(), RED);
    return ctx;
}

bool Ink(AppContext* ctx, int x, int y)
{
    const GraphicsBlock& g = ctx->graphics;
    // Points outside the screen count as unpainted, so callers may probe past the edges without
    // reading out of bounds.
    if (x < 0 || y < 0 || x >= g.framebufferWidth || y >= g.framebufferHeight) return false;
    return g.framebuffer[y * g.framebufferWidth + x] != WHITE;
}

// The glyph ids drawn on the row band from y, one character per 4-pixel cell from x0: the id
// digit when the cell shows an id mark, "." when empty, "?" for anything else.
std::string Read(AppContext* ctx, int x0, int y, int cells)
{
    std::string out;
    for (int k = 0; k < cells; k++) {
        int x = x0 + 4 * k;
        char c = '.';
        for (int r = 0; r < 6; r++) {
            // Looks at columns 0 to 2 of the cell; ink in the free fourth column goes unnoticed
            // here, and tests that care about it call Ink directly.
            bool a = Ink(ctx, x, y + r), b = Ink(ctx, x + 1, y + r), d = Ink(ctx, x + 2, y + r);
            // A second marked row in the same cell gives "?", as two glyphs drawn over each other
            // would.
            if (a && !b && d) c = c == '.' ? (char)('0' + r) : '?';
            else if (a || b || d) c = '?';
        }
        out += c;
    }
    return out;
}

// Scans W * H pixels, the full buffer of a TinyContext. Comparing the number with an expected
// count catches stray pixels that a list of points would miss.
int CountInk(AppContext* ctx)
{
    int n = 0;
    for (int i = 0; i < W * H; i++) n += ctx->graphics.framebuffer[i] != WHITE;
    return n;
}

struct RunCase {
    const char* id;
    const char* text;
    // A right of -1 means no limit, and selStart and selEnd of -1 mean no selection.
    int x, flags, right, selStart, selEnd, password, accelerator;
    // Where Read starts and how many cells it reads. The start has to lie on the 4-pixel grid of
    // the drawn text, or glyphs show up as "?".
    int readFrom, cells;
    const char* expected;
    // The x the call returns: the end of a left-to-right run, the left end of a right-to-left one.
    int result;
};

TEST(TextRuns, PlacementTable)
{
    // Example: "ab12" from right to left at limit 40 puts a at 36 and b at 32, but keeps the
    // digits in reading order at 24 and 28, hence ".2310" from x = 20. Centred "ab" is 8 wide, so
    // between 0 and 40 it starts at 20 - 4 = 16. Right-aligned text that is too long loses its
    // leading characters.
    const RunCase cases[] = {
        {"left-to-right", "ab12", 2, 0, -1, -1, -1, 0, 0, 2, 5, "0123.", 18},
        {"right-to-left-digits-read-ltr", "ab12", 0, kTextRightToLeft, 40, -1, -1, 0, 0, 20, 5, ".2310", 24},
        {"right-to-left-stops-at-x", "ab12", 30, kTextRightToLeft, 40, -1, -1, 0, 0, 28, 3, ".10", 32},
        {"right-aligned", "ab12", 0, kTextRightAligned, 40, -1, -1, 0, 0, 20, 5, ".0123", 24},
        {"right-aligned-exact-fit", "ab12", 24, kTextRightAligned, 40, -1, -1, 0, 0, 24, 4, "0123", 24},
        {"right-aligned-too-long", "ab12", 30, kTextRightAligned, 40, -1, -1, 0, 0, 28, 3, ".23", 32},
        {"centred", "ab", 0, kTextCentred, 40, -1, -1, 0, 0, 12, 4, ".01.", 24},
        {"centring-cancelled", "ab", 0, kTextCentred | kTextNoAlign, 40, -1, -1, 0, 0, 0, 3, "01.", 8},
        {"right-align-cancelled", "ab", 0, kTextRightAligned | kTextNoAlign, 40, -1, -1, 0, 0, 0, 3, "01.", 8},
        {"password-masks-spaces-too", "a b", 0, 0, -1, -1, -1, 1, 0, 0, 4, "444.", 12},
        {"accelerator-hidden", "&ab", 0, 0, -1, -1, -1, 0, 1, 0, 3, "?1.", 8},
        {"double-ampersand-draws-one", "a&&b", 0, 0, -1, -1, -1, 0, 1, 0, 4, "041.", 12},
        {"ampersand-without-accelerators", "a&b", 0, 0, -1, -1, -1, 0, 0, 0, 4, "041.", 12},
        {"right-limit-stops-the-run", "ab12", 0, 0, 8, -1, -1, 0, 0, 0, 4, "01..", 8},
        {"left-of-screen-only-advances", "ab12", -8, 0, -1, -1, -1, 0, 0, 0, 3, "23.", 8},
        {"utf8-decoded", "a\xE2\x82\xAC" "b", 0, 0, -1, -1, -1, 0, 0, 0, 4, "041.", 12},
        {"stop-character", "ab|12", 0, 0, -1, -1, -1, 0, 0, 0, 3, "01.", 8},
    };
    for (const RunCase& c : cases) {
        SCOPED_TRACE(c.id);
        TestContext ctx = TinyContext();
        // The stop character hangs on the id of one case, so renaming that case would turn the
        // stop off.
        int stop = std::string(c.id) == "stop-character" ? '|' : 0;
        // With a negative x the limit stays at the screen edge: from -8 the first two glyphs just
        // advance, and "1" and "2" appear at 0 and 4.
        int left = c.x < 0 ? 0 : c.x;
        int result = DrawTextRun(ctx.get(), c.x, 2, c.text, c.flags, c.right, left, stop, c.selStart, c.selEnd,
                                 c.password, 0, c.accelerator);
        EXPECT_EQ(Read(ctx.get(), c.readFrom, 2, c.cells), c.expected);
        EXPECT_EQ(result, c.result);
    }
}

TEST(TextRuns, AcceleratorUnderlinesTheNextCharacter)
{
    TestContext ctx = TinyContext();
    DrawTextRun(ctx.get(), 0, 2, "&ab", 0, -1, 0, 0, -1, -1, 0, 0, 1);
    // The underline covers the whole advance of 4, including the free column.
    for (int x = 0; x < 4; x++) EXPECT_TRUE(Ink(ctx.get(), x, 2 + 5)) << x;   // "a": last row solid
    EXPECT_FALSE(Ink(ctx.get(), 5, 2 + 5));                                  // "b" is not underlined
    // The mark itself takes no width when accelerators are on: two glyphs give 8. With them off
    // the ampersand is a glyph like the others and the result is 12.
    EXPECT_EQ(TextWidthEx(ctx.get(), "&ab", 0, 0, 0, 0, 1), 8);
    EXPECT_EQ(TextWidthEx(ctx.get(), "&ab", 0, 0, 0, 0, 0), 12);
    // A doubled ampersand counts as one drawn character, so three glyphs make 12.
    EXPECT_EQ(TextWidthEx(ctx.get(), "a&&b", 0, 0, 0, 0, 1), 12);
}

TEST(TextRuns, SelectionIsInverse)
{
    TestContext ctx = TinyContext();
    // The selection starts at index 1, so "a" before it and "2" at index 3 behind it must still
    // look plain.
    DrawTextRun(ctx.get(), 0, 2, "ab12", 0, -1, 0, 0, 1, 2, 0, 0, 0);
    EXPECT_EQ(Read(ctx.get(), 0, 2, 1), "0");
    EXPECT_EQ(Read(ctx.get(), 12, 2, 1), "3");
    // "b" inverse: its mark row 1 keeps the glyph pixels and the pixel after each unpainted, the
    // other rows are filled over the whole advance.
    for (int x = 4; x < 8; x++) {
        EXPECT_FALSE(Ink(ctx.get(), x, 3)) << x;
        EXPECT_TRUE(Ink(ctx.get(), x, 2)) << x;
        EXPECT_TRUE(Ink(ctx.get(), x, 7)) << x;
    }
}

struct GlyphCase {
    const char* id;
    // left and right are clipping limits in screen coordinates; they cut pixels, not the returned
    // advance.
    int x, y, code, flags, left, right;
    std::vector<std::pair<int, int>> ink;  // pixels expected painted
    // Since ink names just a few points, this total is what proves that nothing else was painted.
    int count;                             // painted pixels in all
    int result;
};

TEST(Glyphs, RasteriserTable)
{
    // Inverse "a" fills 6 rows of 4 pixels and leaves out the 4 of its mark row: 24 - 4 = 20. Bold
    // adds a column: 30 - 4 = 26. The wide dotted case counts 3 glyph pixels and 20 dots in even
    // columns, without the glyph pixel in column 31 of that row. A glyph that is skipped for its
    // position, above, below or right of the screen, returns x plus the digit width 6 and not its
    // own 4.
    const GlyphCase cases[] = {
        {"plain", 10, 2, 'a', 0, 0, W, {{10, 2}, {12, 2}}, 2, 14},
        {"bold", 10, 2, 'a', kTextBold, 0, W, {{10, 2}, {11, 2}, {12, 2}, {13, 2}}, 4, 15},
        {"underline", 10, 2, 'b', kTextUnderline, 0, W, {{10, 3}, {10, 7}, {11, 7}, {12, 7}, {13, 7}}, 6, 14},
        {"dotted-underline", 10, 2, 'b', kTextDottedUnderline, 0, W, {{10, 7}, {12, 7}}, 4, 14},
        {"inverse", 10, 2, 'a', kTextInverse, 0, W, {{10, 3}, {13, 7}}, 20, 14},
        {"inverse-underline-solid", 10, 2, 'a', kTextInverse | kTextUnderline, 0, W, {{10, 7}}, 20, 14},
        {"inverse-bold-one-more-column", 10, 2, 'a', kTextInverse | kTextBold, 0, W, {{14, 3}, {14, 7}, {14, 2}}, 26, 15},
        {"left-clip-skips-columns", 10, 2, 'a', 0, 12, W, {{12, 2}}, 1, 14},
        {"far-left-of-limit-advances", 0, 2, 'a', 0, 10, W, {}, 0, 4},
        {"right-limit-cuts", 10, 2, 'a', 0, 0, 12, {{10, 2}}, 1, 14},
        {"bearing-moves-glyph", 10, 2, 'L', 0, 0, W, {{12, 2}, {12, 3}}, 2, 13},
        {"bearing-filled-in-inverse", 10, 2, 'L', kTextInverse, 0, W, {{10, 2}, {11, 7}}, 12 + 4, 13},
        {"no-glyph-digit-width", 10, 2, 'Z', 0, 0, W, {}, 0, 16},
        {"wide-advance-plain", 10, 2, '_', 0, 0, W, {{10, 2}, {12, 2}, {41, 7}}, 4, 50},
        {"wide-advance-underlined", 10, 2, '_', kTextUnderline, 0, W, {{10, 7}, {49, 7}}, 3 + 40, 50},
        {"wide-advance-dotted", 10, 2, '_', kTextDottedUnderline, 0, W, {{10, 7}, {48, 7}}, 3 + 20, 50},
        // Inverse: rows 1-4 filled over all 40 columns; row 0 loses the glyph and the pixel after
        // it; on row 5 bit 31 is a glyph pixel, so columns 31 and 32 stay unpainted.
        {"wide-advance-inverse", 10, 2, '_', kTextInverse, 0, W, {{14, 2}, {49, 3}, {40, 7}, {43, 7}}, 36 + 160 + 38, 50},
        {"wide-advance-inverse-bold", 10, 2, '_', kTextInverse | kTextBold, 0, W, {{50, 3}, {50, 2}}, 36 + 160 + 38 + 6, 51},
        {"wide-advance-cut-by-screen", 40, 2, '_', kTextInverse, 0, W, {{63, 3}}, 20 + 4 * 24 + 24, 80},
        {"bottom-rows-not-drawn", 10, H - 6, 'a', 0, 0, W, {}, 0, 16},
        {"lowest-drawn-row", 10, H - 7, 'a', 0, 0, W, {{10, H - 7}}, 2, 14},
        {"above-screen", 10, -1, 'a', 0, 0, W, {}, 0, 16},
        {"right-of-screen", W, 2, 'a', 0, 0, W + 20, {}, 0, W + 6},
    };
    for (const GlyphCase& c : cases) {
        SCOPED_TRACE(c.id);
        TestContext ctx = TinyContext();
        // The returned x is where the next glyph goes, so it is checked even in cases that paint
        // nothing.
        EXPECT_EQ(DrawGlyph(ctx.get(), c.x, c.y, c.code, c.flags, c.left, c.right), c.result);
        for (auto [x, y] : c.ink) EXPECT_TRUE(Ink(ctx.get(), x, y)) << x << "," << y;
        EXPECT_EQ(CountInk(ctx.get()), c.count);
    }
}

TEST(Glyphs, BuiltinFontAtTheBottomIsNotDrawnButAdvances)
{
    TestContext ctx = CreateTestContext(W, 40);
    InstallBuiltinFonts(ctx.get());
    SelectFont(ctx.get(), 4);  // height 12, digit width 6
    FillRect(ctx.get(), 0, 0, W, 40, WHITE);
    SetDrawColour(ctx.get(), RED);
    // At y = 28 the 12 rows would end exactly at the bottom, and that already counts as not
    // fitting. Each skipped W advances by the digit width: 3 * 6 = 18.
    EXPECT_EQ(DrawText(ctx.get(), 0, 40 - 12, "WWW", 0, -1, 0), 18);
    EXPECT_EQ(CountInk(ctx.get()), 0);
    // One row higher the text is drawn, and the result comes from the real width of W: 3 * 10 =
    // 30.
    EXPECT_EQ(DrawText(ctx.get(), 0, 40 - 13, "WWW", 0, -1, 0), 30);
    EXPECT_GT(CountInk(ctx.get()), 0);
}

TEST(Glyphs, CentredOkInBuiltinFont)
{
    TestContext ctx = CreateTestContext(W, H);
    InstallBuiltinFonts(ctx.get());
    SelectFont(ctx.get(), 3);
    FillRect(ctx.get(), 0, 0, W, H, WHITE);
    SetDrawColour(ctx.get(), RED);
    // "OK" is 16 wide: centred between 4 and 60 it starts at 4 + 28 - 8 = 24.
    EXPECT_EQ(DrawText(ctx.get(), 4, 2, "OK", kTextCentred, 60, 0), 40);
    // Start values beyond either end, so the first painted pixel replaces both.
    int first = W, last = -1;
    for (int y = 0; y < H; y++)
        for (int x = 0; x < W; x++)
            if (Ink(ctx.get(), x, y)) {
                first = std::min(first, x);
                last = std::max(last, x);
            }
    // The ink has to stay inside the 16 columns from 24 to 39; a glyph need not touch the borders
    // of its cell.
    EXPECT_GE(first, 24);
    EXPECT_LT(last, 40);
}

struct WrapCase {
    const char* id;
    const char* text;
    int terminator, right, bottom, wordWrap;
    // The length of each string sets how many cells are read, and an empty string leaves that line
    // unchecked.
    std::vector<std::string> lines;  // what each line band shows, from x = 0, 6 cells
};

TEST(Wrapping, LineTable)
{
    const WrapCase cases[] = {
        {"word-wrap", "ab ab ab", 0, 22, H, 1, {"01.01.", "01..", "...."}},
        {"char-wrap", "ab ab ab", 0, 22, H, 0, {"01.01.", ".01..", "...."}},
        {"line-feed", "ab\nb", 0, W, H, 1, {"01..", "1...", ""}},
        {"terminator", "ab|ab", '|', W, H, 1, {"01..", "....", ""}},
        {"bottom-limit", "ab\nab\nab", 0, W, 10, 1, {"01..", "....", ""}},
        {"long-word-breaks-inside", "ab12ab", 0, 10, H, 1, {"01..", "23..", "01.."}},
        {"narrower-than-a-glyph", "ab", 0, 2, H, 1, {"?...", "?...", "...."}},
    };
    for (const WrapCase& c : cases) {
        SCOPED_TRACE(c.id);
        TestContext ctx = TinyContext();
        EXPECT_EQ(DrawWrappedText(ctx.get(), c.text, c.terminator, 0, 0, 0, c.right, c.bottom, 0, c.wordWrap), 1);
        for (size_t i = 0; i < c.lines.size(); i++) {
            if (c.lines[i].empty()) continue;
            // Lines are fontHeight + 3 = 9 pixels apart.
            EXPECT_EQ(Read(ctx.get(), 0, 9 * (int)i, (int)c.lines[i].size()), c.lines[i]) << "line " << i;
        }
    }
}

TEST(VerticalText, RotatedCells)
{
    for (int flags : std::initializer_list<int>{0, kTextRightToLeft, kTextBold}) {
        SCOPED_TRACE(flags);
        // Square, because text drawn along y needs more than the H rows of the other tests.
        TestContext ctx = CreateTestContext(W, W);
        InstallBuiltinFonts(ctx.get());
        SelectFont(ctx.get(), 3);
        FillRect(ctx.get(), 0, 0, W, W, WHITE);
        SetDrawColour(ctx.get(), RED);
        EXPECT_EQ(DrawVerticalText(ctx.get(), 30, 30, "LF", flags), 1);
        // The expected pixels are worked out from the same cell table that belongs to the font in
        // slot 3, not from a stored picture.
        const FontCell& l = kBuiltinFont14['L'];
        const FontCell& f = kBuiltinFont14['F'];
        bool down = flags & kTextRightToLeft;
        // Bold widens each character by one pixel, which moves the start of the second one.
        int step = l.width + ((flags & kTextBold) ? 1 : 0);
        int expected = 0;
        for (int k = 0; k < 2; k++) {
            const FontCell& cell = k == 0 ? l : f;
            // Upward text starts its second character above the first, downward text below it.
            int y0 = down ? 30 + k * step : 30 - k * step;
            for (int i = 0; i < cell.width; i++)
                for (int j = 0; j < 14; j++) {
                    // Bit 15 is the leftmost column of a cell row.
                    if (!(cell.rows[j] & (0x8000 >> i))) continue;
                    expected++;
                    // The glyph's columns run along y and its rows along x. Upwards, column i
                    // climbs and row j goes right; downwards, both signs flip, which is the same
                    // glyph turned by 180 degrees.
                    int px = down ? 30 - j : 30 + j, py = down ? y0 + i : y0 - i;
                    EXPECT_TRUE(Ink(ctx.get(), px, py)) << "char " << k << " column " << i << " row " << j;
                }
        }
        // Bold paints additional pixels that the loop above does not count, so the exact total
        // holds for the other two flags.
        if (!(flags & kTextBold)) {
            int n = 0;
            for (int i = 0; i < W * W; i++) n += ctx->graphics.framebuffer[i] != WHITE;
            EXPECT_EQ(n, expected);
        }
    }
    TestContext ctx = TinyContext();
    EXPECT_EQ(DrawVerticalText(ctx.get(), 30, 30, "ab", 0), 0);  // a loaded font has no cell table
}

struct CaretCase {
    const char* id;
    const char* text;
    // index is the number of characters before the caret, and edge is the right border that
    // aligned and right-to-left text is measured from.
    int index, password, edge, rightAligned, rtl;
    int expected;
};

TEST(Caret, OffsetTable)
{
    // Right-aligned "ab12" is 16 wide and starts at 40 - 16 = 24, so index 2 lies at 24 + 8 = 32.
    // For right-to-left text the width still to come is taken off the edge: index 1 leaves 12,
    // giving 28. Unmasked "a 9" measures 4 + 4 + 6 = 14, masked 3 * 4 = 12.
    const CaretCase cases[] = {
        {"left-start", "ab12", 0, 0, 40, 0, 0, 0},
        {"left-middle", "ab12", 2, 0, 40, 0, 0, 8},
        {"left-end", "ab12", 4, 0, 40, 0, 0, 16},
        {"left-empty", "", 0, 0, 40, 0, 0, 0},
        {"right-aligned-end", "ab12", 4, 0, 40, 1, 0, 40},
        {"right-aligned-start", "ab12", 0, 0, 40, 1, 0, 24},
        {"right-aligned-middle", "ab12", 2, 0, 40, 1, 0, 32},
        {"right-aligned-empty", "", 0, 0, 40, 1, 0, 40},
        {"rtl-empty", "", 0, 0, 40, 0, 1, 40},
        {"rtl-one", "ab12", 1, 0, 40, 0, 1, 28},
        {"rtl-end", "ab12", 4, 0, 40, 0, 1, 40},
        {"unmasked-digit-width", "a 9", 3, 0, 40, 0, 0, 14},
        {"password-masked", "a 9", 3, 1, 40, 0, 0, 12},
        {"longer-than-32", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", 35, 0, 0, 0, 0, 140},
    };
    for (const CaretCase& c : cases) {
        SCOPED_TRACE(c.id);
        TestContext ctx = TinyContext();
        uint16_t codes[64];
        // The limit of 63 leaves the last of the 64 places for the terminating zero.
        Utf8ToUtf16(ctx.get(), codes, c.text, 63);
        EXPECT_EQ(TextCaretOffset(ctx.get(), codes, c.index, 0, c.password, 0, c.edge, c.rightAligned, c.rtl),
                  c.expected);
    }
}

struct IndexCase {
    const char* id;
    const char* text;
    int offset, edge, rightAligned;
    int expected;
};

TEST(Caret, IndexAtOffsetTable)
{
    // A character owns the offsets up to and including its end: 4 still gives index 0, and 5 gives
    // 1. Past the text the result is its length, left of it 0. Right-aligned text starts at 24, so
    // offset 30 is 6 pixels in and falls on index 1.
    const IndexCase cases[] = {
        {"empty", "", 5, 40, 0, 0},
        {"first-start", "ab12", 0, 40, 0, 0},
        {"span-end-inclusive", "ab12", 4, 40, 0, 0},
        {"second", "ab12", 5, 40, 0, 1},
        {"last", "ab12", 16, 40, 0, 3},
        {"beyond", "ab12", 17, 40, 0, 4},
        {"left-of-text", "ab12", -3, 40, 0, 0},
        {"right-aligned", "ab12", 30, 40, 1, 1},
        {"right-aligned-left-of-text", "ab12", 10, 40, 1, 0},
    };
    for (const IndexCase& c : cases) {
        SCOPED_TRACE(c.id);
        TestContext ctx = TinyContext();
        uint16_t codes[16];
        Utf8ToUtf16(ctx.get(), codes, c.text, 15);
        EXPECT_EQ(TextIndexAtOffset(ctx.get(), codes, c.offset, 0, 0, 0, c.edge, c.rightAligned, 0), c.expected);
    }
}

TEST(Measuring, WidthsAgreeWithDrawing)
{
    TestContext ctx = TinyContext();
    AppContext* c = ctx.get();
    EXPECT_EQ(TextWidth(c, "ab12", 0), 16);
    // Bold adds one pixel per glyph: 4 * 5 = 20.
    EXPECT_EQ(TextWidth(c, "ab12", kTextBold), 20);
    EXPECT_EQ(TextWidthEx(c, "ab|12", 0, '|', 0, 0, 0), 8);
    // Masked, the 9 counts with the width of the mask glyph, 4 instead of its own 6.
    EXPECT_EQ(TextWidthEx(c, "a 9", 0, 0, 1, 0, 0), 12);
    EXPECT_EQ(GlyphWidthMasked(c, ' ', 0, 0, 1), c->graphics.zeroWidth);
    EXPECT_EQ(GlyphWidthMasked(c, '9', 0, 1, 0), 4);
    EXPECT_EQ(GlyphWidthMasked(c, 5, 0, 1, 0), GlyphWidth(c, 5, 0));  // symbols are not masked
    const uint16_t codes[] = {'a', 'b', '&', 'x', 0};
    EXPECT_EQ(TextWidth16(c, codes, 0, 0, 0, 0, 1), 12);
    // Here the ampersand is the stop character, so measuring ends after "ab".
    EXPECT_EQ(TextWidth16(c, codes, 0, '&', 0, 0, 0), 8);
    std::string longText(2000, 'a');  // measured up to the 1024 codes of the scratch buffer
    EXPECT_EQ(TextWidth(c, longText.c_str(), 0), 4 * 1024);
    // Drawing from x = 0 returns the end of the run, which must equal the measured width, or
    // carets and alignment would drift away from the text.
    EXPECT_EQ(DrawText(c, 0, 2, "ab12", 0, -1, 0), TextWidth(c, "ab12", 0));
}

struct DecodeCase {
    const char* id;
    const char* bytes;
    // With 1 each byte is passed on as a code of its own, without UTF-8 decoding.
    int raw;
    std::vector<int> codes;
};

TEST(Utf8, DecodeTable)
{
    // A sequence cut off by the end of the string yields nothing. The odd leads follow from
    // keeping the low six bits of the later bytes: F0 9F 98 is read as three bytes with an empty
    // lead, 0x1F * 64 + 0x18 = 0x7D8, and 80 41 as two bytes, leaving 0x01.
    const DecodeCase cases[] = {
        {"ascii", "Az", 0, {'A', 'z'}},
        {"two-bytes", "\xC3\xA9", 0, {0xE9}},
        {"three-bytes", "\xE2\x82\xAC!", 0, {0x20AC, '!'}},
        {"cut-two-bytes", "a\xC3", 0, {'a'}},
        {"cut-three-bytes", "a\xE2\x82", 0, {'a'}},
        {"four-byte-lead-keeps-no-bits", "\xF0\x9F\x98", 0, {0x7D8}},
        {"overlong-lead-keeps-no-bits", "\xC0\xBF", 0, {0x3F}},
        {"stray-continuation-as-lead", "\x80\x41", 0, {0x01}},
        {"raw-mode-bytes", "\xC3\xA9", 1, {0xC3, 0xA9}},
    };
    for (const DecodeCase& c : cases) {
        SCOPED_TRACE(c.id);
        TestContext ctx = CreateTestContext(8, 8);
        ctx->graphics.rawTextMode = c.raw;
        const char* p = c.bytes;
        std::vector<int> got;
        // The decoder moves p forward itself, and 0 marks the end of the string.
        for (int code; (code = DecodeUtf8Char(ctx.get(), &p)) != 0;) got.push_back(code);
        EXPECT_EQ(got, c.codes);
        EXPECT_EQ(DecodeUtf8Char(ctx.get(), &p), 0);  // stays at the end
    }
}

struct EncodeCase {
    const char* id;
    uint32_t code;
    const char* bytes;
};

TEST(Utf8, EncodeTable)
{
    const EncodeCase cases[] = {
        {"ascii", 'A', "A"},
        {"two-bytes", 0xE9, "\xC3\xA9"},
        {"two-bytes-top", 0x7FF, "\xDF\xBF"},
        {"three-bytes", 0x20AC, "\xE2\x82\xAC"},
        {"three-bytes-top", 0xFFFF, "\xEF\xBF\xBF"},
        {"beyond-16-bits", 0x1F600, "\xF0\x9F\x98\x80"},
    };
    for (const EncodeCase& c : cases) {
        SCOPED_TRACE(c.id);
        char buffer[8] = {};
        // Starting at 1 and not at 0 shows that the bytes go to the given position and that the
        // position moves on by their number.
        int position = 1;
        int n = Utf8Encode(buffer, c.code, &position);
        EXPECT_EQ(n, (int)std::string(c.bytes).size());
        EXPECT_EQ(position, 1 + n);
        EXPECT_EQ(std::string(buffer + 1, n), c.bytes);
    }
}

TEST(Utf8, ConversionsStayInsideTheirBuffers)
{
    TestContext ctx = CreateTestContext(8, 8);
    const uint16_t euros[] = {0x20AC, 0x20AC, 0};
    // A euro sign takes three bytes and the terminator one. Size 4 therefore holds one sign, 6
    // still holds one because a second would need 7, and 3 holds none: a character is written
    // whole or left out.
    struct {
        int size;
        const char* expected;
    } sizes[] = {{1, ""}, {3, ""}, {4, "\xE2\x82\xAC"}, {6, "\xE2\x82\xAC"}, {7, "\xE2\x82\xAC\xE2\x82\xAC"}};
    for (auto s : sizes) {
        std::vector<char> buffer(s.size);  // exact size: ASan reports any write past it
        int n = Utf16ToUtf8(buffer.data(), euros, s.size);
        EXPECT_STREQ(buffer.data(), s.expected) << s.size;
        // The returned length does not include the terminator.
        EXPECT_EQ(n, (int)std::string(s.expected).size());
    }
    const uint32_t wide[] = {'h', 0xE9, 0x1F600, 0};
    char out[16];
    // One byte for "h", two for 0xE9 and four for 0x1F600 make 7.
    EXPECT_EQ(Utf32ToUtf8(out, wide, sizeof out), 7);
    EXPECT_STREQ(out, "h\xC3\xA9\xF0\x9F\x98\x80");

    uint16_t codes[3];
    // The limit counts codes without the terminator, so a limit of 2 needs an array of 3.
    EXPECT_EQ(Utf8ToUtf16(ctx.get(), codes, "abc", 2), 2);
    EXPECT_EQ(codes[2], 0);
    uint32_t codes32[8];
    // The result counts codes, not bytes: five bytes become two codes.
    EXPECT_EQ(Utf8ToUtf32(ctx.get(), codes32, "\xC3\xA9\xE2\x82\xAC", 7), 2);
    EXPECT_EQ(codes32[0], 0xE9u);
    EXPECT_EQ(codes32[1], 0x20ACu);
    char back[16];
    uint16_t round[8];
    // There and back again with one-, two- and three-byte characters must reproduce the same
    // bytes.
    Utf8ToUtf16(ctx.get(), round, "\xC3\xA9t\xC3\xA9 \xE2\x82\xAC", 7);
    Utf16ToUtf8(back, round, sizeof back);
    EXPECT_STREQ(back, "\xC3\xA9t\xC3\xA9 \xE2\x82\xAC");
}

}  // namespace
