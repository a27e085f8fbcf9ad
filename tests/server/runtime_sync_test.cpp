// The runtime's own synchronisation (SyncRun on a bundle and its database) against a lumo-server
// process, on both stores: the first sync of an empty device, an incremental one, rows sent again
// after their acknowledgement was lost (stored once), and a device killed at moments within a
// sync and synced again (nothing lost, nothing doubled on either side).
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "data/app_database.h"
#include "data/database.h"
#include "data/http_client.h"
#include "data/sync_engine.h"
#include "data/sync_query.h"
#include "server_fixture.h"
#include "storage/bundle_store.h"
#include "support/device_rows.h"
#include "support/bundle_fixture.h"
#include "support/test_context.h"

namespace {

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class RuntimeSyncTest : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override
    {
        std::string name = std::string("rtsync_") + ::testing::UnitTest::GetInstance()->current_test_info()->name();
        for (char& c : name) {
            if (c == '/') c = '_';
        }
        if (std::string(GetParam()) == "postgres") {
            std::string database;
            for (char c : name) database += (char)tolower((unsigned char)c);
            address_ = PostgresAddress(database.substr(0, 60));
            if (address_.empty()) GTEST_SKIP() << "PostgreSQL is not installed";
        }
        folder_ = MakeScratchDir(name);
        if (address_.empty()) address_ = SqliteAddress(folder_);
        WriteTestApplication(folder_ + "/app");
        ServerSettings settings;
        settings.kdfMemory = 8 << 20;
        settings.kdfOps = 1;
        std::string message;
        int64_t rows = 0;
        ASSERT_TRUE(StoreOpen(&store_, address_) && StoreCreateSchema(&store_)) << store_.error;
        ASSERT_TRUE(SetUserPassword(&store_, settings, "shop", "anna", "s3cret+&=?", &message)) << message;
        ASSERT_TRUE(PublishApplication(&store_, settings, "shop", folder_ + "/app", &message)) << message;
        ASSERT_TRUE(ImportTableData(&store_, "shop", "products", "tea\tGreen tea\ncof\tCoffee beans\n", "", &rows, &message))
            << message;
        StartServer();
        ASSERT_GT(port_, 0) << "lumo-server did not start";

        device_ = folder_ + "/device";
        std::filesystem::create_directories(device_);
        oldDir_ = std::filesystem::current_path();
        std::filesystem::current_path(device_);   // table data lands in "sync.tmp" here
        ASSERT_TRUE(MakeFixtureBundle({{"home.frm", "<TITLE VALUE='Old'>\n"}}, device_ + "/app.zad"));
        Attach();
        // The application's own table, made by its first page before anything is synced: the
        // server's upload query reads it from the first sync on.
        Exec("create table orders (id varchar(20), customer varchar(60), qty int, owner varchar(20), sent int, "
             "primary key (id))");
    }

