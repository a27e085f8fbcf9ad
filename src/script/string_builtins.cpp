// Builtins on strings: lengths, pieces, case, trimming, searching and replacing, splitting, formatting.
#include "script/builtins.h"
#include "script/keyword_table.h"

// Rows are added here as the builtins are written; each leaves the list below.
static const uint16_t kToCome[] = {
    KwAsc, KwAtol, KwChr, KwFind, KwFormat, KwFToA, KwLCase, KwLeft, KwLen, KwLTrim, KwMid, KwRepl,
    KwReplace, KwRight, KwRTrim, KwSpace, KwSplit, KwStrExpand, KwTrim, KwUCase,
};

const ScriptBuiltinFamily StringBuiltins = {"strings", {}, kToCome};
