// The calendar popup: opening, keys, presses and the painter. Keys and presses change the state;
// PaintCalendar alone draws. The date never leaves the days of its month nor four-digit years.
#include "forms/calendar.h"

#include <algorithm>
#include <cstring>

#include "base/app_context.h"
#include "base/format_text.h"
#include "base/key_codes.h"
#include "forms/control.h"
#include "forms/control_events.h"
#include "forms/overlay_class.h"
#include "forms/picker_parts.h"
#include "forms/styles.h"
#include "forms/ui_texts.h"
#include "graphics/font.h"
#include "graphics/framebuffer.h"
#include "graphics/text.h"
#include "storage/date_time.h"

namespace {

// Style items.
constexpr int kBoxFill = 136, kBoxFrame = 137, kYearFill = 138, kYearText = 139, kMonthFill = 140,
              kMonthText = 141, kDayNameFill = 142, kDayNameText = 143, kButtonFace = 61, kButtonBorder = 64,
              kButtonLight = 65, kButtonDark = 66;
// The upper end keeps the year within the four digits that Deliver writes and the lower end keeps
// a result date above 0.
constexpr int kFirstYear = 1, kLastYear = 9999;

const char* const kMonthNames[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
const char* const kDayNames[7] = {"Su ", "Mo ", "Tu ", "We ", "Th ", "Fr ", "Sa "};

CalendarState& Cal(AppContext* ctx) { return ctx->page.calendar; }

// Keeps the date real: the year within four digits, the day within its month.
void Normalise(CalendarState& s)
{
    s.year = std::clamp(s.year, kFirstYear, kLastYear);
    s.month = std::clamp(s.month, 1, 12);
    // Must come after year and month, as the limit depends on both: day 31 moved to February 2023
    // becomes 28.
    s.day = std::clamp(s.day, 1, DaysInMonth(s.year, s.month));
}

// Decimal digits of text[from, from + count) within its length; a non-digit ends the number.
int DigitsAt(const char* text, int length, int from, int count)
{
    int v = 0;
    for (int i = from; i < from + count && i < length; i++) {
        if (text[i] < '0' || text[i] > '9') break;
        v = v * 10 + (text[i] - '0');
    }
    return v;
}

Control* Owner(AppContext* ctx)
{
    CalendarState& s = Cal(ctx);
    return s.byScript ? nullptr : PickerOwner(ctx, s.owner, s.ownerGeneration);
}

// Enter and OK end here. A script gets its answer in resultFlag and resultDate, a control gets the
// text and a change event.
int Deliver(AppContext* ctx)
{
    CalendarState& s = Cal(ctx);
    Normalise(s);
    // The overlay is closed before the event is raised, so a change handler runs with no calendar
    // open.
    ctx->interaction.overlayMode = kOverlayNone;
    SetFocusFrameMode(ctx, 1);
    if (s.byScript) {
        s.byScript = 0;
        s.resultFlag = 1;
        // One number as YYYYMMDD: 5 March 2024 becomes 20240305.
        s.resultDate = s.year * 10000 + s.month * 100 + s.day;
        return 1;
    }
    Control* c = Owner(ctx);
    // The date is dropped if the control is gone or has lost the focus since opening.
    if (!c || ctx->page.focusControl != c) return 1;
    char text[16];
    FormatText(text, "%04d%02d%02d", s.year, s.month, s.day);
    SetControlValueText(ctx, c, text);
    RaiseControlEvent(ctx, c, kEventChange);
    // The handler may also have replaced the page, so c is not used after the event.
    if (ctx->runtime.quitRequested || ctx->script.scriptError) return 0;
    return 1;
}

int Cancel(AppContext* ctx)
{
    CalendarState& s = Cal(ctx);
    ctx->interaction.overlayMode = kOverlayNone;
    SetFocusFrameMode(ctx, 1);
    // 0 cannot be mistaken for a date, since the smallest one, 1 January of year 1, is 10101.
    s.resultFlag = s.resultDate = 0;
    s.byScript = 0;
    return 1;
}

// Up and Down move by a whole row of years. The result may leave the valid range here; CalendarKey
// brings it back afterwards.
int YearKey(CalendarState& s, int key)
{
    switch (key) {
    case kKeyUp: s.year -= s.yearsPerRow; break;
    case kKeyDown: s.year += s.yearsPerRow; break;
    case kKeyLeft: s.year -= 1; break;
    case kKeyRight: s.year += 1; break;
    default: return 0;
    }
    return 1;
}

// Months stand in two rows of six, so Up and Down change by 6: September (9) goes up to March (3).
// Left and Right stop at January and December without changing the year.
int MonthKey(CalendarState& s, int key)
{
    switch (key) {
    case kKeyUp:
        if (s.month < 7) return 0;
        s.month -= 6;
        return 1;
    case kKeyDown:
        if (s.month > 6) return 0;
        s.month += 6;
        return 1;
    case kKeyLeft: s.month = std::max(s.month - 1, 1); return 1;
    case kKeyRight: s.month = std::min(s.month + 1, 12); return 1;
    default: return 0;
    }
}

int DayKey(CalendarState& s, int key)
{
    int days = DaysInMonth(s.year, s.month);
    switch (key) {
    case kKeyUp:
        if (s.day < 7) return 0;
        if (s.day >= 8) s.day -= 7;
        return 1;
    case kKeyDown:
        // A week further must still lie in the month: from 25 in a month of 31 days, 32 is too
        // far, so the day stays, yet the key counts as used.
        if (s.day + 7 <= days) s.day += 7;
        return 1;
    case kKeyLeft: s.day = std::max(s.day - 1, 1); return 1;
    case kKeyRight: s.day = std::min(s.day + 1, days); return 1;
    default: return 0;
    }
}

// Both edges belong to the row, so rows that touch share a pixel line. The loops in CalendarPress
// run from the top, which gives it to the upper row.
bool OnRow(int y, int rowY, int fh) { return y >= rowY && y <= rowY + fh; }

int OverlayKeyHandler(AppContext* ctx, int key, int, int) { return CalendarKey(ctx, key); }
void OverlayClose(AppContext* ctx) { Cancel(ctx); }

}  // namespace

// A month outside 1 to 12 counts as 31 days, which also keeps the table index in range. Century
// years are leap years when divisible by 400: 2000 has 29 days in February, 1900 has 28.
int DaysInMonth(int year, int month)
{
    static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12) return 31;
    bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : kDays[month - 1];
}

