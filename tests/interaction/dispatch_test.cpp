// The input dispatch over small pages: focus traversal, pointer presses and releases, the
// pending results, the message-box answers, function keys, double presses and form data.
#include <cstring>

#include "forms/control_events.h"
#include "script/script_errors.h"
#include "script/script_hooks.h"
#include "forms/focus.h"
#include "input_fixture.h"

namespace {

// Stops in page order: a, c, e (LABEL, HIDDEN, HR and an IMAGE that is not focussable are not).
const char* const kTraversalPage =
    "<TEXT NAME='a' X='10' Y='10' W='80'>"
    "<LABEL NAME='b' X='10' Y='30' VALUE='label'>"
    "<CHECK NAME='c' X='10' Y='50' W='80'>"
    "<HIDDEN NAME='h' VALUE='x'>"
    "<HR NAME='r' X='10' Y='70' W='80'>"
    "<IMAGE NAME='i' X='10' Y='90' W='20' H='20'>"
    "<BUTTON NAME='e' X='10' Y='120' VALUE='Go'>";

// One row of the traversal table: the control that has the focus, the keys pressed in order, and
// the name of the control that must have it at the end.
struct TraversalCase {
    const char* id;
    const char* start;  // nullptr: no focus
    // Press defaults its modifiers to 0, so a row can write a plain key as {kDown}.
    std::vector<Press> keys;
    const char* focus;
};

// Joins the page fixture to the table: gtest builds a new fixture object for each row, so no focus
// carries over from the row before.
class Traversal : public InputTest, public ::testing::WithParamInterface<TraversalCase> {};

TEST_P(Traversal, FocusMovesBetweenStops)
{
    const TraversalCase& tc = GetParam();
    Show(kTraversalPage);
    // Written straight into the page after Show has painted it, so the nullptr row really begins
    // without a focus.
    ctx->page.focusControl = tc.start ? Named(tc.start) : nullptr;
    Keys(tc.keys);
    // Fatal on purpose: the next line reads Name through this pointer.
    ASSERT_NE(Focus(), nullptr);
    EXPECT_STREQ(Focus()->Name, tc.focus);
}

// The two directions differ at the ends: Down on the last stop goes round to a, while Up on the
// first stays there. So three Downs from a pass c and e and land on a again, and Enter in a text
// field moves on as Down does.
const TraversalCase kTraversalCases[] = {
    {"down_from_text", "a", {{kDown}}, "c"},
    {"down_skips_non_stops", "c", {{kDown}}, "e"},
    {"down_wraps_to_first", "e", {{kDown}}, "a"},
    {"up_from_last", "e", {{kUp}}, "c"},
    {"up_at_first_stays", "a", {{kUp}}, "a"},
    {"no_focus_down_takes_first", nullptr, {{kDown}}, "a"},
    {"three_downs_come_round", "a", {{kDown}, {kDown}, {kDown}}, "a"},
    {"enter_in_text_moves_on", "a", {{kEnter}}, "c"},
};

// The id becomes the last part of the test's name, so ids must be unique within the table and use
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, Traversal, ::testing::ValuesIn(kTraversalCases),
                         [](const auto& info) { return std::string(info.param.id); });

// The frame lists b and c in OBJECTS and leaves a out. While it is open Down on c wraps to b
// instead of a, and Escape hides the frame, empties the open list and makes a focusable again.
TEST_F(InputTest, ModalFrameLimitsTheStopsAndEscapeClosesIt)
{
    Show("<TEXT NAME='a' X='10' Y='10' W='80'><TEXT NAME='b' X='10' Y='40' W='80'>"
         "<TEXT NAME='c' X='10' Y='70' W='80'><FRAME NAME='f' X='5' Y='30' W='200' H='80' OBJECTS='b,c' MODAL='1'>",
         "b");
    Control* frame = Named("f");
    // These four statements stand in for opening the frame: show it, apply its membership to the
    // page's controls, then enter it in openFrames and set the count.
    frame->Hidden = 0;  // opened as a script would open it
    ApplyFrameMembership(ctx.get(), frame, 0, 0);
    ctx->page.openFrames[0] = frame;
    ctx->page.openFrameCount = 1;
    Key(kDown);
    ASSERT_NE(Focus(), nullptr);
    EXPECT_STREQ(Focus()->Name, "c");
    Key(kDown);
    EXPECT_STREQ(Focus()->Name, "b") << "a is outside the frame";
    EXPECT_EQ(Key(kEscape), 1);
    EXPECT_EQ(frame->Hidden, 1);
    EXPECT_EQ(ctx->page.openFrameCount, 0);
    EXPECT_EQ(IsFocusable(ctx.get(), Named("a")), 1);
}

