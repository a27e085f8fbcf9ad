// Test server, devices and the suite's PostgreSQL cluster.
#include "server_fixture.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <mutex>

#include "data/compression.h"
#include "data/form_escape.h"
#include "data/http_client.h"
#include "storage/lz_coder.h"

namespace {

// Replaces the file with exactly these bytes; binary mode leaves line ends alone. The stream
// closes on return, so a caller can hand the path on at once, as Upload does.
void WriteText(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary);
    out << text;
}

// Gives the command's own exit code, or -1 when the shell did not end normally. Callers compare
// with 0, so a killed program counts as failed.
int Run(const std::string& command)
{
    int status = system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

struct Cluster {
    std::string folder;
    int port = 0;
    int started = 0;
    // Set before the first attempt to start. With started still 0 it means that attempt failed,
    // and later calls give up at once instead of trying again.
    int tried = 0;
    std::mutex lock;

    ~Cluster()
    {
        // The server must stop before its folder is removed, because its data lives there. An
        // immediate stop skips the orderly shutdown, which is fine for data about to be deleted.
        if (started) Run(Runner() + "/usr/lib/postgresql/15/bin/pg_ctl -D " + folder + "/data -m immediate stop >/dev/null 2>&1");
        // The folder is known before the server runs, so it is removed after a failed start too.
        if (!folder.empty()) Run("rm -rf " + folder);
    }
    // The cluster's programs refuse to run as root: tests run as root in CI, so they run as nobody.
    static std::string Runner() { return geteuid() == 0 ? "runuser -u nobody -- " : ""; }
};

Cluster cluster;

std::string EscapeField(const std::string& value)
{
    // An escaped byte takes at most three characters (%XX), and one more leaves room for a
    // terminator: a 10-byte password gets 31. The resize then cuts the string to the length really
    // written.
    std::string out(value.size() * 3 + 1, '\0');
    out.resize(EscapeFormValue(out.data(), (int)out.size(), value.c_str()));
    return out;
}

}  // namespace

// The parent folder must exist, since each mkdir makes one level. Tests compare replies with these
// texts literally, so a change here needs the same change there.
void WriteTestApplication(const std::string& folder)
{
    mkdir(folder.c_str(), 0755);
    mkdir((folder + "/files").c_str(), 0755);
    mkdir((folder + "/forms").c_str(), 0755);
    WriteText(folder + "/files/home.frm", "<TITLE VALUE='Home'>\n  Welcome\n");
    std::string big;
    // 400 lines of 43 bytes make 17200 bytes, with only seven different lines among them.
    for (int i = 0; i < 400; i++) big += "line " + std::to_string(i % 7) + " of a long page that compresses well\n";
    WriteText(folder + "/files/big.htm", big);
    WriteText(folder + "/news.htm", "<TITLE VALUE='News'>\n  Tea is back.\n");
    WriteText(folder + "/forms/order.asp", "<TITLE VALUE='Thanks'>\n");
    WriteText(folder + "/tables.ini",
              "# orders come back from the devices; each user receives only his own\n"
              "[orders]\n"
              "columns = id varchar(20), customer varchar(60), qty int, owner varchar(20)\n"
              "key = id\n"
              "download = mine\n"
              "owner = owner\n"
              "local = sent int\n"
              "upload = select id, customer, qty from orders where sent = 0\n"
              "ack = update orders set sent = null where id in (%keys)\n"
              "\n"
              "[products]\n"
              "columns = code varchar(10), name varchar(40)\n"
              "key = code\n");
}

std::string SqliteAddress(const std::string& folder)
{
    return folder + "/server.db";
}

