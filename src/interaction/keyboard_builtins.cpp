// Keyboard builtins: loading a layout of the on-screen keyboard, showing and hiding it.
#include "interaction/keyboard_builtins.h"

#include "base/app_context.h"
#include "forms/paint.h"
#include "interaction/onscreen_keyboard.h"
#include "script/keyword_table.h"
#include "script/variables.h"
#include "forms/repaint_marks.h"

namespace {

// loadkeyboard(name$ [, autoShow]): replaces the layout; 1 loaded, 0 not (the old one stays).
int32_t BuiltinLoadKeyboard(AppContext* ctx, const ScriptBuiltinRow& row)
{
    ScriptValue name;
    name.type = ValueString;
    int32_t autoShow = 0;
    // The signature "s i" gives the order of the two targets, and autoShow keeps 0 unless the call
    // fills it in.
    if (GetLBasicParams(ctx, row.signature, &name, &autoShow) < 0) return 0;
    int loaded = KeyboardSwitch(ctx, name.text ? name.text : "", autoShow);
    // KeyboardSwitch reads the text through name.text, so the value is freed only after that call.
    FreeValue(&name);
    // A switch while shown can change the height of the form area, so the whole page is painted; a
    // hidden keyboard has nothing on screen to replace.
    if (loaded && ctx->interaction.keyboardVisible) PaintPageNow(ctx);
    return loaded;
}

int32_t BuiltinShowKeyboard(AppContext* ctx, const ScriptBuiltinRow&)
{
    // 0 covers both an already visible keyboard and no loaded layout; the form area is then
    // unchanged and needs no painting.
    if (!KeyboardShow(ctx)) return 0;
    PaintPageNow(ctx);
    return 1;
}

int32_t BuiltinHideKeyboard(AppContext* ctx, const ScriptBuiltinRow&)
{
    if (!KeyboardHide(ctx)) return 0;
    PaintPageNow(ctx);
    return 1;
}

int32_t BuiltinKeyboardState(AppContext* ctx, const ScriptBuiltinRow&) { return ctx->interaction.keyboardVisible ? 1 : 0; }

const ScriptBuiltinRow kRows[] = {
    {KwLoadKeyboard, "s i", BuiltinLoadKeyboard},
    {KwShowKeyboard, nullptr, BuiltinShowKeyboard},
    {KwHideKeyboard, nullptr, BuiltinHideKeyboard},
    {KwKeyboardState, nullptr, BuiltinKeyboardState},
};

}  // namespace

const ScriptBuiltinFamily KeyboardBuiltins = {"keyboard", kRows};
