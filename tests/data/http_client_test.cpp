// Client behaviour against the stand-in server: downloads of well-formed and broken replies, stalls
// and resets bounded by the time-out, streamed reads, configuration, absolute addresses and the log.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "data/http_client.h"
#include "base/app_context.h"
#include "support/standin_server.h"
#include "support/test_context.h"

namespace {

// A file that can't be opened yields an empty string, because the iterator of a failed stream
// equals the end iterator. Callers therefore see a missing log as empty text. Binary mode leaves
// the \r\n pairs of logged headers as they were written.
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Every reply below is answered to the request whose path names it.
const char kReplies[] = R"([
  {"match": "/plain ", "body": "hello"},
  {"match": "/login ", "headers": ["Set-Cookie: SID=secret-session; path=/"], "body": "Login Success"},
  {"match": "/exact ", "reply": "HTTP/1.0 200 OK\r\nContent-Length: 10\r\n\r\n0123456789"},
  {"match": "/nolength ", "no_length": true, "body": "body"},
  {"match": "/missing ", "status": "404 Not Found", "body": "gone"},
  {"match": "/noend ", "reply": "HTTP/1.0 200 OK\r\nContent-Length: 3\r\n"},
  {"match": "/empty ", "reply": ""},
  {"match": "/binary ", "reply": "HTTP/1.0 200 OK\r\nContent-Length: 4\r\n\r\n\u0000\u00ff\u0001\u0080"},
  {"match": "/split ", "body": "in small pieces", "split": 3, "split_delay": 0.01},
  {"match": "/huge ", "body": "0123456789", "body_repeat": 200000},
  {"match": "/stall ", "stall": "forever"},
  {"match": "/slowstart ", "stall": 0.3, "body": "late"},
  {"match": "/cutreset ", "body": "0123456789", "cut": 45, "reset": true},
  {"match": "/reset ", "reply": "", "reset": true},
  {"match": "/garbage ", "reply": "\u0001\u0002 200 OK\r\nContent-Length: -5\r\nSet-Cookie:\r\n\r\n\r\n"}
])";

class HttpClientTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The running test's name becomes the directory name, so tests with different names don't
        // share log files.
        dir_ = MakeScratchDir(::testing::UnitTest::GetInstance()->current_test_info()->name());
        server_ = std::make_unique<StandinServer>(dir_, kReplies);
        // A fatal failure in SetUp makes gtest skip the test body, so no test runs against a
        // server that isn't there.
        ASSERT_TRUE(server_->Running());
        ctx_ = CreateTestContext();
        // One second is long enough for /slowstart (0.3 s) and short enough that /stall ends
        // quickly.
        HttpSetTimeout(ctx(), 1000);
        // The arguments after the context are server, proxy, base path, use-proxy flag and port.
        // The empty base path becomes "/", so "plain" is requested as "/plain".
        HttpConfigure(ctx(), "127.0.0.1", "", "", 0, server_->Port());
    }
    // Lends the raw pointer that the Http functions take; ctx_ remains the owner.
    AppContext* ctx() { return ctx_.get(); }

    std::string dir_;
    std::unique_ptr<StandinServer> server_;
    TestContext ctx_;
};

struct DownloadCase {
    const char* id;
    const char* path;
    int size;               // response buffer
    // The announced Content-Length of a successful reply, not the number of bytes stored. In
    // dl-1.2 it is 10 although nine body bytes fit, and in dl-1.4 it is 0 although "body" arrived,
    // since no length was announced.
    int32_t result;
    std::string text;       // text in the buffer afterwards (compared up to its length)
    // With 0, text is a required prefix; it serves for replies too long to list or broken off by a
    // reset.
    int exactText;          // 1: the buffer holds exactly text
};

// Several rows pin down less obvious outcomes. A 404 returns 0 and leaves the whole reply, headers
// included, in the buffer (dl-1.5). Without a blank line nothing is stripped, yet the length still
// counts (dl-1.6). A negative Content-Length gives 0, and what follows the first blank line is the
// body, here one more "\r\n" (dl-2.5).
const DownloadCase kDownloadCases[] = {
    {"dl-1.1", "plain", 1000, 5, "hello", 1},
    {"dl-1.2", "exact", 49, 10, "012345678", 1},   // reply of 49 bytes cut at 48
    {"dl-1.3", "exact", 50, 10, "0123456789", 1},
    {"dl-1.4", "nolength", 1000, 0, "body", 1},
    {"dl-1.5", "missing", 1000, 0, "HTTP/1.0 404 Not Found\r\nContent-Length: 4\r\n\r\ngone", 1},
    {"dl-1.6", "noend", 1000, 3, "HTTP/1.0 200 OK\r\nContent-Length: 3\r\n", 1},
    {"dl-1.7", "empty", 1000, 0, "", 1},
    {"dl-1.8", "split", 1000, 15, "in small pieces", 1},
    {"dl-1.9", "huge", 32768, 2000000, "0123456789", 0},
    {"dl-2.1", "stall", 1000, 0, "", 1},
    {"dl-2.2", "slowstart", 1000, 4, "late", 1},
    {"dl-2.3", "cutreset", 1000, 10, "01234", 0},
    {"dl-2.4", "reset", 1000, 0, "", 1},
    {"dl-2.5", "garbage", 1000, 0, "\r\n", 1},
};

