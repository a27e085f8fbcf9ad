// Variables and their storage. Page variables live in an open-addressing table of pointers that
// grows by 256 slots; locals are a list per call frame; "~" variables a list for the whole run.
#include "script/variables.h"

#include <cmath>
#include <new>
#include <cstdlib>
#include <cstring>

#include "base/app_context.h"
#include "base/text_utils.h"
#include "script/expression.h"
#include "script/script_errors.h"
#include "script/tokenizer.h"

uint32_t ScriptNameHash(const char* name)
{
    uint32_t h = 0;
    for (int k = 0; name[k] && k < kVariableNameMax; k++) {
        unsigned char c = (unsigned char)name[k];
        if (c >= 'A' && c <= 'Z') c = (unsigned char)(c - 'A' + 'a');
        h = (h + c) * 597485621u;
    }
    return h;
}

static bool SameName(const char* stored, const char* name)
{
    if (strcmp(stored, name) == 0) return true;  // written the same way: the usual case
    int k = 0;
    for (; k < kVariableNameMax && name[k]; k++) {
        unsigned char a = (unsigned char)stored[k], b = (unsigned char)name[k];
        if (a >= 'A' && a <= 'Z') a = (unsigned char)(a - 'A' + 'a');
        if (b >= 'A' && b <= 'Z') b = (unsigned char)(b - 'A' + 'a');
        if (a != b) return false;
    }
    return stored[k] == 0;
}

int IsStringName(const char* name)
{
    size_t n = strlen(name);
    return n > 0 && name[n - 1] == '$';
}

int32_t TruncateToInt(double value)
{
    if (std::isnan(value)) return 0;
    if (value >= 2147483647.0) return INT32_MAX;
    if (value <= -2147483648.0) return INT32_MIN;
    return (int32_t)value;
}

void SetNumber(ScriptValue* v, double value)
{
    v->real = value;
    v->integer = TruncateToInt(value);
}

void SetInteger(ScriptValue* v, int32_t value)
{
    v->integer = value;
    v->real = value;
}

static ScriptVariable* NewVariable(const char* name)
{
    ScriptVariable* var = (ScriptVariable*)calloc(1, sizeof(ScriptVariable));
    if (!var) return nullptr;
    new (&var->value) ScriptValue();
    CopyText(var->name, kVariableNameMax + 1, name);
    var->hash = ScriptNameHash(var->name);
    return var;
}

void FreeValue(ScriptValue* v)
{
    if (v->storage != StorageShared) {
        free(v->text);
        if (v->strings) {
            for (int32_t k = 0; k < v->count; k++) free(v->strings[k]);
        }
        free(v->strings);
        free(v->reals);
        free(v->integers);
        free(v->capacities);
    }
    int32_t storage = v->storage == StoragePersistent ? StoragePersistent : StorageOwned;
    *v = ScriptValue();
    v->storage = storage;
}

void FreeVariable(ScriptVariable* var)
{
    if (!var) return;
    FreeValue(&var->value);
    free(var);
}

void FreeFrameLocals(CallFrame* frame)
{
    ScriptVariable* v = frame->localsHead;
    while (v) {
        ScriptVariable* next = v->next;
        FreeVariable(v);
        v = next;
    }
    frame->localsHead = frame->localsTail = nullptr;
    FreeVariable(frame->result);
    frame->result = nullptr;
}

// Page table --------------------------------------------------------------------------------

static int32_t ProbeSlot(ScriptVariable** table, int32_t size, uint32_t hash, const char* name)
{
    int32_t slot = (int32_t)(hash % (uint32_t)size);
    for (int32_t k = 0; k < size; k++) {
        ScriptVariable* v = table[slot];
        if (!v) return slot;
        if (name && v->hash == hash && SameName(v->name, name)) return slot;
        if (++slot == size) slot = 0;
    }
    return -1;
}

static int EnsurePageTable(AppContext* ctx)
{
    ScriptBlock& s = ctx->script;
    if (s.pageTable) return 1;
    s.pageTableSize = 256;
    s.pageTable = (ScriptVariable**)calloc((size_t)s.pageTableSize, sizeof(ScriptVariable*));
    return s.pageTable != nullptr;
}

static ScriptVariable* FindPageVariable(AppContext* ctx, const char* name, uint32_t hash)
{
    ScriptBlock& s = ctx->script;
    if (!s.pageTable) return nullptr;
    int32_t slot = ProbeSlot(s.pageTable, s.pageTableSize, hash, name);
    return slot >= 0 ? s.pageTable[slot] : nullptr;
}

