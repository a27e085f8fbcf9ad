// Builtins that open the pickers from a script and read what the user chose: showdate, dateval,
// datesuccess; showcalc, calcval, calcsuccess; db_showlut, setlutstr, getlutstr$, lutsuccess,
// lutselected$, lutselname$. Each picker opens through the one modal wait of the overlays.
#include "forms/picker_builtins.h"

#include <cstring>

#include "base/app_context.h"
#include "base/format_text.h"
#include "forms/calculator.h"
#include "forms/calendar.h"
#include "forms/lookup_list.h"
#include "forms/overlay_class.h"
#include "script/expression.h"
#include "script/keyword_table.h"
#include "script/script_errors.h"

namespace {

// Lets a script use the calendar, calculator and lookup list as blocking calls. Each show builtin
// reads its arguments over preset defaults, opens its picker, waits in RunOverlayModal and then
// returns a success field from the picker state in ctx->page. The other builtins read or set that
// same state, so a value builtin reports whatever the picker left there. kRows ties every keyword
// to its signature and function, and InstallPickers registers the overlays for the three pickers.
constexpr int32_t kEarliestDate = 17000000;  // dates up to this start the calendar at 2000-01-01

ScriptValue StringArgument()
{
    ScriptValue v;
    v.type = ValueString;
    return v;
}

void SetText(AppContext* ctx, ScriptValue* result, const char* text)
{
    SetTemporaryText(ctx, result, text, (int32_t)std::strlen(text));
}

// showdate(date[, x, y, font]).
int32_t BuiltinShowDate(AppContext* ctx, const ScriptBuiltinRow& row)
{
    int32_t date = 0, x = -1, y = -1, font = 3;
    if (GetLBasicParams(ctx, row.signature, &date, &x, &y, &font) < 0) return 0;
    // The test is inclusive: 0, negative numbers and 17000000 itself become 20000101, while
    // 17000001 passes unchanged. What reaches the format is therefore positive, and its ten digits
    // at most fit text.
    if (date <= kEarliestDate) date = 20000101;
    char text[16];
    FormatText(text, "%08d", date);
    if (!OpenCalendar(ctx, text, x, y, font, 1)) return 0;
    // A negative wait yields 0 whatever resultFlag holds, and clears byScript so that the calendar
    // does not stay marked as opened by a script.
    if (RunOverlayModal(ctx, kOverlayCalendar) < 0) {
        ctx->page.calendar.byScript = 0;
        return 0;
    }
    return ctx->page.calendar.resultFlag;
}

int32_t BuiltinDateVal(AppContext* ctx, const ScriptBuiltinRow&) { return ctx->page.calendar.resultDate; }
int32_t BuiltinDateSuccess(AppContext* ctx, const ScriptBuiltinRow&) { return ctx->page.calendar.resultFlag; }

// showcalc(value, format$[, x, y]); the value may be a real number.
int32_t BuiltinShowCalc(AppContext* ctx, const ScriptBuiltinRow& row)
{
    double value = 0;
    int32_t x = -1, y = -1;
    ScriptValue format = StringArgument();
    if (GetLBasicParams(ctx, row.signature, &value, &format, &x, &y) < 0) return 0;
    // The text in format is a temporary that must be released once on each path from here: before
    // the error is raised, or right after OpenCalculator, so it is not held during the wait.
    if (ctx->interaction.overlayMode == kOverlayCalculator) {
        FreeTemporary(&format);
        RaiseScriptError(ctx, kErrCalcAlreadyOpen);
        return 0;
    }
    int opened = OpenCalculator(ctx, value, format.text ? format.text : "", x, y, 1);
    FreeTemporary(&format);
    if (!opened) return 0;
    if (RunOverlayModal(ctx, kOverlayCalculator) < 0) {
        ctx->page.calculator.byScript = 0;
        return 0;
    }
    return ctx->page.calculator.success;
}

// Returns the accumulator whether or not success is set; a script has to ask calcsuccess to tell
// the two cases apart.
double BuiltinCalcVal(AppContext* ctx, const ScriptBuiltinRow&) { return ctx->page.calculator.accumulator; }
int32_t BuiltinCalcSuccess(AppContext* ctx, const ScriptBuiltinRow&) { return ctx->page.calculator.success; }

// db_showlut(query$[, caption$, x, y, width, height, show-scroll, maximum rows, show-buttons,
// workspace]). The list reads its rows in a statement of its own: the workspace is accepted and
// left alone.
int32_t BuiltinDbShowLut(AppContext* ctx, const ScriptBuiltinRow& row)
{
    ScriptValue query = StringArgument(), caption = StringArgument();
    // With no position or size given, the list covers the whole screen. The workspace needs a
    // variable only because the signature has a place for it.
    int32_t x = 0, y = 0, w = ctx->runtime.screenWidth, h = ctx->runtime.screenHeight, showScroll = 1,
            maxRows = 255, showButtons = 1, workspace = 9;
    if (GetLBasicParams(ctx, row.signature, &query, &caption, &x, &y, &w, &h, &showScroll, &maxRows, &showButtons,
                        &workspace) < 0)
        return 0;
    int32_t result = 0;
    if (ctx->interaction.overlayMode == kOverlayLookup) {
        RaiseScriptError(ctx, kErrLookupAlreadyOpen);
    } else if (OverlayMayOpen(ctx) &&
               LutShowQuery(ctx, query.text ? query.text : "", caption.text ? caption.text : "", x, y, w, h,
                            showScroll, maxRows, showButtons)) {
        // A negative wait does not return early here: the call goes on to read success and leaves
        // through the common exit, where query and caption are released.
        if (RunOverlayModal(ctx, kOverlayLookup) < 0) ctx->page.lookup.scriptMode = 0;
        result = ctx->page.lookup.success;
    }
    FreeTemporary(&query);
    FreeTemporary(&caption);
    return result;
}

int32_t BuiltinSetLutStr(AppContext* ctx, const ScriptBuiltinRow& row)
{
    ScriptValue text = StringArgument();
    if (GetLBasicParams(ctx, row.signature, &text) < 0) return 0;
    LutSetSearchText(ctx, text.text ? text.text : "");
    FreeTemporary(&text);
    return 1;
}

void BuiltinGetLutStr(AppContext* ctx, const ScriptBuiltinRow&, ScriptValue* result)
{
    SetText(ctx, result, ctx->page.lookup.search);
}

int32_t BuiltinLutSuccess(AppContext* ctx, const ScriptBuiltinRow&) { return ctx->page.lookup.success; }

// Serves two keywords, told apart by row.id: KwLutSelected gives the key, and the other row,
// KwLutSelName, gives the text.
void BuiltinLutSelected(AppContext* ctx, const ScriptBuiltinRow& row, ScriptValue* result)
{
    const LookupState& s = ctx->page.lookup;
    SetText(ctx, result, row.id == KwLutSelected ? s.selectedKey : s.selectedText);
}

// The letters of a signature must follow the order and types of the pointers passed to
// GetLBasicParams: "ns ii" matches value, format, x and y. The space stands before the optional
// arguments. Rows with nullptr belong to functions that read no arguments.
const ScriptBuiltinRow kRows[] = {
    {KwShowDate, "i iii", BuiltinShowDate},
    {KwDateVal, nullptr, BuiltinDateVal},
    {KwDateSuccess, nullptr, BuiltinDateSuccess},
    {KwShowCalc, "ns ii", BuiltinShowCalc},
    {KwCalcVal, nullptr, BuiltinCalcVal},
    {KwCalcSuccess, nullptr, BuiltinCalcSuccess},
    {KwDbShowLut, "s siiiiiiiw", BuiltinDbShowLut},
    {KwSetLutStr, "s", BuiltinSetLutStr},
    {KwGetLutStr, nullptr, BuiltinGetLutStr},
    {KwLutSuccess, nullptr, BuiltinLutSuccess},
    {KwLutSelected, nullptr, BuiltinLutSelected},
    {KwLutSelName, nullptr, BuiltinLutSelected},
};

}  // namespace

const ScriptBuiltinFamily PickerBuiltins = {"pickers", kRows};

void InstallPickers(AppContext* ctx)
{
    RegisterOverlay(ctx, &calendarOverlay);
    RegisterOverlay(ctx, &calculatorOverlay);
    RegisterOverlay(ctx, &lookupOverlay);
}
