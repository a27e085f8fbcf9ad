// The client against "https://" servers on loopback, with a test authority made at run time: a good
// certificate is accepted and the request inside the session is the one a plain server gets;
// certificates for another host, expired or from an unknown authority are refused with their
// texts in the client, in http.log and on the page, and nothing goes out in plain text; a proxy
// tunnels the session; a server that never completes the handshake is given up at the time-out.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "base/app_context.h"
#include "base/text_utils.h"
#include "data/http_client.h"
#include "forms/config_file.h"
#include "forms/page_loader_fixture.h"
#include "forms/submit.h"
#include "support/standin_server.h"
#include "support/test_context.h"
#include "support/tls_loopback.h"

namespace {

const char kReply[] = "HTTP/1.0 200 OK\r\nContent-Length: 5\r\nSet-Cookie: SID=s1; path=/\r\n\r\nhello";

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class TlsClientTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = MakeScratchDir(std::string("TlsClient_") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        ASSERT_TRUE(MakeTestCertificates(dir));
        context = CreateTestContext();
        ctx = context.get();
        HttpSetTimeout(ctx, 3000);
        CopyText(ctx->data.http.logFileName, (int)sizeof ctx->data.http.logFileName, (dir + "/http.log").c_str());
        HttpSetLogging(ctx, 1);
    }

    // Configures the client for https://localhost:port with the test authority (or none).
    void Configure(int port, bool withCa = true, const char* proxy = "", char useProxy = 0, int configPort = 0)
    {
        HttpSetCaFile(ctx, withCa ? (dir + "/ca.pem").c_str() : "");
        std::string server = "https://localhost:" + std::to_string(port);
        HttpConfigure(ctx, server.c_str(), proxy, "lumoss", useProxy, configPort ? configPort : port);
    }

    std::string Download(const char* path = "page.htm", const char* body = nullptr)
    {
        char reply[200] = "unchanged";
        int length = body ? (int)std::strlen(body) : 0;
        int32_t got = HttpDownload(ctx, length > 0, path, body, length, reply, sizeof reply);
        return std::to_string(got) + ":" + reply;
    }

    std::string dir;
    TestContext context;
    AppContext* ctx = nullptr;
};

TEST_F(TlsClientTest, GoodCertificateCarriesTheSameRequestAsPlainHttp)
{
    TlsLoopbackServer secure(dir, "good", kReply);
    ASSERT_TRUE(secure.Running());
    StandinServer plain(dir, R"([{"body": "hello", "headers": ["Set-Cookie: SID=s1; path=/"]}])");
    ASSERT_TRUE(plain.Running());

    Configure(secure.Port());
    EXPECT_EQ(ctx->data.http.useTls, 1);
    EXPECT_EQ(Download("page.htm", "A=1&P=secret"), "5:hello");
    EXPECT_STREQ(ctx->data.http.cookie, "SID=s1");
    EXPECT_STREQ(ctx->data.http.failureText, "");
    // A second request on a new connection, with the cookie.
    EXPECT_EQ(Download("/other.htm"), "5:hello");

    HttpConfigure(ctx, "localhost", "", "lumoss", 0, plain.Port());
    EXPECT_EQ(ctx->data.http.useTls, 0);
    EXPECT_EQ(Download("page.htm", "A=1&P=secret"), "5:hello");
    EXPECT_EQ(Download("/other.htm"), "5:hello");

    std::vector<std::string> got = secure.Requests(), expected = plain.Requests();
    ASSERT_EQ(got.size(), 2u);
    ASSERT_EQ(expected.size(), 2u);
    EXPECT_EQ(got[0], expected[0]);
    EXPECT_EQ(got[1], expected[1]);
    EXPECT_EQ(got[0].substr(0, got[0].find("\r\n")), "POST /lumoss/page.htm HTTP/1.0");
    // The second connection resumed the session of the first, verified one.
    EXPECT_EQ(secure.ResumedHandshakes(), 1);

    // Streamed reads come through the session too.
    ASSERT_EQ(HttpOpen(ctx, 0, "file.bin", nullptr, 0), 1);
    char buffer[64];
    int32_t length = 0;
    EXPECT_EQ(HttpRead(ctx, buffer, 63, &length), 5);
    EXPECT_EQ(length, 5);
    EXPECT_EQ(HttpRead(ctx, buffer, 63, &length), 0);
    HttpClose(ctx);
}

struct RefusalCase {
    const char* id;
    const char* kind;      // server certificate
    bool withCa;           // the client trusts the test authority
    const char* text;
};

const RefusalCase kRefusals[] = {
    {"tls-1.1", "otherhost", true, "TLS: the server's certificate is for another host name."},
    {"tls-1.2", "expired", true, "TLS: the server's certificate has expired."},
    {"tls-1.3", "unknown", true, "TLS: the server's certificate comes from an unknown authority."},
    // The system's trust store alone does not know the test authority.
    {"tls-1.4", "good", false, "TLS: the server's certificate comes from an unknown authority."},
};

