// The steps of a synchronisation and its progress reports.
#include "data/sync_engine.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/app_context.h"
#include "base/format_text.h"
#include "base/text_utils.h"
#include "data/database.h"
#include "data/http_client.h"
#include "data/sync_commands.h"
#include "data/sync_query.h"
#include "data/sync_transfer.h"
#include "script/script_errors.h"
#include "storage/bundle_store.h"

namespace {

int StartsWith(const std::string& text, const char* prefix)
{
    return text.compare(0, std::strlen(prefix), prefix) == 0;
}

void SetScriptNames(AppContext* ctx, const char* sync, const char* upload)
{
    CopyText(ctx->data.syncScriptName, sizeof ctx->data.syncScriptName, sync);
    CopyText(ctx->data.uploadScriptName, sizeof ctx->data.uploadScriptName, upload);
}

// A kind of 0 means that no server reply has confirmed the script name yet. Once set to 1 or 2,
// the kind ends the search for a name in SyncLogon, keeps SyncRun from restoring the default
// names, and selects how SyncQueryToFile writes values.
void SettleScriptKind(AppContext* ctx)
{
    ctx->data.sync.scriptKind = std::strstr(ctx->data.syncScriptName, ".asp") ? 1 : 2;
}

// Only the value is escaped; the query must arrive ready for use, because its "?", "=" and "&"
// have to keep their meaning.
std::string ScriptPath(AppContext* ctx, const char* query, const char* value = nullptr)
{
    std::string path = std::string(ctx->data.syncScriptName) + query;
    if (value) path += SyncEscaped(value);
    return path;
}

// 1 when lsyncTlist has a row for the table (its name compared without regard to case).
int TableListed(AppContext* ctx, const char* table)
{
    std::string sql = "select lastupdate,tblname from lsyncTlist where lower(tblname)=lower(" + SqlQuoted(table) + ")";
    SyncQuery q;
    // A query that cannot be opened or stepped counts as not listed, which makes SyncGetFiles ask
    // for the schema.
    int found = SyncQueryOpen(ctx, &q, sql.c_str(), nullptr) && SyncQueryStep(ctx, &q, nullptr) == 1;
    SyncQueryClose(&q);
    return found;
}

// CR and LF count separately, as SyncRunCommands splits at each of them: "a\r\nb\r\n" gives 4.
// Counting pairs as one would make the progress total too small.
int64_t CountLineEnds(const std::string& text)
{
    int64_t n = 0;
    for (char c : text) n += c == '\r' || c == '\n';
    return n;
}

}  // namespace

// The log must be a terminated text in a buffer with room for kSyncLogCapacity characters and the
// final zero. A text as long as the capacity or longer is not added. Afterwards old lines are
// removed from the front.
void AppendSyncLog(char* log, const char* text)
{
    size_t length = std::strlen(log);
    size_t add = text ? std::strlen(text) : 0;
    if (add < (size_t)kSyncLogCapacity) {
        // Room first: the oldest characters go so that the new text always fits.
        if (length + add > (size_t)kSyncLogCapacity) {
            // With a capacity of 100, a log of 95 and a text of 10, drop is 5 and 90 characters
            // stay. As the new text is shorter than the capacity, drop stays below the old length.
            // The move takes the final zero along.
            size_t drop = length + add - kSyncLogCapacity;
            std::memmove(log, log + drop, length - drop + 1);
            length -= drop;
        }
        std::memcpy(log + length, text, add + 1);
    }
    // Lines leave from the front until fewer than four line feeds remain: "a\nb\nc\nd\ne" becomes
    // "b\nc\nd\ne". One call removes ten lines at most. With four feeds counted, the search for
    // the first one cannot come back empty.
    for (int i = 0; i < 10; i++) {
        int feeds = 0;
        for (const char* p = log; *p; p++) feeds += *p == '\n';
        if (feeds < 4) break;
        const char* first = std::strchr(log, '\n');
        std::memmove(log, first + 1, std::strlen(first + 1) + 1);
    }
}

