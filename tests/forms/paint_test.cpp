// Page painting: the geometry of the control boxes, glyph placement, text runs, the graphic
// controls, painting only what is on the screen, the page extent, the focus mark and its
// events, overlays and the failed-build display.
#include <cstring>

#include "forms/control_events.h"
#include "forms/paint.h"
#include "forms/properties.h"
#include "forms/styles.h"
#include "graphics/framebuffer.h"
#include "graphics/text.h"
#include "page_fixture.h"
#include "script/script_errors.h"
#include "script/script_hooks.h"

namespace {

// Checks painting by reading results back: a test builds markup into the page held by ctx, paints
// it, then looks at framebuffer pixels, control fields, the caret rectangle or script output.
// PaintOf does reset, build and paint in one go; tests that change a control, the focus or the
// overlay in between call the steps themselves. Most tests run a table of cases whose id is
// printed on failure. Overlay mode, script hooks, painters and styles belong to the shared
// context, so a test that changes them puts them back. Colours are 16-bit with 5, 6 and 5 bits for
// red, green and blue, so 63488, 2016 and 31 in the markup are kRed, kGreen and kBlue.
constexpr int kRed = 0xF800;
constexpr int kBlue = 0x001F;
constexpr int kGreen = 0x07E0;
constexpr int kWhite = 0xFFFF;

class Paint : public PageTest {
protected:
    // Rows lie one after another in a single array, framebufferWidth entries apart. There is no
    // range check, so callers must pass a point on the screen.
    int Px(int x, int y) { return ctx->graphics.framebuffer[y * ctx->graphics.framebufferWidth + x]; }
    // Pixels of the colour in the rectangle.
    int Count(int x, int y, int w, int h, int colour)
    {
        // The right and bottom bounds are exclusive: Count(0, 470, 640, 1, c) looks at row 470
        // alone.
        int n = 0;
        for (int j = y; j < y + h; j++)
            for (int i = x; i < x + w; i++) n += Px(i, j) == colour;
        return n;
    }
    // Paints even when the build failed and returns the build's result, so callers assert on it
    // before trusting any pixel.
    int PaintOf(const std::string& page)
    {
        Reset();
        int built = Build(page);
        PaintPage(ctx.get());
        return built;
    }
};

// One expected pixel in screen coordinates.
struct Probe {
    int x, y, colour;
};

// Controls at (40, 40), 80 wide, font height 14; a BUTTON far away takes the initial focus unless
// the control itself is first. Every box is framed in red (a 0 colour draws no frame).
TEST_F(Paint, BoxesOfTheControls)
{
    // With the focus elsewhere a control is drawn in BRDR and BG; with it, in SELBRDR and SELBG,
    // as the focused cases show. The unfocused CHECK's frame runs from 40-1=39 to 40+80+1=121
    // across and down to 40+14+1=55, and the white probes at 38 and 56 lie just outside it. The
    // focused one ends at row 53 instead. LABEL and LIST start at 38 and end at 120 and 119.
    const char* away = "<BUTTON X='400' Y='300' VALUE='f'>";
    struct Case {
        const char* id;
        std::string page;
        std::vector<Probe> probes;
    } cases[] = {
        {"check", std::string(away) + "<CHECK X='40' Y='40' W='80' BRDR='63488' BG='31'>",
         {{39, 39, kRed}, {121, 39, kRed}, {39, 55, kRed}, {121, 55, kRed}, {38, 39, kWhite}, {39, 56, kWhite},
          {100, 45, kBlue}}},
        {"check-focused", "<CHECK X='40' Y='40' W='80' SELBRDR='63488' SELBG='31'>",
         {{39, 39, kRed}, {121, 53, kRed}, {39, 53, kRed}, {39, 54, kWhite}, {100, 45, kBlue}}},
        {"radio", std::string(away) + "<RADIO X='40' Y='40' W='80' BRDR='63488'>",
         {{39, 39, kRed}, {121, 55, kRed}, {122, 55, kWhite}}},
        {"link", std::string(away) + "<LINK X='40' Y='40' W='80' BRDR='63488' BG='31'>",
         {{39, 39, kRed}, {121, 55, kRed}, {60, 45, kBlue}}},
        {"label", "<LABEL X='40' Y='40' W='80' BRDR='63488' BG='31'>",
         {{38, 38, kRed}, {120, 38, kRed}, {38, 54, kRed}, {120, 54, kRed}, {37, 38, kWhite}, {121, 54, kWhite},
          {60, 45, kBlue}}},
        {"list", std::string(away) + "<LIST X='40' Y='40' W='80' BRDR='63488' BG='31'>",
         {{38, 38, kRed}, {119, 38, kRed}, {38, 54, kRed}, {119, 54, kRed}, {120, 54, kWhite}, {50, 45, kBlue}}},
        {"list-focused", "<LIST X='40' Y='40' W='80' SELBRDR='63488'>", {{38, 38, kRed}, {119, 54, kRed}}},
        {"text", std::string(away) + "<TEXT X='40' Y='40' W='80' BRDR='63488' BG='31'>",
         {{39, 39, kRed}, {121, 39, kRed}, {39, 55, kRed}, {121, 55, kRed}, {122, 55, kWhite}, {60, 45, kBlue}}},
        {"frame", "<FRAME X='40' Y='40' W='80' H='50' BRDR='63488' BG='31' SELBG='2016'>",
         {{40, 40, kRed}, {120, 90, kRed}, {41, 41, kGreen}, {121, 40, kGreen}, {40, 91, kGreen}, {60, 60, kBlue}}},
        {"rule-bar", "<HR X='10' Y='50' W='100' THICKNESS='4' FG='63488'>",
         {{10, 50, kRed}, {60, 53, kRed}, {110, 54, kRed}, {60, 56, kWhite}}},
        {"rule-line", "<HR X='10' Y='50' W='100' FG='63488'>", {{10, 50, kRed}, {110, 50, kRed}, {60, 51, kWhite}}},
        {"poly-strokes", "<POLY COORDS='0,100,50,100,-1,-1,0,110,50,110' FG='63488'>",
         {{0, 100, kRed}, {50, 100, kRed}, {25, 110, kRed}, {25, 105, kWhite}, {48, 104, kWhite}}},
        {"poly-closed-filled", "<POLY COORDS='10,100,50,100,50,120,10,120' CLOSED='1' FG='63488'>",
         {{10, 100, kRed}, {30, 110, kRed}, {49, 119, kRed}, {30, 125, kWhite}}},
        {"poly-closed-framed", "<POLY COORDS='10,100,50,100,50,120' CLOSED='1' THICKNESS='1' FG='63488' BG='31'>",
         {{10, 100, kRed}, {50, 120, kRed}, {30, 110, kBlue}}},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(PaintOf(c.page), kBuildDone) << c.id;
        // In the frame case SELBG gives a second line beside the red one: green at (41, 41) just
        // inside the corner, and at (121, 40) and (40, 91) just outside. In poly-strokes the point
        // (25, 105) is halfway between (50, 100) and (0, 110); it stays white because -1,-1 ends
        // the stroke instead of joining these points.
        for (const Probe& p : c.probes) EXPECT_EQ(Px(p.x, p.y), p.colour) << c.id << " at " << p.x << "," << p.y;
    }
}

// STYLE='32' moves the glyph to the right end. The tags carry no LABEL, so black pixels inside the
// control can be put down to the glyph.
TEST_F(Paint, CheckGlyphSideFollowsRightToLeftStyle)
{
    struct Case {
        const char* id;
        const char* page;
        bool glyphRight;
    } cases[] = {
        {"check-left", "<CHECK X='40' Y='40' W='100'>", false},
        {"check-right", "<CHECK X='40' Y='40' W='100' STYLE='32'>", true},
        {"radio-right", "<RADIO X='40' Y='40' W='100' STYLE='32' CHECKED='1'>", true},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(PaintOf(c.page), kBuildDone) << c.id;
        // Two strips 16 pixels wide at the ends of the control: the right one starts at
        // 40+100-16=124.
        int left = Count(40, 40, 16, 14, 0x0000), right = Count(124, 40, 16, 14, 0x0000);
        // Checking both sides against the flag also catches a glyph that is missing or drawn
        // twice.
        EXPECT_EQ(left > 0, !c.glyphRight) << c.id;
        EXPECT_EQ(right > 0, c.glyphRight) << c.id;
    }
}

TEST_F(Paint, TextRunsWithBoxesAreOneFontHeightTall)
{
    const int fh = ctx->graphics.fontHeight;
    // BG='0' switches the fill of the first run off again, so the second one has a frame and no
    // fill.
    ASSERT_EQ(PaintOf("<F BG='2016'>Hi<F BG='0' BRDR='63488'> there"), kBuildDone);
    // The first run covers columns 0 to w-1 and rows 0 to fh-1; the white pixel in row fh shows
    // that the box does not reach into the line spacing.
    int w = TextWidth(ctx.get(), "Hi", 0);
    EXPECT_EQ(Px(0, 0), kGreen);
    EXPECT_EQ(Px(0, fh - 1), kGreen);
    EXPECT_EQ(Px(0, fh), kWhite);
    EXPECT_EQ(Px(w - 1, fh - 1), kGreen);
    EXPECT_EQ(Px(w, 0), kRed);            // the framed run starts where the first ends
    EXPECT_EQ(Px(w, fh - 1), kRed);
    EXPECT_EQ(Px(w, fh), kWhite);
    EXPECT_EQ(Px(w + 3, fh / 2), kWhite); // framed only, not filled
}

TEST_F(Paint, TextRunsScrollWithThePage)
{
    ASSERT_EQ(PaintOf("<F FG='63488'>top\n<F FG='31'>second"), kBuildDone);
    EXPECT_GT(Count(0, 0, 60, 14, kRed), 0);
    // The page is not rebuilt, so the offset has to be applied while painting. The first run is 14
    // rows high and lies wholly above the screen after a scroll of 18, while the second moves up
    // into the top rows.
    ctx->page.scrollY = 18;
    PaintPage(ctx.get());
    EXPECT_EQ(Count(0, 0, 60, 40, kRed), 0);  // above the screen: skipped
    EXPECT_GT(Count(0, 0, 60, 14, kBlue), 0);
}

TEST_F(Paint, SliderAndSpinSnapClampAndPlaceTheThumb)
{
    // The thumb's left edge is X plus the value's share of the range times the width left beside
    // the thumb. Value 50 gives (200-12)*0.5=94, and 30 gives 56.4, cut to 56. Snapping goes down
    // to a multiple, not to the nearest one: 50 with SNAP 30 becomes 30, and 11 with SNAP 4
    // becomes 8. A slider 40 wide has a thumb of 5, so its last position is 40-5=35.
    struct Case {
        const char* id;
        const char* page;
        double value;
        double shown;     // value after painting
        int thumbLeft;    // x of the thumb's left edge (horizontal slider), -1 not checked
        int thumb;        // its length
    } cases[] = {
        {"middle", "<SLIDER NAME='s' X='20' Y='100' W='200' H='20'>", 50, 50, 20 + 94, 12},
        {"start", "<SLIDER NAME='s' X='20' Y='100' W='200' H='20'>", 0, 0, 20, 12},
        {"above-max", "<SLIDER NAME='s' X='20' Y='100' W='200' H='20'>", 150, 100, 20 + 188, 12},
        {"below-min", "<SLIDER NAME='s' X='20' Y='100' W='200' H='20' MIN='10'>", -5, 10, 20, 12},
        {"snapped", "<SLIDER NAME='s' X='20' Y='100' W='200' H='20' SNAP='30'>", 50, 30, 20 + 56, 12},
        {"narrow-thumb", "<SLIDER NAME='s' X='20' Y='100' W='40' H='20'>", 100, 100, 20 + 35, 5},
        {"spin-snapped", "<SPIN NAME='s' X='20' Y='100' W='40' H='20' SNAP='4'>", 11, 8, -1, 0},
    };
    for (const auto& c : cases) {
        Reset();
        ASSERT_EQ(Build(c.page), kBuildDone) << c.id;
        Control* s = FindControl(ctx.get(), "s");
        // The low byte of type holds the kind of control and decides what ext points at, so the
        // cast must follow it.
        double* value = (s->type & 0xFF) == kTypeSlider ? &((SliderExt*)s->ext)->value : &((SpinExt*)s->ext)->value;
        *value = c.value;
        PaintPage(ctx.get());
        // Painting writes the corrected number back into the control, so a script reading it
        // afterwards sees what is shown.
        EXPECT_EQ(*value, c.shown) << c.id;
        char expected[32];
        // The text is padded to ten characters, so 30 becomes eight blanks and "30".
        snprintf(expected, sizeof expected, "%10.0f", c.shown);
        EXPECT_STREQ(s->Value, expected) << c.id;
        if (c.thumbLeft < 0) continue;
        // The thumb: its face (the slider's BG) starts at its left edge, the slider's white fill
        // lies before it, its dark outer edge (FG) closes it on the right.
        EXPECT_EQ(Px(c.thumbLeft, 105), 0xDEFB) << c.id;
        // At the start position there is no fill before the thumb, and column 19 would lie outside
        // the slider.
        if (c.thumbLeft > 20) EXPECT_EQ(Px(c.thumbLeft - 1, 105), kWhite) << c.id;
        EXPECT_EQ(Px(c.thumbLeft + c.thumb - 1, 105), 0x0000) << c.id;
        // A second row further down shows that the dark edge runs along the thumb's height and is
        // not a single dot.
        EXPECT_EQ(Px(c.thumbLeft + c.thumb - 1, 115), 0x0000) << c.id;
    }
}

TEST_F(Paint, OnlyControlsOnTheScreenArePaintedAndTheyWidenThePage)
{
    const int fh = ctx->graphics.fontHeight;
    // The page is larger than the 640 by 480 screen: one control lies far below it and one to its
    // right. The button comes first and so holds the focus.
    ASSERT_EQ(Build("<BUTTON NAME='b' X='5' Y='5'><TEXT NAME='far' X='20' Y='2000' BG='63488'>"
                    "<LABEL NAME='wide' X='900' Y='20' W='50' BG='31'><HR NAME='h' X='0' Y='470' FG='2016'>"),
              kBuildDone);
    Control* far = FindControl(ctx.get(), "far");
    // Both fields get a selection by hand, so the painting has something to drop in the one and
    // keep in the other.
    far->StartSel = 0;
    far->EndSel = 2;
    Control* b = FindControl(ctx.get(), "b");
    b->StartSel = 1;
    // Clearing the extent makes sure that the sizes checked below were measured by this painting.
    ctx->page.pageHeight = ctx->page.pageWidth = 0;
    PaintPage(ctx.get());
    EXPECT_EQ(far->StartSel, -1);  // losing the selection does not depend on being painted
    EXPECT_EQ(far->EndSel, -1);
    EXPECT_EQ(b->StartSel, 1);     // the focused control keeps it
    EXPECT_EQ(Count(0, 0, 640, 480, kRed), 0);
    EXPECT_EQ(Count(0, 0, 640, 480, kBlue), 0);
    EXPECT_GT(Count(0, 470, 640, 1, kGreen), 0);  // an HR is painted wherever it is
    // Controls that are not drawn still count for the extent, or the page could not be scrolled to
    // them. With a font height of 14 this is 2000+14+14+4=2032 high, and 900+50+10=960 wide.
    EXPECT_EQ(ctx->page.pageHeight, 2000 + 14 + fh + 4);
    EXPECT_EQ(ctx->page.pageWidth, 900 + 50 + 10);
}

TEST_F(Paint, ButtonTakesItsDrawnWidthAndListItsSelectedValue)
{
    ASSERT_EQ(PaintOf("<BUTTON NAME='b' W='20' VALUE='A caption wider than twenty'>"
                      "<LIST NAME='l' ITEMS='a,Apple,b,Banana' MAXLENGTH='3'>"),
              kBuildDone);
    Control* b = FindControl(ctx.get(), "b");
    // A caption wider than W wins: painting stores the text width plus one digit width on either
    // side in the control.
    EXPECT_EQ(b->W, TextWidth(ctx.get(), "A caption wider than twenty", 0) + 2 * ctx->graphics.digitWidth);
    Control* l = FindControl(ctx.get(), "l");
    ListExt* e = (ListExt*)l->ext;
    // Index 7 is past the two items, so painting falls back to the first. ITEMS holds pairs of
    // value and caption, and Value receives the first half, "a" rather than "Apple".
    e->SelIDX = 7;
    PaintPage(ctx.get());
    EXPECT_EQ(e->SelIDX, 0);
    EXPECT_STREQ(l->Value, "a");
    e->SelIDX = 1;
    PaintPage(ctx.get());
    EXPECT_STREQ(l->Value, "b");
}

TEST_F(Paint, FocusMarkRectangles)
{
    const int fh = ctx->graphics.fontHeight;
    // The first byte of the symbol's bitmap serves as the glyph's width. In right-to-left style
    // the mark therefore starts at 40+80-box=120-box.
    const int box = SymbolBitmap(ctx.get(), 15)[0];
    // The mark surrounds what the user acts on: the glyph of a CHECK or RADIO, a caret 2 pixels
    // wide in TEXT and MULTILINE, and the whole box of the other kinds. A BUTTON's mark starts one
    // pixel further right, and a CHECK's or RADIO's one row higher.
    struct Case {
        const char* id;
        const char* page;
        int x, y, w, h;  // caret rectangle; w -1: the control's W after painting
    } cases[] = {
        {"check", "<CHECK X='40' Y='40' W='80'>", 40, 39, box, fh},
        {"check-rtl", "<CHECK X='40' Y='40' W='80' STYLE='32'>", 120 - box, 39, box, fh},
        {"radio", "<RADIO X='40' Y='40' W='80'>", 40, 39, box, fh},
        {"text-start", "<TEXT X='40' Y='40' W='80'>", 40, 40, 2, fh},
        {"date", "<DATE X='40' Y='40'>", 40, 40, -1, fh},
        {"lut", "<LUT X='40' Y='40' W='80'>", 40, 40, 80, fh},
        {"calc", "<CALC X='40' Y='40' W='80'>", 40, 40, 80, fh},
        {"signature", "<SIGNATURE X='40' Y='40'>", 40, 40, 58, 50},
        {"multiline", "<MULTILINE X='40' Y='40' W='80'>", 40, 40, 2, fh},
        {"list", "<LIST X='40' Y='40' W='80'>", 40, 40, 80, fh},
        {"link", "<LINK X='40' Y='40' W='80'>", 40, 40, 80, fh},
        {"slider", "<SLIDER X='40' Y='40' W='80' H='20'>", 40, 40, 80, 20},
        {"spin", "<SPIN X='40' Y='40' W='80' H='20'>", 40, 40, 80, 20},
        {"button", "<BUTTON X='40' Y='40' W='80' VALUE='Go'>", 41, 40, 80, fh},
    };
    for (const auto& c : cases) {
        // The page has a single control, which therefore has the focus when it is painted.
        ASSERT_EQ(PaintOf(c.page), kBuildDone) << c.id;
        int x, y, w, h;
        GetCaretRect(ctx.get(), &x, &y, &w, &h);
        // The DATE tag gives no W, so the expected width is read from the control after painting.
        int expectedW = c.w == -1 ? ctx->page.focusControl->W : c.w;
        EXPECT_EQ(x, c.x) << c.id;
        EXPECT_EQ(y, c.y) << c.id;
        EXPECT_EQ(w, expectedW) << c.id;
        EXPECT_EQ(h, c.h) << c.id;
        EXPECT_EQ(ctx->page.focusMarkOn, 1) << c.id;
    }
    // Without a control the rectangle goes back to a plain caret at the origin and the mark is
    // switched off.
    PlaceFocusMark(ctx.get(), nullptr);
    int x, y, w, h;
    GetCaretRect(ctx.get(), &x, &y, &w, &h);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
    EXPECT_EQ(w, 2);
    EXPECT_EQ(h, fh);
    EXPECT_EQ(ctx->page.focusMarkOn, 0);
}

TEST_F(Paint, TextFieldCaretFollowsTheCaretColumn)
{
    ASSERT_EQ(PaintOf("<TEXT NAME='t' X='40' Y='40' W='200' VALUE='abcdef'>"), kBuildDone);
    Control* t = FindControl(ctx.get(), "t");
    t->caretColumn = 3;
    PaintPage(ctx.get());
    int x, y, w, h;
    GetCaretRect(ctx.get(), &x, &y, &w, &h);
    EXPECT_EQ(x, 40 + TextWidth(ctx.get(), "abc", 0));
    // caretColumn counts from the first character shown, not from the start of the text. With two
    // characters scrolled out and column 3, the caret stands after "cde", in front of the "f".
    t->scrollColumn = 2;
    PaintPage(ctx.get());
    GetCaretRect(ctx.get(), &x, &y, &w, &h);
    EXPECT_EQ(x, 40 + TextWidth(ctx.get(), "cde", 0));
}

// Nothing printed yet may mean a null buffer, which a std::string must not be built from.
std::string Printed(AppContext* ctx) { return ctx->script.printBuffer ? ctx->script.printBuffer : ""; }
std::string Words(const std::string& printed)
{
    // Carriage returns are dropped so that the expected texts need only "\n".
    std::string words;
    for (char ch : printed)
        if (ch != '\r') words += ch;
    return words;
}

TEST_F(Paint, FocusAndPaintEventsReachThePageScript)
{
    ClearScriptOutput(ctx.get());
    ClearScriptError(ctx.get());
    // The leading "end" stops the script's main part before the subs, so they print only when an
    // event calls them by control and event name.
    ASSERT_EQ(Build("<LBASIC VALUE='end\nsub Form_Paint\nprint \"paint\"\nend sub\n"
                    "sub a_Focus\nprint \"focus a\"\nend sub\nsub a_Blur\nprint \"blur a\"\nend sub\n"
                    "sub b_Focus\nprint \"focus b\"\nend sub\n'><TEXT NAME='a'><TEXT NAME='b'>",
                    "!events.frm"),
              kBuildDone);
    // The first painting reports the initial focus before it sends the paint event. No blur comes
    // before it, as no control had the focus.
    PaintPage(ctx.get());
    EXPECT_EQ(Words(Printed(ctx.get())), "focus a\npaint\n");
    ClearScriptOutput(ctx.get());
    PaintPage(ctx.get());
    EXPECT_EQ(Words(Printed(ctx.get())), "paint\n");  // the focus did not move
    ClearScriptOutput(ctx.get());
    // Assigning the pointer sends nothing by itself. The next painting notices that the focus has
    // moved and sends blur to the old control, then focus to the new one, then paint.
    ctx->page.focusControl = FindControl(ctx.get(), "b");
    PaintPage(ctx.get());
    EXPECT_EQ(Words(Printed(ctx.get())), "blur a\nfocus b\npaint\n");
    ClearScriptOutput(ctx.get());
    ctx->interaction.overlayMode = 7;  // overlays that capture input get no paint event
    PaintPage(ctx.get());
    EXPECT_EQ(Words(Printed(ctx.get())), "");
    // The redraw request is set even though the page got no event.
    EXPECT_EQ(ctx->runtime.redrawRequest, 1);
    ctx->interaction.overlayMode = 0;
}

TEST_F(Paint, OverlaysDecideWhatOfThePageIsShown)
{
    // Three outcomes occur: modes 4 and 8 hide the controls but keep the text runs, mode 5 hides
    // both, and the other modes listed show both.
    struct Case {
        const char* id;
        int mode;
        bool controls, runs;
    } cases[] = {
        {"none", 0, true, true},     {"menu", 2, true, true},      {"lookup", 3, true, true},
        {"signature", 4, false, true}, {"calendar", 7, true, true}, {"drop-down", 8, false, true},
        {"calculator", 9, true, true}, {"data-grid", 5, false, false},
    };
    for (const auto& c : cases) {
        Reset();
        ASSERT_EQ(Build("<F FG='31'>words<LABEL X='200' Y='100' BG='63488'>"), kBuildDone) << c.id;
        // Green wipes the pixels of the case before, so red or blue found afterwards comes from
        // this painting.
        FillRect(ctx.get(), 0, 0, 640, 480, kGreen);
        ctx->interaction.overlayMode = c.mode;
        PaintPage(ctx.get());
        EXPECT_EQ(Count(200, 100, 50, 10, kRed) > 0, c.controls) << c.id;
        EXPECT_EQ(Count(0, 0, 100, 14, kBlue) > 0, c.runs) << c.id;
    }
    ctx->interaction.overlayMode = 0;
}

TEST_F(Paint, FailedBuildShowsTheErrorText)
{
    Reset();
    // The attribute value without quotes is what makes the build fail.
    EXPECT_EQ(Build("ok <TEXT NAME=a>"), kBuildMarkupError);
    ASSERT_EQ(ctx->page.buildFailed, 1);
    FillRect(ctx.get(), 0, 0, 640, 480, kGreen);
    PaintPage(ctx.get());
    const int fh = ctx->graphics.fontHeight;
    EXPECT_GT(Count(10, 10, 120, fh, 0x0000), 0);           // "Tag Error Near "
    // The second line starts one font height and two pixels below the first: 10+fh+2.
    EXPECT_GT(Count(10, fh + 12, 200, fh, 0x0000), 0);      // the excerpt
    EXPECT_EQ(Count(0, 0, 640, 480, kGreen), 0);            // the screen was cleared first
    ctx->page.buildFailed = 0;
}

TEST_F(Paint, BackgroundIsTheScreenItem)
{
    SetStyleItem(ctx.get(), 148, 0x1234, 0);
    // An empty page has nothing to draw over the background, so all 307,200 pixels must have its
    // colour.
    ASSERT_EQ(PaintOf(""), kBuildDone);
    EXPECT_EQ(Count(0, 0, 640, 480, 0x1234), 640 * 480);
    // With the styles back to their defaults another painting would change the colour. Finding
    // 0x1234 still there proves that the screen was left alone.
    ResetStyles(ctx.get());
    ctx->runtime.quitRequested = 1;  // nothing is painted while quitting
    PaintPage(ctx.get());
    EXPECT_EQ(Px(0, 0), 0x1234);
    ctx->runtime.quitRequested = 0;
}

char otherPage[] = "<LABEL NAME='other' VALUE='Other page'>";
int LoggedOn(AppContext*) { return 1; }
// Runs inside an event of the old page, with PaintPage still on the call stack. It releases the
// old controls and builds the new page in the same context, so pointers the painter held before
// the event are no longer valid.
int LoadOtherPage(AppContext* ctx, const char*)
{
    ResetPageControls(ctx);
    // A fresh writable copy for each load, since the builder gets a non-const buffer. sizeof
    // counts the closing zero, so the copy is terminated.
    std::vector<char> text(otherPage, otherPage + sizeof otherPage);
    GuardedBuildPage(ctx, text.data(), nullptr, 0);
    return 1;
}

// A focus or paint event that loads another page while the old one is being painted: painting
// stops without touching the released controls.
TEST_F(Paint, EventThatLeavesThePageEndsThePainting)
{
    // The first page leaves during a focus event, the second during the paint event, which comes
    // later in the same painting.
    const char* pages[] = {
        "<LBASIC VALUE='end\nsub a_Focus\nloadurl \"x\"\nend sub\n'><TEXT NAME='a'><TEXT NAME='b'>",
        "<LBASIC VALUE='end\nsub Form_Paint\nloadurl \"x\"\nend sub\n'><TEXT NAME='a'><TEXT NAME='b'>",
    };
    // The hooks replace the program's own logon check and page loading while the two pages run.
    ctx->script.hooks.isLoggedOn = LoggedOn;
    ctx->script.hooks.loadUrl = LoadOtherPage;
    for (const char* page : pages) {
        ClearScriptError(ctx.get());
        Reset();
        ASSERT_EQ(Build(page, "!leave.frm"), kBuildDone) << page;
        PaintPage(ctx.get());
        // Painting must return with the new page in place; the pointer is checked before the name
        // is read through it.
        ASSERT_NE(ctx->page.firstControl, nullptr) << page;
        EXPECT_STREQ(ctx->page.firstControl->Name, "other") << page;
    }
    ctx->script.hooks.isLoggedOn = nullptr;
    ctx->script.hooks.loadUrl = nullptr;
    ClearScriptError(ctx.get());
}

// The painter is a plain function without state of its own, so the count is kept in a global that
// each case sets to zero.
int imageCalls = 0;
void CountImage(AppContext*, Control*, int, int, int) { imageCalls++; }

TEST_F(Paint, OnlyBangAndAtSourcesNameAPicture)
{
    struct Case {
        const char* id;
        const char* src;
        int drawn;
    } cases[] = {
        {"bundle", "!logo.bin", 1}, {"path", "@pics/logo.bin", 1}, {"bare", "logo.bin", 0}, {"empty", "", 0},
    };
    // The counter takes the place of the picture painter, so no picture file is needed to see
    // whether a source counts as one.
    SetControlPainter(ctx.get(), kPainterImageContent, CountImage);
    for (const auto& c : cases) {
        imageCalls = 0;
        std::string page = std::string("<IMAGE X='10' Y='10' W='20' H='20' SRC='") + c.src + "'>";
        ASSERT_EQ(PaintOf(page), kBuildDone) << c.id;
        EXPECT_EQ(imageCalls, c.drawn) << c.id;
    }
    SetControlPainter(ctx.get(), kPainterImageContent, nullptr);
    // A focused image gets its box in SelBrdr from (x - 2, y - 2), W + 3 by H + 3.
    ASSERT_EQ(PaintOf("<IMAGE X='10' Y='10' W='20' H='20' SRC='x' HANDLER='onclick call go' SELBRDR='63488'>"),
              kBuildDone);
    // The box starts at 10-2=8, and its far edge lies at 8+20+3=31, so column 32 is outside.
    EXPECT_EQ(Px(8, 8), kRed);
    EXPECT_EQ(Px(31, 31), kRed);
    EXPECT_EQ(Px(32, 31), kWhite);
}

TEST_F(Paint, ListDropDownOpensBelowOrAbove)
{
    const int fh = ctx->graphics.fontHeight;
    // The list is four font heights tall, 56 rows at a height of 14. At Y 40 it opens below, from
    // 40+14+4=58. At Y 440 it would run from 458 to 514, past the 480 rows of the screen, so it
    // opens above, from 440-2-56-2=380.
    struct Case {
        const char* id;
        int y;
        int top;  // expected top of the drop-down
    } cases[] = {
        {"below", 40, 40 + fh + 4},
        {"above", 440, 440 - 2 - 4 * fh - 2},
    };
    for (const auto& c : cases) {
        std::string page = "<LIST NAME='l' X='40' Y='" + std::to_string(c.y) +
                           "' W='80' BRDR='63488' ITEMS='a,Apple,b,Banana,c,Cherry' SELIDX='1'>";
        ASSERT_EQ(PaintOf(page), kBuildDone) << c.id;
        FillRect(ctx.get(), 0, 0, 640, 480, kGreen);
        // Called directly, without opening the list through input. The rows start half a font
        // height below the top edge, so the bar of the second item, SELIDX 1, is looked for from
        // 58+7+14=79 in the first case.
        PaintListDropDown(ctx.get(), FindControl(ctx.get(), "l"));
        EXPECT_EQ(Px(38, c.top), kRed) << c.id;
        EXPECT_EQ(Px(38, c.top - 1), kGreen) << c.id;
        EXPECT_EQ(Px(38, c.top + 4 * fh), kRed) << c.id;  // three rows and one font height
        // The selected row on its bar in PopSelBG.
        EXPECT_GT(Count(40, c.top + fh / 2 + fh, 60, fh, 0x0014), 0) << c.id;
    }
}

}  // namespace

