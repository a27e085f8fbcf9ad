// The command runner on lists of command lines: deferred commands and their nesting, references,
// messages that stop a list, script statements and their errors, SQL with and without failures,
// uploads of query rows and their replies, file commands and the query-to-file writer.
#include <sqlite3.h>

#include <string>
#include <vector>

#include "data/sync_commands.h"
#include "script/variables.h"
#include "sync_fixture.h"

namespace {

const char kReplies[] = R"([
  {"match": "filename=\"u1\"", "body": "LDBE:insert into log values ('u1 reply')\r\n"},
  {"match": "filename=\"u2\"", "body": "LDBE:insert into log values ('u2 reply')\r\n"},
  {"match": "filename=\"bad\"", "status": "500 Internal Server Error", "body": "no"}
])";

struct CommandCase {
    const char* id;
    const char* text;
    int referenceRequired;
    int result;
    const char* rows;       // "select v from t order by rowid", then "select v from log order by rowid"
    const char* messages;   // messages shown, joined by "|"
    int uploads;            // upload requests sent
};

const CommandCase kCases[] = {
    {"defer-1", "LQSC:LDBE:insert into t values ('later')\nLDBE:insert into t values ('now')\nLFQC:\n", 0, 1,
     "now,later;", "", 0},
    // A deferred "LFQC:" cannot run the deferred commands again; a deferred "LQSC:" queues for later.
    {"defer-2", "LQSC:LFQC:\nLQSC:LQSC:LDBE:insert into t values ('queued again')\nLQSC:LDBE:insert into t values ('d')\nLFQC:",
     0, 1, "d;", "", 0},
    {"defer-3", "LFQC:\nLDBE:insert into t values ('x')", 0, 1, "x;", "", 0},
    {"message-1", "LLBC:message:hello\r\nLLBC:messageret:stop here\r\nLDBE:insert into t values ('never')", 0, 0, ";",
     "hello|stop here", 0},
    {"ref-1", "LDBE:insert into t values ('no ref')\r\nLDBE:r1:insert into t values ('ref')\r\n", 1, 1, "ref;", "", 0},
    {"ref-2", "LDBE:insert into t values ('a:b')", 0, 1, "a:b;", "", 0},
    {"short-1", "abc\n\r\nLDBE\nLDBE:\nXXXX:anything at all", 0, 1, ";", "", 0},
    {"sql-1", "LDBE:insert into nosuch values (1)\nLDBE:insert into t values ('after')", 0, 1, "after;", "", 0},
    {"exec-1", "LLBC:exec:n = 40 + 2\nLLBC:EXEC:s$ = \"x\"\nLDBE:insert into t values ('go')", 0, 1, "go;", "", 0},
    {"exec-2", "LLBC:exec:~abortSync = 1\nLDBE:insert into t values ('never')", 0, 0, ";", "", 0},
    // A script error fails the command and stops the list; it is cleared.
    {"exec-3", "LLBC:exec:n = (\nLDBE:insert into t values ('never')", 0, 0, ";", "", 0},
    {"ldbc-1", "LDBC:u1:select v from t\nLDBE:insert into t values ('next')", 0, 1, "seed,next;u1 reply;", "", 1},
    // Every line runs once, also after nested uploads and their replies.
    {"ldbc-2", "LDBC:u1:select v from t\nLDBC:u2:select v from t\nLDBE:insert into t values ('once')", 0, 1,
     "seed,once;u1 reply,u2 reply;", "", 2},
    // A failed query is not "no rows": the list stops before the delete that assumes the rows went.
    {"ldbc-3", "LDBC:u1:select v frm t\nLDBE:delete from t", 0, 0, "seed;", "", 0},
    // A table the device does not have yet holds no rows to send: the list goes on.
    {"ldbc-missing-table", "LDBC:u1:select v from nosuch\nLDBE:insert into t values ('next')", 0, 1, "seed,next;", "",
     0},
    {"ldbc-4", "LDBC:u1:select v from t where 0\nLDBE:delete from t", 0, 1, ";", "", 0},
    {"ldbc-5", "LDBC:bad:select v from t\nLDBE:delete from t", 0, 0, "seed;", "", 1},
};

std::string Joined(const std::vector<std::string>& items, const char* separator)
{
    std::string out;
    for (size_t i = 0; i < items.size(); i++) out += (i ? separator : "") + items[i];
    return out;
}

class SyncCommandsTest : public SyncTest {
protected:
    std::string TableRows(const char* table)
    {
        std::string rows = Rows(std::string("select v from ") + table + " order by rowid");
        for (char& c : rows)
            if (c == '\n') c = ',';
        if (!rows.empty()) rows.pop_back();
        return rows;
    }
};

