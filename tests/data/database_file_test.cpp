// The database file: our header text in front of the engine's image, foreign files refused and
// left untouched, damaged files reported as engine errors.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "data/database.h"
#include "data/database_file.h"
#include "support/test_context.h"

namespace {

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteAll(const std::string& path, const std::string& content)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(content.data(), (std::streamsize)content.size());
}

// A database written by the stock engine without our header.
void WriteStockDatabase(const std::string& path)
{
    sqlite3* engine = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &engine), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(engine, "create table t(a); insert into t values(1)", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(engine);
}

struct Connection {
    DbConnection* db = DbCreateConnection();
    char error[256] = "";
    ~Connection() { DbReleaseConnection(db); }
    int Open(const std::string& path) { return DbConnect(db, path.c_str(), error, sizeof error); }
    int Exec(const std::string& sql) { return DbExecute(db, 0, 0, sql.c_str(), error, sizeof error); }
    std::string First(const std::string& sql)
    {
        if (RecSetOpen(db, 0, 0, sql.c_str(), error, sizeof error) != 0) return std::string("ERR ") + error;
        std::string value = RecSetFetch(db, 0) ? RecSetFieldValue(db, 0, 0) : "<none>";
        RecSetClose(db, 0);
        return value;
    }
};

TEST(DatabaseFile, StartsWithTheHeaderTextAndKeepsItsData)
{
    std::string path = MakeScratchDir("db_file_header") + "/app.db";
    {
        Connection c;
        ASSERT_EQ(c.Open(path), 0) << c.error;
        EXPECT_EQ(ReadAll(path).size(), 0u);  // opening writes nothing
        ASSERT_EQ(c.Exec("create table t(a, b); create index tb on t(b);"), 1) << c.error;
        std::string insert = "begin;";
        for (int k = 0; k < 3000; k++) insert += "insert into t values(" + std::to_string(k) + ", 'row " + std::to_string(k) + "');";
        ASSERT_EQ(c.Exec(insert + "commit;"), 1) << c.error;
    }
    std::string bytes = ReadAll(path);
    ASSERT_GT(bytes.size(), 4096u);
    EXPECT_EQ(std::memcmp(bytes.data(), "** This file contains an Lumo   3.4 database **\0", 48), 0);
    EXPECT_EQ(bytes.substr(48, 16), std::string("SQLite format 3\0", 16));  // the engine's image follows
    Connection again;
    ASSERT_EQ(again.Open(path), 0) << again.error;
    EXPECT_EQ(again.First("select count(*) || '/' || sum(a) from t where b like 'row %'"), "3000/4498500");
    EXPECT_EQ(again.First("pragma integrity_check"), "ok");
    ASSERT_EQ(again.Exec("delete from t where a >= 100; vacuum"), 1) << again.error;
    EXPECT_EQ(again.First("select count(*) from t"), "100");
    EXPECT_EQ(again.First("pragma integrity_check"), "ok");
    EXPECT_LT(ReadAll(path).size(), bytes.size());
    EXPECT_EQ(std::memcmp(ReadAll(path).data(), kDbHeaderText, kDbHeaderSize), 0);
}

TEST(DatabaseFile, MemoryMappingAndTheSharedLogAreNotUsed)
{
    std::string path = MakeScratchDir("db_file_modes") + "/app.db";
    Connection c;
    ASSERT_EQ(c.Open(path), 0);
    EXPECT_EQ(c.First("pragma journal_mode = wal"), "delete");
    ASSERT_EQ(c.Exec("pragma mmap_size = 1000000; create table t(a); insert into t values('kept')"), 1) << c.error;
    EXPECT_EQ(c.First("select a from t"), "kept");
    EXPECT_EQ(std::memcmp(ReadAll(path).data(), kDbHeaderText, kDbHeaderSize), 0);
}

// A process that ends in the middle of a transaction, after the engine already wrote changed pages
// into the file, leaves a journal; the next open must restore the file through the header offset.
TEST(DatabaseFile, AnInterruptedTransactionIsRolledBackOnTheNextOpen)
{
    std::string path = MakeScratchDir("db_file_crash") + "/app.db";
    {
        Connection c;
        ASSERT_EQ(c.Open(path), 0);
        std::string sql = "create table t(a, b); create index tb on t(b); begin;";
        for (int k = 0; k < 500; k++) sql += "insert into t values(" + std::to_string(k) + ", hex(randomblob(40)));";
        ASSERT_EQ(c.Exec(sql + "commit"), 1) << c.error;
    }
    std::string committed = ReadAll(path);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        Connection c;
        c.Open(path);
        c.Exec("pragma cache_size = 10; begin; update t set b = hex(randomblob(60));"
               "insert into t select a + 1000, b from t;");
        _exit(ReadAll(path) == committed ? 1 : 0);  // 0: the file was already changed
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0) << "the transaction never reached the file";
    ASSERT_TRUE(std::ifstream(path + "-journal").good());
    Connection c;
    ASSERT_EQ(c.Open(path), 0) << c.error;
    EXPECT_EQ(c.First("select count(*) from t"), "500");
    EXPECT_EQ(c.First("pragma integrity_check"), "ok");
    EXPECT_EQ(ReadAll(path).substr(0, committed.size()), committed);
}

