// Builtins on the page's form objects: field values, focus, keys and pointer of the event being
// handled, repainting.
#include "forms/form_builtins.h"

#include "script/keyword_table.h"

// Rows are added here as the builtins are written; each leaves the list below.
static const uint16_t kToCome[] = {
    KwCreateObject, KwCurFld, KwGetFldCount, KwGetFldName, KwGetFldType, KwGetFldVal, KwGetFldVal2,
    KwGetKey, KwGetLabelType, KwGetMouseX, KwGetMouseY, KwKeyHandled, KwLoadedPage, KwMouseHandled,
    KwPaint, KwSetFldVal, KwSetFocus, KwShowCursor, KwUpdate,
};

const ScriptBuiltinFamily FormObjectBuiltins = {"form objects", {}, kToCome};