// StartSel and EndSel are column indexes with both ends included, and a StartSel of -1 means that
// nothing is selected.
TEST_F(InputTest, PressMovesFocusAndPlacesTheCaret)
{
    Show("<TEXT NAME='a' X='10' Y='10' W='200' VALUE='abcdef'><TEXT NAME='b' X='10' Y='40' W='200' VALUE='xyz'>", "b");
    // A selection set by hand, so that the press on the other field has something to clear.
    Named("b")->StartSel = 0;
    Named("b")->EndSel = 1;
    // The field starts at x 10, so this point is one pixel past the third character and the caret
    // goes to column 3.
    DispatchPointerDown(ctx.get(), 10 + Width("abc") + 1, 15);
    DispatchPointerUp(ctx.get(), 10 + Width("abc") + 1, 15);
    EXPECT_EQ(Focus(), Named("a"));
    EXPECT_EQ(Caret(Named("a")), 3);
    EXPECT_EQ(Named("b")->StartSel, -1) << "leaving a field clears its selection";
    Key('X');
    EXPECT_EQ(Text(Named("a")), "abcXdef");

    // Shift with a press extends a selection from the caret.
    ctx->interaction.modifiers = kShift;
    // The typed X left the caret at column 4. Pressing after the first character selects from
    // there back to column 1, which is columns 1 to 3, "bcX".
    DispatchPointerDown(ctx.get(), 10 + Width("a") + 1, 15);
    // The pointer calls take no modifiers and read this field, so it has to be put back by hand;
    // Key does the same for itself.
    ctx->interaction.modifiers = 0;
    EXPECT_EQ(Named("a")->StartSel, 1);
    EXPECT_EQ(Named("a")->EndSel, 3);
}

// The six characters give a selection of 0 to 5, since EndSel is the index of the last selected
// character. One Backspace then removes them together.
TEST_F(InputTest, DoublePressSelectsTheWholeText)
{
    Show("<TEXT NAME='a' X='10' Y='10' W='200' VALUE='abcdef'>", "a");
    EXPECT_EQ(DispatchDoublePress(ctx.get(), 20, 15), 0);
    EXPECT_EQ(Named("a")->StartSel, 0);
    EXPECT_EQ(Named("a")->EndSel, 5);
    Key(kBackspace);
    EXPECT_EQ(Text(Named("a")), "");
}

// The press lands after "a" at column 1 and the drag ends after "abcd" at column 4, so "bcd" is
// selected, columns 1 to 3. The release leaves the selection in place.
TEST_F(InputTest, DragSelectsInASingleLineField)
{
    Show("<TEXT NAME='a' X='10' Y='10' W='200' VALUE='abcdef'>", "a");
    DispatchPointerDown(ctx.get(), 10 + Width("a") + 1, 15);
    DispatchPointerDrag(ctx.get(), 10 + Width("abcd") + 1, 15);
    DispatchPointerUp(ctx.get(), 10 + Width("abcd") + 1, 15);
    EXPECT_EQ(Named("a")->StartSel, 1);
    EXPECT_EQ(Named("a")->EndSel, 3);
}

// Counts the clicks a button raises, through a handler clause.
int clicks = 0;

// For a button, scrollColumn holds the pressed state instead of a scroll position. The press
// itself answers 0; the result 4 comes from the release, and only if the pointer is over the
// button then.
TEST_F(InputTest, ButtonFiresOnlyWhenReleasedInside)
{
    Show("<BUTTON NAME='b' X='50' Y='50' W='60' VALUE='Go'><TEXT NAME='t' X='10' Y='10' W='30'>", "t");
    Control* b = Named("b");
    EXPECT_EQ(DispatchPointerDown(ctx.get(), 60, 55), 0);
    EXPECT_EQ(b->scrollColumn, 1) << "held down";
    EXPECT_EQ(Focus(), b);
    DispatchPointerDrag(ctx.get(), 300, 300);
    EXPECT_EQ(b->scrollColumn, 0) << "leaving the button lets it up";
    DispatchPointerDrag(ctx.get(), 61, 56);
    EXPECT_EQ(b->scrollColumn, 1) << "coming back arms it again";
    EXPECT_EQ(DispatchPointerUp(ctx.get(), 61, 56), 4);
    EXPECT_EQ(b->scrollColumn, 0);

    // No drag is sent this time, so the release has to test its own position rather than rely on
    // the pressed state.
    DispatchPointerDown(ctx.get(), 60, 55);
    EXPECT_EQ(DispatchPointerUp(ctx.get(), 300, 300), 0) << "released outside: no press";
}

