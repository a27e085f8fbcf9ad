// Font slots: the built-in advance widths, selection and metrics, font file loading (valid, cut
// short, malformed), symbol widths and custom symbols from icon strips.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "graphics/font.h"
#include "graphics/text.h"
#include "graphics/font_image.h"
#include "storage/bundle_store.h"
#include "support/bundle_fixture.h"
#include "support/test_context.h"

#include <unistd.h>

namespace {

// Tests the font code from the outside: a test prepares a context with a 64 by 32 framebuffer,
// fills font slots or custom symbols, and compares measured widths, heights and drawn pixels with
// fixed numbers. The built-in fonts occupy slots 3 to 5 and leave 3 current, and the selected slot
// then decides what GlyphWidth, TextWidth and DrawText work with. Tables of cases drive the loops,
// while SymbolFile and SampleFont make file images in memory. The fixture at the end adds a bundle
// and a working folder, which shows the order in which LoadFont searches the two.
struct WidthTable {
    int slot, height;
    const char* widths;  // codes 32..126
};

// The commas only group the numbers for the reader (punctuation, digits, capitals and so on). What
// counts is the order: the first number belongs to code 32 and the 95th to code 126.
const WidthTable kWidthTables[] = {
    {3, 14, "4 4 5 9 7 12 9 3 5 5 8 8 4 5 4 5, 7 7 7 7 7 7 7 7 7 7, 5 5 9 9 9 6 12, 8 7 8 8 7 7 8 8 4 5 7 6 10 8 9 7 "
            "9 8 8 8 8 8 12 8 7 7, 5 5 5 9 7 7, 7 7 6 7 7 4 7 7 3 4 6 3 11 7 7 7 7 5 6 4 7 6 10 6 6 6, 6 6 6 9"},
    {4, 12, "3 4 4 8 6 11 7 2 4 4 6 8 4 4 4 4, 6 6 6 6 6 6 6 6 6 6, 4 4 8 8 8 5 10, 7 6 7 7 6 6 7 7 4 5 6 5 8 7 8 6 8 "
            "7 6 6 7 6 10 6 6 6, 4 4 4 8 6 6, 6 6 5 6 6 4 6 6 2 3 5 2 8 6 6 6 6 4 5 4 6 6 8 6 6 5, 5 4 5 8"},
    {5, 10, "3 2 4 7 6 10 7 2 4 4 6 7 3 4 3 4, 5 5 5 5 5 5 5 5 5 5, 4 4 7 7 7 5 9, 7 6 7 7 6 6 7 7 4 4 6 5 8 7 8 6 8 "
            "6 6 6 7 6 10 6 6 6, 4 4 4 7 5 5, 5 6 5 6 5 3 6 6 2 3 6 2 8 6 6 6 6 4 4 3 6 6 8 5 6 4, 5 4 5 7"},
};

TEST(BuiltinFonts, AdvanceWidthsMatchTheTable)
{
    TestContext ctx = CreateTestContext(64, 32);
    InstallBuiltinFonts(ctx.get());
    for (const WidthTable& t : kWidthTables) {
        SCOPED_TRACE(t.slot);
        SelectFont(ctx.get(), t.slot);
        EXPECT_EQ(FontHeightOf(ctx.get(), t.slot), t.height);
        EXPECT_EQ(ctx->graphics.fontHeight, t.height);
        std::string list = t.widths;
        // Extracting an int stops at a comma, so without this step the loop below would end after
        // the 16 widths of the first group.
        for (char& c : list)
            if (c == ',') c = ' ';
        std::istringstream in(list);
        int code = 32, width;
        while (in >> width) {
            EXPECT_EQ(GlyphWidth(ctx.get(), code, 0), width) << "code " << code;
            EXPECT_EQ(GlyphWidth(ctx.get(), code, kTextBold), width + 1) << "code " << code;
            code++;
        }
        // Reaching 127 proves that all 95 widths were read; a missing number or a stray character
        // in the table would otherwise shorten the test unnoticed.
        EXPECT_EQ(code, 127);
        // Codes above 255 use the cell of the space.
        EXPECT_EQ(GlyphWidth(ctx.get(), 0x4E2D, 0), GlyphWidth(ctx.get(), ' ', 0));
    }
}

TEST(BuiltinFonts, GlyphsStayInsideTheirCells)
{
    TestContext ctx = CreateTestContext(64, 32);
    InstallBuiltinFonts(ctx.get());
    for (const WidthTable& t : kWidthTables) {
        const FontSlot& f = ctx->graphics.fontTable[t.slot];
        // The cells are read only once the kind is confirmed, because a slot filled from a font
        // file holds its glyphs in another form.
        ASSERT_EQ(f.kind, kFontCellTable);
        for (int code = 0; code < 256; code++) {
            const FontCell& cell = f.cells[code];
            // The leftmost pixel of a row is the top bit, so the mask covers the bits to the right
            // of the cell. A width of 7 gives 0xFFFF >> 7 = 0x01FF, the nine columns that must
            // stay clear; from 16 up the cell fills the whole word and nothing lies outside.
            uint16_t outside = cell.width >= 16 ? 0 : (uint16_t)(0xFFFF >> cell.width);
            for (int r = 0; r < 15; r++) {
                EXPECT_EQ(cell.rows[r] & outside, 0) << "slot " << t.slot << " code " << code << " row " << r;
                // A cell has 15 rows whatever the font's height, so the rows below the height,
                // such as 10 to 14 in slot 5, have to be blank.
                if (r >= t.height) {
                    EXPECT_EQ(cell.rows[r], 0) << "slot " << t.slot << " code " << code;
                }
            }
            // The space is left out because it is blank by nature; codes 33 to 126 must each show
            // at least one pixel.
            if (code > 32 && code < 127) {
                bool ink = false;
                for (uint16_t row : cell.rows) ink |= row != 0;
                EXPECT_TRUE(ink) << "slot " << t.slot << " code " << code << " has no pixels";
            }
        }
    }
}

// SelectFont returns the font that was current before the call, or 0 for a slot number out of
// range, in which case the current font stays. Each expected value therefore depends on the calls
// above it, and the order of the lines matters.
TEST(FontSlots, Selection)
{
    TestContext ctx = CreateTestContext(64, 32);
    AppContext* c = ctx.get();
    InstallBuiltinFonts(c);
    EXPECT_EQ(SelectFont(c, 4), 3);  // built-in installation leaves font 3 current
    EXPECT_EQ(c->graphics.fontHeight, 12);
    EXPECT_EQ(c->graphics.digitWidth, 6);
    EXPECT_EQ(c->graphics.zeroWidth, 6);
    EXPECT_EQ(SelectFont(c, 4), 4);  // the same slot
    EXPECT_EQ(SelectFont(c, 20), 0);
    EXPECT_EQ(SelectFont(c, -1), 0);
    EXPECT_EQ(c->graphics.currentFont, 4);
    EXPECT_EQ(SelectFont(c, 7), 4);  // empty: falls back to font 3, height of an empty slot
    EXPECT_EQ(c->graphics.currentFont, 3);
    EXPECT_EQ(c->graphics.fontHeight, 14);
    EXPECT_EQ(c->graphics.digitWidth, 7);
    // The previous font is 3 and not 7, since the fallback changed the current font itself.
    EXPECT_EQ(SelectFont(c, 5), 3);
    EXPECT_EQ(c->graphics.fontHeight, 10);
    // An empty slot and a number out of range both report 14, the same height as built-in font 3.
    EXPECT_EQ(FontHeightOf(c, 19), 14);
    EXPECT_EQ(FontHeightOf(c, 25), 14);
}

TEST(FontSlots, EmptySlotAdvancesByEight)
{
    TestContext ctx = CreateTestContext(64, 32);
    // Set directly, because SelectFont would fall back to font 3 for an empty slot and the slot
    // itself would never be measured.
    ctx->graphics.currentFont = 9;  // nothing installed anywhere
    EXPECT_EQ(GlyphWidth(ctx.get(), 'A', 0), 8);
    EXPECT_EQ(GlyphWidth(ctx.get(), 'A', kTextBold), 9);
    EXPECT_EQ(TextWidth(ctx.get(), "abc", 0), 24);
}

struct SymbolWidthCase {
    const char* id;
    int code, expected;
};

// Codes below 32 are symbols. One that has pixels advances by its own image width, while a blank
// one takes the digit or zero width of the current font.
TEST(FontSlots, SymbolWidths)
{
    TestContext ctx = CreateTestContext(64, 32);
    InstallBuiltinFonts(ctx.get());
    SelectFont(ctx.get(), 4);  // digit and zero width 6
    const SymbolWidthCase cases[] = {
        {"empty-0-digit-width", 0, 6}, {"empty-1-digit-width", 1, 6}, {"check-box", 15, 16},
        {"arrow", 24, 12},            {"arrow-left", 27, 12},        {"blank-11-zero-width", 11, 6},
        {"blank-12-digit-width", 12, 6}, {"last-symbol", 31, 16},
    };
    for (const SymbolWidthCase& c : cases) EXPECT_EQ(GlyphWidth(ctx.get(), c.code, 0), c.expected) << c.id;
    const uint16_t* box = BuiltinSymbol(15);
    EXPECT_EQ(box[0], 16);
    EXPECT_EQ(box[1], 12);
    // A code without a picture still has an entry to read, with a width of 0.
    const uint16_t* none = BuiltinSymbol(0);
    EXPECT_EQ(none[0], 0);
}

// A symbol image as an icon strip file holds it: width, height, reserved, pixels (little-endian).
std::vector<uint8_t> SymbolFile(int w, int h, uint16_t colour)
{
    std::vector<uint8_t> out;
    // Writes the low byte first, whatever the byte order of the host.
    auto put = [&](uint16_t v) {
        out.push_back((uint8_t)v);
        out.push_back((uint8_t)(v >> 8));
    };
    put((uint16_t)w);
    put((uint16_t)h);
    put(0);
    // The first pixel differs from the rest because its colour marks what is transparent. A 10 by
    // 10 symbol takes 6 + 200 = 206 bytes, a 6 by 7 one only 90.
    for (int i = 0; i < w * h; i++) put(i == 0 ? 0xFFFF : colour);
    return out;
}

// The slot and code say where to look afterwards. For a refused name they give the place a
// careless reader of the name might have filled, which must still be empty.
struct StripCase {
    const char* id;
    const char* name;
    int w, h;
    int result, slot, code;
};

TEST(IconStrips, InstallByName)
{
    // A valid name is "CIC", one digit for the font, two for the code and ".bin", so CIC302.bin is
    // code 2 of font 3. Code 99 lies beyond the last symbol, 31, and the 90-byte file falls under
    // the 100-byte minimum.
    const StripCase cases[] = {
        {"font0-code15", "CIC015.bin", 10, 10, 1, 0, 15},
        {"font3-code2", "CIC302.bin", 10, 10, 1, 3, 2},
        {"short-file-skipped", "CIC016.bin", 6, 7, 0, 0, 16},
        {"blank-code-skipped", "CIC012.bin", 10, 10, 0, 0, 12},
        {"code-1-skipped", "CIC001.bin", 10, 10, 0, 0, 1},
        {"name-too-long", "CIC0150.bin", 10, 10, 0, 0, 15},
        {"name-too-short", "CIC01.bin", 10, 10, 0, 0, 1},
        {"code-out-of-range", "CIC099.bin", 10, 10, 0, 0, 31},
        {"letters-in-number", "CIC0x5.bin", 10, 10, 0, 0, 5},
    };
    for (const StripCase& c : cases) {
        SCOPED_TRACE(c.id);
        TestContext ctx = CreateTestContext(64, 32);
        InstallBuiltinFonts(ctx.get());
        std::vector<uint8_t> file = SymbolFile(c.w, c.h, 0x07E0);
        EXPECT_EQ(InstallIconStrip(ctx.get(), c.name, file.data(), file.size()), c.result);
        uint16_t* custom = ctx->graphics.customSymbols[c.slot][c.code];
        EXPECT_EQ(custom != nullptr, c.result == 1);
        if (custom) {
            EXPECT_EQ(custom[0], c.w);
            // Three header words come before the pixels, so this is the second pixel, the first
            // one with the symbol's own colour.
            EXPECT_EQ(custom[3 + 1], 0x07E0);
        }
    }
}

TEST(IconStrips, CustomSymbolReplacesBuiltinInItsFontOnly)
{
    TestContext ctx = CreateTestContext(64, 32);
    AppContext* c = ctx.get();
    InstallBuiltinFonts(c);
    std::vector<uint8_t> file = SymbolFile(20, 10, 0x001F);
    ASSERT_EQ(InstallIconStrip(c, "CIC315.bin", file.data(), file.size()), 1);
    ASSERT_EQ(InstallIconStrip(c, "CIC315.bin", file.data(), file.size()), 1);  // replaces, no leak
    SelectFont(c, 3);
    EXPECT_EQ(GlyphWidth(c, 15, 0), 20);
    std::fill_n(c->graphics.framebuffer, 64 * 32, 0xFFFF);
    // The result is the x position after the glyph: 2 + 20 = 22.
    EXPECT_EQ(DrawGlyph(c, 2, 2, 15, 0, 0, 64), 22);
    EXPECT_EQ(c->graphics.framebuffer[2 * 64 + 2], 0xFFFF);  // the transparent first pixel
    EXPECT_EQ(c->graphics.framebuffer[2 * 64 + 3], 0x001F);
    // The bottom right pixel of the 20 by 10 image drawn at (2, 2): column 2 + 19, row 2 + 9.
    EXPECT_EQ(c->graphics.framebuffer[11 * 64 + 21], 0x001F);
    SelectFont(c, 4);
    EXPECT_EQ(GlyphWidth(c, 15, 0), 16);
    FreeSymbols(c);
    SelectFont(c, 3);
    EXPECT_EQ(GlyphWidth(c, 15, 0), 16);
    // A cut image is refused.
    EXPECT_EQ(InstallCustomSymbol(c, 3, 15, file.data(), file.size() - 1), 0);
}

// A small loaded font: 'A' 3 pixels wide with bearing 1 and one extra column, 'B' wide.
std::vector<uint8_t> SampleFont()
{
    // Pixels start at the top bit, so 0xE0000000 is three set pixels and 0xA0000000 the outer two
    // of three. 'B' is 40 wide and needs two words per row, hence eight words for four rows; the
    // top 8 bits of the second word hold pixels 32 to 39.
    return BuildFontImage(7, 4,
                          {
                              {'A', 1, 3, 1, {0xE0000000, 0xA0000000, 0xE0000000, 0xA0000000}},
                              {'B', 0, 40, 0, {0xFFFFFFFF, 0xFF000000, 0, 0, 0, 0, 0x80000000, 0}},
                              {'9', 0, 5, 1, {0xF8000000, 0x08000000, 0x08000000, 0x08000000}},
                              {0x20AC, -1, 4, 2, {0xF0000000, 0x80000000, 0xF0000000, 0x80000000}},
                          });
}

TEST(FontFiles, LoadFromMemory)
{
    TestContext ctx = CreateTestContext(64, 32);
    AppContext* c = ctx.get();
    InstallBuiltinFonts(c);
    std::vector<uint8_t> font = SampleFont();
    ASSERT_EQ(LoadFontFromMemory(c, font.data(), font.size(), 8), 1);
    EXPECT_EQ(c->graphics.fontTable[8].kind, kFontGlyphPages);
    EXPECT_EQ(c->graphics.fontTable[8].nominalWidth, 7);
    EXPECT_EQ(FontHeightOf(c, 8), 4);
    SelectFont(c, 8);
    EXPECT_EQ(c->graphics.currentFont, 8);
    // The only digit in this font is '9', whose advance is 0 + 5 + 1 = 6.
    EXPECT_EQ(c->graphics.digitWidth, 6);
    EXPECT_EQ(c->graphics.zeroWidth, 8);  // no glyph for "0"
    // An advance is bearing + bitmap width + extra: 1 + 3 + 1 = 5 here. The code 0x20AC gives -1 +
    // 4 + 2 = 5, and bold adds one.
    EXPECT_EQ(GlyphWidth(c, 'A', 0), 5);
    EXPECT_EQ(GlyphWidth(c, 'B', 0), 40);
    EXPECT_EQ(GlyphWidth(c, 0x20AC, kTextBold), 6);
    EXPECT_EQ(GlyphWidth(c, 'Z', 0), 8);
    // The last three bytes are the UTF-8 form of 0x20AC, so the sum is 5 + 40 + 5 = 50.
    EXPECT_EQ(TextWidth(c, "AB\xE2\x82\xAC", 0), 50);
    // Freed again, the slot is empty; the built-in ones cannot be freed.
    FreeFont(c, 8);
    EXPECT_EQ(FontHeightOf(c, 8), 14);
    FreeFont(c, 3);
    EXPECT_EQ(FontHeightOf(c, 3), 14);
    EXPECT_EQ(c->graphics.fontTable[3].kind, kFontCellTable);
}

// The 'y' record comes after the skipped and the repeated one, so its width is right only if the
// loader steps over the rows of a skipped glyph as well. The second 'x' gives 5 + 1 = 6, where the
// first would give 2.
TEST(FontFiles, LaterRecordReplacesEarlierAndLargeCodesAreSkipped)
{
    TestContext ctx = CreateTestContext(64, 32);
    AppContext* c = ctx.get();
    std::vector<uint8_t> font = BuildFontImage(6, 2,
                                               {
                                                   {'x', 0, 2, 0, {0xC0000000, 0}},
                                                   {0x10041, 0, 9, 0, {0, 0}},
                                                   {'x', 0, 5, 1, {0xF8000000, 0}},
                                                   {'y', 0, 1, 0, {0x80000000, 0}},
                                               });
    ASSERT_EQ(LoadFontFromMemory(c, font.data(), font.size(), 2), 1);
    SelectFont(c, 2);
    EXPECT_EQ(GlyphWidth(c, 'x', 0), 6);
    EXPECT_EQ(GlyphWidth(c, 'y', 0), 1);
    EXPECT_EQ(GlyphWidth(c, 'A', 0), 8);  // 0x10041 did not land on 0x0041
}

struct MagicCase {
    const char* id;
    std::string bytes;
    int result;
};

// "LFNN" is followed by a font name instead of glyphs and is accepted when two commas are found
// early enough. Even then the slot keeps its built-in cells, so a result of 1 does not mean that
// glyphs were loaded.
TEST(FontFiles, MagicsAndNamedFonts)
{
    const MagicCase cases[] = {
        {"named-two-commas", std::string("LFNN") + "Sans,12,bold", 1},
        {"named-one-comma", std::string("LFNN") + "Sans,12", 0},
        {"named-empty", "LFNN", 0},
        {"named-commas-after-250", std::string("LFNN") + std::string(250, 'a') + ",,", 0},
        {"wrong-magic", "XFNT\x01\0\0\0\x08\x0e", 0},
        {"too-short", "LF", 0},
        {"empty", "", 0},
    };
    for (const MagicCase& m : cases) {
        SCOPED_TRACE(m.id);
        TestContext ctx = CreateTestContext(64, 32);
        InstallBuiltinFonts(ctx.get());
        EXPECT_EQ(LoadFontFromMemory(ctx.get(), (const uint8_t*)m.bytes.data(), m.bytes.size(), 3), m.result);
        EXPECT_EQ(ctx->graphics.fontTable[3].kind, kFontCellTable);  // the slot is left as it was
    }
}

TEST(FontFiles, EveryTruncationIsSafeAndKeepsWholeGlyphs)
{
    std::vector<uint8_t> font = SampleFont();
    for (size_t n = 0; n < font.size(); n++) {
        SCOPED_TRACE(n);
        TestContext ctx = CreateTestContext(64, 32);
        AppContext* c = ctx.get();
        InstallBuiltinFonts(c);
        std::vector<uint8_t> cut(font.begin(), font.begin() + n);  // exact size: ASan sees overreads
        // The loop stops one byte short of the full file, so even a font that lacks only its last
        // byte must give 0.
        EXPECT_EQ(LoadFontFromMemory(c, cut.data(), cut.size(), 6), 0);
        SelectFont(c, 6);
        // Whatever was loaded must measure and draw without trouble.
        TextWidth(c, "AB9\xE2\x82\xAC", 0);
        DrawText(c, 0, 0, "AB9\xE2\x82\xAC", kTextInverse | kTextUnderline | kTextBold, -1, 0);
        SelectFont(c, 3);
    }
    // A header announcing more glyphs than the file holds stops at the end with result 0.
    std::vector<uint8_t> lying = font;
    // Byte 4, just after the magic, is the low byte of the glyph count, which changes from 4 to
    // 200.
    lying[4] = 200;
    TestContext ctx = CreateTestContext(64, 32);
    EXPECT_EQ(LoadFontFromMemory(ctx.get(), lying.data(), lying.size(), 6), 0);
    SelectFont(ctx.get(), 6);
    // No built-in fonts are installed in this context and an empty slot would give 8, so 5 can
    // only come from the loaded 'A'.
    EXPECT_EQ(GlyphWidth(ctx.get(), 'A', 0), 5);  // the glyphs read stay
}

TEST(FontFiles, LoadFromHostFile)
{
    std::string dir = MakeScratchDir("font_host");
    std::string path = dir + "/f6.fnt";
    std::vector<uint8_t> font = SampleFont();
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_TRUE(f);
    std::fwrite(font.data(), 1, font.size(), f);
    std::fclose(f);
    TestContext ctx = CreateTestContext(64, 32);
    InstallBuiltinFonts(ctx.get());
    EXPECT_EQ(LoadFont(ctx.get(), path.c_str(), 6), 1);
    EXPECT_EQ(FontHeightOf(ctx.get(), 6), 4);
    EXPECT_EQ(LoadFont(ctx.get(), (dir + "/missing.fnt").c_str(), 7), 0);
    // The file is the one that loaded above; only the slot number is out of range.
    EXPECT_EQ(LoadFont(ctx.get(), path.c_str(), 20), 0);
    FreeAllFonts(ctx.get());
}

// Copies by iterator, so zero bytes inside the image do not end the string.
std::string Bytes(const std::vector<uint8_t>& v) { return std::string(v.begin(), v.end()); }

void WriteHostFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    // ASSERT_TRUE needs a function that returns void, and on failure it leaves only this helper,
    // not the caller.
    ASSERT_TRUE(f);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

// A bundle with fonts and icon strips, opened in a context whose working folder holds host fonts.
class BundleFonts : public ::testing::Test {
protected:
    std::string dir, previous;
    TestContext ctx = CreateTestContext(64, 32);