TEST_F(TlsClientTest, RefusedCertificatesFailWithTheirText)
{
    for (const RefusalCase& c : kRefusals) {
        SCOPED_TRACE(c.id);
        TlsLoopbackServer server(dir, c.kind, kReply);
        ASSERT_TRUE(server.Running());
        Configure(server.Port(), c.withCa);
        EXPECT_EQ(Download("logon.asp", "U=u&P=secret"), "0:");
        EXPECT_STREQ(ctx->data.http.failureText, c.text);
        EXPECT_NE(ReadFile(dir + "/http.log").find(std::string("HttpOpen: ") + c.text + " (localhost)"), std::string::npos);
        EXPECT_TRUE(server.Requests().empty());   // nothing was sent, in clear or otherwise
        EXPECT_EQ(ctx->data.http.currentSlot, 0);
    }
    EXPECT_EQ(ReadFile(dir + "/http.log").find("secret"), std::string::npos);
}

TEST_F(TlsClientTest, UnreadableCaFileIsRefused)
{
    TlsLoopbackServer server(dir, "good", kReply);
    HttpSetCaFile(ctx, (dir + "/missing.pem").c_str());
    HttpConfigure(ctx, ("https://localhost:" + std::to_string(server.Port())).c_str(), "", "", 0, 80);
    EXPECT_EQ(Download(), "0:");
    EXPECT_EQ(std::string(ctx->data.http.failureText), "TLS: the CA file \"" + dir + "/missing.pem\" cannot be read.");
    // Naming a good file afterwards makes new settings.
    HttpSetCaFile(ctx, (dir + "/ca.pem").c_str());
    EXPECT_EQ(Download(), "5:hello");
}

struct LibraryCase {
    const char* id;
    const char* library;   // what LUMO_TLS_LIBRARY names ("@" stands for the scratch folder)
    const char* text;      // the failure, "@" again for the folder
};

const LibraryCase kLibraries[] = {
    {"lib-1.1", "@/missing/libssl.so.3", "TLS: the TLS library (@/missing/libssl.so.3) cannot be loaded."},
    {"lib-1.2", "libsqlite3.so.0", "TLS: the TLS library (libsqlite3.so.0) lacks TLS_client_method."},
};

std::string WithFolder(std::string text, const std::string& dir)
{
    size_t at = text.find('@');
    return at == std::string::npos ? text : text.replace(at, 1, dir);
}

// The TLS library is loaded when an https address is first used. When it cannot be loaded the
// request fails with the reason, in the client and in http.log, and nothing is sent in plain text;
// once the library is there again the next request loads it and goes through.
TEST_F(TlsClientTest, MissingTlsLibraryFailsTheRequestWithItsText)
{
    TlsLoopbackServer server(dir, "good", kReply);
    ASSERT_TRUE(server.Running());
    Configure(server.Port());
    for (const LibraryCase& c : kLibraries) {
        SCOPED_TRACE(c.id);
        setenv("LUMO_TLS_LIBRARY", WithFolder(c.library, dir).c_str(), 1);
        EXPECT_EQ(Download("logon.asp", "U=u&P=secret"), "0:");
        unsetenv("LUMO_TLS_LIBRARY");
        std::string text = WithFolder(c.text, dir);
        EXPECT_EQ(std::string(ctx->data.http.failureText), text);
        EXPECT_NE(ReadFile(dir + "/http.log").find("HttpOpen: " + text + " (localhost)"), std::string::npos);
        EXPECT_EQ(ctx->data.http.tlsConfig, nullptr);
        EXPECT_EQ(ctx->data.http.currentSlot, 0);
    }
    EXPECT_TRUE(server.Requests().empty());
    EXPECT_EQ(Download("logon.asp", "U=u&P=secret"), "5:hello");
    EXPECT_EQ(server.Requests().size(), 1u);
}

// A server that takes the connection and never answers the handshake is given up at the time-out.
TEST_F(TlsClientTest, SilentServerTimesOut)
{
    int listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t n = sizeof a;
    ASSERT_EQ(bind(listener, (sockaddr*)&a, sizeof a), 0);
    ASSERT_EQ(listen(listener, 4), 0);
    getsockname(listener, (sockaddr*)&a, &n);
    Configure(ntohs(a.sin_port));
    HttpSetTimeout(ctx, 300);
    EXPECT_EQ(Download(), "0:");
    EXPECT_STREQ(ctx->data.http.failureText, "TLS: the server did not complete the handshake in time.");
    EXPECT_EQ(ctx->data.http.failure, kHttpFailTimedOut);
    close(listener);
}

