// The calendar popup: opening at a date text, keys in each part, presses on each row, the DATE
// field it fills, the showdate builtins and its look.
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "forms/calendar.h"
#include "forms/message_box.h"
#include "forms/picker_fixture.h"
#include "forms/paint.h"
#include "forms/picker_builtins.h"
#include "interaction/dispatch.h"
#include "script/interpreter.h"
#include "script/variables.h"
#include "storage/date_time.h"
#include "support/test_context.h"

namespace {

// Checks how the calendar popup turns text, keys and presses into a date, and how that date
// reaches a DATE field or a script. The state holds year, month, day and the focused part (0 year,
// 1 month, 2 day), and Date() packs the first three into one number for comparison. Open() paints
// after opening, since a press on a day depends on a position the painter stores. The key cases
// each start afresh, while the press cases carry the date from one press to the next.
constexpr int kEnter = 13, kEscape = 15, kLeft = 20, kRight = 21, kUp = 23, kDown = 24, kPrevPart = 29,
              kNextPart = 30;

class CalendarTest : public PickerTest {
protected:
    CalendarState& Cal() { return ctx->page.calendar; }
    void Open(const char* text, int x = -1, int y = -1)
    {
        // Cleared because the previous case of a table leaves the popup open.
        ctx->interaction.overlayMode = kOverlayNone;
        ASSERT_EQ(1, OpenCalendar(ctx.get(), text, x, y, 3, 1));
        ctx->interaction.overlayMode = kOverlayCalendar;
        PaintPage(ctx.get());  // the painter places the first day, as the press handler needs
    }
    // Packs as yyyymmdd, so 29 February 2024 gives 20240229. Leading zeros vanish: 1 January of
    // year 1 is 10101.
    int Date() { return Cal().year * 10000 + Cal().month * 100 + Cal().day; }
};

TEST_F(CalendarTest, OpeningReadsTheTextWithinItsBounds)
{
    char today[16];
    // An empty text opens on the current day, so its expected date is worked out at run time.
    TodayText(today);
    struct Case {
        const char* id;
        const char* text;
        int date;
    };
    // The parts are judged separately: day 99 becomes 1, and month 13 becomes 1 while day 05
    // stays. Day 31 is a possible day but too late for February 2023, so it is cut to 28 rather
    // than reset to 1. Five characters hold no whole month, so the year alone counts.
    const Case cases[] = {
        {"leap-day", "20240229", 20240229},
        {"empty-is-today", "", std::atoi(today)},
        {"year-only", "2024", 20240101},
        {"five-chars", "20241", 20240101},
        {"bad-day", "20240299", 20240201},
        {"bad-month", "20241305", 20240105},
        {"day-beyond-month", "20230231", 20230228},
        {"not-digits", "abcd", 20020101},
    };
    for (const Case& c : cases) {
        Open(c.text);
        EXPECT_EQ(c.date, Date()) << c.id;
        EXPECT_EQ(2, Cal().focusPart) << c.id;
    }
}

TEST_F(CalendarTest, KeysInEachPart)
{
    struct Case {
        const char* id;
        const char* start;
        std::vector<int> keys;
        int used;  // result of the last key
        int date;
        int part;
    };
    // A result of 1 does not mean that the date moved: Up on day 7 gives 1 and stays, while on day
    // 3 it gives 0. Up goes back 7 days or 8 years, and Down goes on 6 months. A day cut for a
    // shorter month is not restored: 31 January, 29 February, 29 March. Years stop at 1 and 9999.
    const Case cases[] = {
        {"right-at-month-end", "20240229", {kRight}, 1, 20240229, 2},
        {"down-past-month-end", "20240229", {kDown}, 1, 20240229, 2},
        {"day-up", "20240215", {kUp}, 1, 20240208, 2},
        {"day-up-from-7", "20240207", {kUp}, 1, 20240207, 2},
        {"day-up-below-7", "20240203", {kUp}, 0, 20240203, 2},
        {"day-left-at-1", "20240201", {kLeft}, 1, 20240201, 2},
        {"jan-31-next-month-twice", "20240131", {kPrevPart, kRight, kRight}, 1, 20240329, 1},
        {"month-up-in-first-half", "20240315", {kPrevPart, kUp}, 0, 20240315, 1},
        {"month-down", "20240315", {kPrevPart, kDown}, 1, 20240915, 1},
        {"month-down-clamps-day", "20240531", {kPrevPart, kDown}, 1, 20241130, 1},
        {"month-right-at-dec", "20241215", {kPrevPart, kRight}, 1, 20241215, 1},
        {"year-up", "20240229", {kNextPart, kUp}, 1, 20160229, 0},
        {"year-right-leaves-leap", "20240229", {kNextPart, kRight}, 1, 20250228, 0},
        {"year-stays-4-digits", "99980101", {kNextPart, kDown}, 1, 99990101, 0},
        {"year-stays-positive", "00030101", {kNextPart, kUp}, 1, 10101, 0},
        {"parts-wrap", "20240101", {kNextPart, kPrevPart, kPrevPart, kPrevPart}, 1, 20240101, 0},
        {"other-key", "20240101", {'x'}, 0, 20240101, 2},
    };
    for (const Case& c : cases) {
        Open(c.start);
        // The last key's result is the one kept; -1 matches neither answer, so a case without keys
        // would fail.
        int used = -1;
        for (int k : c.keys) used = CalendarKey(ctx.get(), k);
        EXPECT_EQ(c.used, used) << c.id;
        EXPECT_EQ(c.date, Date()) << c.id;
        EXPECT_EQ(c.part, Cal().focusPart) << c.id;
        EXPECT_EQ(kOverlayCalendar, ctx->interaction.overlayMode) << c.id;
    }
}

TEST_F(CalendarTest, PressesOnEachRow)
{
    Open("20240515");
    // A reference to the live state, so focusPart, firstDayX and the result fields are read as
    // they stand after a press.
    const CalendarState& s = Cal();
    int zw = ctx->graphics.zeroWidth, fh = ctx->graphics.fontHeight;
    struct Case {
        const char* id;
        int x, y;
        int date;
        int part;
    };
    // The presses build on one another: the third year cell turns 2024 into 2022, the header goes
    // back eight years to 2014, and the months follow with day 15 kept. Month cells are 4
    // zero-widths wide, six to a row. gridRight itself still belongs to the sixth cell, so the
    // first row gives June, not July; one pixel further nothing changes.
    const Case cases[] = {
        {"third-year", s.gridLeft + 2 * 3 * zw + 1, s.yearRowY + 1, 20220515, 0},
        {"header-back", s.left + (s.width - 8 * zw) / 2, s.headerY + 1, 20140515, 0},
        {"first-row-month", s.gridLeft + 2 * 4 * zw + 1, s.monthRowsY + 1, 20140315, 1},
        {"second-row-month", s.gridLeft + 1, s.monthRowsY + fh + 1, 20140715, 1},
        {"right-edge-stays-in-row", s.gridRight, s.monthRowsY + 1, 20140615, 1},
        {"right-edge-second-row", s.gridRight, s.monthRowsY + fh + 1, 20141215, 1},
        {"outside", s.gridRight + 1, s.monthRowsY + 1, 20141215, 1},
    };
    for (const Case& c : cases) {
        CalendarPress(ctx.get(), c.x, c.y);
        EXPECT_EQ(c.date, Date()) << c.id;
        EXPECT_EQ(c.part, s.focusPart) << c.id;
    }
    // A day: the first of the month, then the same column a row lower; never past the month's end.
    PaintPage(ctx.get());
    // The date has moved from May 2024 to December 2014, which starts on another weekday. Without
    // a fresh paint firstDayX would still mark the column of the old month.
    CalendarPress(ctx.get(), s.firstDayX + 1, s.dayGridY + 1);
    EXPECT_EQ(20141201, Date());
    CalendarPress(ctx.get(), s.firstDayX + 1, s.dayGridY + fh + 1);
    EXPECT_EQ(20141208, Date());
    // The last column of the sixth row lies past the 31st. The check sets an upper bound alone, so
    // the OK press below is compared with Date() and not with a fixed date.
    CalendarPress(ctx.get(), s.gridLeft + 11 + 6 * 3 * zw, s.dayGridY + 5 * fh + 1);
    EXPECT_LE(Cal().day, 31);
    // OK delivers, Cancel does not.
    CalendarPress(ctx.get(), s.buttonsX + 2, s.buttonRowY + 2);
    EXPECT_EQ(kOverlayNone, ctx->interaction.overlayMode);
    EXPECT_EQ(1, s.resultFlag);
    EXPECT_EQ(Date(), s.resultDate);
    Open("20240515");
    // Cancel begins 10 zero-widths after buttonsX and is pressed two pixels inside its right edge.
    // It must leave 0 in both result fields, so the date delivered by the earlier OK does not
    // linger.
    CalendarPress(ctx.get(), s.buttonsX + 10 * zw + s.cancelWidth - 2, s.buttonRowY + 2);
    EXPECT_EQ(kOverlayNone, ctx->interaction.overlayMode);
    EXPECT_EQ(0, s.resultFlag);
    EXPECT_EQ(0, s.resultDate);
}

TEST_F(CalendarTest, LayoutCentresOrFillsASmallScreen)
{
    Open("20240101");
    int zw = ctx->graphics.zeroWidth;
    EXPECT_EQ(35 * zw, Cal().width);
    EXPECT_EQ(320 - 35 * zw / 2, Cal().left);
    TestContext small = CreateTestContext(320, 240);
    InstallBuiltinFonts(small.get());
    // As with the calculator, the requested corner is given up on a small screen and the popup
    // starts at 0, 0.
    ASSERT_EQ(1, OpenCalendar(small.get(), "20240101", 40, 40, 3, 1));
    const CalendarState& s = small->page.calendar;
    EXPECT_EQ(0, s.left);
    EXPECT_EQ(0, s.top);
    EXPECT_EQ(318, s.width);
    EXPECT_EQ(238, s.height);
}

TEST_F(CalendarTest, DateFieldTakesTheChosenDate)
{
    ASSERT_EQ(kBuildDone, Build("<DATE NAME='due' VALUE='20240131'><TEXT NAME='next'>"));
    Control* due = Nth(0);
    ctx->page.focusControl = due;
    DispatchKey(ctx.get(), kEnter, 0, 0);
    ASSERT_EQ(kOverlayCalendar, ctx->interaction.overlayMode);
    // One month on from 31 January lands on 29 February, as 2024 is a leap year. The keys go
    // through dispatch, so this also shows that an open popup receives them.
    for (int k : {kPrevPart, kRight, kEnter}) DispatchKey(ctx.get(), k, 0, 0);
    EXPECT_EQ(kOverlayNone, ctx->interaction.overlayMode);
    EXPECT_STREQ("20240229", due->Value);
    // Escape keeps the value.
    DispatchKey(ctx.get(), kEnter, 0, 0);
    for (int k : {kLeft, kEscape}) DispatchKey(ctx.get(), k, 0, 0);
    EXPECT_EQ(kOverlayNone, ctx->interaction.overlayMode);
    EXPECT_STREQ("20240229", due->Value);
}

TEST_F(CalendarTest, ShowDateWaitsAndLeavesItsResult)
{
    struct Case {
        const char* id;
        const char* call;
        std::deque<int> keys;
        int success;
        int date;
    };
    // A start of 0 opens on 1 January 2000, unlike an empty text, which opens on today. Cancelling
    // gives date 0, not the start date, whereas calcval() falls back to its start value.
    const Case cases[] = {
        {"ok", "r = showdate(20240131)", {kLeft, kEnter}, 1, 20240130},
        {"early-date", "r = showdate(0, 10, 10, 4)", {kEnter}, 1, 20000101},
        {"cancel", "r = showdate(20240131)", {kRight, kEscape}, 0, 0},
    };
    for (const Case& c : cases) {
        // The getters run after showdate() has returned, so the result has to outlive the popup.
        std::string script = std::string(c.call) + "\nd = dateval()\ns = datesuccess()\n";
        ASSERT_EQ(RunCompleted, Run(script, c.keys)) << c.id << ctx->script.shownError;
        EXPECT_EQ(c.success, Number("r")) << c.id;
        EXPECT_EQ(c.success, Number("s")) << c.id;
        EXPECT_EQ(c.date, Number("d")) << c.id;
        EXPECT_EQ(kOverlayNone, ctx->interaction.overlayMode) << c.id;
    }
}

TEST_F(CalendarTest, LooksAsDrawn)
{
    ASSERT_EQ(kBuildDone, Build("<DATE NAME='due' VALUE='20240515'>"));
    ctx->page.focusControl = Nth(0);
    DispatchKey(ctx.get(), kEnter, 0, 0);
    const CalendarState& s = Cal();
    // One pixel is added to both sizes, so the column at left + width and the row at top + height
    // are compared as well.
    EXPECT_EQ("", CompareWithReference(ctx.get(), "forms/ref/calendar.png", s.left, s.top, s.width + 1, s.height + 1));
}

}  // namespace
