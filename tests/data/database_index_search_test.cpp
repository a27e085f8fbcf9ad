// Prefix search through a named index: order, byte-wise prefix match, limits and number keys.
#include <gtest/gtest.h>

#include <string>

#include "data/database.h"
#include "database_fixture.h"

namespace {

// Drives DbIndexSearch against small tables whose keys differ in case, length and type, and checks
// which rowids and keys come back and in what order. SetUp builds on the connected database of the
// base fixture, and Search turns the id and key arrays of one call into a single string that the
// tests compare. The expected strings name rowids, so they depend on the order of the inserts in
// SetUp.
class IndexSearchTest : public DatabaseTest {
protected:
    void SetUp() override
    {
        DatabaseTest::SetUp();
        // Rowids follow the insert order, so a new row belongs at the end of its table. In counts
        // the integer column turns '12' into a number but cannot convert '12x' or '1z', which
        // leaves rowids 2 and 4 as the only text keys.
        Exec("create table fruit(code text, name text);"
             "create index fruit_code on fruit(code);"
             "create index fruit_name_code on fruit(name, code);"
             "insert into fruit values('apricot', 'Apricot');"   // rowid 1
             "insert into fruit values('apple', 'Apple');"       // 2
             "insert into fruit values('banana', 'Banana');"     // 3
             "insert into fruit values('ap', 'Ap');"             // 4
             "insert into fruit values('Apex', 'apex');"         // 5
             "insert into fruit values(NULL, 'none');"           // 6
             "insert into fruit values('apple', 'Apple 2');"     // 7
             // Untyped and integer keys: numbers sort before every text in the index.
             "create table mixed(k, label); create index mixed_k on mixed(k);"
             "insert into mixed values(12, 'n12'); insert into mixed values(123, 'n123');"
             "insert into mixed values('12a', 't12a'); insert into mixed values('12', 't12');"
             "insert into mixed values(1.5, 'n1.5'); insert into mixed values('x', 'tx');"
             "create table counts(k integer); create index counts_k on counts(k);"
             "insert into counts values(120); insert into counts values('12x'); insert into counts values('12');"
             "insert into counts values('1z');");
    }

    // "rowid:key," for each entry found; "FAIL" when the search fails.
    std::string Search(const char* index, const char* prefix, int maximum = 20)
    {
        // The arrays hold 20 entries, so a caller must not pass a maximum above 20.
        char* ids[20] = {};
        char* keys[20] = {};
        int count = -1;
        if (DbIndexSearch(db, 0, index, prefix, ids, keys, &count, maximum) != 1) return "FAIL";
        std::string out;
        for (int k = 0; k < count; k++) out += std::string(ids[k]) + ":" + keys[k] + ",";
        // The strings are copied into out first, because the search results are released here with
        // the count the search gave.
        EXPECT_EQ(DbFreeSearchResults(db, 0, ids, keys, count), 1);
        return out;
    }
};

TEST_F(IndexSearchTest, FindsEntriesInIndexOrder)
{
    struct Case {
        const char* id;
        const char* index;
        const char* prefix;
        int maximum;
        const char* expected;
    };
    // In mixed_k the prefix 12 finds the texts '12' and '12a' but not the numbers 12 and 123,
    // although their digits start the same way.
    const Case cases[] = {
        {"prefix", "fruit_code", "ap", 20, "4:ap,2:apple,7:apple,1:apricot,"},
        {"longer-prefix", "fruit_code", "app", 20, "2:apple,7:apple,"},
        {"exact", "fruit_code", "banana", 20, "3:banana,"},
        {"byte-wise-case", "fruit_code", "Ap", 20, "5:Apex,"},
        {"upper-before-lower", "fruit_code", "A", 20, "5:Apex,"},
        {"none", "fruit_code", "cherry", 20, ""},
        {"longer-than-keys", "fruit_code", "bananas", 20, ""},
        {"empty-prefix-all-texts", "fruit_code", "", 20, "5:Apex,4:ap,2:apple,7:apple,1:apricot,3:banana,"},
        {"maximum", "fruit_code", "ap", 2, "4:ap,2:apple,"},
        {"maximum-zero", "fruit_code", "ap", 0, ""},
        {"index-name-any-case", "FRUIT_CODE", "b", 20, "3:banana,"},
        {"first-column-of-two", "fruit_name_code", "Ap", 20, "4:Ap,2:Apple,7:Apple 2,1:Apricot,"},
        {"untyped-text-only", "mixed_k", "12", 20, "4:12,3:12a,"},
        {"untyped-all-texts", "mixed_k", "", 20, "4:12,3:12a,6:x,"},
        {"integer-column-texts", "counts_k", "12", 20, "2:12x,"},
        {"integer-column-skip", "counts_k", "1", 20, "2:12x,4:1z,"},
        {"missing-index", "no_such_index", "a", 20, "FAIL"},
        {"table-is-not-index", "fruit", "a", 20, "FAIL"},
        {"quote-in-name", "fruit_code\"; drop table fruit; --", "a", 20, "FAIL"},
    };
    for (const Case& c : cases) EXPECT_EQ(Search(c.index, c.prefix, c.maximum), c.expected) << c.id;
    // The table still has its seven rows, so the quoted index name in the last case did not run as
    // SQL.
    EXPECT_EQ(Dump("select count(*) from fruit"), "7;");
}

TEST_F(IndexSearchTest, PrefixIsAValueNeverSql)
{
    Exec("insert into fruit values('a''b', 'quote'); insert into fruit values('a%', 'percent')");
    EXPECT_EQ(Search("fruit_code", "a'"), "8:a'b,");
    // As a LIKE pattern a% would also match ap and apple; as plain bytes it matches just row 9.
    EXPECT_EQ(Search("fruit_code", "a%"), "9:a%,");
    EXPECT_EQ(Search("fruit_code", "' or 1=1 --"), "");
}

TEST_F(IndexSearchTest, IndexesOfUniqueConstraintsAndQuotedNames)
{
    Exec("create table \"odd name\"(\"key col\" text unique);"
         "insert into \"odd name\" values('alpha'); insert into \"odd name\" values('alps');");
    // SQLite itself creates this index for the unique column and builds its name from the table
    // name.
    EXPECT_EQ(Search("sqlite_autoindex_odd name_1", "alp"), "1:alpha,2:alps,");
    Exec("create index \"my \"\"index\" on \"odd name\"(\"key col\")");
    EXPECT_EQ(Search("my \"index", "alps"), "2:alps,");
}

}  // namespace
