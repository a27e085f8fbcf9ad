// GetLBasicParams: every signature letter, optional arguments and the argument errors, read from
// small argument texts against variables set up by a script.
#include <gtest/gtest.h>

#include <cstring>
#include <unistd.h>
#include <string>

#include "script/builtins.h"
#include "script/expression.h"
#include "script/interpreter.h"
#include "script/script_errors.h"
#include "script/tokenizer.h"
#include "script/variables.h"
#include "support/test_context.h"

namespace {

// Feeds short argument texts to GetLBasicParams and checks the returned count, the destinations
// and the error left in the context. The fixture runs this script before each test, so the reads
// can refer to a string, a string array, an integer array, a float array and two numeric scalars
// by name. A good read returns how many arguments it took, and a failed one returns -1 with a code
// and a shown text. Tests that expect a missing variable depend on its name staying out of this
// script.
const char kSetup[] =
    "s$ = \"hello\"\n"
    "dims t$(3)\n"
    "t$(1) = \"one\"\n"
    "dimi ia(4)\n"
    "dimf fa(4)\n"
    "dimi n\n"
    "dimf r\n"
    "n = 5\n"
    "r = 1.5\n";

// Each test gets a fresh context, so variables that one test creates through a read, such as
// fresh$ or made$, are not there in the next.
class Params : public ::testing::Test {
protected:
    void SetUp() override
    {
        ctx = CreateTestContext();
        InitScript(ctx.get());
        // A fatal failure in SetUp keeps the test body from running, so a broken setup script is
        // reported once with its own error text.
        ASSERT_EQ(RunScript(ctx.get(), kSetup, RunMain), RunCompleted) << ctx->script.shownError;
    }
    void TearDown() override { ShutdownScript(ctx.get()); }
    // Reads arguments from text as a builtin would.
    template <typename... D>
    int Read(const char* text, const char* signature, D*... dests)
    {
        // The text is passed only here; GetLBasicParams takes none and reads from the context, so
        // this call has to come first.
        BeginReading(ctx.get(), text);
        return GetLBasicParams(ctx.get(), signature, dests...);
    }
    int Error() const { return ctx->script.scriptError; }
    std::string Shown() const { return ctx->script.shownError; }
    TestContext ctx;
};

TEST_F(Params, ExpressionLetters)
{
    int32_t i = 0;
    double n = 0;
    // Each letter takes a whole expression up to the comma: 3 + 4 arrives as 7 and 7 / 2.0 as 3.5.
    EXPECT_EQ(Read("3 + 4, 7 / 2.0", "in", &i, &n), 2);
    EXPECT_EQ(i, 7);
    EXPECT_EQ(n, 3.5);
    ScriptValue m, k;
    // The same text under two letters: m drops the fraction and yields the integer 2, while k
    // keeps the float 2.9.
    EXPECT_EQ(Read("2.9, 2.9", "mk", &m, &k), 2);
    EXPECT_EQ(m.type, ValueInt);
    EXPECT_EQ(m.integer, 2);
    EXPECT_EQ(k.type, ValueFloat);
    EXPECT_EQ(k.real, 2.9);
    ScriptValue s;
    // The s letter needs a record already typed as a string; the last test in this group shows the
    // process exiting when it is not.
    s.type = ValueString;
    EXPECT_EQ(Read("\"a\" + s$", "s", &s), 1);
    EXPECT_STREQ(s.text, "ahello");
    FreeTemporary(&s);
    int32_t w = -1;
    EXPECT_EQ(Read("c", "w", &w), 1);
    EXPECT_EQ(w, 2);
    EXPECT_EQ(Error(), 0);
}

TEST_F(Params, StringIntoResultBuffer)
{
    ScriptValue result;
    InitTemporary(ctx.get(), &result, ValueString);
    ctx->script.builtinResult = &result;
    int32_t count = 0;
    // The l letter has no destination in the call: its string goes to the record that
    // builtinResult points to. Two arguments are therefore counted although only count is passed.
    EXPECT_EQ(Read("s$ + \"!\", 3", "li", &count), 2);
    EXPECT_STREQ(result.text, "hello!");
    EXPECT_EQ(count, 3);
    // result is a local, so the context must let go of it before it is freed and goes out of
    // scope.
    ctx->script.builtinResult = nullptr;
    FreeTemporary(&result);
}

TEST_F(Params, OptionalArguments)
{
    int32_t a = 10, b = 20, c = 30;
    ScriptValue s1, s2;
    s1.type = s2.type = ValueString;
    // The space in the signature marks where the optional arguments begin. The closing parenthesis
    // after two strings ends the read with 2, and a and b keep the values they had.
    EXPECT_EQ(Read("\"x\", \"y\")", "ss ii", &s1, &s2, &a, &b), 2);
    EXPECT_EQ(a, 10);
    EXPECT_EQ(b, 20);
    FreeTemporary(&s1);
    FreeTemporary(&s2);
    // With nothing but optional letters, a closing parenthesis or a line end straight away is a
    // valid read of 0 arguments.
    EXPECT_EQ(Read(")", " i", &c), 0);
    EXPECT_EQ(Read("\n", " i", &c), 0);
    EXPECT_EQ(c, 30);
    EXPECT_EQ(Read("4", " i", &c), 1);
    EXPECT_EQ(c, 4);
    EXPECT_EQ(Read("1, 2)", "i ii", &a, &b, &c), 2);
    EXPECT_EQ(b, 2);
    EXPECT_EQ(Error(), 0);
}

TEST_F(Params, MissingSeparatorIsError19)
{
    int32_t a = 0, b = 0;
    // The first number is readable, yet the call returns -1 and not 1: a failure later in the list
    // replaces the count.
    EXPECT_EQ(Read("1 2", "ii", &a, &b), -1);
    EXPECT_EQ(Error(), kErrCommaExpected);
    EXPECT_EQ(Shown(), "',' Expected ");
}

TEST_F(Params, StringVariableTargets)
{
    ScriptValue v;
    // A plain string variable is handed over without copying, so v is not freed here; the array
    // element read below is a copy and has to be.
    EXPECT_EQ(Read("s$", "v", &v), 1);
    ScriptValue* s = FindValue(ctx.get(), "s$");
    EXPECT_EQ(v.text, s->text);  // the variable's own buffer
    EXPECT_EQ(v.storage, StorageShared);
    ScriptValue e;
    EXPECT_EQ(Read("t$(1)", "v", &e), 1);
    EXPECT_STREQ(e.text, "one");
    EXPECT_NE(e.text, FindValue(ctx.get(), "t$")->array->strings[1]);  // a copy of the element
    FreeTemporary(&e);
    ScriptValue x;
    // The x letter creates a variable that does not exist yet, where v reports it as not found.
    EXPECT_EQ(Read("fresh$", "x", &x), 1);
    EXPECT_NE(FindValue(ctx.get(), "fresh$"), nullptr);
    ScriptValue* h = nullptr;
    // From here on the destination is a pointer to a record, and h sets it to the variable itself.
    EXPECT_EQ(Read("s$", "h", &h), 1);
    EXPECT_EQ(h, s);
    ScriptValue* a = nullptr;
    EXPECT_EQ(Read("made$", "a", &a), 1);
    EXPECT_EQ(a->type, ValueString);
    ScriptValue* b = nullptr;
    // The b letter takes the whole array by its bare name, which v rejects because it wants an
    // index.
    EXPECT_EQ(Read("t$", "b", &b), 1);
    EXPECT_EQ(b->type, ValueStringArray);
    EXPECT_EQ(Error(), 0);
}

TEST_F(Params, NumericVariableTargets)
{
    ScriptValue* c = nullptr;
    EXPECT_EQ(Read("ia", "c", &c), 1);
    EXPECT_EQ(c->type, ValueIntArray);
    ScriptValue* f = nullptr;
    EXPECT_EQ(Read("fa", "f", &f), 1);
    EXPECT_EQ(f->type, ValueFloatArray);
    ScriptValue* d = nullptr;
    // Neither newint nor the later name anything is in the setup script: d gives the unknown name
    // an integer type and j a float type.
    EXPECT_EQ(Read("newint", "d", &d), 1);
    EXPECT_EQ(d->type, ValueInt);
    ScriptValue* e = nullptr;
    EXPECT_EQ(Read("n", "e", &e), 1);
    EXPECT_EQ(e->integer, 5);
    ScriptValue* g = nullptr;
    EXPECT_EQ(Read("s$", "g", &g), 1);
    EXPECT_EQ(g->type, ValueString);
    ScriptValue* j = nullptr;
    EXPECT_EQ(Read("anything", "j", &j), 1);
    EXPECT_EQ(j->type, ValueFloat);
    EXPECT_EQ(Error(), 0);
}

// One failing read per row. Code and text are both listed because one code can carry several
// texts: kErrIntegerArrayExpected shows "Integer Array Expected." for a float array but "Numeric
// Array Expected." for a scalar.
struct ParamErrorCase {
    const char* id;
    const char* text;
    const char* signature;
    int code;
    const char* shown;
};

const ParamErrorCase kErrorCases[] = {
    {"v_without_dollar", "n", "v", kErrStringVariableExpected, "String Variable Expected"},
    {"v_array_without_index", "t$", "v", kErrArrayIndexExpected, "( Expected for Array Variable."},
    {"v_index_not_closed", "t$(1", "v", kErrCloseParenExpected, ") Expected"},
    {"v_missing", "nosuch$", "v", kErrVariableNotFound, "Variable Not Found - nosuch$ "},
    {"h_array", "t$", "h", kErrStringVariableExpected, "String Variable Expected"},
    {"h_numeric", "n", "h", kErrStringVariableExpected, "String Variable Expected"},
    {"a_numeric", "n", "a", kErrStringVariableExpected, "String Variable Expected"},
    {"b_missing", "nosuch$", "b", kErrVariableNotFound, "Variable Not Found - nosuch$ "},
    {"b_not_array", "s$", "b", kErrStringArrayExpected, "String Array Expected."},
    {"c_float_array", "fa", "c", kErrIntegerArrayExpected, "Integer Array Expected."},
    {"c_scalar", "n", "c", kErrIntegerArrayExpected, "Numeric Array Expected."},
    {"c_string", "s$", "c", kErrIntegerArrayExpected, "Numeric Array Expected."},
    {"f_int_array", "ia", "f", kErrFloatArrayExpected, "Float Array Expected."},
    {"d_float", "r", "d", kErrIntegerVariableExpected, "Integer Variable Expected."},
    {"d_array", "ia", "d", kErrNumericVariableExpected, "Numeric Variable Expected."},
    {"d_string", "s$", "d", kErrIntegerArrayExpected, "Numeric Array Expected."},
    {"e_missing", "nosuch", "e", kErrVariableNotFound, "Variable Not Found - nosuch "},
    {"g_scalar", "n", "g", kErrArrayExpected, "Array Expected."},
    {"g_missing", "nosuch", "g", kErrVariableNotFound, "Variable Not Found - nosuch "},
    {"i_string", "\"x\"", "i", kErrNumericVariableExpected, "Numeric Variable Expected."},
};

TEST_F(Params, ArgumentErrors)
{
    for (const ParamErrorCase& c : kErrorCases) {
        // An error stays in the context until it is cleared, so without this a row could see the
        // code of the row before it.
        ClearScriptError(ctx.get());
        ScriptValue value;
        ScriptValue* ref = nullptr;
        int32_t i = 0;
        int got;
        // The destination must fit the letter: v fills a record, i an int32_t, and the other
        // letters in the table set a record pointer. A row with a letter of another kind needs its
        // own branch.
        if (c.signature[0] == 'v')
            got = Read(c.text, c.signature, &value);
        else if (c.signature[0] == 'i')
            got = Read(c.text, c.signature, &i);
        else
            got = Read(c.text, c.signature, &ref);
        EXPECT_EQ(got, -1) << c.id;
        EXPECT_EQ(Error(), c.code) << c.id;
        EXPECT_EQ(Shown(), c.shown) << c.id;
    }
}

TEST_F(Params, ImplicitCreationForbidden)
{
    BeginReading(ctx.get(), "4)");
    int32_t n = 0;
    ASSERT_EQ(GetLBasicParams(ctx.get(), "i", &n), 1);
    ctx->script.explicitOnly = 1;
    ScriptValue* a = nullptr;
    // The same letter created made$ in an earlier test; with explicitOnly set, an unknown name is
    // an error instead.
    EXPECT_EQ(Read("other$", "a", &a), -1);
    EXPECT_EQ(Error(), kErrVariableNotFound);
}

TEST_F(Params, StringDestinationOfWrongTypeIsFatal)
{
    ScriptValue notString;  // the builtin forgot to make it a string record
    std::string dir = MakeScratchDir("params_fatal");
    // The statement runs in a child process, so neither the exit nor the change of directory
    // reaches the test runner. If chdir fails, the child does not exit by itself and the test
    // fails.
    EXPECT_EXIT(
        {
            if (chdir(dir.c_str()) == 0) Read("\"x\"", "s", &notString);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
