// The reference server's answers: the sync and upload scripts, server pages, and the admin
// operations on applications, users and devices. Every answer is computed from the request and
// the store alone (no state in the process between requests), so several server processes can
// share one PostgreSQL store.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "protocol.h"
#include "store.h"

struct ServerSettings {
    int64_t sessionSeconds = 24 * 3600;   // a logon's cookie stays valid this long after its last use
    int32_t compressAbove = 2048;         // downloads larger than this travel compressed when that helps
    int64_t maxUploadBytes = 32 << 20;    // a larger upload is refused
    uint64_t kdfOps = 2;                  // password hash cost (Argon2id passes and memory)
    uint64_t kdfMemory = 19 << 20;
};

// One request as the HTTP front hands it over.
struct ServerRequest {
    std::string method;        // "GET" or "POST"
    std::string path;          // the path without the query, as sent ("/app/lsync.asp")
    std::string query;         // the raw text after "?", or ""
    std::string body;          // the raw body of a form post
    std::string cookie;        // value of the session cookie, or ""
    int upload = 0;            // 1 for a multipart upload
    std::string uploadAction;  // its "A" field
    std::string uploadName;    // its file field's file name
    std::string uploadData;    // the file's bytes
};

struct ServerReply {
    int status = 200;
    std::string body;
    std::string contentType = "text/plain";
    std::string setCookie;     // a new session cookie value, or ""
    std::string logNote;       // what the request did, for the server's log (never a secret)
};

constexpr const char kSessionCookie[] = "LSID";

// Answers one request. Never fails: errors become replies the client understands.
void HandleRequest(Store* store, const ServerSettings& settings, const ServerRequest& request, ServerReply* reply);

// --- admin -------------------------------------------------------------------------------------

int IsAppName(const std::string& name);
// The whole file's bytes. 1 success, 0 when it cannot be read.
int ReadWholeFile(const std::string& path, std::string* out);
// Sets (or creates) a user's password; stored as an Argon2id hash. 1 success, 0 failure (*message).
int SetUserPassword(Store* store, const ServerSettings& settings, const std::string& app, const std::string& user,
                    const std::string& password, std::string* message);
int RemoveUser(Store* store, const std::string& app, const std::string& user, std::string* message);
// 1 when the user exists and the password matches its hash.
int CheckUserPassword(Store* store, const std::string& app, const std::string& user, const std::string& password);

// Publishes an application folder: "files/" (bundle files for the devices), "tables.ini" (the
// tables) and every other file as a server page under its path in the folder. A file whose bytes changed
// gets a new stamp; files gone from the folder are withdrawn. 1 success, 0 failure (*message).
int PublishApplication(Store* store, const ServerSettings& settings, const std::string& app, const std::string& folder,
                       std::string* message);
// Loads table data lines (tab-separated, in the described column order) into a table as one
// change. *rows receives the count. 1 success, 0 failure (*message).
int ImportTableData(Store* store, const std::string& app, const std::string& table, const std::string& data,
                    const std::string& owner, int64_t* rows, std::string* message);

// Removes rows of a table by key as one change: devices that hold them delete them at their next
// sync. *removed receives the count of rows that existed. 1 success, 0 failure (*message).
int RemoveTableRows(Store* store, const std::string& app, const std::string& table, const std::vector<std::string>& keys,
                    int64_t* removed, std::string* message);

struct DeviceInfo {
    std::string app, user, device, platform;
    int64_t firstSeen = 0, lastSeen = 0, syncs = 0;
};
int ListDevices(Store* store, const std::string& app, std::vector<DeviceInfo>* devices);
