// The popup menu: definitions, placement, keys, presses, reports to the page, the commands of the
// default menu and its look.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "forms/message_box.h"
#include "forms/page_loader_fixture.h"
#include "forms/popup_menu.h"
#include "graphics/framebuffer.h"
#include "graphics/text.h"
#include "interaction/dispatch.h"
#include "script/interpreter.h"
#include "forms/sync_progress.h"
#include "data/http_client.h"
#include "support/test_context.h"

namespace {

// Codes the tests pass to MenuKey and DispatchKey. They lie below the printable characters, so
// letters such as 'q' or 'P' can go through the same calls.
enum Keys : int {
    kEnter = 13,
    kBackspace = 14,
    kEscape = 15,
    kLeft = 20,
    kRight = 21,
    kUp = 23,
    kDown = 24,
    kPageDown = 17,
};

// Ids reported to the page, in order.
std::vector<int> reports;
// While nonzero, RecordReport answers a report by setting the chosen id to -1, in the place of a
// page that hides the menu.
int hideOnReport = 0;
// Hooked in as the menu's notify. It gets no id as an argument and reads MenuChosenId instead, so
// the menu has to set the id before it calls.
void RecordReport(AppContext* ctx)
{
    // Recorded before the hide below, which would otherwise put -1 in the list in place of the
    // reported id.
    reports.push_back(MenuChosenId(ctx));
    if (hideOnReport) SetMenuChosenId(ctx, -1);
}

// A comma goes in front of an id once out holds something, so {2, 3} gives "2,3" and no reports
// give "".
std::string Joined(const std::vector<int>& ids)
{
    std::string out;
    for (int id : ids) out += (out.empty() ? "" : ",") + std::to_string(id);
    return out;
}

class MenuTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The literal 640 and 480 in the placement, pixel and reference checks stand for this
        // screen size.
        context = CreateTestContext(640, 480);
        ctx = context.get();
        InstallBuiltinFonts(ctx);
        SelectFont(ctx, 3);
        InstallDefaultMenu(ctx);
        // Tests that call InstallDefaultMenu again count on this hook staying in place; the script
        // test sets it anew after InitMenus.
        ctx->page.menus.menu.notify = RecordReport;
        // Both variables are shared by the whole file, so a test must not start with what an
        // earlier one left.
        reports.clear();
        hideOnReport = 0;
    }

    // A script menu, or the default one for "".
    void Define(const char* definition)
    {
        // For "" this does nothing and leaves the current menu, so a caller that wants the default
        // one must install it first. A failed ASSERT leaves just this helper; the calling test
        // runs on.
        if (definition[0]) ASSERT_EQ(SetMenu(ctx, definition, 3, 0, ','), 1) << definition;
    }

    // The open menu as "text" per entry, indented by '>' per level, the highlight marked '*'.
    std::string Entries()
    {
        const PopupMenuState& m = ctx->page.menus.menu;
        std::string out;
        for (int i = 0; i < m.entryCount; i++) {
            if (i) out += '|';
            // The smaller of the entry's indent and the open level counts, so at level 0 no entry
            // is marked. Two levels down, key-22 gives ">A|>>B|>>C*".
            out += std::string((size_t)std::min(m.entries[i].indent, m.level), '>');
            // An entry holds an index into items, because the rows on show are a selection that
            // changes as submenus open and close.
            out += m.items[(size_t)m.entries[i].item].text;
            if (i == m.menuSelection) out += '*';
        }
        return out;
    }

    // Owns the context; ctx is the plain pointer into it and is valid as long as this member
    // lives.
    TestContext context;
    AppContext* ctx = nullptr;
};