// A button's result 4 is both returned by the key and left in pendingResult. A link instead loads
// its page at once, and Key returns the answer of that load.
TEST_F(InputTest, KeysOnButtonsAndLinksGivePendingResults)
{
    Show("<BUTTON NAME='b' X='50' Y='50' VALUE='Go'><LINK NAME='l' X='10' Y='10' VALUE='away' URL='?Z'>", "b");
    EXPECT_EQ(Key(' '), 4);
    EXPECT_EQ(ctx->page.nav.pendingResult, 4);
    ctx->page.focusControl = Named("l");
    // Taken before the key, because a changed generation is the sign that another page was built.
    uint32_t generation = ctx->page.pageGeneration;
    EXPECT_EQ(Key(kEnter), 1) << "the link's page load answers";
    EXPECT_NE(ctx->page.pageGeneration, generation) << "the link was followed";
}

// Enter on the SUBMIT runs the validation first. The empty field gives result 5 and draws the
// focus away from the button.
TEST_F(InputTest, SubmitWithAnEmptyRequiredFieldFocusesIt)
{
    Show("<TEXT NAME='need' X='10' Y='10' W='80' VALIDATE='1'><SUBMIT NAME='s' X='10' Y='40' VALUE='Send' URL='?4'>",
         "s");
    // The error text goes to standard output here, so the capture surrounds just the key press.
    testing::internal::CaptureStdout();
    int result = Key(kEnter);
    std::string shown = testing::internal::GetCapturedStdout();
    EXPECT_EQ(result, 5);
    EXPECT_EQ(Focus(), Named("need"));
    EXPECT_NE(shown.find("Error: Field Empty !"), std::string::npos) << shown;
}

// CANCEL empties the TEXT and PASSWORD fields but leaves the READONLY value alone. It answers 1,
// unlike the 4 of a plain button.
TEST_F(InputTest, CancelClearsTheTextFields)
{
    Show("<TEXT NAME='a' X='10' Y='10' W='80' VALUE='one'><PASSWORD NAME='p' X='10' Y='30' W='80' VALUE='pw'>"
         "<READONLY NAME='r' X='10' Y='50' W='80' VALUE='kept'><CANCEL NAME='c' X='10' Y='70' VALUE='Clear'>",
         "c");
    EXPECT_EQ(Key(' '), 1);
    EXPECT_EQ(Text(Named("a")), "");
    EXPECT_EQ(Text(Named("p")), "");
    EXPECT_EQ(Text(Named("r")), "kept");
}

// The press is answered with 1 and still takes the focus from t, which leaves the page without a
// focused control.
TEST_F(InputTest, LabelTakesAClickButNotTheFocus)
{
    Show("<LABEL NAME='l' X='10' Y='10' W='80' VALUE='label'><TEXT NAME='t' X='10' Y='40' W='80'>", "t");
    EXPECT_EQ(DispatchPointerDown(ctx.get(), 20, 15), 1);
    EXPECT_EQ(Focus(), nullptr);
}

// Both boxes contain x 30. The subtype of a check box is its tick, so the two values show that the
// press is not passed on to the box beneath.
TEST_F(InputTest, TopmostControlTakesThePress)
{
    // The second check box lies over the first: the later one in the page is on top.
    Show("<CHECK NAME='under' X='10' Y='10' W='80'><CHECK NAME='over' X='20' Y='10' W='80'>");
    DispatchPointerDown(ctx.get(), 30, 15);
    EXPECT_EQ(Focus(), Named("over"));
    EXPECT_EQ(Named("over")->subtype, 1);
    EXPECT_EQ(Named("under")->subtype, 0);
}

// One row of the message-box table: the kind of box, the key pressed, and the state expected
// afterwards.
struct MessageBoxCase {
    const char* id;
    // 1 for a box that asks Yes or No, 0 for a plain one that is merely dismissed.
    int yesNo;
    int key;
    // What Key returns: 1 when the box took the key and closed, 0 when it ignored it.
    int result;
    int open;    // still open afterwards
    int answer;  // -1: untouched
};

class MessageBoxKeys : public InputTest, public ::testing::WithParamInterface<MessageBoxCase> {};

