// Transfers that scripts start (httpdnld, httpdnldtable, httpupld, httpupldtable): a download
// into a file or a table, an upload of a file with form fields. An address with "http://" or
// "https://" borrows the client for that host for one request.
#pragma once
#include <cstdint>
#include <string>

struct AppContext;

// Downloads address (POST of post when it is not empty, else GET) into destination (a host file
// when hostFile is 1, else a bundle file). The destination is replaced only by a whole body: it
// keeps its old content on any failure. Unless quiet a status line shows the progress. Returns
// the bytes received, or -1 bad address, -2 destination not writable, -3 no connection, -4 a
// failed or short read.
int64_t HttpTransfer(AppContext* ctx, const char* address, const char* post, const char* destination, int hostFile,
                     int quiet);
// Downloads into the bundle file "sync.tmp", decodes it into the host file "sync.tmp" (-20 on
// failure) and loads it into the table (-21 on failure). Returns the bytes received or the error.
int64_t HttpTransferTable(AppContext* ctx, const char* address, const char* post, const char* table, int quiet);
// Uploads source with the form fields and the file field "F=<fileField>". A reply room below 1000
// bytes gives "Buffer Too Small" and -10; a bad address -1. The raw reply, at most replyCapacity - 1
// bytes, lands in *reply. Returns 1 (the server answered "200 OK"), 0, -2 (no source) or -3.
int32_t HttpUploadForm(AppContext* ctx, const char* address, const char* fields, const char* source,
                       const char* fileField, int replyCapacity, int hostFile, std::string* reply);
