// Encoding builtins: tounicode, toutf8$, encrypt$, decrypt$ and setenckey.
#include <cstring>

#include "base/app_context.h"
#include "script/builtins.h"
#include "script/encodings.h"
#include "script/expression.h"
#include "script/keyword_table.h"
#include "script/variables.h"

namespace {

constexpr int kUnicodeArraySize = 1034;
constexpr int kUnicodeUnitLimit = 1024;

// The scramble key byte: the first byte of the configuration's key, the one that also protects
// the stored password.
uint8_t ScrambleKeyByte(AppContext* ctx) { return ctx->page.nav.defaults.scrambleKey[0]; }

int32_t BuiltinTounicode(AppContext* ctx, const ScriptBuiltinRow& row)
{
    ScriptValue* target = nullptr;
    ScriptValue text;
    text.type = ValueString;
    if (GetLBasicParams(ctx, row.signature, &target, &text) < 0) return 0;
    uint16_t units[kUnicodeUnitLimit + 1];
    int n = Utf8ToUnits(ctx, text.text, units, kUnicodeUnitLimit);
    FreeTemporary(&text);
    int32_t dims[1] = {kUnicodeArraySize};
    if (!DeclareValue(ctx, target, ValueIntArray, dims, 1, 0)) return 0;
    for (int k = 0; k < n; k++) target->array->integers[k] = units[k];
    target->array->integers[n] = 0;
    return n;
}

// The array is only read: its last element is not cleared, the count of elements bounds it.
void BuiltinToutf8(AppContext* ctx, const ScriptBuiltinRow& row, ScriptValue* result)
{
    ScriptValue* units = nullptr;
    if (GetLBasicParams(ctx, row.signature, &units) < 0) return;
    if (result->capacity - 1 <= 10) return;
    UnitsToUtf8(units->array ? units->array->integers : nullptr, ArrayCount(units), result->text, result->capacity);
}

void BuiltinScramble(AppContext* ctx, const ScriptBuiltinRow& row, ScriptValue* result)
{
    ScriptValue text;
    text.type = ValueString;
    if (GetLBasicParams(ctx, row.signature, &text) < 0) return;
    size_t length = strlen(text.text);
    ScrambleText(text.text, length, ScrambleKeyByte(ctx));
    AssignString(ctx, result, text.text, (int32_t)length);
    FreeTemporary(&text);
}

// The key stays as it is; the argument is read for the script's sake.
int32_t BuiltinSetenckey(AppContext* ctx, const ScriptBuiltinRow& row)
{
    ScriptValue key;
    key.type = ValueString;
    if (GetLBasicParams(ctx, row.signature, &key) < 0) return 0;
    FreeTemporary(&key);
    return 0;
}

const ScriptBuiltinRow kRows[] = {
    {KwToUnicode, "js", BuiltinTounicode}, {KwToUtf8, "c", BuiltinToutf8},
    {KwEncrypt, "s", BuiltinScramble},     {KwDecrypt, "s", BuiltinScramble},
    {KwSetEncKey, "s", BuiltinSetenckey},
};

}  // namespace

const ScriptBuiltinFamily EncodingBuiltins = {"encodings", kRows};