// The box is opened by setting its state directly. The text field has the focus, so a key that
// slipped past the box would show up in its text.
TEST_P(MessageBoxKeys, AnswersAndClosing)
{
    const MessageBoxCase& tc = GetParam();
    Show("<TEXT NAME='t' X='10' Y='10' W='80'>", "t");
    ctx->interaction.messageBoxOpen = 1;
    ctx->interaction.yesNo = tc.yesNo;
    // Neither real answer is -1 (Yes is 1, No is 0), so a box that closes without answering can be
    // told from one answered No.
    ctx->interaction.answer = -1;
    EXPECT_EQ(Key(tc.key), tc.result);
    EXPECT_EQ(ctx->interaction.messageBoxOpen, tc.open);
    EXPECT_EQ(ctx->interaction.answer, tc.answer);
    EXPECT_EQ(Text(Named("t")), "") << "keys never reach the page under a box";
}

// Enter and Escape close both kinds of box, but a plain box leaves the answer at -1. The letters
// count just for a Yes/No box, and a key without a meaning leaves the box open.
const MessageBoxCase kMessageBoxCases[] = {
    {"yes_space", 1, ' ', 1, 0, 1},   {"yes_enter", 1, kEnter, 1, 0, 1}, {"yes_y", 1, 'Y', 1, 0, 1},
    {"no_escape", 1, kEscape, 1, 0, 0}, {"no_n", 1, 'n', 1, 0, 0},     {"other_key", 1, 'x', 0, 1, -1},
    {"plain_enter", 0, kEnter, 1, 0, -1}, {"plain_ignores_y", 0, 'y', 0, 1, -1}, {"plain_escape", 0, kEscape, 1, 0, -1},
};

INSTANTIATE_TEST_SUITE_P(Cases, MessageBoxKeys, ::testing::ValuesIn(kMessageBoxCases),
                         [](const auto& info) { return std::string(info.param.id); });

// The button positions are top left corners in pixels. The first press, at y 250, is above the row
// at 300 and changes nothing; the second is 5 pixels inside the No button and closes the box with
// answer 0.
TEST_F(InputTest, MessageBoxButtonsTakePresses)
{
    Show("<TEXT NAME='t' X='10' Y='10' W='80'>");
    InteractionBlock& in = ctx->interaction;
    in.messageBoxOpen = in.yesNo = 1;
    in.yesButtonX = 100;
    in.noButtonX = 200;
    in.buttonRowY = 300;
    EXPECT_EQ(DispatchPointerDown(ctx.get(), 150, 250), 0) << "outside both buttons";
    EXPECT_EQ(in.messageBoxOpen, 1);
    EXPECT_EQ(DispatchPointerDown(ctx.get(), 205, 305), 1);
    EXPECT_EQ(in.answer, 0);
    EXPECT_EQ(in.messageBoxOpen, 0);
}

// Keys 4 and 5 are F4 and F5. F4 activates the page's SUBMIT although the focus is elsewhere, and
// returns 1 rather than the 5 that Enter on the button gives.
TEST_F(InputTest, FunctionKeysNeedTheMenu)
{
    Show("<TEXT NAME='need' X='10' Y='10' W='80' VALIDATE='1'><SUBMIT NAME='s' X='10' Y='40' VALUE='Send' URL='?4'>",
         "need");
    EXPECT_EQ(Key(4), 0) << "without the menu F4 is an ordinary key";
    EXPECT_EQ(Focus(), Named("need"));
    ctx->interaction.menuEnabled = 1;
    // Keeps the validation message out of the test log; the text itself is checked in the SUBMIT
    // test.
    testing::internal::CaptureStdout();
    EXPECT_EQ(Key(4), 1);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(Focus(), Named("need")) << "F4 pressed the SUBMIT, whose validation came back to the field";
    EXPECT_EQ(Key(5), 1);
    // Without a keyboard layout in the bundle F5 has nothing to show (the keyboard tests show it
    // toggling a loaded layout).
    EXPECT_EQ(ctx->interaction.keyboardVisible, 0);
}

// A pending quit makes both key and pointer calls return 0 before they touch the page.
TEST_F(InputTest, EventsWhileQuittingAreDropped)
{
    Show("<TEXT NAME='t' X='10' Y='10' W='80'>", "t");
    ctx->runtime.quitRequested = 1;
    EXPECT_EQ(Key('a'), 0);
    EXPECT_EQ(DispatchPointerDown(ctx.get(), 20, 15), 0);
    // Cleared before the last press, so that its 0 comes from the position and not from the quit.
    ctx->runtime.quitRequested = 0;
    EXPECT_EQ(Text(Named("t")), "");
    EXPECT_EQ(DispatchPointerDown(ctx.get(), 700, 15), 0) << "outside the form area";
}

