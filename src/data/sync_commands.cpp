// The command runner: "LQSC:" queue, "LFQC:" run the queue, "LFSC:" files, "LLBC:" user id,
// messages and script statements, "LDBE:" SQL, "LDBC:" upload of a query's rows.
#include "data/sync_commands.h"

#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/app_context.h"
#include "base/text_utils.h"
#include "data/compression.h"
#include "data/database.h"
#include "data/http_client.h"
#include "data/sync_engine.h"
#include "data/sync_query.h"
#include "data/sync_transfer.h"
#include "script/interpreter.h"
#include "script/script_errors.h"
#include "script/variables.h"
#include "storage/bundle_store.h"
#include "storage/host_files.h"

namespace {

// A savepoint opens a transaction when none is open and nests inside one that is, where a plain
// BEGIN would fail. kRelease must name the same savepoint, or the release would not find it.
const char kSavepoint[] = "SAVEPOINT lumo_sync_commands";
const char kRelease[] = "RELEASE lumo_sync_commands";

// A text shorter than the prefix does not match, so callers need no length check before they cut
// the prefix off.
int StartsWith(const std::string& text, const char* prefix)
{
    return text.compare(0, std::strlen(prefix), prefix) == 0;
}

// Only the letters A to Z are folded, by adding 32, so "SUCCESS" matches "success" while bytes
// above 127 must be equal. If the text ends before the prefix does, the answer is 0.
int StartsWithNoCase(const char* text, const char* prefix)
{
    for (; *prefix; text++, prefix++) {
        if (!*text) return 0;
        int a = (unsigned char)*text, b = (unsigned char)*prefix;
        if (a >= 'A' && a <= 'Z') a += 32;
        if (b >= 'A' && b <= 'Z') b += 32;
        if (a != b) return 0;
    }
    return 1;
}

// Returns what DbExecute returned and hands over its text whatever the result. The callers log
// that text only after a failure, and the "LDBE:" branch also drops a text that starts with
// "success". A null message is allowed for callers that don't need it.
int RunSql(AppContext* ctx, const char* sql, std::string* message)
{
    char error[256] = "";
    int ok = DbExecute(ctx->data.databaseWorkspace, ctx->data.databaseConnection, 9, sql, error, sizeof error);
    if (message) *message = error;
    return ok;
}

// The bundle files matching pattern, gathered first: the commands run on them change the bundle.
std::vector<std::string> BundleFilesMatching(AppContext* ctx, const char* pattern)
{
    std::vector<std::string> names;
    char name[kBundleMaxNameLength + 1];
    for (int found = FindFirstBundleFile(ctx, pattern, name, sizeof name); found == 1;
         found = FindNextBundleFile(ctx, name, sizeof name))
        names.push_back(name);
    return names;
}

// Uploads each file and runs each reply's commands (their results do not stop the list).
int UploadFiles(AppContext* ctx, const std::vector<std::pair<std::string, std::string>>& files, int hostFiles)
{
    // In each pair the first text is the name given to the server and the second is the file to
    // read: a host path when hostFiles is set, otherwise a bundle name.
    for (const auto& f : files) {
        std::string reply;
        // Only a positive result has its reply run as commands. A file that could not be sent is
        // passed over, and the remaining files still get their turn.
        if (SyncUploadFile(ctx, f.first.c_str(), f.second.c_str(), hostFiles, &reply) > 0)
            SyncRunCommands(ctx, reply, 0);
    }
    return 1;
}

// Every branch returns 1, so a file command that finds nothing, fails or is unknown does not stop
// the list it stands in. Each command word is matched with its trailing space, and the number used
// to cut the text is the length of that word with the space.
int FileCommand(AppContext* ctx, const std::string& reference, const std::string& command)
{
    if (StartsWith(command, "move ")) {
        std::string rest = command.substr(5);
        size_t space = rest.find(' ');
        // The first space divides source from target: "move a.txt b.txt" gives "a.txt" and
        // "b.txt". A source name therefore cannot hold a space, but a target can. Without a space
        // there is no target and nothing is copied.
        if (space == std::string::npos) return 1;
        std::vector<char> buffer(kBundleBlockSize);
        CopyBundleFile(ctx, rest.substr(0, space).c_str(), rest.substr(space + 1).c_str(), buffer.data(),
                       (int)buffer.size());
        return 1;
    }
    if (StartsWith(command, "delete ")) {
        for (const std::string& name : BundleFilesMatching(ctx, command.c_str() + 7)) DeleteBundleFile(ctx, name.c_str());
        return 1;
    }
    if (StartsWith(command, "upload ")) {
        std::vector<std::pair<std::string, std::string>> files;
        for (const std::string& name : BundleFilesMatching(ctx, command.c_str() + 7)) files.push_back({name, name});
        return UploadFiles(ctx, files, 0);
    }
    if (StartsWith(command, "nupload ")) {
        std::string pattern = command.substr(8);
        size_t cut = pattern.find_last_of("\\/");
        std::string folder = cut == std::string::npos ? "" : pattern.substr(0, cut + 1);
        std::string hostFolder = folder;
        for (char& c : hostFolder)
            if (c == '\\') c = '/';
        std::vector<std::pair<std::string, std::string>> files;
        char name[512];
        std::string hostPattern = hostFolder + pattern.substr(cut == std::string::npos ? 0 : cut + 1);
        for (int found = FindFirstHostFile(ctx, hostPattern.c_str(), name, sizeof name, 0); found == 1;
             found = FindNextHostFile(ctx, name, sizeof name, 0)) {
            // Only the last part of the found name is kept, because the folder is put in front
            // again, once in host form and once as the command wrote it.
            const char* base = std::strrchr(name, '/');
            base = base ? base + 1 : name;
            std::string path = hostFolder + base;
            struct stat st;
            if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;   // regular files only
            files.push_back({reference + folder + base, path});
        }
        return UploadFiles(ctx, files, 1);
    }
    if (StartsWith(command, "download ")) {
        // The server is asked for the reference joined with the name, cut to 99 characters, while
        // the decoded result goes under the name without the reference.
        std::string name = (reference + command.substr(9)).substr(0, 99);
        // After a failed download there is nothing new to decode, so the target is left alone and
        // the list goes on.
        if (SyncDownloadFile(ctx, name.c_str(), 0) < 0) return 1;
        std::vector<char> buffer(32768);
        DecodeNV(ctx, "sync.tmp", command.c_str() + 9, buffer.data(), (int32_t)buffer.size(), 0);
        return 1;
    }
    if (StartsWith(command, "setlog ")) {
        HttpSetLogging(ctx, std::atoi(command.c_str() + 7) != 0);
        return 1;
    }
    return 1;
}

// Runs LBasic statements in the current page's script. A script error fails the command and is
// logged and cleared, so it never ends the program; "~abortSync" = 1 stops the list.
int ExecCommand(AppContext* ctx, const std::string& statements)
{
    // The code runs in RunCode mode, and its outcome is read from the shared script state rather
    // than from a return value.
    std::string code = statements + "\n";
    RunScript(ctx, code.c_str(), RunCode);
    if (ctx->script.scriptError) {
        std::string line = "***Error : script error " + std::to_string(ctx->script.scriptError) + " in exec";
        ScriptLog(ctx, line.c_str());
        // ClearScriptError removes the error itself, so this count is what remains to tell SyncRun
        // that an exec command failed.
        ctx->data.sync.scriptFailures++;
        ClearScriptError(ctx);
        return 0;
    }
    ScriptVariable* abort = FindVariable(ctx, "~abortSync");
    if (abort) {
        const ScriptValue& v = abort->value;
        // The script may have stored the flag as an integer, a real or a text, so each form of 1
        // is accepted. A variable that was never created means go on.
        if (v.integer == 1 || v.real == 1.0 || (v.text && std::strcmp(v.text, "1") == 0)) return 0;
    }
    return 1;
}

// Sends the rows in three steps: SyncQueryToFile writes them to the bundle file "tmpfile",
// DecodeNV turns that into the host file "sync.tmp", and that file is uploaded under the
// reference. A failure in any step returns 0 and so stops the list, unlike the other data
// commands. The result of the reply's own commands is not passed on.
int QueryUpload(AppContext* ctx, const std::string& reference, const std::string& sql)
{
    std::string error;
    int rows = SyncQueryToFile(ctx, "tmpfile", sql.c_str(), kSyncSeparator, &error);
    // A failed query is not "no rows": nothing after it may assume it sent. A table the device
    // does not have yet (a first sync, before the schema arrives) holds nothing to send.
    if (rows < 0) return error.find("no such table") != std::string::npos ? 1 : 0;
    // Without rows there is no request at all. This also lets statements that yield no rows, such
    // as the deletes of a full sync, pass through this command.
    if (rows == 0) return 1;
    std::vector<char> buffer(32768);
    if (!DecodeNV(ctx, "tmpfile", "sync.tmp", buffer.data(), (int32_t)buffer.size(), 0)) return 0;
    std::string reply;
    if (SyncUploadFile(ctx, reference.c_str(), "sync.tmp", 1, &reply) <= 0) return 0;
    SyncRunCommands(ctx, reply, 0);
    return 1;
}

// There are two forms of output. With plainLineEnds each CR and each LF becomes one byte 252, so a
// CR LF pair gives two of them, and backslashes stay as they are. Otherwise a backslash is
// doubled, the separator gets a backslash in front, and line ends become the two characters \r or
// \n. Either way no value holds a real line feed, which is what ends a row in the file.
void AppendEscaped(std::string* out, const char* value, unsigned char separator, int plainLineEnds)
{
    for (const char* p = value; *p; p++) {
        unsigned char c = (unsigned char)*p;
        if (plainLineEnds) {
            *out += (c == '\r' || c == '\n') ? (char)252 : (char)c;
            continue;
        }
        // The backslash itself has to be escaped too, or a value holding the two characters \n
        // could not be told from an escaped line feed.
        if (c == '\\') *out += "\\\\";
        else if (c == separator) {
            *out += '\\';
            *out += (char)c;
        } else if (c == '\r') *out += "\\r";
        else if (c == '\n') *out += "\\n";
        else *out += (char)c;
    }
}

}  // namespace

