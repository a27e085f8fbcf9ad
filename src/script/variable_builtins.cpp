// Builtins on variables: option, getvartype, ubound, concat, loadarray.
#include <cstdlib>
#include <cstring>

#include "base/app_context.h"
#include "script/builtins.h"
#include "script/expression.h"
#include "script/keyword_table.h"
#include "script/script_errors.h"
#include "script/script_hooks.h"
#include "script/tokenizer.h"
#include "script/variables.h"

// option(n): defaults first; bit 0 integer, bit 1 float (wins), bit 2 no implicit creation.
static int32_t BuiltinOption(AppContext* ctx, const ScriptBuiltinRow& row)
{
    ScriptBlock& s = ctx->script;
    int32_t n = 0;
    // A failed read leaves the earlier settings as they were. After a good read nothing carries
    // over from the last call: option(1) followed by option(4) ends with float as the default
    // type.
    if (GetLBasicParams(ctx, row.signature, &n) < 0) return 0;
    s.defaultType = ValueFloat;
    s.explicitOnly = 0;
    if (n & 1) s.defaultType = ValueInt;
    if (n & 2) s.defaultType = ValueFloat;
    if (n & 4) s.explicitOnly = 1;
    return n & 0xFF;
}

// getvartype(name): the argument is a bare name.
static int32_t BuiltinGetVarType(AppContext* ctx, const ScriptBuiltinRow&)
{
    ScriptBlock& s = ctx->script;
    NextToken(ctx);
    // An error already raised while reading the token is kept; the identifier error is raised only
    // when there is none.
    if (s.token.kind != TokenNumericName && s.token.kind != TokenStringName) {
        if (!s.scriptError) RaiseScriptError(ctx, kErrUnknownIdentifier);
        return 0;
    }
    // Names starting with '#' or '@' give 0 without a lookup. Below, an unknown name also gives 0,
    // but looking up a "~" name creates it, so its new type is returned.
    if (s.token.text[0] == '#' || s.token.text[0] == '@') return 0;
    ScriptValue* v = FindValue(ctx, s.token.text);
    return v ? v->type : 0;
}

// Returns the highest valid index of one dimension, or for strings the longest text that fits. A
// plain string of capacity 256 gives 255.
static int32_t BuiltinUbound(AppContext* ctx, const ScriptBuiltinRow& row)
{
    ScriptValue* v = nullptr;
    int32_t dim = 0;
    if (GetLBasicParams(ctx, row.signature, &v, &dim) < 0) return 0;
    // An out-of-range dimension counts as the first one instead of raising an error.
    if (dim < 0 || dim > 3) dim = 0;
    if (v->type == ValueString) return v->capacity - 1;
    // Asking a string array for a dimension past its last gives the text limit of element 0: with
    // dimensions 3 by 4, dim 1 gives 3 and dim 2 gives capacities[0] - 1.
    if (v->type == ValueStringArray && dim >= DimensionCount(v)) return ArrayCount(v) > 0 ? v->array->capacities[0] - 1 : -1;
    return ArrayDim(v, dim) - 1;
}

static int32_t BuiltinConcat(AppContext* ctx, const ScriptBuiltinRow& row)
{
    ScriptValue target;
    ScriptValue add;
    add.type = ValueString;
    if (GetLBasicParams(ctx, row.signature, &target, &add) < 0) return 0;
    size_t have = strlen(target.text);
    size_t extra = strlen(add.text);
    int32_t result = 1;
    // Strictly less, because the copy also writes the terminator. A target of capacity 10 holding
    // 5 characters takes 4 more but not 5. The buffer is not grown here, and text that does not
    // fit is refused whole.
    if ((int64_t)(have + extra) < (int64_t)target.capacity)
        memcpy(target.text + have, add.text, extra + 1);
    else {
        RaiseScriptError(ctx, kErrBoundsOverflow);
        result = 0;
    }
    FreeTemporary(&add);
    // Only a target that arrives marked StorageOwned is released; for other storage kinds the
    // buffer stays in place.
    if (target.storage == StorageOwned) FreeTemporary(&target);
    return result;
}

// Fills an array from a file and returns how many elements were stored, or -1 when reading the
// file reports a negative size. Elements beyond that count keep their old contents.
static int32_t BuiltinLoadArray(AppContext* ctx, const ScriptBuiltinRow& row)
{
    ScriptValue* v = nullptr;
    ScriptValue file;
    file.type = ValueString;
    if (GetLBasicParams(ctx, row.signature, &v, &file) < 0) return 0;
    if (v->type == ValueString) {
        FreeTemporary(&file);
        RaiseScriptError(ctx, kErrArrayExpected);
        return 0;
    }
    char* data = nullptr;
    int size = ReadScriptFile(ctx, file.text, &data, 0);
    FreeTemporary(&file);
    if (size < 0) return -1;
    int32_t stored = 0;
    const char* p = data;
    const char* end = data + size;
    if (v->type == ValueStringArray) {
        // String items are the texts between double quotes; whatever stands between one closing
        // quote and the next opening one is skipped, so commas and line ends both separate.
        while (p < end && stored < ArrayCount(v)) {
            while (p < end && *p != '"') p++;
            if (p >= end) break;
            p++;
            int32_t cap = v->array->capacities[stored];
            int32_t n = 0;
            char* out = v->array->strings[stored];
            while (p < end && *p != '"') {
                char c = *p++;
                // A backslash before a quote yields a plain quote that does not end the item;
                // before anything else the backslash is kept.
                if (c == '\\' && p < end && *p == '"') c = *p++;
                // Characters beyond the element's capacity are dropped, yet reading goes on to the
                // closing quote so the next item starts in the right place.
                if (n < cap - 1) out[n++] = c;
            }
            out[n] = 0;
            if (p >= end) break;  // an item without its closing quote is not stored
            p++;
            stored++;
        }
    } else {
        char item[64];
        int n = 0;
        for (; p < end && stored < ArrayCount(v); p++) {
            unsigned char c = (unsigned char)*p;
            // Any byte up to the space ends a number, and runs of them count as one separator
            // because n is 0 after the first. Digits past the 63rd character of an item are
            // dropped.
            if (c > ' ') {
                if (n < (int)sizeof item - 1) item[n++] = (char)c;
                continue;
            }
            if (n == 0) continue;
            item[n] = 0;
            if (v->type == ValueIntArray)
                v->array->integers[stored] = (int32_t)atol(item);
            else
                v->array->reals[stored] = atof(item);
            stored++;
            n = 0;
        }
    }
    free(data);
    return stored;
}

static const ScriptBuiltinRow kRows[] = {
    {KwOption, "i", BuiltinOption},
    {KwGetVarType, nullptr, BuiltinGetVarType},  // reads a bare name
    {KwUBound, "g i", BuiltinUbound},
    {KwConcat, "vs", BuiltinConcat},
    {KwLoadArray, "gs", BuiltinLoadArray},
};

const ScriptBuiltinFamily VariableBuiltins = {"variables", kRows};