// Stage -1 keeps the current stage and a null text adds nothing to the log. Naming the current
// stage again does not count as a change.
void SyncProgress(AppContext* ctx, int stage, const char* text)
{
    SyncProgressState& p = ctx->data.sync.progress;
    int changed = stage != -1 && stage != p.stage;
    if (stage != -1) p.stage = stage;
    if (text) AppendSyncLog(p.log, text);
    // Only a new stage is drawn at once; texts and counts wait for the painter's next turn.
    if (ctx->data.sync.hooks.progress) ctx->data.sync.hooks.progress(ctx, changed);
}

void SyncProgressRedraw(AppContext* ctx)
{
    if (ctx->data.sync.hooks.progress) ctx->data.sync.hooks.progress(ctx, 0);
}

// Without a message hook the text goes to standard output, flushed at once so that it is not held
// back in the buffer.
void SyncMessage(AppContext* ctx, const char* text)
{
    if (ctx->data.sync.hooks.message) {
        ctx->data.sync.hooks.message(ctx, text);
        return;
    }
    std::printf("Message: %s\n", text);
    std::fflush(stdout);
}

// Returns 1 only when the server accepts the logon and no command in its reply stops the list. The
// names and the script kind it settles are used by all later requests of the sync.
int SyncLogon(AppContext* ctx)
{
    SyncState& s = ctx->data.sync;
    char user[128] = "", password[128] = "";
    if (s.hooks.credentials) s.hooks.credentials(ctx, user, sizeof user, password, sizeof password);
    char driver[16];
    DbDriverName(driver, sizeof driver);
    std::string body = "U=" + SyncEscaped(user) + "&P=" + SyncEscaped(password) + "&A=L&D=" +
                       SyncEscaped(ctx->runtime.deviceType) + "&LV=3.6&BV=0107&DB=" + driver +
                       "&D4S=" + SyncEscaped(ctx->script.osSettings.deviceInfo);
    std::memset(password, 0, sizeof password);
    // The second attempt is made only if the script kind is still open, the server reported the
    // .asp script as not found, and the .jsp names can be tried. After that the name no longer
    // holds ".asp", so another failure ends in the message.
    for (int attempt = 0; attempt < 2; attempt++) {
        std::string reply;
        int notFound = 0;
        int rc = SyncExchange(ctx, 1, ctx->data.syncScriptName, body, &reply, &notFound);
        if (rc == kSyncExchangeOk && !reply.empty()) {
            if (StartsWith(reply, "*ERROR")) {
                // Even a refusal proves that the script exists, so the kind is settled here too.
                // The 6 skipped below is the length of "*ERROR".
                SettleScriptKind(ctx);
                SyncMessage(ctx, reply.c_str() + 6);
                return 0;
            }
            if (StartsWith(reply, "Login Success")) {
                SettleScriptKind(ctx);
                // The reply is run as a command list from its first line. "Login Success" has the
                // tag "Login", which matches no command and is passed over.
                return SyncRunCommands(ctx, reply, 0) != 0;
            }
            return 0;
        }
        if (s.scriptKind == 0 && notFound && std::strstr(ctx->data.syncScriptName, ".asp")) {
            SetScriptNames(ctx, "lsync.jsp", "lupld.jsp");
            continue;
        }
        break;
    }
    SyncMessage(ctx, "Unable to connect to server");
    return 0;
}

void SyncLogoff(AppContext* ctx)
{
    std::string reply;
    SyncExchange(ctx, 0, ScriptPath(ctx, "?A=LO").c_str(), "", &reply);
}

// Asks the server which data it wants and runs the answer as commands, typically uploads. Returns
// 1 when all ran, 0 when a command stopped the list and -1 when the request failed; SyncRun goes
// on only with 1.
int SyncUploadChanges(AppContext* ctx)
{
    SyncState& s = ctx->data.sync;
    SyncProgress(ctx, kSyncStageUpload, "\nUploading Changes...");
    std::string body;
    int rc = SyncExchange(ctx, 0, ScriptPath(ctx, "?A=M").c_str(), "", &body);
    if (rc == kSyncExchangeNoConnection) return -1;
    if (rc != kSyncExchangeOk) {
        ScriptLog(ctx, "http read failed");
        return -1;
    }
    s.progress.linesDone = 0;
    s.progress.linesTotal = CountLineEnds(body);
    s.countLines = 1;
    // References are required here because an upload needs the name under which its rows are sent.
    int ok = SyncRunCommands(ctx, body, 1);
    s.countLines = 0;
    SyncProgress(ctx, -1, "Done");
    return ok ? 1 : 0;
}

