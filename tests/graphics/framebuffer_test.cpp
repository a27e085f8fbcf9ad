// Drawing primitives as tables of pixel assertions on a small white screen: each case draws and
// then names pixels with their expected colours and the number of pixels that changed.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "graphics/font.h"
#include "graphics/framebuffer.h"
#include "graphics/text.h"
#include "support/test_context.h"

namespace {

// CountChanged and the buffer comparison of the line test assume exactly this size, so they fit
// only screens made by WhiteScreen or with W and H.
constexpr int W = 32, H = 24;
constexpr uint16_t WHITE = 0xFFFF, RED = 0xF800, GREEN = 0x07E0, BLUE = 0x001F, BLACK = 0x0000;

struct Probe {
    int x, y;
    uint16_t colour;
};

// One row of the pixel table. The draw function gets a fresh white screen, and changed also
// catches stray pixels that no probe names. Drawing in white would not count as a change.
struct PixelCase {
    const char* id;
    std::function<void(AppContext*)> draw;
    std::vector<Probe> probes;
    int changed;  // pixels no longer white; -1: not counted
};

// The stride comes from the context, so this also works for the 120 x 40 screen of the button
// test. Coordinates are not checked and must lie on the screen.
uint16_t At(AppContext* ctx, int x, int y) { return ctx->graphics.framebuffer[y * ctx->graphics.framebufferWidth + x]; }

int CountChanged(AppContext* ctx)
{
    int n = 0;
    for (int i = 0; i < W * H; i++) n += ctx->graphics.framebuffer[i] != WHITE;
    return n;
}

// The fill is needed because probes and counts take white as the untouched state.
TestContext WhiteScreen()
{
    TestContext ctx = CreateTestContext(W, H);
    FillRect(ctx.get(), 0, 0, W, H, WHITE);
    return ctx;
}

// Line ends are inclusive while fill sizes are not: a vertical line from 0 to 3 covers 4 rows, a
// fill of width 10 from -5 ends at x = 4. DrawRect puts its border one pixel beyond the fill size,
// so size 5 at (10, 10) reaches 15 and changes 6 * 6 = 36 pixels.
TEST(Primitives, PixelTable)
{
    // The dither rows show that the pattern for colour 3 runs on from row to row instead of
    // restarting: 3 x 2 pixels become 3, 0, 1 and then 0, 1, 0. Zeros count as changed because the
    // background is white.
    const PixelCase cases[] = {
        {"pixel-inside", [](AppContext* c) { SetPixel(c, 3, 4, RED); }, {{3, 4, RED}}, 1},
        {"pixel-left-of-screen", [](AppContext* c) { SetPixel(c, -1, 0, RED); }, {}, 0},
        {"pixel-below-screen", [](AppContext* c) { PlotPixel(c, 0, H, RED); }, {}, 0},
        {"dot-2x2", [](AppContext* c) { PlotDot(c, 5, 5, 2, RED); }, {{5, 5, RED}, {6, 5, RED}, {5, 6, RED}, {6, 6, RED}}, 4},
        {"dot-2x2-corner-clipped", [](AppContext* c) { PlotDot(c, W - 1, H - 1, 2, RED); }, {{W - 1, H - 1, RED}}, 1},
        {"vline-width2-right-edge", [](AppContext* c) { DrawVLine(c, W - 1, 0, 3, 2, RED); },
         {{W - 1, 0, RED}, {W - 1, 3, RED}}, 4},
        {"vline-swapped-and-clipped", [](AppContext* c) { DrawVLine(c, 2, 30, -5, 1, RED); },
         {{2, 0, RED}, {2, H - 1, RED}, {3, 0, WHITE}}, H},
        {"hline-width2-bottom-edge", [](AppContext* c) { DrawHLine(c, 4, H - 1, 0, 2, RED); },
         {{0, H - 1, RED}, {4, H - 1, RED}, {5, H - 1, WHITE}}, 5},
        {"hline-width2", [](AppContext* c) { DrawHLine(c, 1, 1, 2, 2, RED); },
         {{1, 1, RED}, {2, 2, RED}, {3, 1, WHITE}}, 4},
        {"line-shallow-bresenham", [](AppContext* c) { DrawLine(c, 0, 0, 6, 2, 1, RED); },
         {{0, 0, RED}, {1, 0, RED}, {2, 1, RED}, {3, 1, RED}, {4, 1, RED}, {5, 2, RED}, {6, 2, RED}, {2, 0, WHITE}}, 7},
        {"line-steep-reversed", [](AppContext* c) { DrawLine(c, 2, 6, 0, 0, 1, RED); },
         {{2, 6, RED}, {0, 0, RED}, {1, 3, RED}}, 7},
        {"line-diagonal-width2", [](AppContext* c) { DrawLine(c, 0, 0, 3, 3, 2, RED); },
         {{0, 0, RED}, {1, 0, RED}, {0, 1, RED}, {4, 4, RED}, {4, 3, RED}, {3, 4, RED}, {2, 0, WHITE}}, 13},
        {"line-diagonal-width3-draws-nothing", [](AppContext* c) { DrawLine(c, 0, 0, 3, 3, 3, RED); }, {}, 0},
        {"line-vertical-width3-one-pixel", [](AppContext* c) { DrawLine(c, 4, 0, 4, 5, 3, RED); },
         {{4, 0, RED}, {4, 5, RED}, {5, 0, WHITE}}, 6},
        {"fill-negative-x", [](AppContext* c) { FillRect(c, -5, 0, 10, 2, RED); },
         {{0, 0, RED}, {4, 1, RED}, {5, 0, WHITE}}, 10},
        {"fill-dither-2x2", [](AppContext* c) { FillRect(c, 1, 1, 2, 2, 3); },
         {{1, 1, 3}, {2, 1, 0}, {1, 2, 1}, {2, 2, 0}}, 4},
        {"fill-dither-3-wide-runs-on", [](AppContext* c) { FillRect(c, 0, 0, 3, 2, 3); },
         {{0, 0, 3}, {1, 0, 0}, {2, 0, 1}, {0, 1, 0}, {1, 1, 1}, {2, 1, 0}}, 6},
        {"fill-clipped-bottom-right", [](AppContext* c) { FillRect(c, W - 2, H - 2, 10, 10, RED); },
         {{W - 1, H - 1, RED}, {W - 3, H - 1, WHITE}}, 4},
        {"fill-right-of-screen", [](AppContext* c) { FillRect(c, W, 0, 5, 5, RED); }, {}, 0},
        {"fill-negative-size", [](AppContext* c) { FillRect(c, 3, 3, -2, 4, RED); }, {}, 0},
        {"rect-outline-one-beyond-fill", [](AppContext* c) { DrawRect(c, 10, 10, 5, 5, 1, 1, BLACK, GREEN); },
         {{10, 10, BLACK}, {15, 10, BLACK}, {15, 15, BLACK}, {10, 15, BLACK}, {11, 11, GREEN}, {14, 14, GREEN},
          {16, 15, WHITE}, {15, 16, WHITE}},
         36},
        {"rect-border2-right-edge-extended", [](AppContext* c) { DrawRect(c, 2, 2, 4, 4, 2, 0, RED, 0); },
         {{2, 2, RED}, {7, 7, RED}, {6, 7, RED}, {4, 4, WHITE}, {8, 7, WHITE}, {7, 8, WHITE}}, 32},
        {"box-fill-without-border", [](AppContext* c) { DrawBox(c, 1, 1, 3, 3, 0, RED); },
         {{1, 1, RED}, {3, 3, RED}, {4, 4, WHITE}}, 9},
        {"box-border-without-fill", [](AppContext* c) { DrawBox(c, 1, 1, 3, 3, RED, 0); },
         {{1, 1, RED}, {4, 4, RED}, {2, 2, WHITE}}, 12},
        {"bevel-box",
         [](AppContext* c) {
             // The second colour set here shows up as the blue line inside the bevel, at (2, 1)
             // and (1, 2). The third one decides about the outline; being 0 here, it leaves 6 * 5
             // = 30 changed pixels.
             SetScreenColours(c, WHITE, BLUE, BLACK);
             DrawBevelBox(c, 0, 0, 6, 5, 0x1111, 0x2222, 0x3333);
         },
         // The dark bevel colour is black, that is 0, so the box gets no outline of its own.
         {{6, 5, WHITE}, {2, 1, BLUE}, {1, 2, BLUE}, {0, 4, 0x3333}, {5, 0, 0x3333}, {2, 3, 0x2222}, {4, 2, 0x2222},
          {1, 3, 0x2222}, {4, 1, 0x2222}, {2, 2, 0x1111}, {0, 0, 0x1111}},
         30},
        {"bevel-box-dark-outline",
         [](AppContext* c) {
             // With a third colour other than 0 the outline is drawn in it and reaches (6, 5), one
             // beyond the size, so 7 * 6 = 42 pixels change instead of 30.
             SetScreenColours(c, WHITE, BLUE, 0x0841);
             DrawBevelBox(c, 0, 0, 6, 5, 0x1111, 0x2222, 0x3333);
         },
         {{6, 5, 0x0841}, {6, 0, 0x0841}, {0, 0, 0x0841}, {1, 1, BLUE}, {5, 4, 0x3333}},
         42},
        {"busy-sign", [](AppContext* c) { DrawBusyIndicator(c); },
         {{6, 2, 1}, {10, 8, 1}, {20, 8, WHITE}, {20, 16, 1}, {16, 5, 1}, {12, 16, WHITE}, {26, 22, 1}, {5, 12, WHITE}},
         -1},
        {"pixel-bits", [](AppContext* c) { DrawPixelBits(c, 0, 0, 0xA5); },
         {{0, 0, 1}, {1, 0, WHITE}, {2, 0, 1}, {3, 0, WHITE}, {5, 0, 1}, {7, 0, 1}, {6, 0, WHITE}}, 4},
    };
    for (const PixelCase& c : cases) {
        // The table shares one test body, so without this trace a failure would not tell which row
        // it belongs to.
        SCOPED_TRACE(c.id);
        // A new screen for each case keeps the pixels and colours set by one case out of the next.
        TestContext ctx = WhiteScreen();
        c.draw(ctx.get());
        for (const Probe& p : c.probes) EXPECT_EQ(At(ctx.get(), p.x, p.y), p.colour) << "at " << p.x << "," << p.y;
        if (c.changed >= 0) {
            EXPECT_EQ(CountChanged(ctx.get()), c.changed);
        }
    }
}

// Like PixelCase, but for what a call returns instead of what it leaves on the screen.
struct ResultCase {
    const char* id;
    std::function<int(AppContext*)> call;
    int expected;
};

TEST(Primitives, ResultTable)
{
    // The line functions return 0 when nothing falls on the screen and 1 when at least a part
    // does: the horizontal line from -9 to 1 is cut to two pixels and still counts as drawn.
    const ResultCase cases[] = {
        {"setpixel-drawn", [](AppContext* c) { return SetPixel(c, 0, 0, RED); }, 1},
        {"setpixel-negative", [](AppContext* c) { return SetPixel(c, -1, 0, RED); }, 0},
        {"setpixel-right-edge", [](AppContext* c) { return SetPixel(c, W, 0, RED); }, 0},
        {"vline-right-of-screen", [](AppContext* c) { return DrawVLine(c, W, 0, 5, 1, RED); }, 0},
        {"vline-below-screen", [](AppContext* c) { return DrawVLine(c, 0, H, H + 5, 1, RED); }, 0},
        {"vline-above-screen", [](AppContext* c) { return DrawVLine(c, 0, -9, -1, 1, RED); }, 0},
        {"hline-above-screen", [](AppContext* c) { return DrawHLine(c, 0, -1, 5, 1, RED); }, 0},
        {"hline-left-of-screen", [](AppContext* c) { return DrawHLine(c, -9, 0, -1, 1, RED); }, 0},
        {"hline-drawn", [](AppContext* c) { return DrawHLine(c, -9, 0, 1, 1, RED); }, 1},
        {"draw-colour-previous", [](AppContext* c) { SetDrawColour(c, 0x1234); return SetDrawColour(c, 5); }, 0x1234},
        {"draw-colour-read", [](AppContext* c) { SetDrawColour(c, 0x4321); return GetDrawColour(c); }, 0x4321},
        {"pixel-bits-signed",
         [](AppContext* c) {
             // ReadPixelBits packs eight pixels into a byte, the leftmost in the highest bit, and
             // sets a bit when the pixel, read as a signed 16-bit number, is above 0. Here only
             // pixels 0 and 3 qualify, giving 10010000 or 0x90; pixels 5 to 7 are still white and
             // read as -1.
             SetPixel(c, 0, 0, 0x7FFF);  // positive: set
             SetPixel(c, 1, 0, 0xFFFF);  // white reads as negative
             SetPixel(c, 2, 0, 0x8000);
             SetPixel(c, 3, 0, 0x0001);
             SetPixel(c, 4, 0, 0x0000);  // zero is not above 0
             return ReadPixelBits(c, 0, 0);
         },
         0x90},
        {"pixel-bits-right-edge",
         [](AppContext* c) {
             // Only three of the eight pixels lie on the screen. They give 11100000, that is 0xE0,
             // and the positions past the edge read as 0 instead of wrapping into the next row.
             FillRect(c, 0, 0, W, 1, 1);
             return ReadPixelBits(c, W - 3, 0);
         },
         0xE0},
        {"pixel-bits-outside", [](AppContext* c) { return ReadPixelBits(c, 0, H); }, 0},
        {"pixel-bits-round-trip",
         [](AppContext* c) {
             // The round trip depends on the white background: DrawPixelBits writes 1 for set bits
             // and leaves the other pixels alone, and white reads back as 0.
             DrawPixelBits(c, 3, 3, 0x5C);
             return ReadPixelBits(c, 3, 3);
         },
         0x5C},
    };
    for (const ResultCase& c : cases) {
        SCOPED_TRACE(c.id);
        TestContext ctx = WhiteScreen();
        EXPECT_EQ(c.call(ctx.get()), c.expected);
    }
}

TEST(Primitives, ClearScreenUsesBackgroundAndResetsColour)
{
    TestContext ctx = WhiteScreen();
    SetScreenColours(ctx.get(), 0x1234, WHITE, BLACK);
    // A value other than 1 is set first, so that the reset by ClearScreen can be seen.
    SetDrawColour(ctx.get(), 77);
    ClearScreen(ctx.get());
    EXPECT_EQ(GetDrawColour(ctx.get()), 1);
    EXPECT_EQ(At(ctx.get(), 0, 0), 0x1234);
    EXPECT_EQ(At(ctx.get(), W - 1, H - 1), 0x1234);
}

TEST(Primitives, WithoutBufferNothingHappens)
{
    TestContext ctx = CreateTestContext(W, H);
    // The buffer is released by hand, and the pointer must then be cleared, since the drawing
    // calls take a null pointer as the sign that there is no screen.
    std::free(ctx->graphics.framebuffer);
    ctx->graphics.framebuffer = nullptr;
    AppContext* c = ctx.get();
    InstallBuiltinFonts(c);
    ClearScreen(c);
    // Calls with a result must report 0, as if everything were clipped; for the others it is
    // enough that they return.
    EXPECT_EQ(SetPixel(c, 1, 1, RED), 0);
    EXPECT_EQ(DrawVLine(c, 1, 1, 5, 1, RED), 0);
    EXPECT_EQ(DrawHLine(c, 1, 1, 5, 1, RED), 0);
    FillRect(c, 0, 0, W, H, RED);
    // Colour 3 is dithered, so this takes another path through FillRect than the plain colour
    // above.
    FillRect(c, 0, 0, 4, 4, 3);
    DrawRect(c, 0, 0, 5, 5, 2, 1, RED, GREEN);
    DrawLine(c, 0, 0, 9, 5, 2, RED);
    DrawBevelBox(c, 0, 0, 9, 9, RED, GREEN, BLUE);
    // Both size pointers are null, which a caller may pass when it does not need the button's
    // size.
    DrawButton(c, 2, 2, "OK", nullptr, nullptr, RED, GREEN, BLUE, 1, 0, 0, 1, WHITE, BLACK);
    DrawBusyIndicator(c);
    uint16_t pixels[4] = {1, 2, 3, 4};
    BlitImage16(c, 0, 0, 2, 2, 0, 0, pixels, 0, 0);
    // The first blit is opaque and unscaled, this one transparent and scaled to 8 x 8, so both
    // ways of copying meet the missing buffer.
    BlitImage16(c, 0, 0, 2, 2, 1, 0, pixels, 8, 8);
    CopyScreenRect(c, 0, 0, 2, 2, pixels);
    // With no screen to copy from, CopyScreenRect leaves the destination as it was.
    EXPECT_EQ(pixels[0], 1);
    EXPECT_EQ(ReadPixelBits(c, 0, 0), 0);
}

TEST(Primitives, CopyScreenRectLeavesOutsidePartsAlone)
{
    TestContext ctx = WhiteScreen();
    SetPixel(ctx.get(), 0, 0, RED);
    SetPixel(ctx.get(), 1, 1, GREEN);
    uint16_t dest[9];
    // 0x5555 does not occur on the screen, so an entry that still holds it was not written.
    std::fill(std::begin(dest), std::end(dest), 0x5555);
    // Clipped pixels keep their place in the destination. The copy starts at (-1, -1), so screen
    // pixel (0, 0) lands in column 1 of row 1, index 1 * 3 + 1 = 4, and (1, 1) at index 8.
    CopyScreenRect(ctx.get(), -1, -1, 3, 3, dest);
    const uint16_t expected[9] = {0x5555, 0x5555, 0x5555, 0x5555, RED, WHITE, 0x5555, WHITE, GREEN};
    for (int i = 0; i < 9; i++) EXPECT_EQ(dest[i], expected[i]) << i;
    std::fill(std::begin(dest), std::end(dest), 0x5555);
    CopyScreenRect(ctx.get(), W - 1, H - 1, 3, 3, dest);  // only the corner pixel is inside
    EXPECT_EQ(dest[0], WHITE);
    EXPECT_EQ(dest[1], 0x5555);
    EXPECT_EQ(dest[3], 0x5555);
}

// A scaled size of 0 means the source size in that direction: scaledW 8 with scaledH 0 draws 8 x 2
// = 16 pixels.
struct BlitCase {
    const char* id;
    int x, y, transparent, scaledW, scaledH;
    std::vector<Probe> probes;
    int changed;
};

TEST(Primitives, BlitTable)
{
    // 4 x 2 source: a transparent key colour (BLUE) at (1, 0) and (2, 1).
    const uint16_t image[8] = {RED, BLUE, GREEN, 0x1111, 0x2222, 0x3333, BLUE, 0x4444};
    // Scaling picks the source pixel by proportion: halving 4 columns to 2 takes columns 0 and 2,
    // RED and GREEN. Clipping does not shift that choice: at x = -2 with double width, screen
    // column 0 is target column 2 and shows source column 1, BLUE.
    const BlitCase cases[] = {
        {"opaque", 2, 3, 0, 0, 0, {{2, 3, RED}, {3, 3, BLUE}, {5, 4, 0x4444}}, 8},
        {"transparent-key-skipped", 2, 3, 1, 0, 0, {{3, 3, WHITE}, {4, 4, WHITE}, {4, 3, GREEN}}, 6},
        {"clipped-left-and-top", -1, -1, 0, 0, 0, {{0, 0, 0x3333}, {1, 0, BLUE}, {2, 0, 0x4444}}, 3},
        {"clipped-right", W - 2, 0, 0, 0, 0, {{W - 2, 0, RED}, {W - 1, 0, BLUE}, {W - 1, 1, 0x3333}}, 4},
        {"right-of-screen", W, 0, 0, 0, 0, {}, 0},
        {"scaled-double", 0, 0, 0, 8, 4, {{0, 0, RED}, {1, 1, RED}, {2, 0, BLUE}, {7, 3, 0x4444}, {8, 0, WHITE}}, 32},
        {"scaled-transparent", 0, 0, 1, 8, 4, {{2, 0, WHITE}, {3, 1, WHITE}, {5, 2, WHITE}, {2, 2, 0x3333}}, 24},
        {"scaled-half", 0, 0, 0, 2, 1, {{0, 0, RED}, {1, 0, GREEN}, {0, 1, WHITE}}, 2},
        {"scaled-width-only", 0, 0, 0, 8, 0, {{7, 1, 0x4444}, {0, 2, WHITE}}, 16},
        {"scaled-clipped", -2, H - 2, 0, 8, 4, {{0, H - 2, BLUE}, {5, H - 1, 0x1111}, {0, H - 3, WHITE}}, 12},
    };
    for (const BlitCase& c : cases) {
        SCOPED_TRACE(c.id);
        TestContext ctx = WhiteScreen();
        // The key colour is passed in every case but counts only when transparent is set; the
        // opaque case expects BLUE to be drawn like other colours.
        BlitImage16(ctx.get(), c.x, c.y, 4, 2, c.transparent, BLUE, image, c.scaledW, c.scaledH);
        for (const Probe& p : c.probes) EXPECT_EQ(At(ctx.get(), p.x, p.y), p.colour) << "at " << p.x << "," << p.y;
        EXPECT_EQ(CountChanged(ctx.get()), c.changed);
    }
}

TEST(Primitives, FillPixelsOfCallerBuffers)
{
    // Six entries for a 2 x 2 fill leave two behind the end, which show whether the fill stops in
    // time.
    uint16_t words[6] = {9, 9, 9, 9, 9, 9};
    FillPixels16(words, 2, 2, 0);  // colour 0 leaves the buffer alone
    EXPECT_EQ(words[0], 9);
    FillPixels16(words, 2, 2, 0xABCD);
    EXPECT_EQ(words[3], 0xABCD);
    EXPECT_EQ(words[4], 9);
    // Room for three pixels of three bytes, of which two are filled; the last three bytes must
    // stay 7.
    uint8_t bytes[9] = {7, 7, 7, 7, 7, 7, 7, 7, 7};
    FillPixels24(bytes, 2, 1, 0);
    EXPECT_EQ(bytes[0], 7);
    // Five-bit channels are widened by a shift of three, so a full 31 becomes 0xF8 and not 0xFF.
    FillPixels24(bytes, 2, 1, 0xF81F);  // magenta: blue and red full, green 0
    const uint8_t expected[9] = {0xF8, 0x00, 0xF8, 0xF8, 0x00, 0xF8, 7, 7, 7};
    for (int i = 0; i < 9; i++) EXPECT_EQ(bytes[i], expected[i]) << i;
}

TEST(Primitives, CaretAndFocusFrame)
{
    TestContext ctx = WhiteScreen();
    SetCaretRect(ctx.get(), 5, 6, 2, 14);
    int x, y, w, h;
    GetCaretRect(ctx.get(), &x, &y, &w, &h);
    // One sum checks the four values together: 5, 6, 2 and 14 give 5634.
    EXPECT_EQ(x * 1000 + y * 100 + w * 10 + h, 5000 + 600 + 20 + 14);
    // Set to 1 beforehand so that the clearing by ResetCaret is visible.
    ctx->graphics.focusFrame[1] = 1;
    ResetCaret(ctx.get());
    GetCaretRect(ctx.get(), &x, &y, &w, &h);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
    EXPECT_EQ(ctx->graphics.focusFrame[0], 1);
    EXPECT_EQ(ctx->graphics.focusFrame[1], 0);
    SetFocusFrameMode(ctx.get(), 2);
    EXPECT_EQ(ctx->graphics.focusFrame[0], 2);
    // With this setting at 0, SetFocusFrameMode stores 0 whatever mode is asked for; the call
    // before it stored 2 unchanged.
    ctx->graphics.focusFrameSetting = 0;
    SetFocusFrameMode(ctx.get(), 2);
    EXPECT_EQ(ctx->graphics.focusFrame[0], 0);
}

TEST(Primitives, ButtonSizeFromCaption)
{
    TestContext ctx = CreateTestContext(120, 40);
    InstallBuiltinFonts(ctx.get());
    SelectFont(ctx.get(), 4);
    // The sizes expected below belong to font 3, so it has to be the font selected last.
    SelectFont(ctx.get(), 3);
    FillRect(ctx.get(), 0, 0, 120, 40, WHITE);
    int w = 0, h = 0;
    // "OK" is 9 + 7 pixels in font 3, plus two digit widths of 7.
    DrawButton(ctx.get(), 5, 10, "OK", &w, &h, 0xC618, BLACK, 0xE71C, 0, 0, 0, 0, WHITE, 0x8410);
    EXPECT_EQ(w, 30);
    EXPECT_EQ(h, 17);
    // A requested width of 50 takes precedence over the caption and is what comes back in w.
    DrawButton(ctx.get(), 5, 10, "&OK", &w, &h, 0xC618, BLACK, 0xE71C, 0, 50, 0, 0, WHITE, 0x8410);
    EXPECT_EQ(w, 50);
    // Frame: border width 2 from (x, y - 2); pressed swaps highlight and shadow.
    EXPECT_EQ(At(ctx.get(), 5, 8), BLACK);
    EXPECT_EQ(At(ctx.get(), 6, 12), WHITE);   // highlight line at x + 1
    // The line lies at 5 + 50 + 1 = 56, outside the 50 pixels reported as the width.
    EXPECT_EQ(At(ctx.get(), 56, 12), 0x8410);  // shadow line at x + width + 1
    DrawButton(ctx.get(), 5, 10, "OK", &w, &h, 0xC618, BLACK, 0xE71C, 1, 50, 0, 1, WHITE, 0x8410);
    EXPECT_EQ(At(ctx.get(), 6, 12), 0x8410);
    EXPECT_EQ(At(ctx.get(), 56, 12), WHITE);
    EXPECT_EQ(At(ctx.get(), 20, 12) == 0xE71C || At(ctx.get(), 20, 12) == 1, true);  // focused face
}

// The line algorithm as documented, walked pixel by pixel from end to end.
void ReferenceLine(AppContext* ctx, int x1, int y1, int x2, int y2, int width, int colour)
{
    // Both distances are doubled so that the half step in the starting value of d stays a whole
    // number.
    int dx = x2 - x1, dy = y2 - y1, ax = 2 * std::abs(dx), ay = 2 * std::abs(dy);
    int sx = dx < 0 ? -1 : 1, sy = dy < 0 ? -1 : 1, x = x1, y = y1;
    // The first dot is set before the loop and the loop plots after each step, so both end points
    // are drawn.
    PlotDot(ctx, x, y, width, colour);
    // x is the leading axis only when the line is strictly flatter than 45 degrees. From (0, 0) to
    // (6, 2), ax is 12, ay is 4 and d starts at -2; y goes up on the steps to x = 2 and x = 5, the
    // same pixels as in the shallow case of the table.
    if (ay < ax) {
        for (int d = ay - ax / 2; x != x2;) {
            if (d >= 0) {
                y += sy;
                d -= ax;
            }
            x += sx;
            d += ay;
            PlotDot(ctx, x, y, width, colour);
        }
    } else {
        // An exact diagonal also comes here. With ax = ay = 6, d is 3 before every step, so x and
        // y move together each time.
        for (int d = ax - ay / 2; y != y2;) {
            if (d >= 0) {
                x += sx;
                d -= ay;
            }
            y += sy;
            d += ax;
            PlotDot(ctx, x, y, width, colour);
        }
    }
}

TEST(Primitives, LinesMatchTheStepByStepWalkAlsoFromOffScreen)
{
    // A fixed seed makes every run draw the same lines, so a failure can be repeated.
    uint32_t seed = 12345;
    auto next = [&](int lo, int hi) {
        // The arithmetic is unsigned because the product is meant to wrap, which would be
        // undefined for signed numbers.
        seed = seed * 1103515245u + 12345u;
        // The low eight bits are dropped, since they repeat quickly in this kind of generator.
        // Both bounds are included: next(1, 2) gives 1 or 2.
        return lo + (int)((seed >> 8) % (uint32_t)(hi - lo + 1));
    };
    TestContext expected = WhiteScreen(), actual = WhiteScreen();
    for (int i = 0; i < 3000; i++) {
        // The range reaches well past the 32 x 24 screen on all sides, so lines start, end or pass
        // entirely outside it. The declarations are evaluated from left to right, which keeps the
        // number sequence fixed.
        int x1 = next(-60, 90), y1 = next(-60, 90), x2 = next(-60, 90), y2 = next(-60, 90), width = next(1, 2);
        // Only slanted lines are compared, so the number of comparisons can be below 3000.
        if (x1 == x2 || y1 == y2) continue;
        FillRect(expected.get(), 0, 0, W, H, WHITE);
        FillRect(actual.get(), 0, 0, W, H, WHITE);
        ReferenceLine(expected.get(), x1, y1, x2, y2, width, RED);
        DrawLine(actual.get(), x1, y1, x2, y2, width, RED);
        // Compares the whole buffer at two bytes per pixel. It is an ASSERT so that the first
        // mismatch ends the loop instead of flooding the log.
        ASSERT_EQ(std::memcmp(expected->graphics.framebuffer, actual->graphics.framebuffer, W * H * 2), 0)
            << "line " << x1 << "," << y1 << " to " << x2 << "," << y2 << " width " << width;
    }
}

TEST(Primitives, FarAwayCoordinatesAreClippedQuickly)
{
    TestContext ctx = WhiteScreen();
    // The ends are 4000000000 apart, more than a 32-bit int holds, and walking there pixel by
    // pixel would take billions of steps. On the screen the line is nearly flat, one pixel in each
    // of the 32 columns.
    DrawLine(ctx.get(), -2000000000, 3, 2000000000, 7, 1, RED);  // crosses the screen once
    EXPECT_EQ(CountChanged(ctx.get()), W);
    FillRect(ctx.get(), 0, 0, W, H, WHITE);
    // The same for a steep line: 24 rows with a dot two pixels wide give 48.
    DrawLine(ctx.get(), 5, -2000000000, 9, 2000000000, 2, RED);
    EXPECT_EQ(CountChanged(ctx.get()), 2 * H);
    FillRect(ctx.get(), 0, 0, W, H, WHITE);
    // Position plus size exceeds the int range here; the fill must still end at the screen edge
    // and cover 22 * 14 = 308 pixels.
    FillRect(ctx.get(), 10, 10, 2147483647, 2147483647, RED);
    EXPECT_EQ(CountChanged(ctx.get()), (W - 10) * (H - 10));
    // From here on no pixels are checked; the calls only have to come back with coordinates and
    // sizes near the limits of int.
    DrawRect(ctx.get(), 2147483000, 5, 2147483647, 2147483647, 2, 1, RED, GREEN);
    DrawBevelBox(ctx.get(), -2147483647, -2147483647, 2147483647, 2147483647, RED, GREEN, BLUE);
    // The button and text calls below need a font, which a new test context gets from this call.
    InstallBuiltinFonts(ctx.get());
    DrawButton(ctx.get(), 2147483647, 2147483647, "OK", nullptr, nullptr, RED, GREEN, BLUE, 1, 2147483647, 0, 0,
               WHITE, BLACK);
    DrawText(ctx.get(), 2147483647, 0, "far", kTextCentred, 2147483647, 0);
    DrawTextRun(ctx.get(), -2147483647, 0, "far", kTextRightToLeft, 2147483647, -2147483647, 0, -1, -1, 0, 0, 0);
    DrawGlyph(ctx.get(), -2147483647, 0, 'A', kTextBold, -2147483647, 2147483647);
    DrawWrappedText(ctx.get(), "far away", 0, 2147483000, 2147483000, 0, 2147483647, 2147483647, 0, 1);
    DrawVerticalText(ctx.get(), 2147483647, -2147483647, "far", kTextBold);
}

}  // namespace