// The first call builds the cluster, later calls reuse it. The name is pasted unquoted into SQL,
// so it must be a plain lower-case identifier, and an existing database of that name is dropped.
std::string PostgresAddress(const std::string& name)
{
    std::lock_guard<std::mutex> hold(cluster.lock);
    if (!cluster.started) {
        if (cluster.tried) return "";
        cluster.tried = 1;
        if (access("/usr/lib/postgresql/15/bin/initdb", X_OK) != 0) return "";
        char pattern[] = "/tmp/lumo-pg-XXXXXX";
        if (!mkdtemp(pattern)) return "";
        cluster.folder = pattern;
        // mkdtemp gives the folder to the current user alone. Under root the cluster runs as
        // nobody, who must be able to create the data folder, log and socket here.
        chmod(pattern, 0777);
        // The port lies between 20000 and 39999 and follows the process id, so suites running side
        // by side rarely meet: process 45123 gets 25123.
        cluster.port = 20000 + (int)(getpid() % 20000);
        std::string r = Cluster::Runner();
        std::string bin = "/usr/lib/postgresql/15/bin/";
        if (Run(r + bin + "initdb -A trust -U lumo -D " + cluster.folder + "/data >" + cluster.folder + "/initdb.log 2>&1") != 0) {
            return "";
        }
        std::string options = "-c listen_addresses=127.0.0.1 -c unix_socket_directories=" + cluster.folder +
                              " -c fsync=off -c max_connections=300 -p " + std::to_string(cluster.port);
        // With -w, pg_ctl returns only once the server is ready, so the connection below can
        // follow directly.
        if (Run(r + bin + "pg_ctl -D " + cluster.folder + "/data -o '" + options + "' -l " + cluster.folder +
                "/server.log -w start >/dev/null 2>&1") != 0) {
            return "";
        }
        cluster.started = 1;
    }
    std::string base = "host=127.0.0.1 port=" + std::to_string(cluster.port) + " user=lumo dbname=";
    Store admin;
    // A database cannot be dropped or created from within itself, so this goes through the
    // built-in "postgres" database.
    if (!StoreOpen(&admin, base + "postgres")) return "";
    StoreExec(&admin, ("DROP DATABASE IF EXISTS " + name).c_str());
    int ok = StoreExec(&admin, ("CREATE DATABASE " + name).c_str());
    StoreClose(&admin);
    return ok ? base + name : "";
}

// Returns at the first step that fails and leaves started at 0, which tests must check. Products
// are imported last because the table is declared by the published application.
TestServer::TestServer(const std::string& name, const std::string& storeAddress, const std::string& certFile,
                       const std::string& keyFile)
{
    folder = MakeScratchDir(name);
    logFile = folder + "/server.log";
    WriteTestApplication(folder + "/app");
    std::string address = storeAddress.empty() ? SqliteAddress(folder) : storeAddress;
    ServerSettings settings;
    settings.kdfMemory = 8 << 20;   // keeps the logons of the suite quick
    settings.kdfOps = 1;
    settings.maxUploadBytes = 1 << 20;
    std::string message;
    if (!StoreOpen(&store_, address) || !StoreCreateSchema(&store_) ||
        !SetUserPassword(&store_, settings, "shop", "anna", "s3cret+&=?", &message) ||
        !SetUserPassword(&store_, settings, "shop", "bert", "", &message) ||
        !PublishApplication(&store_, settings, "shop", folder + "/app", &message)) {
        return;
    }
    int64_t rows = 0;
    if (!ImportTableData(&store_, "shop", "products", "tea\tGreen tea\ncof\tCoffee beans\n", "", &rows, &message)) return;
    FrontOptions options;
    options.store = address;
    // Port 0 lets the system pick a free port; tests ask Port() for it after the start.
    options.port = 0;
    options.threads = 8;
    options.readTimeoutSeconds = 1;
    options.logFile = logFile;
    options.certFile = certFile;
    options.keyFile = keyFile;
    started = StartFront(&front_, options, settings, &message);
}

TestServer::~TestServer()
{
    StopFront(&front_);
    StoreClose(&store_);
}

TestDevice::TestDevice(int port, const std::string& app, const std::string& folderName) : ctx_(CreateTestContext())
{
    folder = MakeScratchDir(folderName);
    HttpSetTimeout(ctx(), 5000);
    HttpConfigure(ctx(), "127.0.0.1", "", app.c_str(), 0, port);
}

Reply TestDevice::Logon(const std::string& user, const std::string& password, const std::string& script)
{
    std::string body = "U=" + EscapeField(user) + "&P=" + EscapeField(password) +
                       "&A=L&D=LIN&LV=3.6&BV=0107&DB=SQLITE&D4S=" + EscapeField("test device");
    return Post(script, body);
}

