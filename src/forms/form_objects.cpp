// Form objects from scripts: resolving "#name[n].Property$" references, reading and writing
// control values and properties, the methods every control has, and showing and hiding controls
// and frames.
#include "forms/form_objects.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "base/app_context.h"
#include "base/format_text.h"
#include "base/text_utils.h"
#include "forms/control.h"
#include "forms/focus.h"
#include "forms/image_paint.h"
#include "forms/paint.h"
#include "forms/repaint_marks.h"
#include "forms/properties.h"
#include "forms/text_field.h"
#include "script/executor.h"
#include "script/expression.h"
#include "script/script_errors.h"
#include "script/tokenizer.h"

// References ------------------------------------------------------------------------------------

// Evaluates an integer expression written inside a name ("[i + 1]").
static int EvaluateIndexText(AppContext* ctx, const char* from, const char* to, int32_t* out)
{
    size_t length = (size_t)(to - from);
    char code[kReferenceCapacity];
    // A longer expression is cut to the buffer, with one byte kept for the NUL.
    if (length >= sizeof code) length = sizeof code - 1;
    std::memcpy(code, from, length);
    code[length] = 0;
    ScriptBlock& s = ctx->script;
    // The index is evaluated while the script is in the middle of a statement. The reader's place
    // and the current token are therefore kept and put back afterwards, on failure too; otherwise
    // the statement would go on inside the index text.
    ReaderState saved = SaveReader(ctx);
    ScriptToken token = s.token;
    BeginReading(ctx, code);  // in the keyword mode of the text the reference came from
    int ok = EvaluateInteger(ctx, out);
    RestoreReader(ctx, saved);
    s.token = token;
    // An error raised during evaluation counts as failure even when a number came back.
    return ok && !s.scriptError;
}

// Takes a reference apart from the outside in. "#qty[i + 1].W$" loses the "#", then the "$" sets
// text, the dot splits off the property "W", the bracket gives the index, and "qty" is left as the
// name. Returns 0 when a computed name or an index cannot be evaluated.
int ParseFormReference(AppContext* ctx, const char* token, FormReference* out)
{
    *out = FormReference();
    char text[kReferenceCapacity];
    const char* body = token[0] == '#' ? token + 1 : token;
    // Braces are resolved first, so that the steps below see the finished name.
    if (std::strchr(body, '{')) {
        if (!ResolveComputedName(ctx, body, text, (int)sizeof text)) return 0;
    } else {
        CopyText(text, (int)sizeof text, body);
    }
    size_t length = std::strlen(text);
    // The "$" must go before the split, or it would become part of the property or the name.
    if (length > 0 && text[length - 1] == '$') {
        out->text = 1;
        text[--length] = 0;
    }
    // The property starts at the first "." outside brackets.
    int depth = 0;
    // The depth keeps a dot inside an index from splitting the name: in "a[#b.X].W" the dot before
    // "W" is taken.
    char* dot = nullptr;
    for (char* p = text; *p && !dot; p++) {
        if (*p == '[') depth++;
        else if (*p == ']' && depth > 0) depth--;
        else if (*p == '.' && depth == 0) dot = p;
    }
    if (dot) {
        *dot = 0;
        CopyText(out->property, (int)sizeof out->property, dot + 1);
    }
    char* open = std::strchr(text, '[');
    if (open) {
        // The last "]" is used so that nested brackets stay whole: "a[b[1]]" evaluates "b[1]".
        // Without a closing bracket the rest of the text is the index.
        char* close = std::strrchr(open, ']');
        if (!close) close = open + std::strlen(open);
        if (!EvaluateIndexText(ctx, open + 1, close, &out->index)) return 0;
        *open = 0;
    }
    CopyText(out->name, (int)sizeof out->name, text);
    return 1;
}

Control* ResolveFormObject(AppContext* ctx, const FormReference& ref)
{
    Control* c = nullptr;
    // A name longer than a control's name can be is not looked up and ends in the same error as an
    // unknown one.
    if (std::strlen(ref.name) < kNameCapacity) c = FindNthControl(ctx, ref.name, ref.index);
    if (!c) RaiseScriptErrorText(ctx, "Form Object Not Found", ref.name, kErrFormObjectNotFound);
    return c;
}

