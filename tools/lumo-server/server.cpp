// The sync and upload scripts, server pages and the admin operations.
#include "server.h"

#include <sodium.h>

#include <algorithm>
#include <cstring>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "data/compression.h"
#include "storage/lz_coder.h"

namespace {

namespace fs = std::filesystem;

// Whole seconds, the unit of the session times and the upload stamps in the store.
int64_t Now()
{
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// Reads plain decimal digits. Empty text, a sign, any other character or more than 18 digits gives
// 0, which callers treat as no mark or no number. The largest value, eighteen nines, still fits in
// 64 bits, so the loop cannot overflow.
int64_t ToInt(const std::string& text)
{
    if (text.empty() || text.size() > 18) return 0;
    int64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return 0;
        value = value * 10 + (c - '0');
    }
    return value;
}

// The cookie is a random token; the store keeps only its hash, so a copy of the store opens no session.
std::string HashToken(const std::string& token)
{
    unsigned char digest[32];
    // An unkeyed hash, so the same cookie value always gives the same 64 hex digits and can be
    // looked up by equality. The buffer's 65th byte holds the terminator.
    crypto_generichash(digest, sizeof digest, (const unsigned char*)token.data(), token.size(), nullptr, 0);
    char hex[65];
    sodium_bin2hex(hex, sizeof hex, digest, sizeof digest);
    return hex;
}

// 24 random bytes become 48 hex digits and a terminator. This value goes to the device; the
// sessions table gets HashToken of it.
std::string NewToken()
{
    unsigned char bytes[24];
    randombytes_buf(bytes, sizeof bytes);
    char hex[49];
    sodium_bin2hex(hex, sizeof hex, bytes, sizeof bytes);
    return hex;
}

// The transfer form of a file: compressed when larger than the threshold and smaller that way.
std::string PackForTransfer(const std::string& name, const std::string& data, int32_t above)
{
    // An empty result tells the caller to send the data as it is. Data exactly at the threshold
    // stays plain, and the upper limit is what a 32-bit length can express.
    if ((int64_t)data.size() <= above || data.size() > 0xFFFFFFFFu) return "";
    std::vector<unsigned char> stream;
    if (LzEncodeMemory((const unsigned char*)data.data(), (uint32_t)data.size(), &stream) != LZ_OK) return "";
    // The header counts too: the packed form is used only if header and stream together are
    // smaller than the data.
    if (stream.size() + kTransferHeaderSize >= data.size()) return "";
    unsigned char header[kTransferHeaderSize];
    MakeTransferHeader(header, name.c_str(), (uint32_t)data.size());
    std::string out((const char*)header, kTransferHeaderSize);
    out.append((const char*)stream.data(), stream.size());
    return out;
}

// An upload in the compressed transfer form is restored; any other upload is taken as it is.
int UnpackUpload(const std::string& data, std::string* out)
{
    // The two letters at the start decide. A shorter upload cannot carry them and is passed on
    // unchanged.
    if (data.size() < 2 || data[0] != 'l' || data[1] != 'Z') {
        *out = data;
        return 1;
    }
    if (data.size() < (size_t)kTransferHeaderSize) return 0;
    const unsigned char* bytes = (const unsigned char*)data.data();
    // The length is stored lowest byte first: bytes 0, 1, 0, 0 mean 256. The top byte is widened
    // to unsigned before the shift, as a set high bit would not fit a signed int.
    uint32_t length = bytes[kTransferLengthOffset] | (bytes[kTransferLengthOffset + 1] << 8) |
                      (bytes[kTransferLengthOffset + 2] << 16) | ((uint32_t)bytes[kTransferLengthOffset + 3] << 24);
    // The length comes from the upload itself, so it is limited to 256 MiB before the decoder is
    // given it.
    if (length > (256u << 20)) return 0;
    std::vector<unsigned char> plain;
    if (LzDecodeMemory(bytes + kTransferHeaderSize, (uint32_t)(data.size() - kTransferHeaderSize), length, &plain) != LZ_OK) {
        return 0;
    }
    out->assign((const char*)plain.data(), plain.size());
    return 1;
}

// A compressed transfer file of no bytes: the device writes an empty file, so a table with
// nothing to send never leaves an older table data file to be loaded again.
std::string EmptyTransferFile(const std::string& name)
{
    // The header states a length of 0 and no stream follows it.
    unsigned char header[kTransferHeaderSize];
    MakeTransferHeader(header, name.c_str(), 0);
    return std::string((const char*)header, kTransferHeaderSize);
}

// Filled by FindSession and passed to the actions. Since token is already the hash, it serves
// directly as the key of sessions and session_tables.
struct Session {
    std::string token;   // hash of the cookie value
    std::string app, user, device, script;
    int64_t fullSync = 0;
};

// Result of ParseTarget: either script is set and page is empty, or the other way round.
struct Target {
    std::string app;
    std::string script;   // "lsync", "lupld" or "" for a page
    int plainValues = 0;  // the ".jsp" kind: uploaded values carry no escapes
    std::string page;     // the page path inside the application
};

// "/app/lsync.asp" and "/app/some/page.htm".
int ParseTarget(const std::string& path, Target* target)
{
    if (path.size() < 2 || path[0] != '/') return 0;
    size_t slash = path.find('/', 1);
    if (slash == std::string::npos) return 0;
    // "/shop/lsync.asp" gives application "shop" and script "lsync"; "/shop/info/a.htm" gives the
    // same application and page "info/a.htm".
    target->app = path.substr(1, slash - 1);
    if (!IsAppName(target->app)) return 0;
    std::string rest = path.substr(slash + 1);
    for (const char* script : {"lsync", "lupld"}) {
        for (const char* kind : {".asp", ".jsp"}) {
            // Script names must match in exact case; anything else is taken for a page.
            if (rest == std::string(script) + kind) {
                target->script = script;
                // The character after the dot tells the kinds apart: "a" for .asp, "j" for .jsp.
                target->plainValues = kind[1] == 'j';
                return 1;
            }
        }
    }
    if (rest.empty() || rest.find("..") != std::string::npos || rest.find("//") != std::string::npos) return 0;
    // Pages are stored under a lower-case name by PublishFile, so the path is folded to match.
    target->page = Lowercase(rest);
    return 1;
}

// Returns 0 only when the query fails, and then leaves the list as it was. Callers that ignore the
// result start with an empty list, so a failed query looks to them like an application without
// tables.
int LoadTables(Store* store, const std::string& app, std::vector<TableLayout>* tables)
{
    StoreRows rows;
    if (!StoreQuery(store,
                    "SELECT name, columns, keycol, download, ownercol, upload, ack, localcols FROM app_tables WHERE app = $1 "
                    "ORDER BY position",
                    {StoreText(app)}, &rows)) {
        return 0;
    }
    tables->clear();
    for (const StoreRow& row : rows) {
        std::vector<TableLayout> parsed;
        std::string message;
        // The stored column definitions are parsed again so names and definitions stay one text.
        std::string text = "[" + row[0] + "]\ncolumns = " + row[1] + "\nkey = " + row[2] + "\ndownload = " + row[3] +
                           (row[4].empty() ? "" : "\nowner = " + row[4]);
        // A stored table that no longer parses is left out, and the others stay usable.
        if (!ParseTablesDescription(text, &parsed, &message) || parsed.size() != 1) continue;
        // These three are set after parsing, so CheckTable does not see them here. The rule that
        // ack contains "%keys" rests on the check made at publishing.
        parsed[0].upload = row[5];
        parsed[0].ack = row[6];
        parsed[0].local = row[7];
        tables->push_back(parsed[0]);
    }
    return 1;
}

// The pointer leads into the caller's vector and holds only while that vector lives and is not
// changed.
const TableLayout* FindTable(const std::vector<TableLayout>& tables, const std::string& name)
{
    for (const TableLayout& table : tables) {
        if (Lowercase(table.name) == Lowercase(name)) return &table;
    }
    return nullptr;
}

// Finds the live session of a cookie. It does not compare the application, so the caller must
// check session.app against the requested one.
int FindSession(Store* store, const ServerSettings& settings, const std::string& cookie, Session* session)
{
    if (cookie.empty()) return 0;
    std::string token = HashToken(cookie);
    StoreRows rows;
    int64_t now = Now();
    // A session that was logged off has active 0 and is not found here, though Logon can still use
    // its row for a renewal.
    if (!StoreQuery(store,
                    "SELECT app, username, device, script, full_sync, seen FROM sessions WHERE token = $1 AND seen >= $2 "
                    "AND active = 1",
                    {StoreText(token), StoreInt(now - settings.sessionSeconds)}, &rows) ||
        rows.empty()) {
        return 0;
    }
    session->token = token;
    session->app = rows[0][0];
    session->user = rows[0][1];
    session->device = rows[0][2];
    session->script = rows[0][3];
    session->fullSync = ToInt(rows[0][4]);
    // The last use is written at most once a minute, so reads stay reads.
    if (ToInt(rows[0][5]) < now - 60) {
        StoreExec(store, "UPDATE sessions SET seen = $2 WHERE token = $1", {StoreText(token), StoreInt(now)});
    }
    return 1;
}

// The failure is told by the "*ERROR" prefix in the body. The status is not touched, and a body
// built so far is replaced.
void Error(ServerReply* reply, const std::string& text)
{
    reply->body = "*ERROR" + text;
}

// --- the sync script ----------------------------------------------------------------------------

// The password keyed with the cookie value: lets the device holding the cookie log on again
// without the password hash's cost; without the cookie value it proves nothing.
std::string PasswordCheck(const std::string& token, const std::string& password)
{
    unsigned char digest[32];
    // The hash's key length is limited, so a longer token is cut. The 48 characters made by
    // NewToken fit whole.
    crypto_generichash(digest, sizeof digest, (const unsigned char*)password.data(), password.size(),
                       (const unsigned char*)token.data(), std::min<size_t>(token.size(), crypto_generichash_KEYBYTES_MAX));
    char hex[65];
    sodium_bin2hex(hex, sizeof hex, digest, sizeof digest);
    return hex;
}

// Accepts the password either through the check kept with an earlier session or through the full
// password hash, then writes the new session and the device record in one transaction. The cookie
// is put in the reply only after the commit, so a device never holds one whose session was not
// stored.
void Logon(Store* store, const ServerSettings& settings, const Target& target, const FormFields& fields,
           const std::string& cookie, ServerReply* reply)
{
    // SetUserPassword stores names in lower case, so the name typed on the device is folded before
    // the lookup.
    std::string user = Lowercase(FormField(fields, "U"));
    std::string password = FormField(fields, "P");
    reply->logNote = "logon " + user;
    int64_t now = Now();
    std::string userHash = StoreValue(store, "SELECT hash FROM users WHERE app = $1 AND name = $2",
                                      {StoreText(target.app), StoreText(user)});
    // A device that logged on before with this password sends that logon's cookie again.
    std::string previous = cookie.empty() ? "" : HashToken(cookie);
    int renewed = 0;
    if (!previous.empty() && !userHash.empty()) {
        StoreRows rows;
        // The query does not ask for active = 1, since Logoff leaves the row inactive exactly for
        // this use. Application, user and age must still fit.
        StoreQuery(store, "SELECT pwcheck, userhash FROM sessions WHERE token = $1 AND app = $2 AND username = $3 AND seen >= $4",
                   {StoreText(previous), StoreText(target.app), StoreText(user), StoreInt(now - settings.sessionSeconds)}, &rows);
        // The session remembers the user's hash as it was at that logon. Setting a password writes
        // a new hash, so an older session no longer renews.
        renewed = !rows.empty() && rows[0][1] == userHash &&
                  sodium_memcmp(rows[0][0].data(), PasswordCheck(cookie, password).data(), 64) == 0 && rows[0][0].size() == 64;
    }
    // The tests run in this order so that the costly verification is reached only for a known user
    // whose logon was not renewed.
    if (user.empty() || userHash.empty() ||
        (!renewed && crypto_pwhash_str_verify(userHash.c_str(), password.data(), password.size()) != 0)) {
        reply->logNote += " refused";
        Error(reply, "Invalid Uid/Pwd.");
        return;
    }
    std::string device = FormField(fields, "D4S");
    std::string platform = FormField(fields, "D");
    // Both texts come from the device, so their length is limited before they are stored.
    if (device.size() > 100) device.resize(100);
    if (platform.size() > 20) platform.resize(20);
    // Shown by the admin command line: printable ASCII only.
    for (std::string* text : {&device, &platform}) {
        for (char& c : *text) {
            if (c < 0x20 || c > 0x7E) c = '?';
        }
    }
    // The device name is part of the key of the devices table. Devices that send none share one
    // record per user and platform, or "-" when the platform is missing too.
    if (device.empty()) device = platform.empty() ? "-" : platform;
    std::string token = NewToken();
    int ok = StoreBegin(store);
    // Sessions past their time go now and then (one logon in 64 looks).
    if (ok && randombytes_uniform(64) == 0) {
        // The table windows go first, because the subquery finds them through the session rows
        // that the second statement deletes.
        ok = StoreExec(store, "DELETE FROM session_tables WHERE token IN (SELECT token FROM sessions WHERE seen < $1)",
                       {StoreInt(now - settings.sessionSeconds)}) &&
             StoreExec(store, "DELETE FROM sessions WHERE seen < $1", {StoreInt(now - settings.sessionSeconds)});
    }
    // Done in the same transaction as the insert below: if that fails, the rollback brings the
    // earlier session back and the device can renew again.
    if (ok && renewed) {
        // The renewed session is replaced by the new one.
        ok = StoreExec(store, "DELETE FROM session_tables WHERE token = $1", {StoreText(previous)}) &&
             StoreExec(store, "DELETE FROM sessions WHERE token = $1", {StoreText(previous)});
    }
    // The chain stops at the first failure. The password check is keyed with the new token, so the
    // next logon can renew with the cookie handed out now. For a known device the conflict branch
    // leaves first_seen and syncs as they are.
    ok = ok &&
         StoreExec(store,
                   "INSERT INTO sessions (token, app, username, device, script, created, seen, full_sync, active, pwcheck, userhash) "
                   "VALUES ($1, $2, $3, $4, $5, $6, $6, 0, 1, $7, $8)",
                   {StoreText(HashToken(token)), StoreText(target.app), StoreText(user), StoreText(device),
                    StoreText(target.plainValues ? "jsp" : "asp"), StoreInt(now), StoreText(PasswordCheck(token, password)),
                    StoreText(userHash)}) &&
         StoreExec(store,
                   "INSERT INTO devices (app, username, device, platform, first_seen, last_seen, syncs) "
                   "VALUES ($1, $2, $3, $4, $5, $5, 0) ON CONFLICT (app, username, device) DO UPDATE "
                   "SET platform = excluded.platform, last_seen = excluded.last_seen",
                   {StoreText(target.app), StoreText(user), StoreText(device), StoreText(platform), StoreInt(now)}) &&
         StoreCommit(store);
    // Also reached when the transaction could not be started.
    if (!ok) {
        StoreRollback(store);
        Error(reply, "The server cannot store the logon now.");
        return;
    }
    if (renewed) reply->logNote += " (again)";
    // The reply carries the token itself; the store was given its hash.
    reply->setCookie = token;
    reply->body = "Login Success\r\n";
}

// Asks the device for the changed rows of every table that takes uploads.
void UploadRequests(Store* store, const Session& session, ServerReply* reply)
{
    std::vector<TableLayout> tables;
    LoadTables(store, session.app, &tables);
    for (const TableLayout& table : tables) {
        // An empty upload query means the table takes no rows from devices.
        if (table.upload.empty()) continue;
        reply->body += "LDBC:" + table.name + ":" + table.upload + "\r\n";
    }
    reply->logNote = "changes";
}

// The rows of a table inside a device's window (changes after `since` up to `upto`) that the
// device may receive: `what` of each (a column or an aggregate), live rows (deleted 0), removed
// ones (1) or both (-1).
int WindowRows(Store* store, const Session& session, const TableLayout& table, int64_t since, int64_t upto,
               const char* what, int deleted, StoreRows* rows)
{
    // The window excludes its lower end and includes its upper end: since 5 and upto 8 covers
    // changes 6, 7 and 8, and a next window starting at 8 repeats none of them. The text in what
    // becomes part of the statement, so callers pass fixed column names or aggregates, not request
    // data.
    std::string sql = std::string("SELECT ") + what + " FROM app_rows WHERE app = $1 AND tbl = $2 AND seq > $3 AND seq <= $4";
    if (deleted >= 0) sql += deleted ? " AND deleted = 1" : " AND deleted = 0";
    StoreParams params = {StoreText(session.app), StoreText(Lowercase(table.name)), StoreInt(since), StoreInt(upto)};
    // The owner condition is added last, so its parameter is number 5 and must be pushed after the
    // other four.
    if (table.download == "mine") {
        sql += " AND owner = $5";
        params.push_back(StoreText(session.user));
    }
    // A count is a single row and takes no ordering by key; lists come in key order.
    if (strncmp(what, "COUNT", 5) != 0) sql += " ORDER BY rkey";
    return StoreQuery(store, sql.c_str(), params, rows);
}

// Compares the device's list with the store and answers "name;stamp;" for whatever the device
// should fetch. For tables it also fixes the range of changes for this synchronisation in
// session_tables, where Download and Schema find it again.
void FileList(Store* store, const Session& session, const std::string& requestBody, ServerReply* reply)
{
    // Each line's name is escaped on its own; the lines are joined by an escaped line end.
    std::vector<ListedItem> items = ParseFileList(RawFormField(requestBody, "D"));
    std::vector<ListedItem> fileItems, tableItems;
    // The dot decides: table names are identifiers and cannot hold one, while publishing insists
    // on one in bundle file names.
    for (const ListedItem& item : items) (item.name.find('.') != std::string::npos ? fileItems : tableItems).push_back(item);
    auto deviceStamp = [](const std::vector<ListedItem>& list, const std::string& name) -> const ListedItem* {
        for (const ListedItem& item : list) {
            if (Lowercase(item.name) == Lowercase(name)) return &item;
        }
        return nullptr;
    };
    StoreRows files;
    if (!StoreQuery(store, "SELECT name, stamp FROM app_files WHERE app = $1 AND kind = 0 ORDER BY lname",
                    {StoreText(session.app)}, &files)) {
        Error(reply, "File list not available.");
        return;
    }
    std::string body;
    for (const StoreRow& file : files) {
        const ListedItem* listed = deviceStamp(fileItems, file[0]);
        // Any difference counts, not just an older stamp, and a file missing from the device's
        // list is announced too. A line such as "menu.htm;7;" is added.
        if (!listed || ToInt(listed->stamp) != ToInt(file[1])) body += file[0] + ";" + file[1] + ";";
    }
    std::vector<TableLayout> tables;
    LoadTables(store, session.app, &tables);
    // Read once, so the tables announced here share the same upper end. Rows stored while the
    // device is still synchronising get a higher number and wait for the next time.
    int64_t upto = ToInt(StoreValue(store, "SELECT seq FROM app_seq WHERE app = $1", {StoreText(session.app)}, "0"));
    // Counting first avoids a write when there is nothing to delete. Windows left by an earlier
    // list in the same session must go before new ones are inserted.
    if (StoreValue(store, "SELECT COUNT(*) FROM session_tables WHERE token = $1", {StoreText(session.token)}, "0") != "0") {
        StoreExec(store, "DELETE FROM session_tables WHERE token = $1", {StoreText(session.token)});
    }
    for (const TableLayout& table : tables) {
        const ListedItem* listed = deviceStamp(tableItems, table.name);
        // A table the device does not list has no mark and starts from 0, meaning from the
        // beginning.
        int64_t since = listed ? ToInt(listed->stamp) : 0;
        if (since > upto) since = 0;   // a mark from another server's store: start again
        // A table starting from 0 is announced even if it is empty or never sends rows, so that
        // the device asks for its schema and creates it.
        int announce = since == 0;
        if (!announce && table.download != "none") {
            StoreRows count;
            // With a mark of 12 and the counter at 20, changes 13 to 20 are counted. Removed rows
            // are included, since a removal alone is reason enough to announce the table.
            announce = WindowRows(store, session, table, since, upto, "COUNT(*)", -1, &count) && !count.empty() &&
                       ToInt(count[0][0]) > 0;
        }
        if (!announce) continue;
        StoreExec(store, "INSERT INTO session_tables (token, tbl, since, upto, sent) VALUES ($1, $2, $3, $4, 0)",
                  {StoreText(session.token), StoreText(Lowercase(table.name)), StoreInt(since), StoreInt(upto)});
        // The announced stamp is the upper end of the window, the same number that Schema later
        // has the device record as its mark.
        body += table.name + ";" + std::to_string(upto) + ";";
    }
    reply->body = body;
    reply->logNote = "file list";
}

// One row of session_tables: the range of changes for a table in this synchronisation, and how
// many rows the last download of it carried.
struct TableWindow {
    int64_t since = 0, upto = 0, sent = 0;
};

// Download and Schema both go through here, so they work on the same range even if rows are stored
// between the two requests.
int LoadWindow(Store* store, const Session& session, const TableLayout& table, TableWindow* window)
{
    StoreRows rows;
    if (!StoreQuery(store, "SELECT since, upto, sent FROM session_tables WHERE token = $1 AND tbl = $2",
                    {StoreText(session.token), StoreText(Lowercase(table.name))}, &rows)) {
        return 0;
    }
    if (rows.empty()) {
        // Not announced in this synchronisation: everything up to now, from the start.
        window->since = 0;
        window->upto = ToInt(StoreValue(store, "SELECT seq FROM app_seq WHERE app = $1", {StoreText(session.app)}, "0"));
        window->sent = 0;
        // The window is stored at once, so a following request for this table finds it and does
        // not read a newer counter.
        return StoreExec(store, "INSERT INTO session_tables (token, tbl, since, upto, sent) VALUES ($1, $2, 0, $3, 0)",
                         {StoreText(session.token), StoreText(Lowercase(table.name)), StoreInt(window->upto)});
    }
    window->since = ToInt(rows[0][0]);
    window->upto = ToInt(rows[0][1]);
    window->sent = ToInt(rows[0][2]);
    return 1;
}

// Sends a bundle file or the rows of a table; as in FileList, a dot in the name tells which. For a
// table it also notes how many rows went out, which Schema needs afterwards.
void Download(Store* store, const ServerSettings& settings, const Session& session, const std::string& name,
              ServerReply* reply)
{
    reply->logNote = "download " + name;
    reply->contentType = "application/octet-stream";
    if (name.find('.') != std::string::npos) {
        StoreRows rows;
        // Kind 0 limits this to bundle files; server pages are stored as kind 1 and are not found
        // here.
        if (!StoreQuery(store, "SELECT content, packed FROM app_files WHERE app = $1 AND kind = 0 AND lname = $2",
                        {StoreText(session.app), StoreText(Lowercase(name))}, &rows) ||
            rows.empty()) {
            reply->status = 404;
            reply->body = "no such file";
            return;
        }
        // The packed form was made at publishing and is empty when the file is to travel plain.
        reply->body = rows[0][1].empty() ? rows[0][0] : rows[0][1];
        return;
    }
    std::vector<TableLayout> tables;
    LoadTables(store, session.app, &tables);
    const TableLayout* table = FindTable(tables, name);
    TableWindow window;
    if (!table || !LoadWindow(store, session, *table, &window)) {
        reply->status = 404;
        reply->body = "no such table";
        return;
    }
    std::string data;
    int64_t sent = 0;
    if (table->download != "none") {
        StoreRows rows;
        // Live rows only. Removed rows reach the device as delete statements from Schema.
        if (!WindowRows(store, session, *table, window.since, window.upto, "line", 0, &rows)) {
            reply->status = 500;
            reply->body = "table data not available";
            return;
        }
        for (const StoreRow& row : rows) {
            data += row[0];
            data += '\n';
        }
        sent = (int64_t)rows.size();
    }
    // Written for zero rows as well, so a repeated download that finds nothing clears an earlier
    // count and Schema leaves out the copy statement.
    StoreExec(store, "UPDATE session_tables SET sent = $3 WHERE token = $1 AND tbl = $2",
              {StoreText(session.token), StoreText(Lowercase(table->name)), StoreInt(sent)});
    if (data.empty()) {
        reply->body = EmptyTransferFile(table->name);
        return;
    }
    std::string packed = PackForTransfer(table->name, data, settings.compressAbove);
    // Data too small to compress, or not made smaller by it, goes out as plain lines.
    reply->body = packed.empty() ? data : packed;
}

// Answers the statements that bring the device's table up to date after its Download: create it,
// clear or delete rows, copy the received file, then set the mark. The deletions stand ahead of
// the copy, as clearing the table afterwards would throw away the new rows.
void Schema(Store* store, const Session& session, const std::string& name, ServerReply* reply)
{
    reply->logNote = "schema " + name;
    std::vector<TableLayout> tables;
    LoadTables(store, session.app, &tables);
    const TableLayout* table = FindTable(tables, name);
    TableWindow window;
    if (!table || !LoadWindow(store, session, *table, &window)) {
        Error(reply, "Unknown table.");
        return;
    }
    const std::string& local = table->local;
    std::string& out = reply->body;
    // For table "orders" with columns "id int, qty int" and key "id" this gives: create table if
    // not exists orders (id int, qty int, primary key (id)). Device-only columns follow the shared
    // ones, so they do not shift the order of the data.
    out += "LDBE:create table if not exists " + table->name + " (" + table->columnDefs +
           (local.empty() ? "" : ", " + local) + ", primary key (" + table->key + "))\r\n";
    // A window from 0 holds every live row the device may have, so whatever it kept from before is
    // cleared.
    if (window.since == 0) out += "LDBE:delete from " + table->name + "\r\n";
    // A window from 0 needs no single deletions, as the whole table was just cleared. With "mine",
    // WindowRows restricts the removals to the user's own rows.
    if (window.since > 0 && table->download != "none") {
        StoreRows rows;
        WindowRows(store, session, *table, window.since, window.upto, "rkey", 1, &rows);
        for (const StoreRow& row : rows) {
            out += "LDBE:delete from " + table->name + " where " + table->key + " = " + SqlQuote(row[0]) + "\r\n";
        }
    }
    // The count was set by Download. If no rows were sent, the work file holds nothing for this
    // table and must not be copied.
    if (window.sent > 0) out += "LDBE:copy or replace " + table->name + " from 'sync.tmp'\r\n";
    // The old mark is matched in lower case, so one recorded under another spelling of the table
    // name does not remain beside the new one.
    out += "LDBE:delete from lsyncTlist where lower(tblname) = " + SqlQuote(Lowercase(table->name)) + "\r\n";
    // The mark is the window's upper end and not the current counter; otherwise rows stored during
    // this synchronisation would be passed over next time.
    out += "LDBE:insert into lsyncTlist (tblname, lastupdate) values (" + SqlQuote(table->name) + ", " +
           SqlQuote(std::to_string(window.upto)) + ")\r\n";
}

void Logoff(Store* store, const Session& session, ServerReply* reply)
{
    reply->logNote = "logoff";
    // The session ends; its row stays (inactive) until its time is up, for the next logon.
    if (!StoreBegin(store)) return;
    // Setting seen starts the time for a renewal at the logoff. The device's syncs counter goes up
    // here and nowhere else, so a synchronisation without a logoff is not counted.
    int ok = StoreExec(store, "DELETE FROM session_tables WHERE token = $1", {StoreText(session.token)}) &&
             StoreExec(store, "UPDATE sessions SET active = 0, seen = $2 WHERE token = $1",
                       {StoreText(session.token), StoreInt(Now())}) &&
             StoreExec(store,
                       "UPDATE devices SET syncs = syncs + 1, last_seen = $4 WHERE app = $1 AND username = $2 AND device = $3",
                       {StoreText(session.app), StoreText(session.user), StoreText(session.device), StoreInt(Now())}) &&
             StoreCommit(store);
    if (!ok) StoreRollback(store);
}

// --- the upload script --------------------------------------------------------------------------

// Takes a new change number for the application (the row lock holds other writers until commit,
// so change numbers become visible in order).
int64_t NextChange(Store* store, const std::string& app)
{
    // A counter at 7 becomes 8 and 8 is returned. An application without a counter row gives 0,
    // which callers treat as failure. Call it inside a transaction, since outside one the lock
    // would not last until the rows are written.
    return ToInt(StoreValue(store, "UPDATE app_seq SET seq = seq + 1 WHERE app = $1 RETURNING seq", {StoreText(app)}, "0"));
}

// Stores uploaded rows in one transaction and answers the table's acknowledgement only after the
// commit. A row already stored with the same values is left as it is, so an upload sent again
// after a lost reply changes nothing.
void StoreRows_(Store* store, const Session& session, const TableLayout& table, const std::string& data, int plainValues,
                ServerReply* reply)
{
    // Parsing and the search for the key column come before the transaction, so a malformed upload
    // never opens one.
    UploadedRows uploaded;
    if (!ParseUploadedRows(data, plainValues, &uploaded)) {
        reply->status = 400;
        reply->body = "no rows";
        return;
    }
    // Maps an upload field to its table column, -1 for a name the table does not have. Names "qty,
    // id" against columns "id, qty" give 1, 0, so the device may send its columns in any order.
    std::vector<int> columnOf(uploaded.names.size(), -1);
    int keyIndex = -1;
    for (size_t i = 0; i < uploaded.names.size(); i++) {
        for (size_t c = 0; c < table.columns.size(); c++) {
            if (Lowercase(uploaded.names[i]) == Lowercase(table.columns[c])) columnOf[i] = (int)c;
        }
        if (Lowercase(uploaded.names[i]) == Lowercase(table.key)) keyIndex = (int)i;
    }
    if (keyIndex < 0) {
        reply->status = 400;
        reply->body = "the rows lack the key column " + table.key;
        return;
    }
    int ownerColumn = -1;
    for (size_t c = 0; c < table.columns.size(); c++) {
        if (!table.owner.empty() && Lowercase(table.columns[c]) == Lowercase(table.owner)) ownerColumn = (int)c;
    }
    if (!StoreBegin(store)) {
        reply->status = 503;
        reply->body = "busy";
        return;
    }
    // Rows of an upload-only table are never sent to a device, so they take no new change number
    // (and do not queue behind the counter's lock); they carry the current one.
    int64_t change = table.download == "none"
                         ? ToInt(StoreValue(store, "SELECT seq FROM app_seq WHERE app = $1", {StoreText(session.app)}, "0")) + 1
                         : NextChange(store, session.app);
    std::vector<std::string> acknowledged;
    int ok = change > 0;
    for (const auto& row : uploaded.rows) {
        if (!ok) break;
        // A row without a key cannot be stored or acknowledged; it is passed over and the
        // remaining rows go on. This also covers empty lines in the upload.
        if ((size_t)keyIndex >= row.size() || row[keyIndex].empty()) continue;
        // One value per table column, empty where the upload has none. Fields beyond the names
        // line or with unknown names are dropped.
        std::vector<std::string> values(table.columns.size());
        for (size_t i = 0; i < row.size() && i < columnOf.size(); i++) {
            if (columnOf[i] >= 0) values[columnOf[i]] = row[i];
        }
        // The owner is the logged-on user, whatever the device sent in that column.
        if (ownerColumn >= 0) values[ownerColumn] = session.user;
        std::string owner = ownerColumn >= 0 ? session.user : "";
        const std::string& key = row[keyIndex];
        // Rows of another owner are never overwritten (and not acknowledged).
        std::string current = StoreValue(store, "SELECT owner FROM app_rows WHERE app = $1 AND tbl = $2 AND rkey = $3",
                                         {StoreText(session.app), StoreText(Lowercase(table.name)), StoreBlob(key)}, "\x01");
        if (ownerColumn >= 0 && current != "\x01" && current != owner) continue;
        // A live row with the same line keeps its change number, so devices are not sent it again.
        // A removed row is written even if the line is equal, which brings it back to life.
        ok = StoreExec(store,
                       "INSERT INTO app_rows (app, tbl, rkey, owner, seq, deleted, line) VALUES ($1, $2, $3, $4, $5, 0, $6) "
                       "ON CONFLICT (app, tbl, rkey) DO UPDATE SET owner = excluded.owner, seq = excluded.seq, deleted = 0, "
                       "line = excluded.line WHERE app_rows.line <> excluded.line OR app_rows.deleted <> 0",
                       {StoreText(session.app), StoreText(Lowercase(table.name)), StoreBlob(key), StoreText(owner),
                        StoreInt(change), StoreBlob(MakeDataLine(values))});
        // Unchanged rows are acknowledged as well: the device may have missed the first reply and
        // still counts them as changed.
        acknowledged.push_back(key);
    }
    // Nothing is acknowledged after a failure, so the device keeps its rows as changed and can
    // send them again.
    if (!ok || !StoreCommit(store)) {
        StoreRollback(store);
        reply->status = 503;
        reply->body = "rows not stored";
        return;
    }
    reply->logNote = "rows " + table.name + " " + std::to_string(acknowledged.size());
    if (table.ack.empty() || acknowledged.empty()) return;
    std::string keys;
    // Keys 1 and 2 become '1','2', ready for a list inside parentheses in the table's ack
    // statement.
    for (const std::string& key : acknowledged) keys += (keys.empty() ? "" : ",") + SqlQuote(key);
    std::string ack = table.ack;
    // The first "%keys" is replaced, and the inserted keys are not searched again. CheckTable made
    // sure that the mark is there.
    ack.replace(ack.find("%keys"), 5, keys);
    reply->body = "LDBE:" + ack + "\r\n";
}

// Takes one uploaded file: rows if its name is that of a table with an upload query, otherwise a
// plain file kept per user.
void Upload(Store* store, const Session& session, const Target& target, const ServerRequest& request,
            ServerReply* reply)
{
    if (request.uploadAction != "U") {
        reply->status = 400;
        reply->body = "unknown upload action";
        return;
    }
    std::string data;
    // Unpacked before the name is looked at, so rows and plain files may both arrive compressed.
    if (!UnpackUpload(request.uploadData, &data)) {
        reply->status = 400;
        reply->body = "damaged compressed upload";
        return;
    }
    std::vector<TableLayout> tables;
    LoadTables(store, session.app, &tables);
    const TableLayout* table = FindTable(tables, request.uploadName);
    // A table without an upload query does not take rows; an upload under its name is stored like
    // any other file.
    if (table && !table->upload.empty()) {
        StoreRows_(store, session, *table, data, target.plainValues, reply);
        return;
    }
    if (!IsSafeFileName(request.uploadName)) {
        reply->status = 400;
        reply->body = "bad file name";
        return;
    }
    // The user is part of the key: a second upload of the same name replaces that user's own file
    // and leaves those of others alone.
    if (!StoreExec(store,
                   "INSERT INTO uploads (app, username, name, stamp, content) VALUES ($1, $2, $3, $4, $5) "
                   "ON CONFLICT (app, username, name) DO UPDATE SET stamp = excluded.stamp, content = excluded.content",
                   {StoreText(session.app), StoreText(session.user), StoreText(request.uploadName), StoreInt(Now()),
                    StoreBlob(data)})) {
        reply->status = 503;
        reply->body = "file not stored";
        return;
    }
    reply->logNote = "file " + request.uploadName;
}

// HandleRequest comes here before it looks for a session, so published pages are served without a
// logon. Kind 1 keeps bundle files out.
void Page(Store* store, const Target& target, ServerReply* reply)
{
    reply->logNote = "page";
    StoreRows rows;
    if (!StoreQuery(store, "SELECT content FROM app_files WHERE app = $1 AND kind = 1 AND lname = $2",
                    {StoreText(target.app), StoreText(target.page)}, &rows) ||
        rows.empty()) {
        reply->status = 404;
        reply->body = "Not Found";
        return;
    }
    reply->contentType = "text/html";
    reply->body = rows[0][0];
}

}  // namespace