// Runs the whole table on one context, so a slot or state left behind by a broken reply would show
// up in the rows after it.
TEST_F(HttpClientTest, DownloadReplies)
{
    for (const DownloadCase& c : kDownloadCases) {
        SCOPED_TRACE(c.id);
        // Filled with 'X' instead of zeros, so that a terminator found below was written by
        // HttpDownload and is not a leftover of the initialisation.
        std::vector<char> buffer((size_t)c.size, 'X');
        EXPECT_EQ(HttpDownload(ctx(), 0, c.path, nullptr, 0, buffer.data(), c.size), c.result);
        size_t length = std::strlen(buffer.data());   // always terminated inside the buffer
        // Fatal, because the comparisons below read the buffer as a terminated string.
        ASSERT_LT(length, (size_t)c.size);
        if (c.exactText) {
            EXPECT_EQ(std::string(buffer.data()), c.text);
        } else {
            // The minimum keeps the comparison inside the received text. If fewer bytes arrived
            // than text holds, the shorter string differs from it and the check fails.
            EXPECT_EQ(std::string(buffer.data(), std::min(length, c.text.size())), c.text);
        }
        // HttpDownload opens and closes its own connection, so no slot may be current afterwards,
        // whether the request succeeded or failed.
        EXPECT_EQ(ctx()->data.http.currentSlot, 0);
    }
    // Slots are numbered from 1, and -1 marks a free one; 0 is kept for "no slot".
    for (int slot = 1; slot <= kHttpSocketSlots; slot++) EXPECT_EQ(ctx()->data.http.sockets[slot], -1);
}

// For binary data the result is the only usable length: strlen would give 0 here, as the body
// begins with a zero byte.
TEST_F(HttpClientTest, BinaryBodyKeepsEveryByte)
{
    char buffer[100];
    ASSERT_EQ(HttpDownload(ctx(), 0, "binary", nullptr, 0, buffer, sizeof buffer), 4);
    EXPECT_EQ(buffer[0], 0);   // the body starts with a zero byte; the rest follows it
    EXPECT_EQ(std::memcmp(buffer + 1, "\xff\x01\x80", 3), 0);
}

// Covers the HttpOpen, HttpRead, HttpClose sequence, in which the caller collects the body piece
// by piece. Unlike a download, a reply with an error status delivers no text here: read-1.3 ends
// in a failure.
TEST_F(HttpClientTest, StreamedRead)
{
    struct StreamCase {
        const char* id;
        const char* path;
        int size;
        int32_t contentLength;
        std::string body;
        // Failure rows also accept 0 (see the check after the loop), while rows that expect 0 need
        // exactly 0.
        int result;   // result of the last read: 0 end, -1 failure
    };
    const StreamCase cases[] = {
        {"read-1.1", "split", 100, 15, "in small pieces", 0},
        {"read-1.2", "huge", 4096, 2000000, std::string(), 0},
        {"read-1.3", "missing", 100, 4, "", -1},
        {"read-1.4", "stall", 100, 0, "", -1},
        {"read-1.5", "cutreset", 100, 10, "01234", -1},
    };
    for (const StreamCase& c : cases) {
        SCOPED_TRACE(c.id);
        // Opening succeeds even for the stalled and the 404 path, because it doesn't judge the
        // reply; the failure appears in HttpRead.
        ASSERT_EQ(HttpOpen(ctx(), 0, c.path, nullptr, 0), 1);
        std::vector<char> buffer((size_t)c.size + 1);
        std::string body;
        // Starts at a value no good reply yields, so the check below proves that HttpRead wrote
        // the length.
        int32_t contentLength = -1;
        int n;
        // A positive result is a byte count, and the loop ends on 0 or -1. That last value stays
        // in n for the check after the close.
        while ((n = HttpRead(ctx(), buffer.data(), c.size, &contentLength)) > 0) {
            ASSERT_LE(n, c.size);
            body.append(buffer.data(), (size_t)n);
        }
        // Closing must report success after a failed read too, since the caller still has a slot
        // to give back.
        EXPECT_EQ(HttpClose(ctx()), 1);
        // After a failure the length may not have been received, so it is compared for complete
        // replies only.
        if (c.result == 0) {
            EXPECT_EQ(contentLength, c.contentLength);
        }
        EXPECT_TRUE(n == c.result || (c.result == -1 && n == 0)) << n;
        // Only read-1.2 meets this condition: its empty body stands for a text too long to list.
        // The total must be 10 * 200000 = 2000000 bytes, and the first twenty must be the ten
        // digits twice.
        if (c.body.empty() && c.contentLength > 0 && c.result == 0) {
            EXPECT_EQ(body.size(), (size_t)c.contentLength);
            EXPECT_EQ(body.substr(0, 20), "01234567890123456789");
        } else if (c.result == 0) {
            EXPECT_EQ(body, c.body);
        } else {
            // Compares a prefix, since how much arrives before a failure isn't fixed. An empty
            // expected body matches anything.
            EXPECT_EQ(body.substr(0, c.body.size()), c.body);
        }
    }
}