// SetMenu reads the fields in threes: id, parent id, text. A result of 0 does not undo what was
// read: in def-8 item 1 gets the text "a", then "b" is taken as the next id, reads as 0 and stops
// the definition with item 1 kept.
TEST_F(MenuTest, DefinitionsBuildTheItemsInOrder)
{
    struct Case {
        const char* id;
        const char* text;
        char separator;
        int result;
        const char* items;  // id/parent/text;...
        // 1 for the default menu, which an empty definition brings back; a script definition
        // leaves 0, even one that fails.
        int enabled;
    } cases[] = {
        {"def-1", "1,0,Files,2,1,Open,3,1,Save", ',', 1, "1/0/Files;2/1/Open;3/1/Save;", 0},
        {"def-2", "5;0;&Print", ';', 1, "5/0/&Print;", 0},
        {"def-3", "1,0,A\r\n", ',', 1, "1/0/A;", 0},  // a line end after the last text is dropped
        {"def-4", "1,0,A,0,0,B", ',', 0, "1/0/A;", 0},  // id 0 stops the definition
        {"def-5", "x,0,A", ',', 0, "", 0},               // an id that is no number reads as 0
        {"def-6", "1,0,A,", ',', 0, "1/0/A;", 0},       // a separator after the last text
        {"def-7", "1,0", ',', 0, "", 0},                // fewer than three fields
        {"def-8", "1,0,a,b", ',', 0, "1/0/a;", 0},      // the text ends at its separator
        {"def-9", "", ',', 1, "1/0/\x17 Home;2/0/\x1d Back;3/0/\x03 Sync;4/0/\x13 About;5/0/\x07 Quit;", 1},
    };
    for (const Case& c : cases) {
        // Puts the five default items back first, so the empty list expected by def-5 also shows
        // that a failed definition drops the old items.
        InstallDefaultMenu(ctx);
        EXPECT_EQ(SetMenu(ctx, c.text, 3, 0, c.separator), c.result) << c.id;
        std::string items;
        for (const MenuItem& item : ctx->page.menus.menu.items)
            items += std::to_string(item.id) + "/" + std::to_string(item.parent) + "/" + item.text + ";";
        EXPECT_EQ(items, c.items) << c.id;
        EXPECT_EQ(MenuEnabled(ctx), c.enabled) << c.id;
    }
}

// Id 0 stops the definition at its first entry, which leaves no items. OpenMenu then refuses, the
// overlay mode stays 0 and Enter is not taken.
TEST_F(MenuTest, MenuWithoutItemsDoesNotOpen)
{
    EXPECT_EQ(SetMenu(ctx, "0,0,x", 3, 0, ','), 0);
    EXPECT_EQ(OpenMenu(ctx, 0, -1, -1, 0), 0);
    EXPECT_EQ(ctx->interaction.overlayMode, 0);
    EXPECT_EQ(MenuKey(ctx, kEnter), 0);
}

// The two axes are settled separately: a coordinate of -1, or one at which the box does not fit,
// gives way to centring while the other is kept. Pos-4 is centred across but still has its top at
// 20. Zero is a real coordinate, as pos-7 shows.
TEST_F(MenuTest, BoxIsPlacedAtTheRequestOrCentred)
{
    struct Case {
        const char* id;
        int x, y, up;
        int centredX, centredY;
        int left, top, bottom;  // expected where not centred (-1: not checked)
    } cases[] = {
        {"pos-1", -1, -1, 0, 1, 1, -1, -1, -1},
        {"pos-2", 10, 20, 0, 0, 0, 10, 20, -1},
        {"pos-3", 10, 300, 1, 0, 0, 10, -1, 300},  // grows upwards: the bottom edge at y
        {"pos-4", 639, 20, 0, 1, 0, -1, 20, -1},   // would not fit to the right
        {"pos-5", 10, 470, 0, 0, 1, 10, -1, -1},   // would not fit below
        {"pos-6", 10, 10, 1, 0, 1, 10, -1, -1},    // upwards from above its own height
        {"pos-7", 10, 0, 0, 0, 0, 10, 0, -1},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(OpenMenu(ctx, 0, c.x, c.y, c.up), 1) << c.id;
        const PopupMenuState& m = ctx->page.menus.menu;
        EXPECT_GT(m.width, 0) << c.id;
        // A row is fontHeight + 3 high, so five rows take 5 * fontHeight + 15, and one more
        // fontHeight is left for the rest of the box.
        EXPECT_EQ(m.height, 6 * ctx->graphics.fontHeight + 15) << c.id;  // five entries
        // The half width is rounded down: a box 101 wide starts at 320 - 50 - 3 = 267.
        if (c.centredX) EXPECT_EQ(m.x, 640 / 2 - m.width / 2 - 3) << c.id;
        if (c.centredY) EXPECT_EQ(m.y, 480 / 2 - m.height / 2 - 3) << c.id;
        if (c.left >= 0) EXPECT_EQ(m.x, c.left) << c.id;
        if (c.top >= 0) EXPECT_EQ(m.y, c.top) << c.id;
        if (c.bottom >= 0) EXPECT_EQ(m.y + m.height, c.bottom) << c.id;
        // A request that was replaced by centring is stored as -1, so the state tells a kept
        // coordinate from a dropped one.
        EXPECT_EQ(m.requestX, c.centredX ? -1 : c.x) << c.id;
        EXPECT_EQ(m.requestY, c.centredY ? -1 : c.y) << c.id;
        EXPECT_EQ(ctx->interaction.overlayMode, 2) << c.id;
        CloseMenu(ctx);
    }
}

