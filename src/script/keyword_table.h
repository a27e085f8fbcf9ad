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

// Keyword ids, the codes of stored scripts. The statement keywords come first, then the builtin
// functions; two spellings of one builtin (gridsucess, lutsucess) share the id.
enum KeywordId : uint16_t {
    KwPrint = 1, KwFunction = 2, KwIff = 3, KwThen = 4, KwFor = 5, KwNext = 6, KwTo = 7, KwGoto = 8,
    KwEndOfText = 10, KwCall = 11, KwReturn = 12, KwEnd = 13, KwRem = 15, KwDim = 16, KwPprint = 19,
    KwExitFor = 29, KwStep = 50, KwFprint = 59, KwIf = 66, KwElse = 67, KwEndIf = 68, KwBreak = 69,
    KwEndSub = 70, KwLoadUrl = 95, KwSubmit = 96, KwSub = 104, KwExit = 116, KwWhile = 118,
    KwWend = 119, KwElseIf = 121, KwExecCode = 148, KwDbgCmd = 150, KwContinue = 184, KwRedim = 185,
    KwHideMenu = 207, KwJplay = 223, KwDimi = 228, KwDimf = 229, KwDims = 230, KwDimo = 231,
    KwEndFunction = 239, KwShowMenu = 250, KwFunctionF = 255, KwFunctionI = 256, KwFunctionO = 257,
    KwFunctionS = 258,
    // Builtin functions: Kw and the name in upper camel case, without "_" and "$".
    KwAbs = 196, KwAndB = 251, KwAsc = 80, KwAtan = 198, KwAtof = 31, KwAtol = 30, KwAuthSuccess = 120,
    KwCalcSuccess = 143, KwCalcVal = 144, KwCallLibFunc = 88, KwChkDate = 164, KwChr = 81, KwCls = 266,
    KwCopyImage = 221, KwCrashing = 218, KwCreateObject = 183, KwConcat = 105, KwConfirm = 117, KwCos = 23,
    KwCurFld = 40, KwDate = 21, KwDateSuccess = 139, KwDateAdd = 98, KwDateDiff = 97, KwDateVal = 138,
    KwDayOfWeek = 99, KwDbError = 111, KwDbExec = 110, KwDbRowsMod = 151, KwDbRsClose = 113,
    KwDbRsFetch = 112, KwDbRsFldCount = 71, KwDbRsFldName = 73, KwDbRsFldType = 261, KwDbRsFldVal = 74,
    KwDbRsIsEof = 72, KwDbRsMoveNext = 115, KwDbSetOption = 247, KwDbShowGrid = 63, KwDbShowLut = 64,
    KwDecrypt = 162, KwDevClose = 83, KwDevError = 109, KwDevOpen = 82, KwDevRead = 85, KwDevWrite = 84,
    KwDrawLine = 90, KwDrawRect = 91, KwEncrypt = 161, KwFAttr = 214, KwFClose = 79, KwFCopy = 149,
    KwFDelete = 58, KwFEof = 78, KwFillRect = 92, KwFind = 38, KwFList = 135, KwFOpen = 75, KwFormat = 36,
    KwFRead = 76, KwFReadBin = 186, KwFReadLn = 132, KwFSeek = 267, KwFSize = 52, KwFTell = 268, KwFToA = 134,
    KwFWrite = 77, KwFWriteBin = 187, KwGetCh = 264, KwGetEvent = 211, KwGetFldCount = 126,
    KwGetFldName = 128, KwGetFldType = 127, KwGetFldVal = 129, KwGetFldVal2 = 42, KwGetFormData = 212,
    KwGetImage = 209, KwGetKey = 44, KwGetKeyState = 241, KwGetLabelType = 272, KwGetLutStr = 102,
    KwGetMenuId = 249, KwGetMessage = 244, KwGetMouseX = 46, KwGetMouseY = 47, KwGetNotifySrc = 246,
    KwGetOsVar = 188, KwGetPixImage = 232, KwGetScrlVal = 146, KwGetTextHeight = 199, KwGetTextWidth = 190,
    KwGetTicks = 24, KwGetUsrId = 101, KwGetVarType = 271, KwGetXRes = 191, KwGetYRes = 192, KwGotoXY = 265,
    KwGridSelected = 125, KwGridSuccess = 27, KwHideKeyboard = 203, KwHttpDnld = 53, KwHttpDnldTable = 54,
    KwHttpUpld = 205, KwHttpUpldTable = 206, KwInput = 263, KwInt = 25, KwJLoad = 222, KwJRec = 224,
    KwJSave = 225, KwJState = 226, KwJStop = 227, KwKeyboardState = 204, KwKeyHandled = 45, KwLCase = 56,
    KwLeft = 140, KwLen = 32, KwLoadArray = 240, KwLoadBlobFile = 215, KwLoadCss = 270, KwLoadedPage = 43,
    KwLoadKeyboard = 201, KwLoadLib = 86, KwLoadMenu = 248, KwLog = 28, KwLog10 = 189, KwLTrim = 33,
    KwLutSuccess = 26, KwLutSelected = 123, KwLutSelName = 145, KwMid = 37, KwMouseHandled = 48,
    KwMsgBox = 14, KwMsgListener = 243, KwNotB = 254, KwOption = 234, KwOrB = 252, KwOsExec = 57,
    KwPaint = 49, KwPing = 172, KwPlaySound = 238, KwPow = 200, KwPowerEnum = 173, KwPowerFunc = 174,
    KwPutImage = 210, KwPutTiles = 219, KwRand = 160, KwRecvFile = 194, KwRepl = 136, KwReplace = 61,
    KwRequest = 131, KwRight = 141, KwRound = 89, KwRTrim = 34, KwSaveBlobFile = 216, KwSaveImage = 262,
    KwSendFile = 193, KwSendMessage = 245, KwSetEncKey = 163, KwSetFldVal = 41, KwSetFocus = 100,
    KwSetFormData = 213, KwSetFormRes = 242, KwSetLutStr = 103, KwSetOsVar = 237, KwSetPixel = 93,
    KwSetPixImage = 233, KwSetScrlVal = 147, KwSetScrlWidth = 171, KwSetStyle = 269, KwSetTimer = 18,
    KwShl = 235, KwShowCalc = 142, KwShowCursor = 182, KwShowDate = 137, KwShowKeyboard = 202,
    KwShowScroll = 170, KwShr = 236, KwSin = 65, KwSleep = 217, KwSpace = 39, KwSqrt = 195, KwSplit = 60,
    KwStrExpand = 208, KwSync = 51, KwTan = 197, KwTextOut = 94, KwTime = 22, KwToUnicode = 259,
    KwToUtf8 = 260, KwTransImage = 220, KwTrim = 35, KwUBound = 130, KwUCase = 55, KwUnloadLib = 87,
    KwUpdate = 17, KwWindowOnTop = 273, KwXmlClose = 177, KwXmlFetch = 179, KwXmlGotoFirst = 178,
    KwXmlParse = 175, KwXmlParseFile = 176, KwXorB = 253, KwXPath = 180, KwXValue = 181,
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