int ReadWholeFile(const std::string& path, std::string* out)
{
    // Binary mode keeps line ends and all other bytes unchanged, which matters for the content
    // comparison at publishing. If the file cannot be opened, the output stays as it was.
    std::ifstream in(path, std::ios::binary);
    if (!in) return 0;
    std::ostringstream text;
    text << in.rdbuf();
    *out = text.str();
    return 1;
}

int IsAppName(const std::string& name)
{
    // Refusing a leading dot also rules out "." and "..". With no slash among the allowed
    // characters, a name is always a single segment of the request path.
    if (name.empty() || name.size() > 50 || name[0] == '.') return 0;
    for (char c : name) {
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
              c == '.')) {
            return 0;
        }
    }
    return 1;
}

// Sorts a request by path first, then by upload or form, then by the action field "A". A logon is
// handled before the session lookup; the other actions need a session of the same application.
void HandleRequest(Store* store, const ServerSettings& settings, const ServerRequest& request, ServerReply* reply)
{
    *reply = ServerReply{};
    Target target;
    if (!ParseTarget(request.path, &target)) {
        reply->status = 404;
        reply->body = "Not Found";
        return;
    }
    // An empty script means that ParseTarget found a page path.
    if (target.script.empty()) {
        Page(store, target, reply);
        return;
    }
    if (request.upload) {
        Session session;
        // A cookie given out for one application does not count in another one, hence the
        // comparison after the lookup.
        if (target.script != "lupld" || !FindSession(store, settings, request.cookie, &session) ||
            session.app != target.app) {
            reply->status = 403;
            reply->body = "not logged on";
            return;
        }
        Upload(store, session, target, request, reply);
        return;
    }
    if (target.script != "lsync") {
        reply->status = 400;
        reply->body = "the upload script takes file uploads only";
        return;
    }
    // The same fields may come in a POST body or, for other methods, in the query.
    FormFields fields = ParseFormBody(request.method == "POST" ? request.body : request.query);
    std::string action = FormField(fields, "A");
    if (action == "L") {
        Logon(store, settings, target, fields, request.cookie, reply);
        return;
    }
    Session session;
    int known = FindSession(store, settings, request.cookie, &session) && session.app == target.app;
    // The actions are listed so that an unknown one falls through to the 400 below, with or
    // without a session.
    if (action == "M" || action == "FL" || action == "DN" || action == "DS" || action == "LO") {
        if (!known) {
            // The device must log on again; an error body where the client shows one, else a refusal.
            if (action == "FL" || action == "DS") Error(reply, "Please log on again.");
            else if (action != "LO") reply->status = 403, reply->body = "not logged on";
            // A logoff without a session ends here with the freshly reset reply, as there is
            // nothing left to end.
            return;
        }
    }
    // FileList gets the raw text and not the parsed fields, because its "D" value must be split
    // into lines before it is unescaped.
    if (action == "M") UploadRequests(store, session, reply);
    else if (action == "FL") FileList(store, session, request.method == "POST" ? request.body : request.query, reply);
    else if (action == "DN") Download(store, settings, session, FormField(fields, "D"), reply);
    else if (action == "DS") Schema(store, session, FormField(fields, "D"), reply);
    else if (action == "LO") Logoff(store, session, reply);
    else {
        reply->status = 400;
        reply->body = "*ERRORUnknown request.";
        reply->logNote = "unknown request";
    }
}

