// Values and variables: the four scopes (persistent "~", function result, locals, page table),
// creation and declaration, array storage and element addressing, string assignment.
#pragma once
#include <cstdint>

#include "script/script_block.h"

struct AppContext;

constexpr int kVariableNameMax = 49;
constexpr int kStringDefaultLength = 1024;
// Largest block the interpreter allocates for one variable or temporary; larger requests fail
// with the interpreter's memory errors instead of exhausting the host.
constexpr int64_t kScriptMaxBlock = 32LL * 1024 * 1024;

// h = (h + lower-case code) * 597485621 over the name (32-bit).
uint32_t ScriptNameHash(const char* name);

// Looks a name up in the four scopes; a "~" name that does not exist is created. Null when absent
// (no error raised).
ScriptVariable* FindVariable(AppContext* ctx, const char* name);
// FindVariable with the name's hash already computed (tokens carry it).
ScriptVariable* FindVariableHashed(AppContext* ctx, const char* name, uint32_t hash);
// The value record of a name (FindVariable, then the alias rule), or null.
ScriptValue* FindValue(AppContext* ctx, const char* name);
// Variable of the current frame only (result variable and locals), or of the page when at page level.
ScriptVariable* FindInCurrentScope(AppContext* ctx, const char* name);
// Creates a variable in the current scope (page table at page level, else a local) with an unset
// value; checks the name. Null after an error.
ScriptVariable* CreateVariable(AppContext* ctx, const char* name);
// Finds a variable for writing; a missing one is created as a scalar of type (ValueInt, ValueFloat,
// ValueString) unless implicit creation is forbidden (error 14). Null after an error.
ScriptVariable* FindOrCreateVariable(AppContext* ctx, const char* name, int type);
// Adds a local to the current frame without checking the name (parameters, result variables).
ScriptVariable* AddLocal(AppContext* ctx, const char* name);
// The same with the name already cut to its 49 characters and hashed.
ScriptVariable* AddLocalHashed(AppContext* ctx, const char* name, uint32_t hash);
// A new variable record with an unset value (reusing a released one when there is one); the name
// is cut and hashed by the caller. Null when memory is exhausted.
ScriptVariable* NewVariableRecord(AppContext* ctx, const char* name, uint32_t hash);
// Frees a variable's storage and keeps its record for reuse.
void ReleaseVariable(AppContext* ctx, ScriptVariable* var);
void FreeSpareVariables(AppContext* ctx);

// Gives an unset value a new, empty array record (owned by the value); null when memory is
// exhausted.
ScriptArray* AttachArray(ScriptValue* v);
// Frees owned storage of a value and leaves it unset.
void FreeValue(ScriptValue* v);
// Frees the locals of a frame (owned storage only) and the result variable.
void FreeFrameLocals(AppContext* ctx, CallFrame* frame);
void FreeVariable(ScriptVariable* var);
// Frees every page variable and empties the table (keeping its size).
void ResetPageVariables(AppContext* ctx);
void FreePersistentVariables(AppContext* ctx);

// Declares storage: type ValueInt/ValueFloat scalar, ValueIntArray/ValueFloatArray with dims,
// ValueString (capacity elementCapacity), ValueStringArray (dims, each element elementCapacity).
// Raises 21 or 69. Returns 1 or 0.
int DeclareValue(AppContext* ctx, ScriptValue* v, int type, const int32_t* dims, int dimCount, int32_t elementCapacity);
// Number of dimensions in use.
int DimensionCount(const ScriptValue* v);
// Element position for indices, or -1 after error 83 or 20.
int32_t ElementPositionChecked(AppContext* ctx, const ScriptValue* v, const int32_t* indices, int count);
// The same, with the common case (one index into a one-dimensional array, in range) inline.
inline int32_t ElementPosition(AppContext* ctx, const ScriptValue* v, const int32_t* indices, int count)
{
    const ScriptArray* a = v->array;
    if (a && count == 1 && a->dims[1] == 0 && indices[0] >= 0 && indices[0] < a->dims[0] && indices[0] < a->count)
        return indices[0];
    return ElementPositionChecked(ctx, v, indices, count);
}
// Reads "i0, i1, ...)" after an opening parenthesis: up to five integer expressions. Returns the
// count, or -1 after an error (17 for a missing ")").
int ReadIndices(AppContext* ctx, int32_t* indices);

// Stores text in a string variable, growing it to length + 1025 when it does not fit.
int AssignString(AppContext* ctx, ScriptValue* v, const char* text, int32_t length);
// Appends text to a string variable with the growth rule of AssignString (length + 1025 when the
// combined text does not fit).
int AppendString(AppContext* ctx, ScriptValue* v, const char* text, int32_t length);
// Stores text in element k of a string array, growing that element to exactly length + 1.
int AssignStringElement(AppContext* ctx, ScriptValue* v, int32_t k, const char* text, int32_t length);
// Replaces dst with a copy of the array src (type, dims, contents).
int CopyArrayValue(AppContext* ctx, ScriptValue* dst, const ScriptValue* src);
// Truncation toward zero into 32 bits, saturating (NaN gives 0).
inline int32_t TruncateToInt(double value)
{
    if (value != value) return 0;
    if (value >= 2147483647.0) return INT32_MAX;
    if (value <= -2147483648.0) return INT32_MIN;
    return (int32_t)value;
}
// Sets a numeric scalar from a double: float field and the integer field truncated.
inline void SetNumber(ScriptValue* v, double value)
{
    v->real = value;
    v->integer = TruncateToInt(value);
}
inline void SetInteger(ScriptValue* v, int32_t value)
{
    v->integer = value;
    v->real = value;
}
// 1 when the name is a string name (ends with '$').
int IsStringName(const char* name);