static Control* ParseAndResolve(AppContext* ctx, const char* token, FormReference* ref)
{
    if (!ParseFormReference(ctx, token, ref)) return nullptr;
    return ResolveFormObject(ctx, *ref);
}

static int Is(const char* a, const char* b) { return CompareNoCase(a, b) == 0; }
static int TagOf(const Control* c) { return ClassIndexOf(c); }

// Values ----------------------------------------------------------------------------------------

double FormValueNumber(const ScriptValue* value)
{
    // atof takes the leading number and ignores the rest: "12 pcs" gives 12, and a text without a
    // number gives 0.
    if (value->type == ValueString) return value->text ? std::atof(value->text) : 0.0;
    if (value->type == ValueInt) return value->integer;
    return value->real;
}

static int SetOutNumber(ScriptValue* out, double value, int integer)
{
    // The fraction is dropped toward zero, and real is set from the result so that both fields
    // agree: 2.9 is stored as 2 and 2.0.
    if (integer) {
        out->type = ValueInt;
        out->integer = (int32_t)value;
        out->real = (double)out->integer;
    } else {
        out->type = ValueFloat;
        out->real = value;
    }
    return 1;
}

static int SetOutText(AppContext* ctx, ScriptValue* out, const char* text)
{
    // A null text is handed on as an empty one, so callers can pass stored pointers as they are.
    return SetTemporaryText(ctx, out, text ? text : "", text ? (int32_t)std::strlen(text) : 0);
}

// A number as plain text: "2", "2.5", never padded.
static void PlainNumberText(char* out, int capacity, double value)
{
    int length = FormatText(out, (size_t)capacity, "%.10f", value);
    // The dot is what stops the loop below. Without this test a text that has none could lose
    // digits that count, as "100" would become "1".
    if (!std::strchr(out, '.')) return;
    while (length > 0 && out[length - 1] == '0') out[--length] = 0;
    // 2 is formatted as "2.0000000000" and stripped to "2.", so the dot goes as well; 2.5 ends as
    // "2.5".
    if (length > 0 && out[length - 1] == '.') out[--length] = 0;
    // A tiny negative number rounds to "-0.0000000000" and would otherwise be left as "-0".
    if (std::strcmp(out, "-0") == 0) CopyText(out, capacity, "0");
}

static void RaiseReadOnly(AppContext* ctx) { RaiseScriptError(ctx, kErrPropertyReadOnly); }
static void RaiseNoProperty(AppContext* ctx, const char* name)
{
    RaiseScriptErrorText(ctx, "Form Object Property Not Found", name, kErrFormPropertyNotFound);
}

// Reads ------------------------------------------------------------------------------------------

// The control's own number: "#name" in a numeric expression.
static double ControlNumber(AppContext* ctx, Control* c)
{
    // Sliders, spins and calcs keep their number in the extension, so it is read there at full
    // precision and not from a text. Without an extension they read as 0.
    switch (TagOf(c)) {
    case kTagSlider: return c->ext ? ((SliderExt*)c->ext)->value : 0.0;
    case kTagSpin: return c->ext ? ((SpinExt*)c->ext)->value : 0.0;
    case kTagCalc: return c->ext ? ((CalcExt*)c->ext)->value : 0.0;
    case kTagCheck:
        // A checked box is 1 whatever its value text says; an unchecked one falls through to the
        // number in its text.
        if (c->subtype == 1) return 1.0;
        break;
    default: break;
    }
    return std::atof(ControlValueText(ctx, c));
}

// Looks one token ahead. The token is pushed back in both cases, so the next NextToken delivers it
// again; the previous current token is restored only when no "(" follows.
int NextIsOpenParen(AppContext* ctx)
{
    ScriptBlock& s = ctx->script;
    ScriptToken saved = s.token;
    NextToken(ctx);
    int open = s.token.kind == TokenDelimiter && s.token.text[0] == '(';
    PushBackToken(ctx);
    if (!open) s.token = saved;
    return open;
}