    void TearDown() override
    {
        CloseApp();
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            int status = 0;
            waitpid(pid_, &status, 0);
        }
        if (readEnd_) fclose(readEnd_);
        StoreClose(&store_);
        if (!oldDir_.empty()) std::filesystem::current_path(oldDir_);
    }

    // The server as its own process on a free port, which it announces as "PORT n".
    void StartServer()
    {
        int out[2];
        ASSERT_EQ(pipe(out), 0);
        pid_ = fork();
        ASSERT_GE(pid_, 0);
        if (pid_ == 0) {
            dup2(out[1], 1);
            close(out[0]);
            close(out[1]);
            execl(LUMO_SERVER_BINARY, "lumo-server", "serve", "--store", address_.c_str(), "--port", "0", "--threads", "4",
                  "--quiet", (char*)nullptr);
            _exit(127);
        }
        close(out[1]);
        FILE* announced = fdopen(out[0], "r");
        char line[256] = "";
        while (fgets(line, sizeof line, announced)) {
            if (sscanf(line, "PORT %d", &port_) == 1) break;
        }
        // The rest of the output is not read: the reading end stays open until the test ends.
        readEnd_ = announced;
    }

    void Attach()
    {
        CloseApp();
        ctx_ = CreateTestContext();
        ASSERT_EQ(OpenBundle(ctx(), (device_ + "/app.zad").c_str(), 200), 1);
        BootstrapDatabase(ctx(), (device_ + "/app.zad").c_str());
        HttpSetTimeout(ctx(), 5000);
        HttpConfigure(ctx(), "127.0.0.1", "", "shop", 0, port_);
        SyncHooks& h = ctx()->data.sync.hooks;
        h.loggedOn = [](AppContext*) { return 1; };
        h.credentials = [](AppContext*, char* user, int userCapacity, char* password, int passwordCapacity) {
            snprintf(user, (size_t)userCapacity, "%s", "anna");
            snprintf(password, (size_t)passwordCapacity, "%s", "s3cret+&=?");
        };
        h.message = [](AppContext*, const char* text) { fprintf(stderr, "sync message: %s\n", text); };
        h.storeUserId = [](AppContext*, const char*) { return 1; };
    }

    void CloseApp()
    {
        if (ctx_) {
            CloseAppDatabase(ctx());
            CloseBundle(ctx());
        }
        ctx_.reset();
    }

    AppContext* ctx() { return ctx_.get(); }

    std::string ReadBundle(const char* name)
    {
        int h = OpenBundleFile(ctx(), name, kBundleOpenRead);
        if (h < 0) return "<missing>";
        std::string s((size_t)BundleFileSize(ctx(), h), '\0');
        if (!s.empty()) ReadBundleFile(ctx(), h, s.data(), (int)s.size());
        CloseBundleFile(ctx(), h);
        return s;
    }

    void Exec(const std::string& sql)
    {
        char error[256] = "";
        ASSERT_EQ(DbExecute(ctx()->data.databaseWorkspace, 0, 0, sql.c_str(), error, sizeof error), 1) << sql << ": " << error;
    }

    // Rows of a device query: values joined by "|", rows ended by "\n".
    std::string Rows(const std::string& sql) { return DeviceRows(ctx(), sql); }

    // The server's orders whose keys a run gave the prefix "r<run>-" (keys compare as bytes).
    int64_t StoredOrdersOfRun(int run)
    {
        std::string prefix = "r" + std::to_string(run);
        return atoll(StoreValue(&store_, "SELECT COUNT(*) FROM app_rows WHERE tbl = 'orders' AND rkey >= $1 AND rkey < $2",
                                {StoreBlob(prefix + "-"), StoreBlob(prefix + ".")}, "-1")
                         .c_str());
    }

    std::string address_, folder_, device_;
    std::filesystem::path oldDir_;
    Store store_;
    pid_t pid_ = -1;
    int port_ = 0;
    FILE* readEnd_ = nullptr;
    TestContext ctx_;
};

TEST_P(RuntimeSyncTest, FirstSyncOfAnEmptyDeviceThenOnlyWhatChanged)
{
    ASSERT_EQ(SyncRun(ctx(), 0), 1);
    EXPECT_EQ(ReadBundle("home.frm"), "<TITLE VALUE='Home'>\n  Welcome\n");
    EXPECT_EQ(ReadBundle("big.htm"), ReadFile(folder_ + "/app/files/big.htm"));
    EXPECT_EQ(Rows("select code, name from products order by code"), "cof|Coffee beans\ntea|Green tea\n");
    EXPECT_EQ(Rows("select count(*) from orders"), "0\n");
    EXPECT_EQ(Rows("select lower(tblname) from lsyncTlist order by 1"), "orders\nproducts\n");
    EXPECT_EQ(StoreValue(&store_, "SELECT syncs FROM devices WHERE username = 'anna'", {}), "1");

    // Nothing changed on the server: "No New Updates.".
    EXPECT_EQ(SyncRun(ctx(), 0), 2);

    // A new product and a changed page: both arrive, nothing else is lost.
    int64_t rows = 0;
    std::string message;
    ASSERT_TRUE(ImportTableData(&store_, "shop", "products", "coc\tCocoa\n", "", &rows, &message)) << message;
    std::ofstream(folder_ + "/app/files/home.frm") << "<TITLE VALUE='Home'>\n  Welcome back\n";
    ASSERT_TRUE(PublishApplication(&store_, ServerSettings{}, "shop", folder_ + "/app", &message)) << message;
    uint32_t bigStamp = BundleFileRevision(ctx(), "big.htm");
    ASSERT_EQ(SyncRun(ctx(), 0), 1);
    EXPECT_EQ(ReadBundle("home.frm"), "<TITLE VALUE='Home'>\n  Welcome back\n");
    EXPECT_EQ(BundleFileRevision(ctx(), "big.htm"), bigStamp);
    EXPECT_EQ(Rows("select code, name from products order by code"), "coc|Cocoa\ncof|Coffee beans\ntea|Green tea\n");

    // The device reopened (the runtime started again) still has it all and nothing new to fetch.
    Attach();
    EXPECT_EQ(SyncRun(ctx(), 0), 2);
    EXPECT_EQ(Rows("select count(*) from products"), "3\n");
}

