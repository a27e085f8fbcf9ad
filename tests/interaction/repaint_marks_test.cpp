// Painting once per event: handlers mark what they changed and the dispatch paints the marks. On a
// page of 200 controls each event paints each control it changed once, paints nothing when nothing
// changed, and leaves the screen as a full repaint of the same state would.
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "forms/control_keys.h"
#include "forms/message_box.h"
#include "forms/page_services.h"
#include "forms/repaint_marks.h"
#include "interaction/input_fixture.h"
#include "script/interpreter.h"

namespace {

// 200 controls in 20 rows of 10; every kind of control appears in every column.
std::string PageOf200()
{
    static const char* const kinds[] = {
        "<TEXT NAME='t%d' VALUE='value %d' W='70'>",
        "<CHECK NAME='c%d' LABEL='C%d' W='70'>",
        "<LIST NAME='l%d' ITEMS='1,One,2,Two,3,Three' W='70'>",
        "<BUTTON NAME='b%d' VALUE='B%d' W='70'>",
        "<MULTILINE NAME='m%d' VALUE='line %d' W='70' H='42'>",
        "<RADIO NAME='r%d' VALUE='a' LABEL='R%d' W='70'>",
        "<DATE NAME='d%d' VALUE='20260101'>",
        "<PASSWORD NAME='p%d' VALUE='secret' W='70'>",
        "<SLIDER NAME='s%d' W='70' H='14'>",
        "<SPIN NAME='u%d' W='40' H='14'>",
    };
    std::string page;
    char tag[200];
    for (int i = 0; i < 200; i++) {
        std::snprintf(tag, sizeof tag, kinds[(i + i / 10) % 10], i, i);
        page += tag;
        page += (i % 10 == 9) ? "\n" : " ";
    }
    return page;
}

// What the painter was asked to paint during one event: whole pages and each control.
struct PaintLog {
    int pages = 0;
    std::map<const Control*, int> controls;
};
PaintLog* gLog = nullptr;

void Observe(AppContext*, const Control* c)
{
    if (!gLog) return;
    if (c)
        gLog->controls[c]++;
    else
        gLog->pages++;
}

struct EventCase {
    const char* id;
    const char* focus;  // control focused before the event
    int key;            // key dispatched; 0: a press at the centre of `target`, -1: a drag over it
    const char* target;  // control pressed (key 0)
    int pages;          // whole-page paints expected
    std::vector<const char*> painted;  // controls painted on their own, once each
};

class RepaintMarksTest : public InputTest {
protected:
    void ShowPage(const char* focus)
    {
        ctx->interaction.overlayMode = kOverlayNone;
        Show(PageOf200(), focus);
        ASSERT_EQ(ctx->page.controlCount, 200);
        ctx->page.marks.paintObserver = Observe;
    }
    PaintLog Run(const EventCase& e)
    {
        PaintLog log;
        gLog = &log;
        if (e.key > 0) {
            Key(e.key);
        } else {
            Control* t = Named(e.target);
            int x, y;
            ControlScreenPosition(ctx.get(), t, &x, &y);
            if (e.key == 0)
                Click(x + t->W / 2, y + t->H / 2);
            else
                DispatchPointerDrag(ctx.get(), x + t->W - 3, y + t->H / 2);
        }
        gLog = nullptr;
        return log;
    }
};

const std::vector<EventCase> kEvents = {
    {"text-character", "t100", 'x', nullptr, 0, {"t100"}},
    {"text-delete", "t100", kDelete, nullptr, 0, {"t100"}},
    {"text-caret-left", "t100", kLeft, nullptr, 0, {"t100"}},
    {"multiline-character", "m4", 'q', nullptr, 0, {"m4"}},
    {"password-character", "p7", 'z', nullptr, 0, {"p7"}},
    {"check-space", "c1", ' ', nullptr, 1, {}},
    {"slider-right", "s8", kRight, nullptr, 0, {"s8"}},
    {"spin-up-leaves", "u9", kUp, nullptr, 1, {}},
    {"spin-page-up", "u9", kPageUp, nullptr, 0, {"u9"}},
    {"list-ignores-right", "l2", kRight, nullptr, 0, {}},
    {"list-letter-finds-item", "l2", 't', nullptr, 0, {"l2"}},
    {"radio-enter-moves-on", "r5", kEnter, nullptr, 1, {}},  // the radio once, within the page
    {"list-enter-opens-drop-down", "l2", kEnter, nullptr, 0, {"l2"}},
    {"button-ignores-letter", "b3", 'q', nullptr, 0, {}},
    {"check-ignores-letter", "c1", 'q', nullptr, 0, {}},
    {"slider-ignores-letter", "s8", 'q', nullptr, 0, {}},
    {"focus-moves-down", "t100", kDown, nullptr, 1, {}},
    {"text-escape", "t100", kEscape, nullptr, 0, {"t100"}},
    {"press-other-text", "t100", 0, "t37", 1, {}},
    {"press-same-text", "t100", 0, "t100", 1, {}},
    {"press-check", "t100", 0, "c1", 1, {}},
    {"drag-on-focused-slider", "s17", -1, "s17", 0, {"s17"}},
    {"drag-on-focused-spin", "u27", -1, "u27", 0, {}},
};

TEST_F(RepaintMarksTest, EachEventPaintsWhatItChangedOnce)
{
    for (const EventCase& e : kEvents) {
        SCOPED_TRACE(e.id);
        ShowPage(e.focus);
        PaintLog log = Run(e);
        EXPECT_EQ(log.pages, e.pages);
        std::map<const Control*, int> expected;
        for (const char* name : e.painted) expected[Named(name)] = 1;
        if (e.pages) expected.clear();
        EXPECT_EQ(log.controls, expected);
        EXPECT_EQ(HasMarks(ctx.get()), 0);
    }
}

TEST_F(RepaintMarksTest, ScreenAfterAnEventEqualsAFullRepaint)
{
    const size_t pixels = (size_t)ctx->graphics.framebufferWidth * ctx->graphics.framebufferHeight;
    for (const EventCase& e : kEvents) {
        SCOPED_TRACE(e.id);
        ShowPage(e.focus);
        Run(e);
        std::vector<uint16_t> after(ctx->graphics.framebuffer, ctx->graphics.framebuffer + pixels);
        std::memset(ctx->graphics.framebuffer, 0xA5, pixels * sizeof(uint16_t));
        PaintPageNow(ctx.get());  // the whole page, with an open drop-down on top
        int differing = 0;
        for (size_t i = 0; i < pixels; i++) differing += after[i] != ctx->graphics.framebuffer[i];
        EXPECT_EQ(differing, 0);
    }
}

// More marked controls than the short list holds become one page paint; a control marked again
// is painted once; a new page drops the marks of the old one.
TEST_F(RepaintMarksTest, MarksCollapse)
{
    ShowPage("t100");
    PaintLog log;
    gLog = &log;
    MarkControl(ctx.get(), Named("t0"));
    MarkControl(ctx.get(), Named("t100"));
    MarkControl(ctx.get(), Named("t0"));
    PaintMarked(ctx.get());
    EXPECT_EQ(log.pages, 0);
    EXPECT_EQ(log.controls.size(), 2u);
    EXPECT_EQ(log.controls[Named("t0")], 1);

    log = PaintLog();
    int i = 0;
    for (Control* c = ctx->page.firstControl; c && i <= kMaxMarkedControls; c = c->next, i++) MarkControl(ctx.get(), c);
    PaintMarked(ctx.get());
    EXPECT_EQ(log.pages, 1);
    EXPECT_TRUE(log.controls.empty());

    log = PaintLog();
    MarkControl(ctx.get(), Named("t0"));
    Reset();
    ASSERT_EQ(Build("<TEXT NAME='only'>"), 1);
    PaintMarked(ctx.get());
    EXPECT_EQ(log.pages, 0);
    EXPECT_TRUE(log.controls.empty());
    gLog = nullptr;
}

// The pixels of a rectangle of the buffer.
std::vector<uint16_t> Pixels(AppContext* ctx, int x, int y, int w, int h)
{
    std::vector<uint16_t> out;
    for (int row = y; row < y + h; row++)
        for (int col = x; col < x + w; col++) out.push_back(ctx->graphics.framebuffer[row * ctx->graphics.framebufferWidth + col]);
    return out;
}

struct Area {
    int x, y, w, h;
};
Area gWatched;
std::vector<uint16_t> gSeenInBox;

// One step of the box's wait: what the user sees of the watched area, then the box closes.
int LookAndClose(AppContext* ctx)
{
    gSeenInBox = Pixels(ctx, gWatched.x, gWatched.y, gWatched.w, gWatched.h);
    CloseMessageBox(ctx);
    return 1;
}

// A change marked before a message box opens shows while the box waits, and stays when it closes.
TEST_F(RepaintMarksTest, PendingPaintsShowUnderAMessageBox)
{
    Show("<TEXT NAME='t' VALUE='abc' W='80'>", "t");
    Control* t = Named("t");
    int x, y;
    ControlScreenPosition(ctx.get(), t, &x, &y);
    gWatched = {x, y, t->W, t->H};
    std::vector<uint16_t> before = Pixels(ctx.get(), x, y, t->W, t->H);
    ControlKeyHandler(ctx.get(), t, 'W', 0);
    ASSERT_EQ(HasMarks(ctx.get()), 1);
    SetModalPump(ctx.get(), LookAndClose);
    ASSERT_EQ(ShowMessageBox(ctx.get(), "Saved", "Note"), 1);
    std::vector<uint16_t> afterBox = Pixels(ctx.get(), x, y, t->W, t->H);
    PaintPageNow(ctx.get());
    std::vector<uint16_t> full = Pixels(ctx.get(), x, y, t->W, t->H);
    EXPECT_NE(full, before);
    EXPECT_EQ(gSeenInBox, full);
    EXPECT_EQ(afterBox, full);
}

// A handler draws over the page as it stands: a paint marked before it runs lands under its
// drawing, not over it.
TEST_F(RepaintMarksTest, PendingPaintsLandUnderWhatAHandlerDraws)
{
    InitScript(ctx.get());
    Show("<LBASIC VALUE='end\nsub Cover\na = fillrect(0, 0, 640, 120, 1234)\nend sub\n'><TEXT NAME='t' VALUE='abc'>", "t");
    Control* t = Named("t");
    int x, y;
    ControlScreenPosition(ctx.get(), t, &x, &y);
    ASSERT_LT(y + t->H, 120);
    ControlKeyHandler(ctx.get(), t, 'W', 0);
    ASSERT_EQ(RunPageEvent(ctx.get(), "Cover"), 1);
    PaintMarked(ctx.get());
    EXPECT_EQ(Px(x + t->W / 2, y + t->H / 2), 1234);
}

}  // namespace
