// Calendar arithmetic on yyyymmdd integers. Day counts use the proleptic Gregorian calendar
// directly, which equals converting local midnights with daylight saving off and is independent
// of the time zone.
#include "storage/date_time.h"

#include <sys/times.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

#include "base/format_text.h"

namespace {

// Rounds toward minus infinity where plain C++ division truncates toward zero: FloorDiv(-1, 12) is
// -1, so the month before January lands in the previous year. b must not be zero.
int64_t FloorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

// Days since 1970-01-01 of the first day of month m (1..12) of year y.
int64_t DaysFromCivil(int64_t y, int64_t m, int64_t d)
{
    // Years are counted from March, which puts the leap day last; January and February therefore
    // belong to the year before.
    y -= m <= 2;
    int64_t era = FloorDiv(y, 400);
    int64_t yoe = y - era * 400;
    // With March as month 0, (153 * month + 2) / 5 gives the days before that month: 0 for March,
    // 31 for April, 61 for May.
    int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 400 Gregorian years hold 146097 days, and 719468 days lie between 0000-03-01 and 1970-01-01.
    return era * 146097 + doe - 719468;
}

void CivilFromDays(int64_t z, int64_t* y, int64_t* m, int64_t* d)
{
    z += 719468;
    int64_t era = FloorDiv(z, 146097);
    int64_t doe = z - era * 146097;
    // Takes the leap days out before dividing by 365. The last day of an era, 146096, becomes
    // 145999 and so year 399, not 400.
    int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    int64_t mp = (5 * doy + 2) / 153;
    *d = doy - (153 * mp + 2) / 5 + 1;
    *m = mp < 10 ? mp + 3 : mp - 9;
    *y = yoe + era * 400 + (*m <= 2);
}

// Day number of a yyyymmdd date; months and days out of range carry on.
int64_t DayNumber(int32_t date)
{
    int64_t y = date / 10000, m = (date / 100) % 100, d = date % 100;
    int64_t m0 = m - 1;
    y += FloorDiv(m0, 12);
    m0 -= FloorDiv(m0, 12) * 12;
    // Adding the day last lets it run over: 20230230 counts as 2 March 2023, and day 0 as the last
    // day of the month before.
    return DaysFromCivil(y, m0 + 1, 1) + d - 1;
}

int32_t DateOfDay(int64_t days)
{
    int64_t y, m, d;
    CivilFromDays(days, &y, &m, &d);
    return (int32_t)(y * 10000 + m * 100 + d);
}

void LocalNow(std::tm* out)
{
    std::time_t now = std::time(nullptr);
    localtime_r(&now, out);
}

}  // namespace

void TodayText(char* buffer, size_t capacity)
{
    std::tm t;
    LocalNow(&t);
    FormatText(buffer, capacity, "%04d%02d%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday);
}

void NowText(char* buffer, size_t capacity)
{
    std::tm t;
    LocalNow(&t);
    FormatText(buffer, capacity, "%02d%02d%02d", t.tm_hour, t.tm_min, t.tm_sec);
}

int32_t DateDiff(int32_t a, int32_t b, int unit)
{
    switch (unit) {
        case 0: return (int32_t)(DayNumber(b) - DayNumber(a));
        // Days are ignored: from 20240131 to 20240201 is one month.
        case 1: return ((b / 100) % 100 - (a / 100) % 100) + 12 * (b / 10000 - a / 10000);
        case 2: return b / 10000 - a / 10000;
        default: return 0;
    }
}

int32_t DateAdd(int32_t date, int32_t n, int unit)
{
    int64_t y = date / 10000, m = (date / 100) % 100, d = date % 100;
    switch (unit) {
        case 0: return DateOfDay(DayNumber(date) + n);
        case 1: {
            int64_t m0 = m - 1 + n;
            y += FloorDiv(m0, 12);
            m = m0 - FloorDiv(m0, 12) * 12 + 1;
            // The day is kept as it was: 20240131 plus one month gives 20240231, which DayNumber
            // reads as 2 March.
            return (int32_t)(y * 10000 + m * 100 + d);
        }
        case 2: return (int32_t)((y + n) * 10000 + m * 100 + d);
        default: return date;
    }
}

int Weekday(int32_t date)
{
    int64_t days = DayNumber(date);  // 1970-01-01 was a Thursday
    // Sunday is 0. The second modulo keeps days before 1970 in range: day -5 gives -1, then 6, a
    // Saturday.
    return (int)(((days + 4) % 7 + 7) % 7);
}

int IsValidDateText(const char* text)
{
    if (!text) return 0;
    int digits[8];
    for (int i = 0; i < 8; i++) {
        if (text[i] < '0' || text[i] > '9') return 0;  // also ends at a text shorter than 8
        digits[i] = text[i] - '0';
    }
    int year = digits[0] * 1000 + digits[1] * 100 + digits[2] * 10 + digits[3];
    int month = digits[4] * 10 + digits[5];
    int day = digits[6] * 10 + digits[7];
    static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12) return 0;
    bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    int length = kDays[month - 1] + (month == 2 && leap ? 1 : 0);
    // Characters after the eighth are not looked at.
    return day >= 1 && day <= length ? 1 : 0;
}

int32_t TickCount()
{
    struct tms unused;
    int64_t ticks = (int64_t)times(&unused);
    long perSecond = sysconf(_SC_CLK_TCK);
    if (perSecond <= 0) perSecond = 100;
    // Milliseconds from an arbitrary start, cut to 32 bits; the value wraps and can be negative,
    // so only differences mean anything.
    return (int32_t)(uint32_t)(uint64_t)(ticks * 1000 / perSecond);
}

void SleepMs(int32_t milliseconds)
{
    if (milliseconds <= 0) return;
    struct timespec span = {milliseconds / 1000, (long)(milliseconds % 1000) * 1000000L};
    // When a signal interrupts the sleep, nanosleep stores the remaining time in span, so the loop
    // sleeps only the rest.
    while (nanosleep(&span, &span) != 0 && errno == EINTR) {
    }
}
