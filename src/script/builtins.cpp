// The builtin registry, the reserved names, dispatch and argument fetching.
//
// Signature letters of GetLBasicParams (destination type in brackets):
//   i integer expression [int32_t]          n float expression [double]
//   m integer expression [ScriptValue]      k float expression [ScriptValue]
//   s string expression [ScriptValue of type string; gets a new buffer the builtin frees]
//   l string expression into the builtin's own result buffer [no destination]
//   v existing string variable or name$(index) of a string array [ScriptValue: the variable's
//     buffer (shared), or an owned copy of the element]
//   x as v, a missing variable is created
//   h existing plain string variable [ScriptValue*]   a string variable or array, created [ScriptValue*]
//   b existing string array [ScriptValue*]            c existing integer array [ScriptValue*]
//   f existing float array [ScriptValue*]             d integer scalar, created [ScriptValue*]
//   e integer scalar [ScriptValue*]                   g existing array of any type or a string [ScriptValue*]
//   j any variable, created [ScriptValue*]            w workspace letter a..j as a bare name [int32_t]
//   blank: every argument after it is optional.
#include "script/builtins.h"

#include <cstdlib>
#include <cstring>

#include "base/app_context.h"
#include "base/fatal_error.h"
#include "script/expression.h"
#include "script/keyword_table.h"
#include "script/script_errors.h"
#include "script/tokenizer.h"
#include "script/variables.h"

// input$ and getch$ read from a console this platform does not have.
static void ConsoleInputBuiltin(AppContext* ctx, const ScriptBuiltinRow&, ScriptValue*)
{
    // The result buffer is left as the dispatcher passed it, since the raised error already ends
    // the call.
    RaiseScriptError(ctx, kErrUnsupportedInVersion);
}

// cls and gotoxy, and the statements hidemenu and jplay used as functions.
static int32_t UnsupportedBuiltin(AppContext* ctx, const ScriptBuiltinRow&)
{
    RaiseScriptError(ctx, kErrUnsupportedFunction);
    return 0;
}

// The signatures are null because these handlers read no arguments. A call such as cls(1) still
// ends cleanly: the raised error makes CloseArguments return before it looks for ")", so the
// unread 1 causes no second error.
static const ScriptBuiltinRow kReservedRows[] = {
    {KwInput, nullptr, ConsoleInputBuiltin}, {KwGetCh, nullptr, ConsoleInputBuiltin},
    {KwCls, nullptr, UnsupportedBuiltin},    {KwGotoXY, nullptr, UnsupportedBuiltin},
    {KwHideMenu, nullptr, UnsupportedBuiltin}, {KwJplay, nullptr, UnsupportedBuiltin},
};

// Names kept for scripts written for other devices; they only raise their errors.
const ScriptBuiltinFamily ReservedBuiltins = {"reserved", kReservedRows};

// The order matters when two families hold a row for the same id: RegisterBuiltinFamily keeps the
// first row it sees, so a family further left wins.
static const ScriptBuiltinFamily* const kScriptFamilies[] = {
    &VariableBuiltins, &ReservedBuiltins, &StringBuiltins, &NumberDateBuiltins, &SystemBuiltins,
    &FileBuiltins,     &EncodingBuiltins, &XmlBuiltins,    &ImageBuiltins,
};

void RegisterScriptBuiltinFamilies(AppContext* ctx)
{
    for (const ScriptBuiltinFamily* family : kScriptFamilies) RegisterBuiltinFamily(ctx, family);
}

// The keyword entry of id straight from the table: families may be registered before the
// interpreter has built its indexes.
static const KeywordEntry* KeywordOfId(int id)
{
    // The loop does not stop at a match, so if several entries shared an id the last one would be
    // returned. Null means that no entry has it.
    const KeywordEntry* found = nullptr;
    for (const KeywordEntry& e : KeywordTable)
        if (e.id == id) found = &e;
    return found;
}

