// The tokenizer and the label scan: token kinds and texts in embedded and stored scripts, limits,
// and the stored/scrambled forms produced by the codec.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "script/interpreter.h"
#include "script/keyword_table.h"
#include "script/labels.h"
#include "script/script_codec.h"
#include "script/tokenizer.h"
#include "support/test_context.h"

namespace {

// Checks how script text is split into tokens, how labels and subs are registered, and how scripts
// are converted to and from the stored form. Token tests set the stored mode, start reading a text
// and then call NextToken, which leaves its result in the context's current token. Label tests go
// through RunScript and look the names up afterwards. As token, error and label state all live in
// the context, each table row or test creates its own, initialises it first and shuts it down
// last.
struct TokenCase {
    const char* id;
    std::string text;
    // With 1, keywords are recognised only by their two-byte codes and a spelled-out "print" is an
    // ordinary name; with 0, the spelling decides, in either case.
    int stored;
    std::vector<std::pair<int, std::string>> tokens;  // kind, text (keywords: their id as text)
};

// In line_ends, a colon ends a line just as a line feed does, CR LF yields two end tokens, and a
// comment yields none beyond that of its line end. In bracket_name, the brackets, their blanks and
// the part after the dot all belong to one name.
const TokenCase kTokenCases[] = {
    {"escapes", "\"x\\x41\\n\\\"\\\\\"", 0, {{TokenString, "xA\n\"\\"}}},
    {"hex_binary", "&HFF &b101 &hffffffff", 0, {{TokenNumber, "255"}, {TokenNumber, "5"}, {TokenNumber, "-1"}}},
    {"number_runs", "1.5e3 12abc", 0, {{TokenNumber, "1.5e3"}, {TokenNumber, "12abc"}}},
    {"bracket_name", "#name[i + 2].x = 1", 0, {{TokenNumericName, "#name[i + 2].x"}, {TokenDelimiter, "="}, {TokenNumber, "1"}}},
    {"names", "a$ b !lbl ~g", 0, {{TokenStringName, "a$"}, {TokenNumericName, "b"}, {TokenLabelName, "!lbl"}, {TokenNumericName, "~g"}}},
    {"keywords_by_name", "PRINT Print$", 0, {{TokenKeyword, "1"}, {TokenStringName, "Print$"}}},
    {"stored_names_are_not_keywords", "print x", 1, {{TokenNumericName, "print"}, {TokenNumericName, "x"}}},
    {"stored_code", std::string("\x80\x01 1"), 1, {{TokenKeyword, "1"}, {TokenNumber, "1"}}},
    {"line_ends", "a:b\r\nc 'note\nd", 0,
     {{TokenNumericName, "a"}, {TokenEndOfLine, "\n"}, {TokenNumericName, "b"}, {TokenEndOfLine, "\n"},
      {TokenEndOfLine, "\n"}, {TokenNumericName, "c"}, {TokenEndOfLine, "\n"}, {TokenNumericName, "d"}}},
    {"delimiters", "%()*+,-/;<=>\\^", 0,
     {{2, "%"}, {2, "("}, {2, ")"}, {2, "*"}, {2, "+"}, {2, ","}, {2, "-"}, {2, "/"}, {2, ";"}, {2, "<"},
      {2, "="}, {2, ">"}, {2, "\\"}, {2, "^"}}},
};

TEST(Tokenizer, TokensOfTexts)
{
    for (const TokenCase& c : kTokenCases) {
        TestContext ctx = CreateTestContext();
        InitScript(ctx.get());
        ctx->script.storedMode = c.stored;
        BeginReading(ctx.get(), c.text.c_str());
        for (const auto& [kind, text] : c.tokens) {
            NextToken(ctx.get());
            EXPECT_EQ(ctx->script.token.kind, kind) << c.id << " at " << text;
            // Keywords are compared by id because their expected text holds the number, not the
            // spelling.
            if (kind == TokenKeyword)
                EXPECT_EQ(std::to_string(ctx->script.token.id), text) << c.id;
            else
                EXPECT_EQ(std::string(ctx->script.token.text), text) << c.id;
        }
        // One read beyond the listed tokens must find the end, which catches surplus tokens.
        NextToken(ctx.get());
        EXPECT_EQ(ctx->script.token.kind, TokenEndOfText) << c.id;
        EXPECT_EQ(ctx->script.token.id, 10) << c.id;
        EXPECT_EQ(ctx->script.scriptError, 0) << c.id;
        ShutdownScript(ctx.get());
    }
}

struct TokenErrorCase {
    const char* id;
    std::string text;
    int stored;
    // Literal error numbers: 3 is an unknown identifier, 28 a syntax error and 68 a literal that
    // is too long.
    int code;
};

// The first row's bytes form id (0x81 - 0x80) * 256 + 0x2C = 300, which belongs to no keyword. The
// length limit applies alike to literals, names and numbers, and 1024 characters already exceed
// it.
const TokenErrorCase kTokenErrors[] = {
    {"stored_id_300", std::string("\x81\x2C"), 1, 3},
    {"stored_code_cut_short", std::string("\x80"), 1, 3},
    {"unclosed_literal", "\"abc", 0, 28},
    {"stray_character", "?", 0, 28},
    {"long_literal", "\"" + std::string(1024, 'x') + "\"", 0, 68},
    {"long_name", std::string(1024, 'n'), 0, 68},
    {"long_number", std::string(1024, '7'), 0, 68},
};

TEST(Tokenizer, Errors)
{
    for (const TokenErrorCase& c : kTokenErrors) {
        TestContext ctx = CreateTestContext();
        InitScript(ctx.get());
        ctx->script.storedMode = c.stored;
        BeginReading(ctx.get(), c.text.c_str());
        NextToken(ctx.get());
        EXPECT_EQ(ctx->script.scriptError, c.code) << c.id;
        // A failed read also leaves the end-of-text kind behind, so a loop that reads until the
        // end stops on an error too.
        EXPECT_EQ(ctx->script.token.kind, TokenEndOfText) << c.id;
        ShutdownScript(ctx.get());
    }
}

TEST(Tokenizer, PushBackRereadsTheToken)
{
    TestContext ctx = CreateTestContext();
    InitScript(ctx.get());
    BeginReading(ctx.get(), "alpha beta");
    NextToken(ctx.get());
    NextToken(ctx.get());
    // Two tokens have been read by now, so getting "beta" again shows that only the latest one is
    // returned to the text.
    PushBackToken(ctx.get());
    NextToken(ctx.get());
    EXPECT_STREQ(ctx->script.token.text, "beta");
    ShutdownScript(ctx.get());
}

TEST(Labels, ScanRegistersLabelsSubsAndFunctions)
{
    TestContext ctx = CreateTestContext();
    InitScript(ctx.get());
    // The "end" line finishes the main body before the definitions begin. The last line uses a
    // word that registers nothing, so G must stay unknown without causing an error.
    const char* text = "!start\nend\nsub Form_Paint\nendsub\nfunctioni F(a)\nendfunction\nfunctiono G\n";
    ASSERT_EQ(RunScript(ctx.get(), text, RunMain), RunCompleted) << ctx->script.shownError;
    ASSERT_NE(FindLabel(ctx.get(), "!START"), nullptr);
    EXPECT_EQ(FindLabel(ctx.get(), "!start")->kind, LabelPlain);
    EXPECT_EQ(FindLabel(ctx.get(), "form_paint")->kind, LabelSub);
    EXPECT_EQ(FindLabel(ctx.get(), "f")->kind, LabelFunctionI);
    EXPECT_EQ(FindLabel(ctx.get(), "G"), nullptr);
    // Registering a sub with the name of a form event also sets that event's flag; events without
    // a sub stay at 0.
    EXPECT_EQ(ctx->script.formEventPresent[FormPaint], 1);
    EXPECT_EQ(ctx->script.formEventPresent[FormKeyPress], 0);
    ShutdownScript(ctx.get());
}

TEST(Labels, TableHolds200)
{
    TestContext ctx = CreateTestContext();
    InitScript(ctx.get());
    std::string text;
    for (int k = 0; k < 200; k++) text += "!l" + std::to_string(k) + "\n";
    ASSERT_EQ(RunScript(ctx.get(), text.c_str(), RunMain), RunCompleted);
    EXPECT_NE(FindLabel(ctx.get(), "!l199"), nullptr);
    std::string more = text + "!l200\n";
    EXPECT_EQ(RunScript(ctx.get(), more.c_str(), RunMain), RunStopped);
    EXPECT_EQ(ctx->script.scriptError, 5);
    EXPECT_EQ(ctx->script.errorLine, 201);
    ShutdownScript(ctx.get());
}

TEST(StoredScripts, CodecRoundTrip)
{
    TestContext ctx = CreateTestContext();
    InitScript(ctx.get());
    const std::string plain =
        "print \"print\"; x ' print in a comment\nrem print here too\nif a<=b then\n  s$ = chr$(65)\nendif\n";
    std::string stored = EncodeStoredScript(ctx.get(), plain, false, 0);
    EXPECT_EQ(stored.substr(0, 2), std::string("\x80\x01"));
    // Keywords inside quotes stay as text, so only the first "print" on that line turns into a
    // code.
    EXPECT_NE(stored.find("\"print\""), std::string::npos);
    std::string back;
    ASSERT_TRUE(DecodeStoredScript(ctx.get(), stored, 0, &back));
    EXPECT_EQ(back, plain);
    std::string scrambled = EncodeStoredScript(ctx.get(), plain, true, 0x11223344);
    // A leading zero byte marks the scrambled form. Decoding turns it into a blank, which is why
    // the text comes back with one extra blank in front.
    EXPECT_EQ(scrambled[0], 0);
    ASSERT_TRUE(DecodeStoredScript(ctx.get(), scrambled, 0x11223344, &back));
    EXPECT_EQ(back, " " + plain);
    std::string bad("\x81\x2C", 2);
    EXPECT_FALSE(DecodeStoredScript(ctx.get(), bad, 0, &back));
    ShutdownScript(ctx.get());
}

TEST(StoredScripts, UnscrambleKeepsTheTextTerminated)
{
    TestContext ctx = CreateTestContext();
    InitScript(ctx.get());
    // The context's own key is needed, since PrepareStoredScript is not handed one.
    std::string scrambled = EncodeStoredScript(ctx.get(), "x = 1234\n", true, ctx->script.scrambleKey);
    // Guards the purpose of the test: one marker byte and 9 characters make 10, which is not a
    // multiple of 4. An edit to the script text has to keep such a remainder.
    ASSERT_EQ(scrambled.size() % 4, 2u);
    std::vector<char> buffer(scrambled.begin(), scrambled.end());
    // Leaves zero bytes behind the script, while the size passed on counts the script alone.
    buffer.resize(scrambled.size() + 10, 0);
    PrepareStoredScript(ctx.get(), buffer.data(), (int)scrambled.size());
    EXPECT_STREQ(buffer.data(), " x = 1234\n");
    EXPECT_EQ(RunScript(ctx.get(), buffer.data(), RunMain), RunCompleted);
    ShutdownScript(ctx.get());
}

}  // namespace
