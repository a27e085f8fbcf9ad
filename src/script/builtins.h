// Builtin functions: the three dispatchers (integer, float, string results), the registry of
// handler tables by keyword id, and GetLBasicParams, which reads a builtin's arguments by a
// signature string.
#pragma once
#include <cstdint>

#include "script/script_block.h"

struct AppContext;

using IntBuiltinFn = int32_t (*)(AppContext* ctx, int id);
using FloatBuiltinFn = double (*)(AppContext* ctx, int id);
// Writes the result into result (a string record with buffer and capacity).
using StringBuiltinFn = void (*)(AppContext* ctx, int id, ScriptValue* result);

struct ScriptBuiltinDef {
    uint16_t id;
    IntBuiltinFn intFn;
    FloatBuiltinFn floatFn;
    StringBuiltinFn stringFn;
};

struct ScriptBuiltinTable {
    const ScriptBuiltinDef* defs;
    int count;
};

// Handler families, one table per builtin source file. A new family adds its table to the list
// in builtins.cpp.
extern const ScriptBuiltinTable VariableBuiltins;

// 1 when a handler exists for the id.
int ScriptBuiltinExists(int id);

// The dispatchers. fromExpression 1: "(" is required (error 16 otherwise).
int32_t CallIntBuiltin(AppContext* ctx, const KeywordEntry* entry, int fromExpression);
double CallFloatBuiltin(AppContext* ctx, const KeywordEntry* entry, int fromExpression);
void CallStringBuiltin(AppContext* ctx, const KeywordEntry* entry, ScriptValue* result, int fromExpression);
// A builtin used as a statement: called like a function, its result dropped.
void CallBuiltinStatement(AppContext* ctx, const KeywordEntry* entry);

// Reads arguments by signature; destinations in order (see the letters in builtins.cpp).
// Returns the number of arguments read, or -1 after an error.
int GetLBasicParamsList(AppContext* ctx, const char* signature, void* const* destinations, int count);

template <typename... D>
int GetLBasicParams(AppContext* ctx, const char* signature, D*... destinations)
{
    void* list[sizeof...(D) + 1] = {(void*)destinations...};
    return GetLBasicParamsList(ctx, signature, list, (int)sizeof...(D));
}