TEST_F(MenuTest, WidthFitsTheWidestEntryInBold)
{
    Define("1,0,A,2,0,A much longer entry");
    ASSERT_EQ(OpenPopupMenu(ctx), 1);
    // Selected again so that the measurement does not depend on the font that opening the menu
    // left behind.
    SelectFont(ctx, 3);
    int text = TextWidthEx(ctx, "A much longer entry", kTextBold, 0, 0, 0, 1);
    // The short entry has no influence; the width is the bold text of the long one plus two digit
    // widths.
    EXPECT_EQ(ctx->page.menus.menu.width, text + 2 * ctx->graphics.digitWidth);
}

// Opening reports nothing; after that each key in these cases reports the highlighted id once,
// even if the highlight stays put. In key-18 Enter opens the submenu and highlights Open (2), Down
// moves to Save (3), and the second Enter chooses it (3 again), giving "2,3,3". The parent stays
// on show as the first row of its submenu, and Enter on it leaves the submenu open (key-20).
TEST_F(MenuTest, KeysMoveTheHighlightOpenSubmenusAndReport)
{
    // One parent with two children, so the top level shows a single row until the submenu is
    // opened.
    const char* files = "1,0,Files,2,1,Open,3,1,Save";
    struct Case {
        const char* id;
        const char* menu;
        int up;
        std::vector<int> keys;
        // In this table 1 goes with a menu that has closed, by choice or by cancel, and 0 with one
        // that stays open.
        int result;  // of the last key
        int open;
        // The space after a hex escape in these strings also ends it; without it \x13 would run on
        // into the A and b of About.
        const char* entries;  // while open
        const char* reported;
    } cases[] = {
        {"key-1", "", 0, {kDown, kDown}, 0, 1, "\x17 Home|\x1d Back|\x03 Sync*|\x13 About|\x07 Quit", "2,3"},
        {"key-2", "", 0, {kUp}, 0, 1, "\x17 Home|\x1d Back|\x03 Sync|\x13 About|\x07 Quit*", "5"},
        {"key-3", "", 0, {kUp, kDown}, 0, 1, "\x17 Home*|\x1d Back|\x03 Sync|\x13 About|\x07 Quit", "5,1"},
        {"key-4", "", 1, {kUp}, 0, 1, "\x17 Home|\x1d Back*|\x03 Sync|\x13 About|\x07 Quit", "2"},  // reversed
        {"key-5", "", 0, {'q'}, 0, 1, "\x17 Home*|\x1d Back|\x03 Sync|\x13 About|\x07 Quit", "1"},
        {"key-6", "", 0, {kPageDown}, 0, 1, "\x17 Home*|\x1d Back|\x03 Sync|\x13 About|\x07 Quit", "1"},
        {"key-7", "", 0, {kEscape}, 1, 0, "", "1"},
        {"key-8", "", 0, {kBackspace}, 1, 0, "", "1"},
        {"key-9", "", 0, {kDown, kLeft}, 1, 0, "", "2,2"},
        {"key-10", "", 0, {kRight}, 1, 0, "", "1"},  // no children: as Escape
        {"key-11", "1,0,&Open,2,0,&Print", 0, {'p'}, 1, 0, "", "2"},
        {"key-12", "1,0,&Open,2,0,&Print", 0, {'P'}, 1, 0, "", "2"},
        {"key-13", "1,0,&Open,2,0,&Print", 0, {kDown, 'o'}, 1, 0, "", "2,1"},
        {"key-14", files, 0, {kEnter}, 0, 1, ">Files|>Open*|>Save", "2"},
        {"key-15", files, 0, {kRight}, 0, 1, ">Files|>Open*|>Save", "2"},
        {"key-16", files, 0, {kEnter, kLeft}, 0, 1, "Files*", "2,1"},
        {"key-17", files, 0, {kEnter, kBackspace, kEscape}, 1, 0, "", "2,1,1"},
        {"key-18", files, 0, {kEnter, kDown, kEnter}, 1, 0, "", "2,3,3"},
        {"key-19", files, 0, {kEnter, kRight}, 1, 0, "", "2,2"},  // Open has no children
        {"key-20", files, 0, {kEnter, kUp, kEnter}, 0, 1, ">Files*|>Open|>Save", "2,1,1"},  // the parent
        {"key-21", "1,0,A,2,0,B", 0, {kEnter}, 1, 0, "", "1"},  // ids 1..5 of a script menu are choices
        {"key-22", "7,0,A,8,7,B,9,8,C", 0, {kEnter, kEnter}, 0, 1, ">A|>>B|>>C*", "8,9"},
        {"key-23", "7,0,A,8,7,B,9,8,C", 0, {kEnter, kEnter, kLeft}, 0, 1, ">A|>B*", "8,9,8"},
    };
    for (const Case& c : cases) {
        // Needed before Define, which leaves the previous case's menu in place when the definition
        // is empty.
        InstallDefaultMenu(ctx);
        Define(c.menu);
        // Cleared before opening, so that a report sent by OpenMenu itself would show up in the
        // comparison.
        reports.clear();
        ASSERT_EQ(OpenMenu(ctx, 0, -1, -1, c.up), 1) << c.id;
        int result = -1;
        for (int key : c.keys) result = MenuKey(ctx, key);
        EXPECT_EQ(result, c.result) << c.id;
        EXPECT_EQ(MenuIsOpen(ctx), c.open) << c.id;
        if (c.open) EXPECT_EQ(Entries(), c.entries) << c.id;
        EXPECT_EQ(Joined(reports), c.reported) << c.id;
        CloseMenu(ctx);
    }
}