// Goes through three ways of getting no connection: a refused one, an unknown name and no free
// slot. Each must come back as 0, and the client must work again once the cause is gone.
TEST_F(HttpClientTest, ServerDownAndSlotsRunOut)
{
    // The old text shows that a failed download empties the buffer, so a caller can't mistake an
    // earlier reply for the new one.
    char buffer[100] = "old";
    HttpConfigure(ctx(), "127.0.0.1", "", "", 0, 1);   // down-1: nobody listens
    EXPECT_EQ(HttpDownload(ctx(), 0, "plain", nullptr, 0, buffer, sizeof buffer), 0);
    EXPECT_STREQ(buffer, "");
    // The top-level domain .invalid is reserved and doesn't resolve.
    HttpConfigure(ctx(), "no-such-host.invalid", "", "", 0, 80);   // down-2: name unknown
    EXPECT_EQ(HttpOpen(ctx(), 0, "plain", nullptr, 0), 0);
    // Closing after a failed open has to be harmless; the slot numbers checked below would shift
    // if it left one in use.
    HttpClose(ctx());

    // down-3: the four slots shared with the TCP device
    int slots[kHttpSocketSlots];
    for (int i = 0; i < kHttpSocketSlots; i++) {
        // SocketConnect is given host and port itself, so the unusable configuration set above
        // doesn't matter here.
        slots[i] = SocketConnect(ctx(), "127.0.0.1", server_->Port());
        // The lowest free slot is handed out first, which makes the numbers run 1, 2, 3, 4.
        EXPECT_EQ(slots[i], i + 1);
    }
    // With no slot left the result is 0, which is not a valid slot number.
    EXPECT_EQ(SocketConnect(ctx(), "127.0.0.1", server_->Port()), 0);
    // Points the client back at the live server, so that the missing slot is the only reason left
    // for the next download to fail.
    HttpConfigure(ctx(), "127.0.0.1", "", "", 0, server_->Port());
    EXPECT_EQ(HttpDownload(ctx(), 0, "plain", nullptr, 0, buffer, sizeof buffer), 0);
    // Frees slot 3, in the middle of the range. The same download that just returned 0 now gets
    // through and returns the 5 bytes of "hello".
    SocketClose(ctx(), slots[2]);
    EXPECT_EQ(HttpDownload(ctx(), 0, "plain", nullptr, 0, buffer, sizeof buffer), 5);
    SocketCloseAll(ctx());
}

// The second open comes without a close in between. It must drop the first connection and take
// slot 1 again; if it took slot 2, slot 1 would stay occupied after the single close below.
TEST_F(HttpClientTest, OpenTwiceReusesTheSlot)
{
    ASSERT_EQ(HttpOpen(ctx(), 0, "plain", nullptr, 0), 1);
    ASSERT_EQ(HttpOpen(ctx(), 0, "plain", nullptr, 0), 1);
    EXPECT_EQ(ctx()->data.http.currentSlot, 1);
    HttpClose(ctx());
    for (int slot = 1; slot <= kHttpSocketSlots; slot++) EXPECT_EQ(ctx()->data.http.sockets[slot], -1);
}

TEST_F(HttpClientTest, AbsoluteAddressForOneRequest)
{
    HttpConfigure(ctx(), "config.test", "proxy.test", "lumoss", 0, 1);
    char address[100];
    std::snprintf(address, sizeof address, "http://127.0.0.1:%d/abs/plain", server_->Port());
    int restore = 0;
    // Switches the configuration to the address's host and port and returns the path to request. A
    // restore value of 1 tells the caller to undo the switch with HttpRestoreConfiguration.
    const char* path = HttpUseAddress(ctx(), address, &restore);
    ASSERT_NE(path, nullptr);
    EXPECT_STREQ(path, "/abs/plain");
    EXPECT_EQ(restore, 1);
    char buffer[100];
    EXPECT_EQ(HttpDownload(ctx(), 0, path, nullptr, 0, buffer, sizeof buffer), 5);
    std::string request = server_->Requests().back();
    // The path begins with a slash and goes out as it is; the configured base path "/lumoss/" is
    // not put in front.
    EXPECT_EQ(request.substr(0, request.find("\r\n")), "GET /abs/plain HTTP/1.0");
    EXPECT_NE(request.find("\r\nHost: 127.0.0.1\r\n"), std::string::npos);

    // Brings back host, Host header and port; proxy and base path must come through unchanged.
    HttpRestoreConfiguration(ctx());
    const HttpState& h = ctx()->data.http;
    EXPECT_STREQ(h.serverHost, "config.test");
    EXPECT_STREQ(h.proxyHost, "proxy.test");
    EXPECT_STREQ(h.hostHeader, "config.test");
    EXPECT_STREQ(h.basePath, "/lumoss/");
    EXPECT_EQ(h.port, 1);
}

