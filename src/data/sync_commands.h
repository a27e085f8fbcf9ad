// The command runner of the synchronisation: the command lines of the server's replies, tag by
// tag, and the query-to-file writer of the uploads of table rows.
#pragma once
#include <cstdint>
#include <string>

struct AppContext;

constexpr unsigned char kSyncSeparator = 253;   // column separator of uploaded table rows

// Runs every line of text (split at each CR and LF) from a copy of its own; stops at the first
// command that returns 0. With referenceRequired a line without "ref:" is logged and skipped.
// The commands of one outermost list run in one database transaction. 1 all ran, 0 stopped.
int SyncRunCommands(AppContext* ctx, const std::string& text, int referenceRequired);
// One line. 1 go on, 0 stop.
int SyncRunCommand(AppContext* ctx, const std::string& line, int referenceRequired);
// Runs the deferred commands (queued by "LQSC:") and discards them. A deferred command cannot
// run the deferred commands again.
int SyncRunDeferred(AppContext* ctx);

// Writes the query's column names and rows into the bundle file (names line, then one line per
// row, separator between values, no final line feed); values escaped as the script kind wants.
// Returns the number of rows, or -1 when the file or the query failed (message in *error).
int SyncQueryToFile(AppContext* ctx, const char* file, const char* sql, unsigned char separator, std::string* error);
