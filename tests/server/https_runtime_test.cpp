// The runtime against the reference server over HTTPS. The server's certificate comes from a test
// authority made at run time and "config.ini" names the authority's file: the page loader fetches
// a server page and a whole synchronisation runs (tables and files down, a local order up). An
// authority that did not sign the certificate, or none besides the system's, is refused with its
// text on the page and in the client, the synchronisation reports it, and no request reaches the
// server.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "data/app_database.h"
#include "data/database.h"
#include "data/http_client.h"
#include "data/sync_engine.h"
#include "data/sync_query.h"
#include "forms/config_file.h"
#include "forms/page_loader_fixture.h"
#include "forms/sync_progress.h"
#include "server_fixture.h"
#include "support/device_rows.h"
#include "support/tls_loopback.h"

namespace {

constexpr char kUnknownAuthority[] = "TLS: the server's certificate comes from an unknown authority.";

std::vector<std::string>& Messages()
{
    static std::vector<std::string> messages;
    return messages;
}

class HttpsRuntimeTest : public NavigationTest {
protected:
    void SetUp() override
    {
        std::string name = std::string("https_runtime_") + ::testing::UnitTest::GetInstance()->current_test_info()->name();
        certs_ = MakeScratchDir(name + "_certs");
        ASSERT_TRUE(MakeTestCertificates(certs_));
        // A second authority of the same name that signed nothing the server holds.
        strangers_ = MakeScratchDir(name + "_strangers");
        ASSERT_TRUE(MakeTestCertificates(strangers_));
        server_ = std::make_unique<TestServer>(name + "_server", "", certs_ + "/good.pem", certs_ + "/good.key");
        ASSERT_TRUE(server_->started);
        Open((name + "_device").c_str(), {{"start.htm", "Local start"}});
        oldDir_ = std::filesystem::current_path();
        std::filesystem::current_path(dir);   // table data travels through "sync.tmp" here
        BootstrapDatabase(ctx, (dir + "/app.zad").c_str());
        InstallSyncHooks(ctx);
        Messages().clear();
        ctx->data.sync.hooks.message = [](AppContext*, const char* text) { Messages().push_back(text); };
        HttpSetTimeout(ctx, 5000);
    }

    void TearDown() override
    {
        if (ctx) {
            CloseAppDatabase(ctx);
            CloseBundle(ctx);
        }
        if (!oldDir_.empty()) std::filesystem::current_path(oldDir_);
        server_.reset();
    }

    // Writes "config.ini" as the configuration page saves it, with the server's https address and
    // the CA entry (none when caFile is empty), and reads it as the runtime does at start-up.
    void Configure(const std::string& caFile)
    {
        std::string password = "s3cret+&=?";
        ASSERT_TRUE(PasswordScrambleIsSafe(ctx, password.c_str()));
        ScramblePassword(ctx, password.data(), (int)password.size());
        std::string port = std::to_string(server_->Port());
        std::string text = "?A?UID=anna&PWD=" + password + "&USRID=&IP=https://localhost:" + port + "&Port=" + port +
                           "&BP=shop&UP=&PI=&HN=&LOG=&";
        if (!caFile.empty()) text += "CA=" + caFile + "&";
        ASSERT_EQ(WriteBundleText(ctx, "config.ini", text.c_str(), (int)text.size()), 1);
        ASSERT_EQ(ReadConfiguration(ctx, nullptr, 0, 1), 1);
        ASSERT_EQ(ctx->data.http.useTls, 1);
        LogOn();
    }

    // The rows of a local query: values separated by "|", rows ended by "\n".
    std::string Rows(const std::string& sql) { return DeviceRows(ctx, sql); }

    void Exec(const std::string& sql)
    {
        char error[256] = "";
        ASSERT_EQ(DbExecute(ctx->data.databaseWorkspace, 0, 0, sql.c_str(), error, sizeof error), 1) << sql << ": " << error;
    }

    std::string BundleText(const char* name)
    {
        std::string text;
        return ReadBundleText(ctx, name, &text) ? text : "<missing>";
    }

    std::string ServerLog()
    {
        std::ifstream in(server_->logFile, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }

    std::string certs_, strangers_;
    std::unique_ptr<TestServer> server_;
    std::filesystem::path oldDir_;
};

TEST_F(HttpsRuntimeTest, TheConfiguredAuthorityCarriesPagesAndAWholeSync)
{
    Configure(certs_ + "/ca.pem");

    // A server page through the page loader.
    ASSERT_EQ(LoadPage(ctx, "news.htm"), 1);
    EXPECT_EQ(Text(), "  Tea is back.");
    EXPECT_STREQ(ctx->data.http.failureText, "");

    // First synchronisation: files and both tables come down. The server asks every device for its
    // changed orders before anything else, so the order table is there as the application makes it.
    Exec("create table orders (id varchar(20), customer varchar(60), qty int, owner varchar(20), sent int, primary key (id))");
    EXPECT_EQ(SyncRun(ctx, 1), 1);
    EXPECT_EQ(Messages(), std::vector<std::string>{});
    EXPECT_EQ(BundleText("home.frm"), "<TITLE VALUE='Home'>\n  Welcome\n");
    EXPECT_NE(BundleText("big.htm").find("line 6 of a long page"), std::string::npos);
    EXPECT_EQ(Rows("select code, name from products order by code"), "cof|Coffee beans\ntea|Green tea\n");
    EXPECT_EQ(Rows("select count(*) from orders"), "0\n");

    // An order made on the device goes up on the next synchronisation and is acknowledged.
    Exec("insert into orders (id, customer, qty, sent) values ('h-1', 'Ada', 3, 0)");
    EXPECT_GE(SyncRun(ctx, 0), 1);
    EXPECT_EQ(Messages(), std::vector<std::string>{});
    EXPECT_EQ(StoreValue(server_->store(), "SELECT line FROM app_rows WHERE tbl = 'orders' AND rkey = $1",
                         {StoreBlob("h-1")}, "(none)"),
              "h-1\tAda\t3\tanna");
    EXPECT_EQ(Rows("select id, ifnull(sent, 'acked') from orders"), "h-1|acked\n");
    EXPECT_STREQ(ctx->data.http.failureText, "");
}

TEST_F(HttpsRuntimeTest, AnAuthorityThatDidNotSignTheCertificateIsRefused)
{
    struct RefusedCase {
        const char* id;
        std::string caFile;   // the CA entry of "config.ini"; "" none
    };
    const RefusedCase cases[] = {
        {"ca-other", strangers_ + "/ca.pem"},
        {"ca-none", ""},
    };
    for (const RefusedCase& c : cases) {
        SCOPED_TRACE(c.id);
        Configure(c.caFile);
        std::string before = ServerLog();

        EXPECT_EQ(LoadPage(ctx, "news.htm"), 0);
        EXPECT_EQ(Text(), std::string("Unable Connect |to the server:|") + kUnknownAuthority + "| ");
        EXPECT_STREQ(ctx->data.http.failureText, kUnknownAuthority);

        Messages().clear();
        EXPECT_EQ(SyncRun(ctx, 1), 0);
        EXPECT_EQ(Messages(), std::vector<std::string>{"Unable to connect to server"});
        EXPECT_STREQ(ctx->data.http.failureText, kUnknownAuthority);
        EXPECT_EQ(Rows("select count(*) from sqlite_master where name = 'products'"), "0\n");
        EXPECT_EQ(BundleText("home.frm"), "<missing>");
        // Nothing was sent in the clear or otherwise: the server logged no request.
        EXPECT_EQ(ServerLog(), before);
    }
}

}  // namespace
