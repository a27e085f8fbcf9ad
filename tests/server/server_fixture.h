// A reference server on a loopback port over a store of its own, an application published into it,
// and a device: a test context whose HTTP client talks to the server exactly as the runtime does.
#pragma once
#include <string>
#include <vector>

#include "base/app_context.h"
#include "http_front.h"
#include "server.h"
#include "support/test_context.h"

// The application every server test publishes: two bundle files (one large enough to travel
// compressed), two server pages (one in a subfolder), and the tables "orders" (each user's own rows, uploaded and
// acknowledged) and "products" (every row to every device).
void WriteTestApplication(const std::string& folder);

// A store address for one test: an SQLite file in the folder, or a fresh database of the
// PostgreSQL cluster that the suite started (see PostgresAddress).
std::string SqliteAddress(const std::string& folder);
// A new database in the suite's PostgreSQL cluster, started on first use in a temporary folder
// and stopped when the program ends; "" when PostgreSQL is not installed.
std::string PostgresAddress(const std::string& name);

struct Reply {
    int32_t length = 0;      // Content-Length, 0 on failure
    std::string body;        // body (or raw reply when the status was not "200 OK")
    int ok = 0;              // 1 when the exchange succeeded ("200 OK")
};

class TestServer {
public:
    // With certFile and keyFile the server speaks HTTPS with that pair.
    TestServer(const std::string& name, const std::string& storeAddress, const std::string& certFile = "",
               const std::string& keyFile = "");
    ~TestServer();
    int Port() const { return front_.port; }
    Store* store() { return &store_; }
    std::string folder;
    std::string logFile;
    int started = 0;

private:
    HttpFront front_;
    Store store_;
};

// One device: its own HTTP client state (and so its own cookie).
class TestDevice {
public:
    TestDevice(int port, const std::string& app, const std::string& folder);
    AppContext* ctx() { return ctx_.get(); }
    // The logon request, its fields escaped as the client escapes them.
    Reply Logon(const std::string& user, const std::string& password, const std::string& script = "lsync.asp");
    Reply Get(const std::string& pathAndQuery);
    Reply Post(const std::string& path, const std::string& body);
    // A streamed download of a file or table (binary safe): the whole body, restored from its
    // compressed form when it came compressed. *packed (may be null) tells whether it did.
    int Download(const std::string& name, std::string* data, int* packed = nullptr);
    // Uploads bytes as the upload script's file "F"; the reply's command lines in *reply.
    int Upload(const std::string& name, const std::string& bytes, std::string* reply,
               const std::string& script = "lupld.asp");
    std::string folder;

private:
    TestContext ctx_;
};

// The rows of an upload as the client writes them: names line, rows, fields separated by 253.
std::string UploadText(const std::vector<std::vector<std::string>>& lines);
int64_t CountRows(Store* store, const std::string& where);
