// Transfer builtins: downloads of files and tables (httpdnld, httpdnldtable), uploads of a file or
// of a query's rows (httpupld, httpupldtable), the transports of other platforms (sendfile,
// recvfile) and sync.
//
// A request to an absolute address borrows the HTTP client for that host; the configured server,
// its settings and the session cookie come back on every way out, so a later request to the
// configured server never goes elsewhere and the cookie never leaves for another host.
#include <string>

#include "base/app_context.h"
#include "base/text_utils.h"
#include "data/data_builtins.h"
#include "data/sync_commands.h"
#include "data/sync_engine.h"
#include "data/sync_script_transfer.h"
#include "script/builtins.h"
#include "script/expression.h"
#include "script/keyword_table.h"

namespace {

struct StringArg {
    ScriptValue v;
    StringArg() { v.type = ValueString; }
    ~StringArg() { FreeTemporary(&v); }
    const char* text() const { return v.text ? v.text : ""; }
};

int32_t BuiltinHttpDnld(AppContext* ctx, const ScriptBuiltinRow& row)
{
    StringArg address, post, destination;
    int32_t hostFile = 0, quiet = 0;
    if (GetLBasicParams(ctx, row.signature, &address.v, &post.v, &destination.v, &hostFile, &quiet) < 0) return 0;
    return (int32_t)HttpTransfer(ctx, address.text(), post.text(), destination.text(), hostFile == 1, quiet);
}

int32_t BuiltinHttpDnldTable(AppContext* ctx, const ScriptBuiltinRow& row)
{
    StringArg address, post, table;
    int32_t quiet = 0;
    if (GetLBasicParams(ctx, row.signature, &address.v, &post.v, &table.v, &quiet) < 0) return 0;
    return (int32_t)HttpTransferTable(ctx, address.text(), post.text(), table.text(), quiet);
}

// Leaves the reply in the string variable, cut to its room.
void StoreReply(ScriptValue* target, const std::string& reply)
{
    if (!target->text || target->capacity <= 0) return;
    CopyText(target->text, target->capacity, reply.c_str());
}

int32_t BuiltinHttpUpld(AppContext* ctx, const ScriptBuiltinRow& row)
{
    StringArg address, fields, source, fileField;
    ScriptValue response;
    int32_t hostFile = 0;
    if (GetLBasicParams(ctx, row.signature, &address.v, &fields.v, &source.v, &fileField.v, &response, &hostFile) < 0)
        return 0;
    std::string reply;
    int32_t rc = HttpUploadForm(ctx, address.text(), fields.text(), source.text(), fileField.text(), response.capacity,
                                hostFile == 1, &reply);
    StoreReply(&response, reply);
    if (response.storage == StorageOwned) FreeTemporary(&response);
    return rc;
}

int32_t BuiltinHttpUpldTable(AppContext* ctx, const ScriptBuiltinRow& row)
{
    StringArg address, fields, sql, fileField, separator;
    ScriptValue response;
    if (GetLBasicParams(ctx, row.signature, &address.v, &fields.v, &sql.v, &fileField.v, &separator.v, &response) < 0)
        return 0;
    std::string error, reply;
    unsigned char sep = (unsigned char)separator.text()[0];
    int rows = SyncQueryToFile(ctx, "ttt.tmp", sql.text(), sep ? sep : kSyncSeparator, &error);
    int32_t rc = -1;
    if (rows > 0) {
        rc = HttpUploadForm(ctx, address.text(), fields.text(), "ttt.tmp", fileField.text(), response.capacity, 0,
                            &reply);
        StoreReply(&response, reply);
    }
    if (response.storage == StorageOwned) FreeTemporary(&response);
    return rc;
}

// Only "OBEX" names a transport, and this platform has none: -1; any other name 0.
int32_t TransportResult(const char* transport) { return CompareNoCase(transport, "OBEX") == 0 ? -1 : 0; }

int32_t BuiltinSendFile(AppContext* ctx, const ScriptBuiltinRow& row)
{
    StringArg transport, file;
    if (GetLBasicParams(ctx, row.signature, &transport.v, &file.v) < 0) return 0;
    return TransportResult(transport.text());
}

int32_t BuiltinRecvFile(AppContext* ctx, const ScriptBuiltinRow& row)
{
    StringArg transport;
    ScriptValue target;
    if (GetLBasicParams(ctx, row.signature, &transport.v, &target) < 0) return 0;
    if (target.storage == StorageOwned) FreeTemporary(&target);
    return TransportResult(transport.text());
}

// sync(mode, n): mode is the full-sync flag, n the display level of the progress window (1..3).
int32_t BuiltinSync(AppContext* ctx, const ScriptBuiltinRow& row)
{
    int32_t mode = 0, level = 3;
    if (GetLBasicParams(ctx, row.signature, &mode, &level) < 0) return 0;
    ctx->data.sync.progress.displayLevel = level < 1 ? 1 : level > 3 ? 3 : level;
    return SyncRun(ctx, mode != 0);
}

const ScriptBuiltinRow kRows[] = {
    {KwHttpDnld, "sssi i", BuiltinHttpDnld},
    {KwHttpDnldTable, "sss i", BuiltinHttpDnldTable},
    {KwHttpUpld, "ssssvi", BuiltinHttpUpld},
    {KwHttpUpldTable, "sssssv", BuiltinHttpUpldTable},
    {KwSendFile, "ss", BuiltinSendFile},
    {KwRecvFile, "sx", BuiltinRecvFile},
    {KwSync, "ii", BuiltinSync},
};

}  // namespace

const ScriptBuiltinFamily TransferBuiltins = {"transfer", kRows};
