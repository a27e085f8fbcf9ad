// The database file: a standard SQLite 3 file marked with the application id, files of the
// earlier format (a header text in front of the engine's image) converted in place without loss,
// foreign files refused and left untouched, damaged files reported as engine errors.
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

// A file that cannot be opened gives an empty string, just like an empty file; callers see the
// difference only through their own checks.
std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Binary mode and truncation make the file hold exactly these bytes, whatever was there before.
void WriteAll(const std::string& path, const std::string& content)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(content.data(), (std::streamsize)content.size());
}

// A database written by the stock engine (and its file layer vfs, null for the default one), after
// the statement first.
void WriteStockDatabase(const std::string& path, const char* first, const char* vfs = nullptr)
{
    // The ASSERT macros leave only this helper, so a caller goes on after a failure here, though
    // the test is already marked as failed.
    sqlite3* engine = nullptr;
    ASSERT_EQ(sqlite3_open_v2(path.c_str(), &engine, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, vfs), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(engine, first, nullptr, nullptr, nullptr), SQLITE_OK);
    std::string sql = "create table t(a integer primary key, b); create index tb on t(b); begin;";
    for (int k = 0; k < 1500; k++) sql += "insert into t(b) values('value " + std::to_string(k) + "');";
    ASSERT_EQ(sqlite3_exec(engine, (sql + "commit").c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(engine);
}

// A file of the earlier format: the header text, then the engine's image.
void WriteLegacyDatabase(const std::string& path) { WriteStockDatabase(path, "select 1", DbLegacyVfsName()); }

// Owns a connection for the length of a scope. Tests put it in a block of its own when the file
// must be closed before its bytes are read or a process is forked. Open gives 0 on success and -1
// on failure; Exec gives 1 on success and 0 on failure.
struct Connection {
    DbConnection* db = DbCreateConnection();
    char error[256] = "";
    ~Connection() { DbReleaseConnection(db); }
    int Open(const std::string& path) { return DbConnect(db, path.c_str(), error, sizeof error); }
    int Exec(const std::string& sql) { return DbExecute(db, 0, 0, sql.c_str(), error, sizeof error); }
    std::string First(const std::string& sql)
    {
        // The "ERR " prefix keeps an engine message apart from a value that a query returned.
        if (RecSetOpen(db, 0, 0, sql.c_str(), error, sizeof error) != 0) return std::string("ERR ") + error;
        std::string value = RecSetFetch(db, 0) ? RecSetFieldValue(db, 0, 0) : "<none>";
        RecSetClose(db, 0);
        return value;
    }
};

// SQLite stores the application id as four big-endian bytes at offset 68 of the file header. The
// bytes 00 00 04 d2 give 4 * 256 + 210 = 1234. Content too short to hold the field gives -1.
int ApplicationIdOf(const std::string& bytes)
{
    if (bytes.size() < 72) return -1;
    const unsigned char* p = (const unsigned char*)bytes.data() + 68;
    return (int)((uint32_t)p[0] << 24 | p[1] << 16 | p[2] << 8 | p[3]);
}

// The length is passed because the signature includes its terminating zero; built from the literal
// alone the string would stop after 15 bytes.
const std::string kStandardSignature("SQLite format 3\0", 16);

TEST(DatabaseFile, IsAStandardFileMarkedAsOursThatKeepsItsData)
{
    std::string path = MakeScratchDir("db_file_standard") + "/app.db";
    {
        Connection c;
        ASSERT_EQ(c.Open(path), 0) << c.error;
        // The connection is still open and no table exists yet, so the mark must reach the disk as
        // part of opening.
        EXPECT_EQ(ApplicationIdOf(ReadAll(path)), kDbApplicationId);  // a new file is marked at once
        ASSERT_EQ(c.Exec("create table t(a, b); create index tb on t(b);"), 1) << c.error;
        std::string insert = "begin;";
        for (int k = 0; k < 3000; k++) insert += "insert into t values(" + std::to_string(k) + ", 'row " + std::to_string(k) + "');";
        ASSERT_EQ(c.Exec(insert + "commit;"), 1) << c.error;
    }
    std::string bytes = ReadAll(path);
    // More than one page of 4096 bytes, so the test covers more than the page with the file
    // header.
    ASSERT_GT(bytes.size(), 4096u);
    EXPECT_EQ(bytes.substr(0, 16), kStandardSignature);
    EXPECT_EQ(ApplicationIdOf(bytes), kDbApplicationId);
    Connection again;
    ASSERT_EQ(again.Open(path), 0) << again.error;
    // Read through a new connection, so the rows come from the file. The numbers 0 to 2999 add up
    // to 4498500.
    EXPECT_EQ(again.First("select count(*) || '/' || sum(a) from t where b like 'row %'"), "3000/4498500");
    EXPECT_EQ(again.First("pragma integrity_check"), "ok");
    // Vacuum rebuilds the whole database. The file must shrink, and the mark has to survive the
    // rewriting.
    ASSERT_EQ(again.Exec("delete from t where a >= 100; vacuum"), 1) << again.error;
    EXPECT_EQ(again.First("select count(*) from t"), "100");
    EXPECT_EQ(again.First("pragma integrity_check"), "ok");
    EXPECT_LT(ReadAll(path).size(), bytes.size());
    EXPECT_EQ(ApplicationIdOf(ReadAll(path)), kDbApplicationId);
}

// Other SQLite tools open the file: the library with its default file layer, and the shell.
TEST(DatabaseFile, OtherToolsOpenOurFile)
{
    std::string path = MakeScratchDir("db_file_tools") + "/app.db";
    {
        Connection c;
        ASSERT_EQ(c.Open(path), 0);
        ASSERT_EQ(c.Exec("pragma mmap_size = 1000000; create table t(a); insert into t values('kept')"), 1) << c.error;
    }
    sqlite3* engine = nullptr;
    // The null file layer selects the library's default one, so the file is read with nothing of
    // the application in between.
    ASSERT_EQ(sqlite3_open_v2(path.c_str(), &engine, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* st = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(engine, "select a from t", -1, &st, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
    EXPECT_STREQ((const char*)sqlite3_column_text(st, 0), "kept");
    sqlite3_finalize(st);
    sqlite3_close(engine);
    // The library checks above have run by now; only the part with the shell is skipped.
    if (system("command -v sqlite3 > /dev/null 2>&1") != 0) GTEST_SKIP() << "the sqlite3 shell is not installed";
    std::string out = path + ".out";
    // The shell prints one line per statement: the row, then the application id.
    ASSERT_EQ(system(("sqlite3 '" + path + "' 'select a from t; pragma application_id;' > '" + out + "'").c_str()), 0);
    EXPECT_EQ(ReadAll(out), "kept\n" + std::to_string(kDbApplicationId) + "\n");
}

// A process that ends in the middle of a transaction, after the engine already wrote changed pages
// into the file, leaves a journal; the next open must restore the file.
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
    // Taken after the block has closed the connection, so it is the complete committed state.
    // Closing before the fork matters as well, since an SQLite connection must not be carried into
    // a child process.
    std::string committed = ReadAll(path);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        Connection c;
        c.Open(path);
        // With a cache of only 10 pages the engine has to write changed pages into the file before
        // any commit, which is the state this test needs.
        c.Exec("pragma cache_size = 10; begin; update t set b = hex(randomblob(60));"
               "insert into t select a + 1000, b from t;");
        // _exit runs no destructors, so the connection is never closed in order and the journal
        // stays behind. The exit code tells the parent whether changed pages had reached the file.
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
    // Compares only as many bytes as the committed file had; anything behind them is not checked.
    EXPECT_EQ(ReadAll(path).substr(0, committed.size()), committed);
}

TEST(DatabaseFile, ForeignFilesAreRefusedAndLeftUntouched)
{
    std::string dir = MakeScratchDir("db_file_foreign");
    // The fixed seed gives the same noise in every run.
    std::mt19937 random(7);
    std::string noise(8192, 0);
    for (char& b : noise) b = (char)random();
    // The right header text in front of bytes that are no database shows that the header alone is
    // not enough to be accepted.
    std::string headerThenNoise = std::string(kDbLegacyHeaderText, kDbLegacyHeaderSize) + noise;
    std::string cutHeader(kDbLegacyHeaderText, 20);
    struct Case {
        const char* id;
        std::string content;  // empty: written by the stock engine with another application's id
        const char* message;
    };
    const Case cases[] = {
        {"other-application", "", "file is not a database"},
        {"short-text", "hello", "file is not a database"},
        {"cut-header", cutHeader, "file is not a database"},
        {"noise", noise, "file is not a database"},
        {"header-then-noise", headerThenNoise, "file is not a database"},
    };
    for (const Case& c : cases) {
        std::string path = dir + "/" + c.id + ".db";
        // An empty content means a valid database with the foreign id 1234, which is refused
        // because of its mark and not because of damage.
        if (c.content.empty()) WriteStockDatabase(path, "pragma application_id = 1234");
        else WriteAll(path, c.content);
        // Read before the open so that a refusal which still wrote to the file is noticed. The
        // check for a ".convert" file does the same for leftovers of a conversion.
        std::string before = ReadAll(path);
        Connection conn;
        EXPECT_EQ(conn.Open(path), -1) << c.id;
        EXPECT_STREQ(conn.error, c.message) << c.id;
        EXPECT_EQ(DbIsConnected(conn.db, 0), 0) << c.id;
        EXPECT_EQ(ReadAll(path), before) << c.id;
        EXPECT_FALSE(std::ifstream(path + ".convert").good()) << c.id;
    }
    Connection conn;
    // A directory and a path in a missing folder fail in another way than foreign content, with
    // the message for a file that cannot be opened. Both attempts use one connection, so a failed
    // open must leave it fit for another try.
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
        // 7919 shares no factor with 2000, so k * 7919 % 2000 takes each value once. The texts are
        // unique and the index order differs from the row order.
        for (int k = 0; k < 2000; k++)
            sql += "insert into t values(" + std::to_string(k) + ", 'text " + std::to_string(k * 7919 % 2000) + "', x'00ff');";
        ASSERT_EQ(c.Exec(sql + "commit"), 1) << c.error;
    }
    const std::string image = ReadAll(good);
    const size_t page = 4096;
    // Makes sure that the page offsets in the cases below lie inside the image.
    ASSERT_GT(image.size(), 10 * page);
    std::mt19937 random(11);
    struct Case {
        const char* id;
        size_t from, length;  // byte range of the engine image to damage
        // A value of 0 or more is written to each byte of the range, and -2 cuts the file off at
        // from instead of filling anything.
        int fill;             // -1: random bytes
    };
    // The range on the first page starts at 100 because the first 100 bytes are the file header;
    // it stays valid so that the damage is met in the page content. The noise case asks for more
    // bytes than remain, and the end is limited to the size of the image.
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
        size_t from = c.from;
        size_t end = std::min(bytes.size(), from + c.length);
        if (c.fill == -2) bytes.resize(from);
        else
            for (size_t k = from; k < end; k++) bytes[k] = (char)(c.fill >= 0 ? c.fill : (int)random());
        std::string path = dir + "/" + c.id + ".db";
        WriteAll(path, bytes);
        Connection conn;
        // Damage may already be found while opening. That is a correct outcome as long as a
        // message comes with it, and there is nothing to query then.
        if (conn.Open(path) != 0) {
            EXPECT_STRNE(conn.error, "") << c.id;
            continue;
        }
        std::string results;
        // The queries take different ways through the file: the table, the index on b, the full
        // check and a descending order. Errors are collected as text beside the values, so one
        // failing query does not stop the others.
        for (const char* sql : {"select count(*) from t", "select sum(length(b)) from t where b > 'text 5'",
                                "pragma integrity_check", "select * from t order by b desc limit 5"}) {
            results += conn.First(sql) + "\n";
        }
        // Writing to a damaged file may succeed or fail, depending on the pages it touches. Only a
        // failure without a message is wrong.
        int written = conn.Exec("insert into t(b) values('new'); update t set c = 1 where a < 50; delete from t where a % 3 = 0");
        if (!written) {
            EXPECT_STRNE(conn.error, "") << c.id;
        }
        EXPECT_NE(results.find_first_not_of('\n'), std::string::npos) << c.id;
        // Fails only if a line ending in "ok" is there and no result speaks of a malformed image,
        // which would mean that the integrity check passed over the damage.
        EXPECT_TRUE(results.find("malformed") != std::string::npos ||
                    results.find("ok\n") == std::string::npos)
            << c.id << ": damage went unnoticed\n" << results;
    }
}

}  // namespace

// A standard file made with other tools and no mark is used as it is: reading changes nothing.
TEST(DatabaseFile, AnUnmarkedStandardFileIsUsedUnchanged)
{
    std::string path = MakeScratchDir("db_file_unmarked") + "/app.db";
    WriteStockDatabase(path, "select 1");
    // The stock engine sets no application id here. Equal bytes after the query show that opening
    // did not add the mark either.
    std::string before = ReadAll(path);
    Connection c;
    ASSERT_EQ(c.Open(path), 0) << c.error;
    EXPECT_EQ(c.First("select count(*) from t"), "1500");
    EXPECT_EQ(ReadAll(path), before);
}

// Checks a converted file: standard, marked, every row there, nothing left of the conversion.
void ExpectConverted(const std::string& path, const char* id)
{
    // Opening is what converts the file; the checks after it look at the result. Bytes are read
    // while the connection is open, so the conversion must be complete when Open returns.
    Connection c;
    ASSERT_EQ(c.Open(path), 0) << id << ": " << c.error;
    std::string bytes = ReadAll(path);
    EXPECT_EQ(bytes.substr(0, 16), kStandardSignature) << id;
    EXPECT_EQ(ApplicationIdOf(bytes), kDbApplicationId) << id;
    EXPECT_FALSE(std::ifstream(path + ".convert").good()) << id;
    // max(b) compares text, so "value 999" comes after "value 1499".
    EXPECT_EQ(c.First("select count(*) || '/' || max(b) from t"), "1500/value 999") << id;
    EXPECT_EQ(c.First("pragma integrity_check"), "ok") << id;
}

TEST(DatabaseFile, FilesOfTheEarlierFormatAreConvertedInPlace)
{
    std::string dir = MakeScratchDir("db_file_convert");
    std::string path = dir + "/app.db";
    WriteLegacyDatabase(path);
    // Confirms that the file really starts with the earlier header; otherwise the test would pass
    // without converting anything.
    ASSERT_EQ(ReadAll(path).substr(0, kDbLegacyHeaderSize), std::string(kDbLegacyHeaderText, kDbLegacyHeaderSize));
    std::string image = ReadAll(path).substr(kDbLegacyHeaderSize);
    // A leftover under the name the conversion uses must neither stop it nor end up in the result.
    WriteAll(path + ".convert", "what an interrupted conversion left");
    ExpectConverted(path, "plain");
    // The first 100 bytes are left out because the file header holds the application id and
    // changes with the mark.
    EXPECT_EQ(ReadAll(path).substr(100), image.substr(100));  // pages copied as they were

    // A killed writer left a journal: the transaction is rolled back before the image is copied.
    std::string journaled = dir + "/journaled.db";
    WriteLegacyDatabase(journaled);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        sqlite3* engine = nullptr;
        sqlite3_open_v2(journaled.c_str(), &engine, SQLITE_OPEN_READWRITE, DbLegacyVfsName());
        // The cache of 5 pages pushes changed pages into the file before a commit. The child then
        // exits without closing the engine, so the journal stays.
        sqlite3_exec(engine, "pragma cache_size = 5; begin; update t set b = hex(randomblob(90)); delete from t where a > 10;",
                     nullptr, nullptr, nullptr);
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(std::ifstream(journaled + "-journal").good());
    // The expected 1500 rows and the largest text prove the rollback: the unfinished transaction
    // had overwritten every b and deleted the rows above 10.
    ExpectConverted(journaled, "journaled");
}

// A kill at every step of the conversion: the file is the old one or the converted one, and the
// next open finishes the work with every row kept.
TEST(DatabaseFile, AKillAtAnyStepOfTheConversionLosesNothing)
{
    std::string dir = MakeScratchDir("db_file_convert_kill");
    // Each step starts with a new file of the earlier format, so a step never builds on what the
    // one before it left.
    for (int step = 1; step <= 5; step++) {
        std::string id = "step-" + std::to_string(step);
        std::string path = dir + "/" + id + ".db";
        WriteLegacyDatabase(path);
        std::string legacy = ReadAll(path);
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // Set in the child only, so the later open in this process converts without stopping.
            setenv("LUMO_TEST_DB_CONVERT_STOP", std::to_string(step).c_str(), 1);
            Connection c;
            c.Open(path);
            // Reached only if the conversion did not stop. The parent expects exit code 86, so a
            // step that was never reached fails the test instead of passing unnoticed.
            _exit(0);
        }
        int status = 0;
        waitpid(child, &status, 0);
        ASSERT_TRUE(WIFEXITED(status)) << id;
        EXPECT_EQ(WEXITSTATUS(status), 86) << id << ": the conversion never reached the step";
        std::string after = ReadAll(path);
        EXPECT_TRUE(after == legacy || after.substr(0, 16) == kStandardSignature) << id;
        // Steps 1 to 4 must leave the original bytes exactly as they were; only at step 5 may the
        // converted file already be in place.
        if (step < 5) {
            EXPECT_EQ(after, legacy) << id;
        }
        // Whatever the stop left behind, a normal open must now end with a converted file that
        // holds all rows and no ".convert" beside it.
        ExpectConverted(path, id.c_str());
    }
}
