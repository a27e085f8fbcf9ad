// Builtins that reach the page: the script timer under a fake clock, message boxes answered by a
// scripted event source, menus, styles, logon state, URL parameters, form data, OS variables,
// drawing in page coordinates, scroll bars, messages and getevent.
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "forms/ui_builtins.h"
#include "forms/config_file.h"
#include "forms/message_box.h"
#include "forms/page_loader_fixture.h"
#include "forms/popup_menu.h"
#include "forms/styles.h"
#include "graphics/framebuffer.h"
#include "interaction/input_builtins.h"
#include "interaction/dispatch.h"
#include "script/system_builtins.h"
#include "script/script_errors.h"
#include "script/variables.h"

namespace {

// The time in milliseconds that FakeClock reports. It moves only when a test assigns it, so timer
// tests neither wait nor depend on the machine's speed.
int64_t fakeNow = 0;
int64_t FakeClock(AppContext*) { return fakeNow; }

std::deque<int> keys;  // keys the scripted event source delivers to an open box, one per step
// Delivers one key per call and returns 1, or returns 0 when none is left. A test must therefore
// queue the keys that close its boxes before it runs the script.
int KeyPump(AppContext* ctx)
{
    if (keys.empty()) return 0;
    int key = keys.front();
    // The key leaves the queue before it is dispatched, so if handling it pumps again, the next
    // key is delivered and not the same one twice.
    keys.pop_front();
    DispatchKey(ctx, key, 0, 0);
    return 1;
}

class UiBuiltinsTest : public NavigationTest {
protected:
    void SetUp() override
    {
        // A folder per test: ctest runs the tests of this fixture side by side.
        std::string folder = std::string("ui_builtins_") + ::testing::UnitTest::GetInstance()->current_test_info()->name();
        // The files serve different tests: "start.htm" is where the timer handler goes,
        // "config.ini" is compared before and after authsuccess, and "menu.txt" is loaded as a
        // menu.
        Open(folder.c_str(), {{"start.htm", "x"},
                             {"config.ini", "?A?UID=ann&PWD=&USRID=12&"},
                             {"menu.txt", "7,0,&Print,8,0,Mail"}});
        ctx->script.hooks.monotonicMs = FakeClock;
        SetModalPump(ctx, KeyPump);
        // Clock and keys are globals that outlive a test, so each test resets them. Times in the
        // tests count from this 1000: an interval of 100 is first due at 1100.
        fakeNow = 1000;
        keys.clear();
    }
    // Runs text as the page script (kept alive for handlers); returns RunScript's result.
    int Run(const std::string& text)
    {
        // RunScript gets a pointer into the stored string, and handlers such as a timer's sub run
        // after this call has returned. Appending to a deque leaves its existing elements in
        // place, so earlier pointers stay valid; a vector could move the strings when it grows.
        scripts.push_back(text);
        return RunScript(ctx, scripts.back().c_str(), RunMain);
    }
    std::string Text(const char* name)
    {
        ScriptValue* v = FindValue(ctx, name);
        return v && v->type == ValueString ? v->text : "<none>";
    }
    // A missing variable gives -999999, so a check for 0 can't succeed just because the script
    // never set it.
    double Number(const char* name)
    {
        ScriptValue* v = FindValue(ctx, name);
        if (!v) return -999999;
        return v->type == ValueInt ? v->integer : v->real;
    }
    int Build(const std::string& text)
    {
        // The page text is copied into a writable buffer kept as long as the fixture. The closing
        // 0 is appended before data() is taken, because push_back may move the buffer.
        pages.emplace_back(text.begin(), text.end());
        pages.back().push_back(0);
        return GuardedBuildPage(ctx, pages.back().data(), "!form.frm", 0);
    }
    // Takes screen coordinates, not page coordinates, and does no bounds check: x and y must lie
    // inside the framebuffer.
    uint16_t Pixel(int x, int y) { return ctx->graphics.framebuffer[y * ctx->graphics.framebufferWidth + x]; }

