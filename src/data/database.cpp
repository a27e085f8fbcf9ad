// The connection and its workspaces: opening the database, running statement texts (handing copy
// statements to the bulk loader), and reading query rows as text.
#include "data/database.h"

#include <sqlite3.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "data/copy_statement.h"
#include "data/database_file.h"
#include "base/format_text.h"
#include "base/text_utils.h"

namespace {

const char kInvalidConnection[] = "Invalid ConnHandle.";
const char kInvalidWorkspace[] = "Invalid WorkSpace.";

// The cast folds both bounds into one test: -1 becomes 4294967295 and fails, just as 10 does, so 0
// to 9 pass.
bool InRange(int workspace) { return (unsigned)workspace < (unsigned)kDbWorkspaceCount; }

// A null connection or a number out of range counts as not open, so callers can pass their
// arguments unchecked. The range test must come before the array is indexed.
bool IsOpen(DbConnection* db, int workspace) { return db && InRange(workspace) && db->statements[workspace]; }

// Makes room for `columns` values in the workspace's row buffer.
bool ReserveRow(DbRowBuffer* row, int columns)
{
    // The buffer only grows. A workspace that once held 12 columns serves a later 5-column query
    // without allocating.
    if (columns <= row->capacity) return true;
    // Each array that could be grown is stored back at once, because realloc has already given up
    // the old block. If a later one fails, capacity keeps its old value, which all three arrays
    // still cover, and FreeRow can release them.
    const char** values = (const char**)std::realloc(row->values, sizeof(char*) * columns);
    if (values) row->values = values;
    const char** names = (const char**)std::realloc(row->names, sizeof(char*) * columns);
    if (names) row->names = names;
    char* numbers = (char*)std::realloc(row->numberText, (size_t)kDbNumberTextSize * columns);
    if (numbers) row->numberText = numbers;
    if (!values || !names || !numbers) return false;
    row->capacity = columns;
    return true;
}

// Releases the arrays and returns the record to its empty state, so a second call frees nothing
// twice and ReserveRow starts again from capacity 0. The value texts that belong to the engine are
// not freed here.
void FreeRow(DbRowBuffer* row)
{
    std::free(row->values);
    std::free(row->names);
    std::free(row->numberText);
    *row = DbRowBuffer();
}

}  // namespace

// The text of one column as the layer hands it out: integers in decimal, real numbers in their
// shortest form of up to 15 significant digits ("2" for 2.0, "0.1", "1e+20"), texts as stored,
// NULL as an absent value.
const char* DbColumnText(sqlite3_stmt* statement, int column, char* numberText)
{
    switch (sqlite3_column_type(statement, column)) {
    case SQLITE_NULL:
        return nullptr;
    case SQLITE_FLOAT:
        // Fifteen digits hide binary rounding: 0.1 + 0.2 comes out as 0.3. The longest form, such
        // as -1.23456789012345e-308, takes 22 characters and so fits the 32 bytes of the buffer.
        sqlite3_snprintf(kDbNumberTextSize, numberText, "%.15g", sqlite3_column_double(statement, column));
        return numberText;
    default: {
        // This pointer belongs to the statement and lasts only until it is stepped or finalized.
        // Integers and blobs also come through here, converted by the engine.
        const char* text = (const char*)sqlite3_column_text(statement, column);
        return text ? text : "";
    }
    }
}

void DbCopyEngineMessage(char* error, int errorLength, const char* message)
{
    if (!error || errorLength <= 0) return;
    // An 80-byte buffer keeps at most 75 characters of the message. With 5 bytes or fewer nothing
    // is kept, and the result is an empty text.
    int keep = errorLength - 5;
    if (keep < 0) keep = 0;
    int n = 0;
    if (message)
        while (n < keep && message[n]) n++;
    // A null message leaves n at 0, so passing null is how callers empty the buffer after success.
    std::memcpy(error, message ? message : "", n);
    error[n] = 0;
}

void DbCopyOwnMessage(char* error, int errorLength, const char* message)
{
    if (error && errorLength > 0) CopyText(error, errorLength, message);
}

