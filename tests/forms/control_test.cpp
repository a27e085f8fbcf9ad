// Single controls: value as text and set from text for every type, the focus test with modal
// frames, frame membership, event targets and capability bits, look-up by name.
#include <algorithm>
#include <cstring>

#include "forms/control_events.h"
#include "forms/properties.h"
#include "page_fixture.h"

namespace {

class Controls : public PageTest {};

// The value is read through the first control of each page. For a radio button that means the
// checked button of its whole group, whichever member is asked, and an empty text when none is
// checked.
TEST_F(Controls, ValueAsTextForEveryType)
{
    // A checked box without a VALUE reports "1". In get-5 two buttons of the group are marked
    // CHECKED and the later one wins, giving "b". A LUT reports only what follows the tilde, so a
    // text without one gives an empty value.
    struct Case {
        const char* id;
        const char* page;  // the first control is read
        const char* text;
    } cases[] = {
        {"get-1", "<CHECK NAME='c'>", "0"},
        {"get-2", "<CHECK NAME='c' CHECKED='1'>", "1"},
        {"get-3", "<CHECK NAME='c' CHECKED='1' VALUE='yes'>", "yes"},
        {"get-4", "<RADIO NAME='r' VALUE='a'><RADIO NAME='r' VALUE='b'>", ""},
        {"get-5", "<RADIO NAME='r' VALUE='a'><RADIO NAME='R' VALUE='x' CHECKED='1'><RADIO NAME='r' VALUE='b' CHECKED='1'>",
         "b"},
        {"get-6", "<LIST VALUE='2' ITEMS='1,One,2,Two'>", "2"},
        {"get-7", "<LIST>", ""},
        {"get-8", "<LUT VALUE='Label text~42'>", "42"},
        {"get-9", "<LUT VALUE='no tilde'>", ""},
        {"get-10", "<TEXT VALUE='typed'>", "typed"},
        {"get-11", "<PASSWORD VALUE='secret'>", "secret"},
        {"get-12", "<MULTILINE VALUE='a\nb'>", "a\nb"},
        {"get-13", "<HIDDEN VALUE='h'>", "h"},
        {"get-14", "<GRID VALUE='q'>", "q"},
        {"get-15", "<SLIDER VALUE='5'>", "5"},
        {"get-16", "<LABEL VALUE='shown'>", "shown"},
        {"get-17", "<TEXT VALUE='caf\xc3\xa9'>", "caf\xc3\xa9"},
        {"get-18", "<CALC VALUE='3.5'>", "3.5"},
    };
    for (const auto& c : cases) {
        // Each case builds a page of its own, so the old one is dropped first and Nth(0) is the
        // control of this case. A failed build ends the whole test, while a wrong value lets the
        // remaining cases run.
        Reset();
        ASSERT_EQ(Build(c.page), kBuildDone) << c.id;
        EXPECT_STREQ(ControlValueText(ctx.get(), Nth(0)), c.text) << c.id;
    }
}

// Once a control has an edit buffer, its value is made from that buffer and not from the VALUE it
// was built with.
TEST_F(Controls, EditedTextIsWhatTheValueReports)
{
    ASSERT_EQ(Build("<TEXT NAME='t' VALUE='abc'>"), kBuildDone);
    Control* t = Nth(0);
    EditExt* e = EditBufferOf(t);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(t->textLength, 3);
    // The buffer holds one element per character, not UTF-8 bytes; the conversion happens when the
    // value is read.
    e->editBuffer[3] = 'd';
    e->editBuffer[4] = 0x20AC;  // euro sign
    // textLength counts characters: it is 5 here, while the resulting UTF-8 text has 7 bytes
    // because the euro sign takes three. Changing the buffer without it would leave the two out of
    // step.
    t->textLength = 5;
    EXPECT_STREQ(ControlValueText(ctx.get(), t), "abcd\xe2\x82\xac");
}

TEST_F(Controls, SetValueFromTextForEveryType)
{
    // For a CHECK, "0" unchecks and other text checks. Radio values must match in case, unlike
    // group names, so "B" in set-5 matches no button and clears the group. A LIST takes the first
    // item whose value begins with the text, so "2" finds 20 before 21, and keeps its choice when
    // nothing fits. MAXLENGTH cuts the text to 4 characters.
    struct Case {
        const char* id;
        const char* page;
        const char* text;
        const char* after;  // value text of the first control afterwards
    } cases[] = {
        {"set-1", "<CHECK NAME='c'>", "1", "1"},
        {"set-2", "<CHECK NAME='c' CHECKED='1'>", "0", "0"},
        {"set-3", "<CHECK NAME='c'>", "anything", "1"},
        {"set-4", "<RADIO NAME='r' VALUE='a'><RADIO NAME='r' VALUE='b'><RADIO NAME='r' VALUE='c'>", "b", "b"},
        {"set-5", "<RADIO NAME='r' VALUE='a' CHECKED='1'><RADIO NAME='r' VALUE='b'>", "B", ""},
        {"set-6", "<LIST ITEMS='10,Ten,20,Twenty,21,Other'>", "2", "20"},
        {"set-7", "<LIST VALUE='21' ITEMS='10,Ten,20,Twenty,21,Other'>", "9", "21"},
        {"set-8", "<TEXT VALUE='old'>", "new", "new"},
        {"set-9", "<TEXT MAXLENGTH='4'>", "123456", "1234"},
        {"set-10", "<MULTILINE>", "l1\nl2", "l1\nl2"},
        {"set-11", "<LUT>", "Shown~7", "7"},
        {"set-12", "<HIDDEN>", "h", "h"},
    };
    for (const auto& c : cases) {
        Reset();
        ASSERT_EQ(Build(c.page), kBuildDone) << c.id;
        SetControlValueText(ctx.get(), Nth(0), c.text);
        EXPECT_STREQ(ControlValueText(ctx.get(), Nth(0)), c.after) << c.id;
    }
}

// The text is set through the first button but checks the second, since the call works on the
// group. Afterwards the first button also reports "b", not its own "a".
TEST_F(Controls, SettingARadioGroupChecksExactlyTheMatchingButton)
{
    ASSERT_EQ(Build("<RADIO NAME='r' VALUE='a' CHECKED='1'><RADIO NAME='r' VALUE='b'><RADIO NAME='r' VALUE='c'>"),
              kBuildDone);
    EXPECT_STREQ(ControlValueText(ctx.get(), Nth(0)), "a");
    SetControlValueText(ctx.get(), Nth(0), "b");
    EXPECT_EQ(Nth(0)->subtype, 0);
    EXPECT_EQ(Nth(1)->subtype, 1);
    EXPECT_EQ(Nth(2)->subtype, 0);
    EXPECT_STREQ(ControlValueText(ctx.get(), Nth(0)), "b");
}

TEST_F(Controls, SettingTextKeepsTheCaretInsideTheText)
{
    ASSERT_EQ(Build("<TEXT VALUE='abcdefgh'>"), kBuildDone);
    Control* t = Nth(0);
    // Both columns lie beyond the two characters set below, so keeping either would point past the
    // end of the text; both go back to 0.
    t->scrollColumn = 3;
    t->caretColumn = 4;
    SetControlValueText(ctx.get(), t, "ab");
    EXPECT_EQ(t->textLength, 2);
    EXPECT_EQ(t->scrollColumn, 0);
    EXPECT_EQ(t->caretColumn, 0);
}

// Names are compared without regard to case, and n counts the matches from 0 in page order: 'a'
// matches the first and third controls, so n = 1 finds value "3" and n = 2 finds nothing. A
// negative n is taken as the first match.
TEST_F(Controls, FindByNameAndOccurrence)
{
    ASSERT_EQ(Build("<TEXT NAME='a' VALUE='1'><TEXT NAME='B' VALUE='2'><TEXT NAME='A' VALUE='3'>"), kBuildDone);
    struct Case {
        const char* id;
        const char* name;
        int n;
        const char* value;
    } cases[] = {
        {"find-1", "a", 0, "1"}, {"find-2", "A", 1, "3"}, {"find-3", "a", -5, "1"},
        {"find-4", "b", 0, "2"}, {"find-5", "a", 2, nullptr}, {"find-6", "zz", 0, nullptr},
    };
    for (const auto& c : cases) {
        Control* found = FindNthControl(ctx.get(), c.name, c.n);
        // A null value in the table stands for no match. The other branch must stop on a null
        // result, because the next line reads through it.
        if (!c.value) {
            EXPECT_EQ(found, nullptr) << c.id;
        } else {
            ASSERT_NE(found, nullptr) << c.id;
            EXPECT_STREQ(found->Value, c.value) << c.id;
        }
    }
    EXPECT_EQ(FindControl(ctx.get(), "B"), Nth(1));
}

// The focus test gives 1 for the text fields and 2 for the label, and 0 when an open modal frame
// does not list the control. The frame names the label as 'L', so membership ignores case.
TEST_F(Controls, FocusTestWithAnOpenModalFrame)
{
    ASSERT_EQ(Build("<TEXT NAME='a'><TEXT NAME='b'><LABEL NAME='l'><FRAME NAME='f' OBJECTS='b,L'>"
                    "<FRAME NAME='e' OBJECTS=''>"),
              kBuildDone);
    AppContext* c = ctx.get();
    EXPECT_EQ(FocusTest(c, Nth(0)), 1);
    EXPECT_EQ(FocusTest(c, Nth(2)), 2);
    // The frame is put on the stack of open frames by hand, so only the focus test is exercised
    // and not the opening of a frame.
    c->page.openFrames[c->page.openFrameCount++] = FindControl(c, "f");
    EXPECT_EQ(FocusTest(c, Nth(0)), 0);
    EXPECT_EQ(FocusTest(c, Nth(1)), 1);
    EXPECT_EQ(FocusTest(c, Nth(2)), 2);
    c->page.openFrames[c->page.openFrameCount++] = FindControl(c, "e");  // an empty list admits none
    // The second field is still listed by the frame below, but the topmost frame alone decides.
    EXPECT_EQ(FocusTest(c, Nth(1)), 0);
    c->page.openFrameCount = 0;
}

// The function needs two strings and no page, so this test does without the fixture. Only a whole
// entry counts: "a" is not found in "ab" or "xa", and in "a, b" the blank belongs to the entry, so
// "b" is not found. An empty name is never a member, even between two commas.
TEST(ObjectList, NamesFollowedByACommaAtTheStartOrAfterAComma)
{
    struct Case {
        const char* id;
        const char* list;
        const char* name;
        int member;
    } cases[] = {
        {"obj-1", "a,b,c", "b", 1},  {"obj-2", "a,b,c", "c", 1},    {"obj-3", "a,b,c,", "c", 1},
        {"obj-4", "ab,c", "a", 0},   {"obj-5", "xa,c", "a", 0},     {"obj-6", "A,B", "b", 1},
        {"obj-7", "a, b", "b", 0},   {"obj-8", "", "a", 0},         {"obj-9", "a,,b", "", 0},
        {"obj-10", "name", "name", 1}, {"obj-11", "nam", "name", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(NameInObjectList(c.list, c.name), c.member) << c.id;
}

TEST_F(Controls, FrameMovesAndShowsItsMembers)
{
    ASSERT_EQ(Build("<TEXT NAME='a' X='10' Y='20'><TEXT NAME='b' X='30' Y='40'><TEXT X='50' Y='60'>"
                    "<FRAME NAME='f' OBJECTS='a,b'>"),
              kBuildDone);
    Control* frame = FindControl(ctx.get(), "f");
    // The flags are set by hand on the frame so that the values copied to its members can be told
    // from those the members were built with.
    frame->Hidden = 1;
    frame->Disabled = 1;
    frame->Scrollable = 0;
    // The members move by the given distance, not to a position: 10 + 5 = 15 across and 20 - 7 =
    // 13 down. Hidden, Disabled and Scrollable are taken over from the frame.
    ApplyFrameMembership(ctx.get(), frame, 5, -7);
    EXPECT_EQ(Nth(0)->X, 15);
    EXPECT_EQ(Nth(0)->Y, 13);
    EXPECT_EQ(Nth(1)->X, 35);
    EXPECT_EQ(Nth(1)->Hidden, 1);
    EXPECT_EQ(Nth(1)->Disabled, 1);
    EXPECT_EQ(Nth(1)->Scrollable, 0);
    EXPECT_EQ(Nth(2)->X, 50);  // unnamed controls never belong to a frame
    EXPECT_EQ(Nth(2)->Hidden, 0);
}

// The scroll is subtracted, so 100 - 30 = 70 and 200 - 50 = 150. A control with SCROLLABLE='0'
// keeps its page position as its screen position.
TEST_F(Controls, ScreenPositionFollowsTheScrollOnlyForScrollableControls)
{
    ASSERT_EQ(Build("<TEXT X='100' Y='200'><TEXT X='100' Y='200' SCROLLABLE='0'>"), kBuildDone);
    ctx->page.scrollX = 30;
    ctx->page.scrollY = 50;
    int x, y;
    ControlScreenPosition(ctx.get(), Nth(0), &x, &y);
    EXPECT_EQ(x, 70);
    EXPECT_EQ(y, 150);
    ControlScreenPosition(ctx.get(), Nth(1), &x, &y);
    EXPECT_EQ(x, 100);
    EXPECT_EQ(y, 200);
}

// The masks are compared whole, so a bit too many fails like a missing one. 0x20C3 is 0x20C1 and
// 0x20C2 together; BUTTON and TEXT differ only in 0x02, and only TEXT raises the change event in
// the table of event targets below.
TEST_F(Controls, CapabilityBitsPerClass)
{
    struct Case {
        const char* id;
        const char* tag;
        int bits;
    } cases[] = {
        {"cap-1", "CHECK", 0x20C1},    {"cap-2", "RADIO", 0x20C1},     {"cap-3", "LINK", 0x20C1},
        {"cap-4", "BUTTON", 0x20C1},   {"cap-5", "LDO", 0x20C1},       {"cap-6", "IMAGE", 0x20C1},
        {"cap-7", "SIGNATURE", 0x20C1}, {"cap-8", "READONLY", 0x20C1}, {"cap-9", "DATE", 0x20C2},
        {"cap-10", "SLIDER", 0x20C2},  {"cap-11", "SPIN", 0x20C2},     {"cap-12", "LIST", 0x20C3},
        {"cap-13", "EGRID", 0x20C3},   {"cap-14", "TEXT", 0x20C3},     {"cap-15", "PASSWORD", 0x20C3},
        {"cap-16", "LUT", 0x20C3},     {"cap-17", "MULTILINE", 0x20C3}, {"cap-18", "CALC", 0x20C3},
        {"cap-19", "LABEL", 0x2001},   {"cap-20", "SUBMIT", 0},        {"cap-21", "CANCEL", 0},
        {"cap-22", "LBASIC", 0},       {"cap-23", "HR", 0},            {"cap-24", "POLY", 0},
        {"cap-25", "FRAME", 0},        {"cap-26", "F", 0},             {"cap-27", "TITLE", 0},
        {"cap-28", "GRID", 0},         {"cap-29", "POPUP", 0},         {"cap-30", "HIDDEN", 0},
    };
    for (const auto& c : cases) {
        Reset();
        ASSERT_EQ(Build(std::string("<") + c.tag + " NAME='x'>>"), kBuildDone) << c.id;
        EXPECT_EQ(CapabilitiesOf(Nth(0)), c.bits) << c.id;
    }
}

// Targets come back one per line, each ended by a newline. They are taken from the HANDLER clauses
// for the event, or else made from the control's name, as in ok_Click, and only for events the
// control can raise.
TEST_F(Controls, EventTargetsFromHandlerClausesOrNames)
{
    struct Case {
        const char* id;
        const char* page;
        int event;
        const char* targets;
    } cases[] = {
        {"ev-1", "<BUTTON NAME='ok'>", kEventClick, "ok_Click\n"},
        {"ev-2", "<BUTTON NAME='ok'>", kEventChange, ""},
        {"ev-3", "<TEXT NAME='t'>", kEventChange, "t_Change\n"},
        {"ev-4", "<TEXT NAME='t'>", kEventFocus, "t_Focus\n"},
        {"ev-5", "<TEXT NAME='t'>", kEventBlur, "t_Blur\n"},
        {"ev-6", "<LABEL NAME='l'>", kEventFocus, ""},
        {"ev-7", "<TEXT NAME='t'>", kEventRightClick, "t_RClick\n"},
        {"ev-8", "<BUTTON NAME='b' HANDLER='onclick call Save'>", kEventClick, "Save\n"},
        {"ev-9", "<TEXT NAME='t' HANDLER='OnClick Call A;onchange call B(1, 2)'>", kEventChange, "B(1, 2)\n"},
        {"ev-10", "<TEXT NAME='t' HANDLER='onclick call A;onclick call C'>", kEventClick, "A\nC\n"},
        {"ev-11", "<TEXT NAME='t' HANDLER='onclick call A;junk;onclick call C'>", kEventClick, "A\n"},
        {"ev-12", "<BUTTON NAME='b' HANDLER='onchange call X'>", kEventChange, ""},  // no change bit
        {"ev-13", "<TEXT NAME='t' HANDLER='onclick call A'>", kEventChange, ""},
        {"ev-14", "<TEXT NAME='t' HANDLER='onclick call A'>", kEventFocus, "t_Focus\n"},
        {"ev-15", "<SUBMIT NAME='s' URL='http://host/x'>", kEventClick, ""},
        {"ev-16", "<LABEL NAME='l'>", kEventClick, ""},
        {"ev-17", "<HR NAME='h'>", kEventRightClick, ""},
        {"ev-18", "<IMAGE NAME='i'>", kEventRightClick, "i_RClick\n"},
    };
    for (const auto& c : cases) {
        Reset();
        ASSERT_EQ(Build(c.page), kBuildDone) << c.id;
        char targets[256];
        int n = ControlEventTargets(ctx.get(), Nth(0), c.event, targets, sizeof targets);
        EXPECT_STREQ(targets, c.targets) << c.id;
        // The returned count must agree with the text: "A\nC\n" goes with 2 and an empty text with
        // 0.
        EXPECT_EQ(n, (int)std::count(c.targets, c.targets + std::strlen(c.targets), '\n')) << c.id;
    }
}

TEST_F(Controls, EventsAreRaisedOnlyOnPagesWithAScript)
{
    ASSERT_EQ(Build("<BUTTON NAME='b'><TEXT NAME='t'>"), kBuildDone);
    // This page carries no script, so there is nothing to call and the result is 0.
    EXPECT_EQ(RaiseControlEvent(ctx.get(), Nth(0), kEventClick), 0);
    // Building the page has already put the focus on the first control; the change below relies on
    // that starting point.
    ASSERT_EQ(ctx->page.focusControl, Nth(0));
    // Focus changes still work without a script: the old control is remembered in previousFocus.
    ChangeFocus(ctx.get(), Nth(1));
    EXPECT_EQ(ctx->page.previousFocus, Nth(0));
    EXPECT_EQ(ctx->page.focusControl, Nth(1));
}

}  // namespace
