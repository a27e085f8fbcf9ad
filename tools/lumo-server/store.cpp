// SQLite and PostgreSQL behind the calls of store.h.
#include "store.h"

#include <libpq-fe.h>
#include <sqlite3.h>

#include <unistd.h>

#include <cstring>

namespace {

constexpr unsigned kPgByteaType = 17;

int IsPostgresAddress(const std::string& where)
{
    return where.rfind("postgresql://", 0) == 0 || where.rfind("postgres://", 0) == 0 ||
           where.find("dbname=") != std::string::npos;
}

int HexDigit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// PostgreSQL's text form of bytea: "\x" and two hexadecimal digits per byte.
std::string FromPgBytea(const char* text, int length)
{
    std::string out;
    if (length < 2 || text[0] != '\\' || text[1] != 'x') return std::string(text, length);
    out.reserve((length - 2) / 2);
    for (int i = 2; i + 1 < length; i += 2) out.push_back((char)(HexDigit(text[i]) * 16 + HexDigit(text[i + 1])));
    return out;
}

// "$1", "$2", ... are named parameters for SQLite; bind each by its name so repeats and any order work.
int BindSqlite(Store* store, sqlite3_stmt* statement, const StoreParams& params)
{
    for (size_t i = 0; i < params.size(); i++) {
        std::string name = "$" + std::to_string(i + 1);
        int index = sqlite3_bind_parameter_index(statement, name.c_str());
        if (index == 0) continue;
        const StoreParam& p = params[i];
        int rc = p.blob ? sqlite3_bind_blob(statement, index, p.value.data(), (int)p.value.size(), SQLITE_TRANSIENT)
                        : sqlite3_bind_text(statement, index, p.value.data(), (int)p.value.size(), SQLITE_TRANSIENT);
        if (rc != SQLITE_OK) {
            store->error = sqlite3_errmsg(store->sqlite);
            return 0;
        }
    }
    return 1;
}

int RunSqlite(Store* store, const char* sql, const StoreParams& params, StoreRows* rows, int64_t* changed)
{
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(store->sqlite, sql, -1, &statement, nullptr) != SQLITE_OK) {
        store->error = sqlite3_errmsg(store->sqlite);
        return 0;
    }
    if (!BindSqlite(store, statement, params)) {
        sqlite3_finalize(statement);
        return 0;
    }
    int rc;
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
        if (!rows) continue;
        int columns = sqlite3_column_count(statement);
        StoreRow row(columns);
        for (int c = 0; c < columns; c++) {
            const void* data = sqlite3_column_blob(statement, c);
            int size = sqlite3_column_bytes(statement, c);
            if (data) row[c].assign((const char*)data, size);
        }
        rows->push_back(std::move(row));
    }
    int ok = rc == SQLITE_DONE;
    if (!ok) store->error = sqlite3_errmsg(store->sqlite);
    if (ok && changed) *changed = sqlite3_changes(store->sqlite);
    sqlite3_finalize(statement);
    return ok;
}

int RunPostgres(Store* store, const char* sql, const StoreParams& params, StoreRows* rows, int64_t* changed)
{
    std::vector<const char*> values(params.size());
    std::vector<int> lengths(params.size());
    std::vector<int> formats(params.size());
    for (size_t i = 0; i < params.size(); i++) {
        values[i] = params[i].value.c_str();
        lengths[i] = (int)params[i].value.size();
        formats[i] = params[i].blob ? 1 : 0;
    }
    PGresult* result = PQexecParams(store->pg, sql, (int)params.size(), nullptr, values.data(), lengths.data(),
                                     formats.data(), 0);
    ExecStatusType status = PQresultStatus(result);
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
        store->error = PQresultErrorMessage(result);
        while (!store->error.empty() && store->error.back() == '\n') store->error.pop_back();
        PQclear(result);
        return 0;
    }
    if (rows && status == PGRES_TUPLES_OK) {
        int count = PQntuples(result);
        int columns = PQnfields(result);
        for (int r = 0; r < count; r++) {
            StoreRow row(columns);
            for (int c = 0; c < columns; c++) {
                if (PQgetisnull(result, r, c)) continue;
                const char* text = PQgetvalue(result, r, c);
                int length = PQgetlength(result, r, c);
                row[c] = PQftype(result, c) == kPgByteaType ? FromPgBytea(text, length) : std::string(text, length);
            }
            rows->push_back(std::move(row));
        }
    }
    if (changed) {
        const char* tuples = PQcmdTuples(result);
        *changed = tuples && *tuples ? atoll(tuples) : 0;
    }
    PQclear(result);
    return 1;
}