// A file of another application (a different application id) is refused; a new file is marked as
// this system's. A standard file without a mark, made with other tools, is used as it is.
static int ClaimFile(sqlite3* engine)
{
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(engine, "pragma application_id", -1, &st, nullptr) != SQLITE_OK) return SQLITE_ERROR;
    // An id that cannot be read counts as 0, the same as a file without a mark.
    int id = sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_int(st, 0) : 0;
    sqlite3_finalize(st);
    // The engine itself reported no error at this point, so DbConnect has to take the wording from
    // the code and not from the connection.
    if (id != 0 && id != kDbApplicationId) return SQLITE_NOTADB;
    if (id == 0 && sqlite3_prepare_v2(engine, "pragma page_count", -1, &st, nullptr) == SQLITE_OK) {
        // A new file still has 0 pages, since nothing has been written to it yet. The -1 for an
        // unreadable count keeps such a file from being taken for a new one.
        int pages = sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_int(st, 0) : -1;
        sqlite3_finalize(st);
        char sql[64];
        FormatText(sql, "pragma application_id = %d", kDbApplicationId);
        if (pages == 0) sqlite3_exec(engine, sql, nullptr, nullptr, nullptr);
    }
    return SQLITE_OK;
}

DbConnection* DbCreateConnection() { return new DbConnection(); }

void DbReleaseConnection(DbConnection* db)
{
    if (!db) return;
    // Statements are finalized and the engine closed before the row buffers go, because
    // RecSetClose still works on the record.
    DbDisconnect(db, 0);
    for (int w = 0; w < kDbWorkspaceCount; w++) FreeRow(&db->rows[w]);
    delete db;
}

int DbConnect(DbConnection* db, const char* fileName, char* error, int errorLength)
{
    // One record holds one open database. A caller that wants another file must call DbDisconnect
    // first, or the open engine handle would be lost.
    if (db->engine) {
        DbCopyOwnMessage(error, errorLength, "Max Connections Reched.");
        return -1;
    }
    // This must run before the engine opens the path: converting a file of the earlier format
    // replaces it by a rename, and a handle opened earlier would stay on the old file.
    if (!PrepareDatabaseFile(fileName, error, errorLength)) return -1;
    sqlite3* engine = nullptr;
    int rc = sqlite3_open_v2(fileName ? fileName : "", &engine, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    // Statements written for the application may quote texts with double quotes, as the engine of
    // the original format allowed; keep that working whatever the library build's default.
    if (rc == SQLITE_OK) {
        sqlite3_db_config(engine, SQLITE_DBCONFIG_DQS_DML, 1, nullptr);
        sqlite3_db_config(engine, SQLITE_DBCONFIG_DQS_DDL, 1, nullptr);
    }
    // Reading the schema now makes a file that is not a database (or not readable) fail here,
    // as the caller expects, rather than at the first statement.
    if (rc == SQLITE_OK) rc = sqlite3_exec(engine, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK) rc = ClaimFile(engine);
    if (rc != SQLITE_OK) {
        // SQLITE_NOTADB may come from ClaimFile, where the connection's own message says nothing
        // of it, so the general text for the code is used. That text also serves when no engine
        // handle was created.
        DbCopyEngineMessage(error, errorLength,
                            engine && rc != SQLITE_NOTADB ? sqlite3_errmsg(engine) : sqlite3_errstr(rc));
        // A failed open usually still yields a handle that has to be closed. Closing a null one
        // does nothing.
        sqlite3_close(engine);
        return -1;
    }
    DbCopyEngineMessage(error, errorLength, nullptr);
    db->engine = engine;
    // Forgets the copy total of an earlier connection, as the new engine counts its changes from 0
    // again.
    db->totalChangesAfterCopy = -1;
    return 0;
}

int DbDisconnect(DbConnection* db, int connection)
{
    if (!db) return 1;
    // Every statement must be finalized first: sqlite3_close refuses to close a connection that
    // still has statements, and the handle would then be lost on the next line but one.
    for (int w = 0; w < kDbWorkspaceCount; w++) RecSetClose(db, w);
    if (db->engine) sqlite3_close(db->engine);
    db->engine = nullptr;
    return 1;
}

int DbIsConnected(DbConnection* db, int connection) { return db && db->engine ? 1 : 0; }

int DbExecute(DbConnection* db, int connection, int workspace, const char* sql, char* error, int errorLength)
{
    if (!db || !db->engine) {
        DbCopyOwnMessage(error, errorLength, kInvalidConnection);
        return 0;
    }
    sqlite3* engine = db->engine;
    const char* p = sql ? sql : "";
    // Each turn handles one statement and moves p behind it. The first failure ends the run, and
    // statements that already ran are not undone here.
    for (;;) {
        p = SkipSqlSpace(p);
        if (!*p) break;
        if (IsCopyStatement(p)) {
            CopyStatement copy;
            std::string message;
            int64_t rows = 0;
            // The parser moves p past the copy statement, so the loop goes on with whatever
            // follows it.
            int ok = ParseCopyStatement(p, &copy, &p, &message) && RunCopy(engine, copy, &rows, &message);
            // A copy that failed after storing some rows is recorded too, so DbRowsModified can
            // report those rows.
            if (ok || rows > 0) {
                db->copyRowCount = rows;
                db->totalChangesAfterCopy = sqlite3_total_changes64(engine);
            }
            if (!ok) {
                DbCopyEngineMessage(error, errorLength, message.c_str());
                return 0;
            }
            continue;
        }
        sqlite3_stmt* statement = nullptr;
        const char* tail = nullptr;
        int rc = sqlite3_prepare_v2(engine, p, -1, &statement, &tail);
        if (rc == SQLITE_OK && statement) {
            // Rows are stepped through and dropped, since a statement may do its work only while
            // being stepped. Callers that want the rows use RecSetOpen or DbQueryRows.
            while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
            }
            if (rc == SQLITE_DONE) rc = SQLITE_OK;
        }
        if (rc != SQLITE_OK) {
            // The message is copied before the statement is finalized, as later engine calls may
            // replace it.
            DbCopyEngineMessage(error, errorLength, sqlite3_errmsg(engine));
            sqlite3_finalize(statement);
            return 0;
        }
        sqlite3_finalize(statement);
        // No progress means nothing is left to compile. Without this test the loop could stay at
        // the same place forever.
        if (!tail || tail == p) break;
        p = tail;
    }
    DbCopyEngineMessage(error, errorLength, nullptr);
    return 1;
}

