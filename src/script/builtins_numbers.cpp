// Numeric builtins (int, round, the C library functions, bit operations, rand) and the date and
// time builtins (date, time, dateadd, datediff, chkdate, dayofweek, getticks, sleep).
#include "script/builtins_numbers.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "base/app_context.h"
#include "base/format_text.h"
#include "script/builtins.h"
#include "script/variables.h"
#include "storage/date_time.h"
#include "base/platform_services.h"

// Supplies the numeric, bit and date builtins to the script engine through one table,
// NumberBuiltins. A row ties a keyword id to a handler; the handler reads its arguments with
// GetLBasicParams, gives up with 0 when that reports a negative result, and otherwise computes the
// value or passes the work to a helper. Handlers shared by several rows tell them apart by the id
// they receive. The rounding, shift and date-check helpers are not static, so other code can apply
// the same rules as the script builtins.
double RoundHalfAway(double x) { return x > 0 ? std::trunc(x + 0.5) : std::trunc(x - 0.5); }

// The count is taken modulo 32, so 33 shifts by 1 and a negative count stays in range. The work is
// done unsigned because shifting into the sign of a signed int is not portable; 1 shifted by 31
// gives -2147483648.
int32_t ShiftLeft(int32_t a, int32_t n) { return (int32_t)((uint32_t)a << (n & 31)); }

// The count is masked as in ShiftLeft. The sign is kept, so -8 shifted by 1 gives -4.
int32_t ShiftRight(int32_t a, int32_t n) { return a >> (n & 31); }

int32_t IsValidDate(int32_t date)
{
    // Eleven characters for -2147483648 and the NUL fit in 16.
    char text[16];
    FormatText(text, "%d", date);
    // The length test turns away numbers whose decimal text is not eight characters long, whatever
    // IsValidDateText accepts: 240229 gives 0.
    return IsValidDateText(text) && strlen(text) == 8 ? 1 : 0;
}

// Numbers ------------------------------------------------------------------------------------

static int32_t BuiltinInt(AppContext* ctx, int)
{
    double x = 0;
    if (GetLBasicParams(ctx, "n", &x) < 0) return 0;
    return TruncateToInt(x);
}

// The float functions of one argument.
static double BuiltinMath(AppContext* ctx, int id)
{
    double x = 0;
    if (GetLBasicParams(ctx, "n", &x) < 0) return 0;
    // These ids must match the BuiltinMath rows of kDefs. An id without a case gives 0 and no
    // error.
    switch (id) {
    case 89: return RoundHalfAway(x);
    case 196: return std::fabs(x);
    case 195: return std::sqrt(x);
    case 65: return std::sin(x);
    case 23: return std::cos(x);
    case 197: return std::tan(x);
    case 198: return std::atan(x);
    case 28: return std::log(x);
    case 189: return std::log10(x);
    default: return 0;
    }
}

static double BuiltinPow(AppContext* ctx, int)
{
    double x = 0, y = 0;
    if (GetLBasicParams(ctx, "nn", &x, &y) < 0) return 0;
    return std::pow(x, y);
}

static int32_t BuiltinRand(AppContext*, int) { return RandomNumber(); }

// andb, orb, xorb, shl, shr.
static int32_t BuiltinBits(AppContext* ctx, int id)
{
    int32_t a = 0, b = 0;
    if (GetLBasicParams(ctx, "ii", &a, &b) < 0) return 0;
    switch (id) {
    case 251: return a & b;
    case 252: return a | b;
    case 253: return a ^ b;
    case 235: return ShiftLeft(a, b);
    case 236: return ShiftRight(a, b);
    default: return 0;
    }
}

static int32_t BuiltinNotb(AppContext* ctx, int)
{
    int32_t a = 0;
    if (GetLBasicParams(ctx, "i", &a) < 0) return 0;
    return ~a;
}

// Dates and times ----------------------------------------------------------------------------

static int32_t BuiltinDate(AppContext*, int id)
{
    char text[16];
    if (id == 21)
        TodayText(text);
    else
        NowText(text);
    // Leading zeros vanish in the number: a text of 093005 would become 93005.
    return (int32_t)atol(text);
}

static int32_t BuiltinDayOfWeek(AppContext* ctx, int)
{
    int32_t date = 0;
    if (GetLBasicParams(ctx, "i", &date) < 0) return 0;
    return Weekday(date);
}

// dateadd(d, n[, unit]) and datediff(d1, d2[, unit]).
static int32_t BuiltinDateArithmetic(AppContext* ctx, int id)
{
    int32_t a = 0, b = 0, unit = 0;
    // The blank in the signature divides the required from the optional arguments. Without a third
    // argument unit keeps its 0.
    if (GetLBasicParams(ctx, "ii i", &a, &b, &unit) < 0) return 0;
    return id == 98 ? DateAdd(a, b, unit) : DateDiff(a, b, unit);
}

static int32_t BuiltinChkDate(AppContext* ctx, int)
{
    int32_t date = 0;
    if (GetLBasicParams(ctx, "i", &date) < 0) return 0;
    return IsValidDate(date);
}

static int32_t BuiltinGetTicks(AppContext*, int) { return TickCount(); }

static int32_t BuiltinSleep(AppContext* ctx, int)
{
    int32_t ms = 0;
    if (GetLBasicParams(ctx, "i", &ms) < 0) return 0;
    SleepMs(ms);
    return 1;
}

// A row holds the keyword id and then slots for an integer, a floating and a string handler.
// Exactly one slot is filled here, and the handler's return type must fit it.
static const ScriptBuiltinDef kDefs[] = {
    {25, BuiltinInt, nullptr, nullptr},              // int
    {89, nullptr, BuiltinMath, nullptr},             // round
    {196, nullptr, BuiltinMath, nullptr},            // abs
    {195, nullptr, BuiltinMath, nullptr},            // sqrt
    {65, nullptr, BuiltinMath, nullptr},             // sin
    {23, nullptr, BuiltinMath, nullptr},             // cos
    {197, nullptr, BuiltinMath, nullptr},            // tan
    {198, nullptr, BuiltinMath, nullptr},            // atan
    {28, nullptr, BuiltinMath, nullptr},             // log
    {189, nullptr, BuiltinMath, nullptr},            // log10
    {200, nullptr, BuiltinPow, nullptr},             // pow
    {160, BuiltinRand, nullptr, nullptr},            // rand
    {251, BuiltinBits, nullptr, nullptr},            // andb
    {252, BuiltinBits, nullptr, nullptr},            // orb
    {253, BuiltinBits, nullptr, nullptr},            // xorb
    {235, BuiltinBits, nullptr, nullptr},            // shl
    {236, BuiltinBits, nullptr, nullptr},            // shr
    {254, BuiltinNotb, nullptr, nullptr},            // notb
    {21, BuiltinDate, nullptr, nullptr},             // date
    {22, BuiltinDate, nullptr, nullptr},             // time
    {99, BuiltinDayOfWeek, nullptr, nullptr},        // dayofweek
    {98, BuiltinDateArithmetic, nullptr, nullptr},   // dateadd
    {97, BuiltinDateArithmetic, nullptr, nullptr},   // datediff
    {164, BuiltinChkDate, nullptr, nullptr},         // chkdate
    {24, BuiltinGetTicks, nullptr, nullptr},         // getticks
    {217, BuiltinSleep, nullptr, nullptr},           // sleep
};

const ScriptBuiltinTable NumberBuiltins = {kDefs, (int)(sizeof kDefs / sizeof kDefs[0])};
