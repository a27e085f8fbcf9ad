// Database builtins: statements and record sets in the ten script workspaces (a to
// j), the option call, raw file blocks (loadblobfile, saveblobfile), and the "@x" field operands
// of expressions.
//
// A script workspace letter names the access layer's workspace of the same number; a page load
// closes all of them. The engine's last message goes into the interpreter's custom message text,
// which db_error$ returns; the builtins that talk to the engine empty it first.
#include "data/data_builtins.h"

#include <strings.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "base/app_context.h"
#include "base/text_utils.h"
#include "data/database.h"
#include "script/expression.h"
#include "script/file_slots.h"
#include "script/keyword_table.h"
#include "script/script_errors.h"
#include "script/tokenizer.h"
#include "script/variables.h"
#include "storage/bundle_store.h"
#include "storage/host_files.h"

namespace {

constexpr int kDbErrorLength = 256;     // the database error text: 255 characters
constexpr int kBlobMinimum = 1024;      // loadblobfile makes the variable at least this long

// A string argument: its record typed for GetLBasicParams, freed on every path.
struct StringArg {
    ScriptValue v;
    StringArg() { v.type = ValueString; }
    ~StringArg() { FreeTemporary(&v); }
    const char* text() const { return v.text ? v.text : ""; }
};

// The variable argument of a 'v' letter: a copy of an array element is freed, a variable's own
// buffer is not.
struct TargetArg {
    ScriptValue v;
    ~TargetArg()
    {
        if (v.storage == StorageOwned) FreeTemporary(&v);
    }
};

DbConnection* Db(AppContext* ctx) { return ctx->data.databaseWorkspace; }

char* ErrorText(AppContext* ctx)
{
    ScriptBlock& s = ctx->script;
    if (!s.scriptErrorText) s.scriptErrorText = (char*)calloc(kScriptMessageSize, 1);
    return s.scriptErrorText;
}

// The start of db_exec, db_rsfetch, db_rsmovenext, db_rsclose and db_setoption: the error text is
// emptied; without an open database error 35 is raised and 0 returned.
int DatabaseReady(AppContext* ctx)
{
    char* text = ErrorText(ctx);
    if (text) text[0] = 0;
    if (ctx->data.databaseConnection != 0 || !DbIsConnected(Db(ctx), 0)) {
        RaiseScriptError(ctx, kErrDatabaseNotOpen);
        return 0;
    }
    return 1;
}

// Workspace letters beyond j are error 25.
int WorkspaceInRange(AppContext* ctx, int32_t workspace)
{
    if ((uint32_t)workspace < (uint32_t)kDbWorkspaceCount) return 1;
    RaiseScriptError(ctx, kErrWorkspaceRange);
    return 0;
}

// Field access needs an open record set: error 25 or 43 otherwise.
int WorkspaceOpen(AppContext* ctx, int32_t workspace)
{
    if (!WorkspaceInRange(ctx, workspace)) return 0;
    if (RecSetIsOpen(Db(ctx), workspace)) return 1;
    RaiseScriptError(ctx, kErrRecordSetNotOpen);
    return 0;
}

// A failed engine call asked to report: error 33 with "DBErr : " and the engine's message.
void ReportDatabaseError(AppContext* ctx, int32_t showError)
{
    if (showError != 1) return;
    std::string text = std::string("DBErr : ") + ErrorText(ctx);
    RaiseScriptErrorMessage(ctx, kErrDatabase, text.c_str());
}

// db_exec(SQL, show-error [, workspace]) runs every statement of the text; db_setoption(option,
// show-error [, workspace]) is refused, as no option exists. 1 success, 0 failure.
int32_t BuiltinDbStatement(AppContext* ctx, const ScriptBuiltinRow& row)
{
    StringArg text;
    int32_t showError = 0, workspace = 9;
    if (GetLBasicParams(ctx, row.signature, &text.v, &showError, &workspace) < 0) return 0;
    if (!DatabaseReady(ctx)) return 0;
    int ok = row.id == KwDbExec ? DbExecute(Db(ctx), 0, workspace, text.text(), ErrorText(ctx), kDbErrorLength)
                                : DbSetOption(Db(ctx), 0, workspace, text.text(), ErrorText(ctx), kDbErrorLength);
    if (ok) return 1;
    ReportDatabaseError(ctx, showError);
    return 0;
}

int32_t BuiltinDbRsFetch(AppContext* ctx, const ScriptBuiltinRow& row)
{
    StringArg sql;
    int32_t workspace = 9, showError = 0;
    if (GetLBasicParams(ctx, row.signature, &workspace, &sql.v, &showError) < 0) return 0;
    if (!DatabaseReady(ctx) || !WorkspaceInRange(ctx, workspace)) return 0;
    DbConnection* db = Db(ctx);
    if (RecSetIsOpen(db, workspace)) {
        RaiseScriptError(ctx, kErrRecordSetNotClosed);
        return 0;
    }
    if (RecSetOpen(db, 0, workspace, sql.text(), ErrorText(ctx), kDbErrorLength) != workspace) {
        ReportDatabaseError(ctx, showError);
        return 0;
    }
    return RecSetFetch(db, workspace);
}

int32_t BuiltinDbRsMoveNext(AppContext* ctx, const ScriptBuiltinRow& row)
{
    int32_t workspace = 9;
    if (GetLBasicParams(ctx, row.signature, &workspace) < 0) return 0;
    if (!DatabaseReady(ctx) || !WorkspaceInRange(ctx, workspace)) return 0;
    if (!RecSetIsOpen(Db(ctx), workspace)) {
        RaiseScriptError(ctx, kErrTableRecordSetNotOpen);
        return 0;
    }
    return RecSetFetch(Db(ctx), workspace);
}

int32_t BuiltinDbRsClose(AppContext* ctx, const ScriptBuiltinRow& row)
{
    int32_t workspace = 9;
    if (GetLBasicParams(ctx, row.signature, &workspace) < 0) return 0;
    if (!DatabaseReady(ctx) || !WorkspaceInRange(ctx, workspace)) return 0;
    if (!RecSetIsOpen(Db(ctx), workspace)) return 0;
    RecSetClose(Db(ctx), workspace);
    return 1;
}

int32_t BuiltinDbRsIsEof(AppContext* ctx, const ScriptBuiltinRow& row)
{
    int32_t workspace = 9;
    if (GetLBasicParams(ctx, row.signature, &workspace) < 0 || !WorkspaceInRange(ctx, workspace)) return 0;
    return RecSetIsEof(Db(ctx), workspace);
}

int32_t BuiltinDbRsFldCount(AppContext* ctx, const ScriptBuiltinRow& row)
{
    int32_t workspace = 9;
    if (GetLBasicParams(ctx, row.signature, &workspace) < 0 || !WorkspaceOpen(ctx, workspace)) return 0;
    return RecSetFieldCount(Db(ctx), workspace);
}

int32_t BuiltinDbRsFldType(AppContext* ctx, const ScriptBuiltinRow& row)
{
    int32_t workspace = 9, column = 0, unused = 0;
    if (GetLBasicParams(ctx, row.signature, &workspace, &column, &unused) < 0 || !WorkspaceOpen(ctx, workspace))
        return 0;
    return RecSetFieldType(Db(ctx), workspace, column);
}

// db_rsfldname$ is cut to the result buffer; db_rsfldval$ grows it so values come back whole.
void BuiltinDbRsFldText(AppContext* ctx, const ScriptBuiltinRow& row, ScriptValue* result)
{
    int32_t workspace = 9, column = 0;
    if (result->text) result->text[0] = 0;
    if (GetLBasicParams(ctx, row.signature, &workspace, &column) < 0 || !WorkspaceOpen(ctx, workspace)) return;
    if (row.id == KwDbRsFldName) {
        const char* name = RecSetFieldName(Db(ctx), workspace, column);
        if (result->text && result->capacity > 0) CopyText(result->text, result->capacity, name ? name : "");
        return;
    }
    const char* value = RecSetFieldValue(Db(ctx), workspace, column);
    if (!value) value = "";
    SetTemporaryText(ctx, result, value, (int32_t)strlen(value));
}

int32_t BuiltinDbRowsMod(AppContext* ctx, const ScriptBuiltinRow& row)
{
    int32_t workspace = 9;
    if (GetLBasicParams(ctx, row.signature, &workspace) < 0) return 0;
    char* text = ErrorText(ctx);
    if (text) text[0] = 0;
    return DbRowsModified(Db(ctx), 0, workspace, text, kDbErrorLength);
}

// loadblobfile(file, host-file flag, variable$): the variable's buffer becomes at least
// max(file length, 1024) bytes plus a terminator, zero-filled, holding the file's bytes.
// Result: the bytes read, or -1 when the file cannot be read.
int32_t BuiltinLoadBlobFile(AppContext* ctx, const ScriptBuiltinRow& row)
{
    StringArg name;
    int32_t host = 0;
    ScriptValue* target = nullptr;
    if (GetLBasicParams(ctx, row.signature, &name.v, &host, &target) < 0) return -1;
    if (target->type != ValueString) {
        RaiseScriptError(ctx, kErrStringExpected);
        return -1;
    }
    std::string bytes;
    if (!ReadWholeFile(ctx, name.text(), host, &bytes)) return -1;
    int64_t usable = (int64_t)bytes.size() > kBlobMinimum ? (int64_t)bytes.size() : kBlobMinimum;
    if (usable + 1 > kScriptMaxBlock) {
        RaiseScriptError(ctx, kErrNoMemoryForDim);
        return -1;
    }
    char* buffer = (char*)calloc((size_t)usable + 1, 1);
    if (!buffer) {
        RaiseScriptError(ctx, kErrNoMemoryForDim);
        return -1;
    }
    std::memcpy(buffer, bytes.data(), bytes.size());
    if (target->storage != StorageShared) free(target->text);
    if (target->storage == StorageShared) target->storage = StorageOwned;
    target->text = buffer;
    target->capacity = (int32_t)usable + 1;
    return (int32_t)bytes.size();
}

// Writes the bytes to a host file or a bundle file. A bundle file is replaced when it is closed,
// so a failed write leaves the old version.
int WriteWholeFile(AppContext* ctx, const char* name, int host, const char* data, int length)
{
    if (host) {
        int handle = OpenHostFile(ctx, name, 2);
        if (handle < 0) return -1;
        int written = WriteHostFile(ctx, handle, data, length);
        CloseHostFile(ctx, handle);
        return written == length ? written : -1;
    }
    const BundleFileContent file = {name, data, length};
    return WriteBundleFiles(ctx, &file, 1) ? length : -1;
}

// saveblobfile(file, host-file flag, variable$, length): the first length bytes of the variable's
// buffer, never more than the buffer holds. Result: bytes written, or -1.
int32_t BuiltinSaveBlobFile(AppContext* ctx, const ScriptBuiltinRow& row)
{
    StringArg name;
    int32_t host = 0, length = 0;
    TargetArg source;
    if (GetLBasicParams(ctx, row.signature, &name.v, &host, &source.v, &length) < 0) return -1;
    if (length <= 0 || !source.v.text) return -1;
    int32_t usable = source.v.capacity > 0 ? source.v.capacity - 1 : 0;
    if (length > usable) length = usable;
    if (length <= 0) return -1;
    return WriteWholeFile(ctx, name.text(), host, source.v.text, length);
}

// The field a parenthesised "@x(...)" names: an index, or a name when the argument's text holds
// "$" or a double quote (a string variable or literal). Reads up to and including the ")".
int ReadFieldArgument(AppContext* ctx, std::string* name, int32_t* index)
{
    ScriptBlock& s = ctx->script;
    NextToken(ctx);
    if (s.scriptError) return 0;
    if (s.token.kind != TokenDelimiter || s.token.text[0] != '(') {
        RaiseScriptError(ctx, kErrOpenParenExpected);
        return 0;
    }
    bool byName = false;
    for (const char* p = s.position; p && *p && *p != ')' && *p != '\n'; p++)
        if (*p == '$' || *p == '"') byName = true;
    if (byName) {
        ScriptValue text;
        text.type = ValueString;
        int ok = InitTemporary(ctx, &text, ValueString) && EvaluateExpression(ctx, &text);
        if (ok) *name = text.text ? text.text : "";
        FreeTemporary(&text);
        if (!ok) return 0;
    } else if (!EvaluateInteger(ctx, index)) {
        return 0;
    }
    NextToken(ctx);
    if (s.scriptError) return 0;
    if (s.token.kind != TokenDelimiter || s.token.text[0] != ')') {
        RaiseScriptError(ctx, kErrCloseParenExpected);
        return 0;
    }
    return byName ? 2 : 1;
}

}  // namespace

