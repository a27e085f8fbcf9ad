// The keyword table: every statement keyword and builtin name with its id (also its two-byte code
// in stored scripts) and kind flags, and the two indexes built from it (by id, by first letter).
#pragma once
#include <cstdint>

#include "script/script_block.h"

struct AppContext;

enum KeywordKind : uint16_t {
    KindStringResult = 0x01,  // the function yields a string
    KindFunction = 0x02,      // callable as a function in expressions
    KindNavigation = 0x04,    // loadurl, submit, showmenu
    KindStatement = 0x08,
    KindFloatResult = 0x10,   // the function yields a float
};

// Keyword ids used by the executor (the ids of the table).
enum KeywordId : uint16_t {
    KwPrint = 1, KwFunction = 2, KwIff = 3, KwThen = 4, KwFor = 5, KwNext = 6, KwTo = 7, KwGoto = 8,
    KwEndOfText = 10, KwCall = 11, KwReturn = 12, KwEnd = 13, KwRem = 15, KwDim = 16, KwPprint = 19,
    KwExitFor = 29, KwStep = 50, KwFprint = 59, KwIf = 66, KwElse = 67, KwEndIf = 68, KwBreak = 69,
    KwEndSub = 70, KwLoadUrl = 95, KwSubmit = 96, KwSub = 104, KwExit = 116, KwWhile = 118,
    KwWend = 119, KwElseIf = 121, KwExecCode = 148, KwDbgCmd = 150, KwContinue = 184, KwRedim = 185,
    KwHideMenu = 207, KwJplay = 223, KwDimi = 228, KwDimf = 229, KwDims = 230, KwDimo = 231,
    KwEndFunction = 239, KwShowMenu = 250, KwFunctionF = 255, KwFunctionI = 256, KwFunctionO = 257,
    KwFunctionS = 258,
};

constexpr int kKeywordCount = 251;
constexpr int kKeywordMaxStoredId = 299;

extern const KeywordEntry KeywordTable[kKeywordCount];

// Builds the id map and the first-letter index in the script block.
void BuildKeywordIndexes(AppContext* ctx);
// Entry of a name (case-insensitive; only names starting with a letter match), or null.
const KeywordEntry* FindKeyword(AppContext* ctx, const char* name);
// Entry of an id (the later entry wins where two share an id), or null.
const KeywordEntry* KeywordById(AppContext* ctx, int id);