static int AddPageVariable(AppContext* ctx, ScriptVariable* var)
{
    ScriptBlock& s = ctx->script;
    if (!EnsurePageTable(ctx)) return 0;
    if (s.pageCount > s.pageTableSize - 50) {
        int32_t size = s.pageTableSize + 256;
        ScriptVariable** table = (ScriptVariable**)calloc((size_t)size, sizeof(ScriptVariable*));
        if (!table) return 0;
        for (int32_t k = 0; k < s.pageTableSize; k++) {
            ScriptVariable* v = s.pageTable[k];
            if (v) table[ProbeSlot(table, size, v->hash, nullptr)] = v;
        }
        free(s.pageTable);
        s.pageTable = table;
        s.pageTableSize = size;
    }
    int32_t slot = ProbeSlot(s.pageTable, s.pageTableSize, var->hash, nullptr);
    if (slot < 0) return 0;
    s.pageTable[slot] = var;
    s.pageCount++;
    return 1;
}

void ResetPageVariables(AppContext* ctx)
{
    ScriptBlock& s = ctx->script;
    if (!s.pageTable) return;
    for (int32_t k = 0; k < s.pageTableSize; k++) {
        FreeVariable(s.pageTable[k]);
        s.pageTable[k] = nullptr;
    }
    s.pageCount = 0;
}

void FreePersistentVariables(AppContext* ctx)
{
    ScriptBlock& s = ctx->script;
    ScriptVariable* v = s.persistent;
    while (v) {
        ScriptVariable* next = v->next;
        v->value.storage = StorageOwned;
        FreeVariable(v);
        v = next;
    }
    s.persistent = nullptr;
}

// Lookup ------------------------------------------------------------------------------------

static ScriptVariable* FindPersistent(AppContext* ctx, const char* name, uint32_t hash)
{
    for (ScriptVariable* v = ctx->script.persistent; v; v = v->next)
        if (v->hash == hash && SameName(v->name, name)) return v;
    return nullptr;
}

static ScriptVariable* FindLocal(CallFrame& f, const char* name, uint32_t hash)
{
    if (f.result && f.result->hash == hash && SameName(f.result->name, name)) return f.result;
    for (ScriptVariable* v = f.localsHead; v; v = v->next)
        if (v->hash == hash && SameName(v->name, name)) return v;
    return nullptr;
}

ScriptVariable* FindVariable(AppContext* ctx, const char* name)
{
    return FindVariableHashed(ctx, name, ScriptNameHash(name));
}

ScriptVariable* FindVariableHashed(AppContext* ctx, const char* name, uint32_t hash)
{
    ScriptBlock& s = ctx->script;
    if (name[0] == '~') {
        ScriptVariable* v = FindPersistent(ctx, name, hash);
        if (v) return v;
        v = NewVariable(name);
        if (!v) {
            RaiseScriptError(ctx, 67);
            return nullptr;
        }
        int ok = IsStringName(name) ? DeclareValue(ctx, &v->value, ValueString, nullptr, 0, kStringDefaultLength + 1)
                                    : DeclareValue(ctx, &v->value, s.defaultType, nullptr, 0, 0);
        v->value.storage = StoragePersistent;
        if (!ok) {
            FreeVariable(v);
            return nullptr;
        }
        v->value.storage = StoragePersistent;
        v->next = s.persistent;
        s.persistent = v;
        return v;
    }
    if (s.frameTop > 0) {
        ScriptVariable* v = FindLocal(s.frames[s.frameTop], name, hash);
        if (v) return v;
    }
    return FindPageVariable(ctx, name, hash);
}

ScriptVariable* FindInCurrentScope(AppContext* ctx, const char* name)
{
    ScriptBlock& s = ctx->script;
    uint32_t hash = ScriptNameHash(name);
    if (s.frameTop > 0) return FindLocal(s.frames[s.frameTop], name, hash);
    return FindPageVariable(ctx, name, hash);
}

ScriptVariable* AddLocal(AppContext* ctx, const char* name)
{
    ScriptBlock& s = ctx->script;
    ScriptVariable* v = NewVariable(name);
    if (!v) {
        s.scriptError = s.scriptError ? s.scriptError : 56;
        return nullptr;
    }
    CallFrame& f = s.frames[s.frameTop];
    if (f.localsTail)
        f.localsTail->next = v;
    else
        f.localsHead = v;
    f.localsTail = v;
    return v;
}

static int CheckNewName(AppContext* ctx, const char* name)
{
    for (const char* p = name; *p; p++) {
        unsigned char c = (unsigned char)*p;
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '$')
            continue;
        if (strchr(name, '.')) {
            RaiseScriptError(ctx, 41);
        } else {
            RaiseScriptError(ctx, 28);
        }
        return 0;
    }
    return 1;
}

