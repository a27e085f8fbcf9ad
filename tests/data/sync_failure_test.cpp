// Failure injection at every exchange of a synchronisation: a reply dropped before its end, a
// Content-Length that claims more than comes, 404, 500 and a server that never answers. Whatever
// fails, the files keep their content and stamps, no command of a damaged reply runs, and rows
// leave the database only after the server took them.
#include <string>
#include <vector>

#include "storage/bundle_builder.h"
#include "sync_fixture.h"

namespace {

struct Step {
    const char* match;
    std::string body;
};

std::vector<Step> NormalSteps()
{
    return {
        {"A=L&", "Login Success\r\nLLBC:setuserid:77\r\n"},
        // The last line, cut by 15 bytes, would read "delete from keepers".
        {"?A=M ", "LDBC:orders:select id, note from orders\r\nLDBE:o2:delete from orders\r\n"
                  "LDBE:d1:delete from keepers where id=12345"},
        {"lupld.asp", "LDBE:insert into acks values ('orders')\r\n"},
        {"A=FL", "new.txt;42;comp.txt;43;items;5;"},
        {"A=DN&D=new.txt ", "fresh text that is long enough to be cut somewhere in its middle\n"},
        {"A=DN&D=comp.txt ", CompressedForm("comp.txt", std::string(3000, 'c') + "end")},
        {"A=DN&D=items ", "1\tone\n2\ttwo\n3\tthree\n4\tfour\n"},
        {"A=DS&D=items ", "LDBE:create table if not exists items (id int, v text)\r\nLDBE:copy items from 'sync.tmp'\r\n"},
        {"?A=LO ", ""},
    };
}

struct FaultCase {
    const char* id;
    const char* step;    // match of the step that fails
    const char* fault;   // JSON fields added to that step's reply
    const char* message; // message shown, "" none
    int ordersLeft;      // rows of "orders" afterwards: 2 unless the upload went through
    int filesDone;       // files of the list downloaded before the failing step (in list order)
};

const char kCut[] = R"("cut": -15)";
const char kLonger[] = R"("length": 100000)";
const char k404[] = R"("status": "404 Not Found")";
const char k500[] = R"("status": "500 Internal Server Error")";
const char kStall[] = R"("stall": "forever")";

std::vector<FaultCase> Cases()
{
    struct StepFaults {
        const char* id;
        const char* step;
        const char* message;
        int ordersLeft;
        int filesDone;
    };
    const StepFaults steps[] = {
        {"logon", "A=L&", "Unable to connect to server", 2, 0},
        {"changes", "?A=M ", "Error uploading data", 2, 0},
        {"upload", "lupld.asp", "Error uploading data", 2, 0},
        {"filelist", "A=FL", "", 0, 0},
        {"file", "A=DN&D=new.txt ", "", 0, 0},
        {"compressed", "A=DN&D=comp.txt ", "", 0, 1},
        {"table", "A=DN&D=items ", "", 0, 2},
        {"schema", "A=DS&D=items ", "", 0, 2},
    };
    const std::pair<const char*, const char*> faults[] = {
        {"cut", kCut}, {"longer", kLonger}, {"404", k404}, {"500", k500}, {"stall", kStall}};
    static std::vector<std::string> ids;
    ids.clear();
    ids.reserve(64);
    std::vector<FaultCase> cases;
    for (const StepFaults& s : steps)
        for (const auto& f : faults) {
            ids.push_back(std::string(s.id) + "-" + f.first);
            cases.push_back({ids.back().c_str(), s.step, f.second, s.message, s.ordersLeft, s.filesDone});
        }
    return cases;
}

// Every case talks to the one server under a base path of its own ("/<id>/").
std::string Replies(const std::vector<FaultCase>& cases)
{
    std::string json = "[";
    for (const FaultCase& c : cases)
        for (const Step& s : NormalSteps()) {
            if (json.size() > 1) json += ",\n";
            json += std::string("{\"match_all\": [\"/") + c.id + "/\", \"" + s.match + "\"], \"body\": " + JsonBytes(s.body);
            if (std::string(s.match) == c.step) json += std::string(", ") + c.fault;
            json += "}";
        }
    return json + "]";
}

class SyncFailureTest : public SyncTest {};

TEST_F(SyncFailureTest, EveryFaultAtEveryStepLeavesFilesStampsAndRowsAsTheyWere)
{
    const std::vector<FaultCase> cases = Cases();
    Start({}, Replies(cases));
    for (const FaultCase& c : cases) {
        SCOPED_TRACE(c.id);
        OpenApp({{"new.txt", "old new"}, {"comp.txt", "old comp"}}, {{"new.txt", 3}, {"comp.txt", 4}}, c.id);
        HttpSetRequestTimeout(ctx(), 600);
        Exec("create table orders (id int, note text)");
        Exec("insert into orders values (1, 'a'), (2, 'b')");
        Exec("create table keepers (id int)");
        Exec("insert into keepers values (1), (12345)");
        Exec("create table acks (what text)");
        Exec("create table items (id int, v text)");
        Exec("insert into items values (9, 'keep')");

        EXPECT_EQ(SyncRun(ctx(), 0), 0);

        // Files before the failing step are new and stamped, the others old with their old stamps.
        EXPECT_EQ(ReadBundle("new.txt"), c.filesDone >= 1 ? NormalSteps()[4].body : "old new");
        EXPECT_EQ(BundleFileRevision(ctx(), "new.txt"), c.filesDone >= 1 ? 42u : 3u);
        EXPECT_EQ(ReadBundle("comp.txt"), c.filesDone >= 2 ? std::string(3000, 'c') + "end" : "old comp");
        EXPECT_EQ(BundleFileRevision(ctx(), "comp.txt"), c.filesDone >= 2 ? 43u : 4u);
        EXPECT_EQ(Rows("select id, v from items"), "9|keep\n");
        EXPECT_EQ(Rows("select count(*) from orders"), std::to_string(c.ordersLeft) + "\n");
        // A damaged reply runs none of its commands: the cut delete never runs as a wider one.
        EXPECT_EQ(Rows("select count(*) from keepers"), c.ordersLeft == 2 ? "2\n" : "1\n");
        std::vector<std::string> messages;
        if (c.message[0]) messages.push_back(c.message);
        EXPECT_EQ(recorded_.messages, messages);
        EXPECT_EQ(ctx()->data.sync.running, 0);
        EXPECT_EQ(ctx()->data.http.currentSlot, 0);
    }
}

}  // namespace

