// Page scrolling: thumb arithmetic, stepping and paging, keeping the focused control in view, the
// bars' hit zones, thumb dragging pinned to the bar, and the drawn bar.
#include "interaction/scroll_bars.h"
#include "input_fixture.h"

namespace {

struct ThumbCase {
    const char* id;
    int vertical;
    int length, visible, content, offset;
    int thumbLength, thumbPosition;
};

class Thumbs : public ::testing::TestWithParam<ThumbCase> {};

TEST_P(Thumbs, LengthAndPosition)
{
    const ThumbCase& tc = GetParam();
    ThumbGeometry g = tc.vertical ? VerticalThumb(tc.length, 14, tc.visible, tc.content, tc.offset)
                                  : HorizontalThumb(tc.length, 14, tc.visible, tc.content, tc.offset);
    EXPECT_EQ(g.length, tc.thumbLength);
    EXPECT_EQ(g.position, tc.thumbPosition);
}

// A 466-pixel bar has a 438-pixel track.
const ThumbCase kThumbCases[] = {
    {"top", 1, 466, 466, 2000, 0, 99, 0},
    {"bottom", 1, 466, 466, 2000, 1534, 99, 339},
    {"middle", 1, 466, 466, 2000, 767, 99, 169},
    {"short_page_fills_track", 1, 466, 466, 300, 0, 438, 0},
    {"long_page_minimum_10", 1, 466, 466, 1000000, 0, 10, 0},
    {"horizontal_minimum_thickness", 0, 626, 626, 1000000, 0, 14, 0},
    {"offset_beyond_end_stays_in_track", 1, 466, 466, 2000, 5000, 99, 339},
};

INSTANTIATE_TEST_SUITE_P(Cases, Thumbs, ::testing::ValuesIn(kThumbCases),
                         [](const auto& info) { return std::string(info.param.id); });

TEST(ThumbOffsets, DraggedThumbGivesTheOffset)
{
    EXPECT_EQ(VerticalThumbToOffset(0, 466, 14, 466, 2000, 14), 0);
    EXPECT_EQ(VerticalThumbToOffset(0, 466, 14, 466, 2000, 5), 0) << "inside the arrow box";
    EXPECT_EQ(VerticalThumbToOffset(0, 466, 14, 466, 2000, 14 + 339), 1534);
    EXPECT_EQ(VerticalThumbToOffset(0, 466, 14, 466, 2000, 900), 1534) << "capped at the track's end";
    EXPECT_EQ(VerticalThumbToOffset(0, 466, 14, 466, 300, 100), 0) << "nothing to scroll";
}

// A page 2000 pixels high on a 640 x 480 screen with both bars.
const char* const kTallPage =
    "<TEXT NAME='top' X='10' Y='10' W='80'>"
    "<TEXT NAME='mid' X='10' Y='900' W='80'>"
    "<TEXT NAME='far' X='900' Y='1980' W='80'>";

class Scrolling : public InputTest {
protected:
    void SetUp() override
    {
        InputTest::SetUp();
        Show(kTallPage, "top");
        ctx->interaction.scrollBars = 3;
        PaintPage(ctx.get());
    }
};

TEST_F(Scrolling, FocusTraversalBringsTheControlIntoView)
{
    FormsBlock& page = ctx->page;
    ASSERT_GE(page.pageHeight, 1994);
    Key(kDown);
    ASSERT_EQ(Focus(), Named("mid"));
    int x, y;
    ControlScreenPosition(ctx.get(), Named("mid"), &x, &y);
    EXPECT_GE(y, 0);
    EXPECT_LT(y + Named("mid")->H, 480 - 14);
    Key(kDown);
    ControlScreenPosition(ctx.get(), Named("far"), &x, &y);
    EXPECT_GT(page.scrollX, 0);
    EXPECT_LT(x + Named("far")->W, 640 - 14);
    Key(kDown);  // back to the first stop at the top left
    EXPECT_EQ(page.scrollY, 0);
    EXPECT_EQ(page.scrollX, 10 - ctx->graphics.digitWidth) << "one character left of the control";
}

TEST_F(Scrolling, SteppingAndPagingClamp)
{
    FormsBlock& page = ctx->page;
    ctx->page.focusControl = nullptr;
    Key(kShiftDown);
    EXPECT_EQ(page.scrollY, 14 + 4);
    Key(kShiftUp);
    Key(kShiftUp);
    EXPECT_EQ(page.scrollY, 0);
    EXPECT_EQ(ctx->interaction.scrollDragState, 4) << "a step that moved nothing";

    // The track below the thumb pages by ten lines and forty pixels.
    int below = ctx->interaction.vThumbTop + ctx->interaction.vThumbLength + 5;
    EXPECT_EQ(DispatchPointerDown(ctx.get(), 635, below), 1);
    EXPECT_EQ(page.scrollY, 10 * 14 + 40);
    DispatchPointerUp(ctx.get(), 635, below);
    EXPECT_EQ(ctx->interaction.scrollDragState, 0);
    // The bottom arrow box steps down.
    DispatchPointerDown(ctx.get(), 635, 480 - 14 - 5);
    EXPECT_EQ(page.scrollY, 10 * 14 + 40 + 18);
    for (int i = 0; i < 200; i++) DispatchPointerDown(ctx.get(), 635, 480 - 14 - 5);
    EXPECT_EQ(page.scrollY, page.pageHeight - (480 - 14)) << "never beyond the end";
}

TEST_F(Scrolling, ThumbDragMovesOnlyAlongTheBar)
{
    FormsBlock& page = ctx->page;
    InteractionBlock& in = ctx->interaction;
    int thumb = in.vThumbTop + in.vThumbLength / 2;
    EXPECT_EQ(DispatchPointerDown(ctx.get(), 633, thumb), 0);
    EXPECT_EQ(in.vDragAnchor, 14);
    EXPECT_EQ(in.scrollDragState, 5);
    // The pointer wanders over the form: the drag stays on the bar's column.
    EXPECT_EQ(DispatchPointerDrag(ctx.get(), 200, thumb + 40), 1);
    int expected = VerticalThumbToOffset(0, 466, 14, 466, page.pageHeight, 14 + 40);
    EXPECT_EQ(page.scrollY, expected);
    EXPECT_GT(page.scrollY, 0);
    EXPECT_EQ(Focus(), Named("top")) << "the drag never reached a control";
    DispatchPointerUp(ctx.get(), 200, thumb + 40);
    EXPECT_EQ(in.scrollDragState, 0);
}

TEST_F(Scrolling, CornerSquareOpensTheMenuOnlyWhenEnabled)
{
    static int opened;
    opened = 0;
    ctx->interaction.hooks.openMenu = [](AppContext*) { return ++opened; };
    EXPECT_EQ(DispatchPointerDown(ctx.get(), 635, 475), 0);
    EXPECT_EQ(opened, 0);
    ctx->interaction.menuEnabled = 1;
    DispatchPointerDown(ctx.get(), 635, 475);
    EXPECT_EQ(opened, 1);
}

// The corner square is the menu's also on a page that needs no bars; a control under it does not
// get the press.
TEST_F(InputTest, CornerSquareOpensTheMenuWithoutBars)
{
    static int opened;
    opened = 0;
    ctx->interaction.hooks.openMenu = [](AppContext*) { return ++opened; };
    Show("<BUTTON NAME='b' X='10' Y='10' VALUE='Go'><CHECK NAME='corner' X='630' Y='470' W='10'>", "b");
    ASSERT_EQ(ctx->interaction.scrollBars, 0);
    ctx->interaction.menuEnabled = 1;
    EXPECT_EQ(DispatchPointerDown(ctx.get(), 635, 475), 0);
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(ctx->page.focusControl, Named("b")) << "the press reached the control under the square";
    ctx->interaction.menuEnabled = 0;
    DispatchPointerDown(ctx.get(), 635, 475);
    EXPECT_EQ(opened, 1);
}

// The vertical bar of the default style: arrow boxes, the chevrons in item 174, the track in
// item 102 and the thumb and corner square in the face colour item 103.
TEST_F(Scrolling, BarIsDrawnInTheStyleColours)
{
    InteractionBlock& in = ctx->interaction;
    const auto& items = ctx->page.styleItems;
    int x = 640 - 14;
    EXPECT_EQ(in.vThumbTop, 14);
    EXPECT_EQ(in.vThumbLength, (438 * ((466 * 128) / ctx->page.pageHeight)) / 128);
    EXPECT_EQ(Px(x + 7, in.vThumbTop + in.vThumbLength + 20), items[102]) << "track";
    EXPECT_EQ(Px(x + 7, in.vThumbTop + in.vThumbLength / 2), items[103]) << "thumb face";
    EXPECT_EQ(Px(x + 6, 5), items[174]) << "tip of the up chevron";
    EXPECT_EQ(Px(x + 7, 480 - 7), items[103]) << "corner square";
    EXPECT_EQ(Px(x - 1, 200), ctx->page.styleItems[148]) << "the page beside the bar";
}

}  // namespace