// --- admin ----------------------------------------------------------------------------------------

int SetUserPassword(Store* store, const ServerSettings& settings, const std::string& app, const std::string& user,
                    const std::string& password, std::string* message)
{
    // The refused characters are those that separate fields and lines in the protocol's texts.
    if (!IsAppName(app) || user.empty() || user.size() > 45 || user.find_first_of("&=\r\n") != std::string::npos) {
        *message = "bad application or user name";
        return 0;
    }
    char hash[crypto_pwhash_STRBYTES];
    // The resulting text holds the salt and the cost settings, so verification needs no settings.
    // Changed kdf values affect passwords set from then on.
    if (crypto_pwhash_str(hash, password.data(), password.size(), settings.kdfOps, settings.kdfMemory) != 0) {
        *message = "out of memory while hashing the password";
        return 0;
    }
    if (!StoreExec(store,
                   "INSERT INTO users (app, name, hash) VALUES ($1, $2, $3) ON CONFLICT (app, name) DO UPDATE SET hash = excluded.hash",
                   {StoreText(app), StoreText(Lowercase(user)), StoreText(hash)})) {
        *message = store->error;
        return 0;
    }
    return 1;
}

int RemoveUser(Store* store, const std::string& app, const std::string& user, std::string* message)
{
    int64_t changed = 0;
    if (!StoreExec(store, "DELETE FROM users WHERE app = $1 AND name = $2", {StoreText(app), StoreText(Lowercase(user))},
                   &changed)) {
        *message = store->error;
        return 0;
    }
    // The delete succeeds even when it matches nothing, so the count is what tells an unknown
    // user.
    if (changed == 0) {
        *message = "no such user";
        return 0;
    }
    // FindSession looks at the sessions table alone, so a cookie of the removed user would
    // otherwise go on working until its time ran out.
    StoreExec(store, "DELETE FROM sessions WHERE app = $1 AND username = $2", {StoreText(app), StoreText(Lowercase(user))});
    return 1;
}