// Exactly one handler must be set, and it must suit the result flags. The string flag is tested
// before the float flag, the same order as in CallBuiltinStatement, so registration and dispatch
// agree on the handler; with neither flag the result is an integer.
static bool HandlerFitsKind(const ScriptBuiltinRow& row, uint16_t kind)
{
    int handlers = (row.intFn != nullptr) + (row.floatFn != nullptr) + (row.stringFn != nullptr);
    if (handlers != 1) return false;
    if (kind & KindStringResult) return row.stringFn != nullptr;
    if (kind & KindFloatResult) return row.floatFn != nullptr;
    return row.intFn != nullptr;
}

int RegisterBuiltinFamily(AppContext* ctx, const ScriptBuiltinFamily* family)
{
    ScriptBlock& s = ctx->script;
    // Families are compared by address, and the context keeps pointers to the family and its rows
    // rather than copies. Both must therefore live as long as the context, as the static tables
    // do.
    for (int k = 0; k < s.builtinFamilyCount; k++)
        if (s.builtinFamilies[k] == family) return 1;
    if (s.builtinFamilyCount >= kScriptFamilySlots) return 0;
    // The family is recorded before its rows are checked, so it takes up a slot even when some of
    // them are refused.
    s.builtinFamilies[s.builtinFamilyCount++] = family;
    int taken = 1;
    for (const ScriptBuiltinRow& row : family->rows) {
        const KeywordEntry* entry = KeywordOfId(row.id);
        // The tests run from left to right: entry must be known to exist before its kind is read.
        // A refused row only clears the return value, and the rows after it are still tried.
        if (!entry || !(entry->kind & KindFunction) || !HandlerFitsKind(row, entry->kind) ||
            s.builtinRows[row.id]) {
            taken = 0;
            continue;
        }
        s.builtinRows[row.id] = &row;
    }
    return taken;
}

const ScriptBuiltinRow* FindBuiltinRow(AppContext* ctx, int id)
{
    // Any int may be passed: an id outside 0 to kScriptIdMapSize - 1 gives null instead of
    // indexing past the table.
    return id >= 0 && id < kScriptIdMapSize ? ctx->script.builtinRows[id] : nullptr;
}

static bool IsDelim(const ScriptToken& t, char c) { return t.kind == TokenDelimiter && t.text[0] == c; }

// Reads the token after the builtin's name: 1 when "(" opens the arguments, 0 when a statement
// call goes on without parentheses, -1 after error 16.
static int OpenArguments(AppContext* ctx, int fromExpression)
{
    ScriptBlock& s = ctx->script;
    NextToken(ctx);
    if (s.scriptError) return -1;
    if (IsDelim(s.token, '(')) return 1;
    if (fromExpression) {
        RaiseScriptError(ctx, kErrOpenParenExpected);
        return -1;
    }
    // The token already belongs to the first argument, or to whatever follows the call, so it goes
    // back for the argument reader to fetch again.
    PushBackToken(ctx);
    return 0;
}

// Pairs with OpenArguments and takes its result. Nothing is read when no "(" was opened, or when
// an error stands, because the tokens may then have stopped in the middle of an argument. Surplus
// arguments also end here: the reader stops after the last letter of the signature, so the next
// token is a comma and not ")".
static void CloseArguments(AppContext* ctx, int opened)
{
    ScriptBlock& s = ctx->script;
    if (!opened || s.scriptError) return;
    NextToken(ctx);
    if (!IsDelim(s.token, ')')) RaiseScriptError(ctx, kErrCloseParenExpected);
}

int32_t CallIntBuiltin(AppContext* ctx, const KeywordEntry* entry, int fromExpression)
{
    int opened = OpenArguments(ctx, fromExpression);
    if (opened < 0) return 0;
    // The row is looked up only after the parenthesis has been handled, so a missing "(" is
    // reported ahead of an unsupported function. An empty table slot is normal for a keyword whose
    // row was never registered.
    const ScriptBuiltinRow* row = ctx->script.builtinRows[entry->id];
    if (!row || !row->intFn) {
        RaiseScriptError(ctx, kErrUnsupportedFunction);
        return 0;
    }
    int32_t result = row->intFn(ctx, *row);
    CloseArguments(ctx, opened);
    return result;
}

