// The server's database: SQLite (a file under the data folder) or PostgreSQL (a connection
// string), behind one set of calls. SQL is written once with numbered parameters ($1, $2, ...),
// which both engines accept. Every value travels as text except blobs, which travel as bytes.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct sqlite3;
struct pg_conn;

enum StoreKind { kStoreSqlite = 1, kStorePostgres = 2 };

struct Store {
    int kind = 0;
    sqlite3* sqlite = nullptr;
    pg_conn* pg = nullptr;
    std::string error;   // message of the last failed call
};

// One parameter: text, or bytes sent as a blob.
struct StoreParam {
    std::string value;
    int blob = 0;
};
using StoreParams = std::vector<StoreParam>;
using StoreRow = std::vector<std::string>;
using StoreRows = std::vector<StoreRow>;

inline StoreParam StoreText(std::string value) { return {std::move(value), 0}; }
inline StoreParam StoreBlob(std::string value) { return {std::move(value), 1}; }
StoreParam StoreInt(int64_t value);

// Opens the store named by `where`: "postgresql://..." or "postgres://..." or a text holding
// "dbname=" is a PostgreSQL connection string, anything else the path of an SQLite file (created
// when missing). 1 success, 0 failure with store->error.
int StoreOpen(Store* store, const std::string& where);
void StoreClose(Store* store);
// 0 when the connection is gone (a PostgreSQL server restarted): the caller opens a new one.
int StoreHealthy(Store* store);

// Runs one statement. 1 success, 0 failure (store->error). *changed (may be null) receives the
// number of rows the statement changed.
int StoreExec(Store* store, const char* sql, const StoreParams& params = {}, int64_t* changed = nullptr);
// Runs one query; every row's values as texts (blobs as their bytes, NULL as ""). 1 success, 0 failure.
int StoreQuery(Store* store, const char* sql, const StoreParams& params, StoreRows* rows);
// The first column of the first row, or `fallback` when there is no row or the query fails.
std::string StoreValue(Store* store, const char* sql, const StoreParams& params, const std::string& fallback = "");

// Transactions. StoreBegin takes the write lock at once on SQLite ("begin immediate"), so two
// writers never meet halfway.
int StoreBegin(Store* store);
int StoreCommit(Store* store);
void StoreRollback(Store* store);

// Creates the server's own tables when they are missing. 1 success, 0 failure.
int StoreCreateSchema(Store* store);
