// DataBlock: the application database connection, HTTP and synchronisation settings.
#pragma once
#include <cstdint>

#include "data/http_client.h"

struct DataBlock {
    int32_t databaseConnection = -1;   // 0 while the application database is open, -1 while closed
    char* databaseName = nullptr;      // file name of the open database (60 bytes, 50 characters kept)
    char syncScriptName[20] = "lsync.asp";
    char uploadScriptName[20] = "lupld.asp";

    HttpState http;   // HTTP client and socket table (data/http_client.h)
};