    std::deque<std::string> scripts;
    std::deque<std::vector<char>> pages;
};

TEST_F(UiBuiltinsTest, TimerRunsWhenItsIntervalHasPassed)
{
    ASSERT_EQ(Run("n = 0\nsettimer(100, \"Tick\")\nsub Tick\nn = n + 1\nendsub\n"), RunCompleted);
    // The steps share one timer and depend on their order. The interval counts from the last
    // actual run: after the late run at 1450 the next is due at 1550, so nothing happens at 1500.
    struct Step {
        int64_t now;
        int ran;
        int count;
    } steps[] = {
        {1000, 0, 0},  // just set: the first run waits a whole interval
        {1099, 0, 0},
        {1100, 1, 1},
        {1101, 0, 1},  // a busy pump calls far more often than the interval
        {1150, 0, 1},
        {1200, 1, 2},
        {1450, 1, 3},  // late: runs once, not once per missed interval
        {1500, 0, 3},
    };
    for (const Step& s : steps) {
        fakeNow = s.now;
        EXPECT_EQ(ServiceScriptTimer(ctx), s.ran) << "at " << s.now;
        EXPECT_EQ(Number("n"), s.count) << "at " << s.now;
    }
    // An interval of 0 switches the timer off; at 5000 it would otherwise be long overdue.
    ASSERT_EQ(RunScript(ctx, "settimer(0, \"Tick\")", RunCode), RunCompleted);
    fakeNow = 5000;
    EXPECT_EQ(ServiceScriptTimer(ctx), 0);
}

TEST_F(UiBuiltinsTest, TimerNeverNestsAndStopsAfterAFailedRun)
{
    ASSERT_EQ(Run("n = 0\nsettimer(10, \"Tick\")\nsub Tick\nn = n + 1\nif n = 2 then\nx = 1 / 0\nendif\nendsub\n"),
              RunCompleted);
    fakeNow = 1010;
    // The timer is due at 1010, so only this flag can hold it back. Once the flag is cleared the
    // handler runs at the same clock time, which shows that the refused call did not use up the
    // interval.
    ctx->script.timer.running = 1;  // the handler is still running (a modal box inside it)
    EXPECT_EQ(ServiceScriptTimer(ctx), 0);
    ctx->script.timer.running = 0;
    EXPECT_EQ(ServiceScriptTimer(ctx), 1);
    fakeNow = 1020;
    // The result is 1 even though the handler fails: it did run, and n reached 2 before the
    // division by zero.
    EXPECT_EQ(ServiceScriptTimer(ctx), 1);  // the second run fails
    EXPECT_NE(ctx->script.scriptError, 0);
    int shown = ctx->script.errorShownCount;
    // With the error cleared, a leftover error can't be what keeps the handler from running in the
    // loop below; the timer itself must have stopped.
    ClearScriptError(ctx);
    for (int k = 1; k <= 5; k++) {
        fakeNow = 1020 + k * 10;
        EXPECT_EQ(ServiceScriptTimer(ctx), 0);
    }
    EXPECT_EQ(Number("n"), 2);
    EXPECT_EQ(ctx->script.errorShownCount, shown);  // the error was shown once
    // Setting the timer again revives it. The handler fails only when n becomes 2, so this third
    // run completes.
    ASSERT_EQ(RunScript(ctx, "settimer(10, \"Tick\")", RunCode), RunCompleted);  // switched on again
    fakeNow = 2000;
    EXPECT_EQ(ServiceScriptTimer(ctx), 1);
    EXPECT_EQ(Number("n"), 3);
}

TEST_F(UiBuiltinsTest, TimerThatLeavesThePageRepaintsIt)
{
    LogOn();
    ASSERT_EQ(Run("settimer(50, \"Away\")\nsub Away\nloadurl \"!start.htm\"\nendsub\n"), RunCompleted);
    uint32_t generation = ctx->page.pageGeneration;
    ClearScreen(ctx);
    fakeNow = 1050;
    // The result has three values: 0 when nothing ran, 1 when the handler ran, and 2 when it also
    // left the page. The changed pageGeneration confirms the move.
    EXPECT_EQ(ServiceScriptTimer(ctx), 2);
    EXPECT_NE(ctx->page.pageGeneration, generation);
    EXPECT_EQ(ctx->script.scriptError, 0) << ctx->script.shownError;
}

TEST_F(UiBuiltinsTest, MessageBoxesAndConfirm)
{
    // The second argument of msgbox chooses the kind: 3 asks yes or no, 2 shows only the busy sign
    // and returns at once, and without it a plain box returns 0.
    struct Case {
        const char* id;
        const char* script;
        std::vector<int> keys;
        double result;
        const char* title;
        int boxes;  // boxes shown
    } cases[] = {
        {"box-1 yes/no answered yes", "r = msgbox(\"Sure?\", 3, \"Ask\")", {'y'}, 1, "Ask", 1},
        {"box-2 yes/no answered no", "r = msgbox(\"Sure?\", 3)", {'n'}, 0, "Message", 1},
        {"box-3 plain box returns 0", "r = msgbox(\"Done\")", {13}, 0, "Message", 1},
        {"box-4 busy sign, no box", "r = msgbox(\"Wait\", 2)", {}, 1, "", 0},
        {"box-5 statement without parentheses", "msgbox \"a\"\nr = 5", {13}, 5, "Message", 1},
    };
    for (const Case& c : cases) {
        keys.assign(c.keys.begin(), c.keys.end());
        // Cleared for each case, so that the busy sign, which opens no box, is seen to leave the
        // title empty.
        ctx->page.menus.box.lastTitle = "";
        int before = ctx->page.menus.box.depth;
        ASSERT_EQ(Run(c.script), RunCompleted) << c.id << ": " << ctx->script.shownError;
        EXPECT_EQ(Number("r"), c.result) << c.id;
        EXPECT_EQ(ctx->page.menus.box.lastTitle, c.title) << c.id;
        // depth is not lowered when a box closes, so the difference counts the boxes shown;
        // MessageBoxIsOpen is what tells whether one is still up.
        EXPECT_EQ(ctx->page.menus.box.depth - before, c.boxes) << c.id;
        EXPECT_EQ(MessageBoxIsOpen(ctx), 0) << c.id;
        // A key left over would answer the next case's box.
        EXPECT_TRUE(keys.empty()) << c.id;
    }
    // Only one key is queued, and msgbox uses it up: confirm reports the answer already given and
    // does not ask again.
    keys = {'y'};
    ASSERT_EQ(Run("r = msgbox(\"Sure?\", 3)\nc = confirm()"), RunCompleted);
    EXPECT_EQ(Number("c"), 1);
}

TEST_F(UiBuiltinsTest, MenusFromTextOrFile)
{
    // Each item takes three fields, the third being its text, so these six fields make two items.
    // The later arguments give the font, 3, and the separator, ";".
    ASSERT_EQ(Run("a = getmenuid()\nr = loadmenu(\"1;0;Files;2;1;Open\", 3, 0, \";\")"), RunCompleted);
    EXPECT_EQ(Number("a"), -1);
    EXPECT_EQ(Number("r"), 1);
    ASSERT_EQ(ctx->page.menus.menu.items.size(), 2u);
    EXPECT_EQ(ctx->page.menus.menu.items[1].text, "Open");
    EXPECT_EQ(ctx->page.menus.menu.font, 3);
    EXPECT_EQ(MenuEnabled(ctx), 0);
    // The same argument may name a file. Font and separator are left out here, giving font 6 and a
    // comma.
    ASSERT_EQ(Run("r = loadmenu(\"menu.txt\")"), RunCompleted);
    ASSERT_EQ(ctx->page.menus.menu.items.size(), 2u);
    EXPECT_EQ(ctx->page.menus.menu.items[0].text, "&Print");
    EXPECT_EQ(ctx->page.menus.menu.font, 6);
    ASSERT_EQ(Run("r = loadmenu(\"\")"), RunCompleted);
    EXPECT_EQ(MenuEnabled(ctx), 1);  // the default menu again
    // An item whose first field is 0 is refused, and loadmenu returns 0.
    ASSERT_EQ(Run("r = loadmenu(\"0,0,Bad\")"), RunCompleted);
    EXPECT_EQ(Number("r"), 0);
}

TEST_F(UiBuiltinsTest, SetStyleTakesOnlyExistingItems)
{
    uint16_t first = ctx->page.styleItems[0];
    // Valid items run from 0 to 192. The calls try the numbers just outside both ends, the last
    // valid one and a far negative one; item 0 is compared afterwards to show that the refused
    // calls left it alone.
    ASSERT_EQ(Run("a = setstyle(-1, 1234)\nb = setstyle(193, 1234)\nc = setstyle(192, 4321)\n"
                  "d = setstyle(-2147483647, 5)"),
              RunCompleted);
    EXPECT_EQ(Number("a"), 0);
    EXPECT_EQ(Number("b"), 0);
    EXPECT_EQ(Number("c"), 1);
    EXPECT_EQ(Number("d"), 0);
    EXPECT_EQ(ctx->page.styleItems[192], 4321);
    EXPECT_EQ(ctx->page.styleItems[0], first);
    ASSERT_EQ(Run("e = loadcss(\"nosuch.css\")"), RunCompleted);
    EXPECT_EQ(Number("e"), 0);
}

TEST_F(UiBuiltinsTest, AuthSuccessLogsOnWithoutWritingTheConfiguration)
{
    std::string before;
    ASSERT_EQ(ReadBundleText(ctx, "config.ini", &before), 1);
    ASSERT_EQ(ReadConfiguration(ctx, nullptr, 0, 0), 1);
    // Reset so that the logged-on state checked below can come only from authsuccess.
    ctx->page.nav.loggedOn = 0;
    ASSERT_EQ(Run("r = authsuccess(\"u99\")\nu$ = getusrid$()"), RunCompleted);
    EXPECT_EQ(Number("r"), 1);
    EXPECT_EQ(ctx->page.nav.loggedOn, 1);
    EXPECT_EQ(Text("u$"), "u99");
    std::string after;
    ASSERT_EQ(ReadBundleText(ctx, "config.ini", &after), 1);
    EXPECT_EQ(after, before);
    ctx->page.nav.loggedOn = 0;
    // Without an argument the user id stays as it was, here the "u99" set by the first call.
    ASSERT_EQ(Run("r = authsuccess()"), RunCompleted);
    EXPECT_EQ(ctx->page.nav.loggedOn, 1);
    EXPECT_STREQ(ctx->page.nav.settings[kConfigUsrId], "u99");
}

TEST(UrlParameters, Table)
{
    struct Case {
        const char* id;
        const char* url;
        const char* name;
        const char* value;
    } cases[] = {
        {"req-1 first parameter after ?", "page.asp?id=7&x=2", "id", "7"},
        {"req-2 later parameter", "page.asp?id=7&x=2", "x", "2"},
        {"req-3 bundle page parameters", "!order.frm&cust=ACME&n=3", "cust", "ACME"},
        {"req-4 case matters", "page.asp?id=7", "ID", ""},
        {"req-5 a longer name is another name", "page.asp?idx=7&id=8", "id", "8"},
        {"req-6 absent", "page.asp?id=7", "y", ""},
        {"req-7 not decoded", "p?q=a+b%26c", "q", "a+b%26c"},
        {"req-8 empty value", "p?a=&b=1", "a", ""},
        {"req-9 no parameters", "page.asp", "page.asp", ""},
        {"req-10 a name inside a value is no parameter", "p?a=b=1", "b", ""},
    };
    for (const Case& c : cases) {
        // The buffer starts with "junk", so the cases without a match pass only if the function
        // writes an empty string rather than leaving the buffer alone.
        char value[1025] = "junk";
        FindUrlParameter(c.url, c.name, value, (int)sizeof value);
        EXPECT_STREQ(value, c.value) << c.id;
    }
    // A value is cut at 1024 characters even though this buffer has room for 1099 and a
    // terminator, so the limit is the function's own and not the caller's.
    std::string longUrl = "p?v=" + std::string(3000, 'z');
    char value[1100];
    FindUrlParameter(longUrl.c_str(), "v", value, (int)sizeof value);
    EXPECT_EQ(std::string(value).size(), 1024u);
}

TEST_F(UiBuiltinsTest, RequestReadsTheCurrentPageUrl)
{
    // The address is written straight into the page state, because request$ needs only the URL and
    // no loaded page.
    snprintf(ctx->page.currentPageUrl, kPageUrlCapacity, "%s", "orders.asp?cust=7&mode=edit");
    ASSERT_EQ(Run("a$ = request$(\"cust\")\nb$ = request$(\"mode\")\nc$ = request$(\"none\")"), RunCompleted);
    EXPECT_EQ(Text("a$"), "7");
    EXPECT_EQ(Text("b$"), "edit");
    EXPECT_EQ(Text("c$"), "");
}

TEST_F(UiBuiltinsTest, FormDataRoundTrip)
{
    ASSERT_EQ(Build("<TEXT NAME='A' VALUE='one'><TEXT NAME='B' VALUE='two'>"), 1);
    // getformdata stores its result in the variable passed to it. The second reading must show the
    // values just set, with "x+y" still written with its plus sign.
    ASSERT_EQ(Run("r = getformdata(q$)\ns = setformdata(\"?A=x+y&B=z\")\nt = getformdata(p$)"), RunCompleted)
        << ctx->script.shownError;
    EXPECT_EQ(Text("q$"), "?A=one&B=two");
    EXPECT_EQ(Number("s"), 1);
    EXPECT_EQ(Text("p$"), "?A=x+y&B=z");
}

TEST_F(UiBuiltinsTest, DrawingUsesPageCoordinates)
{
    // The scroll offset is subtracted from page coordinates: page (15, 25) is screen (5, 5). The 2
    // by 2 rectangle at (20, 30) covers screen 10 to 11, so (12, 12) is background, and the line
    // from 10 to 19 includes both ends, screen 0 to 9.
    ctx->page.scrollX = 10;
    ctx->page.scrollY = 20;
    ClearScreen(ctx);
    ASSERT_EQ(Run("a = setpixel(15, 25, 1234)\nb = fillrect(20, 30, 2, 2, 777)\n"
                  "c = drawline(10, 60, 19, 60, 1, 555)\nd = drawrect(30, 40, 4, 4, 1, 1, 11, 22)"),
              RunCompleted);
    EXPECT_EQ(Pixel(5, 5), 1234);
    EXPECT_EQ(Pixel(10, 10), 777);
    EXPECT_EQ(Pixel(11, 11), 777);
    EXPECT_EQ(Pixel(12, 12), ctx->graphics.backgroundColour);
    EXPECT_EQ(Pixel(0, 40), 555);
    EXPECT_EQ(Pixel(9, 40), 555);
    EXPECT_EQ(Pixel(20, 20), 11);  // border
    EXPECT_EQ(Pixel(21, 21), 22);  // inside
    EXPECT_EQ(Number("a") + Number("b") + Number("c") + Number("d"), 4);
}

TEST_F(UiBuiltinsTest, DitherFillClipsLikeTheWholeRectangle)
{
    // A small screen, rectangles reaching past every edge: each visible pixel must be what the
    // same pixel of the unclipped rectangle would be (3 first, then 0, 1, 0, 1 ... row on row).
    TestContext small = CreateTestContext(7, 5);
    AppContext* c = small.get();
    struct Rect {
        int x, y, w, h;
    } rects[] = {{-3, -2, 9, 6}, {2, 1, 10, 10}, {-4, 3, 5, 1}, {0, 0, 7, 5}, {5, -7, 3, 9}};
    for (const Rect& r : rects) {
        ClearScreen(c);
        FillRect(c, r.x, r.y, r.w, r.h, 3);
        for (int y = 0; y < 5; y++)
            for (int x = 0; x < 7; x++) {
                int64_t row = y - r.y, col = x - r.x;
                bool inside = row >= 0 && row < r.h && col >= 0 && col < r.w;
                // The pattern index counts through the whole rectangle, hidden pixels included.
                // For {-3, -2, 9, 6}, screen (0, 0) is row 2, column 3, so k is 21 and the value
                // 0; its first pixel, the only one with colour 3, lies off the screen.
                int64_t k = row * r.w + col;
                uint16_t expected = !inside ? c->graphics.backgroundColour : k == 0 ? 3 : (k % 2 ? 0 : 1);
                ASSERT_EQ(c->graphics.framebuffer[y * 7 + x], expected) << r.x << "," << r.y << " at " << x << "," << y;
            }
    }
    FillRect(c, -50000, -50000, 100000, 100000, 3);  // visits only the 35 visible pixels
}

TEST_F(UiBuiltinsTest, TextOutRestoresFontAndColour)
{
    ClearScreen(ctx);
    int font = ctx->graphics.currentFont;
    // 99 differs from the colour 31 the script draws with, so a textout that left its own colour
    // behind would be noticed.
    SetDrawColour(ctx, 99);
    ASSERT_EQ(Run("w = gettextwidth(\"Hello\", 0, 3)\nh = gettextheight(\"x\", 0, 3)\n"
                  "r = textout(0, 0, \"Hello\", 0, 31, 4)\ns = textout(0, 100, \"a b c d\", 0, 31, 3, 20, 0, 1)"),
              RunCompleted);
    EXPECT_GT(Number("w"), 20);
    EXPECT_EQ(Number("h"), 14);
    EXPECT_EQ(ctx->graphics.currentFont, font);
    EXPECT_EQ(GetDrawColour(ctx), 99);
    // Counts pixels in the text colour near the top left corner. The bound is loose because the
    // exact number depends on the glyph shapes; the second text starts at y 100, outside this
    // area.
    int drawn = 0;
    for (int y = 0; y < 30; y++)
        for (int x = 0; x < 60; x++) drawn += Pixel(x, y) == 31;
    EXPECT_GT(drawn, 10);
}

TEST_F(UiBuiltinsTest, ScrollBarBuiltins)
{
    ctx->page.pageWidth = 1000;
    ctx->page.pageHeight = 300;
    ctx->interaction.scrollBars = 1;
    // setscrlwidth returns the width in force before the call. Setting 20 returns 14, and the call
    // with 0 returns 20 and changes nothing, so it works as a query.
    ASSERT_EQ(Run("a = showscroll(2)\nb = setscrlwidth(20)\nc = setscrlwidth(0)\nd = setscrlval(50, 7)\n"
                  "e = getscrlval(x, y, mx, my)"),
              RunCompleted);
    EXPECT_EQ(Number("a"), 1);
    EXPECT_EQ(ctx->interaction.scrollBars, 2);
    EXPECT_EQ(Number("b"), 14);
    EXPECT_EQ(Number("c"), 20);
    EXPECT_EQ(ctx->page.scrollBarSize, 20);
    EXPECT_EQ(Number("x"), 50);
    EXPECT_EQ(Number("y"), 7);
    // The furthest position is page size plus bar less screen size: 1000 + 20 - 640 = 380. A page
    // that fits gives 0 and not a negative number. The y position still reads back as 7 although
    // its maximum is 0, so the stored value is not clamped here.
    EXPECT_EQ(Number("mx"), 1000 + 20 - 640);
    EXPECT_EQ(Number("my"), 0);
    EXPECT_EQ(ScrollRange(100, 14, 640), 0);
}

TEST_F(UiBuiltinsTest, MessagesAndNotifications)
{
    // Messages come out in the order they were raised. Type 0 is reported as 100000, because a
    // result of 0 from getmessage means that none is waiting; that third call also leaves a$ and
    // b$ as the second one set them.
    RaiseNotify(ctx, 5, 42, "first", "second");
    RaiseNotify(ctx, 0, 7, "a", "b");
    ctx->page.notes.notifySource = 9;
    ASSERT_EQ(Run("a$ = \"\"\nb$ = \"old\"\nt1 = getmessage(id1, a$, b$, \"\")\nt2 = getmessage(id2, a$, b$, \"\")\n"
                  "t3 = getmessage(id3, a$, b$, \"\")\nsrc = getnotifysrc()"),
              RunCompleted)
        << ctx->script.shownError;
    EXPECT_EQ(Number("t1"), 5);
    EXPECT_EQ(Number("id1"), 42);
    EXPECT_EQ(Number("t2"), 100000);
    EXPECT_EQ(Number("id2"), 7);
    EXPECT_EQ(Text("a$"), "a");
    EXPECT_EQ(Text("b$"), "b");
    EXPECT_EQ(Number("t3"), 0);
    EXPECT_EQ(Number("src"), 9);
}

int WaitedFlags = -1;
// Replaces the wait for input, which would otherwise hold up the test. It records the flags it was
// given and answers at once with key 65.
int FakeWait(AppContext*, int flags, int* first, int* second)
{
    WaitedFlags = flags;
    *first = 65;
    *second = 0;
    return 1;
}

TEST_F(UiBuiltinsTest, GetEventStoresTheKeyAndKeyStateChecksItsArrays)
{
    ctx->script.hooks.waitForInput = FakeWait;
    ASSERT_EQ(Run("r = getevent(4)"), RunCompleted);
    EXPECT_EQ(Number("r"), 1);
    EXPECT_EQ(WaitedFlags, 4);
    EXPECT_EQ(ctx->interaction.lastKey, 65);
    // getkeystate takes integer arrays, made with dimi. Float arrays are refused with error 59, so
    // the result of the next Run is not asserted and only the error number is checked.
    ASSERT_EQ(Run("dimi a(3)\ndimi b(3)\nk = getkeystate(a, b, 1)"), RunCompleted);
    EXPECT_EQ(Number("k"), 0);
    Run("dimf f(3)\nk = getkeystate(f, f, 1)");
    EXPECT_EQ(ctx->script.scriptError, 59);
}

}  // namespace