// A listener that never accepts: once its queue is full, further connects get no answer, and the
// connections in the queue are never read.
struct SilentListener {
    int fd = -1;
    int port = 0;
    std::vector<int> queued;
    // The parameter fill is the number of connections started in advance. With 6 the queue is full
    // for the next client; with 0 there is still room for the client to connect, though nobody
    // will read from it.
    explicit SilentListener(int fill)
    {
        fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address = {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // The port in the address is zero, so the system picks a free one; getsockname below reads
        // back which.
        bind(fd, (sockaddr*)&address, sizeof address);
        listen(fd, 0);
        socklen_t size = sizeof address;
        getsockname(fd, (sockaddr*)&address, &size);
        port = ntohs(address.sin_port);
        for (int i = 0; i < fill; i++) {
            // Non-blocking, because connect would otherwise hang here as soon as the queue is
            // full, which is the very state being set up.
            int s = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
            connect(s, (sockaddr*)&address, sizeof address);
            queued.push_back(s);
        }
        // Gives the started connections 100 ms to settle in the queue before the client under test
        // tries its own.
        usleep(100000);
    }
    ~SilentListener()
    {
        for (int s : queued) close(s);
        close(fd);
    }
};

// Neither a connect nor a send may hang for good. Both peers accept nothing, so the 300 ms
// time-out has to end each call.
TEST(HttpClient, ConnectAndSendAreBounded)
{
    TestContext context = CreateTestContext();
    AppContext* ctx = context.get();
    HttpSetTimeout(ctx, 300);
    {
        // bound-1: a server whose queue is full never completes the connect
        SilentListener full(6);
        HttpConfigure(ctx, "127.0.0.1", "", "", 0, full.port);
        char buffer[100];
        EXPECT_EQ(HttpDownload(ctx, 0, "page.htm", nullptr, 0, buffer, sizeof buffer), 0);
        EXPECT_STREQ(buffer, "");
    }
    {
        // bound-2: a server that takes the connection but never reads the upload
        SilentListener deaf(0);
        HttpConfigure(ctx, "127.0.0.1", "", "", 0, deaf.port);
        std::string dir = MakeScratchDir("http_deaf_peer");
        std::string file = dir + "/big.bin";
        // 48 MiB is far more than the socket buffers take, so sending must stall. The temporary
        // stream is destroyed at the end of this statement, which flushes and closes the file
        // before the upload opens it.
        std::ofstream(file, std::ios::binary) << std::string(48 << 20, 'z');
        std::vector<char> work(65536);
        // The stalled send has its own result, -3, and must free its slot as well, which the loop
        // at the end checks.
        EXPECT_EQ(HttpUploadFile(ctx, "up", "A=U", "F=big.bin", file.c_str(), work.data(), (int)work.size(), 1), -3);
        std::remove(file.c_str());
    }
    for (int slot = 1; slot <= kHttpSocketSlots; slot++) EXPECT_EQ(ctx->data.http.sockets[slot], -1);
}

struct AddressCase {
    const char* id;
    const char* address;
    const char* path;   // null: failure
    int restore;
    const char* host;   // configured host afterwards
    int port;           // without a proxy: the port connected to
    int addressPort;    // through the proxy: the port written into the request line (0 none); the
                        // connection goes to the proxy's configured port 81
};

// The addr-1 rows are accepted. Without a port, or with an empty one, the configured 81 stays, for
// https as well; the scheme may stand after other text; names without a scheme pass through
// unchanged. The addr-2 rows are refused: no slash after the host, empty host, a non-digit in the
// port, a port above 65535, and line breaks, which would otherwise end up in the request headers.
// A refusal leaves the configuration alone and sets restore to 0.
const AddressCase kAddressCases[] = {
    {"addr-1.1", "http://10.1.2.3:8080/app/x.asp", "/app/x.asp", 1, "10.1.2.3", 8080, 8080},
    {"addr-1.2", "https://secure.test/p?a=1", "/p?a=1", 1, "secure.test", 81, 0},
    {"addr-1.3", "go to http://h.test/", "/", 1, "h.test", 81, 0},
    {"addr-1.4", "http://h.test:/x", "/x", 1, "h.test", 81, 0},
    {"addr-1.5", "page.htm", "page.htm", 0, "config.test", 81, 0},
    {"addr-1.6", "!bundle.frm", "!bundle.frm", 0, "config.test", 81, 0},
    {"addr-1.7", "http://h.test:81/x", "/x", 1, "h.test", 81, 81},
    {"addr-2.1", "http://h.test", nullptr, 0, "config.test", 81, 0},
    {"addr-2.2", "http://:80/x", nullptr, 0, "config.test", 81, 0},
    {"addr-2.3", "http://h.test:8x/x", nullptr, 0, "config.test", 81, 0},
    {"addr-2.4", "http://h.test:70000/x", nullptr, 0, "config.test", 81, 0},
    {"addr-2.5", "http://h\r\nX: y/x", nullptr, 0, "config.test", 81, 0},
};

TEST(HttpClient, UseAddress)
{
    TestContext context = CreateTestContext();
    AppContext* ctx = context.get();
    for (const AddressCase& c : kAddressCases) {
        // Each address is tried with and without the proxy, since its port goes to a different
        // field in each case.
        for (char useProxy : {'1', '\0'}) {
            SCOPED_TRACE(std::string(c.id) + (useProxy ? " proxy" : " direct"));
            // Configuring anew on each pass replaces the host and port that the previous address
            // put in.
            HttpConfigure(ctx, "config.test", "proxy.test", "base", useProxy, 81);
            // Neither 0 nor 1, so the check below also proves that HttpUseAddress sets the value
            // when it changes nothing or fails.
            int restore = -1;
            const char* path = HttpUseAddress(ctx, c.address, &restore);
            if (c.path) {
                ASSERT_NE(path, nullptr);
                EXPECT_STREQ(path, c.path);
            } else {
                EXPECT_EQ(path, nullptr);
            }
            const HttpState& h = ctx->data.http;
            EXPECT_EQ(restore, c.restore);
            EXPECT_STREQ(h.serverHost, c.host);
            // For addr-1.1 without a proxy, port is 8080 and addressPort 0. Through the proxy,
            // port stays 81 and addressPort is 8080.
            EXPECT_EQ(h.port, useProxy ? 81 : c.port);
            EXPECT_EQ(h.addressPort, useProxy ? c.addressPort : 0);
            EXPECT_STREQ(h.proxyHost, "proxy.test");   // proxy, base path and use-proxy stay configured
            EXPECT_STREQ(h.basePath, "/base/");
            EXPECT_EQ(h.useProxy, useProxy);
        }
    }
}

struct ConfigureCase {
    const char* id;
    std::string server;
    std::string basePath;
    char useProxy;
    std::string serverHost;
    std::string hostHeader;
    std::string expectedBase;
};

// An empty server gives "." as Host header. The base path ends up with one slash at each end,
// whether or not the input had them. Long values are cut to their fields: 99 characters for the
// host, 49 for the header, and 511 for the base path, with the closing slash kept (1 + 509 + 1).
const ConfigureCase kConfigureCases[] = {
    {"cfg-1.1", "10.0.0.1", "lumoss", 0, "10.0.0.1", "10.0.0.1", "/lumoss/"},
    {"cfg-1.2", "", "/a/", '1', "", ".", "/a/"},
    {"cfg-1.3", "", "", 0, "", ".", "/"},
    {"cfg-1.4", "h", "/", 'x', "h", "h", "/"},
    {"cfg-1.5", std::string(150, 'h'), "p", 0, std::string(99, 'h'), std::string(49, 'h'), "/p/"},
    {"cfg-1.6", "h", std::string(600, 'b'), 0, "h", "h", "/" + std::string(509, 'b') + "/"},
    {"cfg-1.7", "h", "/" + std::string(600, 'b'), 0, "h", "h", "/" + std::string(509, 'b') + "/"},
};

TEST(HttpClient, Configure)
{
    TestContext context = CreateTestContext();
    AppContext* ctx = context.get();
    for (const ConfigureCase& c : kConfigureCases) {
        SCOPED_TRACE(c.id);
        // Cookie and content type are set to something else first, so the checks below show that
        // HttpConfigure resets both. A session cookie must not go to a newly configured server.
        std::strcpy(ctx->data.http.cookie, "SID=1");
        ctx->data.http.contentTypeLine = kHttpMultipartContentType;
        HttpConfigure(ctx, c.server.c_str(), "proxy", c.basePath.c_str(), c.useProxy, 8080);
        const HttpState& h = ctx->data.http;
        EXPECT_EQ(h.serverHost, c.serverHost);
        EXPECT_EQ(h.hostHeader, c.hostHeader);
        EXPECT_EQ(h.basePath, c.expectedBase);
        // The flag is stored as the character given, such as '1' or 'x', and not reduced to 0 or
        // 1.
        EXPECT_EQ(h.useProxy, (uint8_t)c.useProxy);
        EXPECT_EQ(h.port, 8080);
        EXPECT_STREQ(h.cookie, "");
        EXPECT_EQ(h.contentTypeLine, kHttpFormContentType);
    }
}

// Makes real requests with logging on, then searches the log for what must and must not be in it.
// The requests build on each other: the login reply sets the cookie that the second one sends.
TEST_F(HttpClientTest, TrafficLogMasksSecrets)
{
    HttpState& h = ctx()->data.http;
    std::string log = dir_ + "/http.log", scriptLog = dir_ + "/script.log";
    std::snprintf(h.logFileName, sizeof h.logFileName, "%s", log.c_str());
    std::snprintf(h.scriptLogFileName, sizeof h.scriptLogFileName, "%s", scriptLog.c_str());
    HttpSetLogging(ctx(), 1);
    char buffer[200];
    // The value of P must be hidden and that of AP shown, so a field name has to match as a whole
    // and not just at its end.
    const char kBody[] = "U=joe&P=hunter2&AP=visible";
    EXPECT_EQ(HttpDownload(ctx(), 1, "login", kBody, (int)std::strlen(kBody), buffer, sizeof buffer), 13);
    // Here the password comes first, with no '&' in front of it.
    const char kFirst[] = "P=pw1&U=joe";
    EXPECT_EQ(HttpDownload(ctx(), 1, "plain", kFirst, (int)std::strlen(kFirst), buffer, sizeof buffer), 5);
    ScriptLog(ctx(), "LDBC:delete from t");
    // Points at a port where nobody listens, to get the failure entries log-2.2 and log-2.3.
    HttpConfigure(ctx(), "127.0.0.1", "", "", 0, 1);
    EXPECT_EQ(HttpDownload(ctx(), 0, "plain", nullptr, 0, buffer, sizeof buffer), 0);
    // From here on both logs must stay as they are; the two "not written" calls test that.
    HttpSetLogging(ctx(), 0);
    HttpLog(ctx(), "not written");
    ScriptLog(ctx(), "not written");

    std::string text = ReadFile(log);
    struct Expect { const char* id; std::string part; bool present; };
    // Masks are as long as what they hide. The Set-Cookie value "SID=secret-session; path=/" has
    // 26 characters; the cookie sent back is the part before the semicolon, 18 characters.
    const Expect expects[] = {
        {"log-1.1", "POST /login HTTP/1.0\r\n", true},
        {"log-1.2", "U=joe&P=*******&AP=visible", true},
        {"log-1.3", "hunter2", false},
        {"log-1.4", "P=***&U=joe", true},
        {"log-1.5", "pw1", false},
        {"log-1.6", "secret-session", false},
        {"log-1.7", "Set-Cookie: " + std::string(26, '*') + "\r\n", true},
        {"log-1.8", "\r\nCookie: " + std::string(18, '*') + "\r\n", true},
        {"log-1.9", "\nRCVD: " + std::string(70, '*') + "\n", true},
        {"log-2.1", "Login Success\n" + std::string(70, '*') + "\n", false},
        {"log-2.2", "HttpOpen: Connect to server failed", true},
        {"log-2.3", "HttpDownload: failed\n", true},
        {"log-2.4", "not written", false},
    };
    for (const Expect& e : expects) {
        SCOPED_TRACE(e.id);
        EXPECT_EQ(text.find(e.part) != std::string::npos, e.present) << text;
    }
    // every entry starts with a millisecond count and a colon
    ASSERT_FALSE(text.empty());
    size_t colon = text.find(':');
    ASSERT_NE(colon, std::string::npos);
    // The first character that isn't a digit must be the first colon, so the entry begins with
    // digits alone.
    EXPECT_EQ(text.find_first_not_of("0123456789"), colon);
    // Script log lines carry no millisecond count. Exact equality also shows that the call after
    // switching off added nothing.
    EXPECT_EQ(ReadFile(scriptLog), "LDBC:delete from t\n");
}

// Replies of a hostile or slow server: each must end the request at its limit (header size, reply
// size, the request's deadline, the wait hook), and a reply whose body comes late must still be read.
const char kHostileReplies[] = R"([
  {"match": "/endless ", "reply": "HTTP/1.0 200 OK\r\n\r\n", "forever": "no tags at all, only text "},
  {"match": "/endlesshead ", "reply": "HTTP/1.0 200 OK\r\n", "forever": "X-Pad: aaaaaaaaaaaaaaaa\r\n"},
  {"match": "/drip ", "body": "0123456789012345678901234567890123456789", "split": 1, "split_delay": 0.25},
  {"match": "/headfirst ", "reply": "HTTP/1.0 200 OK\r\n\r\nthe body came later", "split": 19, "split_delay": 0.3},
  {"match": "/lengthfirst ", "reply": "HTTP/1.0 200 OK\r\nContent-Length: 4\r\n\r\nbody", "split": 38, "split_delay": 0.3},
  {"match": "/emptyheld ", "reply": "HTTP/1.0 200 OK\r\nContent-Length: 0\r\n\r\n", "forever": ""},
  {"match": "/silent ", "stall": "forever"}
])";

