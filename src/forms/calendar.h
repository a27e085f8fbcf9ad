// The calendar popup: a row of years, the twelve months, the day grid of the month and the OK and
// Cancel buttons. It picks the date of a DATE field or answers a script's showdate.
#pragma once
#include <cstdint>

struct AppContext;
struct Control;
struct OverlayClass;

struct CalendarState {
    int32_t year = 2002, month = 11, day = 15;
    int32_t focusPart = 2;  // 0 year row, 1 month block, 2 day grid
    int32_t yearsPerRow = 8;
    int32_t font = 3;
    int32_t left = 0, top = 0, width = 0, height = 0;
    int32_t headerY = 0, yearRowY = 0, monthRowsY = 0, dayGridY = 0, buttonRowY = 0;
    int32_t gridLeft = 0, gridRight = 0, buttonsX = 0;
    int32_t firstDayX = 0;
    int32_t okWidth = 0, cancelWidth = 0;
    int32_t byScript = 0;
    int32_t resultFlag = 0, resultDate = 0;
    Control* owner = nullptr;  // the DATE field the date goes to (null for a script)
    uint32_t ownerGeneration = 0;
};

// Days of a month (1..12) of a year in the Gregorian calendar.
int DaysInMonth(int year, int month);

// Prepares the calendar for the date text (yyyymmdd; empty: today) at x, y (below 0: centred) in
// the font slot. For a field (byScript 0) the focused control receives the date and the overlay
// opens at once; a script opens it with RunOverlayModal. 0 when an overlay or a box is open.
int OpenCalendar(AppContext* ctx, const char* dateText, int x, int y, int font, int byScript);
void PaintCalendar(AppContext* ctx);
// 1 when the key was used (the form is then repainted), else 0.
int CalendarKey(AppContext* ctx, int key);
// 1 when the press changed the calendar or closed it, else 0.
int CalendarPress(AppContext* ctx, int x, int y);

extern const OverlayClass calendarOverlay;