// Properties that no table stores: Tag, and the caret of a TEXT field; then the class's own.
static int ReadSpecialProperty(AppContext* ctx, Control* c, const char* name, ScriptValue* out, int wantText)
{
    if (Is(name, "Tag")) {
        if (wantText) return SetOutText(ctx, out, c->Tag);
        // As a number the Tag is cut to an integer: "3.7" reads as 3, and a Tag never set reads as
        // 0.
        return SetOutNumber(out, (double)(int64_t)std::atof(c->Tag ? c->Tag : ""), 1);
    }
    // The caret's place in the text is the columns scrolled out on the left plus its column in the
    // view: 10 and 3 give 13.
    if (!wantText && TagOf(c) == kTagText && Is(name, "Cursor"))
        return SetOutNumber(out, (double)c->scrollColumn + c->caretColumn, 1);
    if (const auto get = ClassOf(c).getProperty) {
        int r = get(ctx, c, name, out, wantText);
        // A negative result means that the class does not know the name. The error check after it
        // keeps an error raised by the class from being replaced by "property not found".
        if (r >= 0) return r;
        if (ctx->script.scriptError) return 0;
    }
    RaiseNoProperty(ctx, name);
    return 0;
}

// Reads in a fixed order: a reference without a property gives the control's value, a property is
// looked up in the tables first, and only what they do not deliver goes to ReadSpecialProperty and
// the class. A script error is already set when the control cannot be found.
int ReadFormObject(AppContext* ctx, const char* token, ScriptValue* out, int wantText)
{
    FormReference ref;
    Control* c = ParseAndResolve(ctx, token, &ref);
    if (!c) return 0;
    // Either the expression around the reference or a "$" on the reference itself asks for text.
    int text = wantText || ref.text;
    if (!ref.property[0]) {
        // "#grid$(r, c)": a class that serves arguments after its name reads them itself.
        if (ClassOf(c).getProperty && NextIsOpenParen(ctx)) {
            // The empty property name tells the class that arguments follow the control's name. A
            // negative result without an error means it does not serve them, and the plain value
            // is read instead.
            int r = ClassOf(c).getProperty(ctx, c, "", out, text);
            if (r >= 0 || ctx->script.scriptError) return r > 0;
        }
        if (text) return SetOutText(ctx, out, ControlValueText(ctx, c));
        return SetOutNumber(out, ControlNumber(ctx, c), 0);
    }
    if (text) {
        char buffer[1034];
        int r = GetPropertyText(ctx, c, ref.property, buffer, (int)sizeof buffer);
        if (r == kPropertyDone) return SetOutText(ctx, out, buffer);
        return ReadSpecialProperty(ctx, c, ref.property, out, 1);
    }
    double value = 0;
    int kind = 0;
    int r = GetPropertyNumber(ctx, c, ref.property, &value, &kind);
    // Each kind except kKindReal is delivered as an integer.
    if (r == kPropertyDone) return SetOutNumber(out, value, kind != kKindReal);
    return ReadSpecialProperty(ctx, c, ref.property, out, 0);
}

// Writes -----------------------------------------------------------------------------------------

// "#name = n": the control's value from a number.
static int WriteControlNumber(AppContext* ctx, Control* c, double number)
{
    char text[64];
    // A slider, spin or calc without its extension accepts the write and changes nothing.
    switch (TagOf(c)) {
    case kTagSlider:
        if (c->ext) ((SliderExt*)c->ext)->value = number;
        return 1;
    case kTagSpin:
        if (c->ext) ((SpinExt*)c->ext)->value = number;
        return 1;
    case kTagCalc: {
        CalcExt* e = (CalcExt*)c->ext;
        if (!e) return 1;
        e->value = number;
        // e->value keeps the full number while the text is only its display. Without a format of
        // its own the calc shows 3.5 padded to ten characters, six spaces and "3.50".
        FormatText(text, e->Format[0] ? e->Format : "%10.2f", number);
        StoreValue(ctx, c, text, 0);
        // Comes after StoreValue, so that the edit buffer is refreshed from the new text.
        RefreshEditBuffer(ctx, c);
        return 1;
    }
    case kTagCheck:
        // Checked exactly when the number is not 0 (its padded text never reads as "0").
        c->subtype = number != 0 ? 1 : 0;
        return 1;
    case kTagRadio:
    case kTagList:
        // The group and the items are matched by the number's plain text.
        PlainNumberText(text, (int)sizeof text, number);
        SetControlValueText(ctx, c, text);
        return 1;
    default: break;
    }
    // 3.5 becomes "3.50" behind six spaces, ten characters in all. With a MaxLength of 5 the
    // spaces are skipped and "3.50" is stored.
    int length = FormatText(text, "%10.2f", number);
    const char* start = text;
    // A field too short for the padding keeps the number rather than its leading spaces.
    if (length > c->MaxLength)
        while (*start == ' ') start++;
    SetControlValueText(ctx, c, start);
    return 1;
}