int CheckUserPassword(Store* store, const std::string& app, const std::string& user, const std::string& password)
{
    std::string hash = StoreValue(store, "SELECT hash FROM users WHERE app = $1 AND name = $2",
                                  {StoreText(app), StoreText(Lowercase(user))});
    // An unknown user has no hash and fails without a verification.
    if (hash.empty()) return 0;
    return crypto_pwhash_str_verify(hash.c_str(), password.data(), password.size()) == 0;
}

namespace {

// Stores one published file; a changed file gets the new stamp, an unchanged one keeps its own.
int PublishFile(Store* store, const ServerSettings& settings, const std::string& app, int kind, const std::string& name,
                const std::string& content, int64_t stamp)
{
    // Only bundle files have a packed form; Page sends the content column.
    std::string packed = kind == 0 ? PackForTransfer(name, content, settings.compressAbove) : "";
    // The content comparison decides whether the row is touched. Devices that hold an unchanged
    // file have its stamp already and are not sent it again. A new compression threshold therefore
    // reaches a stored file when its content next changes.
    return StoreExec(store,
                     "INSERT INTO app_files (app, kind, lname, name, stamp, content, packed) VALUES ($1, $2, $3, $4, $5, $6, $7) "
                     "ON CONFLICT (app, kind, lname) DO UPDATE SET name = excluded.name, stamp = excluded.stamp, "
                     "content = excluded.content, packed = excluded.packed WHERE app_files.content <> excluded.content",
                     {StoreText(app), StoreInt(kind), StoreText(Lowercase(name)), StoreText(name), StoreInt(stamp),
                      StoreBlob(content), StoreBlob(packed)});
}

}  // namespace

