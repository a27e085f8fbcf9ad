// File builtins: the ten slots (fopen ... ftell) and whole files (fdelete, fcopy, fattr$, flist).
#include <cstdio>
#include <cstring>
#include <string>

#include "base/app_context.h"
#include "base/format_text.h"
#include "script/builtins.h"
#include "script/encodings.h"
#include "script/expression.h"
#include "script/file_slots.h"
#include "script/keyword_table.h"
#include "script/script_errors.h"
#include "script/variables.h"
#include "storage/bundle_store.h"
#include "storage/host_files.h"

namespace {

constexpr int kListLimit = 512;
constexpr int kListNameCapacity = 1025;
constexpr int kEscapedReadLimit = 1024;

// A string argument: its record typed for GetLBasicParams, freed on every path.
struct StringArg {
    ScriptValue v;
    StringArg() { v.type = ValueString; }
    ~StringArg() { FreeTemporary(&v); }
    const char* text() const { return v.text ? v.text : ""; }
};

void StoreCount(ScriptValue* count, int n)
{
    if (count) SetInteger(count, n);
}

int32_t BuiltinFopen(AppContext* ctx, const ScriptBuiltinRow& row)
{
    StringArg name;
    int32_t where = 0, mode = 1, slot = -1;
    int n = GetLBasicParams(ctx, row.signature, &name.v, &where, &mode, &slot);
    if (n < 0) return -1;
    if (n == 4) {
        if (!CheckFileSlot(ctx, slot, 0)) return -1;
        if (FileSlotIsOpen(ctx, slot)) {
            RaiseScriptError(ctx, kErrFileAlreadyOpen);
            return -1;
        }
    } else {
        slot = FileSlotFirstFree(ctx);
        if (slot < 0) {
            RaiseScriptError(ctx, kErrTooManyFiles);
            return -1;
        }
    }
    return FileSlotOpen(ctx, slot, name.text(), where, mode) ? slot : -1;
}

int32_t BuiltinFclose(AppContext* ctx, const ScriptBuiltinRow& row)
{
    int32_t slot = 0;
    if (GetLBasicParams(ctx, row.signature, &slot) < 0 || !CheckFileSlot(ctx, slot, 0)) return 0;
    return FileSlotClose(ctx, slot);
}

// Reads as much as the result buffer holds: the slot, the optional count variable.
void ReadIntoResult(AppContext* ctx, int slot, ScriptValue* count, ScriptValue* result)
{
    FileSlot& f = ctx->script.files.slots[slot];
    int want = result->capacity - 1;
    int got = want > 0 ? FileSlotRead(ctx, slot, result->text, want) : 0;
    result->text[got > 0 ? got : 0] = 0;
    if (f.host ? got < want : FileSlotAtEnd(ctx, slot)) f.atEnd = 1;
    StoreCount(count, got);
}

void BuiltinFread(AppContext* ctx, const ScriptBuiltinRow& row, ScriptValue* result)
{
    int32_t slot = 0, escaped = 0;
    ScriptValue* count = nullptr;
    if (GetLBasicParams(ctx, row.signature, &slot, &count, &escaped) < 0 || !CheckFileSlot(ctx, slot, 1)) return;
    ReadIntoResult(ctx, slot, count, result);
}

void BuiltinFreadbin(AppContext* ctx, const ScriptBuiltinRow& row, ScriptValue* result)
{
    int32_t slot = 0, escaped = 0;
    ScriptValue* count = nullptr;
    if (GetLBasicParams(ctx, row.signature, &slot, &count, &escaped) < 0 || !CheckFileSlot(ctx, slot, 1)) return;
    if (!escaped) {
        ReadIntoResult(ctx, slot, count, result);
        return;
    }
    uint8_t bytes[kEscapedReadLimit];
    int got = FileSlotRead(ctx, slot, bytes, kEscapedReadLimit);
    FileSlot& f = ctx->script.files.slots[slot];
    if (f.host ? got < kEscapedReadLimit : FileSlotAtEnd(ctx, slot)) f.atEnd = 1;
    std::string text;
    EscapeBytes(bytes, (size_t)(got > 0 ? got : 0), &text);
    AssignString(ctx, result, text.data(), (int32_t)text.size());
    StoreCount(count, got);
}

void BuiltinFreadln(AppContext* ctx, const ScriptBuiltinRow& row, ScriptValue* result)
{
    int32_t slot = 0, unused = 0;
    ScriptValue* count = nullptr;
    if (GetLBasicParams(ctx, row.signature, &slot, &count, &unused) < 0 || !CheckFileSlot(ctx, slot, 1)) return;
    int failed = 0;
    int n = FileSlotReadLine(ctx, slot, result->text, result->capacity, &failed);
    if (failed) ctx->script.files.slots[slot].atEnd = 1;
    StoreCount(count, n);
}

// fwrite and fwritebin: n below 0 writes nothing and n never reaches past the argument's text.
int32_t WriteText(AppContext* ctx, const ScriptBuiltinRow& row, bool escaped)
{
    int32_t slot = 0, n = 0;
    StringArg text;
    if (GetLBasicParams(ctx, row.signature, &slot, &text.v, &n) < 0 || !CheckFileSlot(ctx, slot, 1)) return 0;
    if (n < 0) return 0;
    int32_t length = (int32_t)strlen(text.text());
    if (n == 0 && escaped) length = (int32_t)UnescapeBytes(text.v.text, (size_t)length);
    if (n > 0 && n < length) length = n;
    return length > 0 ? FileSlotWrite(ctx, slot, text.text(), length) : 0;
}

int32_t BuiltinFwrite(AppContext* ctx, const ScriptBuiltinRow& row) { return WriteText(ctx, row, false); }
int32_t BuiltinFwritebin(AppContext* ctx, const ScriptBuiltinRow& row) { return WriteText(ctx, row, true); }

int32_t BuiltinFeof(AppContext* ctx, const ScriptBuiltinRow& row)
{
    int32_t slot = 0;
    if (GetLBasicParams(ctx, row.signature, &slot) < 0 || !CheckFileSlot(ctx, slot, 0)) return 0;
    return ctx->script.files.slots[slot].atEnd;
}

int32_t BuiltinFsize(AppContext* ctx, const ScriptBuiltinRow& row)
{
    int32_t slot = 0;
    if (GetLBasicParams(ctx, row.signature, &slot) < 0 || !CheckFileSlot(ctx, slot, 1)) return 0;
    return FileSlotSize(ctx, slot);
}

int32_t BuiltinFseek(AppContext* ctx, const ScriptBuiltinRow& row)
{
    int32_t slot = 0, offset = 0, whence = 1;
    if (GetLBasicParams(ctx, row.signature, &slot, &offset, &whence) < 0 || !CheckFileSlot(ctx, slot, 1)) return 0;
    return FileSlotSeek(ctx, slot, offset, whence);
}

int32_t BuiltinFtell(AppContext* ctx, const ScriptBuiltinRow& row)
{
    int32_t slot = 0;
    if (GetLBasicParams(ctx, row.signature, &slot) < 0 || !CheckFileSlot(ctx, slot, 1)) return 0;
    return FileSlotTell(ctx, slot);
}

int32_t BuiltinFdelete(AppContext* ctx, const ScriptBuiltinRow& row)
{
    int32_t where = 0;
    StringArg name;
    if (GetLBasicParams(ctx, row.signature, &where, &name.v) < 0) return 0;
    return FileDelete(ctx, where, name.text());
}

int32_t BuiltinFcopy(AppContext* ctx, const ScriptBuiltinRow& row)
{
    StringArg source, target, mode;
    int32_t sourceWhere = 0, targetWhere = 0;
    if (GetLBasicParams(ctx, row.signature, &source.v, &sourceWhere, &target.v, &targetWhere, &mode.v) < 0) return 0;
    if (!mode.text()[0]) return FileCopy(ctx, source.text(), sourceWhere, target.text(), targetWhere);
    if (sourceWhere == 0 || targetWhere == 0) return 0;
    return FileConvert(ctx, source.text(), target.text(), CodecKindFromMode(mode.text()));
}

void BuiltinFattr(AppContext* ctx, const ScriptBuiltinRow& row, ScriptValue* result)
{
    StringArg name;
    int32_t where = 0;
    if (GetLBasicParams(ctx, row.signature, &name.v, &where) < 0) return;
    if (where != 0 || result->capacity - 1 <= 20) return;
    FormatText(result->text, (size_t)result->capacity, "A-%d", (int)BundleFileRevision(ctx, name.text()));
}

int32_t BuiltinFlist(AppContext* ctx, const ScriptBuiltinRow& row)
{
    ScriptValue* list = nullptr;
    StringArg pattern;
    int32_t where = 0, mode = 0;
    if (GetLBasicParams(ctx, row.signature, &list, &pattern.v, &where, &mode) < 0) return 0;
    std::vector<std::string> names;
    char name[kListNameCapacity];
    int found = where == 0 ? FindFirstBundleFile(ctx, pattern.text(), name, (int)sizeof name)
                           : FindFirstHostFile(ctx, pattern.text(), name, (int)sizeof name, 0);
    while (found && (int)names.size() < kListLimit) {
        names.push_back(where == 0 && mode == 1 ? std::string("A-") + name : std::string(name));
        found = where == 0 ? FindNextBundleFile(ctx, name, (int)sizeof name) : FindNextHostFile(ctx, name, (int)sizeof name, 0);
    }
    if (names.empty()) return 0;
    int32_t dims[1] = {(int32_t)names.size()};
    if (!DeclareValue(ctx, list, ValueStringArray, dims, 1, kListNameCapacity)) return 0;
    for (size_t k = 0; k < names.size(); k++)
        AssignStringElement(ctx, list, (int32_t)k, names[k].c_str(), (int32_t)names[k].size());
    return (int32_t)names.size();
}

const ScriptBuiltinRow kRows[] = {
    {KwFOpen, "sii i", BuiltinFopen},      {KwFClose, "i", BuiltinFclose},
    {KwFRead, "i di", BuiltinFread},       {KwFReadLn, "i di", BuiltinFreadln},
    {KwFReadBin, "i di", BuiltinFreadbin}, {KwFWrite, "is i", BuiltinFwrite},
    {KwFWriteBin, "is i", BuiltinFwritebin}, {KwFEof, "i", BuiltinFeof},
    {KwFSize, "i", BuiltinFsize},          {KwFSeek, "ii i", BuiltinFseek},
    {KwFTell, "i", BuiltinFtell},          {KwFDelete, "is", BuiltinFdelete},
    {KwFCopy, "sisi s", BuiltinFcopy},     {KwFAttr, "si", BuiltinFattr},
    {KwFList, "asi i", BuiltinFlist},
};

}  // namespace

const ScriptBuiltinFamily FileBuiltins = {"files", kRows};