static int WriteControlText(AppContext* ctx, Control* c, const char* text)
{
    SetControlValueText(ctx, c, text);
    // An empty text is stored but leaves the window title as it is. titleSet keeps BuildPage from
    // putting the page's address over the title the script chose.
    if (TagOf(c) == kTagTitle && text[0]) {
        ShowWindowTitle(ctx, text);
        ctx->page.titleSet = 1;
    }
    return 1;
}

// Checks before a numeric property is stored: 1 to go on, 0 after an error (nothing changed).
static int CheckNumericWrite(AppContext* ctx, Control* c, const char* name, double value)
{
    int tag = TagOf(c);
    // The value is bounded before it is converted, because converting a NaN or a huge double to an
    // integer is undefined. NaN becomes -2, one below the -1 that stands for no selection.
    if ((Is(name, "StartSel") || Is(name, "EndSel")) && IsTextFamily(c)) {
        // A selection lies within the text (-1: none) and never ends before it starts.
        double bound = std::isnan(value) ? -2.0 : std::clamp(value, -2.0, 2147483647.0);
        // The new end is tested against the other one as it stands. A script that moves a
        // selection from 2..4 to 6..8 therefore writes EndSel first; StartSel 6 against EndSel 4
        // would put the start behind the end.
        int64_t start = Is(name, "StartSel") ? (int64_t)bound : c->StartSel;
        int64_t end = Is(name, "EndSel") ? (int64_t)bound : c->EndSel;
        if (!SelectionFits(c, start, end)) {
            RaiseScriptError(ctx, kErrValueOutOfRange);
            return 0;
        }
    }
    if (tag == kTagList && Is(name, "SelIDX")) {
        ListExt* e = (ListExt*)c->ext;
        // Valid indexes run from 0 to ItemCount - 1, so an empty list accepts none.
        if (!e || value < 0 || value >= e->ItemCount) {
            RaiseScriptError(ctx, kErrValueOutOfRange);
            return 0;
        }
    }
    return 1;
}

// Follow-ups after the tables stored a numeric property.
static void AfterNumericWrite(AppContext* ctx, Control* c, const char* name, double previous, int followUp)
{
    int tag = TagOf(c);
    if (tag == kTagFrame && (Is(name, "X") || Is(name, "Y"))) {
        // The control already holds the new position, so the difference is the distance moved: X
        // from 100 to 130 gives dx 30 and dy 0.
        int dx = Is(name, "X") ? c->X - (int32_t)previous : 0;
        int dy = Is(name, "Y") ? c->Y - (int32_t)previous : 0;
        ApplyFrameMembership(ctx, c, dx, dy);
    } else if (tag == kTagImage && Is(name, "TransCol")) {
        // Choosing a transparent colour also switches transparency on, whatever the colour.
        if (c->ext) ((ImageExt*)c->ext)->transparent = 1;
    } else if (tag == kTagRadio && Is(name, "Checked")) {
        // Checking a button unchecks the others of its group.
        if (c->subtype)
            for (Control* other = ctx->page.firstControl; other; other = other->next)
                if (other != c && TagOf(other) == kTagRadio && std::strcmp(other->Name, c->Name) == 0)
                    other->subtype = 0;
    } else if (tag == kTagMultiline && Is(name, "Wrap")) {
        WrapLines(ctx, c);
    }
    // The class gets its turn after the steps above, and only when the tables asked for it through
    // followUp. The pointer to the previous value marks the call as a follow-up; WriteToClass
    // passes null there for a name the class must store itself.
    if (const auto set = ClassOf(c).setProperty; set && followUp) {
        ScriptValue v;
        v.type = ValueFloat;
        // The value is read back from the control, so the class sees what was stored and not what
        // the script wrote.
        StoredNumber(c, name, &v.real);
        set(ctx, c, name, &v, &previous);
    }
}

