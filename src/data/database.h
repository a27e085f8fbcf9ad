// Database access layer: the application's one connection to the SQL engine, ten numbered
// record-set workspaces, statement execution (including the bulk "copy" statement), an index
// prefix search for lookup lists and a bulk load from a text file. Every value is handed out as
// text; an SQL NULL is an absent value (null pointer).
#pragma once
#include <cstdint>

struct sqlite3;
struct sqlite3_stmt;

constexpr int kDbWorkspaceCount = 10;
constexpr int kDbNumberTextSize = 32;  // room for the text form of one real number

// Per-row text storage of one workspace: the value pointers of the current row, the column names
// and a scratch area that holds the text form of real numbers.
struct DbRowBuffer {
    const char** values = nullptr;  // columnCount entries; null for an SQL NULL
    const char** names = nullptr;   // columnCount entries
    int capacity = 0;               // entries allocated in values and names
    char* numberText = nullptr;     // capacity * kDbNumberTextSize bytes
};

// One connection with its workspaces. The parallel arrays are indexed by workspace number.
struct DbConnection {
    const char* statementTails[kDbWorkspaceCount] = {};  // rest of the caller's SQL text after the first statement (kept, never read)
    uint8_t endOfData[kDbWorkspaceCount] = {};           // 1 after a fetch without a row, or when closed
    int32_t columnCounts[kDbWorkspaceCount] = {};        // columns of the last fetched row
    const char** rowValues[kDbWorkspaceCount] = {};      // current row's values (valid until next fetch)
    const char** columnNames[kDbWorkspaceCount] = {};    // current row's column names
    sqlite3_stmt* statements[kDbWorkspaceCount] = {};    // compiled statement; null when closed
    sqlite3* engine = nullptr;                           // open database; null when none

    DbRowBuffer rows[kDbWorkspaceCount];  // storage behind rowValues and columnNames
    int64_t copyRowCount = 0;        // rows stored by the last copy statement
    int64_t totalChangesAfterCopy = -1;  // engine's total change count right after that copy
};

// Creates a connection record with no database open; DbReleaseConnection closes and frees it.
DbConnection* DbCreateConnection();
void DbReleaseConnection(DbConnection* db);

// Opens the database file. 0 when open, -1 on failure; the engine's message (or the layer's own)
// lands in the error buffer, which is emptied on success.
int DbConnect(DbConnection* db, const char* fileName, char* error, int errorLength);
int DbDisconnect(DbConnection* db, int connection);  // always 1
int DbIsConnected(DbConnection* db, int connection);

// Runs every statement of the text, copy statements included. 1 on success, 0 on failure.
int DbExecute(DbConnection* db, int connection, int workspace, const char* sql, char* error, int errorLength);
// Rows changed by the last statement that changed rows.
int DbRowsModified(DbConnection* db, int connection, int workspace, char* error, int errorLength);

// Record sets: compile the first statement of the text into a free workspace and read its rows.
int RecSetOpen(DbConnection* db, int connection, int workspace, const char* sql, char* error, int errorLength);
int RecSetIsOpen(DbConnection* db, int workspace);
int RecSetFetch(DbConnection* db, int workspace);
int RecSetIsEof(DbConnection* db, int workspace);
int RecSetClose(DbConnection* db, int workspace);
int RecSetFieldCount(DbConnection* db, int workspace);
int RecSetFieldType(DbConnection* db, int workspace, int column);
const char* RecSetFieldName(DbConnection* db, int workspace, int column);
const char* RecSetFieldValue(DbConnection* db, int workspace, int column);
const char* RecSetValueByName(DbConnection* db, int workspace, const char* name, char* out, int outLength);

// Runs the first statement of the text in a statement of its own (never one of the workspaces),
// with the texts bound to ?1, ?2, ... in order, and hands each row to onRow (values as the
// workspaces give them: null for an SQL NULL) until onRow returns 0 or the rows end. 1 on
// success, 0 with the engine's message (or the layer's own) in the error buffer.
using DbRowVisitor = int (*)(void* data, int columnCount, const char* const* values, const char* const* names);
int DbQueryRows(DbConnection* db, const char* sql, const char* const* params, int paramCount, DbRowVisitor onRow,
                void* data, char* error, int errorLength);

// Prefix search through a named index. Fills rowIds and keys (each a new text released by
// DbFreeSearchResults) with at most maximum entries and their number in *count.
int DbIndexSearch(DbConnection* db, int connection, const char* indexName, const char* prefix, char** rowIds,
                  char** keys, int* count, int maximum);
int DbFreeSearchResults(DbConnection* db, int connection, char** rowIds, char** keys, int count);

// Loads a text file in the copy format (tab-separated columns) into a table.
int DbBulkLoad(DbConnection* db, int connection, int workspace, const char* table, const char* fileName,
               char* error, int errorLength);

int DbDriverName(char* buffer, int length);  // "SQLITE"; always 1
int DbSetOption(DbConnection* db, int connection, int workspace, const char* option, char* error,
                int errorLength);  // no options exist: 0

// The text of one column of a stepped statement as the layer hands values out; numberText holds
// kDbNumberTextSize bytes for the text of a real number. Null for an SQL NULL.
const char* DbColumnText(sqlite3_stmt* statement, int column, char* numberText);

// Message copying shared by the layer's parts: the engine's text is cut to (length - 5)
// characters, the layer's own texts to the buffer.
void DbCopyEngineMessage(char* error, int errorLength, const char* message);
void DbCopyOwnMessage(char* error, int errorLength, const char* message);