int OpenCalendar(AppContext* ctx, const char* dateText, int x, int y, int font, int byScript)
{
    if (!OverlayMayOpen(ctx)) return 0;
    CalendarState& s = Cal(ctx);
    // The focused part: 0 the years, 1 the months, 2 the days.
    s.focusPart = 2;
    s.font = font;
    // Selected before the metrics are read, because the whole layout below is in units of this
    // font's digit width and height.
    PickerFont scope(ctx, font);
    int zw = ctx->graphics.zeroWidth, fh = ctx->graphics.fontHeight;
    int sw = ctx->runtime.screenWidth, sh = ctx->runtime.screenHeight;
    s.width = 35 * zw;
    s.height = 32 * zw;
    s.left = x < 0 ? sw / 2 - s.width / 2 : x;
    s.top = y < 0 ? sh / 2 - s.height / 2 : y;
    // A small screen is filled from its corner, whatever position was passed.
    if (sw < 325 || sh <= 324) {
        s.left = s.top = 0;
        s.width = sw - 2;
        s.height = sh - 2;
    }
    // Rows are placed in line heights from the top: months at 4 and 5, day names at 6, up to six
    // weeks from 7 to 12, buttons at 14.
    s.headerY = s.top + fh;
    s.yearRowY = s.top + 2 * fh + fh / 2;
    s.monthRowsY = s.top + 4 * fh;
    s.dayGridY = s.top + 7 * fh;
    s.buttonRowY = s.top + 14 * fh;
    // The grid is 24 digit widths wide, enough for six months of 4 or seven days of 3, and centred
    // in the box. With a digit width of 8 and left at 0, the box is 280 wide and the grid runs
    // from 44 to 236.
    s.gridLeft = s.left + (s.width - 24 * zw) / 2;
    s.gridRight = s.left + (s.width + 24 * zw) / 2;
    s.buttonsX = s.gridLeft + 4 * zw;
    s.resultFlag = s.resultDate = 0;

    char today[16];
    const char* text = dateText ? dateText : "";
    // A null or empty text opens on today's date.
    if (!text[0]) {
        TodayText(today);
        text = today;
    }
    int length = (int)strnlen(text, 64);
    // Expects YYYYMMDD: "20240315" gives 2024, 3 and 15. Parts that are missing or start with a
    // non-digit read as 0 and get their defaults below.
    s.year = DigitsAt(text, length, 0, 4);
    s.month = DigitsAt(text, length, 4, 2);
    s.day = DigitsAt(text, length, 6, 2);
    // Done ahead of Normalise, which would clamp instead: month 13 becomes 1 here, not 12. A day
    // of 31 passes and is then cut to the length of its month.
    if (s.day < 1 || s.day > 31) s.day = 1;
    if (s.month < 1 || s.month > 12) s.month = 1;
    if (s.year < kFirstYear) s.year = 2002;
    Normalise(s);

    s.byScript = byScript ? 1 : 0;
    s.owner = byScript ? nullptr : ctx->page.focusControl;
    // Kept with the owner, so that a page change while the calendar is open can be noticed.
    s.ownerGeneration = ctx->page.pageGeneration;
    if (!byScript) ctx->interaction.overlayMode = kOverlayCalendar;
    return 1;
}