// Writes that change what is shown: one path for every visibility change.
static int WriteVisibility(AppContext* ctx, Control* c, const char* name, double value, int* handled)
{
    *handled = 1;
    // Goes through SetControlVisible and not the tables, because hiding can also touch the open
    // frames, a frame's members and the focus.
    if (Is(name, "Hidden")) return SetControlVisible(ctx, c, value == 0);
    if (TagOf(c) == kTagFrame && Is(name, "MODAL")) {
        FrameExt* e = (FrameExt*)c->ext;
        if (!e) return 1;
        e->MODAL = (int32_t)value;
        // Making a frame modal hides it at once; a later show then enters it in the list of open
        // frames.
        if (e->MODAL == 1) return SetControlVisible(ctx, c, 0);
        // A frame that is no longer modal leaves the list but stays as visible as it was.
        ForgetOpenFrame(ctx, c);
        return 1;
    }
    *handled = 0;
    return 1;
}

// Names no table stores: Tag (a text; a number written to it is kept as "%10.3f") and the caret
// of a TEXT field. -1 for other names.
static int WriteSpecial(AppContext* ctx, Control* c, const char* name, const ScriptValue* value, const char* text)
{
    if (Is(name, "Tag")) {
        char number[64];
        if (!text) FormatText(number, "%10.3f", FormValueNumber(value));
        // The number 5 is kept as "5.000" behind five spaces. Reading the Tag as a number still
        // works, since atof skips leading spaces.
        StoreGrowableText(ctx, &c->Tag, 0, text ? text : number, 0);
        return 1;
    }
    if (!text && TagOf(c) == kTagText && Is(name, "Cursor")) {
        // The fraction of the number is dropped before the caret is placed. A negative result
        // means the position was refused and becomes a script error.
        if (SetCaretIndex(ctx, c, (int)FormValueNumber(value)) < 0) {
            RaiseScriptError(ctx, kErrValueOutOfRange);
            return 0;
        }
        return 1;
    }
    // -1 sends the name on to the class; 0 and 1 are final answers.
    return -1;
}

// Hands a name the tables left over to the class; raises error 24 when it has none.
static int WriteToClass(AppContext* ctx, Control* c, const char* name, const ScriptValue* value)
{
    if (const auto set = ClassOf(c).setProperty) {
        // The null pointer in place of a previous value marks this as the write itself, not as a
        // follow-up to a stored one.
        int r = set(ctx, c, name, value, nullptr);
        if (r >= 0) return r;
        if (ctx->script.scriptError) return 0;
    }
    RaiseNoProperty(ctx, name);
    return 0;
}

// A write the tables did not store (text is null for a number): read-only is error 79; other
// names go to the names served here, then to the class.
static int WriteLeftOver(AppContext* ctx, Control* c, const char* name, const ScriptValue* value, const char* text,
                         int result)
{
    // Comes first, so that a read-only name is not offered to the class, which might accept it.
    if (result == kPropertyReadOnly) {
        RaiseReadOnly(ctx);
        return 0;
    }
    int special = WriteSpecial(ctx, c, name, value, text);
    if (special >= 0) return special;
    return WriteToClass(ctx, c, name, value);
}

// The order matters. Visibility has its own path, the range checks run before anything changes,
// the previous value is fetched while the control still holds it, and the follow-ups run only
// after the store.
static int WriteNumericProperty(AppContext* ctx, Control* c, const char* name, const ScriptValue* value)
{
    double number = FormValueNumber(value);
    int handled = 0;
    int ok = WriteVisibility(ctx, c, name, number, &handled);
    if (handled) return ok;
    if (!CheckNumericWrite(ctx, c, name, number)) return 0;
    double previous = 0;
    // Must precede SetPropertyNumber, which overwrites the value. When no stored number is found
    // for the name, known is 0 and the follow-ups are skipped.
    int known = StoredNumber(c, name, &previous);
    int followUp = 0;
    int r = SetPropertyNumber(ctx, c, name, number, &followUp);
    if (r == kPropertyDone) {
        if (known) AfterNumericWrite(ctx, c, name, previous, followUp);
        return 1;
    }
    return WriteLeftOver(ctx, c, name, value, nullptr, r);
}

