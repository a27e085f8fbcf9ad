// Builtins of the input layer: the page scroll bars, waiting for a key, key state, the message
// queue and notifications, setting the form from a query text and the overlay on top.
#include "interaction/input_builtins.h"

#include "interaction/dispatch.h"
#include "base/app_context.h"
#include "script/builtins.h"
#include "script/keyword_table.h"
#include "script/expression.h"
#include "script/variables.h"

// showscroll(bits): bit value 1 the vertical bar, 2 the horizontal bar; returns the bits before.
static int32_t BuiltinShowScroll(AppContext* ctx, const ScriptBuiltinRow& row)
{
    int32_t bits = 0;
    if (GetLBasicParams(ctx, row.signature, &bits) < 0) return 0;
    int32_t previous = ctx->interaction.scrollBars;
    ctx->interaction.scrollBars = bits & 3;
    return previous;
}

static int32_t BuiltinSetScrollWidth(AppContext* ctx, const ScriptBuiltinRow& row)
{
    int32_t n = 0;
    if (GetLBasicParams(ctx, row.signature, &n) < 0) return 0;
    int32_t previous = ctx->page.scrollBarSize;
    if (n > 0) ctx->page.scrollBarSize = n;
    return previous;
}

static int32_t BuiltinSetScrollValue(AppContext* ctx, const ScriptBuiltinRow& row)
{
    int32_t x = 0, y = 0;
    if (GetLBasicParams(ctx, row.signature, &x, &y) < 0) return 0;
    ctx->page.scrollX = x;
    ctx->page.scrollY = y;
    return 1;
}

int ScrollRange(int pageExtent, int barSize, int windowSize)
{
    int64_t range = (int64_t)pageExtent + barSize - windowSize;
    return range > 0 ? (int)range : 0;
}

// getscrlval(x, y, maxx, maxy): the offsets and how far the page can scroll each way.
static int32_t BuiltinGetScrollValue(AppContext* ctx, const ScriptBuiltinRow& row)
{
    ScriptValue *x = nullptr, *y = nullptr, *maxX = nullptr, *maxY = nullptr;
    if (GetLBasicParams(ctx, row.signature, &x, &y, &maxX, &maxY) < 0) return 0;
    const FormsBlock& page = ctx->page;
    SetInteger(x, page.scrollX);
    SetInteger(y, page.scrollY);
    SetInteger(maxX, ScrollRange(page.pageWidth, page.scrollBarSize, ctx->runtime.screenWidth));
    SetInteger(maxY, ScrollRange(page.pageHeight, page.scrollBarSize, ctx->runtime.screenHeight));
    return 1;
}

// getevent(flags): waits for a key press (flags bit 4: or a pointer press) without dispatching it;
// the key (or the pointer's x) becomes the current key code that getkey reports.
static int32_t BuiltinGetEvent(AppContext* ctx, const ScriptBuiltinRow& row)
{
    int32_t flags = 0;
    if (GetLBasicParams(ctx, row.signature, &flags) < 0) return 0;
    int first = 0, second = 0;
    auto wait = ctx->script.hooks.waitForInput;
    if (wait && wait(ctx, flags, &first, &second)) ctx->interaction.lastKey = first;
    return 1;
}

// getkeystate(a, b, n): both arrays are checked; no key state is reported on this platform.
static int32_t BuiltinGetKeyState(AppContext* ctx, const ScriptBuiltinRow& row)
{
    ScriptValue *a = nullptr, *b = nullptr;
    int32_t n = 0;
    GetLBasicParams(ctx, row.signature, &a, &b, &n);
    return 0;
}

// getmessage(id, first$, second$, s$): the oldest queued message.
static int32_t BuiltinGetMessage(AppContext* ctx, const ScriptBuiltinRow& row)
{
    ScriptValue* id = nullptr;
    ScriptValue first, second, unused;
    unused.type = ValueString;
    if (GetLBasicParams(ctx, row.signature, &id, &first, &second, &unused) < 0) return 0;
    int type = 0, number = 0;
    int32_t result = 0;
    if (TakeMessage(ctx, &type, &number, first.text, first.capacity, second.text, second.capacity)) {
        SetInteger(id, number);
        result = type == 0 ? 100000 : type;
    }
    if (first.storage == StorageOwned) FreeTemporary(&first);
    if (second.storage == StorageOwned) FreeTemporary(&second);
    FreeTemporary(&unused);
    return result;
}

static int32_t BuiltinGetNotifySource(AppContext* ctx, const ScriptBuiltinRow&) { return ctx->page.notes.notifySource; }

static int32_t BuiltinSetFormData(AppContext* ctx, const ScriptBuiltinRow& row)
{
    ScriptValue query;
    query.type = ValueString;
    if (GetLBasicParams(ctx, row.signature, &query) < 0) return 0;
    int32_t result = SetFormData(ctx, query.text);
    FreeTemporary(&query);
    return result;
}

static int32_t BuiltinWindowOnTop(AppContext* ctx, const ScriptBuiltinRow&) { return ctx->interaction.overlayMode; }

static const ScriptBuiltinRow kRows[] = {
    {KwShowScroll, "i", BuiltinShowScroll},
    {KwSetScrlWidth, "i", BuiltinSetScrollWidth},
    {KwSetScrlVal, "ii", BuiltinSetScrollValue},
    {KwGetScrlVal, "dddd", BuiltinGetScrollValue},
    {KwGetEvent, "i", BuiltinGetEvent},
    {KwGetKeyState, "cci", BuiltinGetKeyState},
    {KwGetMessage, "dvvs", BuiltinGetMessage},
    {KwGetNotifySrc, nullptr, BuiltinGetNotifySource},
    {KwSetFormData, "s", BuiltinSetFormData},
    {KwWindowOnTop, nullptr, BuiltinWindowOnTop},
};

const ScriptBuiltinFamily InputBuiltins = {"input", kRows};
