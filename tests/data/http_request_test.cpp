// The exact bytes the client sends, captured by the stand-in server: request lines with and without
// a proxy, the header block, bodies, the cookie round trip and the multipart upload.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "data/http_client.h"
#include "base/app_context.h"
#include "storage/bundle_store.h"
#include "support/bundle_fixture.h"
#include "support/standin_server.h"
#include "support/test_context.h"

namespace {

// These lines follow the request line in each request compared here, byte for byte and in this
// order.
const char kBlock[] =
    "Accept: image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, application/x-shockwave-flash, */*\r\n"
    "Accept-Language: en-us\r\n"
    "User-Agent: LBrowDB\r\n"
    "Connection: Close\r\n"
    "Cache-Control: no-cache\r\n";
const char kForm[] = "Content-Type: application/x-www-form-urlencoded\r\n";
// In the body each delimiter line is this boundary with two more dashes in front, as multipart
// requires.
const char kMultipart[] = "Content-Type: multipart/form-data; boundary=-------------------------7d32511a3010c\r\n";
// Two dashes after the boundary mark the end of the last part; the leading line break separates
// the delimiter from the file's bytes.
const char kClosing[] = "\r\n---------------------------7d32511a3010c--\r\n\r\n";

// An entry without "match" answers any request, and its body gives the download result of 4.
const char kOkReply[] = R"([{"body": "fine"}])";

class HttpRequestTest : public ::testing::Test {
protected:
    // Each test calls this first, as the server and context do not exist before it. It returns
    // void because ASSERT_TRUE leaves the function with a plain return.
    void Start(const char* name, const std::string& replies)
    {
        dir_ = MakeScratchDir(name);
        server_ = std::make_unique<StandinServer>(dir_, replies);
        ASSERT_TRUE(server_->Running());
        ctx_ = CreateTestContext();
        HttpSetTimeout(ctx_.get(), 3000);
    }
    AppContext* ctx() { return ctx_.get(); }
    int Port() { return server_->Port(); }

    std::string dir_;
    std::unique_ptr<StandinServer> server_;
    // Declared last and so destroyed first, while the server still exists.
    TestContext ctx_;
};

struct RequestCase {
    const char* id;
    const char* serverHost;   // with a proxy the connection goes to 127.0.0.1 as proxy
    int useProxy;
    // Put before a relative path; slashes at its start or end make no difference to the request
    // line.
    const char* basePath;
    int post;
    // A leading slash makes the path absolute, and the base path is then left out.
    const char* path;
    const char* body;
    const char* requestLine;
    // Names the target server even when the connection goes to the proxy; an empty server name is
    // sent as ".".
    const char* hostHeader;
};

const RequestCase kRequestCases[] = {
    {"req-1.1", "127.0.0.1", 0, "lumoss", 0, "page.htm", "", "GET /lumoss/page.htm HTTP/1.0\r\n", "127.0.0.1"},
    {"req-1.2", "127.0.0.1", 0, "lumoss", 0, "/other/x.asp?A=M", "", "GET /other/x.asp?A=M HTTP/1.0\r\n", "127.0.0.1"},
    {"req-1.3", "127.0.0.1", 0, "/a/b", 0, "p.htm", "", "GET /a/b/p.htm HTTP/1.0\r\n", "127.0.0.1"},
    {"req-1.4", "127.0.0.1", 0, "", 0, "p.htm", "", "GET /p.htm HTTP/1.0\r\n", "127.0.0.1"},
    {"req-1.5", "127.0.0.1", 0, "lumoss/", 1, "lsync.asp", "U=joe&P=pw&A=L", "POST /lumoss/lsync.asp HTTP/1.0\r\n", "127.0.0.1"},
    {"req-2.1", "gateway.test", 1, "lumoss", 0, "page.htm", "", "GET http://gateway.test/lumoss/page.htm HTTP/1.0\r\n", "gateway.test"},
    {"req-2.2", "gateway.test", 1, "lumoss", 1, "/x.asp", "A=FL&D=", "POST http://gateway.test/x.asp HTTP/1.0\r\n", "gateway.test"},
    {"req-2.3", "", 1, "app", 0, "p.htm", "", "GET http:///app/p.htm HTTP/1.0\r\n", "."},
    // bytes that would end the request line or add header lines go out escaped
    {"req-3.1", "127.0.0.1", 0, "b", 0, "p.htm?a=1\r\nX-Evil: 1", "", "GET /b/p.htm?a=1%0D%0AX-Evil:%201 HTTP/1.0\r\n", "127.0.0.1"},
};

TEST_F(HttpRequestTest, ExactRequestBytes)
{
    // One server takes all the cases and its request list keeps growing, so the newest request is
    // the one to compare.
    Start("http_request_bytes", kOkReply);
    for (const RequestCase& c : kRequestCases) {
        SCOPED_TRACE(c.id);
        // The proxy switch is the character '1', not the number 1.
        HttpConfigure(ctx(), c.serverHost, "127.0.0.1", c.basePath, c.useProxy ? '1' : 0, Port());
        char reply[200];
        int bodyLength = (int)std::strlen(c.body);
        EXPECT_EQ(HttpDownload(ctx(), c.post, c.path, c.body, bodyLength, reply, sizeof reply), 4);
        EXPECT_STREQ(reply, "fine");
        // The form content type is expected for GET as well, even without a body.
        std::string expected = std::string(c.requestLine) + kBlock + kForm + "Host: " + c.hostHeader + "\r\n";
        // A request without a body has no Content-Length line at all, rather than one with 0.
        if (bodyLength) expected += "Content-Length: " + std::to_string(bodyLength) + "\r\n";
        expected += "\r\n";
        expected += c.body;
        std::vector<std::string> requests = server_->Requests();
        ASSERT_FALSE(requests.empty());
        EXPECT_EQ(requests.back(), expected);
    }
    // Exactly one request per case, so a repeated or extra request fails here.
    EXPECT_EQ(server_->Requests().size(), std::size(kRequestCases));
}

// The steps build on each other through the cookie in the shared context, so their order matters.
TEST_F(HttpRequestTest, CookieRoundTrip)
{
    // The "match" text picks the reply by what the request contains; the last entry answers
    // whatever the first two do not.
    Start("http_cookie", R"([
        {"match": "login", "headers": ["Set-Cookie: SID=abc123; path=/"], "body": "Login Success"},
        {"match": "other", "headers": ["Set-Cookie: SID=zzz"], "status": "404 Not Found", "body": "x"},
        {"body": "ok"}])");
    HttpConfigure(ctx(), "127.0.0.1", "", "app", 0, Port());
    char reply[200];
    // The cookie is the last header line. With no body behind it, the request ends with exactly
    // this text.
    const char* kCookieLine = "Cookie: SID=abc123\r\n\r\n";