// Sends a stamp and a name for each bundle file and each listed table, from which the server picks
// what to send back. If *full is set on entry, the list stays empty. The function can also set
// *full itself, and SyncRun passes the new value on to SyncGetFiles.
int SyncSendFileList(AppContext* ctx, int* full, std::string* reply)
{
    std::string body = "A=FL&D=";
    if (!*full) {
        char name[kBundleMaxNameLength + 1];
        for (int found = FindFirstBundleFile(ctx, "*.*", name, sizeof name); found == 1;
             found = FindNextBundleFile(ctx, name, sizeof name)) {
            // Stamps are unsigned 32-bit values: written as such, never with a sign.
            body += std::to_string(BundleFileRevision(ctx, name)) + "," + SyncEscaped(name) + "%0D%0A";
        }
        SyncQuery q;
        int tables = 0;
        if (SyncQueryOpen(ctx, &q, "select lastupdate,tblname from lsyncTlist", nullptr)) {
            while (SyncQueryStep(ctx, &q, nullptr) == 1) {
                // One entry is the stamp, a comma, the name and an escaped line end, such as
                // "7,a%0D%0A". The line end is added after the escaping, since its percent signs
                // would otherwise be escaped again.
                body += SyncEscaped(SyncQueryValue(&q, 0)) + "," + SyncEscaped(SyncQueryValue(&q, 1)) + "%0D%0A";
                tables++;
            }
        }
        SyncQueryClose(&q);
        // No rows, or a table list that cannot be read, means the device knows no tables, so the
        // schema of each table received must be fetched.
        if (tables == 0) {
            ScriptLog(ctx, "**Making a full sync");
            *full = 1;
        }
    }
    return SyncExchange(ctx, 1, ctx->data.syncScriptName, body, reply) == kSyncExchangeOk;
}

int SyncGetSchema(AppContext* ctx, const char* table)
{
    std::string body;
    if (SyncExchange(ctx, 0, ScriptPath(ctx, "?A=DS&D=", table).c_str(), "", &body) != kSyncExchangeOk) {
        ScriptLog(ctx, "http read failed");
        return 0;
    }
    if (StartsWith(body, "*ERROR")) {
        HttpLog(ctx, body.c_str());
        return 0;
    }
    // The result of the schema commands is not looked at: once the reply has arrived and is no
    // error, the table counts as done and the sync continues.
    SyncRunCommands(ctx, body, 0);
    return 1;
}

int SyncGetFiles(AppContext* ctx, const std::string& reply, int full)
{
    SyncProgressState& p = ctx->data.sync.progress;
    int64_t semicolons = 0;
    for (char c : reply) semicolons += c == ';';
    p.linesDone = 0;
    // Each entry is "name;stamp;", so two semicolons make one: "a.txt;5;\r\nitems;9;" holds 4 and
    // gives a total of 2.
    p.linesTotal = semicolons / 2;
    size_t at = 0;
    for (;;) {
        size_t end1 = reply.find(';', at);
        if (end1 == std::string::npos) break;
        size_t end2 = reply.find(';', end1 + 1);
        // An entry without its second semicolon is incomplete; it ends the loop without making the
        // result a failure.
        if (end2 == std::string::npos) break;
        std::string name = reply.substr(at, end1 - at);
        std::string stampText = reply.substr(end1 + 1, end2 - end1 - 1);
        at = end2 + 1;
        while (!name.empty() && (name[0] == '\r' || name[0] == '\n' || name[0] == ' ')) name.erase(0, 1);
        if (name.empty()) break;
        SyncProgress(ctx, -1, ("\n" + name).c_str());
        uint32_t stamp = (uint32_t)std::strtoul(stampText.c_str(), nullptr, 10);
        int64_t got = SyncDownloadFile(ctx, name.c_str(), stamp);
        if (got < 0) {
            SyncProgress(ctx, -1, "\nRecvFile Failed.");
            return 0;
        }
        // A name without a dot is a table, not a file. Its schema is fetched in a full sync, when
        // the download returned more than 0, or when lsyncTlist lacks the table. A listed table
        // with result 0 in a normal sync is skipped.
        if (name.find('.') == std::string::npos && (full || got > 0 || !TableListed(ctx, name.c_str()))) {
            SyncProgress(ctx, -1, "\nGetting Schema");
            if (!SyncGetSchema(ctx, name.c_str())) return 0;
        }
        p.linesDone++;
        SyncProgressRedraw(ctx);
    }
    return 1;
}