namespace {

// One painter draws every text field: Validate bit 4 (below 17) right-aligns the text, bit 16 does
// not; a right-aligned text ends at the field's right edge.
TEST_F(Paint, TextFieldsRightAlignOnValidateBitFour)
{
    // The value counts as a whole, not just its bit 4: 6 is 4+2 and aligns right, while 20 is 16+4
    // and stays left because it is not below 17.
    struct Case {
        const char* id;
        const char* tag;
        int validate;
        bool right;
    } cases[] = {
        {"text-0", "TEXT", 0, false},      {"text-4", "TEXT", 4, true},       {"text-16", "TEXT", 16, false},
        {"text-20", "TEXT", 20, false},    {"text-6", "TEXT", 6, true},       {"password-4", "PASSWORD", 4, true},
        {"readonly-4", "READONLY", 4, true}, {"grid-4", "GRID", 4, true},     {"lut-4", "LUT", 4, true},
        {"lut-16", "LUT", 16, false},
    };
    for (const Case& c : cases) {
        // The button takes the focus, so the field is painted in its normal colours and the red of
        // FG marks the text.
        std::string page = std::string("<BUTTON X='300' Y='300' VALUE='Go'><") + c.tag +
                           " NAME='t' X='40' Y='40' W='200' FG='63488' VALUE='11' VALIDATE='" +
                           std::to_string(c.validate) + "'>";
        ASSERT_EQ(PaintOf(page), kBuildDone) << c.id;
        // The halves of the field, split at 40+100=140. The value "11" is short enough to fit into
        // one of them.
        int left = Count(40, 40, 100, 14, kRed), right = Count(140, 40, 100, 14, kRed);
        // Some text must have been drawn, or the empty half below would prove nothing.
        EXPECT_GT(left + right, 0) << c.id;
        EXPECT_EQ(c.right ? left : right, 0) << c.id;
    }
}

// Painting reads a control and leaves it as it was (the values a class shows are brought up to
// date before, once, by the page painter).
TEST_F(Paint, PaintingTwiceChangesNoControl)
{
    // Several values need correcting: index 5 of two items, a slider at 250, a button 1 wide. The
    // first painting settles them, so the second must find nothing left to change.
    ASSERT_EQ(PaintOf("<TEXT NAME='a' VALUE='abc'><LIST NAME='l' ITEMS='a,A,b,B' SELIDX='5'><CALC NAME='c' "
                      "VALUE='3.5'><SLIDER NAME='s' VALUE='250'><BUTTON NAME='b' W='1' VALUE='Go'>"
                      "<SIGNATURE NAME='g'><MULTILINE NAME='m' VALUE='one two'>"),
              kBuildDone);
    // Byte copies catch a change in any member of Control, pointers included. What ext points at
    // is not compared, and the text of Value is saved separately.
    std::vector<std::vector<char>> before;
    for (Control* c = ctx->page.firstControl; c; c = c->next)
        before.emplace_back((char*)c, (char*)c + sizeof(Control));
    std::vector<std::string> values;
    for (Control* c = ctx->page.firstControl; c; c = c->next) values.emplace_back(c->Value);
    PaintPage(ctx.get());
    // The index runs along with the list, which relies on painting neither adding nor removing
    // controls.
    int i = 0;
    for (Control* c = ctx->page.firstControl; c; c = c->next, i++) {
        EXPECT_EQ(std::memcmp(before[i].data(), c, sizeof(Control)), 0) << c->Name;
        EXPECT_EQ(values[i], c->Value) << c->Name;
    }
}

}  // namespace

