// Numeric builtins (int, round, the C library functions, bit operations, rand) and the date and
// time builtins (date, time, dateadd, datediff, chkdate, dayofweek, getticks, sleep).
#include "script/number_builtins.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "base/app_context.h"
#include "base/format_text.h"
#include "graphics/screen_refresh.h"
#include "script/builtins.h"
#include "script/keyword_table.h"
#include "script/variables.h"
#include "storage/date_time.h"
#include "base/platform_services.h"

// Computes the numeric, bit, date and time builtins. kRows ties a keyword id to a signature and a
// handler; a handler with parameters reads them by that signature through GetLBasicParams and
// returns 0 when this fails. Where several ids share a handler, row.id picks the operation. The
// functions at the top hold arithmetic that the handlers call; the first moves the value half a
// unit away from zero before cutting, so 2.5 gives 3 and -2.5 gives -3.
double RoundHalfAway(double x) { return x > 0 ? std::trunc(x + 0.5) : std::trunc(x - 0.5); }

// The shift is done unsigned, so bits may pass through the sign position without signed overflow.
// The mask keeps the count within 0 to 31: a count of 33 shifts by 1, and 32 leaves the value as
// it is.
int32_t ShiftLeft(int32_t a, int32_t n) { return (int32_t)((uint32_t)a << (n & 31)); }

// Works on the signed value, so -8 shifted by 1 gives -4.
int32_t ShiftRight(int32_t a, int32_t n) { return a >> (n & 31); }

// The number is checked as text and must have exactly eight characters: 9991231 has seven and
// gives 0, while 20240229 passes the length test and depends on IsValidDateText.
int32_t IsValidDate(int32_t date)
{
    char text[16];
    FormatText(text, "%d", date);
    return IsValidDateText(text) && strlen(text) == 8 ? 1 : 0;
}

// Numbers ------------------------------------------------------------------------------------

static int32_t BuiltinInt(AppContext* ctx, const ScriptBuiltinRow& row)
{
    double x = 0;
    // The letter n fills a double and i an int32_t, so the type of the variable passed must change
    // together with the row's signature.
    if (GetLBasicParams(ctx, row.signature, &x) < 0) return 0;
    return TruncateToInt(x);
}

// The float functions of one argument.
static double BuiltinMath(AppContext* ctx, const ScriptBuiltinRow& row)
{
    double x = 0;
    if (GetLBasicParams(ctx, row.signature, &x) < 0) return 0;
    // Results of the C library come back unchanged: angles are in radians, and the square root of
    // a negative number is NaN.
    switch (row.id) {
    case KwRound: return RoundHalfAway(x);
    case KwAbs: return std::fabs(x);
    case KwSqrt: return std::sqrt(x);
    case KwSin: return std::sin(x);
    case KwCos: return std::cos(x);
    case KwTan: return std::tan(x);
    case KwAtan: return std::atan(x);
    case KwLog: return std::log(x);
    case KwLog10: return std::log10(x);
    default: return 0;
    }
}

static double BuiltinPow(AppContext* ctx, const ScriptBuiltinRow& row)
{
    double x = 0, y = 0;
    if (GetLBasicParams(ctx, row.signature, &x, &y) < 0) return 0;
    return std::pow(x, y);
}

static int32_t BuiltinRand(AppContext*, const ScriptBuiltinRow&) { return RandomNumber(); }

// andb, orb, xorb, shl, shr.
static int32_t BuiltinBits(AppContext* ctx, const ScriptBuiltinRow& row)
{
    int32_t a = 0, b = 0;
    if (GetLBasicParams(ctx, row.signature, &a, &b) < 0) return 0;
    switch (row.id) {
    case KwAndB: return a & b;
    case KwOrB: return a | b;
    case KwXorB: return a ^ b;
    case KwShl: return ShiftLeft(a, b);
    case KwShr: return ShiftRight(a, b);
    default: return 0;
    }
}

