// A statement of the synchronisation's own over the application's database connection.
#include "data/sync_query.h"

#include <sqlite3.h>

#include "base/app_context.h"
#include "data/database.h"

// Runs one SQLite statement for a caller that owns the SyncQuery: opening compiles it, each step
// moves to the next row, the name and value readers look at that row, and closing finalises it. A
// closed query has a null statement and no columns, so a step then gives 0 and the readers give
// "". SqlQuoted prepares text for the statements.
int SyncQueryOpen(AppContext* ctx, SyncQuery* q, const char* sql, std::string* message)
{
    // Reusing an open query finalises its old statement first, which would otherwise leak.
    SyncQueryClose(q);
    DbConnection* db = ctx->data.databaseWorkspace;
    if (!db || !db->engine) {
        if (message) *message = "Invalid ConnHandle.";
        return 0;
    }
    // Empty text compiles without an error but yields no statement, hence the second test.
    if (sqlite3_prepare_v2(db->engine, sql ? sql : "", -1, &q->statement, nullptr) != SQLITE_OK || !q->statement) {
        if (message) *message = sqlite3_errmsg(db->engine);
        SyncQueryClose(q);
        return 0;
    }
    q->columns = sqlite3_column_count(q->statement);
    return 1;
}

int SyncQueryStep(AppContext* ctx, SyncQuery* q, std::string* message)
{
    if (!q->statement) return 0;
    int rc = sqlite3_step(q->statement);
    if (rc == SQLITE_ROW) return 1;
    if (rc == SQLITE_DONE) return 0;
    // After an error the statement stays open; the caller still has to close it.
    if (message) {
        DbConnection* db = ctx->data.databaseWorkspace;
        *message = db && db->engine ? sqlite3_errmsg(db->engine) : "query failed";
    }
    return -1;
}

const char* SyncQueryName(SyncQuery* q, int column)
{
    if (!q->statement || column < 0 || column >= q->columns) return "";
    const char* name = sqlite3_column_name(q->statement, column);
    return name ? name : "";
}

const char* SyncQueryValue(SyncQuery* q, int column)
{
    if (!q->statement || column < 0 || column >= q->columns) return "";
    const char* text = DbColumnText(q->statement, column, q->numberText);
    return text ? text : "";
}

void SyncQueryClose(SyncQuery* q)
{
    if (q->statement) sqlite3_finalize(q->statement);
    q->statement = nullptr;
    q->columns = 0;
}

std::string SqlQuoted(const char* text)
{
    std::string out = "'";
    for (const char* p = text ? text : ""; *p; p++) {
        // O'Brien becomes 'O''Brien', so a quote in the text cannot end the literal.
        if (*p == '\'') out += '\'';
        out += *p;
    }
    return out + "'";
}
static_assert(sizeof(SyncQuery::numberText) >= kDbNumberTextSize, "room for a real number");