double CallFloatBuiltin(AppContext* ctx, const KeywordEntry* entry, int fromExpression)
{
    int opened = OpenArguments(ctx, fromExpression);
    if (opened < 0) return 0;
    const ScriptBuiltinRow* row = ctx->script.builtinRows[entry->id];
    if (!row || !row->floatFn) {
        RaiseScriptError(ctx, kErrUnsupportedFunction);
        return 0;
    }
    double result = row->floatFn(ctx, *row);
    CloseArguments(ctx, opened);
    return result;
}

// Works like the other two dispatchers, but the handler writes into the caller's record, which
// must already be a string with its buffer. On an early error that record is left untouched.
void CallStringBuiltin(AppContext* ctx, const KeywordEntry* entry, ScriptValue* result, int fromExpression)
{
    ScriptBlock& s = ctx->script;
    int opened = OpenArguments(ctx, fromExpression);
    if (opened < 0) return;
    const ScriptBuiltinRow* row = s.builtinRows[entry->id];
    if (!row || !row->stringFn) {
        RaiseScriptError(ctx, kErrUnsupportedFunction);
        return;
    }
    // Evaluating an argument can call another string builtin, which comes through here with its
    // own result. Saving and restoring the pointer lets an outer handler that reads an "l"
    // argument after such a nested call still reach its own buffer.
    ScriptValue* saved = s.builtinResult;
    s.builtinResult = result;
    row->stringFn(ctx, *row, result);
    s.builtinResult = saved;
    CloseArguments(ctx, opened);
}

void CallBuiltinStatement(AppContext* ctx, const KeywordEntry* entry)
{
    if (entry->kind & KindStringResult) {
        ScriptValue result;
        // A string builtin needs a buffer to write to even when its result is dropped, so a
        // temporary stands in and is freed straight after the call.
        if (!InitTemporary(ctx, &result, ValueString)) return;
        CallStringBuiltin(ctx, entry, &result, 0);
        FreeTemporary(&result);
    } else if (entry->kind & KindFloatResult) {
        CallFloatBuiltin(ctx, entry, 0);
    } else {
        CallIntBuiltin(ctx, entry, 0);
    }
}

// Argument readers ---------------------------------------------------------------------------

static void NumericArrayError(AppContext* ctx, const char* text) { RaiseScriptErrorMessage(ctx, kErrIntegerArrayExpected, text); }

// Reads the next token as a variable name; 1 and the name in name, or 0 after error 29 (a
// string variable was asked for) or 3.
static int ReadName(AppContext* ctx, char* name, int wantString)
{
    ScriptBlock& s = ctx->script;
    NextToken(ctx);
    if (s.scriptError) return 0;
    // Both kinds of name are accepted whatever wantString says, as it only picks the error number.
    // Callers must check the kind themselves, usually with IsStringName. The name buffer must have
    // room for the token's text and its closing zero.
    if (s.token.kind == TokenStringName || s.token.kind == TokenNumericName) {
        memcpy(name, s.token.text, strlen(s.token.text) + 1);
        return 1;
    }
    RaiseScriptError(ctx, wantString ? 29 : 3);
    return 0;
}

static ScriptValue* CreateString(AppContext* ctx, const char* name)
{
    ScriptVariable* v = FindOrCreateVariable(ctx, name, ValueString);
    return v ? VariableValue(v) : nullptr;
}