int DbRowsModified(DbConnection* db, int connection, int workspace, char* error, int errorLength)
{
    if (!db || !db->engine) {
        DbCopyOwnMessage(error, errorLength, kInvalidConnection);
        return 0;
    }
    // A copy changes rows through many single-row inserts; while nothing has changed since, its
    // total is the answer.
    if (db->totalChangesAfterCopy >= 0 && db->totalChangesAfterCopy == sqlite3_total_changes64(db->engine))
        return (int)db->copyRowCount;
    return sqlite3_changes(db->engine);
}

// Compiles the statement without stepping it, so no row is current until the first RecSetFetch.
// Success returns the workspace number, which can be 0, and so failure is -1 here and not 0 as in
// DbExecute.
int RecSetOpen(DbConnection* db, int connection, int workspace, const char* sql, char* error, int errorLength)
{
    if (!db || !db->engine) {
        DbCopyOwnMessage(error, errorLength, kInvalidConnection);
        return -1;
    }
    if (!InRange(workspace)) {
        DbCopyOwnMessage(error, errorLength, kInvalidWorkspace);
        return -1;
    }
    // An open record set is never replaced silently; the caller must use RecSetClose first, even
    // after the last row was read.
    if (db->statements[workspace]) {
        DbCopyOwnMessage(error, errorLength, "RecSet In Use.");
        return -1;
    }
    sqlite3_stmt* statement = nullptr;
    const char* tail = nullptr;
    int rc = sqlite3_prepare_v2(db->engine, sql ? sql : "", -1, &statement, &tail);
    if (rc != SQLITE_OK) {
        DbCopyEngineMessage(error, errorLength, sqlite3_errmsg(db->engine));
        return -1;
    }
    if (!statement) {  // only blanks or comments: nothing to read from
        DbCopyOwnMessage(error, errorLength, "empty statement");
        return -1;
    }
    DbCopyEngineMessage(error, errorLength, nullptr);
    db->statements[workspace] = statement;
    db->statementTails[workspace] = tail;
    db->endOfData[workspace] = 0;
    db->columnCounts[workspace] = 0;
    db->rowValues[workspace] = nullptr;
    db->columnNames[workspace] = nullptr;
    return workspace;
}


