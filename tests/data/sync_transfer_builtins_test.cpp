// The transfer builtins run from scripts against the stand-in server: downloads into bundle and
// host files (whole or not at all), tables, uploads of files and of query rows, borrowed
// addresses that always give the client back, and the transports this platform lacks.
#include <cstring>
#include <string>

#include "data/sync_script_transfer.h"
#include "script/interpreter.h"
#include "script/variables.h"
#include "sync_fixture.h"

namespace {

// Scripts leave a builtin's result in r, the fixture reads it back, and the tests compare it with
// the files, table rows and requests that result. The server chooses its reply from this table by
// matching request text, and the lengths of these bodies are the successful download results
// expected below: "file body\n" gives 10, "posted" gives 6. SetUp has to start the server before
// configuring the client, which needs its port. Cases run in order on one fixture, so later ones
// see the database rows, cookie and files left by earlier ones.
const char kReplies[] = R"([
  {"match": "GET /base/file.txt ", "body": "file body\n"},
  {"match": "POST /base/form ", "body": "posted"},
  {"match": "/base/missing ", "status": "404 Not Found", "body": "gone"},
  {"match": "/base/broken ", "status": "500 Internal Server Error", "body": "oops"},
  {"match": "/base/short ", "body": "only part", "length": 1000},
  {"match": "/base/cut ", "body": "0123456789abcdefghij", "cut": -5},
  {"match": "GET /other/abs.txt ", "headers": ["Set-Cookie: OTHER=1"], "body": "absolute"},
  {"match": "/base/items ", "body": "1\tone\n2\t\\N\n"},
  {"match": "/base/zitems ", "body_file": "zitems.bin"},
  {"match": "/base/up ", "body": "taken"},
  {"match": "/base/login ", "headers": ["Set-Cookie: SID=mine"], "body": "ok"}
])";

class TransferBuiltinsTest : public SyncTest {
protected:
    // Both download targets start with known old contents, so a refused or broken transfer shows
    // up as an untouched file. The items table starts empty and is filled only by the table
    // downloads.
    void SetUp() override
    {
        Start({{"out.txt", "old out"}, {"src.txt", "source text"}}, kReplies);
        HttpConfigure(ctx(), "127.0.0.1", "", "base", 0, server_->Port());
        HttpSetRequestTimeout(ctx(), 1000);
        WriteHost(dir_ + "/zitems.bin", CompressedForm("zitems", "7\tseven\n8\teight\n"));
        WriteHost(dir_ + "/host.txt", "old host");
        Exec("create table items (id int, v text)");
    }
    // Runs one statement; the value of r afterwards.
    int32_t Result(const std::string& statement)
    {
        // Variables outlive the run, which is how r is found here and how Text can read r$ after
        // this returns. A real is cut to an integer, and -9999 marks an r that was never set, a
        // value no case expects.
        std::string code = statement + "\n";
        EXPECT_EQ(RunScript(ctx(), code.c_str(), RunCode), RunCompleted) << statement;
        ScriptValue* r = FindValue(ctx(), "r");
        if (!r) return -9999;
        return r->type == ValueInt ? r->integer : (int32_t)r->real;
    }
    std::string Text(const char* name)
    {
        ScriptValue* v = FindValue(ctx(), name);
        return v && v->text ? v->text : "<none>";
    }
};

struct DownloadCase {
    const char* id;
    const char* statement;
    int32_t result;
    const char* bundleOut;   // out.txt afterwards
    const char* hostOut;     // host.txt afterwards
};

// The fourth argument picks the target: 0 writes the bundle file, 1 the host file. A non-empty
// second argument is sent as a POST body. An error status and a body that ends early both give -4,
// an address without a path gives -1, and an empty file name gives -2.
const DownloadCase kDownloads[] = {
    {"get", "r = httpdnld(\"file.txt\", \"\", \"out.txt\", 0)", 10, "file body\n", "old host"},
    {"post", "r = httpdnld(\"form\", \"a=1\", \"out.txt\", 0, 1)", 6, "posted", "old host"},
    {"host", "r = httpdnld(\"file.txt\", \"\", \"host.txt\", 1, 1)", 10, "old out", "file body\n"},
    {"404", "r = httpdnld(\"missing\", \"\", \"out.txt\", 0)", -4, "old out", "old host"},
    {"500-host", "r = httpdnld(\"broken\", \"\", \"host.txt\", 1)", -4, "old out", "old host"},
    {"short", "r = httpdnld(\"short\", \"\", \"out.txt\", 0)", -4, "old out", "old host"},
    {"cut-host", "r = httpdnld(\"cut\", \"\", \"host.txt\", 1)", -4, "old out", "old host"},
    {"no-path", "r = httpdnld(\"http://127.0.0.1\", \"\", \"out.txt\", 0)", -1, "old out", "old host"},
    {"no-name", "r = httpdnld(\"file.txt\", \"\", \"\", 0)", -2, "old out", "old host"},
};