// v and x: a string variable's buffer, or a copy of a string-array element.
static int ReadStringTarget(AppContext* ctx, ScriptValue* dest, int create)
{
    ScriptBlock& s = ctx->script;
    char name[1034];
    if (!ReadName(ctx, name, 1)) return 0;
    if (!IsStringName(name)) {
        RaiseScriptError(ctx, kErrStringVariableExpected);
        return 0;
    }
    ScriptValue* v = FindValue(ctx, name);
    // The error test comes before the null test, so that a failed lookup is neither taken for a
    // missing variable nor answered by creating one.
    if (s.scriptError) return 0;
    if (!v && create) v = CreateString(ctx, name);
    if (!v) {
        if (!s.scriptError) RaiseScriptErrorText(ctx, "Variable Not Found", name, kErrVariableNotFound);
        return 0;
    }
    // A string array can only be named here together with an index, as in name$(2). ReadIndices
    // takes over once "(" has been consumed, and ElementPosition turns the indices into one
    // position in the flat element list.
    if (v->type == ValueStringArray) {
        NextToken(ctx);
        if (!IsDelim(s.token, '(')) {
            RaiseScriptError(ctx, kErrArrayIndexExpected);
            return 0;
        }
        int32_t idx[5];
        int n = ReadIndices(ctx, idx);
        if (n < 0) return 0;
        int32_t k = ElementPosition(ctx, v, idx, n);
        if (k < 0) return 0;
        *dest = ScriptValue();
        dest->type = ValueString;
        // The copy is as large as the element's whole capacity, not just its text, so a builtin
        // has the same room to work in as with the element itself. Changes made to the copy do not
        // reach the array.
        dest->capacity = v->array->capacities[k];
        dest->text = (char*)malloc((size_t)dest->capacity);
        if (!dest->text) {
            RaiseScriptError(ctx, kErrNoMemoryForDim);
            return 0;
        }
        memcpy(dest->text, v->array->strings[k], (size_t)dest->capacity);
        // Ownership is marked only after malloc has succeeded. ReadArgument tests this mark to
        // decide whether the buffer goes on the list that is freed after an error.
        dest->storage = StorageOwned;
        return 1;
    }
    if (v->type != ValueString) {
        RaiseScriptError(ctx, kErrStringVariableExpected);
        return 0;
    }
    *dest = ScriptValue();
    dest->type = ValueString;
    // The text pointer is shared with the variable, so writing through dest changes the variable
    // at once. The buffer must not be freed through dest, which StorageShared records.
    dest->text = v->text;
    dest->capacity = v->capacity;
    dest->storage = StorageShared;
    return 1;
}