ScriptVariable* CreateVariable(AppContext* ctx, const char* name)
{
    ScriptBlock& s = ctx->script;
    if (name[0] == '~') return FindVariable(ctx, name);
    if (!CheckNewName(ctx, name)) return nullptr;
    if (s.frameTop > 0) return AddLocal(ctx, name);
    ScriptVariable* v = NewVariable(name);
    if (!v || !AddPageVariable(ctx, v)) {
        free(v);
        // Memory exhausted: the code is set without a message and the run stops.
        if (!s.scriptError) s.scriptError = 56;
        return nullptr;
    }
    return v;
}

ScriptValue* FindValue(AppContext* ctx, const char* name)
{
    ScriptVariable* v = FindVariable(ctx, name);
    return v ? VariableValue(v) : nullptr;
}

ScriptVariable* FindOrCreateVariable(AppContext* ctx, const char* name, int type)
{
    ScriptVariable* v = FindVariable(ctx, name);
    if (v || ctx->script.scriptError) return v;
    if (ctx->script.explicitOnly) {
        RaiseScriptErrorText(ctx, "Variable Not Found", name, 14);
        return nullptr;
    }
    v = CreateVariable(ctx, name);
    if (!v) return nullptr;
    if (!DeclareValue(ctx, &v->value, type, nullptr, 0, kStringDefaultLength + 1)) return nullptr;
    return v;
}

// Storage -----------------------------------------------------------------------------------

int DimensionCount(const ScriptValue* v)
{
    int n = 0;
    while (n < 4 && v->dims[n] > 0) n++;
    return n;
}

int DeclareValue(AppContext* ctx, ScriptValue* v, int type, const int32_t* dims, int dimCount, int32_t elementCapacity)
{
    int32_t storage = v->storage;
    FreeValue(v);
    v->storage = storage == StoragePersistent ? StoragePersistent : StorageOwned;
    int64_t count = 1;
    for (int k = 0; k < dimCount; k++) {
        if (dims[k] <= 0) {
            RaiseScriptError(ctx, 21);
            return 0;
        }
        count *= dims[k];
        if (count > kScriptMaxBlock) {
            RaiseScriptError(ctx, 69);
            return 0;
        }
    }
    if ((type == ValueString || type == ValueStringArray) && elementCapacity <= 0) {
        RaiseScriptError(ctx, 21);
        return 0;
    }
    switch (type) {
    case ValueInt:
    case ValueFloat:
        v->type = type;
        return 1;
    case ValueIntArray:
    case ValueFloatArray: {
        size_t element = type == ValueIntArray ? sizeof(int32_t) : sizeof(double);
        if (count * (int64_t)element > kScriptMaxBlock) {
            RaiseScriptError(ctx, 69);
            return 0;
        }
        void* data = calloc((size_t)count, element);
        if (!data) {
            RaiseScriptError(ctx, 69);
            return 0;
        }
        if (type == ValueIntArray)
            v->integers = (int32_t*)data;
        else
            v->reals = (double*)data;
        break;
    }
    case ValueString: {
        if (elementCapacity > kScriptMaxBlock) {
            RaiseScriptError(ctx, 69);
            return 0;
        }
        v->text = (char*)calloc((size_t)elementCapacity, 1);
        if (!v->text) {
            RaiseScriptError(ctx, 69);
            return 0;
        }
        v->capacity = elementCapacity;
        v->type = ValueString;
        return 1;
    }
    case ValueStringArray: {
        if (count * ((int64_t)elementCapacity + 16) > kScriptMaxBlock) {
            RaiseScriptError(ctx, 69);
            return 0;
        }
        v->strings = (char**)calloc((size_t)count, sizeof(char*));
        v->capacities = (int32_t*)calloc((size_t)count, sizeof(int32_t));
        if (!v->strings || !v->capacities) {
            v->type = ValueStringArray;
            FreeValue(v);
            RaiseScriptError(ctx, 69);
            return 0;
        }
        v->count = (int32_t)count;
        for (int64_t k = 0; k < count; k++) {
            v->strings[k] = (char*)calloc((size_t)elementCapacity, 1);
            if (!v->strings[k]) {
                v->type = ValueStringArray;
                FreeValue(v);
                RaiseScriptError(ctx, 69);
                return 0;
            }
            v->capacities[k] = elementCapacity;
        }
        break;
    }
    default:
        return 0;
    }
    v->type = type;
    v->count = (int32_t)count;
    for (int k = 0; k < 4; k++) v->dims[k] = k < dimCount ? dims[k] : 0;
    return 1;
}

int32_t ElementPosition(AppContext* ctx, const ScriptValue* v, const int32_t* indices, int count)
{
    int dimCount = DimensionCount(v);
    if (count != dimCount) {
        RaiseScriptError(ctx, 83);
        return -1;
    }
    int64_t position = 0;
    for (int k = 0; k < count; k++) {
        if (indices[k] < 0 || indices[k] >= v->dims[k]) {
            RaiseScriptError(ctx, 20);
            return -1;
        }
        position = position * v->dims[k] + indices[k];
    }
    if (position < 0 || position >= v->count) {
        RaiseScriptError(ctx, 20);
        return -1;
    }
    return (int32_t)position;
}

