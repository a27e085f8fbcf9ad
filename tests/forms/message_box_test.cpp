// The modal message box: its keys and presses, the nested wait, what it leaves behind, its look,
// the about box and the interface texts.
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "forms/message_box.h"
#include "forms/page_fixture.h"
#include "forms/paint.h"
#include "forms/show_message.h"
#include "forms/ui_texts.h"
#include "interaction/dispatch.h"
#include "graphics/framebuffer.h"
#include "graphics/text.h"
#include "support/test_context.h"

namespace {

// A scripted event source for the nested wait: each step hands one event to the input dispatch,
// as the event pump does, and records what the dispatch answered.
struct ScriptedEvent {
    int key;     // 0 for a press
    int x, y;    // press position; x -1: the middle of the Yes button, -2: of the No button
    int quit;    // the step asks the program to end instead
};
// The pump is handed nothing but the context, so the script and the recordings are globals. SetUp
// empties them before each test, and tests that loop refill or clear what they check for each
// case.
std::deque<ScriptedEvent> queue;
std::vector<int> taken;   // result of each delivery
// Parallel to taken: whether the box was still open right after that delivery.
std::vector<int> stillOpen;
// Counts pump calls, including the one that finds the queue empty, so a single ignored event gives
// 2 steps.
int steps = 0;
// -1 means that no second box was tried, since ShowMessageBox itself answers 0 or 1.
int nestedResult = -1;
const char* current = "";  // reference compared while the box is shown

// Returning 0 tells the wait that no events are left, which ends it even with the box unanswered.
// A delivered event returns 1, and the wait then has to check for itself whether the box closed.
int ScriptedPump(AppContext* ctx)
{
    steps++;
    if (queue.empty()) return 0;
    ScriptedEvent e = queue.front();
    queue.pop_front();
    if (e.quit) {
        // The step still returns 1, so the wait can end here only by looking at the quit flag.
        ctx->runtime.quitRequested = 1;
        return 1;
    }
    if (e.key == -9) {  // a second box while one is open
        nestedResult = ShowMessageBox(ctx, "inner", "Inner");
        return 1;
    }
    const MessageBoxState& b = ctx->page.menus.box;
    int x = e.x, y = e.y;
    if (x == -1 || x == -2) {
        // The button positions are known only once the box is laid out, so they are looked up at
        // delivery and not in the case table. A plain box uses the Yes fields for its single
        // button, so -1 hits Ok there.
        x = (x == -1 ? b.yesX + b.yesWidth / 2 : b.noX + b.noWidth / 2);
        y = b.buttonY + 3;
    }
    taken.push_back(e.key ? DispatchKey(ctx, e.key, 0, 0) : DispatchPointerDown(ctx, x, y));
    stillOpen.push_back(MessageBoxIsOpen(ctx));
    return 1;
}

class MessageBoxTest : public PageTest {
protected:
    void SetUp() override
    {
        // The base must run first, because it creates the context that the pump is set on.
        PageTest::SetUp();
        SetModalPump(ctx.get(), ScriptedPump);
        queue.clear();
        taken.clear();
        stillOpen.clear();
        steps = 0;
        nestedResult = -1;
    }
};

// A plain box closes on Enter, space and Escape, and ignores letters. A Yes/No box also takes y
// and n in either case, with Enter and space meaning Yes and Escape meaning No. In these tables 15
// is Escape and 24 is the down key. An ignored key leaves the box open, and the next pump call
// finds no event and ends the wait.
TEST_F(MessageBoxTest, KeysCloseTheBoxAndAnswer)
{
    struct Case {
        const char* id;
        int yesNo;
        int key;
        int taken;
        int answer;  // when taken in a Yes/No box
    } cases[] = {
        {"ok-enter", 0, 13, 1, 0},  {"ok-space", 0, ' ', 1, 0}, {"ok-escape", 0, 15, 1, 0},
        {"ok-y", 0, 'y', 0, 0},     {"ok-n", 0, 'N', 0, 0},     {"ok-other", 0, 'x', 0, 0},
        {"ok-down", 0, 24, 0, 0},   {"yn-y", 1, 'y', 1, 1},     {"yn-Y", 1, 'Y', 1, 1},
        {"yn-enter", 1, 13, 1, 1},  {"yn-space", 1, ' ', 1, 1}, {"yn-n", 1, 'n', 1, 0},
        {"yn-N", 1, 'N', 1, 0},     {"yn-escape", 1, 15, 1, 0}, {"yn-other", 1, 'q', 0, 0},
    };
    for (const Case& c : cases) {
        queue = {{c.key, 0, 0, 0}};
        taken.clear();
        stillOpen.clear();
        // 7 is neither Yes nor No, so a leftover value cannot pass for an answer.
        ctx->interaction.answer = 7;
        EXPECT_EQ(ShowMessageBox(ctx.get(), "Text", "Title", c.yesNo), 1) << c.id;
        ASSERT_EQ(taken.size(), 1u) << c.id;
        EXPECT_EQ(taken[0], c.taken) << c.id;
        EXPECT_EQ(stillOpen[0], !c.taken) << c.id;
        if (c.yesNo && c.taken) EXPECT_EQ(MessageBoxAnswer(ctx.get()), c.answer) << c.id;
        EXPECT_FALSE(MessageBoxIsOpen(ctx.get())) << c.id;  // the wait ended with the events
    }
}

// A plain box closes on a press at any of the tried positions, even outside it, while a Yes/No box
// reacts to its buttons alone and does not take the other presses.
TEST_F(MessageBoxTest, PressesOnTheButtonsAnswer)
{
    struct Case {
        const char* id;
        int yesNo;
        int x, y;  // -1 Yes button, -2 No button
        int taken;
        int answer;
    } cases[] = {
        {"ok-anywhere", 0, 5, 5, 1, 0},
        {"ok-button", 0, -1, 0, 1, 0},
        {"yn-yes", 1, -1, 0, 1, 1},
        {"yn-no", 1, -2, 0, 1, 0},
        {"yn-title", 1, 320, 200, 0, 0},
        {"yn-outside", 1, 5, 5, 0, 0},
    };
    for (const Case& c : cases) {
        queue = {{0, c.x, c.y, 0}};
        taken.clear();
        stillOpen.clear();
        ctx->interaction.answer = 7;
        EXPECT_EQ(ShowMessageBox(ctx.get(), "Save the order?", "Message", c.yesNo), 1) << c.id;
        ASSERT_EQ(taken.size(), 1u) << c.id;
        EXPECT_EQ(taken[0], c.taken) << c.id;
        if (c.yesNo && c.taken) EXPECT_EQ(MessageBoxAnswer(ctx.get()), c.answer) << c.id;
    }
}

// The step count proves where the wait stopped: in the first case x and q are ignored, n closes
// the box at step 3, and the y is never fetched. In the quit case the flag is set at step 2 and
// the y stays in the queue.
TEST_F(MessageBoxTest, WaitRunsUntilTheBoxClosesOrTheProgramEnds)
{
    struct Case {
        const char* id;
        std::deque<ScriptedEvent> events;
        int steps;
        int answer;
    } cases[] = {
        {"closed-by-n", {{'x', 0, 0, 0}, {'q', 0, 0, 0}, {'n', 0, 0, 0}, {'y', 0, 0, 0}}, 3, 0},
        {"closed-by-press", {{0, 5, 5, 0}, {0, -1, 0, 0}}, 2, 1},
        {"quit", {{'x', 0, 0, 0}, {0, 0, 0, 1}, {'y', 0, 0, 0}}, 2, 0},  // unanswered counts as No
        {"no-more-events", {{'x', 0, 0, 0}}, 2, 0},
    };
    for (const Case& c : cases) {
        queue = c.events;
        steps = 0;
        // The quit case leaves the flag set, which would end the wait of the case after it too
        // early.
        ctx->runtime.quitRequested = 0;
        ctx->interaction.answer = 7;
        EXPECT_EQ(ShowMessageBox(ctx.get(), "Text", "Title", 1), 1) << c.id;
        EXPECT_EQ(steps, c.steps) << c.id;
        EXPECT_EQ(MessageBoxAnswer(ctx.get()), c.answer) << c.id;
        EXPECT_FALSE(MessageBoxIsOpen(ctx.get())) << c.id;
    }
    ctx->runtime.quitRequested = 0;
}

// The inner box is tried from within the outer wait and refused at once, without using up the
// Enter meant for the outer one. The stored text is still "outer", so the refused call changed
// nothing there.
TEST_F(MessageBoxTest, NothingIsShownWhileABoxIsOpenOrWithoutTextOrTitle)
{
    queue = {{-9, 0, 0, 0}, {13, 0, 0, 0}};
    EXPECT_EQ(ShowMessageBox(ctx.get(), "outer", "Outer"), 1);
    EXPECT_EQ(nestedResult, 0);
    EXPECT_EQ(ctx->page.menus.box.lastText, "outer");
    EXPECT_EQ(ShowMessageBox(ctx.get(), nullptr, "Title"), 0);
    EXPECT_EQ(ShowMessageBox(ctx.get(), "Text", nullptr), 0);
}

TEST_F(MessageBoxTest, BoxIsCentredAndWideEnough)
{
    struct Case {
        const char* id;
        const char* text;
        int yesNo;
    } cases[] = {
        {"short", "a\nbb", 0},
        {"yes-no", "a", 1},
        {"long", "A line much wider than any button row of the box", 1},
    };
    for (const Case& c : cases) {
        // The queue is empty, so the wait ends at the first pump call. The layout stays in the
        // state after closing and can be read below.
        ASSERT_EQ(ShowMessageBox(ctx.get(), c.text, "T", c.yesNo), 1) << c.id;
        const MessageBoxState& b = ctx->page.menus.box;
        EXPECT_GE(b.width, 80) << c.id;
        EXPECT_EQ(b.x, 320 - b.width / 2) << c.id;
        EXPECT_EQ(b.y, 240 - b.height / 2) << c.id;
        EXPECT_GT(b.buttonY, b.y) << c.id;
        EXPECT_LT(b.buttonY + b.buttonHeight, b.y + b.height) << c.id;
        EXPECT_GE(b.yesX, b.x) << c.id;
        // The right edge is that of the last button, and the No fields count only in a Yes/No box.
        EXPECT_LE((c.yesNo ? b.noX + b.noWidth : b.yesX + b.yesWidth), b.x + b.width) << c.id;
        if (c.yesNo) EXPECT_GT(b.noX, b.yesX + b.yesWidth) << c.id;
    }
}

// The button lies near the middle of the 640 by 480 screen, where the box covers it, so closing
// must restore those pixels.
TEST_F(MessageBoxTest, ClosingPutsBackThePageAndReleasesAPressedButton)
{
    ASSERT_EQ(Build("<BUTTON NAME='b' X='300' Y='235' VALUE='Go'>"), kBuildDone);
    Control* button = ctx->page.firstControl;
    ASSERT_NE(button, nullptr);
    ctx->page.focusControl = button;
    button->scrollColumn = 1;  // held down
    PaintPage(ctx.get());
    std::vector<uint16_t> before(ctx->graphics.framebuffer, ctx->graphics.framebuffer + 640 * 480);
    queue = {{13, 0, 0, 0}};
    ASSERT_EQ(ShowMessageBox(ctx.get(), "Saved.", "Message"), 1);
    EXPECT_EQ(button->scrollColumn, 2);  // shown released
    // Closing changed the button to its released look. Putting the held state back and repainting
    // just this control makes the frame comparable with the first one, so whatever else the box
    // left on the page shows up as a difference.
    button->scrollColumn = 1;
    PaintControl(ctx.get(), button);
    std::vector<uint16_t> after(ctx->graphics.framebuffer, ctx->graphics.framebuffer + 640 * 480);
    EXPECT_EQ(after, before);
}

TEST_F(MessageBoxTest, LooksAsCommitted)
{
    struct Case {
        const char* id;
        const char* text;
        const char* title;
        int yesNo;
        const char* reference;
    } cases[] = {
        {"message", "Invalid Uid/Pwd.", "Message", 0, "forms/ref/menus_message.png"},
        {"lines", "a\nbb", "Message", 0, "forms/ref/menus_lines.png"},
        {"yes-no", "Delete the order 1042?\nIts lines are deleted too.", "Confirm", 1, "forms/ref/menus_yesno.png"},
        {"about", nullptr, nullptr, 0, "forms/ref/menus_about.png"},
    };
    for (const Case& c : cases) {
        // The whole frame is compared, so remains of the previous case would fail the next one.
        ClearScreen(ctx.get());
        // This pump captures nothing, so the name of the reference image reaches it through the
        // global, which has to be set before the box opens.
        SetModalPump(ctx.get(), [](AppContext* c) {
            // Compare while the box is on screen, then close it.
            EXPECT_EQ(CompareWithReference(c, current, 0, 0, 640, 480), "") << current;
            CloseMessageBox(c);
            return 1;
        });
        current = c.reference;
        if (c.text)
            ASSERT_EQ(ShowMessageBox(ctx.get(), c.text, c.title, c.yesNo), 1) << c.id;
        else
            ASSERT_EQ(ShowAboutBox(ctx.get()), 1) << c.id;
    }
}

// A slot outside 0 to 9 is refused when set and reads as an empty text. A text that is too long is
// accepted but cut to the capacity less one byte for the terminator.
TEST_F(MessageBoxTest, InterfaceTextsHaveTenSlots)
{
    const char* defaults[] = {"Ok",    "&Yes", "&No", "Cancel",           "Clear",
                              "Reset", "Esc",  "Lumo Version 3.6", "Runtime for hand-held database applications",
                              "Desktop edition for X11"};
    for (int slot = 0; slot < kUiTextCount; slot++) EXPECT_STREQ(UiText(ctx.get(), slot), defaults[slot]) << slot;
    // A named string keeps the pointer in the table valid; c_str() of a temporary would dangle
    // once the table is built.
    static const std::string longText(300, 'c');
    struct Case {
        const char* id;
        int slot;
        const char* text;
        int result;
    } cases[] = {
        {"slot-0", 0, "Fine", 1},
        {"slot-9", 9, "Build 7", 1},
        {"slot-10", 10, "x", 0},
        {"slot-neg", -1, "x", 0},
        {"long", 3, longText.c_str(), 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SetUiText(ctx.get(), c.slot, c.text), c.result) << c.id;
        if (c.result) EXPECT_EQ(std::string(UiText(ctx.get(), c.slot)), std::string(c.text).substr(0, kUiTextCapacity - 1)) << c.id;
    }
    EXPECT_STREQ(UiText(ctx.get(), 10), "");
    // The box takes its button caption from slot 0.
    queue = {{13, 0, 0, 0}};
    ASSERT_EQ(ShowMessageBox(ctx.get(), "x", "y"), 1);
    // The expected width must be measured in font 3, so it is selected before both the text width
    // and the digit width are read. The button is its caption plus one digit width on each side,
    // and the caption is the "Fine" stored by the first case above.
    SelectFont(ctx.get(), 3);
    EXPECT_EQ(ctx->page.menus.box.yesWidth, TextWidthEx(ctx.get(), "Fine", 0, 0, 0, 0, 1) + 2 * ctx->graphics.digitWidth);
}

// The message goes to standard output as well as into the box. The single recorded 1 shows that
// the box really opened and took the Enter.
TEST_F(MessageBoxTest, FormsMessagesOpenTheBoxTitledMessage)
{
    queue = {{13, 0, 0, 0}};
    testing::internal::CaptureStdout();
    ShowMessage(ctx.get(), "Invalid Uid/Pwd.");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Message: Invalid Uid/Pwd.\n");
    EXPECT_EQ(ctx->page.menus.box.lastTitle, "Message");
    EXPECT_EQ(ctx->page.menus.box.lastText, "Invalid Uid/Pwd.");
    EXPECT_EQ(taken, std::vector<int>{1});
}

}  // namespace