// With up set the rows run from the bottom, so screen row 0 holds the last item: press-3 gets 12
// and press-4, two rows lower, gets 10.
TEST_F(MenuTest, PressChoosesTheEntryUnderThePointOrCancels)
{
    struct Case {
        const char* id;
        int up;
        int row;  // screen row of the press; -1 above the first entry; 9 outside the box
        int result;
        int chosen;
    } cases[] = {
        {"press-1", 0, 1, 1, 11},
        {"press-2", 0, 2, 1, 12},
        {"press-3", 1, 0, 1, 12},   // growing upwards the first item is at the bottom
        {"press-4", 1, 2, 1, 10},
        {"press-5", 0, -1, 1, 10},  // in the top margin: clamped to the first row
        {"press-6", 0, 9, 1, 10},   // outside: cancel, the highlight is reported
    };
    for (const Case& c : cases) {
        Define("10,0,A,11,0,B,12,0,C");
        reports.clear();
        ASSERT_EQ(OpenMenu(ctx, 0, 100, 300, c.up), 1) << c.id;
        const PopupMenuState& m = ctx->page.menus.menu;
        // The first row starts 8 pixels below the top of the box and the last 2 pixels move the
        // point inside the row. With a font height of 12, row 2 is pressed at m.y + 8 + 30 + 2 =
        // m.y + 40.
        int x = m.x + 10, y = m.y + 8 + c.row * (ctx->graphics.fontHeight + 3) + 2;
        if (c.row < 0) y = m.y + 2;
        // Past the right edge, so the press misses the box whatever its height.
        if (c.row == 9) x = m.x + m.width + 20;
        EXPECT_EQ(MenuPress(ctx, x, y), c.result) << c.id;
        EXPECT_FALSE(MenuIsOpen(ctx)) << c.id;
        EXPECT_EQ(MenuChosenId(ctx), c.chosen) << c.id;
        // One report in total, whether the press chose an entry or cancelled.
        EXPECT_EQ(Joined(reports), std::to_string(c.chosen)) << c.id;
    }
}