// Through tinyproxy the session runs in a CONNECT tunnel; the server sees the request it would see
// without the proxy, and the proxy sees no plain text of it.
TEST_F(TlsClientTest, ProxyTunnelsTheSession)
{
    if (!LoopbackProxy::Available()) GTEST_SKIP() << "tinyproxy is not installed (scripts/setup.sh installs it)";
    TlsLoopbackServer server(dir, "good", kReply);
    LoopbackProxy proxy(dir);
    ASSERT_TRUE(proxy.Running());

    Configure(server.Port(), true, "127.0.0.1", '1', proxy.Port());
    EXPECT_EQ(Download("page.htm", "A=1"), "5:hello");
    // An absolute https address names its own port through the proxy as well.
    int restore = 0;
    std::string address = "https://localhost:" + std::to_string(server.Port()) + "/lumoss/x.asp";
    const char* path = HttpUseAddress(ctx, address.c_str(), &restore);
    ASSERT_NE(path, nullptr);
    EXPECT_EQ(Download(path), "5:hello");
    HttpRestoreConfiguration(ctx);

    std::vector<std::string> got = server.Requests();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].substr(0, got[0].find("\r\n")), "POST /lumoss/page.htm HTTP/1.0");
    EXPECT_EQ(got[1].substr(0, got[1].find("\r\n")), "GET /lumoss/x.asp HTTP/1.0");
    EXPECT_EQ(got[0].find("tinyproxy"), std::string::npos);   // tunnelled, not forwarded
    std::string log = ReadFile(dir + "/http.log");
    EXPECT_NE(log.find("CONNECT localhost:" + std::to_string(server.Port()) + " HTTP/1.0"), std::string::npos);

    // A proxy that refuses the tunnel fails the request with its text.
    Configure(server.Port(), true, "127.0.0.1", '1', proxy.Port());
    ctx->data.http.addressPort = 1;   // tinyproxy cannot reach port 1
    EXPECT_EQ(Download(), "0:");
    EXPECT_STREQ(ctx->data.http.failureText, "The proxy refused the tunnel to the server.");
    // A configured host that would break the CONNECT line is never sent.
    HttpConfigure(ctx, "https://bad host\r\nX: y", "127.0.0.1", "lumoss", '1', proxy.Port());
    EXPECT_EQ(Download(), "0:");
    EXPECT_STREQ(ctx->data.http.failureText, "The server's host name cannot be used.");
    EXPECT_EQ(ReadFile(dir + "/http.log").find("CONNECT bad"), std::string::npos);
}

struct AddressCase {
    const char* id;
    const char* server;   // configured server value
    int port;             // configured port
    const char* host;
    int connectPort;
    int tls;
};

// The configured server may carry its scheme; plain host names work as before.
const AddressCase kAddresses[] = {
    {"cfg-1.1", "h.test", 80, "h.test", 80, 0},
    {"cfg-1.2", "http://h.test", 8080, "h.test", 8080, 0},
    {"cfg-1.3", "https://h.test", 80, "h.test", 443, 1},
    {"cfg-1.4", "https://h.test", 0, "h.test", 443, 1},
    {"cfg-1.5", "HTTPS://h.test/", 8443, "h.test", 8443, 1},
    {"cfg-1.6", "https://h.test:9443/base", 80, "h.test", 9443, 1},
};

TEST(TlsConfiguration, ServerValues)
{
    TestContext context = CreateTestContext();
    AppContext* ctx = context.get();
    for (const AddressCase& c : kAddresses) {
        SCOPED_TRACE(c.id);
        HttpConfigure(ctx, c.server, "", "", 0, c.port);
        EXPECT_STREQ(ctx->data.http.serverHost, c.host);
        EXPECT_STREQ(ctx->data.http.hostHeader, c.host);
        EXPECT_EQ(ctx->data.http.port, c.connectPort);
        EXPECT_EQ(ctx->data.http.useTls, c.tls);
        // A plain absolute address borrows the client and the restore brings TLS back.
        int restore = 0;
        HttpUseAddress(ctx, "http://other.test/x", &restore);
        EXPECT_EQ(ctx->data.http.useTls, 0);
        HttpRestoreConfiguration(ctx);
        EXPECT_EQ(ctx->data.http.useTls, c.tls);
        EXPECT_STREQ(ctx->data.http.serverHost, c.host);
    }
    HttpConfigure(ctx, "h.test", "", "", 0, 80);
    int restore = 0;
    HttpUseAddress(ctx, "https://other.test/x", &restore);
    EXPECT_EQ(ctx->data.http.useTls, 1);
    EXPECT_EQ(ctx->data.http.port, 443);
}

