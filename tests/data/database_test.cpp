// The connection, statement execution, the workspaces and the text form of values.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "data/database.h"
#include "database_fixture.h"

namespace {

// Checks the functions of the database layer directly on the fixture's connection, from connecting
// to running SQL and reading rows. A query goes through RecSetOpen, then RecSetFetch for each row,
// then the field calls, then RecSetClose, and the tests pin down the results before the first row,
// past the last one and after closing. Several calls report a failure by their return value and a
// text in the shared error buffer, so a check of that text has to come before another call
// overwrites it. Dump uses workspace 9 unless told otherwise, so that one must be free when it
// runs.
TEST_F(DatabaseTest, SecondConnectIsRefusedAndDisconnectForgetsTheDatabase)
{
    EXPECT_EQ(DbIsConnected(db, 0), 1);
    EXPECT_EQ(DbConnect(db, Path("other.db").c_str(), error, sizeof error), -1);
    EXPECT_STREQ(error, "Max Connections Reched.");
    EXPECT_EQ(DbDisconnect(db, 0), 1);
    EXPECT_EQ(DbIsConnected(db, 0), 0);
    EXPECT_EQ(DbDisconnect(db, -1), 1);
    EXPECT_EQ(DbConnect(db, Path("other.db").c_str(), error, sizeof error), 0);
    EXPECT_STREQ(error, "");
}

TEST_F(DatabaseTest, EveryOperationWithoutADatabaseSaysInvalidConnHandle)
{
    DbDisconnect(db, 0);
    char* ids[2] = {};
    char* keys[2] = {};
    // Starts at 7 so that the 0 expected later shows the failed search wrote the count itself.
    int count = 7;
    struct Case {
        const char* id;
        int result;
        int expected;
        bool message;  // the error buffer holds "Invalid ConnHandle."
    };
    // Overwrites the buffer before the call, so the message found afterwards cannot be left over
    // from an earlier row.
    auto run = [&](auto f) {
        std::strcpy(error, "x");
        return f();
    };
    // Braced initialisers are evaluated from left to right, so each -msg row reads the buffer just
    // after the call in the row above it. Moving or inserting rows between such a pair breaks the
    // check.
    const Case cases[] = {
        {"execute", run([&] { return DbExecute(db, -1, 0, "select 1", error, sizeof error); }), 0, true},
        {"execute-msg", std::strcmp(error, "Invalid ConnHandle.") == 0, 1, false},
        {"rows-modified", run([&] { return DbRowsModified(db, -1, 0, error, sizeof error); }), 0, false},
        {"rows-modified-msg", std::strcmp(error, "Invalid ConnHandle.") == 0, 1, false},
        {"recset-open", run([&] { return RecSetOpen(db, -1, 0, "select 1", error, sizeof error); }), -1, false},
        {"recset-open-msg", std::strcmp(error, "Invalid ConnHandle.") == 0, 1, false},
        {"bulk-load", run([&] { return DbBulkLoad(db, -1, 0, "t", "f", error, sizeof error); }), 0, false},
        {"bulk-load-msg", std::strcmp(error, "Invalid ConnHandle.") == 0, 1, false},
        {"index-search", DbIndexSearch(db, -1, "i", "a", ids, keys, &count, 2), 0, false},
        {"index-search-count", count, 0, false},
        {"free-results", DbFreeSearchResults(db, -1, ids, keys, 0), 0, false},
        {"is-connected", DbIsConnected(db, -1), 0, false},
    };
    for (const Case& c : cases) EXPECT_EQ(c.result, c.expected) << c.id;
}

TEST_F(DatabaseTest, WorkspaceNumbersOutsideZeroToNineAreRefused)
{
    struct Case {
        const char* id;
        int workspace;
    };
    const Case cases[] = {{"ten", 10}, {"minus-one", -1}, {"large", 1 << 20}, {"most-negative", -2147483647 - 1}};
    for (const Case& c : cases) {
        EXPECT_EQ(RecSetOpen(db, 0, c.workspace, "select 1", error, sizeof error), -1) << c.id;
        EXPECT_STREQ(error, "Invalid WorkSpace.") << c.id;
        EXPECT_EQ(RecSetIsOpen(db, c.workspace), 0) << c.id;
        EXPECT_EQ(RecSetFetch(db, c.workspace), 0) << c.id;
        EXPECT_EQ(RecSetIsEof(db, c.workspace), 0) << c.id;
        EXPECT_EQ(RecSetClose(db, c.workspace), 0) << c.id;
        EXPECT_EQ(RecSetFieldCount(db, c.workspace), 0) << c.id;
        EXPECT_EQ(RecSetFieldType(db, c.workspace, 0), -1) << c.id;
        EXPECT_EQ(RecSetFieldName(db, c.workspace, 0), nullptr) << c.id;
        // Null here differs from the empty string that a closed workspace within the range
        // returns.
        EXPECT_EQ(RecSetFieldValue(db, c.workspace, 0), nullptr) << c.id;
    }
}

TEST_F(DatabaseTest, AllTenWorkspacesOpenAtOnceAndAnOpenOneIsInUse)
{
    Exec("create table t(n int); insert into t values(1); insert into t values(2);");
    for (int w = 0; w < kDbWorkspaceCount; w++) {
        // Workspace w reads w * 10 + 1 and then w * 10 + 2, so a mixed-up position shows at once:
        // workspace 4 gives 41 and 42.
        std::string sql = "select n + " + std::to_string(w * 10) + " from t order by n";
        ASSERT_EQ(RecSetOpen(db, 0, w, sql.c_str(), error, sizeof error), w) << error;
    }
    // The refused open must leave the statement in workspace 4 untouched, since the loops below
    // still read both its rows.
    EXPECT_EQ(RecSetOpen(db, 0, 4, "select 1", error, sizeof error), -1);
    EXPECT_STREQ(error, "RecSet In Use.");
    // Interleaved reading: each workspace keeps its own position.
    for (int w = 0; w < kDbWorkspaceCount; w++) ASSERT_EQ(RecSetFetch(db, w), 1);
    for (int w = kDbWorkspaceCount - 1; w >= 0; w--) {
        ASSERT_EQ(RecSetFetch(db, w), 1);
        EXPECT_EQ(std::string(RecSetFieldValue(db, w, 0)), std::to_string(w * 10 + 2)) << w;
    }
    for (int w = 0; w < kDbWorkspaceCount; w++) EXPECT_EQ(RecSetClose(db, w), 1);
}

TEST_F(DatabaseTest, ValuesReadAsText)
{
    // Column types change what is stored: the numeric column turns '5.50' into 5.5 but keeps 'abc'
    // as text, while the text column keeps '007' with its zeros.
    Exec("create table v(i int, r real, t text, n numeric, b);"
         "insert into v values(42, 2.0, '007', '5.50', x'414243');"
         "insert into v values(-7, 0.1, 'a b', 12, 3.25);"
         "insert into v values(NULL, 1e20, '', 'abc', NULL);");
    struct Case {
        const char* id;
        const char* sql;
        const char* expected;
    };
    // SQLite takes "quoted" as text because v has no such column. In the text-kept row the two
    // semicolons at the end enclose an empty string, which differs from the ~ of a NULL.
    const Case cases[] = {
        {"integer", "select i from v order by rowid", "42;-7;~;"},
        {"real-whole-has-no-point", "select r from v order by rowid", "2;0.1;1e+20;"},
        {"text-kept", "select t from v order by rowid", "007;a b;;"},
        {"numeric-column", "select n from v order by rowid", "5.5;12;abc;"},
        {"untyped-column", "select b from v order by rowid", "ABC;3.25;~;"},
        {"arithmetic", "select 1.5 * 2, 10 / 4.0, 2 + 3, -0.5", "3|2.5|5|-0.5;"},
        {"large-integer", "select 9223372036854775807", "9223372036854775807;"},
        {"fifteen-digits", "select 1.0 / 3", "0.333333333333333;"},
        {"integer-division", "select 7 / 2", "3;"},
        {"double-quoted-text", "select \"quoted\" from v where i = 42", "quoted;"},
        {"no-rows", "select i from v where 0", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(Dump(c.sql), c.expected) << c.id;
}

TEST_F(DatabaseTest, NullIsAnAbsentValueAndReadsAsEmptyText)
{
    ASSERT_EQ(RecSetOpen(db, 0, 3, "select NULL as a, '' as b", error, sizeof error), 3);
    ASSERT_EQ(RecSetFetch(db, 3), 1);
    // Here rowValues tells NULL from empty text: it holds a null pointer for NULL, which Dump
    // turns into ~, whereas RecSetFieldValue returns an empty string for both.
    EXPECT_EQ(db->rowValues[3][0], nullptr);
    ASSERT_NE(db->rowValues[3][1], nullptr);
    EXPECT_STREQ(RecSetFieldValue(db, 3, 0), "");
    EXPECT_STREQ(RecSetFieldValue(db, 3, 1), "");
    RecSetClose(db, 3);
}

TEST_F(DatabaseTest, AfterTheLastRowNamesAndValuesAreEmptyAndTheCountStays)
{
    Exec("create table t(a, b, c); insert into t values('x', 'y', 'z');");
    ASSERT_EQ(RecSetOpen(db, 0, 2, "select a, b as Bee, c from t", error, sizeof error), 2);
    EXPECT_STREQ(error, "");
    EXPECT_EQ(RecSetIsEof(db, 2), 0);
    EXPECT_EQ(RecSetFieldCount(db, 2), 0);  // nothing fetched yet
    ASSERT_EQ(RecSetFetch(db, 2), 1);
    EXPECT_EQ(RecSetFieldCount(db, 2), 3);
    EXPECT_EQ(RecSetFieldType(db, 2, 1), 1);
    EXPECT_STREQ(RecSetFieldName(db, 2, 1), "Bee");
    EXPECT_STREQ(RecSetFieldValue(db, 2, 2), "z");
    EXPECT_STREQ(RecSetFieldName(db, 2, 3), "");   // column out of range
    EXPECT_STREQ(RecSetFieldValue(db, 2, -1), "");
    // The fetch that finds no further row sets the end state but leaves the workspace open, so it
    // still needs RecSetClose before it can be opened again.
    EXPECT_EQ(RecSetFetch(db, 2), 0);
    EXPECT_EQ(RecSetIsEof(db, 2), 1);
    EXPECT_EQ(RecSetIsOpen(db, 2), 1);
    EXPECT_EQ(RecSetFieldCount(db, 2), 3);
    EXPECT_STREQ(RecSetFieldName(db, 2, 0), "");
    EXPECT_STREQ(RecSetFieldValue(db, 2, 0), "");
    EXPECT_EQ(RecSetFetch(db, 2), 0);  // stays at the end
    EXPECT_EQ(RecSetClose(db, 2), 1);
    EXPECT_EQ(RecSetIsOpen(db, 2), 0);
    EXPECT_EQ(RecSetIsEof(db, 2), 1);
    EXPECT_EQ(RecSetFieldCount(db, 2), 0);
    EXPECT_EQ(RecSetFieldType(db, 2, 0), -1);
    EXPECT_STREQ(RecSetFieldValue(db, 2, 0), "");
    EXPECT_EQ(RecSetFetch(db, 2), 0);
    EXPECT_EQ(RecSetClose(db, 2), 1);  // closing a closed workspace is harmless
}

TEST_F(DatabaseTest, ValueByNameIgnoresCaseAndTakesTheFirstMatch)
{
    ASSERT_EQ(RecSetOpen(db, 0, 0, "select 'one' as Code, 'two' as CODE, 'three' as name", error, sizeof error), 0);
    char out[8];
    EXPECT_STREQ(RecSetValueByName(db, 0, "code", out, sizeof out), "");  // no row fetched yet
    ASSERT_EQ(RecSetFetch(db, 0), 1);
    struct Case {
        const char* id;
        const char* name;
        int length;
        const char* expected;
    };
    // CODE equals the second column's name exactly, yet the first column wins because it already
    // matches without regard to case. A length of 4 leaves room for three characters and the
    // terminator, so three becomes thr.
    const Case cases[] = {
        {"lower", "code", 8, "one"},
        {"upper-first-match", "CODE", 8, "one"},
        {"other", "NaMe", 8, "three"},
        {"missing", "nothing", 8, ""},
        {"cut", "name", 4, "thr"},
    };
    for (const Case& c : cases) {
        std::memset(out, 'x', sizeof out);
        EXPECT_STREQ(RecSetValueByName(db, 0, c.name, out, c.length), c.expected) << c.id;
    }
    RecSetClose(db, 0);
    // Returns null once the workspace is closed, unlike the empty string it gave while open
    // without a row.
    EXPECT_EQ(RecSetValueByName(db, 0, "code", out, sizeof out), nullptr);
}

TEST_F(DatabaseTest, ExecuteRunsEveryStatementWhileRecSetOpenCompilesOnlyTheFirst)
{
    // The line comment hides the insert of 99 up to the newline, the semicolon inside the block
    // comment ends nothing, and the empty statements in ;;; are passed over, which leaves the
    // values 1, 2 and 3.
    Exec("create table t(a); insert into t values(1); -- comment; insert into t values(99)\n"
         "/* block; comment */ insert into t values(2);;; insert into t values(3)");
    EXPECT_EQ(Dump("select a from t order by a"), "1;2;3;");
    ASSERT_EQ(RecSetOpen(db, 0, 1, "insert into t values(4); insert into t values(5)", error, sizeof error), 1);
    // The tail starts right behind the first semicolon, so it keeps the space. Nothing runs it,
    // and the dump below ends at 4.
    EXPECT_STREQ(db->statementTails[1], " insert into t values(5)");
    EXPECT_EQ(RecSetFetch(db, 1), 0);  // runs the insert, which returns no row
    RecSetClose(db, 1);
    EXPECT_EQ(Dump("select a from t order by a"), "1;2;3;4;");
    EXPECT_EQ(RecSetOpen(db, 0, 1, "  -- nothing here\n", error, sizeof error), -1);
    EXPECT_EQ(RecSetIsOpen(db, 1), 0);
}

TEST_F(DatabaseTest, EngineErrorsAreCopiedAndCutToTheLengthLessFive)
{
    Exec("create table t(a)");
    EXPECT_EQ(TryExec("insert into t values(1); bogus statement; insert into t values(2)"),
              "ERR near \"bogus\": syntax error");
    EXPECT_EQ(Dump("select a from t"), "1;");  // statements before the error ran, none after
    char small[12];
    EXPECT_EQ(DbExecute(db, 0, 0, "select * from missing", small, sizeof small), 0);
    EXPECT_STREQ(small, "no such");  // 12 - 5 characters
    EXPECT_EQ(RecSetOpen(db, 0, 0, "select * from missing", small, sizeof small), -1);
    EXPECT_STREQ(small, "no such");
    EXPECT_EQ(RecSetOpen(db, 0, 0, "select * from t", small, 3), 0);
    EXPECT_STREQ(small, "");  // success empties the buffer
    RecSetClose(db, 0);
    std::strcpy(small, "stale");
    EXPECT_EQ(DbExecute(db, 0, 0, "select 1", small, sizeof small), 1);
    EXPECT_STREQ(small, "");
}

TEST_F(DatabaseTest, FetchErrorEndsTheDataAndKeepsTheStatement)
{
    // The lowest 64-bit integer has no positive counterpart, so abs overflows. That happens when
    // the row is computed, which is why the open succeeds and the first fetch fails.
    ASSERT_EQ(RecSetOpen(db, 0, 5, "select abs(-9223372036854775807 - 1)", error, sizeof error), 5);
    // An error here returns the same 0 and end state as running out of rows, so these results do
    // not tell the two apart.
    EXPECT_EQ(RecSetFetch(db, 5), 0);
    EXPECT_EQ(RecSetIsEof(db, 5), 1);
    EXPECT_EQ(RecSetIsOpen(db, 5), 1);
    EXPECT_EQ(RecSetClose(db, 5), 1);
}

TEST_F(DatabaseTest, RowsModifiedCountsTheLastChangingStatement)
{
    Exec("create table t(a int); insert into t values(1); insert into t values(2); insert into t values(3)");
    Exec("update t set a = a + 1");
    EXPECT_EQ(DbRowsModified(db, 0, 0, error, sizeof error), 3);
    Exec("select * from t");  // reads change nothing
    EXPECT_EQ(DbRowsModified(db, 0, 0, error, sizeof error), 3);
    WriteFile("rows.txt", "7\n8\n9\n10\n");
    Exec("copy t from '" + Path("rows.txt") + "'");
    EXPECT_EQ(DbRowsModified(db, 0, 0, error, sizeof error), 4);
    // The update left 2, 3 and 4 in the table, so the copied 7 is the single match.
    Exec("delete from t where a = 7");
    EXPECT_EQ(DbRowsModified(db, 0, 0, error, sizeof error), 1);
}

TEST_F(DatabaseTest, DriverNameAndOptions)
{
    char name[16];
    std::strcpy(name, "unchanged");
    // With length 10 the call still returns 1 but leaves the buffer alone, so the result does not
    // show whether the name was written; 11 is enough.
    EXPECT_EQ(DbDriverName(name, 10), 1);
    EXPECT_STREQ(name, "unchanged");
    EXPECT_EQ(DbDriverName(name, 11), 1);
    EXPECT_STREQ(name, "SQLITE");
    EXPECT_EQ(DbSetOption(db, 0, 0, "timeout=5", error, sizeof error), 0);
}

}  // namespace