// The server's tables. "BLOB" becomes "BYTEA" on PostgreSQL.
const char* const kSchema[] = {
    "CREATE TABLE IF NOT EXISTS users (app TEXT NOT NULL, name TEXT NOT NULL, hash TEXT NOT NULL,"
    " PRIMARY KEY (app, name))",
    // Published files: kind 0 a bundle file the devices receive, 1 a server page, 2 the tables
    // description. `packed` holds the compressed transfer form when it is smaller.
    "CREATE TABLE IF NOT EXISTS app_files (app TEXT NOT NULL, kind INTEGER NOT NULL, lname TEXT NOT NULL,"
    " name TEXT NOT NULL, stamp BIGINT NOT NULL, content BLOB, packed BLOB, PRIMARY KEY (app, kind, lname))",
    "CREATE TABLE IF NOT EXISTS app_tables (app TEXT NOT NULL, lname TEXT NOT NULL, name TEXT NOT NULL,"
    " position INTEGER NOT NULL, columns TEXT NOT NULL, keycol TEXT NOT NULL, download TEXT NOT NULL,"
    " ownercol TEXT NOT NULL, localcols TEXT NOT NULL, upload TEXT NOT NULL, ack TEXT NOT NULL, PRIMARY KEY (app, lname))",
    // One change counter per application: file stamps and row marks come from it.
    "CREATE TABLE IF NOT EXISTS app_seq (app TEXT PRIMARY KEY, seq BIGINT NOT NULL)",
    // Table rows, each kept as its line of table data; `seq` is the change that last touched it.
    // Keys and lines hold the devices' bytes as they came (not necessarily valid UTF-8), so they are blobs.
    "CREATE TABLE IF NOT EXISTS app_rows (app TEXT NOT NULL, tbl TEXT NOT NULL, rkey BLOB NOT NULL,"
    " owner TEXT NOT NULL, seq BIGINT NOT NULL, deleted INTEGER NOT NULL, line BLOB NOT NULL,"
    " PRIMARY KEY (app, tbl, rkey))",
    "CREATE INDEX IF NOT EXISTS app_rows_seq ON app_rows (app, tbl, seq)",
    // A logged-on device; the token is the hash of the cookie value, never the value itself.
    // `active` is 0 after the logoff: the row then only lets the device that holds the cookie log
    // on again without the password hash's cost (`pwcheck` is the password keyed with the cookie
    // value, `userhash` the user's hash it was checked against).
    "CREATE TABLE IF NOT EXISTS sessions (token TEXT PRIMARY KEY, app TEXT NOT NULL, username TEXT NOT NULL,"
    " device TEXT NOT NULL, script TEXT NOT NULL, created BIGINT NOT NULL, seen BIGINT NOT NULL, full_sync INTEGER NOT NULL,"
    " active INTEGER NOT NULL, pwcheck TEXT NOT NULL, userhash TEXT NOT NULL)",
    // Per table of one synchronisation: the device's mark, the mark it will get, rows sent.
    "CREATE TABLE IF NOT EXISTS session_tables (token TEXT NOT NULL, tbl TEXT NOT NULL, since BIGINT NOT NULL,"
    " upto BIGINT NOT NULL, sent BIGINT NOT NULL, PRIMARY KEY (token, tbl))",
    "CREATE TABLE IF NOT EXISTS devices (app TEXT NOT NULL, username TEXT NOT NULL, device TEXT NOT NULL,"
    " platform TEXT NOT NULL, first_seen BIGINT NOT NULL, last_seen BIGINT NOT NULL, syncs BIGINT NOT NULL,"
    " PRIMARY KEY (app, username, device))",
    // Files the devices uploaded that are not table rows (signatures, pictures, logs).
    "CREATE TABLE IF NOT EXISTS uploads (app TEXT NOT NULL, username TEXT NOT NULL, name TEXT NOT NULL,"
    " stamp BIGINT NOT NULL, content BLOB, PRIMARY KEY (app, username, name))",
};

}  // namespace