struct LimitCase {
    const char* id;
    const char* path;
    int download;         // 1: HttpDownload into a 100-byte buffer, 0: streamed reads
    // A hook result of 0 cancels the request and 1 lets it go on waiting.
    int hookCalls;        // the wait hook gives up after this many calls (0: no hook)
    int result;           // last read (streamed) or download result
    int32_t failure;
    std::string body;     // body read (a prefix of it when the request failed)
    // Bounds what was taken from the peer, not just what was handed to the caller. lim-1 leaves
    // 16384 bytes above the reply limit for data already read when the limit is noticed.
    int64_t maxBytes;     // bytes the client may have received at most
};

TEST(HttpClientLimits, HostileRepliesEndAtTheirLimits)
{
    std::string dir = MakeScratchDir("http_limits");
    StandinServer server(dir, kHostileReplies);
    ASSERT_TRUE(server.Running());
    TestContext context = CreateTestContext();
    AppContext* ctx = context.get();
    // A reference to the live state, so failure and replyBytes below belong to the request just
    // made.
    const HttpState& h = ctx->data.http;
    EXPECT_EQ(h.requestTimeoutMs, 60000);   // the defaults the program runs with
    EXPECT_EQ(h.replyLimit, int64_t(64) << 20);
    HttpSetTimeout(ctx, 1000);               // every single wait below is shorter than this
    // Limits the request as a whole. /drip sends a byte every 0.25 s, so no single wait reaches
    // 1000 ms, but its 40 body bytes alone would take 10 s.
    HttpSetRequestTimeout(ctx, 2000);
    // Lowered from 64 MiB to 1 MiB so that the endless reply reaches its limit soon.
    ctx->data.http.replyLimit = 1 << 20;
    HttpConfigure(ctx, "127.0.0.1", "", "", 0, server.Port());

    // In lim-5 and lim-6 the first piece (19 and 38 bytes) ends exactly after the blank line, so
    // the body arrives in a later read. In lim-7 the peer keeps the connection open, and the
    // announced length of 0 has to end the reply.
    const LimitCase cases[] = {
        {"lim-1", "endless", 0, 0, -1, kHttpFailTooLong, "no tags at all, only text no tags", (1 << 20) + 16384},
        {"lim-2", "endlesshead", 0, 0, -1, kHttpFailTooLong, "", kHttpHeaderLimit},
        {"lim-3", "drip", 0, 0, -1, kHttpFailTimedOut, "", 100},
        {"lim-4", "drip", 1, 0, 0, kHttpFailTimedOut, "", 100},
        {"lim-5", "headfirst", 0, 0, 0, kHttpFailNone, "the body came later", 100},
        {"lim-6", "lengthfirst", 0, 0, 0, kHttpFailNone, "body", 100},
        {"lim-7", "emptyheld", 0, 0, 0, kHttpFailNone, "", 100},
        {"lim-8", "silent", 0, 5, -1, kHttpFailCancelled, "", 0},
        {"lim-9", "silent", 1, 5, 0, kHttpFailCancelled, "", 0},
    };
    // Static, so that the hook can use it without a capture; a lambda with captures doesn't
    // convert to a plain function pointer.
    static int hookCallsLeft;
    for (const LimitCase& c : cases) {
        SCOPED_TRACE(c.id);
        hookCallsLeft = c.hookCalls;
        // The unary plus turns the lambda into a function pointer, which the conditional needs to
        // match it with nullptr. Starting from 5, the hook returns 1 four times and 0 on the fifth
        // call.
        ctx->data.http.waitHook = c.hookCalls ? +[](AppContext*) { return --hookCallsLeft > 0 ? 1 : 0; } : nullptr;
        auto started = std::chrono::steady_clock::now();
        std::string body;
        int result;
        if (c.download) {
            char buffer[100];
            result = HttpDownload(ctx, 0, c.path, nullptr, 0, buffer, sizeof buffer);
            body = buffer;
        } else {
            ASSERT_EQ(HttpOpen(ctx, 0, c.path, nullptr, 0), 1);
            std::vector<char> buffer(4097);
            while ((result = HttpRead(ctx, buffer.data(), 4096, nullptr)) > 0) body.append(buffer.data(), (size_t)result);
            HttpClose(ctx);
        }
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(h.failure, c.failure);
        EXPECT_LE(h.replyBytes, c.maxBytes);
        // A completed reply must match in full; after a failure the expected text is just the
        // beginning of what was received.
        if (c.failure == kHttpFailNone) EXPECT_EQ(body, c.body);
        else EXPECT_EQ(body.substr(0, c.body.size()), c.body);
        // Generous bounds: what matters is that the request ended at all, long before its peer.
        EXPECT_LT(seconds, c.failure == kHttpFailTimedOut ? 6.0 : 4.0);
        // The lower bound tells the 2 s deadline from the 1 s limit on a single wait, which would
        // have ended the request sooner.
        if (c.failure == kHttpFailTimedOut) EXPECT_GT(seconds, 1.5);   // ended by the deadline
    }
    ctx->data.http.waitHook = nullptr;
    for (int slot = 1; slot <= kHttpSocketSlots; slot++) EXPECT_EQ(h.sockets[slot], -1);
}