// DispatchChar takes characters instead of key codes. Character 7 is dropped, while 10 is kept by
// a MULTILINE as a line break.
TEST_F(InputTest, JournalReplayedCharacters)
{
    Show("<TEXT NAME='t' X='10' Y='10' W='80'><MULTILINE NAME='m' X='10' Y='40' W='100'>", "t");
    DispatchChar(ctx.get(), 'h', 0);
    DispatchChar(ctx.get(), 7, 0);
    DispatchChar(ctx.get(), 'i', 0);
    EXPECT_EQ(Text(Named("t")), "hi") << "control characters are dropped";
    ctx->page.focusControl = Named("m");
    DispatchChar(ctx.get(), 'a', 0);
    DispatchChar(ctx.get(), 10, 0);
    DispatchChar(ctx.get(), 'b', 0);
    EXPECT_EQ(Text(Named("m")), "a\nb");
}

// One row of the form-data table: the query, the control to look at, and the value it must have
// afterwards.
struct FormDataCase {
    const char* id;
    const char* query;
    const char* control;
    const char* value;  // ControlValueText afterwards
};

class FormData : public InputTest, public ::testing::WithParamInterface<FormDataCase> {};

// The page is rebuilt for each row, so the expected values start from name "old", ok unticked and
// size "S".
TEST_P(FormData, SetsControlsFromAQuery)
{
    const FormDataCase& tc = GetParam();
    Show(
        "<TEXT NAME='name' X='10' Y='10' W='80' VALUE='old'>"
        "<CHECK NAME='ok' X='10' Y='30' W='80' VALUE='yes'>"
        "<RADIO NAME='size' X='10' Y='50' W='50' VALUE='S' CHECKED='1'><RADIO NAME='size' X='70' Y='50' W='50' "
        "VALUE='L'>"
        "<LIST NAME='fruit' X='10' Y='70' W='80' ITEMS='a,Apple,b,Banana'>");
    // The answer is 1 even for the rows where no control or radio value matches.
    EXPECT_EQ(SetFormData(ctx.get(), tc.query), 1);
    // Both radio buttons are called size and the look-up returns one control, so its value text
    // has to speak for the group.
    EXPECT_STREQ(ControlValueText(ctx.get(), Named(tc.control)), tc.value);
}

// Names match in either case, and + stands for a space. An escaped %26 becomes a plain & in the
// value without starting a new pair. A tick reads back as the control's VALUE, "yes", not the "on"
// that was sent; a list given the label Banana reads back its id, b. A second ? discards the pair
// before it.
const FormDataCase kFormDataCases[] = {
    {"text", "?name=Jane+Doe", "name", "Jane Doe"},
    {"escapes", "?NAME=a%26b%3Dc%25%3F%43", "name", "a&b=c%?+"},
    {"second_pair", "?x=1&name=two", "name", "two"},
    {"unknown_name", "?nobody=1", "name", "old"},
    {"check", "?ok=on", "ok", "yes"},
    {"radio", "?size=L", "size", "L"},
    {"radio_no_match", "?size=M", "size", "S"},
    {"list_label", "?fruit=Banana", "fruit", "b"},
    {"question_drops_pair", "?name=a?name=b", "name", "b"},
};

INSTANTIATE_TEST_SUITE_P(Cases, FormData, ::testing::ValuesIn(kFormDataCases),
                         [](const auto& info) { return std::string(info.param.id); });

// The script's print output without carriage returns, so that expected texts can end lines with a
// bare \n. A missing buffer reads as empty.
std::string Printed(AppContext* ctx)
{
    std::string words;
    for (const char* p = ctx->script.printBuffer ? ctx->script.printBuffer : ""; *p; p++)
        if (*p != '\r') words += *p;
    return words;
}