TEST_P(RuntimeSyncTest, RowsSentAgainAfterALostAcknowledgementAreStoredOnce)
{
    ASSERT_EQ(SyncRun(ctx(), 0), 1);
    Exec("insert into orders (id, customer, qty, sent) values ('a-1', 'Smith \\ Sons', 2, 0), ('a-2', 'Jones', 5, 0)");
    ASSERT_EQ(SyncRun(ctx(), 0), 1);
    EXPECT_EQ(CountRows(&store_, "app_rows WHERE tbl = 'orders'"), 2);
    EXPECT_EQ(Rows("select count(*) from orders where sent = 0"), "0\n");
    std::string mark = StoreValue(&store_, "SELECT seq FROM app_seq WHERE app = 'shop'", {});

    // The acknowledgement never reached the device: its rows are still marked unsent, so the
    // next sync sends them again. The server keeps one copy and records no new change.
    Exec("update orders set sent = 0");
    ASSERT_GE(SyncRun(ctx(), 0), 1);
    EXPECT_EQ(CountRows(&store_, "app_rows WHERE tbl = 'orders'"), 2);
    EXPECT_EQ(CountRows(&store_, "app_rows WHERE tbl = 'orders' AND seq > " + mark), 0);
    EXPECT_EQ(Rows("select count(*) from orders where sent = 0"), "0\n");
    EXPECT_EQ(Rows("select id, customer, qty from orders order by id"), "a-1|Smith \\ Sons|2\na-2|Jones|5\n");
}

TEST_P(RuntimeSyncTest, ADeviceKilledWithinASyncLosesAndDoublesNothing)
{
    constexpr int kKills = 8;
    constexpr int kOrders = 20;
    ASSERT_EQ(SyncRun(ctx(), 0), 1);
    std::string values;
    for (int i = 0; i < kOrders; i++) {
        values += std::string(i ? ", " : "") + "('o-" + std::to_string(i) + "', 'customer " + std::to_string(i) + "', " +
                  std::to_string(i + 1) + ", 0)";
    }
    Exec("insert into orders (id, customer, qty, sent) values " + values);
    CloseApp();
    // The device as it stands before the sync, restored before each run.
    for (const char* name : {"app.zad", "app.zad.db"})
        std::filesystem::copy_file(device_ + "/" + name, folder_ + "/" + name + ".saved");
    auto restore = [&](int run) {
        for (const char* name : {"app.zad", "app.zad.db"})
            std::filesystem::copy_file(folder_ + "/" + name + ".saved", device_ + "/" + name,
                                       std::filesystem::copy_options::overwrite_existing);
        Attach();
        // Each run's orders carry their own keys.
        Exec("update orders set id = 'r" + std::to_string(run) + "-' || id where sent = 0");
        int64_t rows = 0;
        std::string message;
        // And each run has a new product to fetch.
        ASSERT_TRUE(ImportTableData(&store_, "shop", "products", "p" + std::to_string(run) + "\tProduct\n", "", &rows, &message));
        CloseApp();
    };

    // How long a device takes to open and synchronise, as each child does: the kills land within it.
    restore(0);
    auto started = std::chrono::steady_clock::now();
    Attach();
    ASSERT_EQ(SyncRun(ctx(), 0), 1);
    int64_t span = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started).count();
    EXPECT_EQ(StoredOrdersOfRun(0), kOrders);
    CloseApp();

    int killedMidway = 0;
    for (int run = 1; run <= kKills; run++) {
        SCOPED_TRACE("run " + std::to_string(run));
        restore(run);
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            Attach();
            SyncRun(ctx(), 0);
            _exit(0);
        }
        std::this_thread::sleep_for(std::chrono::microseconds(span * run / (kKills + 1)));
        kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);
        killedMidway += WIFSIGNALED(status);

        Attach();
        EXPECT_EQ(Rows("pragma integrity_check"), "ok\n");
        ASSERT_GE(SyncRun(ctx(), 0), 1);
        std::string prefix = "r" + std::to_string(run) + "-";
        // The device: every order still there, once, and acknowledged.
        EXPECT_EQ(Rows("select count(*), count(distinct id) from orders where id like '" + prefix + "%'"),
                  std::to_string(kOrders) + "|" + std::to_string(kOrders) + "\n");
        EXPECT_EQ(Rows("select count(*) from orders where sent = 0"), "0\n");
        EXPECT_EQ(Rows("select count(*) from products where code = 'p" + std::to_string(run) + "'"), "1\n");
        EXPECT_EQ(Rows("select count(*) from products"), std::to_string(2 + run + 1) + "\n");
        // The server: each order stored once.
        EXPECT_EQ(StoredOrdersOfRun(run), kOrders);
        CloseApp();
    }
    EXPECT_EQ(CountRows(&store_, "app_rows WHERE tbl = 'orders'"), kOrders * (kKills + 1));
    EXPECT_GT(killedMidway, kKills / 2);
}

INSTANTIATE_TEST_SUITE_P(Stores, RuntimeSyncTest, ::testing::Values("sqlite", "postgres"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

}  // namespace