    EXPECT_EQ(HttpDownload(ctx(), 1, "login", "U=a", 3, reply, sizeof reply), 13);   // cookie-1: stored
    EXPECT_STREQ(ctx()->data.http.cookie, "SID=abc123");
    // Nothing was stored when the first request went out, so it must not carry a cookie.
    EXPECT_EQ(server_->Requests().back().find("Cookie:"), std::string::npos);

    EXPECT_EQ(HttpDownload(ctx(), 0, "next", "", 0, reply, sizeof reply), 2);        // cookie-2: sent back
    std::string second = server_->Requests().back();
    EXPECT_EQ(second.substr(second.size() - std::strlen(kCookieLine)), kCookieLine);

    // The 404 makes the result 0, yet the cookie of that reply is stored.
    EXPECT_EQ(HttpDownload(ctx(), 0, "other", "", 0, reply, sizeof reply), 0);       // cookie-3: any reply replaces it
    EXPECT_STREQ(ctx()->data.http.cookie, "SID=zzz");

    HttpConfigure(ctx(), "127.0.0.1", "", "app", 0, Port());                         // cookie-4: configuring forgets it
    EXPECT_EQ(HttpDownload(ctx(), 0, "last", "", 0, reply, sizeof reply), 2);
    EXPECT_EQ(server_->Requests().back().find("Cookie:"), std::string::npos);
}

struct UploadCase {
    const char* id;
    // Pairs of name and value joined by '&'. The values go out as written, so "two words" keeps
    // its space.
    const char* formFields;
    // Pairs of field name and the file name to announce; the file that is read is passed
    // separately.
    const char* fileFields;
    const char* preamble;   // expected part headers
};

// Only one file is sent, so the Content-Type line and the content follow the last file field,
// while an earlier one such as F in upload-1.2 has just its disposition line. In upload-1.4 the
// long name drops its own field and C after it, but the file fields still follow.
const UploadCase kUploadCases[] = {
    {"upload-1.1", "A=U", "F=notes.txt",
     "---------------------------7d32511a3010c\r\nContent-Disposition: form-data; name=\"A\"\r\n\r\nU\r\n"
     "---------------------------7d32511a3010c\r\nContent-Disposition: form-data; name=\"F\"; filename=\"notes.txt\"\r\n"
     "Content-Type: text/plain\r\n\r\n"},
    {"upload-1.2", "A=U&B=two words", "F=a.txt&G=b.txt",
     "---------------------------7d32511a3010c\r\nContent-Disposition: form-data; name=\"A\"\r\n\r\nU\r\n"
     "---------------------------7d32511a3010c\r\nContent-Disposition: form-data; name=\"B\"\r\n\r\ntwo words\r\n"
     "---------------------------7d32511a3010c\r\nContent-Disposition: form-data; name=\"F\"; filename=\"a.txt\"\r\n"
     "---------------------------7d32511a3010c\r\nContent-Disposition: form-data; name=\"G\"; filename=\"b.txt\"\r\n"
     "Content-Type: text/plain\r\n\r\n"},
    {"upload-1.3", "", "", "Content-Type: text/plain\r\n\r\n"},
    // a name of 100 characters ends the list
    {"upload-1.4", "A=U&XXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXX=1&C=3", "F=n",
     "---------------------------7d32511a3010c\r\nContent-Disposition: form-data; name=\"A\"\r\n\r\nU\r\n"
     "---------------------------7d32511a3010c\r\nContent-Disposition: form-data; name=\"F\"; filename=\"n\"\r\n"
     "Content-Type: text/plain\r\n\r\n"},
};