int ReadIndices(AppContext* ctx, int32_t* indices)
{
    ScriptBlock& s = ctx->script;
    int count = 0;
    for (;;) {
        if (count >= 5) {
            RaiseScriptError(ctx, 83);
            return -1;
        }
        int32_t value = 0;
        if (!EvaluateInteger(ctx, &value)) return -1;
        indices[count++] = value;
        NextToken(ctx);
        if (s.scriptError) return -1;
        if (s.token.kind == TokenDelimiter && s.token.text[0] == ',') continue;
        if (s.token.kind == TokenDelimiter && s.token.text[0] == ')') return count;
        RaiseScriptError(ctx, 17);
        return -1;
    }
}

int AssignString(AppContext* ctx, ScriptValue* v, const char* text, int32_t length)
{
    if (length >= v->capacity || !v->text) {
        int64_t capacity = (int64_t)length + 1025;
        if (capacity > kScriptMaxBlock) {
            RaiseScriptError(ctx, 69);
            return 0;
        }
        char* buffer = (char*)malloc((size_t)capacity);
        if (!buffer) {
            RaiseScriptError(ctx, 69);
            return 0;
        }
        memcpy(buffer, text, (size_t)length);
        buffer[length] = 0;
        if (v->storage != StorageShared) free(v->text);
        // A shared string (a by-reference parameter) now has its own buffer; the caller's variable
        // keeps its old text, which is what an alias that outgrew its storage can offer.
        if (v->storage == StorageShared) v->storage = StorageOwned;
        v->text = buffer;
        v->capacity = (int32_t)capacity;
        v->type = ValueString;
        return 1;
    }
    memmove(v->text, text, (size_t)length);
    v->text[length] = 0;
    return 1;
}

int AppendString(AppContext* ctx, ScriptValue* v, const char* text, int32_t length)
{
    int64_t have = v->text ? (int64_t)strlen(v->text) : 0;
    int64_t total = have + length;
    if (total >= v->capacity || !v->text) {
        int64_t capacity = total + 1025;
        if (capacity > kScriptMaxBlock) {
            RaiseScriptError(ctx, 69);
            return 0;
        }
        char* buffer = (char*)realloc(v->text, (size_t)capacity);
        if (!buffer) {
            RaiseScriptError(ctx, 69);
            return 0;
        }
        if (!v->text) buffer[0] = 0;
        v->text = buffer;
        v->capacity = (int32_t)capacity;
    }
    memcpy(v->text + have, text, (size_t)length);
    v->text[total] = 0;
    return 1;
}

int AssignStringElement(AppContext* ctx, ScriptValue* v, int32_t k, const char* text, int32_t length)
{
    if (length >= v->capacities[k]) {
        if ((int64_t)length + 1 > kScriptMaxBlock) {
            RaiseScriptError(ctx, 69);
            return 0;
        }
        char* buffer = (char*)malloc((size_t)length + 1);
        if (!buffer) {
            RaiseScriptError(ctx, 69);
            return 0;
        }
        memcpy(buffer, text, (size_t)length);
        buffer[length] = 0;
        free(v->strings[k]);
        v->strings[k] = buffer;
        v->capacities[k] = length + 1;
        return 1;
    }
    memmove(v->strings[k], text, (size_t)length);
    v->strings[k][length] = 0;
    return 1;
}

int CopyArrayValue(AppContext* ctx, ScriptValue* dst, const ScriptValue* src)
{
    if (dst == src) return 1;
    int dimCount = DimensionCount(src);
    int32_t dims[4];
    for (int k = 0; k < 4; k++) dims[k] = src->dims[k];
    if (src->type == ValueStringArray) {
        if (!DeclareValue(ctx, dst, ValueStringArray, dims, dimCount, 1)) return 0;
        for (int32_t k = 0; k < src->count; k++) {
            char* buffer = (char*)malloc((size_t)src->capacities[k]);
            if (!buffer) {
                RaiseScriptError(ctx, 69);
                return 0;
            }
            memcpy(buffer, src->strings[k], (size_t)src->capacities[k]);
            free(dst->strings[k]);
            dst->strings[k] = buffer;
            dst->capacities[k] = src->capacities[k];
        }
        return 1;
    }
    if (!DeclareValue(ctx, dst, src->type, dims, dimCount, 0)) return 0;
    if (src->type == ValueIntArray) memcpy(dst->integers, src->integers, (size_t)src->count * sizeof(int32_t));
    if (src->type == ValueFloatArray) memcpy(dst->reals, src->reals, (size_t)src->count * sizeof(double));
    return 1;
}