// Reads and checks the whole folder first and then replaces the stored application in one
// transaction, so devices see either the earlier state or the new one. Whatever the folder no
// longer contains is withdrawn, while the rows in app_rows stay.
int PublishApplication(Store* store, const ServerSettings& settings, const std::string& app, const std::string& folder,
                       std::string* message)
{
    if (!IsAppName(app)) {
        *message = "an application name is letters, digits, '_', '-' and '.'";
        return 0;
    }
    fs::path root(folder);
    std::error_code error;
    if (!fs::is_directory(root, error)) {
        *message = folder + " is not a folder";
        return 0;
    }
    std::vector<TableLayout> tables;
    std::string tablesText;
    // Without tables.ini the list stays empty, and the table descriptions stored earlier are
    // removed further down.
    if (fs::exists(root / "tables.ini") && (!ReadWholeFile((root / "tables.ini").string(), &tablesText) ||
                                            !ParseTablesDescription(tablesText, &tables, message))) {
        *message = "tables.ini: " + *message;
        return 0;
    }
    // Kind 0 is a bundle file for devices, kind 1 a server page. The numbers are stored in
    // app_files.
    struct Item {
        int kind;
        std::string name, content;
    };
    std::vector<Item> items;
    if (fs::is_directory(root / "files", error)) {
        for (const auto& entry : fs::directory_iterator(root / "files", error)) {
            if (!entry.is_regular_file()) continue;
            std::string name = entry.path().filename().string();
            // The dot is required because FileList and Download use it to tell a file from a
            // table.
            if (!IsSafeFileName(name) || name.find('.') == std::string::npos) {
                *message = "files/" + name + ": a bundle file name needs a '.' and letters, digits and \" !$()-._~\"";
                return 0;
            }
            // The device's own settings and the synchronisation's work files are never replaced.
            std::string lower = Lowercase(name);
            if (lower == "config.ini" || lower == "sync.tmp" || lower == "sync.zip") {
                *message = "files/" + name + ": the devices keep their own " + name;
                return 0;
            }
            Item item{0, name, ""};
            if (!ReadWholeFile(entry.path().string(), &item.content)) {
                *message = "cannot read " + entry.path().string();
                return 0;
            }
            items.push_back(std::move(item));
        }
    }
    // Everything else in the folder (subfolders too) is a server page under its relative path.
    for (auto it = fs::recursive_directory_iterator(root, error); it != fs::recursive_directory_iterator(); it.increment(error)) {
        if (error) break;
        const auto& entry = *it;
        // Relative to the root and with forward slashes on every platform, as in the request path
        // that is looked up later.
        std::string relative = fs::relative(entry.path(), root).generic_string();
        // Only the top-level "files" folder is left out, since it was read above. A folder of that
        // name deeper down holds pages like any other.
        if (entry.is_directory() && relative == "files") {
            it.disable_recursion_pending();
            continue;
        }
        if (!entry.is_regular_file() || relative == "tables.ini") continue;
        Item item{1, relative, ""};
        if (!ReadWholeFile(entry.path().string(), &item.content)) {
            *message = "cannot read " + entry.path().string();
            return 0;
        }
        items.push_back(std::move(item));
    }
    if (!StoreBegin(store)) {
        *message = store->error;
        return 0;
    }
    // A first publication creates the counter; later ones keep its value, as starting again would
    // put it below the marks that devices hold.
    int ok = StoreExec(store, "INSERT INTO app_seq (app, seq) VALUES ($1, 0) ON CONFLICT (app) DO NOTHING", {StoreText(app)});
    // One number stamps this whole publication. It comes from the same counter as the row changes,
    // so it is higher than those before it.
    int64_t stamp = ok ? NextChange(store, app) : 0;
    ok = ok && stamp > 0;
    for (const Item& item : items) {
        ok = ok && PublishFile(store, settings, app, item.kind, item.name, item.content, stamp);
    }
    // Withdraw what the folder no longer holds.
    StoreRows present;
    ok = ok && StoreQuery(store, "SELECT kind, lname FROM app_files WHERE app = $1 AND kind IN (0, 1)", {StoreText(app)}, &present);
    for (const StoreRow& row : present) {
        int found = 0;
        // Kind and lower-case name must both match, so a page and a bundle file of the same name
        // are kept apart.
        for (const Item& item : items) found |= item.kind == ToInt(row[0]) && Lowercase(item.name) == row[1];
        if (!found) ok = ok && StoreExec(store, "DELETE FROM app_files WHERE app = $1 AND kind = $2 AND lname = $3",
                                         {StoreText(app), StoreText(row[0]), StoreText(row[1])});
    }
    // A table that was upload-only and now sends rows: its rows become this change, so every
    // device receives them.
    for (const TableLayout& t : tables) {
        if (t.download == "none") continue;
        // This reads the former description, so it has to run before the delete from app_tables
        // below.
        std::string before = StoreValue(store, "SELECT download FROM app_tables WHERE app = $1 AND lname = $2",
                                        {StoreText(app), StoreText(Lowercase(t.name))});
        if (before == "none") {
            // Rows stored at change 3 would be passed over by a device whose mark is already 9.
            // Moved to this publication's number, say 12, they fall into its next window.
            ok = ok && StoreExec(store, "UPDATE app_rows SET seq = $3 WHERE app = $1 AND tbl = $2",
                                 {StoreText(app), StoreText(Lowercase(t.name)), StoreInt(stamp)});
        }
    }
    // The descriptions are replaced as a whole. The position written with each keeps the order of
    // tables.ini, by which LoadTables sorts.
    ok = ok && StoreExec(store, "DELETE FROM app_tables WHERE app = $1", {StoreText(app)});
    for (size_t i = 0; i < tables.size(); i++) {
        const TableLayout& t = tables[i];
        ok = ok && StoreExec(store,
                             "INSERT INTO app_tables (app, lname, name, position, columns, keycol, download, ownercol, localcols, "
                             "upload, ack) VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11)",
                             {StoreText(app), StoreText(Lowercase(t.name)), StoreText(t.name), StoreInt((int64_t)i),
                              StoreText(t.columnDefs), StoreText(t.key), StoreText(t.download), StoreText(t.owner),
                              StoreText(t.local), StoreText(t.upload), StoreText(t.ack)});
    }
    if (!ok || !StoreCommit(store)) {
        *message = store->error;
        StoreRollback(store);
        return 0;
    }
    return 1;
}