// The first half checks which fields are hidden in request lines and bodies, the second how the
// log is replaced when it reaches its limit. Results of the downloads are not checked, because
// only the logged requests matter.
TEST_F(HttpClientTest, PasswordFieldsMaskedAndLogRotates)
{
    HttpState& h = ctx()->data.http;
    std::string log = dir_ + "/http.log";
    std::snprintf(h.logFileName, sizeof h.logFileName, "%s", log.c_str());
    HttpSetLogging(ctx(), 1);
    // Names are separated by line breaks and compared without regard to case: "Pin" covers PIN and
    // pin, while passx and xpass are different fields.
    HttpSetMaskedFields(ctx(), "pass\nPin");
    char buffer[200];
    HttpDownload(ctx(), 0, "form2.asp?user=bob&pass=Hunter2xyz&PIN=1234&passx=keep&xpass=keep2", nullptr, 0,
                 buffer, sizeof buffer);
    const char kBody[] = "user=bob&Pass=s3cr3t&pin=";
    HttpDownload(ctx(), 1, "plain", kBody, (int)std::strlen(kBody), buffer, sizeof buffer);
    // Null clears the list, so the next request is logged with its value in plain text.
    HttpSetMaskedFields(ctx(), nullptr);
    HttpDownload(ctx(), 0, "plain?pass=shown", nullptr, 0, buffer, sizeof buffer);

    std::string text = ReadFile(log);
    struct Expect { const char* id; const char* part; bool present; };
    // Ten asterisks stand for "Hunter2xyz" and four for "1234"; the empty pin at the end of the
    // body stays empty.
    const Expect expects[] = {
        {"mask-1", "GET /form2.asp?user=bob&pass=**********&PIN=****&passx=keep&xpass=keep2 HTTP/1.0\r\n", true},
        {"mask-2", "Hunter2xyz", false},
        {"mask-3", "1234", false},
        {"mask-4", "user=bob&Pass=******&pin=", true},
        {"mask-5", "s3cr3t", false},
        {"mask-6", "GET /plain?pass=shown HTTP/1.0", true},   // no masked fields: nothing hidden
    };
    for (const Expect& e : expects) {
        SCOPED_TRACE(e.id);
        EXPECT_EQ(text.find(e.part) != std::string::npos, e.present) << text;
    }

    // rot: past its limit the log becomes "http.log.1" (replacing the older one) and starts anew.
    h.logLimit = 3000;
    // Each entry has 409 characters besides its time prefix, so twelve come to more than 4900 and
    // force at least one change of file.
    for (int i = 0; i < 12; i++) {
        char line[40];
        std::snprintf(line, sizeof line, "entry %02d ", i);
        HttpLog(ctx(), (line + std::string(400, 'x')).c_str());
    }
    HttpLog(ctx(), std::string(5000, 'y').c_str());   // one entry above the limit is cut to it
    // The cut entry has filled the log to its limit, so this one moves it to ".1" and begins a new
    // file.
    HttpLog(ctx(), "last entry");
    std::string current = ReadFile(log), old = ReadFile(log + ".1");
    EXPECT_LE(current.size(), 3000u);
    EXPECT_EQ(old.size(), 3000u);
    // After the time prefix the older file holds nothing but the cut entry, without even a closing
    // line break.
    EXPECT_EQ(old.find_first_not_of('y', old.find(':') + 1), std::string::npos);
    EXPECT_NE(current.find("last entry"), std::string::npos);
    // One older file is kept; the one before it is overwritten, not renumbered.
    EXPECT_FALSE(std::ifstream(log + ".2").good());
}