TEST_F(MenuTest, DefiningAMenuWhileOneIsOpenClosesIt)
{
    // The order matters: the first round replaces the five default entries by one, and the second
    // starts from that one-entry menu and brings the default back.
    for (const char* definition : {"1,0,A", ""}) {
        ASSERT_EQ(OpenMenu(ctx, 0, -1, -1, 0), 1);
        // In the first round this puts the highlight on index 4, which the one-entry menu defined
        // next does not have.
        for (int i = 0; i < 4; i++) MenuKey(ctx, kDown);
        EXPECT_EQ(SetMenu(ctx, definition, 3, 1, ','), 1) << definition;
        EXPECT_FALSE(MenuIsOpen(ctx)) << definition;
        EXPECT_EQ(MenuKey(ctx, kEnter), 0) << definition;
        // The kept highlight has to be brought into the range of the new entries, or it would
        // index past them.
        ASSERT_EQ(OpenMenu(ctx, 1, -1, -1, 0), 1) << definition;  // keeping the level and highlight
        EXPECT_LT(ctx->page.menus.menu.menuSelection, ctx->page.menus.menu.entryCount) << definition;
        CloseMenu(ctx);
    }
}

TEST_F(MenuTest, ScriptAnsweringAReportWithHideClosesTheMenu)
{
    ASSERT_EQ(OpenPopupMenu(ctx), 1);
    hideOnReport = 1;
    // Down alone would return 0. The hook sets the id to -1 during the report, and the menu takes
    // that as a request to close and returns 1.
    EXPECT_EQ(MenuKey(ctx, kDown), 1);
    EXPECT_FALSE(MenuIsOpen(ctx));
    EXPECT_EQ(MenuChosenId(ctx), -1);
}

TEST_F(MenuTest, ClosingPutsBackThePixelsUnderTheMenu)
{
    // Neighbouring pixels get different values, so a saved block put back one pixel off would fail
    // the comparison.
    for (int y = 0; y < 480; y++)
        for (int x = 0; x < 640; x++) SetPixel(ctx, x, y, (x * 7 + y * 13) & 0xffff);
    std::vector<uint16_t> before(ctx->graphics.framebuffer, ctx->graphics.framebuffer + 640 * 480);
    ASSERT_EQ(OpenMenu(ctx, 0, 30, 40, 0), 1);
    std::vector<uint16_t> shown(ctx->graphics.framebuffer, ctx->graphics.framebuffer + 640 * 480);
    // Proves that the menu drew something; without it the last comparison would also pass for a
    // menu that paints nothing.
    EXPECT_NE(shown, before);
    EXPECT_EQ(MenuKey(ctx, kEscape), 1);
    std::vector<uint16_t> after(ctx->graphics.framebuffer, ctx->graphics.framebuffer + 640 * 480);
    EXPECT_EQ(after, before);
}

TEST_F(MenuTest, QuitClosesTheMenuAndAsksForShutdown)
{
    ASSERT_EQ(OpenPopupMenu(ctx), 1);
    for (int i = 0; i < 4; i++) EXPECT_EQ(MenuKey(ctx, kDown), 0);
    // Four steps down lead from Home to Quit, whose result is 7 instead of the 1 of an ordinary
    // choice, so the caller can tell it apart.
    EXPECT_EQ(MenuKey(ctx, kEnter), 7);
    EXPECT_FALSE(MenuIsOpen(ctx));
}

TEST_F(MenuTest, LooksAsCommitted)
{
    struct Case {
        const char* id;
        const char* menu;
        int x, y, up;
        std::vector<int> keys;
        const char* reference;
    } cases[] = {
        {"default", "", -1, -1, 0, {kDown}, "forms/ref/menus_default.png"},
        {"submenu", "1,0,&Files,2,1,&Open,3,1,&Save as...,4,0,&Print,5,0,E&xit", 40, 300, 1, {kEnter},
         "forms/ref/menus_submenu.png"},
    };
    for (const Case& c : cases) {
        InstallDefaultMenu(ctx);
        Define(c.menu);
        // The whole screen is compared, so leftovers of the previous case outside the box would
        // count as differences.
        ClearScreen(ctx);
        ASSERT_EQ(OpenMenu(ctx, 0, c.x, c.y, c.up), 1) << c.id;
        for (int key : c.keys) MenuKey(ctx, key);
        EXPECT_EQ(CompareWithReference(ctx, c.reference, 0, 0, 640, 480), "") << c.id;
        CloseMenu(ctx);
    }
}

