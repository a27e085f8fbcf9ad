// Keys and presses on the controls that are not text fields: CHECK, RADIO, the LIST drop-down,
// SLIDER and SPIN.
#include "forms/control_keys.h"
#include "interaction/input_fixture.h"

namespace {

// Space and Enter both toggle the box. The checked state lives in subtype and the text in Value; a
// box whose VALUE is "0" would report the same text checked or not, so checking it puts "1" there.
TEST_F(InputTest, SpaceChecksACheckBoxAndItsZeroValueBecomesOne)
{
    Show("<CHECK NAME='c' X='10' Y='10' W='80' VALUE='0'>", "c");
    Control* c = Named("c");
    Key(' ');
    EXPECT_EQ(c->subtype, 1);
    EXPECT_STREQ(c->Value, "1");
    // The second toggle unchecks, but Value stays "1", so code that wants to know whether the box
    // is checked must look at subtype and not at Value.
    Key(kEnter);
    EXPECT_EQ(c->subtype, 0);
    EXPECT_STREQ(c->Value, "1") << "unchecking keeps the value";
}

// The names 'g' and 'G' make one group, since group names are compared without regard to case; 'h'
// is a group of its own.
TEST_F(InputTest, RadioTurnsTheOthersOfItsGroupOff)
{
    Show("<RADIO NAME='g' X='10' Y='10' W='60' VALUE='a' CHECKED='1'>"
         "<RADIO NAME='G' X='10' Y='30' W='60' VALUE='b'>"
         "<RADIO NAME='h' X='10' Y='50' W='60' VALUE='c' CHECKED='1'>");
    // The focus is set directly, with no press or key before it, so the Space that follows is the
    // only input that can change a button.
    ctx->page.focusControl = Nth(1);
    Key(' ');
    EXPECT_EQ(Nth(0)->subtype, 0);
    EXPECT_EQ(Nth(1)->subtype, 1);
    EXPECT_EQ(Nth(2)->subtype, 1) << "another group is left alone";
    EXPECT_STREQ(ControlValueText(ctx.get(), Nth(1)), "b");
}

// ITEMS holds pairs of value and shown text, so these eight entries make four rows, 0 to 3, with
// the values a to d. The text field gives the focus a place to go when the closed list passes a
// key on.
const char* const kList = "<LIST NAME='l' X='10' Y='10' W='100' ITEMS='a,Apple,b,Banana,c,Cherry,d,Date'>"
                          "<TEXT NAME='after' X='10' Y='200' W='50'>";

// The keys are sent in order to a closed list that has the focus. The selected number is the row
// from 0 afterwards, and overlay is 8 while the drop-down is open and 0 once it is closed.
struct ListCase {
    const char* id;
    std::vector<Press> keys;
    int selected;
    int overlay;
};

class ListKeys : public InputTest, public ::testing::WithParamInterface<ListCase> {};

TEST_P(ListKeys, DropDownChoice)
{
    const ListCase& tc = GetParam();
    Show(kList, "l");
    Keys(tc.keys);
    const ListExt* e = (const ListExt*)Named("l")->ext;
    EXPECT_EQ(e->SelIDX, tc.selected);
    EXPECT_EQ(ctx->interaction.overlayMode, tc.overlay);
    EXPECT_EQ(Focus(), Named("l")) << "the list keeps the focus";
}

// In end_and_up, Enter opens at row 0, End goes to 3, Up to 2 and the second Enter takes 2. In
// escape_restores, Down has moved to row 1 when Escape brings back row 0. A letter on the closed
// list opens it at a matching row, and one that matches nothing leaves it closed and unchanged.
const ListCase kListCases[] = {
    {"enter_opens", {{kEnter}}, 0, 8},
    {"down_then_enter_takes", {{kEnter}, {kDown}, {kDown}, {kEnter}}, 2, 0},
    {"escape_restores", {{kEnter}, {kDown}, {kEscape}}, 0, 0},
    {"end_and_up", {{kEnter}, {kEnd}, {kUp}, {kEnter}}, 2, 0},
    {"letter_opens_at_item", {{'C'}}, 2, 8},
    {"letter_without_item", {{'z'}}, 0, 0},
    {"down_stops_at_last", {{kEnter}, {kEnd}, {kDown}, {kEnter}}, 3, 0},
};

// The id becomes part of the test's name, so it may hold only letters, digits and underscores and
// must be unique within its table.
INSTANTIATE_TEST_SUITE_P(Cases, ListKeys, ::testing::ValuesIn(kListCases),
                         [](const auto& info) { return std::string(info.param.id); });

// Down moves the choice only while the drop-down is open; on a closed list it goes on to the next
// control.
TEST_F(InputTest, ListClosedTakesNavigationKeys)
{
    Show(kList, "l");
    Key(kDown);
    EXPECT_EQ(Focus(), Named("after"));
}

TEST_F(InputTest, PressOnADropDownRowChoosesIt)
{
    Show(kList, "l");
    Click(20, 15);  // on the list box: the press focuses it and Enter opens the drop-down
    ASSERT_EQ(ctx->interaction.overlayMode, 8);
    Control* l = Named("l");
    int row = -1, y = 0;
    // The row is found by asking the hit test, so the test depends on no row height. The y++ still
    // runs after the match, so y ends one pixel below the first pixel of row 1, which is inside
    // that row as long as rows are taller than one pixel.
    for (y = 20; y < 120 && row != 1; y++) row = ListDropDownRowAt(ctx.get(), l, 20, y);
    ASSERT_EQ(row, 1);
    // Pressing down is enough to choose and close; no release is sent.
    DispatchPointerDown(ctx.get(), 20, y);
    EXPECT_EQ(ctx->interaction.overlayMode, 0);
    EXPECT_EQ(((ListExt*)l->ext)->SelIDX, 1);
    EXPECT_STREQ(ControlValueText(ctx.get(), l), "b");

    // A press away from the rows closes it again without a choice.
    Click(20, 15);
    ASSERT_EQ(ctx->interaction.overlayMode, 8);
    DispatchPointerDown(ctx.get(), 600, 400);
    EXPECT_EQ(ctx->interaction.overlayMode, 0);
    EXPECT_EQ(((ListExt*)l->ext)->SelIDX, 1);
}

// The tag is placed right after the opening bracket and before NAME, so it can carry attributes of
// its own such as MIN or SNAP. The start value is written into the control after the page is
// built.
struct RangeCase {
    const char* id;
    const char* tag;  // SLIDER or SPIN with attributes
    double start;
    std::vector<Press> keys;
    double value;
};

class RangeKeys : public InputTest, public ::testing::WithParamInterface<RangeCase> {};

TEST_P(RangeKeys, StepsSnapAndClamp)
{
    const RangeCase& tc = GetParam();
    Show(std::string("<") + tc.tag + " NAME='r' X='10' Y='10' W='100' H='20'>", "r");
    Control* r = Named("r");
    // Slider and spin keep their number in different structs, and the low byte of type decides
    // which one ext points to. A case with another tag would be read as a SpinExt.
    double* value = (r->type & 0xFF) == kTypeSlider ? &((SliderExt*)r->ext)->value : &((SpinExt*)r->ext)->value;
    *value = tc.start;
    Keys(tc.keys);
    EXPECT_DOUBLE_EQ(*value, tc.value);
    // The text in Value must follow the number; the exact comparison works because the expected
    // values are whole numbers.
    EXPECT_EQ(std::atof(r->Value), tc.value);
}

// Without SNAP an arrow moves by 10 and a page key by 50: 30 goes to 80, 70 stops at 100, and 20
// stops at MIN 10. With SNAP an arrow goes to the neighbouring multiple: 50 becomes 75, where
// adding 10 and rounding to the nearest multiple of 25 would stay at 50.
const RangeCase kRangeCases[] = {
    {"slider_page_up", "SLIDER", 30, {{kPageUp}}, 80},
    {"slider_page_up_clamps", "SLIDER", 70, {{kPageUp}}, 100},
    {"slider_left_right", "SLIDER", 50, {{kLeft}, {kLeft}, {kRight}}, 40},
    {"slider_page_down_clamps", "SLIDER MIN='10'", 20, {{kPageDown}}, 10},
    {"slider_snap_step", "SLIDER SNAP='25'", 50, {{kRight}}, 75},
    {"spin_right", "SPIN", 50, {{kRight}}, 60},
    {"spin_snaps", "SPIN SNAP='7'", 14, {{kLeft}}, 7},
};

INSTANTIATE_TEST_SUITE_P(Cases, RangeKeys, ::testing::ValuesIn(kRangeCases),
                         [](const auto& info) { return std::string(info.param.id); });

TEST_F(InputTest, PressesOnSpinAndSlider)
{
    Show("<SPIN NAME='s' X='10' Y='10' W='30' H='40' SPINDIR='1'>"
         "<SLIDER NAME='v' X='100' Y='10' W='20' H='100' SLIDERDIR='1'>"
         "<SPIN NAME='h' X='200' Y='10' W='40' H='20'>");
    SpinExt* s = (SpinExt*)Named("s")->ext;
    s->value = 50;
    Click(20, 40);  // lower half
    // The spin spans y 10 to 50, so its middle is 30: a press at 40 steps down by 10, and the one
    // at 12 steps back up.
    EXPECT_DOUBLE_EQ(s->value, 40);
    EXPECT_EQ(s->SpinClicked, 2);
    Click(20, 12);
    EXPECT_DOUBLE_EQ(s->value, 50);

    SpinExt* h = (SpinExt*)Named("h")->ext;
    h->value = 50;
    Click(205, 15);  // left box of a horizontal spin steps down
    EXPECT_DOUBLE_EQ(h->value, 40);
    // SpinClicked tells which half was pressed, not the direction: stepping down gives 2 on the
    // vertical spin and 1 on this horizontal one.
    EXPECT_EQ(h->SpinClicked, 1);

    SliderExt* v = (SliderExt*)Named("v")->ext;
    v->value = 60;
    Click(110, 10);  // the very top: the thumb of 10 pixels centred there gives Min
    EXPECT_DOUBLE_EQ(v->value, 0);
    // Only the press is sent, without a release, because the drag below needs the button still
    // held.
    DispatchPointerDown(ctx.get(), 110, 60);
    // A thumb of 10 pixels on a track of 100 leaves 90 of travel. The press is 50 below the top,
    // less half a thumb is 45, and 45 of 90 gives the value 50. The drag to 109 gives 94 of 90 and
    // is held at 100.
    EXPECT_NEAR(v->value, 100.0 * (50 - 5) / 90, 1e-9);
    DispatchPointerDrag(ctx.get(), 110, 109);
    EXPECT_DOUBLE_EQ(v->value, 100) << "dragging follows the pointer and clamps";
    DispatchPointerUp(ctx.get(), 110, 109);
}

}  // namespace

