// The database builtins and the blob files as scripts see them: each row runs a script headless on
// a fresh database (and a fixture bundle, with a scratch folder as $DIR) and compares what it
// printed and the interpreter error it stopped with.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "base/app_context.h"
#include "data/app_database.h"
#include "data/database.h"
#include "script/file_slots.h"
#include "script/interpreter.h"
#include "script/script_hooks.h"
#include "script/variables.h"
#include "storage/bundle_store.h"
#include "support/bundle_fixture.h"
#include "support/script_rows.h"
#include "support/test_context.h"

namespace {

// Runs small scripts against a real database, bundle and scratch folder and checks what the
// database and blob builtins print and leave behind. SetUp opens the bundle and the database
// before it starts the interpreter, then fills table t through a script, so each test begins with
// the same three rows. The tests keep their scripts in tables of rows with the expected output,
// error number and line of the error. Run executes one row and then releases files and workspaces,
// while variables can still be read through Value. ReadHost loads a host file as raw bytes to
// compare with what a script saved.
std::string ReadHost(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
}

class DbBuiltins : public ::testing::Test {
protected:
    std::string dir;
    TestContext ctx;
    bool withDatabase = true;

    void SetUp() override
    {
        dir = MakeScratchDir(std::string("DbBuiltins_") +
                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        ctx = CreateTestContext();
        // The explicit length 3 keeps the zero byte, at which a plain literal would end. The 2000
        // bytes of big.txt exceed the 1024 byte minimum of a blob buffer, so loading it needs a
        // larger one.
        ASSERT_TRUE(MakeFixtureBundle({{"three.bin", std::string("a\0b", 3)}, {"big.txt", std::string(2000, 'x')}},
                                      dir + "/app.zad"));
        ASSERT_EQ(OpenBundle(ctx.get(), (dir + "/app.zad").c_str(), 200), 1);
        std::ofstream(dir + "/host.bin", std::ios::binary) << std::string("h\0st", 4);
        ASSERT_EQ(OpenAppDatabase(ctx.get(), (dir + "/app.db").c_str()), 0);
        InitScript(ctx.get());
        ctx->script.stepLimit = 1000000;
        // The third name is null so that tests can see NULL come out of the builtins as empty
        // text.
        Run({"schema",
             "x = db_exec(\"create table t(id integer, name text); insert into t values(1, 'one'); "
             "insert into t values(2, 'two'); insert into t values(3, null)\", 1)\n",
             "", 0, 0});
    }

    void TearDown() override
    {
        ShutdownScript(ctx.get());
        CloseAppDatabase(ctx.get());
        CloseBundle(ctx.get());
    }

    void Run(const ScriptRow& row)
    {
        RunScriptRow(ctx.get(), row, dir);
        ReleaseScriptFiles(ctx.get());
        // Frees all ten workspaces, because a row may stop with an error or leave one open, and
        // the next row may fetch into the same letter, which would be error 34.
        for (int w = 0; w < kDbWorkspaceCount; w++) RecSetClose(ctx->data.databaseWorkspace, w);
    }

    const ScriptValue* Value(const char* name) { return FindValue(ctx.get(), name); }
};

TEST_F(DbBuiltins, RecordSets)
{
    // db_rsfetch opens the query and reads its first row at once, returning 1 for a row and 0 for
    // none, so read-1.1 tests n before it prints and moves on at the end of the loop. A second
    // db_rsclose gives 0, where RecSetClose gives 1. In read-2.3 the ten results of 1 add up to
    // 10. In read-3.1 each of 5000 spaces becomes ab, and the cut at 5000 ends on a b, so the last
    // three characters are bab.
    const ScriptRow rows[] = {
        {"read-1.1",
         "n = db_rsfetch(a, \"select id, name from t order by id\", 1)\n"
         "while n = 1\n print db_rsfldval$(a, 0) + \"=\" + db_rsfldval$(a, 1)\n n = db_rsmovenext(a)\nwend\n"
         "print db_rsiseof(a)\nprint db_rsclose(a)\nprint db_rsclose(a)\n",
         "1=one\n2=two\n3=\n1\n1\n0\n", 0, 0},
        // Names and counts; an out-of-range column reads as empty text.
        {"read-1.2",
         "n = db_rsfetch(j, \"select id, name as Label from t\", 0)\n"
         "print db_rsfldcount(j)\nprint db_rsfldname$(j, 1)\nprint db_rsfldtype(j, 1)\nprint db_rsfldtype(j, 0, 7)\n"
         "print \"[\" + db_rsfldname$(j, 2) + db_rsfldval$(j, -1) + \"]\"\nprint db_rsiseof(j)\n",
         "2\nLabel\n1\n1\n[]\n0\n", 0, 0},
        // Past the last row: names and values are empty, the count keeps its value.
        {"read-1.3",
         "n = db_rsfetch(b, \"select name from t where id = 2\", 0)\nn = db_rsmovenext(b)\n"
         "print n\nprint db_rsiseof(b)\nprint db_rsfldcount(b)\nprint \"[\" + db_rsfldname$(b, 0) + db_rsfldval$(b, 0) + \"]\"\n",
         "0\n1\n1\n[]\n", 0, 0},
        // No rows: 0, the workspace stays open and a second fetch on it is error 34.
        {"read-2.1", "print db_rsfetch(c, \"select * from t where id > 9\", 0)\nprint db_rsiseof(c)\nn = db_rsfetch(c, \"select 1\", 0)\n",
         "0\n1\n", 34, 3},
        {"read-2.2", "n = db_rsfetch(c, \"select 1\", 0)\nprint db_rsclose(c)\nprint db_rsfetch(c, \"select 2\", 0); db_rsfldval$(c, 0)\n",
         "1\n1       2\n", 0, 0},
        // Ten workspaces open at once.
        {"read-2.3",
         "n = db_rsfetch(a, \"select 0\", 0) + db_rsfetch(b, \"select 1\", 0) + db_rsfetch(c, \"select 2\", 0) + "
         "db_rsfetch(d, \"select 3\", 0) + db_rsfetch(e, \"select 4\", 0)\n"
         "n = n + db_rsfetch(f, \"select 5\", 0) + db_rsfetch(g, \"select 6\", 0) + db_rsfetch(h, \"select 7\", 0) + "
         "db_rsfetch(i, \"select 8\", 0) + db_rsfetch(j, \"select 9\", 0)\n"
         "print n\nprint db_rsfldval$(a, 0) + db_rsfldval$(e, 0) + db_rsfldval$(j, 0)\n",
         "10\n049\n", 0, 0},
        // Values of any length come back whole.
        {"read-3.1",
         "x = db_exec(\"create table w(v text); insert into w values(substr(replace(printf('%5000s', ''), ' ', 'ab'), 1, 5000))\", 1)\n"
         "n = db_rsfetch(d, \"select v from w\", 1)\nv$ = db_rsfldval$(d, 0)\nprint len(v$); right$(v$, 3)\n",
         "5000    bab\n", 0, 0},
        // A failed query: 0 quietly with the message in db_error$, or error 33 when asked.
        {"read-4.1", "print db_rsfetch(a, \"select nope from t\", 0)\nprint db_error$()\n", "0\nno such column: nope\n", 0, 0},
        {"read-4.2", "n = db_rsfetch(a, \"select nope from t\", 1)\n", "", 33, 1},
    };
    for (const ScriptRow& row : rows) Run(row);
    // Runs the failing query once more so that shownError belongs to it even if the table above
    // gets a different last row.
    Run({"read-4.2", "n = db_rsfetch(a, \"select nope from t\", 1)\n", "", 33, 1});
    EXPECT_NE(std::string(ctx->script.shownError).find("DBErr : no such column: nope"), std::string::npos)
        << ctx->script.shownError;
}

TEST_F(DbBuiltins, WorkspaceErrors)
{
    // Letters a to j stand for workspaces 0 to 9. On a closed one, moving on stops with error 36
    // and reading fields with error 43, but db_rsclose and db_rsiseof just return 0 and 1.
    const ScriptRow rows[] = {
        // Letters beyond j, for every builtin that takes a workspace.
        {"ws-1.1", "n = db_rsfetch(k, \"select 1\", 0)\n", "", 25, 1},
        {"ws-1.2", "n = db_rsmovenext(z)\n", "", 25, 1},
        {"ws-1.3", "n = db_rsclose(k)\n", "", 25, 1},
        {"ws-1.4", "n = db_rsiseof(k)\n", "", 25, 1},
        {"ws-1.5", "n = db_rsfldcount(k)\n", "", 25, 1},
        {"ws-1.6", "n = db_rsfldtype(q, 0)\n", "", 25, 1},
        {"ws-1.7", "a$ = db_rsfldname$(k, 0)\n", "", 25, 1},
        {"ws-1.8", "a$ = db_rsfldval$(k, 0)\n", "", 25, 1},
        // Closed workspaces.
        {"ws-2.1", "n = db_rsmovenext(b)\n", "", 36, 1},
        {"ws-2.2", "n = db_rsfldcount(b)\n", "", 43, 1},
        {"ws-2.3", "n = db_rsfldtype(b, 0)\n", "", 43, 1},
        {"ws-2.4", "a$ = db_rsfldname$(b, 0)\n", "", 43, 1},
        {"ws-2.5", "a$ = db_rsfldval$(b, 0)\n", "", 43, 1},
        {"ws-2.6", "print db_rsclose(b); db_rsiseof(b)\n", "0       1\n", 0, 0},
    };
    for (const ScriptRow& row : rows) Run(row);
}

TEST_F(DbBuiltins, StatementsAndOptions)
{
    // In exec-1.1 the update changes two rows and the insert one; db_rowsmod reports the 1 of the
    // last statement, and the later count of 2 shows the update took effect too. The argument
    // after the SQL chooses how a failure appears: 0 returns 0 and leaves the text in db_error$, 1
    // stops the script with error 33.
    const ScriptRow rows[] = {
        {"exec-1.1",
         "print db_exec(\"update t set name = 'x' where id < 3; insert into t values(4, 'four')\", 0)\nprint db_rowsmod()\n"
         "n = db_rsfetch(a, \"select count(*) from t where name = 'x'\", 0)\nprint db_rsfldval$(a, 0)\n",
         "1\n1\n2\n", 0, 0},
        // In an expression the parentheses are required.
        {"exec-1.5", "print db_rowsmod\n", "", 16, 1},
        {"exec-1.2", "print db_exec(\"insert into nowhere values(1)\", 0)\nprint db_error$()\n", "0\nno such table: nowhere\n", 0, 0},
        {"exec-1.3", "print db_exec(\"insert into nowhere values(1)\", 1, a)\n", "", 33, 1},
        // A later success empties the message of an earlier failure.
        {"exec-1.4", "x = db_exec(\"bad sql\", 0)\nx = db_exec(\"select 1\", 0)\nprint \"[\" + db_error$() + \"]\"\n", "[]\n", 0, 0},
        {"opt-1.1", "print db_setoption(\"timeout=5\", 0)\n", "0\n", 0, 0},
        {"opt-1.2", "print db_setoption(\"timeout=5\", 1, b)\n", "", 33, 1},
    };
    for (const ScriptRow& row : rows) Run(row);
}

// "@x" operands: fields of the current row by name, index or string, as numbers or as text.
TEST_F(DbBuiltins, FieldOperands)
{
    // Without $ a field is read as a number: 2.5x gives 2.5 and doubles to 5, and the text one
    // gives 0. Columns count from 0, so index 1 is already too high for a query with one column.
    // Where db_rsfldval$ returns empty text, for such a column or past the last row, the operand
    // stops the script, here with errors 82 and 101.
    const ScriptRow rows[] = {
        {"fld-1.1",
         "n = db_rsfetch(c, \"select id, name as Label, '2.5x' as p from t order by id\", 0)\n"
         "print @c.id + 1\nprint @c.LABEL$\nprint @C(0) * 10\nprint @c$(1)\nn$ = \"label\"\nprint @c$(n$)\n"
         "print @c$(\"P\")\nprint @c(2) * 2\nprint @c.label\n",
         "2\none\n10\none\none\n2.5x\n5\n0\n", 0, 0},
        {"fld-1.2", "n = db_rsfetch(c, \"select id from t where id = 3\", 0)\nprint @c$(0) + \"!\"\nn = db_rsmovenext(c)\nprint @c(0)\n",
         "3!\n", 101, 4},
        {"fld-2.1", "print @d.id\n", "", 43, 1},
        {"fld-2.2", "print @k.id\n", "", 25, 1},
        {"fld-2.3", "n = db_rsfetch(a, \"select id from t\", 0)\nprint @a(1)\n", "", 82, 2},
        {"fld-2.4", "n = db_rsfetch(a, \"select id from t\", 0)\nprint @a.nope\n", "", 30, 2},
        {"fld-2.5", "n = db_rsfetch(a, \"select id from t\", 0)\nprint @a$(\"nope\")\n", "", 30, 2},
        {"fld-2.6", "n = db_rsfetch(a, \"select id from t\", 0)\n@a.id = 5\n", "", 85, 2},
    };
    for (const ScriptRow& row : rows) Run(row);
}

TEST_F(DbBuiltins, WithoutDatabase)
{
    CloseAppDatabase(ctx.get());
    // db_rowsmod and db_rsiseof return 0 without an error. The 0 from db_rsiseof differs from the
    // 1 it gives for a closed workspace while a database is open, and db_rsfldcount fails with 43
    // as it does there.
    const ScriptRow rows[] = {
        {"closed-1.1", "n = db_exec(\"select 1\", 0)\n", "", 35, 1},
        {"closed-1.2", "n = db_rsfetch(a, \"select 1\", 0)\n", "", 35, 1},
        {"closed-1.3", "n = db_rsmovenext(a)\n", "", 35, 1},
        {"closed-1.4", "n = db_rsclose(a)\n", "", 35, 1},
        {"closed-1.5", "n = db_setoption(\"x\", 0)\n", "", 35, 1},
        {"closed-1.6", "print db_rowsmod(); db_rsiseof(a)\n", "0       0\n", 0, 0},
        {"closed-1.7", "n = db_rsfldcount(a)\n", "", 43, 1},
    };
    for (const ScriptRow& row : rows) Run(row);
}

TEST_F(DbBuiltins, BlobFiles)
{
    // The number after the file name chooses the place: 0 is the bundle, 1 the host file system.
    // The checks after the loop read files these rows leave, so their names and order matter. In
    // blob-2.3 the three loaded bytes sit in a buffer of 1024, which caps the requested 999999. In
    // blob-3.1 a buffer declared with size 3 is not enlarged, and the load stops with error 15.
    const ScriptRow rows[] = {
        // Bundle and host files, zero bytes included, into a buffer of at least 1024 bytes.
        {"blob-1.1", "print loadblobfile(\"three.bin\", 0, b$)\nprint saveblobfile(\"$DIR/copy.bin\", 1, b$, 3)\n", "3\n3\n", 0, 0},
        {"blob-1.2", "print loadblobfile(\"$DIR/host.bin\", 1, b$)\nprint saveblobfile(\"copy.bin\", 0, b$, 4)\n"
                     "print loadblobfile(\"copy.bin\", 0, c$)\n", "4\n4\n4\n", 0, 0},
        {"blob-1.3", "print loadblobfile(\"big.txt\", 0, b$)\n", "2000\n", 0, 0},
        {"blob-1.4", "print loadblobfile(\"absent.bin\", 0, b$); loadblobfile(\"$DIR/absent.bin\", 1, b$)\n", "-1      -1\n", 0, 0},
        // Lengths of 0 or less and files that cannot be created give -1; a length beyond the
        // buffer writes what the buffer holds.
        {"blob-2.1", "b$ = \"abc\"\nprint saveblobfile(\"$DIR/z.bin\", 1, b$, 0); saveblobfile(\"$DIR/z.bin\", 1, b$, -5)\n",
         "-1      -1\n", 0, 0},
        {"blob-2.2", "b$ = \"abc\"\nprint saveblobfile(\"$DIR/no/such/dir/z.bin\", 1, b$, 3); saveblobfile(\"bad/name\", 0, b$, 3)\n",
         "-1      -1\n", 0, 0},
        {"blob-2.3", "n = loadblobfile(\"three.bin\", 0, b$)\nprint saveblobfile(\"$DIR/long.bin\", 1, b$, 999999)\n", "1024\n", 0, 0},
        {"blob-3.1", "dims b$(3)\nn = loadblobfile(\"three.bin\", 0, b$)\n", "", 15, 2},
        {"blob-3.2", "n = loadblobfile(\"three.bin\", 0, b)\n", "", 29, 1},
        {"blob-3.3", "n = saveblobfile(\"$DIR/z.bin\", 1, missing$, 3)\n", "", 14, 1},
    };
    for (const ScriptRow& row : rows) Run(row);
    // blob-1.1 wrote this host file; the copy.bin of blob-1.2 went into the bundle and must not
    // replace these three bytes.
    EXPECT_EQ(ReadHost(dir + "/copy.bin"), std::string("a\0b", 3));
    EXPECT_EQ(ReadHost(dir + "/long.bin"), std::string("a\0b", 3) + std::string(1021, '\0'));
    // A save that is refused must not leave an empty file behind.
    EXPECT_FALSE(std::ifstream(dir + "/z.bin").good());

    // The buffer holds the whole file and a terminator after it.
    Run({"blob-4.1", "n = loadblobfile(\"big.txt\", 0, b$)\nm = loadblobfile(\"three.bin\", 0, c$)\n", "", 0, 0});
    const ScriptValue* big = Value("b$");
    ASSERT_NE(big, nullptr);
    ASSERT_GE(big->capacity, 2001);
    EXPECT_EQ(std::string(big->text, 2000), std::string(2000, 'x'));
    EXPECT_EQ(big->text[2000], 0);
    const ScriptValue* small = Value("c$");
    ASSERT_NE(small, nullptr);
    // A short file still gets the minimum of 1024 bytes, with one more for the terminator.
    ASSERT_GE(small->capacity, 1025);
    EXPECT_EQ(std::string(small->text, 4), std::string("a\0b\0", 4));
    // Bytes 3 to 1023 are zero, so the part of the buffer behind the file holds no old data: 3 +
    // 1021 = 1024.
    EXPECT_EQ(std::string(small->text + 3, 1021), std::string(1021, '\0'));
}

}  // namespace
