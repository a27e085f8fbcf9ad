// The synchronisation with the server: logon, upload of changes, file list, downloads, schema,
// logoff, and the progress reports the window shows. The server decides what moves; the client
// carries out the command lines of its replies (data/sync_commands.h).
//
// Results: 1 success, 0 failure; SyncRun also 2 when the server had nothing new.
#pragma once
#include <cstdint>
#include <string>

#include "data/sync_state.h"

struct AppContext;

// The whole synchronisation. full: 1 for a full one. A synchronisation started while one runs, or
// without a logged-on user, returns 0 at once.
int SyncRun(AppContext* ctx, int full);

int SyncLogon(AppContext* ctx);
void SyncLogoff(AppContext* ctx);
// 1 done, 0 a command failed, -1 the exchange failed.
int SyncUploadChanges(AppContext* ctx);
// Sends the stamps of the bundle files and the tables' last updates (none on a full sync; with no
// table listed *full becomes 1). The reply body in *reply. 1 exchanged, 0 failed.
int SyncSendFileList(AppContext* ctx, int* full, std::string* reply);
int SyncGetFiles(AppContext* ctx, const std::string& reply, int full);
int SyncGetSchema(AppContext* ctx, const char* table);

// Progress: a stage other than -1 becomes the current one; a text (may be null) goes to the log.
// The window is redrawn at once.
void SyncProgress(AppContext* ctx, int stage, const char* text);
// Redraws after the counts changed (the painter limits how often).
void SyncProgressRedraw(AppContext* ctx);
// Appends text to the progress log: cut to its capacity, then the oldest lines dropped while four
// or more line feeds remain (at most ten lines).
void AppendSyncLog(char* log, const char* text);
// A message the user must see (the hook's modal box; standard output without one).
void SyncMessage(AppContext* ctx, const char* text);