namespace {

// A script may move the focus away from an open list: the next key or press closes the
// drop-down instead of leaving the page without input.
TEST_F(InputTest, DropDownWithoutItsListCloses)
{
    Show(kList, "l");
    Key(kEnter);
    ASSERT_EQ(ctx->interaction.overlayMode, 8);
    ctx->page.focusControl = nullptr;
    // The result 1 says the key was taken, although no control has the focus; it closes the
    // drop-down and does nothing else that is checked here.
    EXPECT_EQ(Key(kDown), 1);
    EXPECT_EQ(ctx->interaction.overlayMode, 0);

    ctx->page.focusControl = Named("l");
    Key(kEnter);
    ctx->page.focusControl = Named("after");
    // Here another control has the focus instead of none. The drag comes first so that pointer
    // movement also meets the open overlay without its list; only the press after it is checked.
    DispatchPointerDrag(ctx.get(), 20, 40);
    EXPECT_EQ(DispatchPointerDown(ctx.get(), 20, 40), 1);
    EXPECT_EQ(ctx->interaction.overlayMode, 0);
}

}  // namespace

namespace {

// Twenty items in a drop-down of ten rows: its bar scrolls the rows shown.
TEST_F(InputTest, DropDownScrollBar)
{
    std::string items;
    for (int i = 0; i < 20; i++) items += (i ? "," : "") + std::to_string(i) + ",Item " + std::to_string(i);
    Show("<LIST NAME='l' X='10' Y='10' W='100' ITEMS='" + items + "'>", "l");
    Key(kEnter);
    ASSERT_EQ(ctx->interaction.overlayMode, 8);
    Control* l = Named("l");
    ListExt* e = (ListExt*)l->ext;
    // A reference, so the thumb's place read further down is the current one and not that of the
    // first drawing.
    const InteractionBlock& in = ctx->interaction;
    ASSERT_GT(in.dropDownThumbLength, 0) << "the bar is drawn";
    // The drop-down starts 2 pixels left of the list and is as wide as the larger of the text and
    // W; 7 is half the bar. With a text no wider than 100 this is 8 + 100 - 7 = 101.
    int barX = 10 - 2 + std::max(l->textLength + 0, l->W) - 7;  // inside the bar's 14 pixels
    int row0 = -1, y0 = 0;
    for (y0 = 20; y0 < 200 && row0 != 0; y0++) row0 = ListDropDownRowAt(ctx.get(), l, 20, y0);
    // The loop leaves y0 one past the first pixel of row 0, so the 1 is taken back; ten rows of 14
    // pixels then give the bar's length of 140.
    int barTop = y0 - 1;
    int barBottom = barTop + 10 * 14;

    DispatchPointerDown(ctx.get(), barX, barBottom - 3);  // the down arrow box
    EXPECT_EQ(e->firstRow, 1);
    EXPECT_EQ(ctx->interaction.overlayMode, 8) << "the bar keeps the drop-down open";
    DispatchPointerDown(ctx.get(), barX, barBottom - 20);  // the track below the thumb
    // With 20 items and ten rows shown, 10 is the highest first row that still fills the
    // drop-down. Rows 10 to 19 are then visible, so the selection has to move along.
    EXPECT_EQ(e->firstRow, 10);
    EXPECT_GE(e->SelIDX, 10) << "the selection stays among the rows shown";
    DispatchPointerDown(ctx.get(), barX, barTop + 3);  // the up arrow box
    EXPECT_EQ(e->firstRow, 9);

    // Worked out only now, since the thumb has moved with the three scrolls before.
    int thumb = in.dropDownThumbTop + in.dropDownThumbLength / 2;
    DispatchPointerDown(ctx.get(), barX, thumb);
    // 200 pixels is more than the whole bar of 140, so the pointer ends above it; the drag still
    // holds the thumb and stops at row 0. The release out there ends the drag without closing the
    // drop-down.
    DispatchPointerDrag(ctx.get(), barX, thumb - 200);
    EXPECT_EQ(e->firstRow, 0) << "dragging the thumb to the top";
    DispatchPointerUp(ctx.get(), barX, thumb - 200);
    EXPECT_EQ(ctx->interaction.overlayMode, 8);
}

}  // namespace
