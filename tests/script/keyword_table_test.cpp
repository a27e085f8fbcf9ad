// The keyword table walked as data: names, ids, kinds, grouping, and the indexes built from it.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <string>

#include "script/builtins.h"
#include "script/interpreter.h"
#include "script/keyword_table.h"
#include "support/test_context.h"

namespace {

// Checks the keyword table first as plain data and then through the lookups built over it. The
// first two tests walk the raw rows with no context, testing each row's shape and the order of the
// rows. The other three create a context, call InitScript before any lookup and ShutdownScript at
// the end, and reach rows through FindKeyword, KeywordById or FindBuiltinRow. Several expectations
// are exact counts or ids, so a change to the table usually needs a matching change here.
TEST(KeywordTable, EntriesAreWellFormed)
{
    std::set<std::string> names;
    std::map<int, int> idUses;
    for (const KeywordEntry& e : KeywordTable) {
        std::string name = e.name;
        // insert reports false in second when the name is already in the set, so a repeated
        // spelling fails here with its name in the message.
        EXPECT_TRUE(names.insert(name).second) << "duplicate name " << name;
        EXPECT_GE(name.size(), 2u) << name;
        EXPECT_LE(name.size(), 15u) << name;
        EXPECT_GE(e.id, 1) << name;
        EXPECT_LE(e.id, 273) << name;
        EXPECT_NE(e.id, 10) << name;  // 10 is the end-of-text id
        EXPECT_TRUE(e.kind == 0x02 || e.kind == 0x03 || e.kind == 0x12 || e.kind == 0x08 || e.kind == 0x04)
            << name << " kind " << e.kind;
        for (char c : name) EXPECT_FALSE(c >= 'A' && c <= 'Z') << name;
        idUses[e.id]++;
    }
    // An exact count: adding or removing a row means changing this number.
    EXPECT_EQ(names.size(), 251u);
    std::set<int> shared;
    for (auto [id, uses] : idUses)
        if (uses > 1) shared.insert(id);
    // Only the two pairs of spellings may share an id: lutsucess and lutsuccess on 26, gridsucess
    // and gridsuccess on 27. With any other shared id, KeywordById could no longer reach one of
    // the rows.
    EXPECT_EQ(shared, (std::set<int>{26, 27}));
}

// Rows with the same first letter must stand next to each other. For first letters p, f, p the
// change to f closes p, and the second p is then found in the closed set and fails.
TEST(KeywordTable, FirstLettersAreGrouped)
{
    std::set<char> closed;
    char current = 0;
    for (const KeywordEntry& e : KeywordTable) {
        char first = e.name[0];
        if (first != current) {
            EXPECT_EQ(closed.count(first), 0u) << "letter " << first << " appears in two groups";
            // current is still 0 at the first row, when there is no group to close.
            if (current) closed.insert(current);
            current = first;
        }
    }
}

// Statement keywords, navigation statements and a sample of each builtin kind with their ids.
struct KeywordCase {
    // Label for failure messages only; the lookup uses name, which differs where the keyword ends
    // in a dollar sign, as with chr and chr$.
    const char* id;
    const char* name;
    int number;
    int kind;
};

const KeywordCase kKeywordCases[] = {
    {"print", "print", 1, 0x08},         {"function", "function", 2, 0x08}, {"iff", "iff", 3, 0x08},
    {"then", "then", 4, 0x08},           {"for", "for", 5, 0x08},           {"next", "next", 6, 0x08},
    {"to", "to", 7, 0x08},               {"goto", "goto", 8, 0x08},         {"call", "call", 11, 0x08},
    {"return", "return", 12, 0x08},      {"end", "end", 13, 0x08},          {"rem", "rem", 15, 0x08},
    {"dim", "dim", 16, 0x08},            {"pprint", "pprint", 19, 0x08},    {"exitfor", "exitfor", 29, 0x08},
    {"step", "step", 50, 0x08},          {"fprint", "fprint", 59, 0x08},    {"if", "if", 66, 0x08},
    {"else", "else", 67, 0x08},          {"endif", "endif", 68, 0x08},      {"break", "break", 69, 0x08},
    {"endsub", "endsub", 70, 0x08},      {"loadurl", "loadurl", 95, 0x04},  {"submit", "submit", 96, 0x04},
    {"sub", "sub", 104, 0x08},           {"exit", "exit", 116, 0x08},       {"while", "while", 118, 0x08},
    {"wend", "wend", 119, 0x08},         {"elseif", "elseif", 121, 0x08},   {"execcode", "execcode", 148, 0x08},
    {"dbgcmd", "dbgcmd", 150, 0x08},     {"continue", "continue", 184, 0x08}, {"redim", "redim", 185, 0x08},
    {"dimi", "dimi", 228, 0x08},         {"dimf", "dimf", 229, 0x08},       {"dims", "dims", 230, 0x08},
    {"dimo", "dimo", 231, 0x08},         {"endfunction", "endfunction", 239, 0x08},
    {"showmenu", "showmenu", 250, 0x04}, {"functionf", "functionf", 255, 0x08},
    {"functioni", "functioni", 256, 0x08}, {"functiono", "functiono", 257, 0x08},
    {"functions", "functions", 258, 0x08}, {"abs", "abs", 196, 0x12},   {"chr", "chr$", 81, 0x03},
    {"len", "len", 32, 0x02},            {"xvalue", "xvalue$", 181, 0x03},  {"windowontop", "windowontop", 273, 0x02},
    {"gridsucess", "gridsucess", 27, 0x02}, {"gridsuccess", "gridsuccess", 27, 0x02},
    {"lutsucess", "lutsucess", 26, 0x02}, {"lutsuccess", "lutsuccess", 26, 0x02},
    {"option", "option", 234, 0x02},     {"getvartype", "getvartype", 271, 0x02}, {"ubound", "ubound", 130, 0x02},
    {"concat", "concat", 105, 0x02},     {"loadarray", "loadarray", 240, 0x02}, {"cls", "cls", 266, 0x02},
    {"input", "input$", 263, 0x03},      {"getch", "getch$", 264, 0x03},    {"hidemenu", "hidemenu", 207, 0x02},
    {"jplay", "jplay", 223, 0x02},       {"db_exec", "db_exec", 110, 0x02}, {"calcval", "calcval", 144, 0x12},
};

TEST(KeywordTable, NamesHaveTheirIdsAndKinds)
{
    TestContext ctx = CreateTestContext();
    InitScript(ctx.get());
    for (const KeywordCase& c : kKeywordCases) {
        const KeywordEntry* byName = FindKeyword(ctx.get(), c.name);
        ASSERT_NE(byName, nullptr) << c.id;
        EXPECT_EQ(byName->id, c.number) << c.id;
        EXPECT_EQ(byName->kind, c.kind) << c.id;
        std::string upper = c.name;
        // The cast to unsigned char is needed because toupper is undefined for negative char
        // values.
        for (char& ch : upper) ch = (char)toupper((unsigned char)ch);
        // Compares addresses, so the upper-case spelling must lead to the very same row, not just
        // to an equal one.
        EXPECT_EQ(FindKeyword(ctx.get(), upper.c_str()), byName) << c.id << " ignoring case";
    }
    ShutdownScript(ctx.get());
}

TEST(KeywordTable, IndexesCoverEveryEntry)
{
    TestContext ctx = CreateTestContext();
    InitScript(ctx.get());
    for (const KeywordEntry& e : KeywordTable) {
        // The expected result is the address of the table row itself, which is why the loop takes
        // each entry by reference; a copy would have another address.
        EXPECT_EQ(FindKeyword(ctx.get(), e.name), &e) << e.name;
        const KeywordEntry* byId = KeywordById(ctx.get(), e.id);
        ASSERT_NE(byId, nullptr) << e.name;
        // Only the id is compared, not the address: for the gridsucess row the lookup by 27
        // returns the gridsuccess row.
        EXPECT_EQ(byId->id, e.id);
    }
    // Where two names share an id the later entry wins.
    EXPECT_STREQ(KeywordById(ctx.get(), 27)->name, "gridsuccess");
    EXPECT_STREQ(KeywordById(ctx.get(), 26)->name, "lutsuccess");
    // 10 lies inside the permitted range of ids but no row may use it, while 300 lies above the
    // highest id, 273; both must give null.
    EXPECT_EQ(KeywordById(ctx.get(), 10), nullptr);
    EXPECT_EQ(KeywordById(ctx.get(), 300), nullptr);
    // One extra character before or after a keyword must miss, so a lookup that matched only a
    // prefix would fail here.
    EXPECT_EQ(FindKeyword(ctx.get(), "_print"), nullptr);
    EXPECT_EQ(FindKeyword(ctx.get(), "printx"), nullptr);
    ShutdownScript(ctx.get());
}

TEST(KeywordTable, BuiltinsOfTheCoreHaveHandlers)
{
    TestContext ctx = CreateTestContext();
    InitScript(ctx.get());
    for (int id : {234, 271, 130, 105, 240}) {
        const ScriptBuiltinRow* row = FindBuiltinRow(ctx.get(), id);
        ASSERT_NE(row, nullptr) << id;
        // The row's address must fall between the first row of VariableBuiltins and one past its
        // last, which shows which group supplied the handler and not merely that one exists.
        EXPECT_GE(row, VariableBuiltins.rows.data()) << id;
        EXPECT_LT(row, VariableBuiltins.rows.data() + VariableBuiltins.rows.size()) << id;
    }
    // cls stays reserved: its row only raises "Unsupported Function.".
    const ScriptBuiltinRow* cls = FindBuiltinRow(ctx.get(), 266);
    ASSERT_NE(cls, nullptr);
    EXPECT_GE(cls, ReservedBuiltins.rows.data());
    EXPECT_LT(cls, ReservedBuiltins.rows.data() + ReservedBuiltins.rows.size());
    ShutdownScript(ctx.get());
}

}  // namespace