    void SetUp() override
    {
        // The test's name is part of the folder name, so tests of this fixture do not share files.
        dir = MakeScratchDir(std::string("bundle_fonts_") +
                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // This font is 9 high and SampleFont is 4, so the height of a slot shows which of the two
        // files was loaded.
        std::vector<uint8_t> tall = BuildFontImage(9, 9, {{'A', 0, 1, 0, std::vector<uint32_t>(9, 0x80000000)}});
        // f5.fnt is valid here and on the host, while F4.FNT has a wrong magic and matches the
        // host's f4.fnt only without regard to case. Of the strips, only CIC315 and cic024 can be
        // installed; the others fail on size, a blank code, a letter in the number or the length
        // of the name.
        const std::vector<std::pair<std::string, std::string>> files = {
            {"f5.fnt", Bytes(SampleFont())},
            {"F4.FNT", "XFNT not a font"},
            {"CIC315.bin", Bytes(SymbolFile(20, 10, 0x001F))},
            {"cic024.bin", Bytes(SymbolFile(8, 8, 0x07E0))},
            {"CIC016.bin", Bytes(SymbolFile(4, 4, 0x07E0))},  // under 100 bytes
            {"CIC011.bin", Bytes(SymbolFile(10, 10, 0x07E0))},
            {"CIC9x1.bin", Bytes(SymbolFile(10, 10, 0x07E0))},
            {"CIC0155.bin", Bytes(SymbolFile(10, 10, 0x07E0))},
        };
        ASSERT_TRUE(MakeFixtureBundle(files, dir + "/fonts.zad"));
        WriteHostFile(dir + "/f4.fnt", tall);
        WriteHostFile(dir + "/f5.fnt", tall);
        char cwd[4096];
        // The old folder has to be saved before chdir, since TearDown returns to it.
        ASSERT_TRUE(getcwd(cwd, sizeof cwd));
        previous = cwd;
        // LoadFont is given bare names such as "f4.fnt", which the host looks up in the current
        // folder. The bundle path is used after this call, so the scratch folder's path has to be
        // absolute.
        ASSERT_EQ(chdir(dir.c_str()), 0);
        InstallBuiltinFonts(ctx.get());
        ASSERT_EQ(OpenBundle(ctx.get(), (dir + "/fonts.zad").c_str(), 200), 1);
    }
    void TearDown() override
    {
        CloseBundle(ctx.get());
        // The current folder belongs to the whole process, so leaving it changed would affect the
        // tests that run later.
        EXPECT_EQ(chdir(previous.c_str()), 0);
    }
};

TEST_F(BundleFonts, BundleFirstThenHost)
{
    AppContext* c = ctx.get();
    EXPECT_EQ(LoadFont(c, "f5.fnt", 5), 1);  // the bundle's font wins over the host file
    EXPECT_EQ(FontHeightOf(c, 5), 4);
    EXPECT_EQ(LoadFont(c, "f4.fnt", 4), 1);  // the bundle's file is no font: the host file is used
    EXPECT_EQ(FontHeightOf(c, 4), 9);
    EXPECT_EQ(LoadFont(c, "f6.fnt", 6), 0);  // nowhere
    EXPECT_EQ(FontHeightOf(c, 6), 14);
}

TEST_F(BundleFonts, IconStrips)
{
    AppContext* c = ctx.get();
    EXPECT_EQ(LoadIconStrips(c), 1);
    // Counting over every font and code also catches a refused strip that landed in an unexpected
    // place.
    int installed = 0;
    for (auto& slot : c->graphics.customSymbols)
        for (uint16_t* symbol : slot) installed += symbol != nullptr;
    EXPECT_EQ(installed, 2);
    ASSERT_NE(c->graphics.customSymbols[3][15], nullptr);
    EXPECT_EQ(c->graphics.customSymbols[3][15][0], 20);
    ASSERT_NE(c->graphics.customSymbols[0][24], nullptr);  // names compare without regard to case
    // Font 3 is already current after the built-in installation, so going through font 4 makes the
    // next call a real change of font.
    SelectFont(c, 4);
    SelectFont(c, 3);
    EXPECT_EQ(GlyphWidth(c, 15, 0), 20);
}

}  // namespace