// Returns 1 for a completed sync, 2 when the server had nothing new and 0 for a failure or a sync
// that could not start. Once running is set, each path goes through the closing steps at the end,
// so a new step must not return early.
int SyncRun(AppContext* ctx, int full)
{
    SyncState& s = ctx->data.sync;
    // Hooks and script commands run during a sync and may ask for another one; that request is
    // turned down here.
    if (s.running) return 0;
    s.progress.linesDone = s.progress.linesTotal = s.progress.bytesDone = s.progress.bytesTotal = 0;
    if (!s.hooks.loggedOn || !s.hooks.loggedOn(ctx)) return 0;
    s.running = 1;
    BundleLimitsAsFailures limits(ctx);
    s.scriptFailures = 0;
    s.deferred.clear();
    s.progress.log[0] = 0;
    // The default names are set only while the kind is open, so names confirmed by an earlier
    // logon are kept.
    if (s.scriptKind == 0) SetScriptNames(ctx, "lsync.asp", "lupld.asp");
    int result = 0;
    SyncProgress(ctx, kSyncStageLogon, "Logging on");
    if (SyncLogon(ctx)) {
        if (SyncUploadChanges(ctx) < 1) {
            SyncMessage(ctx, "Error uploading data");
        } else {
            // Both deletes pass through QueryUpload, which treats a missing table as nothing to
            // send. On a device without these tables the first line therefore does not stop the
            // second.
            if (full) SyncRunCommands(ctx, "LDBC:delete from lsynchelper\nLDBC:delete from lsyncTlist\n", 0);
            SyncProgress(ctx, kSyncStageFileList, "\nSending File List...");
            std::string reply;
            if (!SyncSendFileList(ctx, &full, &reply)) {
                SyncProgress(ctx, -1, "\nGet File List Failed.");
            } else if (reply.empty()) {
                SyncProgress(ctx, -1, "\nNo New Updates.");
                result = 2;
            } else if (StartsWith(reply, "*ERROR")) {
                SyncProgress(ctx, -1, "\nGet File List Failed.");
            } else {
                SyncProgress(ctx, kSyncStageFileList, "Done");
                SyncProgress(ctx, kSyncStageFiles, "\nGetting File List");
                if (SyncGetFiles(ctx, reply, full)) {
                    SyncProgress(ctx, kSyncStageComplete, "\nComplete\n");
                    // The deferred commands run before the logoff, as they may send requests of
                    // their own.
                    SyncRunDeferred(ctx);
                    SyncLogoff(ctx);
                    result = 1;
                }
            }
        }
    }
    // Covers what is still queued after a sync that ended early or found no updates, and what the
    // deferred commands queued themselves. It runs before HttpClose; anything queued during this
    // last run is dropped by the clear.
    if (!s.deferred.empty()) SyncRunDeferred(ctx);
    s.deferred.clear();
    // A script error of an exec command belongs to that command, not to the page's script.
    if (s.scriptFailures) ClearScriptError(ctx);
    HttpClose(ctx);
    SyncBundle(ctx);
    if (s.hooks.finished) s.hooks.finished(ctx);
    s.progress.shown = 0;
    // Cleared last, so that a sync requested from the finished hook is still refused.
    s.running = 0;
    return result;
}
