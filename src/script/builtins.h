// Builtin functions: the family tables and their registry in the context, the three dispatchers
// (integer, float, string results), and GetLBasicParams, which reads a builtin's arguments by a
// signature string.
#pragma once
#include <cstdint>
#include <span>

#include "script/script_block.h"

struct AppContext;

struct ScriptBuiltinRow;

using IntBuiltinFn = int32_t (*)(AppContext* ctx, const ScriptBuiltinRow& row);
using FloatBuiltinFn = double (*)(AppContext* ctx, const ScriptBuiltinRow& row);
// Writes the result into result (a string record with buffer and capacity).
using StringBuiltinFn = void (*)(AppContext* ctx, const ScriptBuiltinRow& row, ScriptValue* result);

// One builtin: the keyword id it handles (KeywordId), the signature its arguments are read by
// (GetLBasicParams(ctx, row.signature, ...); null when the handler reads the tokens itself) and
// its handler, whose kind matches the keyword's result kind: {KwLen, "s", BuiltinLen}.
struct ScriptBuiltinRow {
    uint16_t id = 0;
    const char* signature = nullptr;
    IntBuiltinFn intFn = nullptr;
    FloatBuiltinFn floatFn = nullptr;
    StringBuiltinFn stringFn = nullptr;

    constexpr ScriptBuiltinRow(uint16_t keyword, const char* letters, IntBuiltinFn fn)
        : id(keyword), signature(letters), intFn(fn) {}
    constexpr ScriptBuiltinRow(uint16_t keyword, const char* letters, FloatBuiltinFn fn)
        : id(keyword), signature(letters), floatFn(fn) {}
    constexpr ScriptBuiltinRow(uint16_t keyword, const char* letters, StringBuiltinFn fn)
        : id(keyword), signature(letters), stringFn(fn) {}
};

// A family of builtins: one table in its own file. toCome lists the ids the family is to handle
// whose rows are not written yet (a test holds every builtin keyword to a row or to such a list).
struct ScriptBuiltinFamily {
    const char* name;
    std::span<const ScriptBuiltinRow> rows;
    std::span<const uint16_t> toCome = {};
};

// Adds a family's rows to the context's dispatch table. A row is refused when its id is not a
// builtin function keyword, when its handler is not of the keyword's result kind, or when another
// row already handles the id (the first stays). Returns 1 when every row was taken, 0 otherwise;
// registering the same family again does nothing and returns 1.
int RegisterBuiltinFamily(AppContext* ctx, const ScriptBuiltinFamily* family);
// Registers the families of this folder (called by the interpreter's table set-up).
void RegisterScriptBuiltinFamilies(AppContext* ctx);
// The row handling id, or null.
const ScriptBuiltinRow* FindBuiltinRow(AppContext* ctx, int id);

// Families of the script folder.
extern const ScriptBuiltinFamily VariableBuiltins;
extern const ScriptBuiltinFamily ReservedBuiltins;
extern const ScriptBuiltinFamily StringBuiltins;
extern const ScriptBuiltinFamily NumberDateBuiltins;
extern const ScriptBuiltinFamily SystemBuiltins;
extern const ScriptBuiltinFamily FileBuiltins;
extern const ScriptBuiltinFamily EncodingBuiltins;
extern const ScriptBuiltinFamily XmlBuiltins;
extern const ScriptBuiltinFamily ImageBuiltins;

// The dispatchers. fromExpression 1: "(" is required (error 16 otherwise).
int32_t CallIntBuiltin(AppContext* ctx, const KeywordEntry* entry, int fromExpression);
double CallFloatBuiltin(AppContext* ctx, const KeywordEntry* entry, int fromExpression);
void CallStringBuiltin(AppContext* ctx, const KeywordEntry* entry, ScriptValue* result, int fromExpression);
// A builtin used as a statement: called like a function, its result dropped.
void CallBuiltinStatement(AppContext* ctx, const KeywordEntry* entry);

// Arguments evaluated before the builtin is called: GetLBasicParams takes them in order instead of
// reading tokens. Numbers are ValueInt/ValueFloat records; a string's buffer passes to an "s"
// destination (its text becomes null here) and is copied into the result buffer for "l" (a string
// without a buffer was evaluated into the result buffer already).
struct PresetArguments {
    ScriptValue* values;
    int32_t count;
};
// 1 when every letter of the signature is an expression that can be evaluated before the call
// (i n m k s l and blanks); *required and *total give how many arguments it takes.
int SignatureTakesPresets(const char* signature, int* required, int* total);
// Calls row's handler with the arguments already evaluated; result gets ValueInt or ValueFloat,
// or the text for a string builtin (result is then a string temporary with its buffer).
void CallBuiltinWithArguments(AppContext* ctx, const ScriptBuiltinRow* row, PresetArguments* args, ScriptValue* result);

// Reads arguments by signature; destinations in order (see the letters in builtins.cpp).
// Returns the number of arguments read, or -1 after an error.
int GetLBasicParamsList(AppContext* ctx, const char* signature, void* const* destinations, int count);

template <typename... D>
int GetLBasicParams(AppContext* ctx, const char* signature, D*... destinations)
{
    void* list[sizeof...(D) + 1] = {(void*)destinations...};
    return GetLBasicParamsList(ctx, signature, list, (int)sizeof...(D));
}