TEST_F(TransferBuiltinsTest, DownloadsReplaceTheirFileOnlyWhenWhole)
{
    for (const DownloadCase& c : kDownloads) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(Result(c.statement), c.result);
        EXPECT_EQ(ReadBundle("out.txt"), c.bundleOut);
        EXPECT_EQ(ReadHost(dir_ + "/host.txt"), c.hostOut);
        // Checked after bundle cases too: no partial host file may outlive the call, whether the
        // transfer succeeded or failed.
        EXPECT_FALSE(std::filesystem::exists(dir_ + "/host.txt.part"));
        // Put the old contents back for the next case.
        int h = OpenBundleFile(ctx(), "out.txt", kBundleOpenCreate);
        WriteBundleFile(ctx(), h, "old out", 7);
        // Needed after a successful download: "file body\n" is 10 bytes, so writing 7 over it
        // could leave "dy\n" at the end and spoil the next case's comparison.
        TruncateBundleFile(ctx(), h, 7);
        CloseBundleFile(ctx(), h);
        WriteHost(dir_ + "/host.txt", "old host");
    }
    // Only the "post" row addresses the form, so exactly one such request may have arrived,
    // carrying the second argument unchanged as its body.
    auto posts = RequestsWith("POST /base/form ");
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(BodyOf(posts[0]), "a=1");
}

