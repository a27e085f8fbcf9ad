// Colour items: built-in defaults, style lines and files, page styles and single items from
// scripts.
#include <cstring>

#include "forms/styles.h"
#include "page_fixture.h"
#include "storage/bundle_store.h"
#include "support/bundle_fixture.h"

namespace {

// Fixture for tests that read and change the style items of one context. Only tests that need
// style files call OpenFixture, but TearDown closes the bundle after every test.
class Styles : public PageTest {
protected:
    // Opens a bundle of the given files for the context.
    void OpenFixture(const char* name, const std::vector<std::pair<std::string, std::string>>& files)
    {
        std::string dir = MakeScratchDir(std::string("styles_") + name);
        std::string path = dir + "/app.zad";
        // A failure here returns from the helper only; the calling test goes on without the
        // bundle.
        ASSERT_TRUE(MakeFixtureBundle(files, path));
        ASSERT_EQ(OpenBundle(ctx.get(), path.c_str(), 200), 1);
    }
    void TearDown() override
    {
        CloseBundle(ctx.get());
        PageTest::TearDown();
    }
    uint16_t Item(int i) { return ctx->page.styleItems[i]; }
};

TEST_F(Styles, DefaultsOfEveryGroup)
{
    struct Case {
        const char* id;
        int item;
        uint16_t value;
    } cases[] = {
        {"text-fg", 0, 0x0000},       {"text-bg", 1, 0xffff},      {"text-brdr", 4, 0xad55},
        {"lut-bg", 21, 0xf7be},       {"sig-selbg", 27, 0xffff},   {"link-brdr", 54, 0xffff},
        {"button-bg", 61, 0xdefb},    {"bevel-light", 65, 0xffff}, {"bevel-dark", 66, 0x0000},
        {"label-fg", 67, 0x0000},     {"readonly-bg", 73, 0xef7d}, {"frame-brdr", 91, 0x9cd3},
        {"frame-selfg", 90, 0xffff},  {"radio-brdr", 101, 0xffff}, {"scroll-track", 102, 0xef7d},
        {"box-title", 110, 0xa514},   {"progress", 116, 0xef7d},   {"grid-hdr", 119, 0x52aa},
        {"view-lines", 123, 0x0001},  {"row-sel", 125, 0xce79},    {"odd-fg", 129, 0x0000},
        {"menu", 133, 0xb596},        {"calendar", 142, 0x9cd3},   {"calc", 146, 0x8c51},
        {"screen", 148, 0xffff},      {"popsel-bg", 150, 0x0014},  {"text-selbrdr", 151, 0xad55},
        {"link-selbrdr", 161, 0xffff}, {"frame-selbrdr", 168, 0x9cd3}, {"radio-selbrdr", 170, 0xffff},
        {"menu-shadow", 171, 0x73ae}, {"corner", 174, 0x0000},     {"poly-bg", 176, 0xffff},
        {"slider-bg", 178, 0xdefb},   {"spin-brdr", 185, 0xad55},  {"spin-selfg", 188, 0xffff},
        {"keyboard", 190, 0xad55},    {"menu-width", 191, 0x0002}, {"menu-outline", 192, 0x1082},
    };
    // Changes item 1 first, so that ResetStyles has something to undo: text-bg must be back at
    // 0xffff.
    SetStyleItem(ctx.get(), 1, 0x1234, 0);
    ResetStyles(ctx.get());
    for (const Case& c : cases) EXPECT_EQ(Item(c.item), c.value) << c.id;
}

// Hex colours are cut to 5, 6 and 5 bits: in #0F0F0F, 0F gives 1, 3 and 1, so the value is 0x0800
// + 0x0060 + 1 = 0x0861. Decimal values keep their low 16 bits, so 65537 becomes 1, -1 becomes
// 0xFFFF and even the 30-digit number wraps instead of stopping at a limit. Item numbers end at
// 192, and a larger one makes the line unused.
TEST_F(Styles, LinesOfAStyleFile)
{
    struct Case {
        const char* id;
        const char* line;
        int item;       // item to look at
        uint16_t value; // its value afterwards (the default when the line is ignored)
        int used;
    } cases[] = {
        {"hex-red", "0=#FF0000", 0, 0xF800, 1},
        {"hex-lower", "1=#00ff00", 1, 0x07E0, 1},
        {"hex-top-bits", "2=#0F0F0F", 2, 0x0861, 1},
        {"decimal", "1=65535", 1, 0xFFFF, 1},
        {"decimal-low-bits", "3=65537", 3, 0x0001, 1},
        {"huge-decimal", "3=123456789012345678901234567890", 3, 0x0ad2, 1},
        {"negative", "4=-1", 4, 0xFFFF, 1},
        {"crlf", "5=255\r", 5, 0x00FF, 1},
        {"spaces-after-equals", "6= 31", 6, 0x001F, 1},
        {"last-item", "192=7", 192, 7, 1},
        {"out-of-range", "193=#000000", 1, 0xffff, 0},
        {"far-out-of-range", "200=#000000", 1, 0xffff, 0},
        {"huge-item", "99999999999999999999=1", 1, 0xffff, 0},
        {"no-equals", "1 65535", 1, 0xffff, 0},
        {"leading-space", " 1=0", 1, 0xffff, 0},
        {"name-not-number", "bg=0", 1, 0xffff, 0},
        {"short-hex", "1=#FFF", 1, 0xffff, 0},
        {"bad-hex", "1=#GG0000", 1, 0xffff, 0},
        {"no-value", "1=", 1, 0xffff, 0},
        {"word-value", "1=white", 1, 0xffff, 0},
        {"empty", "", 1, 0xffff, 0},
    };
    for (const Case& c : cases) {
        // Starts every case from the defaults, so an ignored line is recognised by item 1 still
        // being 0xffff.
        ResetStyles(ctx.get());
        EXPECT_EQ(ApplyStyleLine(ctx.get(), c.line, (int)std::strlen(c.line)), c.used) << c.id;
        EXPECT_EQ(Item(c.item), c.value) << c.id;
    }
}

TEST_F(Styles, TextNeedsALineFeedAfterEveryLine)
{
    const char text[] = "0=#FF0000\n1=2016\n\ngarbage\n148=31";
    // Counts the lines that were used: the first two. The empty line and the garbage are passed
    // over without ending the reading, and 148=31 does not count because no line feed follows it.
    EXPECT_EQ(ApplyStyleText(ctx.get(), text, (long)std::strlen(text)), 2);
    EXPECT_EQ(Item(0), 0xF800);
    EXPECT_EQ(Item(1), 2016);
    EXPECT_EQ(Item(148), 0xffff);  // last line without a line feed
    // The screen colour must not change either when the line for item 148 is dropped.
    EXPECT_EQ(ctx->graphics.backgroundColour, 0xffff);
    const char more[] = "148=31\n65=2\n66=3\n";
    ApplyStyleText(ctx.get(), more, (long)std::strlen(more));
    EXPECT_EQ(ctx->graphics.backgroundColour, 31);  // the screen colours follow the items
    EXPECT_EQ(ctx->graphics.bevelLight, 2);
    EXPECT_EQ(ctx->graphics.bevelDark, 3);
}

TEST_F(Styles, StyleFileColoursNewControls)
{
    // Stands in junk.css both as the first line and as the last one without a line feed. The valid
    // 1=#0000FF right after the first must still be found, which gives the background 0x001F.
    std::string longLine(100000, '9');
    OpenFixture("file", {{"red.css", "0=#FF0000\n1=65535\n200=#000000\n"},
                         {"junk.css", longLine + "\n1=#0000FF\n\x01\x02=\xff\n=\n#\n17=\n" + longLine},
                         {"empty.css", ""}});
    struct Case {
        const char* id;
        const char* file;
        int read;
        uint16_t fg, bg;
    } cases[] = {
        {"red-on-white", "red.css", 1, 0xF800, 0xFFFF},
        {"bang-name", "!red.css", 1, 0xF800, 0xFFFF},
        {"malformed-lines", "junk.css", 1, 0x0000, 0x001F},
        {"empty-file", "empty.css", 1, 0x0000, 0xFFFF},
        {"missing", "none.css", 0, 0x0000, 0xFFFF},
        {"missing-bang", "!none.css", 0, 0x0000, 0xFFFF},
        {"no-name", "", 0, 0x0000, 0xFFFF},
    };
    for (const Case& c : cases) {
        // The two resets are separate: this one restores the style items, while Reset clears the
        // page so that Nth(0) is the control built in this case.
        ResetStyles(ctx.get());
        Reset();
        // The result tells whether the file was found, not whether its lines were good: the empty
        // and the malformed file both give 1. A leading ! makes no difference to the name.
        EXPECT_EQ(LoadStyleFile(ctx.get(), c.file), c.read) << c.id;
        ASSERT_EQ(Build("<TEXT NAME='t'>"), kBuildDone) << c.id;
        EXPECT_EQ(Nth(0)->FG, c.fg) << c.id;
        EXPECT_EQ(Nth(0)->BG, c.bg) << c.id;
        // Items 0 and 1 are checked through the control's colours above; all the others must keep
        // their defaults, so no malformed line may have reached another item.
        for (int i = 2; i < kStyleItemCount; i++)
            if (i != 1) EXPECT_EQ(Item(i), DefaultStyleItems()[i]) << c.id << " item " << i;
    }
}

// plain.css is not in the bundle, so such a page gets the global file's colours: after orders.css,
// item 148 goes back to 2016 and item 0 to its default 0. The steps share one context, and each
// depends on the page before it.
TEST_F(Styles, PageStylesStartFromTheGlobalFile)
{
    OpenFixture("pages", {{"global.css", "148=2016\n"}, {"orders.css", "148=31\n0=63488\n"}});
    struct Step {
        const char* id;
        const char* pageStyle;
        uint16_t background, textFg;
    } steps[] = {
        {"own-file", "orders.css", 31, 63488},
        {"next-without", "plain.css", 2016, 0},
        {"again-without", "plain.css", 2016, 0},
        {"own-again", "!orders.css", 31, 63488},
    };
    for (const Step& s : steps) {
        ApplyPageStyles(ctx.get(), s.pageStyle);
        EXPECT_EQ(Item(148), s.background) << s.id;
        EXPECT_EQ(Item(0), s.textFg) << s.id;
    }
    // A script change to an item lasts until a page with its own file is followed by another.
    ApplyPageStyles(ctx.get(), "plain.css");
    // The page before and the page after both lack a file of their own, so the styles are not
    // loaded anew and the 7 survives.
    SetStyleItem(ctx.get(), 5, 7, 0);
    ApplyPageStyles(ctx.get(), "plain.css");
    EXPECT_EQ(Item(5), 7);
}

// The cases build on each other and must stay in this order. The first colours the texts 2016, so
// the second, which only stores 31, still finds 2016 on the control. The hidden case applies 13 to
// the texts, which is why the two rejected items at the end expect 13.
TEST_F(Styles, SetStyleItemRecoloursExistingControlsOnRequest)
{
    ASSERT_EQ(Build("<TEXT NAME='a'><TEXT NAME='b'><PASSWORD NAME='p'><SLIDER NAME='s'><BUTTON NAME='k'>"
                    "<CANCEL NAME='c'><POLY NAME='y'><HIDDEN NAME='h'>"),
              kBuildDone);
    struct Case {
        const char* id;
        int item, colour, apply;
        const char* control;
        // A pointer to the member to look at, which lets one table check different colour fields
        // through the ->* operator.
        int32_t Control::*field;
        int expected;  // the field afterwards
        int result;
    } cases[] = {
        {"text-fg-applied", 0, 2016, 1, "b", &Control::FG, 2016, 1},
        {"text-fg-stored-only", 0, 31, 0, "a", &Control::FG, 2016, 1},
        {"other-class-untouched", 0, 1, 1, "p", &Control::FG, 0, 1},
        {"password-selbrdr", 152, 99, 1, "p", &Control::SelBrdr, 99, 1},
        {"slider-brdr", 179, 77, 1, "s", &Control::Brdr, 77, 1},
        {"slider-selfg", 182, 78, 1, "s", &Control::SelFG, 78, 1},
        {"button-bg-also-cancel", 61, 55, 1, "c", &Control::BG, 55, 1},
        {"button-selbg", 62, 56, 1, "k", &Control::SelBG, 56, 1},
        {"poly-not-recoloured", 175, 12, 1, "y", &Control::FG, 0, 1},
        {"hidden-takes-none", 0, 13, 1, "h", &Control::FG, 0, 1},
        {"out-of-range", 193, 5, 1, "a", &Control::FG, 13, 0},
        {"negative", -1, 5, 1, "a", &Control::FG, 13, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SetStyleItem(ctx.get(), c.item, c.colour, c.apply), c.result) << c.id;
        EXPECT_EQ(FindControl(ctx.get(), c.control)->*c.field, c.expected) << c.id;
    }
    // Still the 13 from the hidden case: the items 193 and -1 were refused without touching the
    // stored value.
    EXPECT_EQ(Item(0), 13);
    // Clears the controls but not the style items, so the new text can only have its 13 from the
    // stored item.
    Reset();
    ASSERT_EQ(Build("<TEXT NAME='n'>"), kBuildDone);
    EXPECT_EQ(Nth(0)->FG, 13);  // new controls take the stored item
}

}  // namespace