int SyncQueryToFile(AppContext* ctx, const char* file, const char* sql, unsigned char separator, std::string* error)
{
    // The old file goes first, so rows of an earlier query cannot be taken for the result of this
    // one.
    DeleteBundleFile(ctx, file);
    int handle = OpenBundleFile(ctx, file, kBundleOpenCreate);
    if (handle < 0) {
        ScriptLog(ctx, "***Error: tmpfile open failed\n");
        if (error) *error = "***Error: tmpfile open failed\n";
        return -1;
    }
    SyncQuery q;
    std::string message;
    int rows = 0;
    int ok = SyncQueryOpen(ctx, &q, sql, &message);
    std::string out;
    // Kind 2 is set by the logon for script names without ".asp"; those get the plain line ends.
    int plain = ctx->data.sync.scriptKind == 2;
    int step = 0;
    // A step gives 1 for a row, 0 at the end and a negative number on failure. A failed write
    // clears ok and ends the loop as well.
    while (ok && (step = SyncQueryStep(ctx, &q, &message)) == 1) {
        // The names are written only when a first row arrives, so a query without rows leaves an
        // empty file. Columns a and b with one row 1, 2 give a, separator, b, line feed, 1,
        // separator, 2.
        if (rows == 0) {
            for (int c = 0; c < q.columns; c++) {
                if (c) out += (char)separator;
                out += SyncQueryName(&q, c);
            }
        }
        out += '\n';
        for (int c = 0; c < q.columns; c++) {
            if (c) out += (char)separator;
            AppendEscaped(&out, SyncQueryValue(&q, c), separator, plain);
        }
        rows++;
        // The text is written in pieces to bound memory. The size is tested after a whole row, so
        // a piece can exceed 32768 bytes by the rest of that row.
        if (out.size() >= 32768) {
            if (WriteBundleFile(ctx, handle, out.data(), (int)out.size()) != 1) ok = 0;
            out.clear();
        }
    }
    SyncQueryClose(&q);
    if (step < 0) ok = 0;
    if (ok && !out.empty() && WriteBundleFile(ctx, handle, out.data(), (int)out.size()) != 1) ok = 0;
    // A failure abandons the file instead of closing it, even if earlier pieces were written, and
    // the row count is given up for -1.
    if (!ok) {
        AbandonBundleFile(ctx, handle);
        if (!StartsWithNoCase(message.c_str(), "success")) {
            ScriptLog(ctx, ("***Error : " + message).c_str());
            if (error) *error = message;
        }
        return -1;
    }
    if (!CloseBundleFile(ctx, handle)) return -1;
    return rows;
}