TEST(DatabaseFile, AStockEngineRefusesOurFile)
{
    std::string path = MakeScratchDir("db_file_ours") + "/app.db";
    {
        Connection c;
        ASSERT_EQ(c.Open(path), 0);
        ASSERT_EQ(c.Exec("create table t(a)"), 1);
    }
    sqlite3* engine = nullptr;
    ASSERT_EQ(sqlite3_open_v2(path.c_str(), &engine, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(engine, "select * from sqlite_master", nullptr, nullptr, nullptr), SQLITE_NOTADB);
    sqlite3_close(engine);
}

TEST(DatabaseFile, ForeignFilesAreRefusedAndLeftUntouched)
{
    std::string dir = MakeScratchDir("db_file_foreign");
    std::mt19937 random(7);
    std::string noise(8192, 0);
    for (char& b : noise) b = (char)random();
    std::string headerThenNoise = std::string(kDbHeaderText, kDbHeaderSize) + noise;
    std::string cutHeader(kDbHeaderText, 20);
    struct Case {
        const char* id;
        std::string content;  // empty: written by the stock engine
        const char* message;
    };
    const Case cases[] = {
        {"stock-engine", "", "file is not a database"},
        {"short-text", "hello", "file is not a database"},
        {"cut-header", cutHeader, "file is not a database"},
        {"noise", noise, "file is not a database"},
        {"header-then-noise", headerThenNoise, "file is not a database"},
    };
    for (const Case& c : cases) {
        std::string path = dir + "/" + c.id + ".db";
        if (c.content.empty()) WriteStockDatabase(path);
        else WriteAll(path, c.content);
        std::string before = ReadAll(path);
        Connection conn;
        EXPECT_EQ(conn.Open(path), -1) << c.id;
        EXPECT_STREQ(conn.error, c.message) << c.id;
        EXPECT_EQ(DbIsConnected(conn.db, 0), 0) << c.id;
        EXPECT_EQ(ReadAll(path), before) << c.id;
    }
    Connection conn;
    EXPECT_EQ(conn.Open(dir), -1);
    EXPECT_STREQ(conn.error, "unable to open database file");
    EXPECT_EQ(conn.Open(dir + "/missing-folder/app.db"), -1);
    EXPECT_STREQ(conn.error, "unable to open database file");
}

// Damaged pages must give engine errors, never a crash (the sanitizers watch the reads).
TEST(DatabaseFile, DamagedFilesGiveEngineErrors)
{
    std::string dir = MakeScratchDir("db_file_damaged");
    std::string good = dir + "/good.db";
    {
        Connection c;
        ASSERT_EQ(c.Open(good), 0);
        std::string sql = "create table t(a integer primary key, b text, c); create index tb on t(b); begin;";
        for (int k = 0; k < 2000; k++)
            sql += "insert into t values(" + std::to_string(k) + ", 'text " + std::to_string(k * 7919 % 2000) + "', x'00ff');";
        ASSERT_EQ(c.Exec(sql + "commit"), 1) << c.error;
    }
    const std::string image = ReadAll(good);
    const size_t page = 4096;
    ASSERT_GT(image.size(), 10 * page);
    std::mt19937 random(11);
    struct Case {
        const char* id;
        size_t from, length;  // byte range of the engine image to damage
        int fill;             // -1: random bytes
    };
    const Case cases[] = {
        {"zero-pages", 2 * page, 4 * page, 0},
        {"ff-pages", 3 * page, 2 * page, 0xff},
        {"noise-pages", page, image.size(), -1},
        {"page-headers", 2 * page, 12, 0x7f},
        {"schema-page-body", 100, page - 100, -1},
        {"truncated", image.size() / 2, image.size(), -2},
    };
    for (const Case& c : cases) {
        std::string bytes = image;
        size_t from = kDbHeaderSize + c.from;
        size_t end = std::min(bytes.size(), from + c.length);
        if (c.fill == -2) bytes.resize(from);
        else
            for (size_t k = from; k < end; k++) bytes[k] = (char)(c.fill >= 0 ? c.fill : (int)random());
        std::string path = dir + "/" + c.id + ".db";
        WriteAll(path, bytes);
        Connection conn;
        if (conn.Open(path) != 0) {
            EXPECT_STRNE(conn.error, "") << c.id;
            continue;
        }
        std::string results;
        for (const char* sql : {"select count(*) from t", "select sum(length(b)) from t where b > 'text 5'",
                                "pragma integrity_check", "select * from t order by b desc limit 5"}) {
            results += conn.First(sql) + "\n";
        }
        int written = conn.Exec("insert into t(b) values('new'); update t set c = 1 where a < 50; delete from t where a % 3 = 0");
        if (!written) {
            EXPECT_STRNE(conn.error, "") << c.id;
        }
        EXPECT_NE(results.find_first_not_of('\n'), std::string::npos) << c.id;
        EXPECT_TRUE(results.find("malformed") != std::string::npos ||
                    results.find("ok\n") == std::string::npos)
            << c.id << ": damage went unnoticed\n" << results;
    }
}

}  // namespace