int CalendarKey(AppContext* ctx, int key)
{
    CalendarState& s = Cal(ctx);
    int used = 0;
    switch (key) {
    // Going back stops at the years, going forward wraps from the days to the years.
    case kKeyPreviousControl: s.focusPart = std::max(s.focusPart - 1, 0); return 1;
    case kKeyNextControl: s.focusPart = s.focusPart >= 2 ? 0 : s.focusPart + 1; return 1;
    case kKeyEnter: return Deliver(ctx);
    case kKeyEscape: return Cancel(ctx);
    default: break;
    }
    switch (s.focusPart) {
    case 0: used = YearKey(s, key); break;
    case 1: used = MonthKey(s, key); break;
    default: used = DayKey(s, key); break;
    }
    Normalise(s);  // a shorter month or a non-leap year takes the day back to its last day
    return used;
}

// Turns a point back into a date with the same offsets as PaintCalendar, so the two must change
// together. It also relies on firstDayX and the button widths that painting stores.
int CalendarPress(AppContext* ctx, int x, int y)
{
    CalendarState& s = Cal(ctx);
    PickerFont scope(ctx, s.font);
    // At least 1, because the cell widths derived from it are divisors below.
    int zw = std::max(ctx->graphics.zeroWidth, 1), fh = ctx->graphics.fontHeight;
    if (x < s.gridLeft || x > s.gridRight) return 0;
    if (OnRow(y, s.yearRowY, fh)) {
        // Cells are 3 digit widths wide and the current year stands at index yearsPerRow / 2, so
        // the distance from that cell is the change in years.
        s.year += (x - s.gridLeft) / (3 * zw) - s.yearsPerRow / 2;
        s.focusPart = 0;
        Normalise(s);
        return 1;
    }
    if (OnRow(y, s.headerY, fh)) {
        // The same x at which the painter starts the header text. With a digit width of 8, the
        // left arrow reacts from 10 pixels before it to 8 after, the right arrow from 58 to 72. A
        // press between them just focuses the years.
        int h = s.left + (s.width - 8 * zw) / 2;
        if (x >= h - 10 && x <= h + zw)
            s.year -= s.yearsPerRow;
        else if (x >= h + 6 * zw + 10 && x <= h + 9 * zw)
            s.year += s.yearsPerRow;
        s.focusPart = 0;
        Normalise(s);
        return 1;
    }
    if (x < s.gridLeft + 1) return 0;
    // Example with a digit width of 8, so cells of 32: a press 70 pixels into the second row gives
    // 70 / 32 + 1 = 3, plus 6, which is September.
    for (int row = 0; row < 2; row++) {
        if (!OnRow(y, s.monthRowsY + row * fh, fh)) continue;
        // The right-most pixels of a row still belong to its last month.
        s.month = std::min((x - s.gridLeft) / (4 * zw) + 1, 6) + 6 * row;
        s.focusPart = 1;
        Normalise(s);
        return 1;
    }
    int g = s.gridLeft + 10;
    for (int row = 0; row < 6; row++) {
        if (!OnRow(y, s.dayGridY + row * fh, fh)) continue;
        // The blank cells before the first day choose nothing.
        if (row == 0 && x < s.firstDayX) break;
        // Column pressed minus column of the 1st, plus a week per row. If the 1st is a Wednesday
        // (column 3), a press on Friday (column 5) in the second row gives 5 - 3 + 1 + 7 = 10.
        int day = (x - g) / (3 * zw) - (s.firstDayX - g) / (3 * zw) + 1 + 7 * row;
        // A press in the blank cells after the last day picks the last day.
        s.day = std::clamp(day, 1, DaysInMonth(s.year, s.month));
        s.focusPart = 2;
        return 1;
    }
    if (OnRow(y, s.buttonRowY, fh)) {
        // The buttons go through the key handler, so they act exactly like Enter and Escape.
        if (x > s.buttonsX && x < s.buttonsX + s.okWidth) return CalendarKey(ctx, kKeyEnter);
        int cancelX = s.buttonsX + 10 * zw;  // where the painter puts it
        if (x > cancelX && x < cancelX + s.cancelWidth) return CalendarKey(ctx, kKeyEscape);
    }
    return 1;
}