int SyncRunDeferred(AppContext* ctx)
{
    SyncState& s = ctx->data.sync;
    if (s.deferredDepth > 0) {
        ScriptLog(ctx, "**** Deferred commands cannot run themselves");
        return 1;
    }
    std::string commands;
    // The swap empties the queue before anything runs. Commands queued by the running ones
    // therefore collect in a fresh queue and do not alter this list.
    commands.swap(s.deferred);
    s.deferredDepth++;
    int ok = SyncRunCommands(ctx, commands, 0);
    s.deferredDepth--;
    return ok;
}

int SyncRunCommand(AppContext* ctx, const std::string& line, int referenceRequired)
{
    if (line.size() < 5) return 1;
    ScriptLog(ctx, line.c_str());
    std::string tag = line.substr(0, 5);
    std::string rest = line.substr(5);
    size_t colon = rest.find(':');
    size_t space = rest.find(' ');
    std::string reference = rest, command = rest;
    // A colon separates the reference only if it comes before the first space. "LDBE:x:delete from
    // t" gives reference "x" and command "delete from t"; in "LDBE:select 'a:b'" the colon belongs
    // to the statement, and both reference and command hold the whole rest.
    if (colon != std::string::npos && (space == std::string::npos || colon < space)) {
        reference = rest.substr(0, colon);
        command = rest.substr(colon + 1);
    }
    if (colon == std::string::npos && referenceRequired) {
        ScriptLog(ctx, "**** Command reference expected \n");
        return 1;
    }
    SyncState& s = ctx->data.sync;
    if (tag == "LQSC:") {
        // The whole rest is queued, not just the command, because it is itself a line with tag and
        // reference. A line that would bring the queue to the limit is dropped; the strict
        // comparison leaves room for the added line feed.
        if (s.deferred.size() + rest.size() < (size_t)kSyncDeferredLimit) s.deferred += rest + "\n";
        return 1;
    }
    if (tag == "LFQC:") {
        SyncRunDeferred(ctx);
        return 1;
    }
    if (tag == "LFSC:") return FileCommand(ctx, reference, command);
    if (tag == "LLBC:") {
        if (StartsWith(reference, "setuserid")) {
            if (s.hooks.storeUserId) s.hooks.storeUserId(ctx, command.c_str());
            return 1;
        }
        // This test must come before "message", which is a prefix of it and would otherwise catch
        // it. The difference is the result: "messageret" shows its text and then stops the list.
        if (StartsWith(reference, "messageret")) {
            SyncMessage(ctx, command.c_str());
            return 0;
        }
        if (StartsWith(reference, "message")) {
            SyncMessage(ctx, command.c_str());
            return 1;
        }
        if (CompareNoCase(reference.c_str(), "exec") == 0) return ExecCommand(ctx, command);
        return 1;
    }
    // A failing statement is logged and the list continues, so one bad statement does not hold
    // back those after it.
    if (tag == "LDBE:") {
        std::string message;
        if (!RunSql(ctx, command.c_str(), &message) && !StartsWithNoCase(message.c_str(), "success"))
            ScriptLog(ctx, ("***Error : " + message).c_str());
        return 1;
    }
    if (tag == "LDBC:") return QueryUpload(ctx, reference, command);
    return 1;
}