static int32_t BuiltinNotb(AppContext* ctx, const ScriptBuiltinRow& row)
{
    int32_t a = 0;
    if (GetLBasicParams(ctx, row.signature, &a) < 0) return 0;
    // Flips all 32 bits, so 5 gives -6.
    return ~a;
}

// Dates and times ----------------------------------------------------------------------------

static int32_t BuiltinDate(AppContext*, const ScriptBuiltinRow& row)
{
    char text[16];
    if (row.id == KwDate)
        TodayText(text);
    else
        NowText(text);
    // Leading zeros are lost in the number: a text of 090500 becomes 90500.
    return (int32_t)atol(text);
}

static int32_t BuiltinDayOfWeek(AppContext* ctx, const ScriptBuiltinRow& row)
{
    int32_t date = 0;
    if (GetLBasicParams(ctx, row.signature, &date) < 0) return 0;
    return Weekday(date);
}

// dateadd(d, n[, unit]) and datediff(d1, d2[, unit]).
static int32_t BuiltinDateArithmetic(AppContext* ctx, const ScriptBuiltinRow& row)
{
    // The unit is optional and keeps this 0 when the script leaves it out.
    int32_t a = 0, b = 0, unit = 0;
    if (GetLBasicParams(ctx, row.signature, &a, &b, &unit) < 0) return 0;
    return row.id == KwDateAdd ? DateAdd(a, b, unit) : DateDiff(a, b, unit);
}

static int32_t BuiltinChkDate(AppContext* ctx, const ScriptBuiltinRow& row)
{
    int32_t date = 0;
    if (GetLBasicParams(ctx, row.signature, &date) < 0) return 0;
    return IsValidDate(date);
}

static int32_t BuiltinGetTicks(AppContext*, const ScriptBuiltinRow&) { return TickCount(); }

static int32_t BuiltinSleep(AppContext* ctx, const ScriptBuiltinRow& row)
{
    int32_t ms = 0;
    if (GetLBasicParams(ctx, row.signature, &ms) < 0) return 0;
    PresentNow(ctx);  // what the script drew so far is shown before the pause
    // An installed hook replaces the system pause entirely; the script gets 1 either way.
    if (ctx->script.hooks.sleepMs)
        ctx->script.hooks.sleepMs(ctx, ms);
    else
        SleepMs(ms);
    return 1;
}

// The blank in a signature separates required from optional parameters, as in "ii i". Rows with a
// null signature have handlers that read no arguments. The expression resolver recognises this
// family by a row's address lying inside this table, so rows must be used in place, not copied.
static const ScriptBuiltinRow kRows[] = {
    {KwInt, "n", BuiltinInt},
    {KwRound, "n", BuiltinMath},
    {KwAbs, "n", BuiltinMath},
    {KwSqrt, "n", BuiltinMath},
    {KwSin, "n", BuiltinMath},
    {KwCos, "n", BuiltinMath},
    {KwTan, "n", BuiltinMath},
    {KwAtan, "n", BuiltinMath},
    {KwLog, "n", BuiltinMath},
    {KwLog10, "n", BuiltinMath},
    {KwPow, "nn", BuiltinPow},
    {KwRand, nullptr, BuiltinRand},
    {KwAndB, "ii", BuiltinBits},
    {KwOrB, "ii", BuiltinBits},
    {KwXorB, "ii", BuiltinBits},
    {KwShl, "ii", BuiltinBits},
    {KwShr, "ii", BuiltinBits},
    {KwNotB, "i", BuiltinNotb},
    {KwDate, nullptr, BuiltinDate},
    {KwTime, nullptr, BuiltinDate},
    {KwDayOfWeek, "i", BuiltinDayOfWeek},
    {KwDateAdd, "ii i", BuiltinDateArithmetic},
    {KwDateDiff, "ii i", BuiltinDateArithmetic},
    {KwChkDate, "i", BuiltinChkDate},
    {KwGetTicks, nullptr, BuiltinGetTicks},
    {KwSleep, "i", BuiltinSleep},
};

const ScriptBuiltinFamily NumberDateBuiltins = {"numbers and dates", kRows};