// "@x.name", "@x(n)", "@x(name$)" and their "$" forms: a field of the current row of workspace x,
// as text or converted with atof.
int DatabaseFieldOperand(AppContext* ctx, const char* reference, ScriptValue* out, int wantText)
{
    char letter = reference[1];
    if (letter >= 'A' && letter <= 'Z') letter = (char)(letter - 'A' + 'a');
    if (letter < 'a' || letter > 'j') {
        RaiseScriptError(ctx, kErrWorkspaceRange);
        return 0;
    }
    int workspace = letter - 'a';
    const char* rest = reference + 2;
    if (*rest == '$') rest++;
    std::string name;
    int32_t index = -1;
    int byName = 0;
    if (*rest == '.') {
        name = rest + 1;
        if (!name.empty() && name.back() == '$') name.pop_back();
        byName = 2;
    } else if (*rest == 0) {
        byName = ReadFieldArgument(ctx, &name, &index);
        if (!byName) return 0;
    } else {
        RaiseScriptError(ctx, kErrSyntax);
        return 0;
    }
    DbConnection* db = Db(ctx);
    if (!RecSetIsOpen(db, workspace)) {
        RaiseScriptError(ctx, kErrRecordSetNotOpen);
        return 0;
    }
    if (RecSetIsEof(db, workspace)) {
        RaiseScriptError(ctx, kErrEndOfFile);
        return 0;
    }
    int count = RecSetFieldCount(db, workspace);
    if (byName == 2) {
        index = -1;
        for (int c = 0; c < count && index < 0; c++)
            if (strcasecmp(RecSetFieldName(db, workspace, c), name.c_str()) == 0) index = c;
        if (index < 0) {
            RaiseScriptError(ctx, kErrDatabaseFieldNotFound);
            return 0;
        }
    } else if (index < 0 || index >= count) {
        RaiseScriptError(ctx, kErrIndexOutOfRange);
        return 0;
    }
    const char* value = RecSetFieldValue(db, workspace, index);
    if (!value) value = "";
    if (wantText) return SetTemporaryText(ctx, out, value, (int32_t)strlen(value));
    out->type = ValueFloat;
    out->real = atof(value);
    return 1;
}