// Serves the letters that hand out a pointer to the variable's own record, so the builtin can
// change it in place. A case that breaks out of the switch ends at the common string error below,
// as does a letter that has no case.
static int ReadVariableReference(AppContext* ctx, char letter, ScriptValue** dest)
{
    ScriptBlock& s = ctx->script;
    char name[1034];
    bool stringLetter = letter == 'h' || letter == 'a' || letter == 'b';
    if (!ReadName(ctx, name, stringLetter)) return 0;
    bool isString = IsStringName(name);
    ScriptValue* v = FindValue(ctx, name);
    if (s.scriptError) return 0;
    switch (letter) {
    case 'h':
        if (!isString) break;
        if (!v) {
            RaiseScriptErrorText(ctx, "Variable Not Found", name, kErrVariableNotFound);
            return 0;
        }
        if (v->type != ValueString) break;
        *dest = v;
        return 1;
    case 'a':
        if (!isString) break;
        // A new name becomes a plain string, while an existing string array is returned as it is.
        // The builtin has to look at the type; flist, for one, declares the variable anew as an
        // array.
        if (!v) v = CreateString(ctx, name);
        if (!v) return 0;
        *dest = v;
        return 1;
    case 'b':
        if (!isString) break;
        if (!v) {
            RaiseScriptErrorText(ctx, "Variable Not Found", name, kErrVariableNotFound);
            return 0;
        }
        if (v->type != ValueStringArray) {
            RaiseScriptError(ctx, kErrStringArrayExpected);
            return 0;
        }
        *dest = v;
        return 1;
    case 'c':
    case 'f': {
        if (!isString && !v) {
            RaiseScriptErrorText(ctx, "Variable Not Found", name, kErrVariableNotFound);
            return 0;
        }
        // isString is tested first because v may still be null for a string name: the block above
        // turns away only missing numeric names. Past this test v is known to be a numeric array.
        if (isString || (v->type != ValueIntArray && v->type != ValueFloatArray)) {
            NumericArrayError(ctx, "Numeric Array Expected.");
            return 0;
        }
        if (letter == 'c' && v->type == ValueFloatArray) {
            NumericArrayError(ctx, "Integer Array Expected.");
            return 0;
        }
        if (letter == 'f' && v->type == ValueIntArray) {
            RaiseScriptError(ctx, kErrFloatArrayExpected);
            return 0;
        }
        *dest = v;
        return 1;
    }
    case 'd':
    case 'e': {
        if (isString) {
            NumericArrayError(ctx, "Numeric Array Expected.");
            return 0;
        }
        // The only difference between d and e: for a missing variable d creates one, while e goes
        // on to the error below.
        if (!v && letter == 'd') {
            // Created as an integer: the letter asks for an integer variable.
            ScriptVariable* var = FindOrCreateVariable(ctx, name, ValueInt);
            v = var ? VariableValue(var) : nullptr;
            if (!v) return 0;
        }
        if (!v) {
            RaiseScriptErrorText(ctx, "Variable Not Found", name, kErrVariableNotFound);
            return 0;
        }
        // Arrays and strings get one error and floats another. What is left is an integer scalar,
        // so the builtin may store an int32_t without converting it.
        if (v->type == ValueIntArray || v->type == ValueFloatArray || v->type == ValueString ||
            v->type == ValueStringArray) {
            RaiseScriptError(ctx, kErrNumericVariableExpected);
            return 0;
        }
        if (v->type == ValueFloat) {
            RaiseScriptError(ctx, kErrIntegerVariableExpected);
            return 0;
        }
        *dest = v;
        return 1;
    }
    case 'g':
        if (!v) {
            RaiseScriptErrorText(ctx, "Variable Not Found", name, kErrVariableNotFound);
            return 0;
        }
        // Only the two scalar number types are refused, so plain strings and string arrays pass as
        // well as numeric arrays.
        if (v->type == ValueInt || v->type == ValueFloat) {
            RaiseScriptError(ctx, kErrArrayExpected);
            return 0;
        }
        *dest = v;
        return 1;
    case 'j':
        if (!v) {
            // A new numeric name takes the script's current default type here, unlike letter d,
            // which insists on an integer.
            ScriptVariable* var = FindOrCreateVariable(ctx, name, isString ? ValueString : s.defaultType);
            v = var ? VariableValue(var) : nullptr;
            if (!v) return 0;
        }
        *dest = v;
        return 1;
    default:
        break;
    }
    RaiseScriptError(ctx, kErrStringVariableExpected);
    return 0;
}

