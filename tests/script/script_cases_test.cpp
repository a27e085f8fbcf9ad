// Runs every script of tests/script/cases/ and compares its outcome with the expectations written
// in the script's own comment lines:
//   '> text      one line of expected print output (the lines are joined with LF, each ending in LF)
//   '>- text     expected output continuing without a line end
//   '= name text a variable's final value as text (integer "%d", float "%g", string as is)
//   '! code line text   the expected error: number, 1-based line, shown text
//   '# stored    run the script in its stored form (keywords as two-byte codes)
//   '# scrambled run the script stored and scrambled
//   '# handler Name(args)   after the main body, run this handler (in order of the lines)
//   '# reset     after the main body, reset the page and run the main body again
//   '# result n  the result of the last run
//   '# steps n   statement limit of a run
// A script without '! lines must end without error.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "script/interpreter.h"
#include "script/script_codec.h"
#include "script/script_errors.h"
#include "script/script_hooks.h"
#include "script/variables.h"
#include "support/test_context.h"

namespace {

struct CaseExpectation {
    std::string source;
    std::string output;
    bool expectOutput = false;
    std::vector<std::pair<std::string, std::string>> variables;
    int errorCode = 0;
    int errorLine = 0;
    std::string errorText;
    bool stored = false;
    bool scrambled = false;
    std::vector<std::string> actions;  // "handler X" or "reset"
    int result = -1;
    long steps = 0;
};

CaseExpectation ParseCase(const std::string& path)
{
    CaseExpectation expected;
    std::ifstream in(path, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    expected.source = all.str();
    std::istringstream lines(expected.source);
    std::string line;
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.rfind("'>- ", 0) == 0 || line == "'>-") {
            expected.output += line.size() > 4 ? line.substr(4) : "";
            expected.expectOutput = true;
        } else if (line.rfind("'> ", 0) == 0 || line == "'>") {
            expected.output += (line.size() > 3 ? line.substr(3) : "") + "\n";
            expected.expectOutput = true;
        } else if (line.rfind("'= ", 0) == 0) {
            std::string rest = line.substr(3);
            size_t space = rest.find(' ');
            expected.variables.push_back({rest.substr(0, space), space == std::string::npos ? "" : rest.substr(space + 1)});
        } else if (line.rfind("'! ", 0) == 0) {
            char text[512] = {};
            std::sscanf(line.c_str() + 3, "%d %d %511[^\n]", &expected.errorCode, &expected.errorLine, text);
            expected.errorText = text;
        } else if (line.rfind("'# ", 0) == 0) {
            std::string d = line.substr(3);
            if (d == "stored") {
                expected.stored = true;
            }
            else if (d == "scrambled") expected.stored = expected.scrambled = true;
            else if (d.rfind("result ", 0) == 0) expected.result = std::atoi(d.c_str() + 7);
            else if (d.rfind("steps ", 0) == 0) expected.steps = std::atol(d.c_str() + 6);
            else expected.actions.push_back(d);
        }
    }
    return expected;
}

std::string ValueText(ScriptValue* v)
{
    char text[64];
    switch (v->type) {
    case ValueInt: std::snprintf(text, sizeof text, "%d", v->integer); return text;
    case ValueFloat: std::snprintf(text, sizeof text, "%g", v->real); return text;
    case ValueString: return v->text ? v->text : "";
    default: std::snprintf(text, sizeof text, "<type %d>", v->type); return text;
    }
}

std::vector<std::string> CaseNames()
{
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(SourcePath("tests/script/cases")))
        if (e.path().extension() == ".bas") names.push_back(e.path().stem().string());
    std::sort(names.begin(), names.end());
    return names;
}

class ScriptCase : public ::testing::TestWithParam<std::string> {};

TEST_P(ScriptCase, RunsAsExpected)
{
    CaseExpectation expected = ParseCase(SourcePath("tests/script/cases/" + GetParam() + ".bas"));
    TestContext ctx = CreateTestContext();
    AppContext* c = ctx.get();
    InitScript(c);
    c->script.stepLimit = expected.steps ? expected.steps : 5000000;
    std::string text = expected.source;
    if (expected.stored) {
        text = EncodeStoredScript(c, expected.source, expected.scrambled, c->script.scrambleKey);
    }
    std::vector<char> buffer(text.begin(), text.end());
    buffer.resize(text.size() + 10, 0);
    if (expected.stored) PrepareStoredScript(c, buffer.data(), (int)text.size());
    int result = RunScript(c, buffer.data(), RunMain);
    for (const std::string& action : expected.actions) {
        if (action == "reset") {
            ResetScriptPage(c);
            if (expected.stored) SetScriptStoredMode(c, 1);
            result = RunScript(c, buffer.data(), RunMain);
        } else if (action.rfind("handler ", 0) == 0) {
            result = RunScript(c, action.c_str() + 8, RunHandler);
        }
    }
    if (expected.errorCode) {
        EXPECT_EQ(c->script.scriptError, expected.errorCode) << "shown: " << c->script.shownError;
        EXPECT_EQ(c->script.errorLine, expected.errorLine);
        EXPECT_EQ(std::string(c->script.shownError), expected.errorText);
    } else {
        EXPECT_EQ(c->script.scriptError, 0) << "error shown: " << c->script.shownError << " at line "
                                           << c->script.errorLine;
    }
    if (expected.expectOutput) {
        EXPECT_EQ(std::string(c->script.printBuffer ? c->script.printBuffer : ""), expected.output);
    }
    for (const auto& [name, expected] : expected.variables) {
        ScriptValue* v = FindValue(c, name.c_str());
        ASSERT_NE(v, nullptr) << name;
        EXPECT_EQ(ValueText(v), expected) << name;
    }
    if (expected.result >= 0) {
        EXPECT_EQ(result, expected.result);
    }
    ShutdownScript(c);
}

INSTANTIATE_TEST_SUITE_P(Cases, ScriptCase, ::testing::ValuesIn(CaseNames()),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

}  // namespace