// Loads rows given as data lines, in column order, into a published table. The import is one
// transaction with one change number: a single bad row undoes it entirely.
int ImportTableData(Store* store, const std::string& app, const std::string& table, const std::string& data,
                    const std::string& owner, int64_t* rows, std::string* message)
{
    *rows = 0;
    std::vector<TableLayout> tables;
    LoadTables(store, app, &tables);
    const TableLayout* layout = FindTable(tables, table);
    if (!layout) {
        *message = "no table " + table + " in application " + app;
        return 0;
    }
    // An owner column equal to the number of columns means that the table has none.
    size_t keyColumn = 0, ownerColumn = layout->columns.size();
    for (size_t c = 0; c < layout->columns.size(); c++) {
        if (Lowercase(layout->columns[c]) == Lowercase(layout->key)) keyColumn = c;
        if (!layout->owner.empty() && Lowercase(layout->columns[c]) == Lowercase(layout->owner)) ownerColumn = c;
    }
    if (!StoreBegin(store)) {
        *message = store->error;
        return 0;
    }
    int64_t change = NextChange(store, app);
    int ok = change > 0;
    size_t start = 0;
    while (ok && start < data.size()) {
        size_t end = data.find('\n', start);
        if (end == std::string::npos) end = data.size();
        std::string line = data.substr(start, end - start);
        start = end + 1;
        // Lines may end in CR LF; an escaped carriage return inside a value is not affected, as it
        // is still two characters here.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty()) continue;
        // Fields of the line as stored (still escaped); the key and owner are read unescaped.
        std::vector<std::string> fields(1);
        for (size_t i = 0; i < line.size(); i++) {
            // Reverses the escapes of AppendDataValue. The backslash is tested before the tab, so
            // a written "\t" becomes a tab inside the value and a real tab starts the next field.
            if (line[i] == '\\' && i + 1 < line.size()) {
                char next = line[++i];
                fields.back().push_back(next == 't' ? '\t' : next == 'n' ? '\n' : next == 'r' ? '\r' : next);
            } else if (line[i] == '\t') {
                fields.emplace_back();
            } else {
                fields.back().push_back(line[i]);
            }
        }
        if (fields.size() > layout->columns.size()) {
            *message = "a row with " + std::to_string(fields.size()) + " fields, the table has " +
                       std::to_string(layout->columns.size()) + " columns: " + line.substr(0, 60);
            ok = 0;
            break;
        }
        // A short line is filled up with empty values; too many fields were refused above.
        fields.resize(layout->columns.size());
        // An owner in the line wins, and the owner argument fills in when it is empty. A table
        // without an owner column stores an empty owner.
        std::string rowOwner = ownerColumn < fields.size() ? (fields[ownerColumn].empty() ? owner : fields[ownerColumn]) : "";
        // Written back so that the line sent to devices and the owner column used for "mine"
        // agree.
        if (ownerColumn < fields.size()) fields[ownerColumn] = rowOwner;
        if (fields[keyColumn].empty()) {
            *message = "a row without a key: " + line.substr(0, 60);
            ok = 0;
            break;
        }
        // Unlike an upload, an import overwrites rows of any owner and gives unchanged rows the
        // new change number too, so devices receive them again.
        ok = StoreExec(store,
                       "INSERT INTO app_rows (app, tbl, rkey, owner, seq, deleted, line) VALUES ($1, $2, $3, $4, $5, 0, $6) "
                       "ON CONFLICT (app, tbl, rkey) DO UPDATE SET owner = excluded.owner, seq = excluded.seq, deleted = 0, "
                       "line = excluded.line",
                       {StoreText(app), StoreText(Lowercase(layout->name)), StoreBlob(fields[keyColumn]), StoreText(rowOwner),
                        StoreInt(change), StoreBlob(MakeDataLine(fields))});
        if (ok) (*rows)++;
    }
    if (!ok || !StoreCommit(store)) {
        // A message about a bad row is kept, and the store's error is used otherwise. This relies
        // on the caller passing an empty message.
        if (message->empty()) *message = store->error;
        StoreRollback(store);
        return 0;
    }
    return 1;
}

