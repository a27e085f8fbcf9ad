// DataBlock: the application database connection, HTTP and synchronisation settings.
#pragma once
#include <cstdint>

#include "data/http_client.h"
#include "data/sync_state.h"

struct DbConnection;  // data/database.h

struct DataBlock {
    int32_t databaseConnection = -1;   // 0 while the application database is open, -1 while closed
    char* databaseName = nullptr;      // file name of the open database (60 bytes, 50 characters kept)
    // Decoding progress of received files (EncodeNV/DecodeNV), installed by the synchronisation's
    // progress window: a text or null, and bytes done of the total. Unset, nothing is shown.
    void (*transferProgress)(struct AppContext* ctx, const char* text, uint32_t done, uint32_t total) = nullptr;
    char syncScriptName[20] = "lsync.asp";
    char uploadScriptName[20] = "lupld.asp";
    DbConnection* databaseWorkspace = nullptr;  // the connection record with its ten workspaces
    char databasePath[520] = {};       // full file name of the open database (databaseName may be cut)

    HttpState http;   // HTTP client and socket table (data/http_client.h)
    SyncState sync;   // synchronisation (data/sync_state.h)
};
