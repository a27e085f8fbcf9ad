// Variables and their storage. Page variables live in an open-addressing table of pointers that
// doubles when half full; locals are a list per call frame; "~" variables a list for the whole run.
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

// Resolves script names to variable records and allocates, resizes, copies and frees the values
// those records hold. Names are compared without regard to ASCII case, with the hash as a quick
// filter before the text. A lookup goes to the persistent list for "~" names, and otherwise to the
// current call frame and then the page table. Creating a record and giving it a type are separate
// steps: DeclareValue must follow CreateVariable or AddLocal before the value can be used. Records
// released from call frames go to a spare list for reuse, and bindingEpoch in the script block is
// stepped as records come and go.
uint32_t ScriptNameHash(const char* name)
{
    uint32_t h = 0;
    // Only the first kVariableNameMax characters count, which matches the length records store, so
    // an overlong name and its cut form hash alike.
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
    // Compares up to the stored length limit, so a longer name matches its cut form. The final
    // test rejects a mere prefix: "cou" against a stored "count" stops at k = 3, where stored[3]
    // is 'n' and not the terminator.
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



// Upper limit for the spare list; records released beyond it go back to the heap.
constexpr int32_t kSpareVariablesMax = 512;

// Takes a record from the spare list or the heap and returns it linked nowhere, with an empty
// value. The hash must be the one ScriptNameHash gives for this name, since lookups compare the
// stored hash first and would otherwise miss the record. Returns null without raising an error
// when memory runs out.
ScriptVariable* NewVariableRecord(AppContext* ctx, const char* name, uint32_t hash)
{
    ScriptBlock& s = ctx->script;
    ScriptVariable* var = s.spareVariables;
    if (var) {
        s.spareVariables = var->next;
        s.spareCount--;
    } else {
        var = (ScriptVariable*)malloc(sizeof(ScriptVariable));
        if (!var) return nullptr;
    }
    // The record is raw or recycled memory, so the value is constructed in place before anything
    // reads or frees it.
    new (&var->value) ScriptValue();
    CopyText(var->name, kVariableNameMax + 1, name);
    var->hash = hash;
    var->next = nullptr;
    var->alias = nullptr;
    // The step lets a lookup result kept together with an older epoch be recognised as out of
    // date, since a new record may hide the one found before.
    s.bindingEpoch++;
    return var;
}

static ScriptVariable* NewVariable(AppContext* ctx, const char* name)
{
    char cut[kVariableNameMax + 1];
    CopyText(cut, (int)sizeof cut, name);
    return NewVariableRecord(ctx, cut, ScriptNameHash(cut));
}

// Frees the value and parks the record for reuse. The record must already be out of its list, or
// its next pointer read beforehand, because next becomes the spare list link here.
void ReleaseVariable(AppContext* ctx, ScriptVariable* var)
{
    ScriptBlock& s = ctx->script;
    if (!var) return;
    FreeValue(&var->value);
    s.bindingEpoch++;
    if (s.spareCount >= kSpareVariablesMax) {
        free(var);
        return;
    }
    var->next = s.spareVariables;
    s.spareVariables = var;
    s.spareCount++;
}

// Parked records had their values freed by ReleaseVariable, so only the records themselves remain
// to be freed.
void FreeSpareVariables(AppContext* ctx)
{
    ScriptBlock& s = ctx->script;
    while (s.spareVariables) {
        ScriptVariable* next = s.spareVariables->next;
        free(s.spareVariables);
        s.spareVariables = next;
    }
    s.spareCount = 0;
}

// The record starts zeroed, so FreeValue can run on it at any stage of a half-built array. Returns
// null when memory runs out.
ScriptArray* AttachArray(ScriptValue* v)
{
    v->array = (ScriptArray*)calloc(1, sizeof(ScriptArray));
    return v->array;
}

void FreeValue(ScriptValue* v)
{
    // Shared storage belongs to another value, so only the pointers to it are dropped.
    if (v->storage != StorageShared) {
        if (v->text) free(v->text);
        if (ScriptArray* a = v->array) {
            if (a->strings) {
                // The count decides how many strings are freed, so it has to be set before the
                // first element is allocated.
                for (int32_t k = 0; k < a->count; k++) free(a->strings[k]);
                free(a->strings);
            }
            free(a->reals);
            free(a->integers);
            free(a->capacities);
            free(a);
        }
    }
    // Persistence belongs to the variable and outlives its contents; a shared value, in contrast,
    // becomes an ordinary owned one once emptied.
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

void FreeFrameLocals(AppContext* ctx, CallFrame* frame)
{
    ScriptVariable* v = frame->localsHead;
    while (v) {
        // Read first, because ReleaseVariable overwrites next or frees the record.
        ScriptVariable* next = v->next;
        ReleaseVariable(ctx, v);
        v = next;
    }
    frame->localsHead = frame->localsTail = nullptr;
    // The result record is kept outside the locals list and needs its own release; null is
    // accepted.
    ReleaseVariable(ctx, frame->result);
    frame->result = nullptr;
}

// Page table --------------------------------------------------------------------------------

static int32_t ProbeSlot(ScriptVariable** table, int32_t size, uint32_t hash, const char* name)
{
    // Linear probing from hash modulo size: with 256 slots, hash 515 starts at slot 3, then tries
    // 4, and slot 255 wraps to 0. An empty slot ends the search, which holds because single
    // entries are not removed from the table. With a null name the search wants only the first
    // empty slot. The result is -1 when the whole table was walked in vain.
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
    // The table is allocated on first use and kept across resets.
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

// Does not look for an existing entry of the same name: a duplicate would occupy a second slot, so
// callers look the name up first. On failure the record is not taken over and stays with the
// caller.
static int AddPageVariable(AppContext* ctx, ScriptVariable* var)
{
    ScriptBlock& s = ctx->script;
    if (!EnsurePageTable(ctx)) return 0;
    // The table doubles when half full: linear probing in a nearly full table makes every
    // lookup and insertion walk long runs of slots.
    if (s.pageCount >= s.pageTableSize / 2) {
        // This bound keeps the doubled size within int32_t.
        if (s.pageTableSize > (1 << 28)) return 0;
        int32_t size = s.pageTableSize * 2;
        ScriptVariable** table = (ScriptVariable**)calloc((size_t)size, sizeof(ScriptVariable*));
        if (!table) return 0;
        // Slots depend on the table size, so each record is placed anew from its stored hash: hash
        // 300 sits at slot 44 of 256 but at slot 300 of 512. The old table is freed only after the
        // move, so a failed allocation leaves it intact.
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
    // FreeVariable does not step the epoch itself, so one step here covers all the freed records.
    s.bindingEpoch++;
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
    // The result record is tested before the list, so it wins over a local of the same name.
    if (f.result && f.result->hash == hash && SameName(f.result->name, name)) return f.result;
    for (ScriptVariable* v = f.localsHead; v; v = v->next)
        if (v->hash == hash && SameName(v->name, name)) return v;
    return nullptr;
}

ScriptVariable* FindVariable(AppContext* ctx, const char* name)
{
    return FindVariableHashed(ctx, name, ScriptNameHash(name));
}

// Finds the record for a name whose hash the caller already has. An unknown ordinary name gives
// null without an error, while an unknown "~" name is created on the spot, even when explicitOnly
// is set.
ScriptVariable* FindVariableHashed(AppContext* ctx, const char* name, uint32_t hash)
{
    ScriptBlock& s = ctx->script;
    if (name[0] == '~') {
        ScriptVariable* v = FindPersistent(ctx, name, hash);
        if (v) return v;
        v = NewVariable(ctx, name);
        if (!v) {
            RaiseScriptError(ctx, kErrTooManyGlobals);
            return nullptr;
        }
        // A name ending in '$' becomes a string with the default length plus its terminator; other
        // names take the current default numeric type.
        int ok = IsStringName(name) ? DeclareValue(ctx, &v->value, ValueString, nullptr, 0, kStringDefaultLength + 1)
                                    : DeclareValue(ctx, &v->value, s.defaultType, nullptr, 0, 0);
        // DeclareValue marks a fresh value as owned, so the persistent mark has to come after it.
        // Later calls of DeclareValue and FreeValue preserve the mark.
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
    // frameTop 0 means page level, where there are no locals to search. Inside a call a local
    // hides the page variable of the same name.
    if (s.frameTop > 0) {
        ScriptVariable* v = FindLocal(s.frames[s.frameTop], name, hash);
        if (v) return v;
    }
    return FindPageVariable(ctx, name, hash);
}

// Unlike FindVariable, this does not fall back from a call frame to the page table, so a caller
// can tell whether a name is already taken in the scope where CreateVariable would put it.
ScriptVariable* FindInCurrentScope(AppContext* ctx, const char* name)
{
    ScriptBlock& s = ctx->script;
    uint32_t hash = ScriptNameHash(name);
    if (s.frameTop > 0) return FindLocal(s.frames[s.frameTop], name, hash);
    return FindPageVariable(ctx, name, hash);
}

ScriptVariable* AddLocal(AppContext* ctx, const char* name)
{
    char cut[kVariableNameMax + 1];
    CopyText(cut, (int)sizeof cut, name);
    return AddLocalHashed(ctx, cut, ScriptNameHash(cut));
}

// Appends a record to the current frame, keeping creation order. The value is still undeclared,
// and duplicates are not checked: FindLocal would return the earlier record.
ScriptVariable* AddLocalHashed(AppContext* ctx, const char* name, uint32_t hash)
{
    ScriptBlock& s = ctx->script;
    ScriptVariable* v = NewVariableRecord(ctx, name, hash);
    if (!v) {
        s.scriptError = s.scriptError ? s.scriptError : kErrTooManyVariables;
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

// Accepts ASCII letters, digits, '_' and '$', and raises an error at the first other character.
static int CheckNewName(AppContext* ctx, const char* name)
{
    for (const char* p = name; *p; p++) {
        unsigned char c = (unsigned char)*p;
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '$')
            continue;
        // The dot is searched for in the whole name, so "a.b" reports a missing method while "a-b"
        // is a syntax error.
        if (strchr(name, '.')) {
            RaiseScriptError(ctx, kErrMethodNotFound);
        } else {
            RaiseScriptError(ctx, kErrSyntax);
        }
        return 0;
    }
    return 1;
}

// Adds a record to the current scope, with its value still undeclared. A "~" name goes through
// FindVariable instead, which may return an existing record that already holds a value.
ScriptVariable* CreateVariable(AppContext* ctx, const char* name)
{
    ScriptBlock& s = ctx->script;
    if (name[0] == '~') return FindVariable(ctx, name);
    if (!CheckNewName(ctx, name)) return nullptr;
    if (s.frameTop > 0) return AddLocal(ctx, name);
    ScriptVariable* v = NewVariable(ctx, name);
    if (!v || !AddPageVariable(ctx, v)) {
        // The record is in no list or table yet and its value holds no storage, so freeing the
        // memory is enough; v may be null.
        free(v);
        // Memory exhausted: the code is set without a message and the run stops.
        if (!s.scriptError) s.scriptError = kErrTooManyVariables;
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
    // Stops on an error too, since a failed "~" creation returns null with the error already set
    // and must not be tried again.
    if (v || ctx->script.scriptError) return v;
    if (ctx->script.explicitOnly) {
        RaiseScriptErrorText(ctx, "Variable Not Found", name, kErrVariableNotFound);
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
    // Dimensions are counted up to the first zero. This works because DeclareValue refuses sizes
    // below 1 and fills the unused entries with 0.
    int n = 0;
    if (!v->array) return 0;
    while (n < 4 && v->array->dims[n] > 0) n++;
    return n;
}

// Gives a value its type and zeroed storage, discarding whatever it held. For strings
// elementCapacity is in bytes and includes the terminator; other types ignore it. Returns 1 on
// success and 0 on failure.
int DeclareValue(AppContext* ctx, ScriptValue* v, int type, const int32_t* dims, int dimCount, int32_t elementCapacity)
{
    int32_t storage = v->storage;
    // The old contents go first, so they are lost even if a later check fails. It also means dims
    // must not point into this value's own array.
    FreeValue(v);
    v->storage = storage == StoragePersistent ? StoragePersistent : StorageOwned;
    int64_t count = 1;
    for (int k = 0; k < dimCount; k++) {
        if (dims[k] <= 0) {
            RaiseScriptError(ctx, kErrDimSize);
            return 0;
        }
        count *= dims[k];
        // Tested after each factor, so an excessive product is caught before it is multiplied
        // further. Dimensions 3, 4 and 5 give a count of 60.
        if (count > kScriptMaxBlock) {
            RaiseScriptError(ctx, kErrNoMemoryForDim);
            return 0;
        }
    }
    if ((type == ValueString || type == ValueStringArray) && elementCapacity <= 0) {
        RaiseScriptError(ctx, kErrDimSize);
        return 0;
    }
    const bool isArray = type == ValueIntArray || type == ValueFloatArray || type == ValueStringArray;
    ScriptArray* a = isArray ? AttachArray(v) : nullptr;
    if (isArray && !a) {
        RaiseScriptError(ctx, kErrNoMemoryForDim);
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
        // The earlier limit was on elements, this one is on bytes: each int takes 4 and each
        // double 8.
        if (count * (int64_t)element > kScriptMaxBlock) {
            RaiseScriptError(ctx, kErrNoMemoryForDim);
            return 0;
        }
        void* data = calloc((size_t)count, element);
        if (!data) {
            v->type = type;
            // Releases the array record attached above, which would otherwise stay on a value that
            // reports failure.
            FreeValue(v);
            RaiseScriptError(ctx, kErrNoMemoryForDim);
            return 0;
        }
        if (type == ValueIntArray)
            a->integers = (int32_t*)data;
        else
            a->reals = (double*)data;
        break;
    }
    case ValueString: {
        if (elementCapacity > kScriptMaxBlock) {
            RaiseScriptError(ctx, kErrNoMemoryForDim);
            return 0;
        }
        v->text = (char*)calloc((size_t)elementCapacity, 1);
        if (!v->text) {
            RaiseScriptError(ctx, kErrNoMemoryForDim);
            return 0;
        }
        v->capacity = elementCapacity;
        v->type = ValueString;
        return 1;
    }
    case ValueStringArray: {
        // Each element is charged 16 bytes on top of its text: 1000 strings of capacity 256 count
        // as 272000 bytes.
        if (count * ((int64_t)elementCapacity + 16) > kScriptMaxBlock) {
            v->type = ValueStringArray;
            FreeValue(v);
            RaiseScriptError(ctx, kErrNoMemoryForDim);
            return 0;
        }
        a->strings = (char**)calloc((size_t)count, sizeof(char*));
        a->capacities = (int32_t*)calloc((size_t)count, sizeof(int32_t));
        if (!a->strings || !a->capacities) {
            v->type = ValueStringArray;
            FreeValue(v);
            RaiseScriptError(ctx, kErrNoMemoryForDim);
            return 0;
        }
        // Set before the loop so that FreeValue, if an allocation fails midway, frees the strings
        // made so far; the remaining pointers are still null, which free accepts.
        a->count = (int32_t)count;
        for (int64_t k = 0; k < count; k++) {
            a->strings[k] = (char*)calloc((size_t)elementCapacity, 1);
            if (!a->strings[k]) {
                v->type = ValueStringArray;
                FreeValue(v);
                RaiseScriptError(ctx, kErrNoMemoryForDim);
                return 0;
            }
            a->capacities[k] = elementCapacity;
        }
        break;
    }
    default:
        return 0;
    }
    // Only the array types get here, since the scalar cases return inside the switch; a is
    // therefore not null.
    v->type = type;
    a->count = (int32_t)count;
    for (int k = 0; k < 4; k++) a->dims[k] = k < dimCount ? dims[k] : 0;
    return 1;
}

// Turns one index per dimension into a position in the flat storage, or raises an error and
// returns -1. Indices start at 0.
int32_t ElementPositionChecked(AppContext* ctx, const ScriptValue* v, const int32_t* indices, int count)
{
    int dimCount = DimensionCount(v);
    if (count != dimCount) {
        RaiseScriptError(ctx, kErrArrayDimsMismatch);
        return -1;
    }
    int64_t position = 0;
    for (int k = 0; k < count; k++) {
        if (indices[k] < 0 || indices[k] >= v->array->dims[k]) {
            RaiseScriptError(ctx, kErrBoundsOverflow);
            return -1;
        }
        // The last index varies fastest. For dimensions 3 by 4 and indices 2, 1 the position goes
        // from 0 to 2, then to 2 * 4 + 1 = 9.
        position = position * v->array->dims[k] + indices[k];
    }
    if (position < 0 || position >= v->array->count) {
        RaiseScriptError(ctx, kErrBoundsOverflow);
        return -1;
    }
    return (int32_t)position;
}

// Reads comma-separated integer expressions up to and including the closing parenthesis. The
// opening one must already be consumed, and indices needs room for five values. Returns how many
// were read, or -1 with an error.
int ReadIndices(AppContext* ctx, int32_t* indices)
{
    ScriptBlock& s = ctx->script;
    int count = 0;
    for (;;) {
        if (count >= 5) {
            RaiseScriptError(ctx, kErrArrayDimsMismatch);
            return -1;
        }
        int32_t value = 0;
        if (!EvaluateInteger(ctx, &value)) return -1;
        indices[count++] = value;
        NextToken(ctx);
        if (s.scriptError) return -1;
        if (s.token.kind == TokenDelimiter && s.token.text[0] == ',') continue;
        if (s.token.kind == TokenDelimiter && s.token.text[0] == ')') return count;
        RaiseScriptError(ctx, kErrCloseParenExpected);
        return -1;
    }
}

// Replaces the text of a string value, growing its buffer when needed. The length excludes the
// terminator, and text may point into the value's own buffer.
int AssignString(AppContext* ctx, ScriptValue* v, const char* text, int32_t length)
{
    if (length >= v->capacity || !v->text) {
        // One byte is for the terminator and 1024 are spare, so a string that grows a little at a
        // time is not reallocated on each assignment. A length of 5000 gives a capacity of 6025.
        int64_t capacity = (int64_t)length + 1025;
        if (capacity > kScriptMaxBlock) {
            RaiseScriptError(ctx, kErrNoMemoryForDim);
            return 0;
        }
        char* buffer = (char*)malloc((size_t)capacity);
        if (!buffer) {
            RaiseScriptError(ctx, kErrNoMemoryForDim);
            return 0;
        }
        // Copied before the old buffer is freed, because text may lie inside it.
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
    // memmove, since source and target may overlap when a string is assigned a part of itself.
    memmove(v->text, text, (size_t)length);
    v->text[length] = 0;
    return 1;
}

// Adds text at the end of a string. The text must lie outside the value's own buffer, because
// growing may move that buffer before the copy reads from it.
int AppendString(AppContext* ctx, ScriptValue* v, const char* text, int32_t length)
{
    int64_t have = v->text ? (int64_t)strlen(v->text) : 0;
    int64_t total = have + length;
    if (total >= v->capacity || !v->text) {
        // The same spare space as in AssignString: 200 characters plus 100 in a buffer of 256 give
        // a new capacity of 1325.
        int64_t capacity = total + 1025;
        if (capacity > kScriptMaxBlock) {
            RaiseScriptError(ctx, kErrNoMemoryForDim);
            return 0;
        }
        char* buffer = (char*)realloc(v->text, (size_t)capacity);
        if (!buffer) {
            RaiseScriptError(ctx, kErrNoMemoryForDim);
            return 0;
        }
        // A buffer that did not exist before has undefined contents, so it is started as an empty
        // string.
        if (!v->text) buffer[0] = 0;
        v->text = buffer;
        v->capacity = (int32_t)capacity;
    }
    memcpy(v->text + have, text, (size_t)length);
    v->text[total] = 0;
    return 1;
}

// Replaces one element of a string array. The position k is not checked here; it must already be
// within the array, as ElementPositionChecked ensures.
int AssignStringElement(AppContext* ctx, ScriptValue* v, int32_t k, const char* text, int32_t length)
{
    ScriptArray* a = v->array;
    if (length >= a->capacities[k]) {
        if ((int64_t)length + 1 > kScriptMaxBlock) {
            RaiseScriptError(ctx, kErrNoMemoryForDim);
            return 0;
        }
        // Grows to the exact size, without the spare space of AssignString, so after this the
        // elements of one array can differ in capacity.
        char* buffer = (char*)malloc((size_t)length + 1);
        if (!buffer) {
            RaiseScriptError(ctx, kErrNoMemoryForDim);
            return 0;
        }
        memcpy(buffer, text, (size_t)length);
        buffer[length] = 0;
        free(a->strings[k]);
        a->strings[k] = buffer;
        a->capacities[k] = length + 1;
        return 1;
    }
    memmove(a->strings[k], text, (size_t)length);
    a->strings[k][length] = 0;
    return 1;
}

// Makes dst an independent copy of the array in src, with the same type and dimensions. Returns 0
// without raising an error when src holds no array.
int CopyArrayValue(AppContext* ctx, ScriptValue* dst, const ScriptValue* src)
{
    if (dst == src) return 1;
    // src may be reachable through dst (an alias of the same array): copy from a held record.
    const ScriptArray* from = src->array;
    if (!from) return 0;
    // Two values can share one array record; declaring dst again could then free the very data to
    // be copied.
    if (dst->array == from) return 1;
    int dimCount = DimensionCount(src);
    int32_t dims[4];
    for (int k = 0; k < 4; k++) dims[k] = from->dims[k];
    if (src->type == ValueStringArray) {
        // One-byte strings serve as placeholders, since each is replaced below by a buffer with
        // the capacity of its source element. If memory runs out midway, dst stays a valid array
        // with its remaining elements empty.
        if (!DeclareValue(ctx, dst, ValueStringArray, dims, dimCount, 1)) return 0;
        ScriptArray* to = dst->array;
        for (int32_t k = 0; k < from->count; k++) {
            char* buffer = (char*)malloc((size_t)from->capacities[k]);
            if (!buffer) {
                RaiseScriptError(ctx, kErrNoMemoryForDim);
                return 0;
            }
            memcpy(buffer, from->strings[k], (size_t)from->capacities[k]);
            free(to->strings[k]);
            to->strings[k] = buffer;
            to->capacities[k] = from->capacities[k];
        }
        return 1;
    }
    // The element capacity of 0 is accepted because only string types check it. At most one of the
    // two copies below runs, chosen by the source type.
    if (!DeclareValue(ctx, dst, src->type, dims, dimCount, 0)) return 0;
    if (src->type == ValueIntArray) memcpy(dst->array->integers, from->integers, (size_t)from->count * sizeof(int32_t));
    if (src->type == ValueFloatArray) memcpy(dst->array->reals, from->reals, (size_t)from->count * sizeof(double));
    return 1;
}
