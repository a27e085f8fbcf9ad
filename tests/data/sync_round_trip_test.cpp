// A whole synchronisation against the stand-in server: logon with its commands, upload of changed
// rows, file list, downloads plain and compressed, schema and table data in the copy format,
// deferred commands and logoff; then what the client sent and what it stored.
#include <string>

#include "data/sync_commands.h"
#include "sync_fixture.h"

namespace {

const char kItemsData[] = "1\tplain\n2\t\\N\n3\tback\\\\slash\n4\tcr\\rlf\\n\n5\tsep\xfd" "253\n";

std::string CompText()
{
    std::string s;
    for (int i = 0; s.size() < 5000; i++) s += "line " + std::to_string(i % 37) + " of the compressed file\n";
    return s;
}

std::string RoundTripReplies()
{
    return R"([
  {"match": "A=L&", "headers": ["Set-Cookie: SID=7; path=/"],
   "body": "Login Success\r\nLLBC:setuserid:77\r\nLQSC:LDBE:insert into acks values ('deferred')\r\n"},
  {"match": "?A=M ", "body": "LDBC:orders:select id, note from orders order by id\r\nLDBE:o2:delete from orders\r\n"},
  {"match": "lupld.asp", "body": "LDBE:insert into acks values ('orders')\r\n"},
  {"match": "A=FL", "body": "new.txt;42;comp.txt;43;items;5;"},
  {"match": "A=DN&D=new.txt ", "body": "fresh text\n"},
  {"match": "A=DN&D=comp.txt ", "body_file": "comp.bin"},
  {"match": "A=DN&D=items ", "body": )" + JsonBytes(kItemsData) + R"(},
  {"match": "A=DS&D=items ", "body": "LDBE:create table items (id int, v text)\r\nLDBE:copy items from 'sync.tmp'\r\nLDBE:insert into lsyncTlist values ('items','5')\r\n"},
  {"match": "?A=LO ", "body": ""}
])";
}

TEST_F(SyncTest, FullRoundTripMovesFilesRowsAndTables)
{
    Start({{"a.txt", "old a"}, {"comp.txt", "old comp"}}, RoundTripReplies(), {{"a.txt", 3000000007u}});
    // The server reads the compressed body from next to its replies file when it is asked.
    WriteHost(dir_ + "/comp.bin", CompressedForm("comp.txt", CompText()));
    CopyText(ctx()->runtime.deviceType, sizeof ctx()->runtime.deviceType, "LIN");
    CopyText(ctx()->script.osSettings.deviceInfo, sizeof ctx()->script.osSettings.deviceInfo, "scanner & pad=2");
    Exec("create table orders (id int, note text)");
    Exec("create table acks (what text)");
    Exec("insert into orders values (1, 'plain'), (2, NULL), (3, 'back\\slash'), (4, 'cr' || char(13) || 'lf' || char(10)), "
         "(5, 'x' || cast(x'fd' as text) || 'y')");

    EXPECT_EQ(SyncRun(ctx(), 0), 1);

    // Logon: escaped user and password, the fixed fields, the cookie sent back afterwards.
    auto logon = RequestsWith("A=L&");
    ASSERT_EQ(logon.size(), 1u);
    EXPECT_EQ(BodyOf(logon[0]), "U=demo+user&P=p%43w%26d&A=L&D=LIN&LV=3.6&BV=0107&DB=SQLITE&D4S=scanner+%26+pad%3D2");
    auto fileList = RequestsWith("A=FL");
    ASSERT_EQ(fileList.size(), 1u);
    EXPECT_NE(fileList[0].find("Cookie: SID=7\r\n"), std::string::npos);
    // Stamps go out unsigned.
    EXPECT_NE(BodyOf(fileList[0]).find("A=FL&D=3000000007,a.txt%0D%0A"), std::string::npos) << BodyOf(fileList[0]);
    EXPECT_EQ(recorded_.userIds, std::vector<std::string>{"77"});
    EXPECT_TRUE(recorded_.messages.empty());

    // Upload of changed rows: names line, then one line per row, values escaped.
    auto uploads = RequestsWith("lupld.asp");
    ASSERT_EQ(uploads.size(), 1u);
    std::string expected = "id\xfdnote\n1\xfdplain\n2\xfd\n3\xfd" "back\\\\slash\n4\xfd" "cr\\rlf\\n\n5\xfdx\\\xfdy";
    EXPECT_NE(uploads[0].find("filename=\"orders\""), std::string::npos);
    EXPECT_NE(uploads[0].find("Content-Type: text/plain\r\n\r\n" + expected + "\r\n---"), std::string::npos) << uploads[0];
    EXPECT_EQ(Rows("select count(*) from orders"), "0\n");
    EXPECT_EQ(Rows("select what from acks order by rowid"), "orders\ndeferred\n");

    // Files: replaced and stamped; the compressed one decoded.
    EXPECT_EQ(ReadBundle("new.txt"), "fresh text\n");
    EXPECT_EQ(BundleFileRevision(ctx(), "new.txt"), 42u);
    EXPECT_EQ(ReadBundle("comp.txt"), CompText());
    EXPECT_EQ(BundleFileRevision(ctx(), "comp.txt"), 43u);
    EXPECT_EQ(ReadBundle("a.txt"), "old a");

    // Table data in the copy format: NULL, backslash, CR/LF and byte 253 arrive as they were.
    EXPECT_EQ(Rows("select id, ifnull(v, '<null>') from items order by id"),
              "1|plain\n2|<null>\n3|back\\slash\n4|cr\rlf\n\n5|sep\xfd" "253\n");
    EXPECT_EQ(Rows("select tblname, lastupdate from lsyncTlist"), "items|5\n");
    EXPECT_EQ(RequestsWith("?A=LO ").size(), 1u);
    EXPECT_EQ(ctx()->data.sync.progress.stage, kSyncStageComplete);
    // A sync started while one runs (from a script the sync runs) returns 0 at once.
    ctx()->data.sync.running = 1;
    size_t requests = server_->Requests().size();
    EXPECT_EQ(SyncRun(ctx(), 0), 0);
    EXPECT_EQ(server_->Requests().size(), requests);
    ctx()->data.sync.running = 0;
}

}  // namespace
