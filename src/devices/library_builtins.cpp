// Library builtins: loadlib, calllibfunc and unloadlib on the ten script-library slots. Slot
// numbers are taken as unsigned: a negative one is out of range like one above 9.
#include <cstring>

#include "base/app_context.h"
#include "base/library_loader.h"
#include "devices/device_builtins.h"
#include "devices/script_library.h"
#include "script/expression.h"
#include "script/keyword_table.h"
#include "script/script_errors.h"
#include "script/tokenizer.h"
#include "script/variables.h"

namespace {

// On false the script error is already set; callers need only leave, or test scriptError later.
bool SlotInRange(AppContext* ctx, int32_t slot)
{
    if ((uint32_t)slot < (uint32_t)kLibrarySlots) return true;
    RaiseScriptError(ctx, kErrWorkspaceRange);
    return false;
}

// loadlib(file [, slot]): the slot number, or -1 when the library cannot be loaded.
int32_t BuiltinLoadLib(AppContext* ctx, const ScriptBuiltinRow& row)
{
    ScriptValue file;
    file.type = ValueString;
    int32_t slot = -1;
    int read = GetLBasicParams(ctx, row.signature, &file, &slot);
    if (read < 0) return 0;
    DevicesBlock& d = ctx->devices;
    int32_t result = 0;
    // Without a slot argument the first free slot is taken; slot reaching kLibrarySlots means that
    // all are in use.
    if (read < 2) {
        slot = 0;
        while (slot < kLibrarySlots && d.libraries[slot]) slot++;
        if (slot == kLibrarySlots) RaiseScriptError(ctx, kErrTooManyLibraries);
    } else if (SlotInRange(ctx, slot) && d.libraries[slot]) {
        RaiseScriptError(ctx, kErrWorkspaceAlreadyOpen);
    }
    // One test covers every error raised above, so an out-of-range slot never reaches the loader.
    // Such errors return 0 with the script error set, while a failed load returns -1.
    if (!ctx->script.scriptError) result = LoadScriptLibrary(ctx, slot, file.text) ? slot : -1;
    FreeTemporary(&file);
    return result;
}

// calllibfunc(slot, name [, var$ ...]): up to nine string variables, passed as their buffers.
int32_t BuiltinCallLibFunc(AppContext* ctx, const ScriptBuiltinRow& row)
{
    ScriptBlock& s = ctx->script;
    ScriptValue name;
    name.type = ValueString;
    int32_t slot = 0;
    if (GetLBasicParams(ctx, row.signature, &slot, &name) < 0) return 0;
    void* fn = nullptr;
    if (SlotInRange(ctx, slot)) {
        void* library = ctx->devices.libraries[slot];
        if (!library)
            RaiseScriptError(ctx, kErrLibraryNotOpen);
        else if (!(fn = ResolveSymbol(library, name.text)))
            RaiseScriptError(ctx, kErrLibraryFunctionNotFound);
    }
    // The name is released before the error test, so the failing paths free it too. Past that test
    // fn is not null.
    FreeTemporary(&name);
    if (s.scriptError) return 0;
    char* arguments[kLibraryMaxArguments] = {};
    int count = 0;
    // The row's signature covers just slot and name, so the variables are parsed here token by
    // token. The first token that is not a comma is pushed back for the code that reads on after
    // the call.
    for (;;) {
        NextToken(ctx);
        if (s.scriptError) return 0;
        if (s.token.kind != TokenDelimiter || s.token.text[0] != ',') {
            PushBackToken(ctx);
            break;
        }
        // Tested after a comma and before storing, so nine variables pass and count never indexes
        // beyond the array.
        if (count == kLibraryMaxArguments) {  // a tenth variable: the call is not made
            RaiseScriptError(ctx, kErrCloseParenExpected);
            return 0;
        }
        NextToken(ctx);
        if (s.scriptError) return 0;
        // Numeric names get through here so that an existing numeric variable fails below with
        // "string expected" rather than "not found".
        if (s.token.kind != TokenStringName && s.token.kind != TokenNumericName) {
            RaiseScriptError(ctx, kErrVariableNotFound);
            return 0;
        }
        ScriptValue* v = FindValue(ctx, s.token.text);
        if (!v) {
            RaiseScriptErrorText(ctx, "Variable not found", s.token.text, kErrVariableNotFound);
            return 0;
        }
        if (v->type != ValueString || !v->text) {
            RaiseScriptError(ctx, kErrStringExpected);
            return 0;
        }
        // The pointer itself is stored, without a copy, so the function works on the buffer that v
        // holds, and nothing is freed here.
        arguments[count++] = v->text;
    }
    return CallLibraryFunction(ctx, fn, arguments, count);
}

int32_t BuiltinUnloadLib(AppContext* ctx, const ScriptBuiltinRow& row)
{
    int32_t slot = 0;
    if (GetLBasicParams(ctx, row.signature, &slot) < 0) return 0;
    if (!SlotInRange(ctx, slot)) return 0;
    return UnloadScriptLibrary(ctx, slot);
}

// The gap in "s i" marks where loadlib's optional slot begins, the case its read < 2 test handles.
const ScriptBuiltinRow kRows[] = {
    {KwLoadLib, "s i", BuiltinLoadLib},
    {KwCallLibFunc, "is", BuiltinCallLibFunc},
    {KwUnloadLib, "i", BuiltinUnloadLib},
};

}  // namespace

const ScriptBuiltinFamily LibraryBuiltins = {"libraries", kRows};