static int WriteTextProperty(AppContext* ctx, Control* c, const char* name, const ScriptValue* value)
{
    const char* text = value->type == ValueString && value->text ? value->text : "";
    char number[64];
    if (value->type != ValueString) {
        // A number written to a text property is stored without padding: 2.50 becomes "2.5".
        PlainNumberText(number, (int)sizeof number, FormValueNumber(value));
        text = number;
    }
    int followUp = 0;
    int r = SetPropertyText(ctx, c, name, text, &followUp);
    if (r == kPropertyDone) {
        // These steps bring what depends on the text in line with it: the calc format is
        // normalised in place, the polygon takes its new coordinates, and the kept image is
        // dropped.
        int tag = TagOf(c);
        if (tag == kTagCalc && Is(name, "Format") && c->ext) {
            CalcExt* e = (CalcExt*)c->ext;
            NormaliseCalcFormat(e->Format, (int)sizeof e->Format);
        } else if (tag == kTagPoly && Is(name, "Coords")) {
            SetPolyCoords(ctx, c);
        } else if (tag == kTagImage && Is(name, "SRC")) {
            ReleaseKeptImage(ctx, c);  // the new source is loaded when the image is painted
        }
        if (followUp)
            if (const auto set = ClassOf(c).setProperty) {
                // A text has no previous number. The 0 is there only so that the pointer is not
                // null, which tells the class that the property is already stored.
                double previous = 0;
                set(ctx, c, name, value, &previous);
            }
        return 1;
    }
    // Passing the text, and not null, tells WriteSpecial that this is a text write.
    return WriteLeftOver(ctx, c, name, value, text, r);
}

// Without a property the type of the value alone chooses the path, and a "$" on the name plays no
// part. With a property, either a "$" or a string value leads to the text path.
int WriteFormObject(AppContext* ctx, const char* token, const ScriptValue* value)
{
    FormReference ref;
    Control* c = ParseAndResolve(ctx, token, &ref);
    if (!c) return 0;
    if (!ref.property[0]) {
        if (value->type == ValueString) return WriteControlText(ctx, c, value->text ? value->text : "");
        return WriteControlNumber(ctx, c, FormValueNumber(value));
    }
    if (ref.text || value->type == ValueString) return WriteTextProperty(ctx, c, ref.property, value);
    return WriteNumericProperty(ctx, c, ref.property, value);
}

// Methods ----------------------------------------------------------------------------------------

int ReadMethodArgumentList(AppContext* ctx, int closeError, const char* signature, void* const* destinations,
                           int count)
{
    // Returns how many arguments were read, or -1 with a script error set. The parentheses are
    // required even for a method without arguments, and the caller chooses the error for a missing
    // ")".
    ScriptBlock& s = ctx->script;
    NextToken(ctx);
    if (s.scriptError) return -1;
    if (!(s.token.kind == TokenDelimiter && s.token.text[0] == '(')) {
        RaiseScriptError(ctx, kErrOpenParenExpected);
        return -1;
    }
    int read = 0;
    // An empty signature reads nothing, so the next token must already be the ")".
    if (signature && signature[0]) {
        read = GetLBasicParamsList(ctx, signature, destinations, count);
        if (read < 0) return -1;
    }
    NextToken(ctx);
    if (s.scriptError) return -1;
    if (!(s.token.kind == TokenDelimiter && s.token.text[0] == ')')) {
        RaiseScriptError(ctx, closeError);
        return -1;
    }
    return read;
}

static int ReadEquals(AppContext* ctx)
{
    ScriptBlock& s = ctx->script;
    NextToken(ctx);
    if (s.scriptError) return 0;
    if (!(s.token.kind == TokenDelimiter && s.token.text[0] == '=')) {
        RaiseScriptError(ctx, kErrEqualsExpected);
        return 0;
    }
    return 1;
}

// Gives 1 only when the "=" was there, the expression could be evaluated and no script error is
// set.
int ReadAssignedNumber(AppContext* ctx, double* out)
{
    if (!ReadEquals(ctx)) return 0;
    return EvaluateFloat(ctx, out) && !ctx->script.scriptError;
}

