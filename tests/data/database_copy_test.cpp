// The copy statement: file format, statement forms, conflicts, transactions and bulk loads.
#include <gtest/gtest.h>

#include <string>

#include "data/database.h"
#include "database_fixture.h"

namespace {

// In expected, "|" separates the values, ";" ends a row and "~" stands for null. "%p" in an error
// text stands for the unquoted path of in.txt.
struct CopyCase {
    const char* id;
    const char* file;       // content of in.txt
    const char* statement;  // "%f" stands for the quoted path of in.txt
    const char* expected;   // rows of "select * from t order by rowid", or "ERR ..." (then t must be empty)
};

class CopyTest : public DatabaseTest {
protected:
    std::string Statement(const std::string& text)
    {
        std::string out = text;
        // Replaces every "%f", starting over from the front after each one. The path goes in
        // between single quotes without any doubling, so it must contain neither a quote nor "%f".
        for (size_t at; (at = out.find("%f")) != std::string::npos;) out.replace(at, 2, "'" + Path("in.txt") + "'");
        return out;
    }
    // Runs each case on a fresh table: load, then compare either the rows or the error text. A
    // failed copy must also leave t empty, so the conflict cases here cover only the forms that
    // undo the whole statement.
    void RunCases(const char* schema, const CopyCase* cases, size_t count)
    {
        for (size_t k = 0; k < count; k++) {
            const CopyCase& c = cases[k];
            // Dropping the table drops its indexes too, which lets a schema create an index under
            // the same name for every case.
            Exec("drop table if exists t; " + std::string(schema));
            WriteFile("in.txt", c.file);
            std::string result = TryExec(Statement(c.statement));
            // An empty result from TryExec means success, and the rows of t take its place.
            // Otherwise the error text stays as the result.
            if (result.empty()) result = Dump("select * from t order by rowid");
            else EXPECT_EQ(Dump("select count(*) from t"), "0;") << c.id;
            std::string expected = c.expected;
            size_t at = expected.find("%p");
            // Only the first "%p" is replaced, so an expected text can name the path once.
            if (at != std::string::npos) expected.replace(at, 2, Path("in.txt"));
            EXPECT_EQ(result, expected) << c.id;
        }
    }
};

TEST_F(CopyTest, FileFormat)
{
    const CopyCase cases[] = {
        {"tab-default", "1\ta\tx\n2\tb\ty\n", "copy t from %f", "1|a|x;2|b|y;"},
        {"last-line-without-lf", "1\ta\tx\n2\tb\ty", "copy t from %f", "1|a|x;2|b|y;"},
        {"crlf", "1\ta\tx\r\n2\tb\ty\r\n", "copy t from %f", "1|a|x;2|b|y;"},
        {"blank-lines", "\n1\ta\tx\n\n\r\n2\tb\ty\n\n", "copy t from %f", "1|a|x;2|b|y;"},
        {"empty-file", "", "copy t from %f", ""},
        {"empty-fields", "\t\t\n", "copy t from %f", "||;"},
        {"null", "\\N\t\\N\tz\n3\t\\N\t\\N", "copy t from %f", "~|~|z;3|~|~;"},
        {"null-only-whole", "\\Nx\ta\\N\t\\\\N\n", "copy t from %f", "Nx|aN|\\N;"},
        {"escapes", "a\\tb\tc\\nd\te\\rf\\\\g\n", "copy t from %f", "a\tb|c\nd|e\rf\\g;"},
        {"escaped-delimiter", "a\\\tb\tc\td\n", "copy t from %f", "a\tb|c|d;"},
        {"continued-line", "1\tfirst\\\nsecond\tx\n2\ty\tz\n", "copy t from %f", "1|first\nsecond|x;2|y|z;"},
        {"escaped-cr-kept", "1\t2\t3\\\r\n", "copy t from %f", "1|2|3\r;"},
        {"lone-backslash-at-end", "1\t2\tab\\", "copy t from %f", "1|2|ab\\;"},
        {"pipe", "1|a|x\n2|b\\|c|y\n", "copy t from %f using delimiters '|'", "1|a|x;2|b|c|y;"},
        {"multi-byte", "1::a::x\n2:b::c::y\n", "copy t from %f using delimiters '::'", "1|a|x;2:b|c|y;"},
        {"quote-delimiter", "1'a'x\n", "copy t from %f using delimiters ''''", "1|a|x;"},
        {"too-few-columns", "1\ta\n2\n", "copy t from %f", "1|a|~;2|~|~;"},
        {"trailing-delimiter", "1\ta\tx\t\n", "copy t from %f", "1|a|x;"},
        {"too-many-columns", "1\ta\tx\n2\tb\ty\tz\n", "copy t from %f",
         "ERR line 2 of %p has 4 values, table t has 3 columns"},
        {"too-many-null", "1\ta\tx\t\\N\n", "copy t from %f", "ERR line 1 of %p has 4 values, table t has 3 columns"},
        {"line-number-counts-continuations", "1\ta\\\nb\tc\n2\tb\ty\tz\n", "copy t from %f",
         "ERR line 3 of %p has 4 values, table t has 3 columns"},
        {"utf8", "1\tgrüße\t日本\n", "copy t from %f", "1|grüße|日本;"},
    };
    RunCases("create table t(a, b, c)", cases, std::size(cases));
}

TEST_F(CopyTest, StatementForms)
{
    // Expected holds only the start of the result here, because some messages continue with text
    // that depends on the scratch path: "copy t %f" fails near the opening quote of the path.
    const CopyCase cases[] = {
        {"upper-case", "1\n", "COPY T FROM %f", "1;"},
        {"quoted-table", "1\n", "copy \"t\" from %f", "1;"},
        {"bracket-table", "1\n", "copy [t] from %f;", "1;"},
        {"schema", "1\n", "copy main.t from %f", "1;"},
        {"or-ignore", "1\n", "copy or ignore t from %f", "1;"},
        {"comment-before", "1\n", "/* load */ -- the rows\n copy t from %f", "1;"},
        {"missing-from", "1\n", "copy t %f", "ERR near \"'"},
        {"incomplete", "1\n", "copy t from", "ERR incomplete input"},
        {"bad-conflict", "1\n", "copy or maybe t from %f", "ERR near \"maybe\": syntax error"},
        {"junk-after", "1\n", "copy t from %f extra", "ERR near \"extra\": syntax error"},
        {"empty-delimiter", "1\n", "copy t from %f using delimiters ''", "ERR the copy delimiter is empty"},
        {"missing-file", "1\n", "copy t from 'no-such-file.txt'", "ERR unable to open file: no-such-file.txt"},
        {"missing-table", "1\n", "copy nothing from %f", "ERR no such table: nothing"},
        {"missing-schema-table", "1\n", "copy temp.t from %f", "ERR no such table: temp.t"},
    };
    for (const CopyCase& c : cases) {
        // The table has a single column without a type, so the one line of the file must come back
        // as "1;" in all the accepted forms.
        Exec("drop table if exists t; create table t(a)");
        WriteFile("in.txt", c.file);
        std::string result = TryExec(Statement(c.statement));
        if (result.empty()) result = Dump("select * from t");
        // Cuts the result to the length of the expected text before comparing; the full result is
        // added to the failure message.
        EXPECT_EQ(result.substr(0, std::string(c.expected).size()), c.expected) << c.id << ": " << result;
    }
}

TEST_F(CopyTest, FileNameAndTableNameWithQuotes)
{
    // Inside a quoted name a double quote is written twice, so the table is called odd "name.
    Exec("create table \"odd \"\"name\"(a, b)");
    WriteFile("it's.txt", "1\t2\n");
    std::string path = Path("it's.txt");
    std::string quoted;
    // Doubles each single quote for the string literal: it's.txt becomes it''s.txt.
    for (char c : path) quoted += c == '\'' ? std::string("''") : std::string(1, c);
    Exec("copy \"odd \"\"name\" from '" + quoted + "'");
    EXPECT_EQ(Dump("select * from \"odd \"\"name\""), "1|2;");
}

TEST_F(CopyTest, ConflictsOnAUniqueIndex)
{
    // Key 1 comes on the first and third line. Ignore keeps new-a. Replace deletes that row and
    // stores "again" under a new rowid, which is why 1 follows 2 in its expected rows. Abort,
    // which is also the default, must leave the table empty.
    const char* file = "1\tnew-a\n2\tnew-b\n1\tagain\n3\tnew-c\n";
    const CopyCase cases[] = {
        {"abort-default", file, "copy t from %f", "ERR UNIQUE constraint failed: t.k"},
        {"abort", file, "copy or abort t from %f", "ERR UNIQUE constraint failed: t.k"},
        {"ignore", file, "copy or ignore t from %f", "1|new-a;2|new-b;3|new-c;"},
        {"replace", file, "copy or replace t from %f", "2|new-b;1|again;3|new-c;"},
    };
    RunCases("create table t(k, v); create unique index tk on t(k);", cases, std::size(cases));

    // "or fail" keeps the rows stored before the conflicting one.
    Exec("delete from t");
    // This case stays out of RunCases, which demands an empty table after an error. The table and
    // its index are those of the last case, emptied of rows.
    WriteFile("in.txt", file);
    EXPECT_EQ(TryExec(Statement("copy or fail t from %f")), "ERR UNIQUE constraint failed: t.k");
    EXPECT_EQ(Dump("select * from t order by rowid"), "1|new-a;2|new-b;");
    // The rows that were kept are counted although the statement as a whole failed.
    EXPECT_EQ(DbRowsModified(db, 0, 0, error, sizeof error), 2);
}

TEST_F(CopyTest, TransactionsAroundTheCopy)
{
    // The log table shows whether the surrounding transaction survived, independently of what
    // happened to t.
    Exec("create table t(k unique, v); create table log(x);");
    WriteFile("in.txt", "1\ta\n1\tb\n");
    // Inside an open transaction a failed copy undoes only itself.
    Exec("begin; insert into log values('before')");
    // The first line is stored before the second one repeats key 1, so there really is a row to
    // undo.
    EXPECT_EQ(TryExec(Statement("copy t from %f")), "ERR UNIQUE constraint failed: t.k");
    Exec("insert into log values('after'); commit");
    EXPECT_EQ(Dump("select x from log"), "before;after;");
    EXPECT_EQ(Dump("select count(*) from t"), "0;");
    // "or rollback" ends the whole transaction.
    Exec("begin; insert into log values('lost')");
    // The row 'lost' goes as well, although an earlier statement inserted it. The commit that
    // follows finds no transaction and must fail.
    EXPECT_EQ(TryExec(Statement("copy or rollback t from %f")), "ERR UNIQUE constraint failed: t.k");
    EXPECT_EQ(Dump("select x from log"), "before;after;");
    EXPECT_EQ(TryExec("commit"), "ERR cannot commit - no transaction is active");
    // A successful copy inside a transaction is undone with it.
    WriteFile("in.txt", "5\te\n");
    // The copy itself succeeds, so the empty table can only come from the rollback.
    Exec(Statement("begin; copy t from %f; rollback"));
    EXPECT_EQ(Dump("select count(*) from t"), "0;");
}

TEST_F(CopyTest, CopyAmongOtherStatements)
{
    WriteFile("in.txt", "1\tone\n2\ttwo\n");
    // The last copy looks for "|" in a file separated by tabs. Each line is therefore one value:
    // "1\tone" goes into k, where it stays text because it is no number, and v is filled with
    // null.
    Exec(Statement("create table t(k int, v text); copy t from %f; insert into t values(3, 'three');"
                   "update t set v = upper(v) where k = 1; COPY t from %f using delimiters '|'"));
    EXPECT_EQ(Dump("select k, v from t order by rowid"), "1|ONE;2|two;3|three;1\tone|~;2\ttwo|~;");
    EXPECT_EQ(TryExec(Statement("insert into t values(9, 'x'); copy t from %f; insert into nowhere values(1);"
                                "insert into t values(10, 'y')")),
              "ERR no such table: nowhere");
    // The five rows from before, the row with 9 and two copied rows make 8. The sum is 1 because
    // the row with 10 comes after the failing statement and is never inserted.
    EXPECT_EQ(Dump("select count(*), sum(k in (9, 10)) from t"), "8|1;");  // stopped at the failing statement
}

TEST_F(CopyTest, ValuesKeepTheColumnAffinity)
{
    Exec("create table t(i integer, r real, s text)");
    // The fields arrive as text and the column type decides the rest: 12 becomes an integer, 2.50
    // the number 2.5, and 007 keeps its zeros in the text column. 0x1F stays text, as column
    // affinity does not convert hexadecimal notation.
    WriteFile("in.txt", "12\t2.50\t007\n0x1F\t3\t4.0\n");
    Exec(Statement("copy t from %f"));
    EXPECT_EQ(Dump("select i, typeof(i), r, s, typeof(s) from t"), "12|integer|2.5|007|text;0x1F|text|3|4.0|text;");
}

TEST_F(CopyTest, BulkLoadTakesTheNamesAsNames)
{
    Exec("create table t(a, b)");
    WriteFile("in.txt", "1\t2\n");
    EXPECT_EQ(DbBulkLoad(db, 0, 0, "t", Path("in.txt").c_str(), error, sizeof error), 1) << error;
    // The whole argument is taken as the name of a table, so the statements inside it are never
    // run and the message repeats it in full.
    EXPECT_EQ(DbBulkLoad(db, 0, 0, "t from 'x'; drop table t; --", Path("in.txt").c_str(), error, sizeof error), 0);
    EXPECT_STREQ(error, "no such table: t from 'x'; drop table t; --");
    // The same for the file name: a quote in it ends no literal, and the text after it remains
    // part of the path.
    std::string sneaky = Path("in.txt") + "'; drop table t; --";
    EXPECT_EQ(DbBulkLoad(db, 0, 0, "t", sneaky.c_str(), error, sizeof error), 0);
    EXPECT_EQ(std::string(error), "unable to open file: " + sneaky);
    // One row shows that the first load worked and that neither of the failing calls dropped or
    // changed the table.
    EXPECT_EQ(Dump("select * from t"), "1|2;");
}

TEST_F(CopyTest, TheConnectionsCacheSizeComesBack)
{
    Exec("create table t(a)");
    WriteFile("in.txt", "1\n2\n");
    // SQLite reads a positive cache size as pages and a negative one as KiB. Both forms, small and
    // large, must read back exactly as they were set.
    for (const char* size : {"100", "-2000", "-200000"}) {
        Exec(std::string("pragma cache_size = ") + size);
        Exec(Statement("copy t from %f"));
        EXPECT_EQ(Dump("pragma cache_size"), std::string(size) + ";");
    }
}

TEST_F(CopyTest, LargeFilesAndLongLinesCrossTheReadBlocks)
{
    Exec("create table t(k integer, v text, w text)");
    std::string file;
    // Rows 0 to 59999 are short lines with a null in w.
    for (int k = 0; k < 60000; k++) file += std::to_string(k) + "\tvalue number " + std::to_string(k) + "\t\\N\n";
    std::string longValue(3 << 20, 'L');
    // The backslash and the t after it decode to one tab, so the stored value is one character
    // shorter than the 3 MiB in the file. The tab stands at index 1048576, which instr, counting
    // from 1, reports as 1048577.
    longValue[1 << 20] = '\\';  // an escape right at a block edge region
    longValue[(1 << 20) + 1] = 't';
    file += "60000\t" + longValue + "\tend\n";
    WriteFile("in.txt", file);
    Exec(Statement("copy t from %f"));
    EXPECT_EQ(DbRowsModified(db, 0, 0, error, sizeof error), 60001);
    // The keys 0 to 60000 add up to 60000 * 60001 / 2 = 1800030000, so a lost or repeated row
    // shows. count(w) skips nulls and leaves only the last row.
    EXPECT_EQ(Dump("select count(*), sum(k), count(w) from t"), "60001|1800030000|1;");
    EXPECT_EQ(Dump("select v from t where k = 31999"), "value number 31999;");
    EXPECT_EQ(Dump("select length(v), instr(v, char(9)), w from t where k = 60000"),
              std::to_string((3 << 20) - 1) + "|" + std::to_string((1 << 20) + 1) + "|end;");
}

}  // namespace
