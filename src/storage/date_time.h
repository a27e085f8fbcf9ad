// Dates as integers yyyymmdd, times as hhmmss, the millisecond tick counter and sleeping.
#pragma once
#include <cstddef>
#include <cstdint>

// Today's local date "yyyymmdd" / the local time "hhmmss" (capacity at least 9 / 7 bytes).
void TodayText(char* buffer, size_t capacity);
void NowText(char* buffer, size_t capacity);
template <size_t N>
void TodayText(char (&buffer)[N]) { TodayText(buffer, N); }
template <size_t N>
void NowText(char (&buffer)[N]) { NowText(buffer, N); }

// b minus a in days (unit 0), months (1) or years (2); 0 for another unit.
int32_t DateDiff(int32_t a, int32_t b, int unit);
// The date moved by n days (0), months (1) or years (2); by months or years the day number is
// kept unless the new month is shorter, then it becomes the month's last day. Another unit
// returns the date unchanged.
int32_t DateAdd(int32_t date, int32_t n, int unit);
// 0 Sunday .. 6 Saturday. Days and months out of range count on, as a calendar does (20240132 is
// 20240201).
int Weekday(int32_t date);
// 1 when the first eight characters are the digits of a valid date yyyymmdd.
int IsValidDateText(const char* text);

int32_t TickCount();   // milliseconds from an arbitrary start
void SleepMs(int32_t milliseconds);