// RunScript stops inside showmenu, and "after" is printed once closing the menu resumes the
// script. The choice itself is not reported then: wait-choice lists 11 once, for Down, and the
// script gets the id from Enter. A cancel gives 0, not the highlighted id as it does without a
// waiting script.
TEST_F(MenuTest, ScriptWaitingForTheMenuResumesWithTheChoiceOrZero)
{
    struct Case {
        const char* id;
        const char* menu;
        std::vector<int> keys;
        int newPage;  // the page changes while the menu is open
        const char* output;
        int chosen;
        const char* reported;  // only highlight changes are reported while a script waits
    } cases[] = {
        {"wait-choice", "10,0,A,11,0,B", {kDown, kEnter}, 0, "before\nafter\n", 11, "11"},
        {"wait-cancel", "10,0,A,11,0,B", {kDown, kEscape}, 0, "before\nafter\n", 0, "11"},
        {"wait-press-out", "", {-1}, 0, "before\nafter\n", 0, ""},
        {"wait-new-page", "10,0,A", {kEnter}, 1, "before\n", 10, "10"},  // told to the new page
    };
    for (const Case& c : cases) {
        InitScript(ctx);
        InitMenus(ctx);
        // Set after InitMenus and before the script runs, so that reports made during the wait are
        // caught.
        ctx->page.menus.menu.notify = RecordReport;
        reports.clear();
        Define(c.menu);
        ASSERT_EQ(RunScript(ctx, "print \"before\"\nshowmenu(0, 10, 20, 0)\nprint \"after\"\n", RunMain), RunSuspended)
            << c.id;
        EXPECT_TRUE(MenuIsOpen(ctx)) << c.id;
        // The waiting script belongs to the old generation, so it is not resumed: "after" stays
        // unprinted and the choice 10 goes out as a report.
        if (c.newPage) ctx->page.pageGeneration++;
        // A negative key stands for a press in the bottom right corner, well away from a box
        // opened at 10, 20.
        for (int key : c.keys) key < 0 ? MenuPress(ctx, 639, 479) : MenuKey(ctx, key);
        EXPECT_FALSE(MenuIsOpen(ctx)) << c.id;
        EXPECT_EQ(std::string(ctx->script.printBuffer ? ctx->script.printBuffer : ""), c.output) << c.id;
        EXPECT_EQ(MenuChosenId(ctx), c.chosen) << c.id;
        EXPECT_EQ(Joined(reports), c.reported) << c.id;
        // The wait has to end even where the script is not resumed, or a later menu would still
        // count as awaited.
        EXPECT_EQ(ctx->page.menus.menu.menuWaiting, 0) << c.id;
        ShutdownScript(ctx);
    }
}

// The commands of the default menu go through the page loader.
class MenuCommandTest : public NavigationTest {
protected:
    void SetUp() override
    {
        Open("menu_commands", {{"config.ini", "?A?UID=a&PWD=&"}, {"p.htm", "Page P"}});
        InstallDefaultMenu(ctx);
        LogOn();
        // Loaded first, so that Back has an earlier page to return to after a link is followed.
        ASSERT_EQ(LoadPage(ctx, "?0"), 1);
    }
    // Opens the menu, moves down n entries and presses Enter.
    int Choose(int n)
    {
        // EXPECT and not ASSERT, because a fatal assertion cannot be used in a function that
        // returns a value.
        EXPECT_EQ(OpenPopupMenu(ctx), 1);
        for (int i = 0; i < n; i++) MenuKey(ctx, kDown);
        return MenuKey(ctx, kEnter);
    }
};