// Calls nest, since uploads and the deferred queue run lists of their own. Only the call that
// finds listDepth at 0, with a connected database, sets and releases the savepoint.
int SyncRunCommands(AppContext* ctx, const std::string& text, int referenceRequired)
{
    SyncState& s = ctx->data.sync;
    const std::string own = text;   // nested requests must never change the lines still to run
    int outermost = s.listDepth == 0 && ctx->data.databaseWorkspace &&
                    DbIsConnected(ctx->data.databaseWorkspace, ctx->data.databaseConnection);
    if (outermost) RunSql(ctx, kSavepoint, nullptr);
    s.listDepth++;
    int ok = 1;
    size_t start = 0;
    for (;;) {
        size_t end = own.find_first_of("\r\n", start);
        std::string line = own.substr(start, end == std::string::npos ? std::string::npos : end - start);
        // An empty piece between line ends still counts as a line, and only an empty piece after
        // the last line end is left out. "a\r\nb\r\n" thus runs and counts four lines, the same
        // number CountLineEnds gives; SyncRunCommand ignores the empty ones.
        if (!line.empty() || end != std::string::npos) {
            ok = SyncRunCommand(ctx, line, referenceRequired);
            if (s.countLines) {
                s.progress.linesDone++;
                SyncProgressRedraw(ctx);
            }
        }
        if (!ok || end == std::string::npos) break;
        start = end + 1;
    }
    s.listDepth--;
    std::string message;
    // The savepoint is released after a stopped list too, so the changes made before the stop are
    // kept, not rolled back.
    if (outermost && !RunSql(ctx, kRelease, &message)) ScriptLog(ctx, ("***Error : " + message).c_str());
    return ok;
}
