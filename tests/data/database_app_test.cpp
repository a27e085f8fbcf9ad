// The start-up database: its name from the bundle, the bookkeeping tables, reopening, and the
// fatal error when the file cannot be opened.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "data/app_database.h"
#include "data/database.h"
#include "support/test_context.h"

namespace {

// A file that cannot be opened reads as an empty string, since the iterator of a failed stream
// equals the end iterator at once.
std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// True for anything stat can reach, directories included, so it proves that a name exists, not
// that it is a regular file.
bool Exists(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// Each test works in a scratch directory of its own that is also the working directory, so
// relative names such as "shop.db" and "err.txt" land there and cannot meet those of another test.
class AppDatabaseTest : public ::testing::Test {
protected:
    TestContext ctx = CreateTestContext(64, 64);
    std::string dir;
    std::string previousDir;

    void SetUp() override
    {
        const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir = MakeScratchDir(std::string("app_db_") + info->name());
        char cwd[4096];
        // If getcwd fails, "." makes the chdir in TearDown a step that goes nowhere.
        previousDir = getcwd(cwd, sizeof cwd) ? cwd : ".";
        ASSERT_EQ(chdir(dir.c_str()), 0);
    }
    void TearDown() override
    {
        // The database is closed before the name is freed and before the working directory changes
        // back. The pointer is cleared because ctx is a fixture member and is destroyed after
        // TearDown, when a stale address would still be in it.
        CloseAppDatabase(ctx.get());
        std::free(ctx->data.databaseName);
        ctx->data.databaseName = nullptr;
        (void)!chdir(previousDir.c_str());
    }

    std::string First(const char* sql)
    {
        DbConnection* db = ctx->data.databaseWorkspace;
        char error[200];
        if (RecSetOpen(db, ctx->data.databaseConnection, 0, sql, error, sizeof error) != 0) return error;
        std::string value = RecSetFetch(db, 0) ? RecSetFieldValue(db, 0, 0) : "<none>";
        RecSetClose(db, 0);
        return value;
    }

    // The message part of err.txt ("date : time : message").
    std::string FatalMessage()
    {
        std::string text = ReadAll("err.txt");
        // The inner find locates the first separator and the outer one starts 3 characters after
        // it. In "d : t : msg" they give 1 and 5, so the message starts at 8. A later " : " inside
        // the message is kept.
        size_t at = text.find(" : ", text.find(" : ") + 3);
        return at == std::string::npos ? "no dated line: " + text : text.substr(at + 3);
    }
};

TEST_F(AppDatabaseTest, BundleNameTrimmedPlusDbWithTheBookkeepingTables)
{
    BootstrapDatabase(ctx.get(), "  shop \t");
    EXPECT_EQ(ctx->data.databaseConnection, 0);
    EXPECT_STREQ(ctx->data.databaseName, "shop.db");
    EXPECT_TRUE(Exists(dir + "/shop.db"));
    // The order by name is binary, so the capital T in lsyncTlist sorts before the h in
    // lsynchelper.
    EXPECT_EQ(First("select group_concat(sql, ' | ') from (select sql from sqlite_master where type = 'table' order by name)"),
              // the engine stores the statements with the keywords in capitals
              "CREATE TABLE lsyncTlist (tblname varchar(50), lastupdate  varchar(50), unique(tblname) ) | "
              "CREATE TABLE lsynchelper (tblname varchar(50), recnum int, unique(tblname, recnum) )");
    char error[100];
    DbConnection* db = ctx->data.databaseWorkspace;
    // The second insert repeats the pair ('t', 1) and breaks the unique rule, hence the result 0.
    // The first one was committed on its own, which leaves the single row counted further down.
    EXPECT_EQ(DbExecute(db, 0, 0, "insert into lsynchelper values('t', 1); insert into lsynchelper values('t', 1)", error,
                        sizeof error),
              0);
    // A second start-up keeps the open database and its rows; the tables already exist.
    BootstrapDatabase(ctx.get(), "other");
    EXPECT_EQ(ctx->data.databaseWorkspace, db);
    EXPECT_EQ(First("select count(*) from lsynchelper"), "1");
    EXPECT_FALSE(Exists(dir + "/other.db"));
}

TEST_F(AppDatabaseTest, ReopeningClosesThePreviousDatabase)
{
    OpenAppDatabase(ctx.get(), "first.db");
    char error[100];
    ASSERT_EQ(DbExecute(ctx->data.databaseWorkspace, 0, 0, "create table one(a)", error, sizeof error), 1);
    EXPECT_EQ(OpenAppDatabase(ctx.get(), "second.db"), 0);
    EXPECT_STREQ(ctx->data.databaseName, "second.db");
    // An empty schema proves that the new connection looks at second.db, because the table was
    // created in first.db.
    EXPECT_EQ(First("select count(*) from sqlite_master"), "0");
    EXPECT_EQ(OpenAppDatabase(ctx.get(), "first.db"), 0);
    EXPECT_EQ(OpenAppDatabase(ctx.get(), nullptr), 0);  // the same file again
    EXPECT_EQ(First("select name from sqlite_master"), "one");
    CloseAppDatabase(ctx.get());
    // TearDown closes once more after this, so closing must also work on a context that has no
    // database open.
    EXPECT_EQ(ctx->data.databaseConnection, -1);
    EXPECT_EQ(ctx->data.databaseWorkspace, nullptr);
}

TEST_F(AppDatabaseTest, ALongBundlePathOpensTheFileItNames)
{
    // The last folder name alone has 53 characters, so the full path is longer than the 50 that
    // databaseName keeps.
    std::string folder = dir + "/a-rather-long-folder-name-for-the-application-bundles";
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    std::string bundle = folder + "/inventory";
    BootstrapDatabase(ctx.get(), bundle.c_str());
    EXPECT_EQ(ctx->data.databaseConnection, 0);
    EXPECT_TRUE(Exists(bundle + ".db"));
    // The short name loses its end, including ".db", while databasePath holds the complete path.
    // The file has to be opened by the path.
    EXPECT_EQ(std::string(ctx->data.databaseName), bundle.substr(0, 50));
    EXPECT_EQ(std::string(ctx->data.databasePath), bundle + ".db");
}

TEST_F(AppDatabaseTest, UnopenableDatabaseEndsTheProgramWithTheEngineMessage)
{
    struct Case {
        const char* id;
        // Runs in the directory of the case to put an obstacle at shop.db. Null means nothing is
        // prepared, and the bundle then points into a folder that does not exist.
        void (*prepare)();
        const char* message;
    };
    const Case cases[] = {
        {"directory", [] { mkdir("shop.db", 0755); }, "unable to open database file"},
        {"not-a-database", [] { std::ofstream("shop.db") << "name,price\nsoap,2\n"; }, "file is not a database"},
        {"missing-folder", nullptr, "unable to open database file"},
    };
    for (const Case& c : cases) {
        // A directory per case keeps the err.txt of one case from being read as the result of the
        // next.
        std::string caseDir = dir + "/" + c.id;
        mkdir(caseDir.c_str(), 0755);
        ASSERT_EQ(chdir(caseDir.c_str()), 0);
        if (c.prepare) c.prepare();
        const char* bundle = c.prepare ? "shop" : "no-such-folder/shop";
        // The start-up runs in a child process, so ctx in this process stays without a database
        // for the next case. The exit code is 0 even for the fatal error, so only err.txt tells
        // what went wrong.
        EXPECT_EXIT(BootstrapDatabase(ctx.get(), bundle), ::testing::ExitedWithCode(0), "") << c.id;
        EXPECT_EQ(FatalMessage(), c.message) << c.id;
    }
}

TEST_F(AppDatabaseTest, UnreadableDatabaseEndsTheProgram)
{
    if (geteuid() == 0) GTEST_SKIP() << "file permissions do not apply to root";
    // SQLite accepts an empty file as an empty database, so the missing permission is the only
    // obstacle here.
    std::ofstream("shop.db") << "";
    ASSERT_EQ(chmod("shop.db", 0), 0);
    EXPECT_EXIT(BootstrapDatabase(ctx.get(), "shop"), ::testing::ExitedWithCode(0), "");
    EXPECT_EQ(FatalMessage(), "unable to open database file");
}

}  // namespace
