// A synchronisation killed (SIGKILL) at random moments: afterwards the bundle passes its check, the
// database its integrity check, every file is its old or its new version, the table holds all of
// its rows or none, and the next synchronisation completes without fetching again what had
// already arrived whole.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <string>
#include <thread>

#include "storage/bundle_builder.h"
#include "sync_fixture.h"

namespace {

constexpr int kKills = 100;
constexpr int kRows = 3000;

std::string NewContent(int i) { return std::string(60000 + 7000 * i, (char)('a' + i)) + "end"; }

std::string TableData()
{
    std::string s;
    for (int i = 0; i < kRows; i++) s += std::to_string(i) + "\tvalue " + std::to_string(i) + "\n";
    return s;
}

std::string Replies()
{
    std::string json = R"([
  {"match": "A=L&", "body": "Login Success\r\n"},
  {"match": "?A=M ", "body": ""},
  {"match": "A=FL", "file_list": [["big1.txt", 11], ["big2.txt", 12], ["big3.txt", 13], ["rows", "1"]]},
  {"match": "A=DS&D=rows ", "body": "LDBE:create table if not exists rows (id int, v text)\r\nLDBE:delete from rows\r\nLDBE:copy rows from 'sync.tmp'\r\nLDBE:delete from lsyncTlist where tblname = 'rows'\r\nLDBE:insert into lsyncTlist values ('rows', '1')\r\n"},
  {"match": "A=DN&D=rows ", "body": )" + JsonBytes(TableData()) + R"(},
  {"match": "?A=LO ", "body": ""})";
    for (int i = 1; i <= 3; i++)
        json += ",\n  {\"match\": \"A=DN&D=big" + std::to_string(i) + ".txt \", \"body_file\": \"big" + std::to_string(i) +
                ".bin\"}";
    return json + "]";
}

class SyncKillTest : public SyncTest {
protected:
    void Fresh()
    {
        OpenApp({{"big1.txt", "old 1"}, {"big2.txt", "old 2"}, {"big3.txt", "old 3"}, {"keep.txt", "keep"}},
                {{"big1.txt", 1}, {"big2.txt", 1}, {"big3.txt", 1}});
    }
    // The version of file i: 0 old, 1 new (and stamped or not), -1 neither.
    int Version(int i, uint32_t* stamp)
    {
        std::string name = "big" + std::to_string(i) + ".txt";
        std::string content = ReadBundle(name.c_str());
        *stamp = BundleFileRevision(ctx(), name.c_str());
        if (content == "old " + std::to_string(i) && *stamp == 1) return 0;
        if (content == NewContent(i) && (*stamp == 1 || *stamp == (uint32_t)(10 + i))) return 1;
        return -1;
    }
};

TEST_F(SyncKillTest, KilledAtAnyMomentLeavesEverythingWholeAndTheNextSyncCompletes)
{
    Start({}, Replies());
    for (int i = 1; i <= 3; i++)
        WriteHost(dir_ + "/big" + std::to_string(i) + ".bin",
                  i == 2 ? CompressedForm("big2.txt", NewContent(i)) : NewContent(i));
    // How long a whole synchronisation takes here: the kills land within it.
    Fresh();
    auto started = std::chrono::steady_clock::now();
    ASSERT_EQ(SyncRun(ctx(), 0), 1);
    int64_t span = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started).count();
    std::mt19937 rng(20261218);
    int killedMidway = 0;
    for (int k = 0; k < kKills; k++) {
        SCOPED_TRACE("kill " + std::to_string(k));
        Fresh();
        CloseApp();
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            Attach();
            SyncRun(ctx(), 0);
            CloseApp();
            _exit(0);
        }
        std::this_thread::sleep_for(std::chrono::microseconds(rng() % (uint64_t)(span * 5 / 4 + 1)));
        kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);
        killedMidway += WIFSIGNALED(status);

        std::vector<std::string> problems, leftovers;
        EXPECT_EQ(CheckBundle(dir_ + "/app.zad", problems, &leftovers), 1) << (problems.empty() ? "" : problems[0]);
        Attach();
        EXPECT_EQ(Rows("pragma integrity_check"), "ok\n");
        uint32_t stamps[4] = {};
        int versions[4] = {};
        for (int i = 1; i <= 3; i++) {
            versions[i] = Version(i, &stamps[i]);
            EXPECT_NE(versions[i], -1) << "big" << i;
        }
        EXPECT_EQ(ReadBundle("keep.txt"), "keep");
        std::string rows = Rows("select count(*) from rows");
        EXPECT_TRUE(rows.rfind("ERR", 0) == 0 || rows == "0\n" || rows == std::to_string(kRows) + "\n") << rows;

        size_t stampedBefore = 0;
        for (int i = 1; i <= 3; i++) stampedBefore += stamps[i] == (uint32_t)(10 + i);
        int tableListed = Rows("select count(*) from lsyncTlist") == "1\n";
        size_t before = RequestsWith("A=DN&D=big").size();
        // Nothing left to fetch when the killed run had completed: "No New Updates." (2).
        EXPECT_EQ(SyncRun(ctx(), 0), stampedBefore == 3 && tableListed ? 2 : 1);
        for (int i = 1; i <= 3; i++) {
            uint32_t stamp = 0;
            EXPECT_EQ(Version(i, &stamp), 1);
            EXPECT_EQ(stamp, (uint32_t)(10 + i));
        }
        EXPECT_EQ(Rows("select count(*) from rows"), std::to_string(kRows) + "\n");
        // Resume: files that had arrived whole and stamped are not fetched again.
        size_t fetched = RequestsWith("A=DN&D=big").size() - before;
        EXPECT_EQ(fetched, 3 - stampedBefore);
    }
    EXPECT_GT(killedMidway, kKills / 2);
}

}  // namespace