Reply TestDevice::Post(const std::string& path, const std::string& body)
{
    std::vector<char> buffer(1 << 20);
    Reply reply;
    reply.length = HttpDownload(ctx(), 1, path.c_str(), body.c_str(), (int)body.size(), buffer.data(), (int)buffer.size());
    reply.body = buffer.data();
    // Any status but 200 leaves the raw reply, starting with "HTTP/", in the buffer. A zero length
    // is accepted only with an empty body, which is a valid answer here.
    reply.ok = reply.body.rfind("HTTP/", 0) != 0 && reply.length >= 0 && (reply.length > 0 || reply.body.empty());
    return reply;
}

Reply TestDevice::Get(const std::string& pathAndQuery)
{
    std::vector<char> buffer(1 << 20);
    Reply reply;
    reply.length = HttpDownload(ctx(), 0, pathAndQuery.c_str(), nullptr, 0, buffer.data(), (int)buffer.size());
    reply.body = buffer.data();
    reply.ok = reply.body.rfind("HTTP/", 0) != 0;
    return reply;
}

int TestDevice::Download(const std::string& name, std::string* data, int* packed)
{
    data->clear();
    std::string path = "lsync.asp?A=DN&D=" + name;
    if (!HttpOpen(ctx(), 0, path.c_str(), nullptr, 0)) {
        // Closed after a failed open too, so the next request on this context starts afresh.
        HttpClose(ctx());
        return 0;
    }
    std::vector<char> buffer(4097);
    std::string raw;
    int32_t length = 0;
    int n;
    while ((n = HttpRead(ctx(), buffer.data(), 4096, &length)) > 0) raw.append(buffer.data(), n);
    HttpClose(ctx());
    // A negative count is a broken transfer: what arrived so far is dropped and *data stays empty.
    if (n < 0) return 0;
    int compressed = raw.size() >= 2 && raw[0] == 'l' && raw[1] == 'Z';
    if (packed) *packed = compressed;
    if (!compressed) {
        *data = raw;
        return 1;
    }
    if (raw.size() < (size_t)kTransferHeaderSize) return 0;
    const unsigned char* bytes = (const unsigned char*)raw.data();
    // The unpacked size is stored low byte first: 30 43 00 00 (hex) gives 0x4330, or 17200. The
    // last byte is widened before the shift to keep it out of the sign bit.
    uint32_t declared = bytes[22] | (bytes[23] << 8) | (bytes[24] << 16) | ((uint32_t)bytes[25] << 24);
    std::vector<unsigned char> plain;
    // A declared size of 0 is an empty table: there is nothing to decode, and the result is an
    // empty string.
    if (declared && LzDecodeMemory(bytes + kTransferHeaderSize, (uint32_t)raw.size() - kTransferHeaderSize, declared,
                                   &plain) != LZ_OK) {
        return 0;
    }
    data->assign((const char*)plain.data(), plain.size());
    return 1;
}

int TestDevice::Upload(const std::string& name, const std::string& bytes, std::string* reply, const std::string& script)
{
    std::string source = folder + "/upload.tmp";
    WriteText(source, bytes);
    std::vector<char> work(8192);
    std::string fileField = "F=" + name;
    int result = HttpUploadFile(ctx(), script.c_str(), "A=U", fileField.c_str(), source.c_str(), work.data(),
                                (int)work.size(), 1);
    // The work buffer holds the raw reply after the call; only what follows the header's blank
    // line is passed on.
    std::string raw = work.data();
    size_t end = raw.find("\r\n\r\n");
    *reply = end == std::string::npos ? raw : raw.substr(end + 4);
    return result;
}

// Joins without a final line end and without escaping: {{"id","qty"},{"a","1"}} becomes id, 253,
// qty, newline, a, 253, 1. Callers escape special bytes themselves.
std::string UploadText(const std::vector<std::vector<std::string>>& lines)
{
    std::string text;
    for (size_t l = 0; l < lines.size(); l++) {
        if (l) text += '\n';
        for (size_t f = 0; f < lines[l].size(); f++) {
            if (f) text += (char)253;
            text += lines[l][f];
        }
    }
    return text;
}

int64_t CountRows(Store* store, const std::string& where)
{
    // The text goes straight after FROM, so it may carry a WHERE clause. A query that yields no
    // value counts as -1, which no test can mistake for an empty table.
    return atoll(StoreValue(store, ("SELECT COUNT(*) FROM " + where).c_str(), {}, "-1").c_str());
}