namespace {

// Positions and sizes from a page or a script are kept within plus or minus 1,000,000, so the
// painters' sums cannot overflow (the sanitizers of the debug build watch every tag painted).
TEST_F(Paint, ExtremeGeometryIsClampedAndPaints)
{
    // The w column is not compared exactly, because painting may set a width of its own, as for a
    // BUTTON. It serves to choose the sign of H. In the third case 4294967296 is 2 to the power of
    // 32, which would become 0 if it were cut to 32 bits.
    struct Case {
        const char* id;
        const char* attributes;
        int x, y, w;
    } cases[] = {
        {"max", "X='2147483647' Y='2147483647' W='2147483647'", 1000000, 1000000, 1000000},
        {"min", "X='-2147483648' Y='-2147483648' W='-2147483648'", -1000000, -1000000, -1000000},
        {"beyond", "X='99999999999999' Y='-99999999999999' W='4294967296'", 1000000, -1000000, 1000000},
        {"inside", "X='999999' Y='-999999' W='12'", 999999, -999999, 12},
    };
    const char* tags[] = {"TEXT", "PASSWORD", "MULTILINE", "DATE", "CALC", "LUT", "SIGNATURE", "GRID",
                          "POPUP", "READONLY", "CHECK", "RADIO", "LIST", "LINK", "BUTTON", "SUBMIT",
                          "CANCEL", "EGRID", "SLIDER", "SPIN", "IMAGE", "LABEL", "HR", "FRAME", "POLY"};
    for (const Case& c : cases) {
        // Each kind of control is painted with each set of numbers, as each has its own sums of
        // position and size. With the limit, X plus W is at most 2,000,000, far inside a 32-bit
        // int.
        for (const char* tag : tags) {
            std::string page = std::string("<") + tag + " NAME='t' VALUE='12' ITEMS='a,A' " + c.attributes + " H='" +
                               (c.w < 0 ? "-2147483648" : "2147483647") + "'>";
            ASSERT_EQ(PaintOf(page), kBuildDone) << c.id << " " << tag << ": " << ctx->page.errorExcerpt;
            Control* t = FindControl(ctx.get(), "t");
            ASSERT_NE(t, nullptr);
            EXPECT_EQ(t->X, c.x) << c.id << " " << tag;
            EXPECT_EQ(t->Y, c.y) << c.id << " " << tag;
            EXPECT_GE(t->W, -1000000) << c.id << " " << tag;
            EXPECT_LE(t->W, 1000000) << c.id << " " << tag;
            // Setting the pointer directly also covers kinds that would not take the focus by
            // themselves.
            ctx->page.focusControl = t;  // the focused painters and the caret too
            PaintPage(ctx.get());
        }
    }
    // Scripts set them through the same limit.
    ASSERT_EQ(PaintOf("<TEXT NAME='t'>"), kBuildDone);
    Control* t = FindControl(ctx.get(), "t");
    int followUp = 0;
    // 3e9 is larger than a 32-bit int can hold, so the limit has to be applied before the number
    // is converted.
    EXPECT_EQ(SetPropertyNumber(ctx.get(), t, "X", 3e9, &followUp), kPropertyDone);
    EXPECT_EQ(SetPropertyNumber(ctx.get(), t, "W", -3e9, &followUp), kPropertyDone);
    EXPECT_EQ(t->X, 1000000);
    EXPECT_EQ(t->W, -1000000);
    // The clamped values must also be paintable when they come from a script instead of the
    // markup.
    PaintPage(ctx.get());
}

}  // namespace