TEST_F(HttpRequestTest, MultipartUploadBytes)
{
    Start("http_upload", R"([{"match": "lupld", "body": "LFSC:setlog 0"}])");
    HttpConfigure(ctx(), "127.0.0.1", "", "lumoss", 0, Port());
    // a file longer than the work buffer, so it goes out in several pieces, with every byte value
    std::string content;
    // Since 7 and 256 have no common factor, any 256 steps in a row give each byte value once; 700
    // steps cover them all.
    for (int i = 0; i < 700; i++) content += (char)(i * 7);
    std::string file = dir_ + "/source.bin";
    // Binary mode keeps newline bytes unchanged on each platform. The temporary stream closes at
    // the end of the statement, so the file is complete before it is uploaded.
    std::ofstream(file, std::ios::binary) << content;

    for (const UploadCase& c : kUploadCases) {
        SCOPED_TRACE(c.id);
        char work[256];
        // The last argument chooses the source: 1 reads a file of the host, 0 a file of the open
        // bundle.
        EXPECT_EQ(HttpUploadFile(ctx(), "lupld.asp", c.formFields, c.fileFields, file.c_str(), work, sizeof work, 1), 1);
        EXPECT_NE(std::strstr(work, "LFSC:setlog 0"), nullptr);
        // After the upload the content type must be the form type again, or later form posts would
        // go out labelled as multipart.
        EXPECT_EQ(std::string(ctx()->data.http.contentTypeLine), kForm);
        std::string preamble = c.preamble;
        // Content-Length covers the part headers and the file, plus 46 for the closing delimiter.
        size_t length = content.size() + preamble.size() + 46;
        std::string expected = std::string("POST /lumoss/lupld.asp HTTP/1.0\r\n") + kBlock + kMultipart +
                               "Host: 127.0.0.1\r\nContent-Length: " + std::to_string(length) + "\r\n\r\n" +
                               preamble + content + kClosing;
        ASSERT_FALSE(server_->Requests().empty());
        EXPECT_EQ(server_->Requests().back(), expected);
    }
}

TEST_F(HttpRequestTest, UploadFromBundle)
{
    Start("http_upload_bundle", R"([{"match": "lupld", "body": "stored"}])");
    HttpConfigure(ctx(), "127.0.0.1", "", "lumoss", 0, Port());
    std::string content(5000, 'b');   // more than one bundle block
    content += "end";
    std::string bundle = dir_ + "/app.lbn";
    // Stored as "orders.csv" and asked for below as "ORDERS.CSV", so the lookup has to ignore
    // case. The name in the request comes from the file fields.
    ASSERT_TRUE(MakeFixtureBundle({{"orders.csv", content}}, bundle));
    ASSERT_EQ(OpenBundle(ctx(), bundle.c_str(), 200), 1);
    char work[1024];

    // bundle-1.1: the bundle file goes out whole behind the part headers
    EXPECT_EQ(HttpUploadFile(ctx(), "lupld.asp", "A=U", "F=orders.csv", "ORDERS.CSV", work, sizeof work, 0), 1);
    std::string preamble = std::string(
        "---------------------------7d32511a3010c\r\nContent-Disposition: form-data; name=\"A\"\r\n\r\nU\r\n"
        "---------------------------7d32511a3010c\r\nContent-Disposition: form-data; name=\"F\"; filename=\"orders.csv\"\r\n"
        "Content-Type: text/plain\r\n\r\n");
    std::string request = server_->Requests().back();
    EXPECT_NE(request.find("Content-Length: " + std::to_string(content.size() + preamble.size() + 46) + "\r\n"), std::string::npos);
    // Everything behind the first empty line is the body; the part headers have empty lines of
    // their own, but those come later.
    EXPECT_EQ(request.substr(request.find("\r\n\r\n") + 4), preamble + content + kClosing);

    // bundle-1.2: a name the bundle does not hold
    EXPECT_EQ(HttpUploadFile(ctx(), "lupld.asp", "A=U", "F=x", "absent.csv", work, sizeof work, 0), -2);
    EXPECT_STREQ(work, "Unable to open source file ");
    // Still only the first upload: a missing source is found before anything is sent.
    EXPECT_EQ(server_->Requests().size(), 1u);
    CloseBundle(ctx());
}