StoreParam StoreInt(int64_t value)
{
    return {std::to_string(value), 0};
}

int StoreOpen(Store* store, const std::string& where)
{
    StoreClose(store);
    if (IsPostgresAddress(where)) {
        store->pg = PQconnectdb(where.c_str());
        if (PQstatus(store->pg) != CONNECTION_OK) {
            store->error = PQerrorMessage(store->pg);
            while (!store->error.empty() && store->error.back() == '\n') store->error.pop_back();
            PQfinish(store->pg);
            store->pg = nullptr;
            return 0;
        }
        store->kind = kStorePostgres;
        PGresult* result = PQexec(store->pg, "SET client_min_messages TO warning");
        PQclear(result);
        return 1;
    }
    if (sqlite3_open_v2(where.c_str(), &store->sqlite, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                        nullptr) != SQLITE_OK) {
        store->error = store->sqlite ? sqlite3_errmsg(store->sqlite) : "out of memory";
        sqlite3_close(store->sqlite);
        store->sqlite = nullptr;
        return 0;
    }
    store->kind = kStoreSqlite;
    // Writers wait for each other in short steps (the engine's own waits grow to 100 ms).
    sqlite3_busy_handler(store->sqlite, [](void*, int count) { usleep(count < 20 ? 200 : 1000); return count < 30000 ? 1 : 0; },
                         nullptr);
    sqlite3_exec(store->sqlite, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA foreign_keys=ON",
                 nullptr, nullptr, nullptr);
    return 1;
}

void StoreClose(Store* store)
{
    if (store->sqlite) sqlite3_close(store->sqlite);
    if (store->pg) PQfinish(store->pg);
    store->sqlite = nullptr;
    store->pg = nullptr;
    store->kind = 0;
}

int StoreHealthy(Store* store)
{
    if (store->kind == kStoreSqlite) return store->sqlite != nullptr;
    if (store->kind == kStorePostgres) return store->pg && PQstatus(store->pg) == CONNECTION_OK;
    return 0;
}

int StoreExec(Store* store, const char* sql, const StoreParams& params, int64_t* changed)
{
    if (store->kind == kStoreSqlite) return RunSqlite(store, sql, params, nullptr, changed);
    if (store->kind == kStorePostgres) return RunPostgres(store, sql, params, nullptr, changed);
    store->error = "store not open";
    return 0;
}

int StoreQuery(Store* store, const char* sql, const StoreParams& params, StoreRows* rows)
{
    rows->clear();
    if (store->kind == kStoreSqlite) return RunSqlite(store, sql, params, rows, nullptr);
    if (store->kind == kStorePostgres) return RunPostgres(store, sql, params, rows, nullptr);
    store->error = "store not open";
    return 0;
}

std::string StoreValue(Store* store, const char* sql, const StoreParams& params, const std::string& fallback)
{
    StoreRows rows;
    if (!StoreQuery(store, sql, params, &rows) || rows.empty() || rows[0].empty()) return fallback;
    return rows[0][0];
}

int StoreBegin(Store* store)
{
    return StoreExec(store, store->kind == kStoreSqlite ? "BEGIN IMMEDIATE" : "BEGIN");
}

int StoreCommit(Store* store)
{
    return StoreExec(store, "COMMIT");
}

void StoreRollback(Store* store)
{
    std::string kept = store->error;
    StoreExec(store, "ROLLBACK");
    store->error = kept;
}

int StoreCreateSchema(Store* store)
{
    for (const char* statement : kSchema) {
        std::string sql = statement;
        if (store->kind == kStorePostgres) {
            for (size_t at = sql.find("BLOB"); at != std::string::npos; at = sql.find("BLOB", at)) sql.replace(at, 4, "BYTEA");
        }
        if (!StoreExec(store, sql.c_str())) return 0;
    }
    return 1;
}