// config.ini: the server with its scheme and a long host name, and the CA file; a save of the
// configuration page keeps the CA file.
TEST(TlsConfiguration, ConfigFile)
{
    TestContext context = CreateTestContext();
    AppContext* ctx = context.get();
    std::string host = "a-rather-long-host-name.example-domain.test";   // with the scheme past 45 bytes
    std::string text = "?A?UID=u&PWD=&USRID=1&IP=https://" + host + "&Port=80&BP=lumoss&UP=&PI=&HN=x&LOG=&CA=/etc/lumo/ca.pem&";
    ASSERT_EQ(ReadConfiguration(ctx, text.c_str(), 0, 1), 1);
    EXPECT_EQ(std::string(ctx->data.http.serverHost), host);
    EXPECT_EQ(ctx->data.http.useTls, 1);
    EXPECT_EQ(ctx->data.http.port, 443);
    EXPECT_STREQ(ctx->data.http.caFile, "/etc/lumo/ca.pem");
    // Without the key there is no CA file; the other settings read as before.
    ASSERT_EQ(ReadConfiguration(ctx, "?A?UID=u&IP=10.0.0.5&Port=8080&", 0, 1), 1);
    EXPECT_STREQ(ctx->data.http.caFile, "");
    EXPECT_STREQ(ctx->data.http.serverHost, "10.0.0.5");
    EXPECT_EQ(ctx->data.http.useTls, 0);
    EXPECT_EQ(ctx->data.http.port, 8080);
}

class TlsPageTest : public NavigationTest {
protected:
    // Opens the application, logged on at its first page, with the server at an https address
    // whose certificate is of the given kind.
    std::unique_ptr<TlsLoopbackServer> OpenOverHttps(const char* name, const char* kind)
    {
        Open(name, {{"config.ini", "?A?UID=a&PWD=&"}});
        if (!MakeTestCertificates(dir)) return nullptr;
        auto server = std::make_unique<TlsLoopbackServer>(dir, kind, kReply);
        HttpSetTimeout(ctx, 3000);
        HttpSetCaFile(ctx, (dir + "/ca.pem").c_str());
        HttpConfigure(ctx, ("https://localhost:" + std::to_string(server->Port())).c_str(), "", "lumoss", 0, 80);
        LogOn();
        FollowLink(ctx, "!first.frm");
        return server;
    }
};

TEST_F(TlsPageTest, RefusedCertificateIsShownOnThePage)
{
    auto server = OpenOverHttps("tls_page", "expired");
    ASSERT_TRUE(server && server->Running());
    EXPECT_EQ(FollowLink(ctx, "page.htm"), 0);
    EXPECT_EQ(Text(), "Unable Connect |to the server:|TLS: the server's certificate has expired.| ");
    EXPECT_STREQ(ctx->page.currentPageUrl, "Error");
}

TEST_F(TlsPageTest, MissingTlsLibraryIsShownOnThePage)
{
    auto server = OpenOverHttps("tls_library_page", "good");
    ASSERT_TRUE(server && server->Running());
    setenv("LUMO_TLS_LIBRARY", "/nonexistent/libssl.so.3", 1);
    EXPECT_EQ(FollowLink(ctx, "page.htm"), 0);
    unsetenv("LUMO_TLS_LIBRARY");
    EXPECT_EQ(Text(), "Unable Connect |to the server:|TLS: the TLS library (/nonexistent/libssl.so.3) cannot be loaded.| ");
    EXPECT_STREQ(ctx->page.currentPageUrl, "Error");
    EXPECT_TRUE(server->Requests().empty());
}

}  // namespace

// Saving the configuration page keeps the CA file the page does not show, and takes an https
// server address.
TEST_F(TlsPageTest, ConfigurationSaveKeepsTheCaFile)
{
    Open("tls_config_save", {{"config.ini", "?A?UID=a&PWD=&USRID=1&IP=h.test&Port=80&BP=lumoss&UP=&PI=&HN=x&LOG=&CA=/etc/lumo/ca.pem&"}});
    ReadConfiguration(ctx, nullptr, 0, 1);
    LogOn();
    ASSERT_EQ(LoadPage(ctx, "?A"), 1);
    SetValue("OLD", "");
    SetValue("PWD", "pw");
    SetValue("CON", "pw");
    SetValue("IP", "https://secure.test");
    Focus("s1");
    testing::internal::CaptureStdout();
    SubmitForm(ctx);
    testing::internal::GetCapturedStdout();
    std::string text;
    ASSERT_EQ(ReadBundleText(ctx, "config.ini", &text), 1);
    EXPECT_NE(text.find("&IP=https://secure.test&"), std::string::npos) << text;
    EXPECT_EQ(text.substr(text.size() - 21), "&CA=/etc/lumo/ca.pem&") << text;
    EXPECT_STREQ(ctx->data.http.caFile, "/etc/lumo/ca.pem");
    EXPECT_STREQ(ctx->data.http.serverHost, "secure.test");
    EXPECT_EQ(ctx->data.http.useTls, 1);
}