// Marks rows as removed instead of deleting them, so that Schema can tell devices which keys to
// delete.
int RemoveTableRows(Store* store, const std::string& app, const std::string& table, const std::vector<std::string>& keys,
                    int64_t* removed, std::string* message)
{
    *removed = 0;
    std::vector<TableLayout> tables;
    LoadTables(store, app, &tables);
    const TableLayout* layout = FindTable(tables, table);
    if (!layout) {
        *message = "no table " + table + " in application " + app;
        return 0;
    }
    if (!StoreBegin(store)) {
        *message = store->error;
        return 0;
    }
    int64_t change = NextChange(store, app);
    int ok = change > 0;
    for (const std::string& key : keys) {
        int64_t changed = 0;
        // The owner stays in the row, so a "mine" table reports the removal to the right user. An
        // unknown or already removed key matches nothing: it keeps its old change number and is
        // not counted.
        ok = ok && StoreExec(store,
                             "UPDATE app_rows SET deleted = 1, seq = $4, line = $5 WHERE app = $1 AND tbl = $2 AND rkey = $3 "
                             "AND deleted = 0",
                             {StoreText(app), StoreText(Lowercase(layout->name)), StoreBlob(key), StoreInt(change), StoreBlob("")},
                             &changed);
        *removed += changed;
    }
    if (!ok || !StoreCommit(store)) {
        *message = store->error;
        StoreRollback(store);
        return 0;
    }
    return 1;
}

int ListDevices(Store* store, const std::string& app, std::vector<DeviceInfo>* devices)
{
    StoreRows rows;
    std::string sql = "SELECT app, username, device, platform, first_seen, last_seen, syncs FROM devices";
    StoreParams params;
    // An empty application name lists the devices of all applications.
    if (!app.empty()) {
        sql += " WHERE app = $1";
        params.push_back(StoreText(app));
    }
    sql += " ORDER BY app, username, device";
    if (!StoreQuery(store, sql.c_str(), params, &rows)) return 0;
    // Cleared only after the query succeeded, so a failure leaves the caller's list as it was.
    devices->clear();
    for (const StoreRow& row : rows) {
        devices->push_back({row[0], row[1], row[2], row[3], ToInt(row[4]), ToInt(row[5]), ToInt(row[6])});
    }
    return 1;
}