// The expected texts fix the order of the handlers: the form's own handler runs first, then that
// of the control.
TEST_F(InputTest, KeysAndPressesRaiseTheScriptEvents)
{
    ClearScriptOutput(ctx.get());
    ClearScriptError(ctx.get());
    Reset();
    ASSERT_EQ(Build("<LBASIC VALUE='end\nsub Form_KeyPress\nprint \"key\"\nend sub\n"
                    "sub Form_MouseClick\nprint \"mouse\"\nend sub\n"
                    "sub t_Change\nprint \"change\"\nend sub\nsub b_Click\nprint \"click\"\nend sub\n"
                    "sub c_Click\nprint \"check\"\nend sub\n'>"
                    "<TEXT NAME='t' X='10' Y='10' W='80'><BUTTON NAME='b' X='10' Y='40' VALUE='Go'>"
                    "<CHECK NAME='c' X='10' Y='70' W='80'>",
                    "!events.frm"),
              1);
    ctx->page.focusControl = Named("t");
    PaintPage(ctx.get());
    // Drops whatever building and painting the page printed, so the comparison sees just the key's
    // events.
    ClearScriptOutput(ctx.get());
    Key('a');
    EXPECT_EQ(Printed(ctx.get()), "key\nchange\n");
    EXPECT_EQ(Text(Named("t")), "a");

    ClearScriptOutput(ctx.get());
    ctx->page.focusControl = Named("b");
    EXPECT_EQ(Key(' '), 4);
    EXPECT_EQ(Printed(ctx.get()), "key\nclick\n");

    ClearScriptOutput(ctx.get());
    DispatchPointerDown(ctx.get(), 20, 75);
    // The press sends the check box an Enter, which the form's key handler sees too.
    EXPECT_EQ(Printed(ctx.get()), "mouse\nkey\ncheck\n");
    EXPECT_EQ(Named("c")->subtype, 1);
}

// The point (20, 45) is inside field b and below a, so b's handler runs after the form's. The
// release adds Form_RMouseUp.
TEST_F(InputTest, SecondaryButtonRaisesTheRightClickOfTheControlUnderIt)
{
    ClearScriptOutput(ctx.get());
    ClearScriptError(ctx.get());
    Reset();
    ASSERT_EQ(Build("<LBASIC VALUE='end\nsub Form_RMouseClick\nprint \"form\"\nend sub\n"
                    "sub b_RClick\nprint \"right b\"\nend sub\nsub Form_RMouseUp\nprint \"up\"\nend sub\n'>"
                    "<TEXT NAME='a' X='10' Y='10' W='80'><TEXT NAME='b' X='10' Y='40' W='80'>",
                    "!right.frm"),
              1);
    ClearScriptOutput(ctx.get());
    EXPECT_EQ(DispatchSecondaryPress(ctx.get(), 20, 45), 1);
    DispatchSecondaryRelease(ctx.get(), 20, 45);
    EXPECT_EQ(Printed(ctx.get()), "form\nright b\nup\n");
    EXPECT_EQ(DispatchSecondaryPress(ctx.get(), 900, 45), 0) << "outside the form area";
}

// The queue holds at most 255 messages. Of the 300 raised, numbered 0 to 299, the first 45 are
// pushed out, so the oldest one left is number 45.
TEST_F(InputTest, NotificationsWithTextsQueueMessagesOldestFirst)
{
    Show("<TEXT NAME='t' X='10' Y='10' W='80'>");
    RaiseNotify(ctx.get(), 3, 0, nullptr, nullptr);
    EXPECT_EQ(ctx->page.notes.messageCount, 0) << "a notification without texts queues nothing";
    for (int i = 0; i < 300; i++) RaiseNotify(ctx.get(), 1, i, "first", "second");
    EXPECT_EQ(ctx->page.notes.messageCount, 255);
    int type = 0, number = 0;
    char first[4], second[16];
    // The buffer first has 4 bytes, so "first" is cut to three letters and the terminating zero.
    ASSERT_EQ(TakeMessage(ctx.get(), &type, &number, first, sizeof first, second, sizeof second), 1);
    EXPECT_EQ(number, 45) << "the oldest made room for the newest";
    EXPECT_STREQ(first, "fir");
    EXPECT_STREQ(second, "second");
    EXPECT_EQ(ctx->page.notes.notifySource, 0);
    // One message was taken and 254 are still waiting, so the empty answer below is due to this
    // call.
    ClearMessageQueue(ctx.get());
    EXPECT_EQ(TakeMessage(ctx.get(), &type, &number, first, sizeof first, second, sizeof second), 0);
}

// The index starts at 0 and counts controls that are not focus stops too: a is 0, the label b is 1
// and c is 2. Counting stops alone would give e. An index past the end answers 0.
TEST_F(InputTest, FocusByIndexCountsEveryControl)
{
    Show(kTraversalPage);
    EXPECT_EQ(FocusByIndex(ctx.get(), 2), 1);
    EXPECT_STREQ(Focus()->Name, "c");
    EXPECT_EQ(FocusByIndex(ctx.get(), 99), 0);
}

}  // namespace