// The value is reset first, so the caller holds a defined one even when the "=" is missing.
int ReadAssignedText(AppContext* ctx, ScriptValue* out)
{
    *out = ScriptValue();
    if (!ReadEquals(ctx)) return 0;
    return EvaluateString(ctx, out) && !ctx->script.scriptError;
}

void FocusControlFromScript(AppContext* ctx, Control* c)
{
    FormsBlock& page = ctx->page;
    Control* old = page.focusControl;
    // Set before the scroll, because ScrollFocusedIntoView works on page.focusControl.
    page.focusControl = c;
    // If the page is replaced during the scroll or the mark, old and c point into page memory that
    // ResetPageControls has released. The changed generation shows this, and neither is touched
    // again.
    uint32_t generation = page.pageGeneration;
    ScrollFocusedIntoView(ctx);
    PlaceFocusMark(ctx, c);
    if (page.pageGeneration != generation) return;
    if (old && old != c) {
        // The control that loses the focus also loses its selection, -1 meaning none. It is only
        // marked for repainting, while the new one is painted at once.
        old->StartSel = old->EndSel = -1;
        MarkControl(ctx, old, 0);
    }
    PaintControlNow(ctx, c, 0);
}

static int MethodSetFocus(AppContext* ctx, Control* c)
{
    if (ReadMethodArguments(ctx, "") < 0) return 0;
    FocusControlFromScript(ctx, c);
    return 1;
}

static int MethodShow(AppContext* ctx, Control* c)
{
    if (ReadMethodArguments(ctx, "") < 0) return 0;
    return SetControlVisible(ctx, c, 1);
}

static int MethodHide(AppContext* ctx, Control* c)
{
    if (ReadMethodArguments(ctx, "") < 0) return 0;
    return SetControlVisible(ctx, c, 0);
}

static int MethodPaint(AppContext* ctx, Control* c)
{
    int32_t flag = 1;
    if (ReadMethodArguments(ctx, " i", &flag) < 0) return 0;
    // Painting a hidden control is no error. The test follows the argument reading, so the script
    // goes on behind the ")" either way.
    if (IsHiddenControl(c)) return 1;
    PaintControlNow(ctx, c, flag ? 1 : 0);
    return 1;
}

// The position is kept; the control is repainted and, with the flag, the area of the previous
// position shifted back by (x + 2, y + 2) and grown by (x + 4, y + 4) is refreshed.
static int MethodMove(AppContext* ctx, Control* c)
{
    int32_t x = 0, y = 0, flag = 1;
    if (ReadMethodArguments(ctx, "ii i", &x, &y, &flag) < 0) return 0;
    int sx, sy;
    ControlScreenPosition(ctx, c, &sx, &sy);
    PaintControlNow(ctx, c, 0);
    // For an image of 100 by 40 at screen position (50, 60), move(10, 5) refreshes from (38, 53)
    // an area 114 wide and 49 high.
    if (flag) ShowRect(ctx, sx - (x + 2), sy - (y + 2), x + c->W + 4, y + c->H + 4);
    return 1;
}

// run is called before any argument is read; each method reads its own list, parentheses included.
struct CommonMethod {
    const char* name;
    int tag;  // 0: every control
    int (*run)(AppContext* ctx, Control* c);
};

// These names are tried before the class's own methods, so a class cannot replace them. For other
// classes than images, "move" is passed on to the class.
static const CommonMethod kCommonMethods[] = {
    {"setfocus", 0, MethodSetFocus},
    {"show", 0, MethodShow},
    {"hide", 0, MethodHide},
    {"paint", 0, MethodPaint},
    {"move", kTagImage, MethodMove},
};

int CallFormObjectMethod(AppContext* ctx, const char* token)
{
    FormReference ref;
    Control* c = ParseAndResolve(ctx, token, &ref);
    if (!c) return 0;
    // One byte more than a property name needs, for the "$" that is put back for the class's
    // method; the common methods compare without it.
    char name[kPropertyNameCapacity + 1];
    FormatText(name, "%s%s", ref.property, ref.text ? "$" : "");
    for (const CommonMethod& m : kCommonMethods)
        if (Is(ref.property, m.name) && (m.tag == 0 || m.tag == TagOf(c))) return m.run(ctx, c);
    if (const auto method = ClassOf(c).method) {
        // A negative result means that the class has no such method. The general error is raised
        // only if the class has not set one of its own.
        int r = method(ctx, c, name);
        if (r >= 0) return r;
        if (ctx->script.scriptError) return 0;
    }
    RaiseScriptError(ctx, kErrMethodNotFound);
    return 0;
}