void PaintCalendar(AppContext* ctx)
{
    CalendarState& s = Cal(ctx);
    Normalise(s);
    PickerFont scope(ctx, s.font);
    const auto& items = ctx->page.styleItems;
    int zw = ctx->graphics.zeroWidth, fh = ctx->graphics.fontHeight;
    int previousColour = GetDrawColour(ctx);
    SetFocusFrameMode(ctx, 1);
    DrawRect(ctx, s.left, s.top, s.width, s.height, 1, 1, items[kBoxFrame], items[kBoxFill]);

    SetDrawColour(ctx, items[kYearText]);
    char text[96];
    FormatText(text, "\x1b  %4d  \x1a", s.year);  // the left and right arrow symbols around the year
    DrawText(ctx, s.left + (s.width - 8 * zw) / 2, s.headerY, text, 0, -1, 0);

    int g = s.gridLeft;
    char years[96] = {};
    int used = 0;
    // The current year lands at index yearsPerRow / 2, as CalendarPress assumes.
    for (int k = 0; k < s.yearsPerRow; k++) {
        int y = s.year - s.yearsPerRow / 2 + k;
        // Close to year 1 the row reaches below 0, where % gives a negative remainder. Adding 100
        // corrects it: -3 is shown as 97.
        used += FormatText(years + used, sizeof years - (size_t)used, "%02d\v", ((y % 100) + 100) % 100);
    }
    DrawRect(ctx, g + 12 * zw - 2, s.yearRowY, 2 * zw + 2, fh, 1, 1, items[kBoxFrame], items[kYearFill]);
    DrawText(ctx, g, s.yearRowY, years, 0, -1, 0);
    // The caret marks the focused part; the months and days below do the same when focusPart is
    // theirs.
    if (s.focusPart == 0) SetCaretRect(ctx, g + 12 * zw - 2, s.yearRowY, 2 * zw + 3, fh);

    SetDrawColour(ctx, items[kMonthText]);
    DrawRect(ctx, g, s.monthRowsY - 1, 24 * zw, 2 * fh, 1, 1, items[kBoxFrame], items[kMonthFill]);
    int zeroGlyph = GlyphWidth(ctx, '0', 0);
    for (int m = 1; m <= 12; m++) {
        int mx = g + 1 + ((m - 1) % 6) * 4 * zw, my = s.monthRowsY + ((m - 1) / 6) * fh;
        DrawText(ctx, mx, my, kMonthNames[m - 1], m == s.month ? kTextInverse : 0, -1, 0);
        if (m == s.month && s.focusPart == 1) SetCaretRect(ctx, mx - 2, my, 3 * zeroGlyph + 4, fh);
    }

    Control* owner = Owner(ctx);
    // The days take the owner's colours, or the date style when there is no owner.
    int dayBackground = owner ? owner->BG : items[kStyleDate + 1];
    int dayColour = owner ? owner->FG : items[kStyleDate];
    DrawRect(ctx, g, s.dayGridY - fh - 1, 24 * zw, fh, 1, 1, items[kBoxFrame], items[kDayNameFill]);
    // Six and a half lines high, because a month may touch six weeks: 31 days starting on a Friday
    // need 5 + 31 = 36 cells, more than five rows of 7.
    DrawRect(ctx, g, s.dayGridY - 1, 24 * zw, 15 * fh / 2 - fh, 1, 1, items[kBoxFrame], dayBackground);
    SetDrawColour(ctx, items[kDayNameText]);
    for (int i = 0; i < 7; i++) DrawText(ctx, g + 11 + i * 3 * zw, s.dayGridY - fh, kDayNames[i], 0, -1, 0);

    SetDrawColour(ctx, dayColour);
    int weekday = Weekday(s.year * 10000 + s.month * 100 + 1);
    // Stored for CalendarPress, which works out the pressed day from it. The weekday serves as the
    // column, with Sunday as 0 to match kDayNames.
    s.firstDayX = g + 11 + weekday * 3 * zw;
    int px = s.firstDayX, py = s.dayGridY;
    int days = DaysInMonth(s.year, s.month);
    for (int d = 1; d <= days; d++) {
        FormatText(text, "%02d", d);
        DrawText(ctx, px, py, text, d == s.day ? kTextInverse : 0, -1, 0);
        if (d == s.day && s.focusPart == 2) SetCaretRect(ctx, px - 1, py, 2 * zeroGlyph + 2, fh);
        px += 3 * zw;
        // After Saturday px has moved seven cells, to g + 11 + 21 * zw, which passes this limit
        // and starts the next week at the Sunday column.
        if (px >= g + 10 + 21 * zw) {
            px = g + 11;
            py += fh;
        }
    }

    SetDrawColour(ctx, items[kStyleButton]);
    int h = 0;
    // The width reported back is kept for the hit test, since it depends on the button's text.
    DrawButton(ctx, s.buttonsX, s.buttonRowY, UiText(ctx, 0), &s.okWidth, &h, items[kButtonFace],
               items[kButtonBorder], items[kButtonFace], 0, 0, 0, 0, items[kButtonLight], items[kButtonDark]);
    DrawButton(ctx, s.buttonsX + 10 * zw, s.buttonRowY, UiText(ctx, 3), &s.cancelWidth, &h, items[kButtonFace],
               items[kButtonBorder], items[kButtonFace], 0, 0, 0, 0, items[kButtonLight], items[kButtonDark]);
    SetDrawColour(ctx, previousColour);
    ctx->runtime.redrawRequest = 1;
}

// There is no release handler: a press acts at once, unlike in the calculator.
extern const OverlayClass calendarOverlay = {
    .name = "calendar",
    .mode = kOverlayCalendar,
    .key = OverlayKeyHandler,
    .press = CalendarPress,
    .paint = PaintCalendar,
    .close = OverlayClose,
};
