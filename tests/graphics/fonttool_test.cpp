// The font tool by round trip: convert a BDF font and a TrueType font, load the result into a font
// slot, measure and draw with it.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "graphics/font.h"
#include "graphics/framebuffer.h"
#include "graphics/text.h"
#include "support/test_context.h"

namespace {

// Each glyph is there for one rule: A stands on the baseline, g reaches two rows below it, W has
// 34 bitmap columns, and the last has encoding -1, so no character code leads to it. Ascent 7 plus
// descent 2 gives the height of 9 expected below.
const char* const kBdf = R"(STARTFONT 2.1
FONT -lumo-test-medium-r-normal--9-90-75-75-p-50-iso10646-1
SIZE 9 75 75
FONTBOUNDINGBOX 6 9 0 -2
STARTPROPERTIES 2
FONT_ASCENT 7
FONT_DESCENT 2
ENDPROPERTIES
CHARS 4
STARTCHAR A
ENCODING 65
SWIDTH 500 0
DWIDTH 6 0
BBX 5 7 0 0
BITMAP
20
50
88
F8
88
88
88
ENDCHAR
STARTCHAR g
ENCODING 103
SWIDTH 500 0
DWIDTH 5 0
BBX 4 6 0 -2
BITMAP
70
90
90
70
10
60
ENDCHAR
STARTCHAR wide
ENCODING 87
SWIDTH 500 0
DWIDTH 36 0
BBX 34 1 1 0
BITMAP
FFFFFFFFC0
ENDCHAR
STARTCHAR unencoded
ENCODING -1
SWIDTH 500 0
DWIDTH 5 0
BBX 1 1 0 0
BITMAP
80
ENDCHAR
ENDFONT
)";

