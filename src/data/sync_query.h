// Queries of the synchronisation on a statement of their own: never one of the ten record-set
// workspaces that scripts use, so an open script record set can neither block nor be closed by a
// synchronisation. A failed query is told apart from one without rows.
#pragma once
#include <string>

struct AppContext;
struct sqlite3_stmt;

struct SyncQuery {
    sqlite3_stmt* statement = nullptr;
    int columns = 0;
    char numberText[32] = {};   // text of the last real number handed out
};

// Compiles the first statement of sql. 1 ready, 0 failed (the engine's message in *message, also
// when no database is open).
int SyncQueryOpen(AppContext* ctx, SyncQuery* q, const char* sql, std::string* message);
// Steps once: 1 a row, 0 no more rows, -1 the engine failed (message in *message when given).
int SyncQueryStep(AppContext* ctx, SyncQuery* q, std::string* message);
// Name and value of a column of the current row; "" for an SQL NULL. A real number's text lives
// until the next call.
const char* SyncQueryName(SyncQuery* q, int column);
const char* SyncQueryValue(SyncQuery* q, int column);
void SyncQueryClose(SyncQuery* q);

// Text of sql as an SQL string literal: in single quotes, every quote doubled.
std::string SqlQuoted(const char* text);
