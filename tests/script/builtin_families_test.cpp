// Builtin families: every builtin keyword is handled by exactly one row or listed as still to come,
// the registry refuses rows that do not fit the keyword table, and the dispatchers call a row's
// handler with its own signature.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>

#include "runtime/runtime_init.h"
#include "script/builtins.h"
#include "script/expression.h"
#include "script/interpreter.h"
#include "script/keyword_table.h"
#include "script/script_errors.h"
#include "script/variables.h"
#include "support/test_context.h"

namespace {

// The letters a row's signature may contain; the blank at the end is accepted as well.
const char kSignatureLetters[] = "inmkslvxhabcdfegjw ";

// The keyword entry of an id, looked up in the table itself.
const KeywordEntry* EntryOf(int id)
{
    // A linear search that does not rely on the table being sorted, and gives null for an id
    // without a keyword.
    for (const KeywordEntry& e : KeywordTable)
        if (e.id == id) return &e;
    return nullptr;
}

std::string Describe(int id)
{
    // Falls back to "?" so that a failure message can be built even for an id missing from the
    // table.
    const KeywordEntry* e = EntryOf(id);
    return (e ? std::string(e->name) : std::string("?")) + " (" + std::to_string(id) + ")";
}

TEST(BuiltinFamilies, EveryBuiltinKeywordHasOneRowOrIsToCome)
{
    TestContext ctx = CreateTestContext();
    InitScript(ctx.get());
    const ScriptBlock& s = ctx->script;
    // Both maps go from keyword id to the name of the family that claims it, so that a second
    // claim can report both families.
    std::map<int, std::string> handledBy;
    std::map<int, std::string> toComeIn;
    for (int f = 0; f < s.builtinFamilyCount; f++) {
        const ScriptBuiltinFamily& family = *s.builtinFamilies[f];
        for (const ScriptBuiltinRow& row : family.rows) {
            const KeywordEntry* e = EntryOf(row.id);
            ASSERT_NE(e, nullptr) << family.name << ": row for id " << row.id << " that has no keyword";
            EXPECT_TRUE(e->kind & KindFunction) << family.name << ": row for the statement " << e->name;
            // emplace leaves an existing entry alone and reports false, so the map still names the
            // first family when the message is built.
            EXPECT_TRUE(handledBy.emplace(row.id, family.name).second)
                << Describe(row.id) << " has rows in " << handledBy[row.id] << " and " << family.name;
            // Compares addresses: the registry must hand out this very row, not an equal one from
            // another family.
            EXPECT_EQ(FindBuiltinRow(ctx.get(), row.id), &row) << Describe(row.id) << " row was not taken";
            // The string bit is tested before the float bit, and a keyword with neither yields an
            // integer. The row must have the handler for that kind of result.
            if (e->kind & KindStringResult)
                EXPECT_NE(row.stringFn, nullptr) << e->name << " yields a string";
            else if (e->kind & KindFloatResult)
                EXPECT_NE(row.floatFn, nullptr) << e->name << " yields a float";
            else
                EXPECT_NE(row.intFn, nullptr) << e->name << " yields an integer";
            if (row.signature) {
                // strspn gives the length of the leading run of accepted letters, which equals the
                // full length only when no other character occurs.
                EXPECT_EQ(strspn(row.signature, kSignatureLetters), strlen(row.signature))
                    << e->name << " signature \"" << row.signature << "\"";
            }
        }
        for (uint16_t id : family.toCome) {
            const KeywordEntry* e = EntryOf(id);
            ASSERT_NE(e, nullptr) << family.name << ": id " << id << " to come has no keyword";
            EXPECT_TRUE(e->kind & KindFunction) << family.name << ": " << e->name << " is a statement";
            EXPECT_TRUE(toComeIn.emplace(id, family.name).second)
                << Describe(id) << " is to come in " << toComeIn[id] << " and " << family.name;
        }
    }
    // An id must leave its family's toCome list once a row for it is added.
    for (auto [id, family] : toComeIn)
        EXPECT_EQ(handledBy.count(id), 0u) << Describe(id) << " has a row in " << handledBy[id]
                                           << " and is still listed to come in " << family;
    // The opposite direction: a function keyword newly added to the table fails here until a
    // family has a row for it or lists it as still to come. Pure statements are skipped.
    for (const KeywordEntry& e : KeywordTable) {
        if (!(e.kind & KindFunction)) continue;
        EXPECT_TRUE(handledBy.count(e.id) || toComeIn.count(e.id))
            << e.name << " has no row and is on no family's list of builtins to come";
    }
    ShutdownScript(ctx.get());
}

// Fixture handlers: each computes its result from the arguments its row's signature reads.
int32_t LengthTimesHundredPlus(AppContext* ctx, const ScriptBuiltinRow& row)
{
    // Takes a string and an integer: ping("abc", 21) gives 3 * 100 + 21 = 321. The length is taken
    // before FreeTemporary, because the text must not be read after that.
    ScriptValue text;
    text.type = ValueString;
    int32_t n = 0;
    if (GetLBasicParams(ctx, row.signature, &text, &n) < 0) return -1;
    int32_t result = (int32_t)strlen(text.text) * 100 + n;
    FreeTemporary(&text);
    return result;
}

double ProductPlusHalf(AppContext* ctx, const ScriptBuiltinRow& row)
{
    // pow(3, 1.5) gives 3 * 1.5 + 0.5 = 5, which the real power function would not, so the result
    // shows that the fixture row was called.
    double x = 0, y = 0;
    if (GetLBasicParams(ctx, row.signature, &x, &y) < 0) return 0;
    return x * y + 0.5;
}

void Exclaim(AppContext* ctx, const ScriptBuiltinRow& row, ScriptValue* result)
{
    // No destination is passed for the argument; its text is then found in result, where the
    // handler extends it in place.
    if (GetLBasicParams(ctx, row.signature) < 0) return;
    size_t n = strlen(result->text);
    // The mark and the terminator need n + 2 bytes. "hey" has n = 3 and writes bytes 3 and 4, so a
    // capacity of 5 is the least that works; with less room the text stays unchanged.
    if ((int32_t)n + 1 < result->capacity) memcpy(result->text + n, "!", 2);
}

// Only gives rows an integer handler for the registry test, which never calls it.
int32_t ReturnsSeven(AppContext*, const ScriptBuiltinRow&) { return 7; }

// The registry hands out pointers to these rows, so they have static storage and outlive every
// context that registers them.
const ScriptBuiltinRow kFixtureRows[] = {
    {KwPing, "si", LengthTimesHundredPlus},
    {KwPow, "nn", ProductPlusHalf},
    {KwRequest, "l", Exclaim},
};
const ScriptBuiltinFamily kFixture = {"fixture", kFixtureRows};

// A bare context: nothing registered until the test registers it.
TestContext BareContext() { return TestContext(CreateAppContext()); }

TEST(BuiltinFamilies, RegistryRefusesRowsThatDoNotFitTheKeywordTable)
{
    // Only the first row can be accepted. Each of the others breaks a different rule.
    const ScriptBuiltinRow misfits[] = {
        {KwLen, nullptr, ReturnsSeven},    // fits: an integer builtin
        {KwPrint, nullptr, ReturnsSeven},  // a statement
        {KwChr, nullptr, ReturnsSeven},    // chr$ yields a string
        {9, nullptr, ReturnsSeven},        // no keyword has id 9
        {KwPing, nullptr, ReturnsSeven},   // already handled by the fixture
    };
    const ScriptBuiltinFamily misfitFamily = {"misfits", misfits};
    TestContext ctx = BareContext();
    EXPECT_EQ(RegisterBuiltinFamily(ctx.get(), &kFixture), 1);
    // The result is 0 as soon as a row is refused, but the rows that fit are still taken, as the
    // lookup of KwLen shows.
    EXPECT_EQ(RegisterBuiltinFamily(ctx.get(), &misfitFamily), 0);
    EXPECT_EQ(FindBuiltinRow(ctx.get(), KwLen), &misfits[0]);
    EXPECT_EQ(FindBuiltinRow(ctx.get(), KwPrint), nullptr);
    EXPECT_EQ(FindBuiltinRow(ctx.get(), KwChr), nullptr);
    EXPECT_EQ(FindBuiltinRow(ctx.get(), 9), nullptr);
    EXPECT_EQ(FindBuiltinRow(ctx.get(), KwPing), &kFixtureRows[0]);  // the first row stays
    // Ids just outside the map at either end must give null instead of reading past it.
    EXPECT_EQ(FindBuiltinRow(ctx.get(), -1), nullptr);
    EXPECT_EQ(FindBuiltinRow(ctx.get(), kScriptIdMapSize), nullptr);
    // A family registered twice is listed once.
    EXPECT_EQ(RegisterBuiltinFamily(ctx.get(), &kFixture), 1);
    // The two are the fixture and the misfits: a family with refused rows is still listed, and the
    // repeated fixture adds nothing.
    EXPECT_EQ(ctx->script.builtinFamilyCount, 2);
    // The interpreter's set-up and the start-up add their families once each, whatever the order
    // and however often they run.
    InitScript(ctx.get());
    RegisterBuiltinFamilies(ctx.get());
    // Taken as a reference instead of a fixed number, so adding a family does not break the test.
    // Shutting down and setting up again must not raise it.
    int count = ctx->script.builtinFamilyCount;
    ShutdownScript(ctx.get());
    InitScript(ctx.get());
    RegisterBuiltinFamilies(ctx.get());
    EXPECT_EQ(ctx->script.builtinFamilyCount, count);
    EXPECT_EQ(FindBuiltinRow(ctx.get(), KwOption), &VariableBuiltins.rows[0]);
    ShutdownScript(ctx.get());
}

struct DispatchCase {
    const char* id;
    const char* script;
    // The expected scriptError. 0 means the script must run to its end and leave the value in the
    // variable.
    int error;
    const char* variable;  // checked when error is 0
    const char* value;
};

// The fixture rows, registered before the interpreter's own, take ping, pow and request$.
const DispatchCase kDispatchCases[] = {
    {"int-call", "x = ping(\"abc\", 21)\n", 0, "x", "321"},
    {"int-in-expression", "x = 1 + ping(\"\", 4) * 2\n", 0, "x", "9"},
    {"float-call", "dimf r\nr = pow(3, 1.5)\n", 0, "r", "5"},
    {"string-in-place", "a$ = \"x\" + request$(\"hey\")\n", 0, "a$", "xhey!"},
    {"statement-no-parens", "ping \"a\", 1\nx = 2\n", 0, "x", "2"},
    {"statement-parens", "ping(\"a\", 1)\nx = 3\n", 0, "x", "3"},
    {"no-open-paren", "x = ping \"a\", 1\n", kErrOpenParenExpected, nullptr, nullptr},
    {"no-close-paren", "x = ping(\"a\", 1\n", kErrCloseParenExpected, nullptr, nullptr},
    {"missing-argument", "x = ping(\"a\")\n", kErrCommaExpected, nullptr, nullptr},
    {"cls", "cls\n", kErrUnsupportedFunction, nullptr, nullptr},
    {"gotoxy", "x = gotoxy(1, 2)\n", kErrUnsupportedFunction, nullptr, nullptr},
    {"hidemenu-as-function", "x = hidemenu()\n", kErrUnsupportedFunction, nullptr, nullptr},
    {"jplay-as-function", "x = 1 + jplay()\n", kErrUnsupportedFunction, nullptr, nullptr},
    {"input", "a$ = input$()\n", kErrUnsupportedInVersion, nullptr, nullptr},
    {"getch-statement", "getch$\n", kErrUnsupportedInVersion, nullptr, nullptr},
};

TEST(BuiltinFamilies, DispatchersCallTheRowWithItsSignature)
{
    // "int-in-expression" checks precedence around a call: ping("", 4) is 0 * 100 + 4 = 4, times 2
    // plus 1 is 9. In "string-in-place" the text before the call must survive, so "x" is followed
    // by "hey!".
    for (const DispatchCase& c : kDispatchCases) {
        TestContext ctx = BareContext();
        // Must come before InitScript: the first row registered for an id stays, so the other
        // order could leave the interpreter's own rows in place.
        ASSERT_EQ(RegisterBuiltinFamily(ctx.get(), &kFixture), 1);
        InitScript(ctx.get());
        int result = RunScript(ctx.get(), c.script, RunMain);
        EXPECT_EQ(ctx->script.scriptError, c.error) << c.id << ": " << ctx->script.shownError;
        if (c.error == 0) {
            EXPECT_EQ(result, RunCompleted) << c.id;
            ScriptValue* v = FindValue(ctx.get(), c.variable);
            ASSERT_NE(v, nullptr) << c.id;
            // Values of each type are turned into text so one table column can hold them all; %g
            // prints the float 5.0 as "5".
            char text[64];
            if (v->type == ValueString)
                snprintf(text, sizeof text, "%s", v->text);
            else if (v->type == ValueFloat)
                snprintf(text, sizeof text, "%g", v->real);
            else
                snprintf(text, sizeof text, "%d", v->integer);
            EXPECT_STREQ(text, c.value) << c.id;
        }
        ShutdownScript(ctx.get());
    }
}

}  // namespace
