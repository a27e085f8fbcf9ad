// The synchronisation's exchanges with the server: whole replies, file and table downloads and
// file uploads. Replies are read whole and checked against their Content-Length, so a reply cut
// short never reaches the command runner; a download replaces its file only after it arrived and
// decoded completely.
#pragma once
#include <cstdint>
#include <string>

struct AppContext;

// Results of SyncExchange.
enum SyncExchangeResult : int {
    kSyncExchangeNoConnection = -1,  // the request could not be sent
    kSyncExchangeFailed = 0,         // no "200 OK", no Content-Length, a short or failed read
    kSyncExchangeOk = 1,
};

// One request and its whole reply body in *body. *notFound (may be null) is set when the server
// answered "HTTP/1.1 404". The previous connection is closed first.
int SyncExchange(AppContext* ctx, int post, const char* path, const std::string& requestBody, std::string* body,
                 int* notFound = nullptr);

// Downloads name ("%s?A=DN&D=%s") into the bundle file "sync.tmp". A name with "." is a file: it is
// decoded into the bundle file of that name, which then gets the stamp; a name without "." is a
// table: it is decoded into the host file "sync.tmp" in the current directory. Returns the body
// bytes received, -1 on any failure (the file and its stamp then stay as they were).
int64_t SyncDownloadFile(AppContext* ctx, const char* name, uint32_t stamp);

// Uploads fileName (a host file when hostFile is 1, else a bundle file) to the upload script under
// uploadName, compressed into "sync.zip" first when it is larger than the threshold. The server's
// reply body lands in *reply. 1 when the server took it with a whole "200 OK" reply, else 0.
int SyncUploadFile(AppContext* ctx, const char* uploadName, const char* fileName, int hostFile, std::string* reply);

// While one lives, a bundle that is out of directory entries or file handles fails the operation
// that needed one (the store reports it and the caller sees the failure) instead of ending the
// program; every other fault of the store stays fatal.
struct BundleLimitsAsFailures {
    AppContext* ctx;
    void (*previous)(AppContext* ctx, const char* message);
    explicit BundleLimitsAsFailures(AppContext* c);
    ~BundleLimitsAsFailures();
};

// The escaped form of a request value (any length).
std::string SyncEscaped(const char* value);
