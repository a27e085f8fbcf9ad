// The server over HTTPS with a development pair from the admin command line's generator.
#include <gtest/gtest.h>

#include <httplib.h>

#include "server_fixture.h"
#include "tls_files.h"

namespace {

// Starts the HTTPS front on a scratch store and talks to it with real clients, using certificate
// pairs generated for the test. StartTls prepares the store, the user and the application, then
// starts the front and leaves the outcome in a TlsServer. The tests read the port from there, or
// the message when the start was refused. One test covers a working pair and the clients that must
// be turned away, the other covers pairs the front must not start with.
struct TlsServer {
    std::string folder;
    HttpFront front;
    int started = 0;
    std::string message;
};

void StartTls(TlsServer* s, const std::string& name, const std::string& cert, const std::string& key)
{
    s->folder = MakeScratchDir(name);
    WriteTestApplication(s->folder + "/app");
    Store store;
    ServerSettings settings;
    settings.kdfOps = 1;
    settings.kdfMemory = 8 << 20;
    // The chain stops at the first step that fails. Returning here leaves started at 0, so the
    // caller's check on it covers a failed preparation as well as a refused certificate.
    if (!StoreOpen(&store, SqliteAddress(s->folder)) || !StoreCreateSchema(&store) ||
        !SetUserPassword(&store, settings, "shop", "anna", "pw", &s->message) ||
        !PublishApplication(&store, settings, "shop", s->folder + "/app", &s->message)) {
        return;
    }
    StoreClose(&store);
    FrontOptions options;
    // The front gets the store's address, not the store opened above, which is already closed.
    options.store = SqliteAddress(s->folder);
    // Port 0 lets the system pick a free port; the clients take the real one from front.port.
    options.port = 0;
    options.quiet = 1;
    options.certFile = cert;
    options.keyFile = key;
    s->started = StartFront(&s->front, options, settings, &s->message);
}

TEST(ServerHttpsTest, ServesLogonAndPagesWithAGeneratedPair)
{
    std::string dir = MakeScratchDir("server_https_pair");
    std::string message;
    ASSERT_TRUE(WriteSelfSignedPair(dir + "/cert.pem", dir + "/key.pem", "localhost", 30, &message)) << message;
    TlsServer server;
    StartTls(&server, "server_https", dir + "/cert.pem", dir + "/key.pem");
    ASSERT_TRUE(server.started) << server.message;

    // A client that trusts the pair and checks the host name.
    httplib::SSLClient client("localhost", server.front.port);
    // The certificate is self-signed, so it serves as its own authority and the client can be
    // given the same file.
    client.set_ca_cert_path((dir + "/cert.pem").c_str());
    client.enable_server_certificate_verification(true);
    auto page = client.Get("/shop/news.htm");
    ASSERT_TRUE(page) << httplib::to_string(page.error());
    EXPECT_EQ(page->body, "<TITLE VALUE='News'>\n  Tea is back.\n");
    auto logon = client.Post("/shop/lsync.asp", "U=anna&P=pw&A=L&D=LIN&LV=3.6&BV=0107&DB=SQLITE&D4S=",
                             "application/x-www-form-urlencoded");
    ASSERT_TRUE(logon);
    EXPECT_EQ(logon->body, "Login Success\r\n");
    // rfind with position 0 can only match at the start, so this tests that the cookie header
    // begins with LSID=.
    EXPECT_EQ(logon->get_header_value("Set-Cookie").rfind("LSID=", 0), 0u);

    // The same pair under another name is refused by a verifying client.
    httplib::SSLClient wrongName("127.0.0.1", server.front.port);
    wrongName.set_ca_cert_path((dir + "/cert.pem").c_str());
    wrongName.enable_server_certificate_verification(true);
    EXPECT_FALSE(wrongName.Get("/shop/news.htm"));

    // Plain HTTP to the HTTPS port gets no page.
    httplib::Client plain("127.0.0.1", server.front.port);
    // The server may wait for a TLS handshake that never comes; the timeout of two seconds bounds
    // the wait.
    plain.set_read_timeout(2, 0);
    auto refused = plain.Get("/shop/news.htm");
    // Both a dropped connection and an error status are accepted, as long as no page is served.
    EXPECT_TRUE(!refused || refused->status != 200);
    StopFront(&server.front);
}

TEST(ServerHttpsTest, AKeyThatDoesNotMatchTheCertificateIsRefusedAtStart)
{
    std::string dir = MakeScratchDir("server_https_mismatch");
    std::string message;
    // Both pairs carry the same host name, so the key from the other pair is the only thing wrong.
    ASSERT_TRUE(WriteSelfSignedPair(dir + "/a.pem", dir + "/a.key", "localhost", 30, &message));
    ASSERT_TRUE(WriteSelfSignedPair(dir + "/b.pem", dir + "/b.key", "localhost", 30, &message));
    TlsServer server;
    StartTls(&server, "server_https_bad", dir + "/a.pem", dir + "/b.key");
    EXPECT_FALSE(server.started);
    EXPECT_NE(server.message.find("cannot use the certificate"), std::string::npos) << server.message;
    TlsServer missing;
    // Neither file exists. Only the failed start is checked here, not the wording of the message.
    StartTls(&missing, "server_https_missing", dir + "/none.pem", dir + "/none.key");
    EXPECT_FALSE(missing.started);
}

}  // namespace