// After a request to another host, success or not, the client talks to its own server again with
// its own cookie, and the other host never saw that cookie.
TEST_F(TransferBuiltinsTest, BorrowedAddressesGiveTheClientBack)
{
    // Logging in first gives the client a cookie of its own, without which the checks below could
    // not tell a restored cookie from an empty one.
    ASSERT_EQ(Result("r = httpdnld(\"login\", \"\", \"out.txt\", 0, 1)"), 2);
    ASSERT_STREQ(ctx()->data.http.cookie, "SID=mine");
    std::string port = std::to_string(server_->Port());
    struct Case {
        const char* id;
        std::string statement;
        int32_t result;
    } cases[] = {
        {"ok", "r = httpdnld(\"http://127.0.0.1:" + port + "/other/abs.txt\", \"\", \"out.txt\", 0, 1)", 8},
        {"refused", "r = httpdnld(\"http://127.0.0.1:1/other/abs.txt\", \"\", \"out.txt\", 0, 1)", -3},
        {"upload", "r$ = space$(2000): r = httpupld(\"http://127.0.0.1:1/up\", \"\", \"src.txt\", \"f\", r$, 0)", -3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(Result(c.statement), c.result);
        EXPECT_STREQ(ctx()->data.http.cookie, "SID=mine");
        EXPECT_STREQ(ctx()->data.http.basePath, "/base/");
        EXPECT_EQ(ctx()->data.http.port, server_->Port());
    }
    for (const std::string& r : RequestsWith("/other/abs.txt")) EXPECT_EQ(r.find("SID=mine"), std::string::npos);
    EXPECT_EQ(Result("r = httpdnld(\"file.txt\", \"\", \"out.txt\", 0, 1)"), 10);
    EXPECT_NE(RequestsWith("GET /base/file.txt ").back().find("Cookie: SID=mine\r\n"), std::string::npos);
}

TEST_F(TransferBuiltinsTest, TablesAndUploads)
{
    // The table cases build on each other: "table" loads ids 1 and 2, "table-z" adds 7 and 8, and
    // the failing ones must leave all four rows. The result counts bytes as received, so the
    // compressed reply is measured by its file size, not its unpacked text. The \N field of row 2
    // reads back as an empty value.
    struct Case {
        const char* id;
        const char* statement;
        int32_t result;
        const char* rows;
        const char* reply;
    } cases[] = {
        {"table", "r = httpdnldtable(\"items\", \"\", \"items\", 1)", 11, "1|one\n2|\n", "<none>"},
        {"table-z", "r = httpdnldtable(\"zitems\", \"\", \"items\", 1)", (int32_t)ReadHost(dir_ + "/zitems.bin").size(),
         "1|one\n2|\n7|seven\n8|eight\n", "<none>"},
        {"table-missing", "r = httpdnldtable(\"items\", \"\", \"nosuch\", 1)", -21, "1|one\n2|\n7|seven\n8|eight\n", "<none>"},
        {"table-404", "r = httpdnldtable(\"missing\", \"\", \"items\", 1)", -4, "1|one\n2|\n7|seven\n8|eight\n", "<none>"},
        {"upload", "r$ = space$(2000): r = httpupld(\"up\", \"k=v\", \"src.txt\", \"f.txt\", r$, 0)", 1, nullptr, "HTTP/1.0 200 OK"},
        {"upload-none", "r$ = space$(2000): r = httpupld(\"up\", \"\", \"nosuch.txt\", \"f\", r$, 0)", -2, nullptr, ""},
        {"rows", "r$ = space$(2000): r = httpupldtable(\"up\", \"k=v\", \"select id, v from items where id < 3\", \"t\", \",\", r$)",
         1, nullptr, "HTTP/1.0 200 OK"},
        {"rows-none", "r$ = space$(2000): r = httpupldtable(\"up\", \"\", \"select id from items where 0\", \"t\", \",\", r$)",
         -1, nullptr, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(Result(c.statement), c.result);
        if (c.rows) EXPECT_EQ(Rows("select id, v from items order by id"), c.rows);
        // Only the start of r$ is compared, since the reply text continues after the status line.
        // The download rows have no reply variable and skip this.
        if (std::string(c.reply) != "<none>") EXPECT_EQ(Text("r$").substr(0, std::strlen(c.reply)), c.reply);
    }
    // A reply room below 1000 bytes is refused before anything is sent.
    std::string reply;
    // 999 is the largest room that is still too small; the refusal text arrives in the reply
    // itself.
    EXPECT_EQ(HttpUploadForm(ctx(), "up", "", "src.txt", "f", 999, 0, &reply), -10);
    EXPECT_EQ(reply, "Buffer Too Small");
    auto uploads = RequestsWith("POST /base/up ");
    // Only "upload" and "rows" reach the server. The missing source file, the query without rows
    // and the small reply room each end before a request is made.
    ASSERT_EQ(uploads.size(), 2u);
    EXPECT_NE(uploads[0].find("name=\"k\"\r\n\r\nv\r\n"), std::string::npos);
    EXPECT_NE(uploads[0].find("filename=\"f.txt\"\r\nContent-Type: text/plain\r\n\r\nsource text\r\n"), std::string::npos);
    // Query rows travel as a text file with the column names first. For ids 1 and 2 that is
    // "id,v", "1,one" and "2,", where the null leaves nothing after the separator; no line end
    // follows the last row before the part's own CRLF.
    EXPECT_NE(uploads[1].find("filename=\"t\"\r\nContent-Type: text/plain\r\n\r\nid,v\n1,one\n2,\r\n"), std::string::npos)
        << uploads[1];
}

TEST_F(TransferBuiltinsTest, TransportsAndSyncArguments)
{
    // The transport name is matched without regard to case: "obex" and "OBEX" both give -1, while
    // the other names tried give 0.
    EXPECT_EQ(Result("r = sendfile(\"obex\", \"a.txt\")"), -1);
    EXPECT_EQ(Result("r = sendfile(\"X\", \"a.txt\")"), 0);
    EXPECT_EQ(Result("r = recvfile(\"OBEX\", got$)"), -1);
    EXPECT_EQ(Result("r = recvfile(\"irda\", got$)"), 0);
    // Without a logged-on user nothing starts; the display level is kept in range.
    ctx()->data.sync.hooks.loggedOn = nullptr;
    EXPECT_EQ(Result("r = sync(1, 7)"), 0);
    // The requested level 7 is brought down to 3, and the level is stored even though the sync
    // itself returns 0. The 1 below is within range and kept as given.
    EXPECT_EQ(ctx()->data.sync.progress.displayLevel, 3);
    EXPECT_EQ(Result("r = sync(0, 1)"), 0);
    EXPECT_EQ(ctx()->data.sync.progress.displayLevel, 1);
}

}  // namespace