// The script reaches form objects through these three hooks, so they must be in place before a
// script with a "#" reference runs.
void InstallFormObjectHooks(AppContext* ctx)
{
    ScriptHooks& h = ctx->script.hooks;
    h.formRead = ReadFormObject;
    h.formWrite = WriteFormObject;
    h.formMethod = CallFormObjectMethod;
}

// Visibility -------------------------------------------------------------------------------------

void ForgetOpenFrame(AppContext* ctx, Control* frame)
{
    FormsBlock& page = ctx->page;
    // Closes the gap and keeps the order: removing B from A, B, C leaves A, C and an emptied third
    // slot. A frame that is not in the list changes nothing.
    int kept = 0;
    for (int i = 0; i < page.openFrameCount; i++)
        if (page.openFrames[i] != frame) page.openFrames[kept++] = page.openFrames[i];
    for (int i = kept; i < page.openFrameCount; i++) page.openFrames[i] = nullptr;
    page.openFrameCount = kept;
}

static int IsOpenFrame(AppContext* ctx, const Control* frame)
{
    const FormsBlock& page = ctx->page;
    for (int i = 0; i < page.openFrameCount; i++)
        if (page.openFrames[i] == frame) return 1;
    return 0;
}

// After a change of what may take the focus: a focus that can no longer be held moves to the next
// control that can.
static void SettleFocus(AppContext* ctx)
{
    FormsBlock& page = ctx->page;
    // A focus that can still be held stays, so the calls after a frame change do not move it
    // needlessly.
    if (page.focusControl && FocusTest(ctx, page.focusControl) == 1) return;
    Control* next = nullptr;
    // The hidden control is still linked in the page, so the search can start behind it. If
    // nothing follows, the loop below starts again from the first control.
    if (page.focusControl)
        for (Control* c = page.focusControl->next; c && !next; c = c->next)
            if (FocusTest(ctx, c) == 1) next = c;
    for (Control* c = page.firstControl; c && !next; c = c->next)
        if (FocusTest(ctx, c) == 1) next = c;
    // With no focus stop left, the focus and its mark are both cleared, so that the mark does not
    // stay on a control that lost the focus.
    if (!next) {
        page.focusControl = nullptr;
        PlaceFocusMark(ctx, nullptr);
        return;
    }
    page.focusControl = next;
    ScrollFocusedIntoView(ctx);
    PlaceFocusMark(ctx, next);
}

int SetControlVisible(AppContext* ctx, Control* c, int visible)
{
    FormsBlock& page = ctx->page;
    if (TagOf(c) == kTagFrame) {
        FrameExt* e = (FrameExt*)c->ext;
        int modal = e && e->MODAL == 1;
        // The test for an open frame keeps a second show from entering the same frame twice.
        if (visible && modal && !IsOpenFrame(ctx, c)) {
            // The limit is checked before Hidden changes, so a refused frame stays as it was.
            if (page.openFrameCount >= kMaxOpenFrames) {
                RaiseScriptErrorText(ctx, "Too Many Open Frames", c->Name, kErrTooManyFrames);
                return 0;
            }
            page.openFrames[page.openFrameCount++] = c;
        }
        if (!visible) ForgetOpenFrame(ctx, c);
        c->Hidden = visible ? 0 : 1;
        // The frame has not moved, hence the zero offsets. This comes before SettleFocus, because
        // the frame's new state may decide which of its members can take the focus.
        ApplyFrameMembership(ctx, c, 0, 0);
        SettleFocus(ctx);
        return 1;
    }
    c->Hidden = visible ? 0 : 1;
    // Only hiding the focused control calls for a new focus; showing a control leaves the focus
    // where it is.
    if (!visible && page.focusControl == c) SettleFocus(ctx);
    return 1;
}