void InstallDatabaseFieldHook(AppContext* ctx) { ctx->script.hooks.databaseField = DatabaseFieldOperand; }

namespace {

const ScriptBuiltinRow kRows[] = {
    {KwDbExec, "si w", BuiltinDbStatement},
    {KwDbRsFetch, "wsi", BuiltinDbRsFetch},
    {KwDbRsMoveNext, "w", BuiltinDbRsMoveNext},
    {KwDbRsClose, "w", BuiltinDbRsClose},
    {KwDbRsIsEof, "w", BuiltinDbRsIsEof},
    {KwDbRsFldCount, "w", BuiltinDbRsFldCount},
    {KwDbRsFldType, "wi i", BuiltinDbRsFldType},
    {KwDbRsFldName, "wi", BuiltinDbRsFldText},
    {KwDbRsFldVal, "wi", BuiltinDbRsFldText},
    {KwDbRowsMod, " w", BuiltinDbRowsMod},
    {KwDbSetOption, "si w", BuiltinDbStatement},
    {KwLoadBlobFile, "sia", BuiltinLoadBlobFile},
    {KwSaveBlobFile, "sivi", BuiltinSaveBlobFile},
};

// The transfer builtins, written with the synchronisation.

}  // namespace

const ScriptBuiltinFamily DatabaseBuiltins = {"database", kRows};