TEST_F(MenuCommandTest, HomeBackSyncAndAbout)
{
    ASSERT_EQ(FollowLink(ctx, "!p.htm"), 1);
    EXPECT_STREQ(CurrentHistoryEntry(ctx), "!p.htm");
    EXPECT_EQ(Choose(1), 1);  // Back
    EXPECT_STREQ(CurrentHistoryEntry(ctx), "?00");
    EXPECT_FALSE(MenuIsOpen(ctx));

    // Leaves the home page again; otherwise the check after Home would pass without any
    // navigation.
    ASSERT_EQ(FollowLink(ctx, "!p.htm"), 1);
    EXPECT_EQ(Choose(0), 1);  // Home
    EXPECT_STREQ(CurrentHistoryEntry(ctx), "?00");
    EXPECT_STREQ(ctx->page.currentPageUrl, "?00");

    // Boxes stack up, so the failed sync is checked as one more than the depth found here.
    int boxes = ctx->page.menus.box.depth;
    InstallSyncHooks(ctx);
    HttpConfigure(ctx, "127.0.0.1", "", "", 0, 1);   // a closed port: the logon cannot connect
    testing::internal::CaptureStdout();
    EXPECT_EQ(Choose(2), 1);  // Sync
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(ctx->page.menus.box.depth, boxes + 1);
    EXPECT_EQ(ctx->page.menus.box.lastText, "Unable to connect to server");
    EXPECT_FALSE(MenuIsOpen(ctx));

    EXPECT_EQ(Choose(3), 1);  // About: shown over the menu, which stays open
    EXPECT_EQ(ctx->page.menus.box.lastTitle, "Lumo Version 3.6");
    EXPECT_EQ(ctx->page.menus.box.lastText,
              "Runtime for hand-held database applications\nDesktop edition for X11");
    EXPECT_TRUE(MenuIsOpen(ctx));
}

}  // namespace

namespace {

// The menu reached through the input dispatch, as the event pump delivers keys and presses.
TEST_F(MenuCommandTest, F1OpensTheMenuThroughTheDispatchAndDownTwiceEnterRunsSync)
{
    InitMenus(ctx);
    EXPECT_EQ(DispatchKey(ctx, 1, 0, 0), 0);  // F1
    ASSERT_TRUE(MenuIsOpen(ctx));
    // A reference to the live state, so it also gives the position of the box after the later
    // reopenings.
    const PopupMenuState& m = ctx->page.menus.menu;
    EXPECT_EQ(m.x, 640 / 2 - m.width / 2 - 3);
    EXPECT_EQ(m.y, 480 / 2 - m.height / 2 - 3);
    EXPECT_EQ(DispatchKey(ctx, kDown, 0, 0), 0);
    EXPECT_EQ(DispatchKey(ctx, kDown, 0, 0), 0);
    InstallSyncHooks(ctx);
    HttpConfigure(ctx, "127.0.0.1", "", "", 0, 1);   // a closed port: the logon cannot connect
    testing::internal::CaptureStdout();
    EXPECT_EQ(DispatchKey(ctx, kEnter, 0, 0), 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "socket connect failed\nMessage: Unable to connect to server\n");
    EXPECT_FALSE(MenuIsOpen(ctx));

    EXPECT_EQ(DispatchKey(ctx, 1, 0, 0), 0);
    ASSERT_TRUE(MenuIsOpen(ctx));
    EXPECT_EQ(DispatchPointerDown(ctx, 5, 5), 1);  // outside the box: cancelled
    EXPECT_FALSE(MenuIsOpen(ctx));

    EXPECT_EQ(DispatchKey(ctx, 1, 0, 0), 0);
    // Row 4, counted from 0, is the fifth entry: with a font height of 12 the press lands at m.y +
    // 8 + 60 + 2 = m.y + 70.
    const int quitRow = m.y + 8 + 4 * (ctx->graphics.fontHeight + 3) + 2;
    EXPECT_EQ(DispatchPointerDown(ctx, m.x + 10, quitRow), 7);  // a press on Quit

    ASSERT_EQ(SetMenu(ctx, "1,0,A", 3, 0, ','), 1);  // a script menu: F1 does not open it
    DispatchKey(ctx, 1, 0, 0);
    EXPECT_FALSE(MenuIsOpen(ctx));
}

}  // namespace