TEST_F(SyncCommandsTest, CommandListsRunInOrderWithTheirRules)
{
    Start({{"a.txt", "A"}}, kReplies);
    Exec("create table t (v text)");
    Exec("create table log (v text)");
    size_t uploads = 0;
    for (const CommandCase& c : kCases) {
        SCOPED_TRACE(c.id);
        Exec("delete from t; delete from log");
        if (std::string(c.id).rfind("ldbc", 0) == 0 && std::string(c.id) != "ldbc-4") Exec("insert into t values ('seed')");
        recorded_.messages.clear();
        ctx()->data.sync.deferred.clear();
        EXPECT_EQ(SyncRunCommands(ctx(), c.text, c.referenceRequired), c.result);
        EXPECT_EQ(TableRows("t") + ";" + TableRows("log") + (TableRows("log").empty() ? "" : ";"), c.rows);
        EXPECT_EQ(Joined(recorded_.messages, "|"), c.messages);
        EXPECT_EQ(ctx()->script.scriptError, 0);
        size_t now = RequestsWith("lupld.asp").size();
        EXPECT_EQ(now - uploads, (size_t)c.uploads);
        uploads = now;
    }
    // A record set the script holds open in workspace 9 neither blocks the upload nor is closed by it.
    char error[256] = "";
    Exec("delete from t; insert into t values ('held')");
    ASSERT_EQ(RecSetOpen(ctx()->data.databaseWorkspace, 0, 9, "select v from t", error, sizeof error), 9);
    EXPECT_EQ(SyncRunCommands(ctx(), "LDBC:u1:select v from t\nLDBE:delete from t", 0), 1);
    EXPECT_EQ(RequestsWith("lupld.asp").size(), uploads + 1);
    EXPECT_NE(RequestsWith("lupld.asp").back().find("\r\n\r\nv\nheld\r\n"), std::string::npos);
    EXPECT_EQ(RecSetIsOpen(ctx()->data.databaseWorkspace, 9), 1);
    EXPECT_EQ(sqlite3_get_autocommit(ctx()->data.databaseWorkspace->engine), 1);   // the list's transaction ended
    RecSetClose(ctx()->data.databaseWorkspace, 9);

    // The statements of "exec-1" ran in the script.
    ScriptVariable* n = FindVariable(ctx(), "n");
    ASSERT_NE(n, nullptr);
    EXPECT_TRUE(n->value.integer == 42 || n->value.real == 42.0);
}

TEST_F(SyncCommandsTest, FileCommandsCopyDeleteAndUpload)
{
    Start({{"a1.txt", "one"}, {"a2.txt", "two"}, {"keep.dat", "k"}}, R"([{"match": "lupld.asp", "body": ""}])");
    EXPECT_EQ(SyncRunCommands(ctx(), "LFSC:move a1.txt copy.txt\nLFSC:upload a*.txt\nLFSC:delete a*.txt\n", 0), 1);
    EXPECT_EQ(ReadBundle("copy.txt"), "one");
    EXPECT_EQ(ReadBundle("a1.txt"), "<missing>");
    EXPECT_EQ(ReadBundle("a2.txt"), "<missing>");
    EXPECT_EQ(ReadBundle("keep.dat"), "k");
    auto uploads = RequestsWith("lupld.asp");
    ASSERT_EQ(uploads.size(), 2u);
    EXPECT_NE(uploads[0].find("filename=\"a1.txt\"\r\nContent-Type: text/plain\r\n\r\none\r\n"), std::string::npos);
    EXPECT_NE(uploads[1].find("filename=\"a2.txt\"\r\nContent-Type: text/plain\r\n\r\ntwo\r\n"), std::string::npos);

    // Above the threshold a file goes compressed under its own name; host uploads take regular
    // files only (the folder "sub.txt" is left out).
    ctx()->script.osSettings.compressMinSize = 2;
    std::filesystem::create_directories(dir_ + "/up/sub.txt");
    WriteHost(dir_ + "/up/h.txt", "host file");
    EXPECT_EQ(SyncRunCommands(ctx(), "LFSC:upload copy.txt\nLFSC:dev/:nupload up/*.txt\n", 0), 1);
    uploads = RequestsWith("lupld.asp");
    ASSERT_EQ(uploads.size(), 4u);
    EXPECT_EQ(RequestsWith("filename=\"dev/up/h.txt\"").size(), 1u);
    EXPECT_NE(uploads[2].find("filename=\"copy.txt\"\r\nContent-Type: text/plain\r\n\r\nlZcopy.txt"), std::string::npos);
    EXPECT_EQ(RequestsWith("filename=\"dev/up/sub.txt\"").size(), 0u);
}

// The rows file of an upload, for both script kinds; values of any length (past 32 KB) are whole.
TEST_F(SyncCommandsTest, QueryToFileEscapesForTheScriptKind)
{
    Start({}, "[]");
    Exec("create table q (a text, b text)");
    Exec("insert into q values ('x\\y', 'c' || char(13) || char(10) || 'd' || cast(x'fd' as text))");
    Exec("insert into q values (NULL, 'plain')");
    std::string big(40000, 'z');
    Exec("insert into q values ('" + big + "', '')");
    struct KindCase {
        const char* id;
        int kind;
        std::string file;
    } cases[] = {
        {"asp", 1, "a\xfd" "b\nx\\\\y\xfd" "c\\r\\nd\\\xfd\n\xfdplain\n" + big + "\xfd"},
        {"jsp", 2, "a\xfd" "b\nx\\y\xfd" "c\xfc\xfc" "d\xfd\n\xfdplain\n" + big + "\xfd"},
    };
    for (const KindCase& c : cases) {
        SCOPED_TRACE(c.id);
        ctx()->data.sync.scriptKind = c.kind;
        std::string error;
        EXPECT_EQ(SyncQueryToFile(ctx(), "tmpfile", "select a, b from q order by rowid", 253, &error), 3);
        EXPECT_EQ(ReadBundle("tmpfile"), c.file);
    }
    std::string error;
    EXPECT_EQ(SyncQueryToFile(ctx(), "tmpfile", "select * from missing", 253, &error), -1);
    EXPECT_NE(error.find("no such table"), std::string::npos);
    EXPECT_EQ(SyncQueryToFile(ctx(), "tmpfile", "select * from q where 0", 253, &error), 0);
}

}  // namespace
