// File builtins: the ten slots (fopen ... ftell), whole files (fdelete, fcopy, fattr$, flist) and
// the fprint output hook.
#include <cstdio>
#include <cstring>
#include <string>

#include "base/app_context.h"
#include "base/format_text.h"
#include "script/builtins.h"
#include "script/builtins_files.h"
#include "script/encodings.h"
#include "script/expression.h"
#include "script/file_slots.h"
#include "script/script_errors.h"
#include "script/variables.h"
#include "storage/bundle_store.h"
#include "storage/host_files.h"

namespace {

// The most names flist collects in one call; further matches are ignored.
constexpr int kListLimit = 512;
// Used both for the search buffer and for the size of each element in the array that flist
// declares.
constexpr int kListNameCapacity = 1025;
constexpr int kEscapedReadLimit = 1024;

// A string argument: its record typed for GetLBasicParams, freed on every path.
struct StringArg {
    // The constructor sets the type because an "s" destination that is not already a string is a
    // fatal error. text() gives "" when an optional argument was left out and no buffer was ever
    // made.
    ScriptValue v;
    StringArg() { v.type = ValueString; }
    ~StringArg() { FreeTemporary(&v); }
    const char* text() const { return v.text ? v.text : ""; }
};

// Error 80 for a number outside 0..9; with needOpen, error 52 for a closed slot.
bool CheckSlot(AppContext* ctx, int slot, bool needOpen)
{
    // The range is tested before the open state, so a bad number gives error 80 and never reaches
    // FileSlotIsOpen.
    if (!FileSlotValid(slot)) {
        RaiseScriptError(ctx, 80);
        return false;
    }
    if (needOpen && !FileSlotIsOpen(ctx, slot)) {
        RaiseScriptError(ctx, 52);
        return false;
    }
    return true;
}

void StoreCount(ScriptValue* count, int n)
{
    // count is null when the script left out the optional variable.
    if (count) SetInteger(count, n);
}

int32_t BuiltinFopen(AppContext* ctx, int)
{
    StringArg name;
    int32_t where = 0, mode = 1, slot = -1;
    int n = GetLBasicParams(ctx, "sii i", &name.v, &where, &mode, &slot);
    if (n < 0) return -1;
    // The number of arguments read, not the value of slot, tells whether the script named one.
    // With three arguments the first free slot is taken; with a fourth argument of -1 the call
    // gets error 80 instead of a free slot.
    if (n == 4) {
        if (!CheckSlot(ctx, slot, false)) return -1;
        if (FileSlotIsOpen(ctx, slot)) {
            RaiseScriptError(ctx, 46);
            return -1;
        }
    } else {
        slot = FileSlotFirstFree(ctx);
        if (slot < 0) {
            RaiseScriptError(ctx, 76);
            return -1;
        }
    }
    return FileSlotOpen(ctx, slot, name.text(), where, mode) ? slot : -1;
}

int32_t BuiltinFclose(AppContext* ctx, int)
{
    int32_t slot = 0;
    // A slot that is not open passes this check without error 52, and FileSlotClose decides what
    // to return for it.
    if (GetLBasicParams(ctx, "i", &slot) < 0 || !CheckSlot(ctx, slot, false)) return 0;
    return FileSlotClose(ctx, slot);
}

// Reads as much as the result buffer holds: the slot, the optional count variable.
void ReadIntoResult(AppContext* ctx, int slot, ScriptValue* count, ScriptValue* result)
{
    FileSlot& f = ctx->script.files.slots[slot];
    // One byte is kept for the closing zero, so a capacity of 256 asks for 255 bytes. A failed
    // read ends the text at position 0.
    int want = result->capacity - 1;
    int got = want > 0 ? FileSlotRead(ctx, slot, result->text, want) : 0;
    result->text[got > 0 ? got : 0] = 0;
    // For a host file only a short read marks the end. If exactly 255 bytes are left and 255 are
    // asked for, atEnd stays as it was and the next read, which gets 0, sets it. Other slots are
    // asked directly.
    if (f.host ? got < want : FileSlotAtEnd(ctx, slot)) f.atEnd = 1;
    StoreCount(count, got);
}

void BuiltinFread(AppContext* ctx, int, ScriptValue* result)
{
    int32_t slot = 0, escaped = 0;
    ScriptValue* count = nullptr;
    if (GetLBasicParams(ctx, "i di", &slot, &count, &escaped) < 0 || !CheckSlot(ctx, slot, true)) return;
    ReadIntoResult(ctx, slot, count, result);
}

void BuiltinFreadbin(AppContext* ctx, int, ScriptValue* result)
{
    int32_t slot = 0, escaped = 0;
    ScriptValue* count = nullptr;
    if (GetLBasicParams(ctx, "i di", &slot, &count, &escaped) < 0 || !CheckSlot(ctx, slot, true)) return;
    if (!escaped) {
        ReadIntoResult(ctx, slot, count, result);
        return;
    }
    // The escaped form reads a fixed number of raw bytes, whatever the capacity of the result,
    // because the text is built separately and then assigned.
    uint8_t bytes[kEscapedReadLimit];
    int got = FileSlotRead(ctx, slot, bytes, kEscapedReadLimit);
    FileSlot& f = ctx->script.files.slots[slot];
    if (f.host ? got < kEscapedReadLimit : FileSlotAtEnd(ctx, slot)) f.atEnd = 1;
    std::string text;
    EscapeBytes(bytes, (size_t)(got > 0 ? got : 0), &text);
    AssignString(ctx, result, text.data(), (int32_t)text.size());
    // The count is that of the raw bytes taken from the file, not the length of the escaped text.
    StoreCount(count, got);
}

void BuiltinFreadln(AppContext* ctx, int, ScriptValue* result)
{
    int32_t slot = 0, unused = 0;
    ScriptValue* count = nullptr;
    if (GetLBasicParams(ctx, "i di", &slot, &count, &unused) < 0 || !CheckSlot(ctx, slot, true)) return;
    int failed = 0;
    int n = FileSlotReadLine(ctx, slot, result->text, result->capacity, &failed);
    // The end mark follows the failure flag and not n, so a line that is merely empty does not set
    // it.
    if (failed) ctx->script.files.slots[slot].atEnd = 1;
    StoreCount(count, n);
}

// fwrite and fwritebin: n below 0 writes nothing and n never reaches past the argument's text.
int32_t WriteText(AppContext* ctx, bool escaped)
{
    int32_t slot = 0, n = 0;
    StringArg text;
    if (GetLBasicParams(ctx, "is i", &slot, &text.v, &n) < 0 || !CheckSlot(ctx, slot, true)) return 0;
    if (n < 0) return 0;
    int32_t length = (int32_t)strlen(text.text());
    // A count left out is 0 and means the whole text. Unescaping happens in place, and the length
    // it returns replaces the one from strlen.
    if (n == 0 && escaped) length = (int32_t)UnescapeBytes(text.v.text, (size_t)length);
    // For the text hello, n = 3 writes 3 bytes and n = 9 writes 5.
    if (n > 0 && n < length) length = n;
    return length > 0 ? FileSlotWrite(ctx, slot, text.text(), length) : 0;
}

int32_t BuiltinFwrite(AppContext* ctx, int) { return WriteText(ctx, false); }
int32_t BuiltinFwritebin(AppContext* ctx, int) { return WriteText(ctx, true); }

int32_t BuiltinFeof(AppContext* ctx, int)
{
    int32_t slot = 0;
    // A closed slot is allowed here, so feof returns its stored flag where the reading builtins
    // would raise error 52.
    if (GetLBasicParams(ctx, "i", &slot) < 0 || !CheckSlot(ctx, slot, false)) return 0;
    return ctx->script.files.slots[slot].atEnd;
}

int32_t BuiltinFsize(AppContext* ctx, int)
{
    int32_t slot = 0;
    if (GetLBasicParams(ctx, "i", &slot) < 0 || !CheckSlot(ctx, slot, true)) return 0;
    return FileSlotSize(ctx, slot);
}

int32_t BuiltinFseek(AppContext* ctx, int)
{
    // whence keeps the value 1 when the third argument is left out.
    int32_t slot = 0, offset = 0, whence = 1;
    if (GetLBasicParams(ctx, "ii i", &slot, &offset, &whence) < 0 || !CheckSlot(ctx, slot, true)) return 0;
    return FileSlotSeek(ctx, slot, offset, whence);
}

int32_t BuiltinFtell(AppContext* ctx, int)
{
    int32_t slot = 0;
    if (GetLBasicParams(ctx, "i", &slot) < 0 || !CheckSlot(ctx, slot, true)) return 0;
    return FileSlotTell(ctx, slot);
}

int32_t BuiltinFdelete(AppContext* ctx, int)
{
    int32_t where = 0;
    StringArg name;
    // The location comes before the name here, the reverse of fopen and fattr$.
    if (GetLBasicParams(ctx, "is", &where, &name.v) < 0) return 0;
    return FileDelete(ctx, where, name.text());
}

int32_t BuiltinFcopy(AppContext* ctx, int)
{
    StringArg source, target, mode;
    int32_t sourceWhere = 0, targetWhere = 0;
    if (GetLBasicParams(ctx, "sisi s", &source.v, &sourceWhere, &target.v, &targetWhere, &mode.v) < 0) return 0;
    // A mode that is missing or empty means a plain copy, which may involve either location.
    // Conversion gets no location arguments, so it runs only when both are nonzero; otherwise the
    // call returns 0 without raising an error.
    if (!mode.text()[0]) return FileCopy(ctx, source.text(), sourceWhere, target.text(), targetWhere);
    if (sourceWhere == 0 || targetWhere == 0) return 0;
    return FileConvert(ctx, source.text(), target.text(), CodecKindFromMode(mode.text()));
}

void BuiltinFattr(AppContext* ctx, int, ScriptValue* result)
{
    StringArg name;
    int32_t where = 0;
    if (GetLBasicParams(ctx, "si", &name.v, &where) < 0) return;
    // The text needs at most 13 characters, "A-" and an int of up to 11, so a buffer that passes
    // this test always holds it. In the other cases the result is left as it was.
    if (where != 0 || result->capacity - 1 <= 20) return;
    FormatText(result->text, (size_t)result->capacity, "A-%d", (int)BundleFileRevision(ctx, name.text()));
}

int32_t BuiltinFlist(AppContext* ctx, int)
{
    ScriptValue* list = nullptr;
    StringArg pattern;
    int32_t where = 0, mode = 0;
    if (GetLBasicParams(ctx, "asi i", &list, &pattern.v, &where, &mode) < 0) return 0;
    std::vector<std::string> names;
    char name[kListNameCapacity];
    // Location 0 searches the bundle and any other value the host files. The same choice must be
    // made again for each following name, since the two searches have separate functions.
    int found = where == 0 ? FindFirstBundleFile(ctx, pattern.text(), name, (int)sizeof name)
                           : FindFirstHostFile(pattern.text(), name, (int)sizeof name, 0);
    while (found && (int)names.size() < kListLimit) {
        names.push_back(where == 0 && mode == 1 ? std::string("A-") + name : std::string(name));
        found = where == 0 ? FindNextBundleFile(ctx, name, (int)sizeof name) : FindNextHostFile(name, (int)sizeof name, 0);
    }
    // With no match the function returns before declaring anything, so an array from an earlier
    // call keeps its old contents. The script has to go by the returned 0.
    if (names.empty()) return 0;
    // The names are gathered first because the array is declared with its final size: three
    // matches give a dimension of 3, filled at positions 0 to 2.
    int32_t dims[1] = {(int32_t)names.size()};
    if (!DeclareValue(ctx, list, ValueStringArray, dims, 1, kListNameCapacity)) return 0;
    for (size_t k = 0; k < names.size(); k++)
        AssignStringElement(ctx, list, (int32_t)k, names[k].c_str(), (int32_t)names[k].size());
    return (int32_t)names.size();
}

// The column of the handler follows its result: integer builtins stand in the first, string
// builtins in the third, and the other columns stay null.
const ScriptBuiltinDef kDefs[] = {
    {75, BuiltinFopen, nullptr, nullptr},      {79, BuiltinFclose, nullptr, nullptr},
    {76, nullptr, nullptr, BuiltinFread},      {132, nullptr, nullptr, BuiltinFreadln},
    {186, nullptr, nullptr, BuiltinFreadbin},  {77, BuiltinFwrite, nullptr, nullptr},
    {187, BuiltinFwritebin, nullptr, nullptr}, {78, BuiltinFeof, nullptr, nullptr},
    {52, BuiltinFsize, nullptr, nullptr},      {267, BuiltinFseek, nullptr, nullptr},
    {268, BuiltinFtell, nullptr, nullptr},     {58, BuiltinFdelete, nullptr, nullptr},
    {149, BuiltinFcopy, nullptr, nullptr},     {214, nullptr, nullptr, BuiltinFattr},
    {135, BuiltinFlist, nullptr, nullptr},
};

}  // namespace

int ScriptFileWrite(AppContext* ctx, int slot, const char* text, int length)
{
    if (!CheckSlot(ctx, slot, true)) return 0;
    // A short write counts as a failure and raises error 32, unlike fwrite, which just returns the
    // number FileSlotWrite gave. A length of 0 writes nothing and still returns 1, provided the
    // slot is open.
    if (length > 0 && FileSlotWrite(ctx, slot, text, length) != length) {
        RaiseScriptError(ctx, 32);
        return 0;
    }
    return 1;
}

const ScriptBuiltinTable FileBuiltins = {kDefs, (int)(sizeof kDefs / sizeof kDefs[0])};
