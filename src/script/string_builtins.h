// The string family of builtins (len, mid$, find, replace, split, format$, ...) and the text
// operations behind them, kept as plain functions so they can be tested without a script.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// find: position of what in s at or after start; with last 1 the last such position. A start
// below 0 counts as 0; a start beyond the length finds nothing. -1 when not found.
int32_t FindText(std::string_view s, std::string_view what, int32_t start, int last);
// Occurrences of find in s counted with overlaps ("aa" occurs twice in "aaa"), at most limit.
int32_t CountOverlapping(std::string_view s, std::string_view find, int32_t limit);
// Occurrences of find that a replacement scanning left to right replaces (no overlaps); 0 for an
// empty find.
int64_t CountReplacements(std::string_view s, std::string_view find);
// Writes s with those occurrences replaced by with, and a NUL, to out (room for the result and the
// NUL); returns the result's length. out may be s.data() when with is not longer than find.
size_t WriteReplaced(std::string_view s, std::string_view find, std::string_view with, char* out);
// Every occurrence of find replaced by with, scanning left to right and going on after each
// inserted text. Returns 0 (out untouched) when nothing was replaced or find is empty.
int ReplaceAll(std::string_view s, std::string_view find, std::string_view with, std::string* out);
// atol: leading blanks, a sign and decimal digits; "&H"/"&h" hexadecimal, "&B"/"&b" binary.
// Decimal values beyond 32 bits saturate.
int32_t TextToInteger(const char* text);
// format$: fmt selects a time, a date pattern, hexadecimal or a number pattern (see the .cpp).
void FormatValueText(const char* fmt, double n, char* out, int capacity);
// mid$ on a text of length bytes: the byte range [*from, *from + *count) to keep.
void MidRange(int32_t length, int32_t start, int32_t count, int32_t* from, int32_t* kept);

// Month and weekday names (1..12 and 0 Sunday .. 6 Saturday); short names are three letters.
const char* MonthName(int month, int longForm);
const char* WeekdayName(int day, int longForm);

// The family itself, StringBuiltins, is declared in script/builtins.h with the other families of
// this folder.
