// Builtins on the page's form objects: field values, focus, keys and pointer of the event being
// handled, repainting, and controls added by scripts.
#include "forms/form_builtins.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "base/app_context.h"
#include "base/format_text.h"
#include "base/text_utils.h"
#include "forms/control.h"
#include "forms/form_builder.h"
#include "forms/form_objects.h"
#include "forms/paint.h"
#include "script/expression.h"
#include "script/keyword_table.h"
#include "script/labels.h"
#include "script/script_errors.h"
#include "forms/repaint_marks.h"

namespace {

// The type is set before any argument is read, so the destructor of Strings finds string values
// even when reading stops early.
ScriptValue StringArgument()
{
    ScriptValue v;
    v.type = ValueString;
    return v;
}

// Frees the string arguments when the builtin returns.
struct Strings {
    ScriptValue a = StringArgument(), b = StringArgument(), c = StringArgument();
    // Runs on each way out of a builtin, error returns included. The texts in a, b and c must not
    // be used after that, so a result is set from them while the object still lives.
    ~Strings()
    {
        FreeTemporary(&a);
        FreeTemporary(&b);
        FreeTemporary(&c);
    }
};

// Returns void so that a builtin can set its result and leave in one return statement.
void SetResultText(AppContext* ctx, ScriptValue* result, const char* text)
{
    SetTemporaryText(ctx, result, text, (int32_t)std::strlen(text));
}

// A control named by a builtin's text: "name" or "name[n]" with a literal occurrence.
Control* NamedControl(AppContext* ctx, const char* text)
{
    char name[kNameCapacity];
    int n = 0;
    const char* open = std::strchr(text, '[');
    // For "qty[2]" the length is 3, the name becomes "qty" and n becomes 2; without a bracket the
    // whole text is the name and n stays 0.
    size_t length = open ? (size_t)(open - text) : std::strlen(text);
    // A name that does not fit with its NUL is refused, not cut: a cut name could match another
    // control.
    if (length >= sizeof name) return nullptr;
    std::memcpy(name, text, length);
    name[length] = 0;
    // atoi evaluates nothing: "qty[i]" gives 0, whatever a script variable i holds.
    if (open) n = std::atoi(open + 1);
    return FindNthControl(ctx, name, n);
}

// The i-th control that has a name, in page order.
Control* NamedControlAt(AppContext* ctx, int index)
{
    if (index < 0) return nullptr;
    // The countdown moves only at named controls, because the && stops at an empty name: with the
    // names "", "a", "b", index 1 gives "b".
    for (Control* c = ctx->page.firstControl; c; c = c->next)
        if (c->Name[0] && index-- == 0) return c;
    return nullptr;
}

// Serves two table rows, and row.id picks the word to set. The word becomes 1 before the argument
// is read, so the event counts as consumed even when reading fails; a value that was read then
// replaces it.
int32_t BuiltinKeyHandled(AppContext* ctx, const ScriptBuiltinRow& row)
{
    InteractionBlock& in = ctx->interaction;
    int32_t* word = row.id == KwKeyHandled ? &in.keyConsumed : &in.pointerConsumed;
    *word = 1;
    int32_t n = 1;
    if (GetLBasicParams(ctx, row.signature, &n) < 0) return 1;
    *word = n;
    return n;
}

int32_t BuiltinGetKey(AppContext* ctx, const ScriptBuiltinRow& row)
{
    // The preset 0 selects the last key; 1 gives the modifiers and 2 the key's argument.
    int32_t n = 0;
    if (GetLBasicParams(ctx, row.signature, &n) < 0) return 0;
    const InteractionBlock& in = ctx->interaction;
    if (n == 1) return in.modifiers;
    if (n == 2) return in.lastKeyArgument;
    return in.lastKey;
}

int32_t BuiltinGetMouse(AppContext* ctx, const ScriptBuiltinRow& row)
{
    int32_t n = 0;
    if (GetLBasicParams(ctx, row.signature, &n) < 0) return 0;
    const InteractionBlock& in = ctx->interaction;
    bool x = row.id == KwGetMouseX;
    int32_t position = x ? in.pointerX : in.pointerY;
    // With 1 the scroll offset is added, which turns a window position into a page position:
    // pointer 40 on a page scrolled by 100 gives 140.
    if (n == 1) position += x ? ctx->page.scrollX : ctx->page.scrollY;
    return position;
}

int32_t BuiltinSetFocus(AppContext* ctx, const ScriptBuiltinRow& row)
{
    Strings args;
    if (GetLBasicParams(ctx, row.signature, &args.a) < 0) return 0;
    Control* c = NamedControl(ctx, args.a.text);
    if (!c) {
        RaiseScriptErrorText(ctx, "Variable Not Found", args.a.text, kErrVariableNotFound);
        return 0;
    }
    // The setfocus method of form objects takes the same path, so scrolling, focus mark and
    // repainting behave alike for both.
    FocusControlFromScript(ctx, c);
    return 1;
}

// Builds a name that NamedControl can read back. With three controls named "qty" and the focus on
// the second, count is 3 and occurrence 1, which gives "qty[1]"; a name used once is returned
// without brackets.
void BuiltinCurFld(AppContext* ctx, const ScriptBuiltinRow&, ScriptValue* result)
{
    Control* focus = ctx->page.focusControl;
    if (!focus) return SetResultText(ctx, result, "");
    int occurrence = 0, count = 0;
    for (Control* c = ctx->page.firstControl; c; c = c->next) {
        if (CompareNoCase(c->Name, focus->Name) != 0) continue;
        if (c == focus) occurrence = count;
        count++;
    }
    // The 16 extra bytes hold the brackets, the digits of the occurrence and the NUL.
    char text[kNameCapacity + 16];
    if (count > 1)
        FormatText(text, "%s[%d]", focus->Name, occurrence);
    else
        CopyText(text, (int)sizeof text, focus->Name);
    SetResultText(ctx, result, text);
}

// Counts the controls that NamedControlAt walks, so the valid indexes for the builtins that take
// an index run from 0 to this count minus 1.
int32_t BuiltinGetFldCount(AppContext* ctx, const ScriptBuiltinRow&)
{
    int32_t n = 0;
    for (Control* c = ctx->page.firstControl; c; c = c->next)
        if (c->Name[0]) n++;
    return n;
}

void BuiltinGetFldText(AppContext* ctx, const ScriptBuiltinRow& row, ScriptValue* result)
{
    int32_t index = 0;
    if (GetLBasicParams(ctx, row.signature, &index) < 0) return;
    Control* c = NamedControlAt(ctx, index);
    // An index outside the page gives an empty text and no script error, so a script can probe
    // past the end.
    if (!c) return SetResultText(ctx, result, "");
    SetResultText(ctx, result, row.id == KwGetFldName ? c->Name : ControlValueText(ctx, c));
}

int32_t BuiltinGetFldType(AppContext* ctx, const ScriptBuiltinRow& row)
{
    int32_t index = 0;
    if (GetLBasicParams(ctx, row.signature, &index) < 0) return 0;
    Control* c = NamedControlAt(ctx, index);
    // 0 also stands for an index with no control.
    return c ? ClassIndexOf(c) : 0;
}

// An unknown name reads as an empty text, while BuiltinSetFldVal raises an error for it.
void BuiltinGetFldVal2(AppContext* ctx, const ScriptBuiltinRow& row, ScriptValue* result)
{
    Strings args;
    if (GetLBasicParams(ctx, row.signature, &args.a) < 0) return;
    Control* c = NamedControl(ctx, args.a.text);
    SetResultText(ctx, result, c ? ControlValueText(ctx, c) : "");
}

int32_t BuiltinSetFldVal(AppContext* ctx, const ScriptBuiltinRow& row)
{
    Strings args;
    if (GetLBasicParams(ctx, row.signature, &args.a, &args.b) < 0) return 0;
    Control* c = NamedControl(ctx, args.a.text);
    if (!c) {
        RaiseScriptErrorText(ctx, "Variable Not Found", args.a.text, kErrVariableNotFound);
        return 0;
    }
    // These classes are refused before anything is written, with the same error as a control that
    // has no Value storage.
    switch (ClassIndexOf(c)) {
    case kTagLink:
    case kTagScript:
    case kTagLabel:
    case kTagRule:
    case kTagPoly: RaiseScriptError(ctx, kErrIllegalFieldType); return 0;
    default: break;
    }
    if (!c->Value) {
        RaiseScriptError(ctx, kErrIllegalFieldType);
        return 0;
    }
    SetControlValueText(ctx, c, args.b.text);
    return 1;
}

int32_t BuiltinUpdate(AppContext* ctx, const ScriptBuiltinRow&)
{
    PaintPageNow(ctx);
    return 1;
}

int32_t BuiltinPaint(AppContext* ctx, const ScriptBuiltinRow& row)
{
    int32_t x = 0, y = 0, w = 0, h = 0;
    if (GetLBasicParams(ctx, row.signature, &x, &y, &w, &h) < 0) return 0;
    ShowRect(ctx, x, y, w, h);
    return 1;
}

void BuiltinLoadedPage(AppContext* ctx, const ScriptBuiltinRow&, ScriptValue* result)
{
    // This is the address as BuildPage stored it, query included. Markup added by a script is
    // built without an address and leaves it unchanged.
    SetResultText(ctx, result, ctx->page.currentPageUrl);
}

// A name between single quotes of the markup: the quotes and the percent sign, which markup
// decodes, are written as escapes.
void AppendEscapedName(std::string& out, const char* name)
{
    // Each source character is looked at once, so the percent signs of the escapes are not escaped
    // again: "5%'" becomes "5%25%27".
    for (const char* p = name; *p; p++) {
        switch (*p) {
        case '\'': out += "%27"; break;
        case '"': out += "%22"; break;
        case '%': out += "%25"; break;
        default: out += *p; break;
        }
    }
}

int32_t BuiltinCreateObject(AppContext* ctx, const ScriptBuiltinRow& row)
{
    Strings args;
    if (GetLBasicParams(ctx, row.signature, &args.a, &args.b, &args.c) < 0) return 0;
    // The arguments "TEXT", "qty" and "W=40" give <TEXT Name='qty' W=40/>. Only the name is
    // escaped; the tag and the attributes go in as markup.
    std::string markup = "<";
    markup += args.a.text;
    markup += " Name='";
    AppendEscapedName(markup, args.b.text);
    markup += "' ";
    // The third text may be null, and appending a null pointer to a std::string is undefined.
    markup += args.c.text ? args.c.text : "";
    markup += "/>";
    // Kept to tell afterwards whether the build appended a control.
    Control* last = ctx->page.lastControl;
    // The builder changes its input in place, so it gets the string's own writable buffer.
    if (BuildAddedMarkup(ctx, markup.data()) == kBuildMarkupError) {
        RaiseScriptError(ctx, kErrSyntax);
        return 0;
    }
    Control* made = ctx->page.lastControl != last ? ctx->page.lastControl : nullptr;
    // 1 is reserved for a bridge control whose object exists. Other tags return 0 even when their
    // control was made, so 0 alone does not mean failure.
    if (made && ClassIndexOf(made) == kTagBridge && made->ext && ((BridgeExt*)made->ext)->object) return 1;
    return 0;
}

int32_t BuiltinShowCursor(AppContext* ctx, const ScriptBuiltinRow& row)
{
    int32_t n = 0;
    if (GetLBasicParams(ctx, row.signature, &n) < 0) return 0;
    GraphicsBlock& g = ctx->graphics;
    // The old setting is the result, so a script can restore it later by passing it back.
    int32_t previous = g.focusFrameSetting;
    g.focusFrameSetting = n != 0 ? 1 : 0;
    if (!g.focusFrameSetting) g.focusFrame[0] = 0;
    return previous;
}

int32_t BuiltinGetLabelType(AppContext* ctx, const ScriptBuiltinRow& row)
{
    Strings args;
    if (GetLBasicParams(ctx, row.signature, &args.a) < 0) return 0;
    const LabelSlot* label = FindLabel(ctx, args.a.text);
    // The added 1 keeps a label of kind 0 apart from a name that is no label.
    return label ? 1 + label->kind : 0;
}

// A signature must match, in number and type, the destinations its function passes to
// GetLBasicParams. Functions with a null signature read no arguments. Where two rows share a
// function, it tells them apart by row.id, so a new row for a shared function needs a look at that
// test.
const ScriptBuiltinRow kRows[] = {
    {KwKeyHandled, "i", BuiltinKeyHandled},
    {KwMouseHandled, "i", BuiltinKeyHandled},
    {KwGetKey, " i", BuiltinGetKey},
    {KwGetMouseX, " i", BuiltinGetMouse},
    {KwGetMouseY, " i", BuiltinGetMouse},
    {KwSetFocus, "s", BuiltinSetFocus},
    {KwCurFld, nullptr, BuiltinCurFld},
    {KwGetFldCount, nullptr, BuiltinGetFldCount},
    {KwGetFldName, "i", BuiltinGetFldText},
    {KwGetFldType, "i", BuiltinGetFldType},
    {KwGetFldVal, "i", BuiltinGetFldText},
    {KwGetFldVal2, "s", BuiltinGetFldVal2},
    {KwSetFldVal, "ss", BuiltinSetFldVal},
    {KwUpdate, nullptr, BuiltinUpdate},
    {KwPaint, "iiii", BuiltinPaint},
    {KwLoadedPage, nullptr, BuiltinLoadedPage},
    {KwCreateObject, "ss s", BuiltinCreateObject},
    {KwShowCursor, "i", BuiltinShowCursor},
    {KwGetLabelType, "s", BuiltinGetLabelType},
};

}  // namespace

const ScriptBuiltinFamily FormObjectBuiltins = {"form objects", kRows};