// The current row of a statement as texts (numbers in the row's own number buffers) and names.
static void FillRow(sqlite3_stmt* statement, DbRowBuffer* row, int columns)
{
    for (int c = 0; c < columns; c++) {
        // Each column has its own 32-byte slot, column 3 starting at byte 96, so several real
        // numbers in one row do not overwrite each other.
        row->values[c] = DbColumnText(statement, c, row->numberText + (size_t)c * kDbNumberTextSize);
        const char* name = sqlite3_column_name(statement, c);
        row->names[c] = name ? name : "";
    }
}
int DbQueryRows(DbConnection* db, const char* sql, const char* const* params, int paramCount, DbRowVisitor onRow,
                void* data, char* error, int errorLength)
{
    if (!db || !db->engine) {
        DbCopyOwnMessage(error, errorLength, kInvalidConnection);
        return 0;
    }
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db->engine, sql ? sql : "", -1, &statement, nullptr) != SQLITE_OK || !statement) {
        if (statement)
            DbCopyEngineMessage(error, errorLength, sqlite3_errmsg(db->engine));
        else
            DbCopyOwnMessage(error, errorLength, "empty statement");
        sqlite3_finalize(statement);
        return 0;
    }
    // SQLITE_STATIC makes the engine use the caller's texts in place, so they must stay unchanged
    // until the statement is finalized below. Parameters count from 1, and a null text is bound as
    // an empty one, not as an SQL NULL.
    for (int k = 0; k < paramCount; k++) sqlite3_bind_text(statement, k + 1, params[k] ? params[k] : "", -1, SQLITE_STATIC);
    DbRowBuffer row;
    int rc = SQLITE_ROW, result = 1;
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
        int columns = sqlite3_column_count(statement);
        if (!ReserveRow(&row, columns)) break;
        FillRow(statement, &row, columns);
        // The arrays and texts are good only during this call, so a visitor must copy what it
        // wants to keep. One that stops early leaves rc at SQLITE_ROW, which counts as success.
        if (onRow && !onRow(data, columns, row.values, row.names)) break;
    }
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
        DbCopyEngineMessage(error, errorLength, sqlite3_errmsg(db->engine));
        result = 0;
    } else {
        DbCopyEngineMessage(error, errorLength, nullptr);
    }
    FreeRow(&row);
    sqlite3_finalize(statement);
    return result;
}

int RecSetIsOpen(DbConnection* db, int workspace) { return IsOpen(db, workspace) ? 1 : 0; }

int RecSetFetch(DbConnection* db, int workspace)
{
    // After the end the statement is not stepped again: the engine would start it over.
    if (!IsOpen(db, workspace) || db->endOfData[workspace]) return 0;
    sqlite3_stmt* statement = db->statements[workspace];
    if (sqlite3_step(statement) != SQLITE_ROW) {
        // The end of the rows and an engine error both end the set. The old row pointers stay in
        // place but are stale, and this flag is what makes HasField refuse them.
        db->endOfData[workspace] = 1;
        return 0;
    }
    DbRowBuffer* row = &db->rows[workspace];
    int columns = sqlite3_column_count(statement);
    if (!ReserveRow(row, columns)) {
        // Growing may already have moved the arrays that rowValues and columnNames point to, so
        // the set is ended to keep the old row from being read.
        db->endOfData[workspace] = 1;
        return 0;
    }
    FillRow(statement, row, columns);
    db->columnCounts[workspace] = columns;
    db->rowValues[workspace] = row->values;
    db->columnNames[workspace] = row->names;
    db->endOfData[workspace] = 0;
    return 1;
}

// Turns 1 only when a fetch brings no row, not on reading the last one: a query with 2 rows
// reports the end after the third fetch. After RecSetOpen it is 0 even if there are no rows.
int RecSetIsEof(DbConnection* db, int workspace) { return db && InRange(workspace) ? db->endOfData[workspace] : 0; }

