// Reference images of the built-in fonts, every text flag and the built-in symbols, compared
// exactly with the PNGs under tests/graphics/ref/.
#include <gtest/gtest.h>

#include <string>

#include "graphics/font.h"
#include "graphics/framebuffer.h"
#include "graphics/text.h"
#include "support/test_context.h"

namespace {

const char* const kPangram = "The quick brown fox jumps over the lazy dog.";
// Together with kAscii2 this covers the printable ASCII characters from space to tilde, split in
// two so that each half fits on a line of the canvas.
const char* const kAscii1 = " !\"#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOP";
const char* const kAscii2 = "QRSTUVWXYZ[\\]^_`abcdefghijklmnopqrstuvwxyz{|}~";
// Two-byte UTF-8 sequences and plain spaces, so the picture also depends on the decoder.
const char* const kLatin1 = "\xC3\x80\xC3\x89\xC3\x96\xC3\x9C\xC3\x85\xC3\x91 \xC3\xA0\xC3\xA9\xC3\xAA\xC3\xB6\xC3\xBC\xC3\x9F\xC3\xA7\xC3\xB1 "
                            "\xC2\xA3\xC2\xA9\xC2\xB0\xC2\xB1\xC2\xBD\xC2\xBF\xC2\xA1";

TEST(ReferenceImages, BuiltinFonts)
{
    TestContext ctx = CreateTestContext(420, 200);
    InstallBuiltinFonts(ctx.get());
    FillRect(ctx.get(), 0, 0, 420, 200, 0xFFFF);
    SetDrawColour(ctx.get(), 0x0000);
    // Running top of the next line. It grows by the height of the selected font, so a changed font
    // height moves all the lines below it in the picture.
    int y = 2;
    for (int slot : {3, 4, 5}) {
        // Must come before fontHeight is read, because the line step belongs to the font just
        // selected.
        SelectFont(ctx.get(), slot);
        DrawText(ctx.get(), 4, y, kAscii1, 0, -1, 0);
        y += ctx->graphics.fontHeight + 2;
        DrawText(ctx.get(), 4, y, kAscii2, 0, -1, 0);
        y += ctx->graphics.fontHeight + 2;
        DrawText(ctx.get(), 4, y, kPangram, 0, -1, 0);
        y += ctx->graphics.fontHeight + 2;
        DrawText(ctx.get(), 4, y, kLatin1, 0, -1, 0);
        y += ctx->graphics.fontHeight + 6;
    }
    // An empty string is the result for a match.
    EXPECT_EQ(CompareWithReference(ctx.get(), "graphics/ref/builtin_fonts.png", 0, 0, 420, 200), "");
}

struct FlagSample {
    // Also the text that is drawn, so renaming a sample changes the reference picture.
    const char* id;
    int flags;
};

TEST(ReferenceImages, TextFlags)
{
    const FlagSample samples[] = {
        {"plain", 0},        {"inverse", kTextInverse}, {"underline", kTextUnderline},
        {"dotted", kTextDottedUnderline}, {"bold", kTextBold}, {"right", kTextRightAligned},
        {"rtl 12ab34", kTextRightToLeft}, {"centred", kTextCentred}, {"cancel", kTextNoAlign | kTextCentred},
        {"bold inverse", kTextBold | kTextInverse},
    };
    TestContext ctx = CreateTestContext(320, 240);
    InstallBuiltinFonts(ctx.get());
    FillRect(ctx.get(), 0, 0, 320, 240, 0xFFFF);
    SelectFont(ctx.get(), 3);
    SetDrawColour(ctx.get(), 0x0000);
    // Ten samples at 18 pixels each bring y from 4 to 184; the three runs after them start at 184,
    // 202 and 220 and still fit into the height of 240.
    int y = 4;
    for (const FlagSample& s : samples) {
        // The frame spans x 20 to 299, which makes the text's left start of 22 and right limit of
        // 299 visible in the picture.
        DrawRect(ctx.get(), 20, y - 1, 280, 15, 1, 0, 0xC618, 0);
        DrawText(ctx.get(), 22, y, s.id, s.flags, 299, 0);
        y += 18;
    }
    // Accelerator mark, password masking and a selection.
    DrawTextRun(ctx.get(), 22, y, "&File && E&xit", 0, 299, 22, 0, -1, -1, 0, 0, 1);
    y += 18;
    DrawTextRun(ctx.get(), 22, y, "secret word", 0, 299, 22, 0, -1, -1, 1, 0, 0);
    y += 18;
    // Index 7 is the "s" of "some" and index 10 its "e".
    DrawTextRun(ctx.get(), 22, y, "select some text", 0, 299, 22, 0, 7, 10, 0, 0, 0);
    EXPECT_EQ(CompareWithReference(ctx.get(), "graphics/ref/text_flags.png", 0, 0, 320, 240), "");
}

TEST(ReferenceImages, SymbolsAndVerticalText)
{
    TestContext ctx = CreateTestContext(320, 120);
    InstallBuiltinFonts(ctx.get());
    FillRect(ctx.get(), 0, 0, 320, 120, 0xFFFF);
    SelectFont(ctx.get(), 3);
    SetDrawColour(ctx.get(), 0x0000);
    for (int code = 2; code < 32; code++) {
        // The 30 codes fill two rows of 15 cells, 20 x 16 pixels each. Code 16 ends the first row
        // at x = 284, and code 17 starts the second at x = 4, y = 20.
        int x = 4 + (code - 2) % 15 * 20, y = 4 + (code - 2) / 15 * 16;
        DrawGlyph(ctx.get(), x, y, code, 0, 0, 320);
    }
    DrawVerticalText(ctx.get(), 20, 115, "Upwards", 0);
    // The right-to-left flag turns the direction round, so this text runs down from y = 40 while
    // the one before climbs from 115.
    DrawVerticalText(ctx.get(), 60, 40, "Down", kTextRightToLeft);
    DrawButton(ctx.get(), 100, 50, "&Cancel", nullptr, nullptr, 0xC618, 0x0000, 0xE71C, 0, 60, 0, 0, 0xFFFF,
               0x8410);
    // Differs from the first button in two arguments that go from 0 to 1, so both states of each
    // are in the picture.
    DrawButton(ctx.get(), 200, 50, "OK", nullptr, nullptr, 0xC618, 0x0000, 0xE71C, 1, 60, 0, 1, 0xFFFF, 0x8410);
    DrawBevelBox(ctx.get(), 100, 80, 60, 24, 0xC618, 0x8410, 0x0000);
    EXPECT_EQ(CompareWithReference(ctx.get(), "graphics/ref/symbols.png", 0, 0, 320, 120), "");
}

}  // namespace