static int ReadArgument(AppContext* ctx, char letter, void* dest, ScriptValue** allocated, int* allocatedCount)
{
    ScriptBlock& s = ctx->script;
    switch (letter) {
    case 'i':
        return EvaluateInteger(ctx, (int32_t*)dest);
    case 'n':
        return EvaluateFloat(ctx, (double*)dest);
    case 'm':
    case 'k': {
        ScriptValue* v = (ScriptValue*)dest;
        *v = ScriptValue();
        // The type is set before the evaluation and is all that separates the two letters: m asks
        // for an integer, k for a float.
        v->type = letter == 'm' ? ValueInt : ValueFloat;
        int ok = EvaluateExpression(ctx, v);
        FreeTemporary(v);
        return ok;
    }
    case 's': {
        ScriptValue* v = (ScriptValue*)dest;
        // Destinations arrive as void pointers, so this catches a handler that passes the wrong
        // kind of record or forgets to set its type to string beforehand.
        if (v->type != ValueString) FatalError("Wrong Type(STR Exptectd) in GetLBasicParams");
        if (!InitTemporary(ctx, v, ValueString)) return 0;
        // The record is listed before its expression is evaluated, so its buffer is also released
        // when that evaluation fails.
        allocated[(*allocatedCount)++] = v;
        return EvaluateExpression(ctx, v);
    }
    case 'l': {
        // This works only inside a string builtin, where CallStringBuiltin or
        // CallBuiltinWithArguments has set builtinResult. The text is emptied first, so nothing
        // left over from earlier use shows in the result.
        ScriptValue* v = s.builtinResult;
        if (!v || v->type != ValueString) FatalError("Wrong Type(STR Exptectd) in GetLBasicParams");
        if (v->text) v->text[0] = 0;
        return EvaluateExpression(ctx, v);
    }
    case 'v':
    case 'x': {
        ScriptValue* v = (ScriptValue*)dest;
        if (!ReadStringTarget(ctx, v, letter == 'x')) return 0;
        if (v->storage == StorageOwned) allocated[(*allocatedCount)++] = v;
        return 1;
    }
    case 'w': {
        char name[1034];
        if (!ReadName(ctx, name, 0)) return 0;
        char c = name[0];
        // Capitals are folded to small letters first, so C and c both give 2. Only the first
        // character of the name counts.
        if (c >= 'A' && c <= 'Z') c = (char)(c - 'A' + 'a');
        *(int32_t*)dest = c - 'a';
        return 1;
    }
    default:
        return ReadVariableReference(ctx, letter, (ScriptValue**)dest);
    }
}

// For "sii i" this gives a total of 4 and a required count of 3. The two counts are meaningful
// only when 1 is returned: a null signature leaves them unset, and a letter that reads a name
// stops the count part way.
int SignatureTakesPresets(const char* signature, int* required, int* total)
{
    if (!signature) return 0;
    bool optional = false;
    *required = *total = 0;
    for (const char* p = signature; *p; p++) {
        if (*p == ' ') {
            optional = true;
            continue;
        }
        if (!strchr("inmksl", *p)) return 0;
        (*total)++;
        if (!optional) (*required)++;
    }
    return 1;
}

void CallBuiltinWithArguments(AppContext* ctx, const ScriptBuiltinRow* row, PresetArguments* args, ScriptValue* result)
{
    ScriptBlock& s = ctx->script;
    // The arguments are handed over through the context because the handler's own signature has no
    // place for them. The first GetLBasicParams call inside the handler picks them up.
    s.presetArguments = args;
    if (row->stringFn) {
        ScriptValue* saved = s.builtinResult;
        s.builtinResult = result;
        row->stringFn(ctx, *row, result);
        s.builtinResult = saved;
    } else if (row->floatFn) {
        double r = row->floatFn(ctx, *row);
        result->type = ValueFloat;
        result->real = r;
    } else {
        int32_t i = row->intFn(ctx, *row);
        result->type = ValueInt;
        result->integer = i;
        // An integer result fills real as well, so a caller that wants a float can read it without
        // looking at the type.
        result->real = i;
    }
    // Clears the pointer for a handler that returned without fetching its arguments; otherwise the
    // next builtin would take them as its own.
    s.presetArguments = nullptr;
}

