// The protocol's texts as the server reads and writes them.
#include <gtest/gtest.h>

#include "protocol.h"

namespace {

// Checks the protocol's text functions on literal strings, with no store or network. The first
// tests read what a client sends: form bodies, file lists and uploaded rows. The later ones cover
// the lines and quoted values the server writes and the description of an application's tables.
// The larger tests run through a table of cases whose id is printed on failure.
TEST(ServerProtocolTest, FormBodiesReverseTheClientsEscapes)
{
    // A plain + stands for a space, and the client sends a real + as %43, its decimal character
    // code. The other escapes are the usual hexadecimal ones, so %26 gives & and %3D gives =.
    FormFields fields = ParseFormBody("U=Anna+Lee&P=a%43b%26c%3Dd%3Fe%25f&A=L&D4S=&X");
    EXPECT_EQ(FormField(fields, "U"), "Anna Lee");
    EXPECT_EQ(FormField(fields, "P"), "a+b&c=d?e%f");
    // The default is only for a field that is absent, such as Q. A field with an empty value, or
    // with no = at all, counts as present and gives "".
    EXPECT_EQ(FormField(fields, "D4S", "none"), "");
    EXPECT_EQ(FormField(fields, "X", "none"), "");
    EXPECT_EQ(FormField(fields, "Q", "none"), "none");
}

TEST(ServerProtocolTest, FileListLinesGiveNamesAndStamps)
{
    // Four lines give three items: "broken" has no comma and is dropped, while ",orders" is kept
    // with an empty stamp.
    std::vector<ListedItem> items = ParseFileList("12,home.frm%0D%0A7,my+file%26.txt%0D%0Abroken%0D%0A,orders%0D%0A");
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0].name, "home.frm");
    EXPECT_EQ(items[0].stamp, "12");
    EXPECT_EQ(items[1].name, "my file&.txt");
    EXPECT_EQ(items[2].name, "orders");
    EXPECT_EQ(items[2].stamp, "");
}

struct RowsCase {
    const char* id;
    std::string data;
    int plain;
    std::vector<std::string> names;
    std::vector<std::vector<std::string>> rows;
};

TEST(ServerProtocolTest, UploadedRowsUndoTheClientsValueForms)
{
    // Byte 253 separates the values of a row.
    const std::string s(1, (char)253);
    // In rows-1 a doubled backslash gives one, a backslash before the separator makes it part of
    // the value, and \r and \n written as text become the real characters. In rows-2, with plain
    // set, backslashes stay as they are and byte 0xfc becomes a newline. Its literal is split
    // because the c after \xfc would be read as another hexadecimal digit.
    const RowsCase cases[] = {
        {"rows-1", "id" + s + "name\n1" + s + "a\\\\b\n2" + s + "x\\" + s + "y\\r\\n", 0, {"id", "name"},
         {{"1", "a\\b"}, {"2", "x" + s + "y\r\n"}}},
        {"rows-2", "id" + s + "name\n1" + s + "a\\b\xfc" "c", 1, {"id", "name"}, {{"1", "a\\b\nc"}}},
        {"rows-3", "id\n", 0, {"id"}, {}},
        {"rows-4", "id" + s + "v\n1" + s, 0, {"id", "v"}, {{"1", ""}}},
    };
    for (const RowsCase& c : cases) {
        UploadedRows out;
        ASSERT_EQ(ParseUploadedRows(c.data, c.plain, &out), 1) << c.id;
        EXPECT_EQ(out.names, c.names) << c.id;
        EXPECT_EQ(out.rows, c.rows) << c.id;
    }
    UploadedRows none;
    // Empty data is refused, whereas a line of names without rows, as in rows-3, is accepted.
    EXPECT_EQ(ParseUploadedRows("", 0, &none), 0);
}

TEST(ServerProtocolTest, DataLinesEscapeWhatTheCopyStatementReads)
{
    // Values are joined by tabs, so a tab inside a value has to be escaped. The empty last value
    // still leaves its tab at the end, which keeps the number of columns right.
    EXPECT_EQ(MakeDataLine({"a\tb", "c\\d", "e\nf\r", ""}), "a\\tb\tc\\\\d\te\\nf\\r\t");
    EXPECT_EQ(SqlQuote("O'Brien"), "'O''Brien'");
}

struct DescriptionCase {
    const char* id;
    const char* text;
    const char* message;   // "" when the description is valid
};

// Errors found on a line name that line; those that need the whole table, such as a key that is
// not a column, name the table. desc-8 shows that t and T count as the same name.
const DescriptionCase kDescriptionCases[] = {
    {"desc-1", "[t]\ncolumns = a int, b decimal(10,2)\nkey = a\n", ""},
    {"desc-2", "columns = a\n", "line 1: expected [table]"},
    {"desc-3", "[t x]\n", "line 1: a table name is letters, digits and _"},
    {"desc-4", "[t]\ncolumns = a int\nkey = b\n", "table t: key must name one of its columns"},
    {"desc-5", "[t]\ncolumns = a int\nkey = a\ndownload = mine\n", "table t: download = mine needs an owner column"},
    {"desc-6", "[t]\ncolumns = a int\nkey = a\nack = update t set x = 1\n", "table t: ack must contain %keys"},
    {"desc-7", "[t]\ncolumns = a int, b;drop int\nkey = a\n", "line 2: column name b;drop is not letters, digits and _"},
    {"desc-8", "[t]\ncolumns = a int\nkey = a\n[T]\n", "line 4: table T described twice"},
    {"desc-9", "[t]\ncolor = red\n", "line 2: unknown setting color"},
};

TEST(ServerProtocolTest, TablesDescriptionsAreCheckedLineByLine)
{
    for (const DescriptionCase& c : kDescriptionCases) {
        std::vector<TableLayout> tables;
        std::string message;
        int ok = ParseTablesDescription(c.text, &tables, &message);
        // The comparison gives 1 or 0, so the parser must return exactly 1 for a valid
        // description.
        EXPECT_EQ(ok, *c.message == 0) << c.id;
        EXPECT_EQ(message, c.message) << c.id;
    }
    std::vector<TableLayout> tables;
    std::string message;
    // This uses the first case again, so the valid description must stay at index 0.
    ASSERT_TRUE(ParseTablesDescription(kDescriptionCases[0].text, &tables, &message));
    // The types are dropped from the names, and the comma inside decimal(10,2) does not start a
    // third column.
    EXPECT_EQ(tables[0].columns, (std::vector<std::string>{"a", "b"}));
}

}  // namespace