// Returns the tool's exit status, or -1 when the command did not exit normally, for example after
// a signal. The shell splits the string at spaces, so one string carries several arguments.
int RunTool(const std::string& arguments)
{
    std::string command = std::string(LUMO_FONTTOOL) + " " + arguments + " > /dev/null 2>&1";
    int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Ink is whatever is not 0xFFFF, so the screen must be filled with white before the text is drawn.
// Without ink, top stays at the screen height and bottom at -1.
int CountInk(AppContext* ctx, int* top, int* bottom)
{
    const GraphicsBlock& g = ctx->graphics;
    int n = 0;
    *top = g.framebufferHeight;
    *bottom = -1;
    for (int y = 0; y < g.framebufferHeight; y++)
        for (int x = 0; x < g.framebufferWidth; x++)
            if (g.framebuffer[y * g.framebufferWidth + x] != 0xFFFF) {
                n++;
                *top = std::min(*top, y);
                *bottom = std::max(*bottom, y);
            }
    return n;
}

TEST(FontTool, BdfRoundTrip)
{
    std::string dir = MakeScratchDir("fonttool_bdf");
    std::ofstream(dir + "/test.bdf") << kBdf;
    ASSERT_EQ(RunTool("bdf " + dir + "/test.bdf " + dir + "/f9.fnt"), 0);
    EXPECT_EQ(RunTool("info " + dir + "/f9.fnt"), 0);

    TestContext ctx = CreateTestContext(80, 20);
    AppContext* c = ctx.get();
    InstallBuiltinFonts(c);
    ASSERT_EQ(LoadFont(c, (dir + "/f9.fnt").c_str(), 9), 1);
    SelectFont(c, 9);
    EXPECT_EQ(c->graphics.fontHeight, 9);
    // The width adds up the DWIDTH advances, not the bitmap widths of 5, 4 and 34.
    EXPECT_EQ(TextWidth(c, "AgW", 0), 6 + 5 + 36);
    EXPECT_EQ(GlyphWidth(c, 'x', 0), 8);  // not in the font

    FillRect(c, 0, 0, 80, 20, 0xFFFF);
    SetDrawColour(c, 0);
    // The result is the x after the last advance: 2 + 6 + 5 = 13.
    EXPECT_EQ(DrawText(c, 2, 2, "Ag", 0, -1, 0), 13);
    // The stride of 80 must match the width given to CreateTestContext above.
    auto ink = [&](int x, int y) { return c->graphics.framebuffer[y * 80 + x] != 0xFFFF; };
    EXPECT_TRUE(ink(4, 2));                                   // apex of the A
    for (int x = 2; x <= 6; x++) EXPECT_TRUE(ink(x, 5)) << x;  // its bar
    EXPECT_FALSE(ink(3, 2));
    // The g starts at x = 8 and its first row, 0x70, leaves column 0 empty, hence 9. Its box rises
    // 6 - 2 = 4 rows above the baseline, so it begins 7 - 4 = 3 rows into the line.
    EXPECT_TRUE(ink(9, 5));    // top of the g, three rows down: it sits on the baseline
    EXPECT_TRUE(ink(9, 10));   // its descender reaches the last row
    int top, bottom;
    // Set bits per bitmap row: 1+2+2+5+2+2+2 = 16 for the A and 3+2+2+3+1+2 = 13 for the g.
    EXPECT_EQ(CountInk(c, &top, &bottom), 16 + 13);
    EXPECT_EQ(top, 2);
    EXPECT_EQ(bottom, 10);

    // The wide glyph keeps its first 32 columns, after its bearing of one pixel.
    FillRect(c, 0, 0, 80, 20, 0xFFFF);
    // The advance stays 36 although the bitmap is cut to 32 columns.
    EXPECT_EQ(DrawText(c, 0, 2, "W", 0, -1, 0), 36);
    EXPECT_FALSE(ink(0, 8));
    EXPECT_TRUE(ink(1, 8));
    EXPECT_TRUE(ink(32, 8));
    EXPECT_EQ(CountInk(c, &top, &bottom), 32);
}

TEST(FontTool, TrueTypeRoundTrip)
{
    std::string ttf = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    if (!std::ifstream(ttf)) GTEST_SKIP() << "no DejaVu Sans installed";
    std::string dir = MakeScratchDir("fonttool_ttf");
    ASSERT_EQ(RunTool("ttf " + ttf + " 16 " + dir + "/f12.fnt"), 0);
    ASSERT_EQ(RunTool("ttf " + ttf + " 16 " + dir + "/digits.fnt --range 0x30-0x39"), 0);

    TestContext ctx = CreateTestContext(200, 40);
    AppContext* c = ctx.get();
    InstallBuiltinFonts(c);
    ASSERT_EQ(LoadFont(c, (dir + "/f12.fnt").c_str(), 12), 1);
    SelectFont(c, 12);
    int height = c->graphics.fontHeight;
    EXPECT_GE(height, 16);
    EXPECT_LE(height, 22);
    EXPECT_LT(TextWidth(c, "il", 0), TextWidth(c, "WM", 0));
    EXPECT_EQ(TextWidth(c, "0123456789", 0), 10 * c->graphics.digitWidth);  // tabular digits
    EXPECT_GT(GlyphWidth(c, 0xE9, 0), 0);                                    // Latin-1 letters
    // A missing character measures 8, like the x in the BDF test, so another width shows that the
    // glyph was converted.
    EXPECT_NE(GlyphWidth(c, 0x20AC, 0), 8);                                  // the euro sign

    FillRect(c, 0, 0, 200, 40, 0xFFFF);
    SetDrawColour(c, 0);
    int end = DrawText(c, 4, 10, "Hello, Wg\xC3\xA9!", 0, -1, 0);
    EXPECT_EQ(end, 4 + TextWidth(c, "Hello, Wg\xC3\xA9!", 0));
    int top, bottom;
    EXPECT_GT(CountInk(c, &top, &bottom), 60);
    EXPECT_GE(top, 10);
    EXPECT_LT(bottom, 10 + height);

    ASSERT_EQ(LoadFont(c, (dir + "/digits.fnt").c_str(), 13), 1);
    SelectFont(c, 13);
    EXPECT_EQ(GlyphWidth(c, 'A', 0), 8);  // outside the chosen range
    EXPECT_NE(GlyphWidth(c, '5', 0), 8);
}

// Status 2 is expected when the command itself is missing or unknown, and 1 when a known command
// cannot do its work.
struct FailureCase {
    const char* id;
    std::string arguments;
    int status;
};

TEST(FontTool, Failures)
{
    std::string dir = MakeScratchDir("fonttool_fail");
    std::ofstream(dir + "/empty.bdf") << "STARTFONT 2.1\nENDFONT\n";
    // The explicit length of 14 keeps the zero bytes; without it the string would end after the
    // fifth byte.
    std::ofstream(dir + "/cut.fnt") << std::string("LFNT\x05\0\0\0\x08\x0e\x41\0\0\0", 14);
    const FailureCase cases[] = {
        {"no-arguments", "", 2},
        {"unknown-command", "pcf a b", 2},
        {"missing-input", "bdf " + dir + "/none.bdf " + dir + "/out.fnt", 1},
        {"no-glyphs", "bdf " + dir + "/empty.bdf " + dir + "/out.fnt", 1},
        {"not-a-font", "ttf " + dir + "/empty.bdf 12 " + dir + "/out.fnt", 1},
        {"bad-range", "ttf /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf 12 " + dir + "/out.fnt --range 9-1", 1},
        {"bad-size", "ttf /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf 0 " + dir + "/out.fnt", 1},
        {"info-cut-short", "info " + dir + "/cut.fnt", 1},
        {"info-not-a-font", "info " + dir + "/empty.bdf", 1},
    };
    for (const FailureCase& f : cases) EXPECT_EQ(RunTool(f.arguments), f.status) << f.id;
}

}  // namespace