// GetLBasicParams over arguments evaluated before the call.
static int TakePresetArguments(AppContext* ctx, PresetArguments* args, const char* signature, void* const* destinations,
                               int count)
{
    ScriptBlock& s = ctx->script;
    // Cleared before anything else, so that the presets serve one call only and later argument
    // reading goes back to the tokens.
    s.presetArguments = nullptr;
    int next = 0;
    int read = 0;
    // read counts arguments and next counts destinations; they drift apart at "l", which uses a
    // value but no destination. With "ls" the first value goes to the result and the second to
    // destinations[0]. The loop ends when the values run out, leaving the remaining destinations
    // at their defaults. Too few required arguments are not reported here, so the caller must
    // compare its count with SignatureTakesPresets.
    for (const char* p = signature; *p && read < args->count; p++) {
        if (*p == ' ') continue;
        ScriptValue* a = &args->values[read];
        void* dest = nullptr;
        if (*p != 'l') {
            if (next >= count) FatalError("Missing destination in GetLBasicParams");
            dest = destinations[next++];
        }
        switch (*p) {
        case 'i': *(int32_t*)dest = a->integer; break;
        case 'n': *(double*)dest = a->real; break;
        case 'm':
        case 'k': {
            ScriptValue* v = (ScriptValue*)dest;
            *v = ScriptValue();
            v->type = a->type;
            v->integer = a->integer;
            v->real = a->real;
            break;
        }
        case 's': {
            ScriptValue* v = (ScriptValue*)dest;
            if (v->type != ValueString) FatalError("Wrong Type(STR Exptectd) in GetLBasicParams");
            *v = ScriptValue();
            v->type = ValueString;
            v->text = a->text;
            v->capacity = a->capacity;
            // The buffer now belongs to the destination. Clearing the pointer keeps it from being
            // freed twice, and a text that is still set after the call was never taken.
            a->text = nullptr;
            break;
        }
        case 'l': {
            ScriptValue* v = s.builtinResult;
            if (!v || v->type != ValueString) FatalError("Wrong Type(STR Exptectd) in GetLBasicParams");
            // Without a text of its own the argument was evaluated into the result already.
            if (a->text && !SetTemporaryText(ctx, v, a->text, (int32_t)strlen(a->text))) return -1;
            break;
        }
        default: FatalError("Preset arguments for a signature that reads names"); break;
        }
        read++;
    }
    return read;
}

int GetLBasicParamsList(AppContext* ctx, const char* signature, void* const* destinations, int count)
{
    ScriptBlock& s = ctx->script;
    if (s.presetArguments) return TakePresetArguments(ctx, s.presetArguments, signature, destinations, count);
    // Holds the string buffers obtained so far, so that an error in a later argument can release
    // them. The s, v and x letters of one signature together must not exceed these 64 places.
    ScriptValue* allocated[64];
    int allocatedCount = 0;
    int read = 0;
    int next = 0;
    bool optional = false;
    const char* p = signature;
    if (*p == ' ') {
        optional = true;
        p++;
        NextToken(ctx);
        if (s.scriptError) return -1;
        // With every argument optional, an empty list has to be recognised before an expression is
        // tried, as evaluating ")" would raise an error. The token is put back because
        // CloseArguments still needs it.
        bool none = IsDelim(s.token, ')') || s.token.kind == TokenEndOfLine || s.token.kind == TokenEndOfText;
        PushBackToken(ctx);
        if (none) return 0;
    }
    while (*p) {
        if (*p == ' ') {
            optional = true;
            p++;
            continue;
        }
        char letter = *p++;
        void* dest = nullptr;
        if (letter != 'l') {
            if (next >= count) FatalError("Missing destination in GetLBasicParams");
            dest = destinations[next++];
        }
        if (!ReadArgument(ctx, letter, dest, allocated, &allocatedCount) || s.scriptError) break;
        read++;
        // Looks past the blanks without moving p, to learn whether another letter follows and
        // whether it may be left out. For "sii i" the third argument sees the blank, so a ")"
        // there returns 3; after the second argument the same ")" raises the comma error.
        const char* q = p;
        bool nextOptional = optional;
        while (*q == ' ') {
            nextOptional = true;
            q++;
        }
        if (!*q) return read;
        NextToken(ctx);
        if (s.scriptError) break;
        if (IsDelim(s.token, ',')) continue;
        PushBackToken(ctx);
        if (nextOptional) return read;
        RaiseScriptError(ctx, kErrCommaExpected);
        break;
    }
    if (!s.scriptError) return read;
    // Only after an error are the buffers freed here. On success they stay with the destinations,
    // and the builtin has to release them.
    for (int k = 0; k < allocatedCount; k++) FreeTemporary(allocated[k]);
    return -1;
}
