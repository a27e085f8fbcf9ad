// Builtins on numbers and dates: arithmetic and bit functions, the clock, calendar dates and the
// date picker.
#include "script/builtins.h"
#include "script/keyword_table.h"

// Rows are added here as the builtins are written; each leaves the list below.
static const uint16_t kToCome[] = {
    KwAbs, KwAndB, KwAtan, KwAtof, KwChkDate, KwCos, KwDate, KwDateSuccess, KwDateAdd, KwDateDiff,
    KwDateVal, KwDayOfWeek, KwGetTicks, KwInt, KwLog, KwLog10, KwNotB, KwOrB, KwPow, KwRand, KwRound,
    KwShl, KwShowDate, KwShr, KwSin, KwSleep, KwSqrt, KwTan, KwTime, KwXorB,
};

const ScriptBuiltinFamily NumberDateBuiltins = {"numbers and dates", {}, kToCome};