// The command log keeps within its cap over many syncs: the older lines move to "script.log.1", and
// every line in either file is whole, the newest last.
TEST_F(HttpClientTest, CommandLogStaysUnderItsCapWithTheNewestLinesWhole)
{
    HttpState& h = ctx()->data.http;
    std::string log = dir_ + "/script.log";
    std::snprintf(h.scriptLogFileName, sizeof h.scriptLogFileName, "%s", log.c_str());
    h.scriptLogLimit = 2000;
    HttpSetLogging(ctx(), 1);
    const int kLines = 400;
    // The text depends on i alone, so each line read back can be rebuilt and compared. The i % 37
    // padding varies the length, so the cap is reached at different points within a line.
    auto lineText = [](int i) { return "LDBC:insert into t values(" + std::to_string(i) + ",'" + std::string((size_t)(i % 37), 'v') + "')"; };
    for (int i = 0; i < kLines; i++) {
        // Placed halfway so that it is gone by the end: the 200 lines after it take at least 34
        // bytes each, 6800 in total, more than the two files hold together.
        if (i == 200) ScriptLog(ctx(), std::string(5000, 'y').c_str());  // cut to the cap, still a line
        ScriptLog(ctx(), lineText(i).c_str());
    }
    std::string current = ReadFile(log), old = ReadFile(log + ".1");
    EXPECT_LE(current.size(), 2000u);
    EXPECT_LE(old.size(), 2000u);
    EXPECT_FALSE(std::ifstream(log + ".2").good());
    // Both files hold whole lines; read together they are the newest lines in order, ending with the last.
    ASSERT_FALSE(old.empty());
    ASSERT_EQ(current.back(), '\n');
    ASSERT_EQ(old.back(), '\n');
    std::vector<std::string> lines;
    // The older file comes first, which puts the lines in the order they were written.
    std::istringstream both(old + current);
    for (std::string line; std::getline(both, line);) lines.push_back(line);
    // Keeps the comparison below from passing on next to nothing.
    ASSERT_GE(lines.size(), 20u);
    for (size_t k = 0; k < lines.size(); k++) {
        SCOPED_TRACE(k);
        EXPECT_EQ(lines[k], lineText(kLines - (int)lines.size() + (int)k));
    }
    // The cap holds for one line above it.
    h.scriptLogLimit = 100;
    ScriptLog(ctx(), std::string(500, 'z').c_str());
    // The line break counts towards the cap: 99 characters and the break make exactly 100 bytes.
    EXPECT_EQ(ReadFile(log), std::string(99, 'z') + "\n");
}

}  // namespace
