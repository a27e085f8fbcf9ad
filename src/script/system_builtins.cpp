// System and user-interface builtins: drawing on the page, scrolling, styles, message boxes and
// menus, the timer, messages between programs, OS variables and the results of overlays.
#include "script/builtins.h"
#include "script/keyword_table.h"

// Rows are added here as the builtins are written; each leaves the list below.
static const uint16_t kToCome[] = {
    KwAuthSuccess, KwConfirm, KwDbError, KwDrawLine, KwDrawRect, KwFillRect, KwGetEvent, KwGetFormData,
    KwGetKeyState, KwGetLutStr, KwGetMenuId, KwGetMessage, KwGetNotifySrc, KwGetOsVar, KwGetScrlVal,
    KwGetTextHeight, KwGetTextWidth, KwGetUsrId, KwGetXRes, KwGetYRes, KwGridSelected, KwGridSuccess,
    KwLoadCss, KwLoadMenu, KwLutSuccess, KwLutSelected, KwLutSelName, KwMsgBox, KwMsgListener, KwOsExec,
    KwPing, KwPowerEnum, KwPowerFunc, KwRequest, KwSendMessage, KwSetFormData, KwSetFormRes, KwSetOsVar,
    KwSetPixel, KwSetScrlVal, KwSetScrlWidth, KwSetStyle, KwSetTimer, KwShowScroll, KwSync, KwTextOut,
    KwWindowOnTop,
};

const ScriptBuiltinFamily SystemBuiltins = {"system and UI", {}, kToCome};