TEST(HttpStandinServer, ServesPagesFromFolder)
{
    std::string dir = MakeScratchDir("http_standin_pages");
    std::string root = dir + "/pages";
    std::filesystem::create_directories(root + "/lumoss");
    std::ofstream(root + "/lumoss/start.htm", std::ios::binary) << "<p>start</p>";
    // Lies beside the page folder, not in it. From "/lumoss" the path of page-2.2 climbs two
    // levels and would arrive exactly here.
    std::ofstream(dir + "/secret.txt") << "outside";
    StandinServer server(dir, R"([{"match": "scripted", "body": "canned"}])", root);
    ASSERT_TRUE(server.Running());
    TestContext context = CreateTestContext();
    AppContext* ctx = context.get();
    HttpSetTimeout(ctx, 3000);

    struct PageCase { const char* id; int proxy; const char* path; int32_t result; const char* text; };
    // A found page is stripped of its header and gives its length, 12 for the start page. The 404
    // replies give 0 and stay in the buffer with their header.
    const PageCase cases[] = {
        {"page-1.1", 0, "start.htm", 12, "<p>start</p>"},
        {"page-1.2", 0, "start.htm?x=1&y=2", 12, "<p>start</p>"},
        {"page-1.3", 1, "start.htm", 12, "<p>start</p>"},   // absolute-URI form through the proxy
        {"page-1.4", 0, "scripted.htm", 6, "canned"},        // a scripted reply comes first
        {"page-2.1", 0, "none.htm", 0, "HTTP/1.0 404 Not Found\r\nContent-Length: 9\r\n\r\nNot Found"},
        {"page-2.2", 0, "../../secret.txt", 0, "HTTP/1.0 404 Not Found\r\nContent-Length: 9\r\n\r\nNot Found"},
    };
    for (const PageCase& c : cases) {
        SCOPED_TRACE(c.id);
        HttpConfigure(ctx, "127.0.0.1", "127.0.0.1", "lumoss", c.proxy ? '1' : 0, server.Port());
        char reply[200];
        EXPECT_EQ(HttpDownload(ctx, 0, c.path, nullptr, 0, reply, sizeof reply), c.result);
        EXPECT_STREQ(reply, c.text);
    }
    // The server records requests it answers with 404 too, so the count equals the number of
    // cases.
    EXPECT_EQ(server.Requests().size(), std::size(cases));
}

TEST_F(HttpRequestTest, UploadFailures)
{
    // The upload to "denied" gets the 403; the other entry would accept any upload.
    Start("http_upload_fail", R"([{"match": "denied", "status": "403 Forbidden", "body": "no"}, {"body": "ok"}])");
    HttpConfigure(ctx(), "127.0.0.1", "", "lumoss", 0, Port());
    std::string file = dir_ + "/small.txt";
    std::ofstream(file) << "abc";
    char work[200];

    // upload-2.1: missing source
    EXPECT_EQ(HttpUploadFile(ctx(), "lupld.asp", "A=U", "F=x", (dir_ + "/missing").c_str(), work, sizeof work, 1), -2);
    // The work buffer doubles as the place for the error text.
    EXPECT_STREQ(work, "Unable to open source file ");
    // upload-2.2: a reply other than 200 OK
    EXPECT_EQ(HttpUploadFile(ctx(), "denied", "A=U", "F=x", file.c_str(), work, sizeof work, 1), 0);
    // A refused upload returns 0 and leaves the reply with its status line for the caller to look
    // at.
    EXPECT_NE(std::strstr(work, "403 Forbidden"), nullptr);
    // upload-2.3: nobody listening
    HttpConfigure(ctx(), "127.0.0.1", "", "lumoss", 0, 1);
    // The source exists here, so -3 stands for the failed connection, apart from the -2 of a
    // missing source.
    EXPECT_EQ(HttpUploadFile(ctx(), "lupld.asp", "A=U", "F=x", file.c_str(), work, sizeof work, 1), -3);
    EXPECT_STREQ(work, "");
    // A failed connection must give its socket back. Slots count from 1, so a current slot of 0
    // means none is in use, and -1 marks each slot as free.
    EXPECT_EQ(ctx()->data.http.currentSlot, 0);
    for (int slot = 1; slot <= kHttpSocketSlots; slot++) EXPECT_EQ(ctx()->data.http.sockets[slot], -1);
}

}  // namespace