int RecSetClose(DbConnection* db, int workspace)
{
    if (!db || !InRange(workspace)) return 0;
    // Finalizing a null statement does nothing, so closing a closed workspace is allowed and
    // returns 1. The row buffer is kept for the next query and freed with the connection.
    sqlite3_finalize(db->statements[workspace]);
    db->statements[workspace] = nullptr;
    db->statementTails[workspace] = nullptr;
    db->endOfData[workspace] = 1;
    db->columnCounts[workspace] = 0;
    db->rowValues[workspace] = nullptr;
    db->columnNames[workspace] = nullptr;
    return 1;
}

// Gives 0 between RecSetOpen and the first fetched row, because the count is taken from that row
// and not from the compiled statement.
int RecSetFieldCount(DbConnection* db, int workspace) { return IsOpen(db, workspace) ? db->columnCounts[workspace] : 0; }

// Every open workspace answers 1 for every column, as values are handed out as text; the column
// number is not checked.
int RecSetFieldType(DbConnection* db, int workspace, int column) { return IsOpen(db, workspace) ? 1 : -1; }

// The current row holds column `column` of an open workspace that has not reached its end.
static bool HasField(DbConnection* db, int workspace, int column)
{
    return IsOpen(db, workspace) && !db->endOfData[workspace] && db->rowValues[workspace] && column >= 0 &&
           column < db->columnCounts[workspace];
}

const char* RecSetFieldName(DbConnection* db, int workspace, int column)
{
    // Null means a bad connection or workspace number, while an empty text means there is no such
    // column or no current row.
    if (!db || !InRange(workspace)) return nullptr;
    return HasField(db, workspace, column) ? db->columnNames[workspace][column] : "";
}

const char* RecSetFieldValue(DbConnection* db, int workspace, int column)
{
    if (!db || !InRange(workspace)) return nullptr;
    if (!HasField(db, workspace, column)) return "";
    const char* value = db->rowValues[workspace][column];
    // An SQL NULL reads as an empty text here, so the two cannot be told apart. Visitors of
    // DbQueryRows do get the null.
    return value ? value : "";
}

const char* RecSetValueByName(DbConnection* db, int workspace, const char* name, char* out, int outLength)
{
    if (!IsOpen(db, workspace)) return nullptr;
    const char* value = "";
    for (int c = 0; name && c < db->columnCounts[workspace]; c++) {
        if (!HasField(db, workspace, c)) break;
        // Case is ignored and the first match wins, so of two columns both named id the left one
        // is read. An unknown name gives an empty text.
        if (CompareNoCase(db->columnNames[workspace][c], name) == 0) {
            value = RecSetFieldValue(db, workspace, c);
            break;
        }
    }
    // Without a buffer the caller gets the row's own text, valid only until the next fetch or
    // close; with one, the returned pointer is the buffer.
    if (!out || outLength <= 0) return value;
    CopyText(out, outLength, value);
    return out;
}

int DbBulkLoad(DbConnection* db, int connection, int workspace, const char* table, const char* fileName,
               char* error, int errorLength)
{
    if (!db || !db->engine) {
        DbCopyOwnMessage(error, errorLength, kInvalidConnection);
        return 0;
    }
    // The table and file names are taken as names, never as SQL text.
    CopyStatement copy;
    copy.table = table ? table : "";
    copy.fileName = fileName ? fileName : "";
    std::string message;
    int64_t rows = 0;
    int ok = RunCopy(db->engine, copy, &rows, &message);
    // Same bookkeeping as for a copy statement in DbExecute, so DbRowsModified answers for both
    // ways of loading.
    if (ok || rows > 0) {
        db->copyRowCount = rows;
        db->totalChangesAfterCopy = sqlite3_total_changes64(db->engine);
    }
    DbCopyEngineMessage(error, errorLength, ok ? nullptr : message.c_str());
    return ok;
}

int DbDriverName(char* buffer, int length)
{
    // A buffer of 10 bytes or fewer is left untouched, yet the result is still 1.
    if (buffer && length > 10) CopyText(buffer, length, "SQLITE");
    return 1;
}

int DbSetOption(DbConnection* db, int connection, int workspace, const char* option, char* error, int errorLength)
{
    return 0;
}