namespace {

// A bundle whose directory is full: the new file's download fails, the sync reports it and the
// program goes on; files already there are still replaced.
TEST_F(SyncTest, FullBundleDirectoryFailsTheDownloadOnly)
{
    Start({}, R"([
  {"match": "A=L&", "body": "Login Success"},
  {"match": "?A=M ", "body": ""},
  {"match": "A=FL", "body": "a.txt;5;brand-new.txt;6;"},
  {"match": "A=DN&D=a.txt ", "body": "new a"},
  {"match": "A=DN&D=brand-new.txt ", "body": "new file"}
])");
    CloseApp();
    std::filesystem::remove(dir_ + "/app.zad");
    std::string error;
    ASSERT_EQ(CreateEmptyBundle(dir_ + "/app.zad", 4, 54, error), 1) << error;
    AppContext* tool = CreateAppContext();
    ASSERT_EQ(OpenBundleForTool(tool, dir_ + "/app.zad", error), 1) << error;
    ASSERT_EQ(AddContents(tool, {{"a.txt", "old a"}, {"sync.tmp", ""}, {"c.txt", "c"}}, error), 1) << error;
    CloseBundle(tool);
    delete tool;
    Attach();
    EXPECT_EQ(SyncRun(ctx(), 0), 0);
    EXPECT_EQ(ReadBundle("a.txt"), "new a");
    EXPECT_EQ(ReadBundle("brand-new.txt"), "<missing>");
    EXPECT_EQ(ctx()->bundle.faultHandler, nullptr);
    EXPECT_NE(std::string(ctx()->data.sync.progress.log).find("RecvFile Failed."), std::string::npos);
}

}  // namespace
