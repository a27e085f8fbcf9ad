// How runs end and how errors are shown: navigation statements through the hooks, suspension by
// showmenu and its continuation, exit, the first error winning, the composed error text.
#include <gtest/gtest.h>

#include <string>

#include "script/interpreter.h"
#include "script/script_errors.h"
#include "script/script_hooks.h"
#include "script/variables.h"
#include "support/test_context.h"

namespace {

// Runs small scripts in a fresh context and checks how each run ends: completed, suspended,
// stopped or page left. Besides the result, the tests read what the run leaves in the context,
// such as the print buffer, the error code and text, and the quit flag. Function pointers set in
// the context before a run stand in for the menu, the form objects and the quit check. Some tests
// make several runs in one context on purpose, since output, errors and subs can carry over from
// one to the next.
class RunModes : public ::testing::Test {
protected:
    void SetUp() override
    {
        ctx = CreateTestContext();
        InitScript(ctx.get());
    }
    void TearDown() override { ShutdownScript(ctx.get()); }
    int Run(const char* text) { return RunScript(ctx.get(), text, RunMain); }
    // printBuffer may be null, and building a std::string from a null pointer is undefined, so
    // that case becomes an empty string.
    std::string Output() const { return ctx->script.printBuffer ? ctx->script.printBuffer : ""; }
    TestContext ctx;
};

// Reports 1 whatever the arguments; with this hook in place showmenu ends the run as suspended.
int OpenMenu(AppContext*, int, int, int, int) { return 1; }

TEST_F(RunModes, ShowMenuSuspendsAndResumes)
{
    ctx->script.hooks.showMenu = OpenMenu;
    const char* text = "print \"before\"\nshowmenu(0, 10, 20, 0)\nprint \"after\"\n";
    EXPECT_EQ(Run(text), RunSuspended);
    EXPECT_EQ(Output(), "before\n");
    // Resuming takes no text: the run goes on after the showmenu statement, and its output is
    // added to what was printed before.
    EXPECT_EQ(RunScript(ctx.get(), nullptr, RunResume), RunCompleted);
    EXPECT_EQ(Output(), "before\nafter\n");
    EXPECT_EQ(RunScript(ctx.get(), nullptr, RunResume), RunCompleted);  // nothing left to resume
}

TEST_F(RunModes, ShowMenuTwiceOrInsideAFunction)
{
    ctx->script.hooks.showMenu = OpenMenu;
    ctx->interaction.overlayMode = 2;
    EXPECT_EQ(Run("showmenu\n"), RunStopped);
    EXPECT_EQ(ctx->script.scriptError, kErrSyntax);
    EXPECT_STREQ(ctx->script.shownError, "Only One menu can be displayed at a time. -  ");
    // Reset so that the second script is judged for calling showmenu inside a function, not for a
    // menu that is already open.
    ctx->interaction.overlayMode = 0;
    EXPECT_EQ(Run("x = f(1)\nend\nfunction f(a)\nshowmenu\nendfunction\n"), RunStopped);
    EXPECT_STREQ(ctx->script.shownError, "SHOWMENU Not allowed In Function");
}

TEST_F(RunModes, NavigationLeavesThePage)
{
    EXPECT_EQ(Run("loadurl(\"!next.htm\")\nprint \"not here\"\n"), RunPageLeft);
    EXPECT_STREQ(ctx->script.lastUrl, "!next.htm");
    EXPECT_EQ(Output(), "");
    EXPECT_EQ(Run("submit\n"), RunPageLeft);
    // The first loadurl leaves the page; with loggedOn at 0, the "?0" target stops the run with a
    // database error instead.
    ctx->script.loggedOn = 0;
    EXPECT_EQ(Run("loadurl \"?0\"\n"), RunStopped);
    EXPECT_EQ(ctx->script.scriptError, kErrDatabase);
    EXPECT_STREQ(ctx->script.shownError, "Error - Not Authenticated. ");
}

TEST_F(RunModes, HideMenuWithoutMenuStopsAndExitQuits)
{
    EXPECT_EQ(Run("hidemenu\nprint \"x\"\n"), RunStopped);
    // RunStopped does not imply an error: hidemenu with no menu open ends the run with the code
    // still 0, and so does not print x.
    EXPECT_EQ(ctx->script.scriptError, 0);
    EXPECT_EQ(Output(), "");
    EXPECT_EQ(Run("exit\nprint \"x\"\n"), RunStopped);
    EXPECT_EQ(ctx->runtime.quitRequested, 1);
    EXPECT_EQ(Output(), "");
}

TEST_F(RunModes, EndStopsTheWholeRunFromASub)
{
    // The end inside the sub finishes the whole run, so control never returns to print "no".
    // frameTop must be back at 0 although endsub was not reached.
    EXPECT_EQ(Run("call s\nprint \"no\"\nend\nsub s\nend\nendsub\n"), RunCompleted);
    EXPECT_EQ(Output(), "");
    EXPECT_EQ(ctx->script.frameTop, 0);
}

TEST_F(RunModes, FirstErrorWinsAndStaysUntilTheNextMainRun)
{
    EXPECT_EQ(Run("x = 1 / 0\nend\nsub h\nprint \"h\"\nendsub\n"), RunStopped);
    // Raised while the division error is still pending, so both the code and the count of shown
    // errors must stay as they were.
    RaiseScriptError(ctx.get(), 3);
    EXPECT_EQ(ctx->script.scriptError, kErrDivideByZero);
    EXPECT_EQ(ctx->script.errorShownCount, 1);
    EXPECT_EQ(RunScript(ctx.get(), "h", RunHandler), RunStopped);  // a pending error stops handlers
    EXPECT_EQ(Output(), "");
    EXPECT_EQ(RunScript(ctx.get(), "y = 2\n", RunCode), RunCompleted);  // code runs clear it
    EXPECT_EQ(ctx->script.scriptError, 0);
    // The sub h comes from the first script: it can still be called after that run stopped and
    // after a code run in between.
    EXPECT_EQ(RunScript(ctx.get(), "h", RunHandler), RunCompleted);
    EXPECT_EQ(Output(), "h\n");
}

TEST_F(RunModes, ErrorTextWithDebugLocationAndLongSubject)
{
    // The dbgcmd text holds the file name between @@ and $$ and the line after it; both are added
    // to the error raised by the next statement.
    EXPECT_EQ(Run("dbgcmd \"@@main.bas$$17\"\nx = nosuch\n"), RunStopped);
    EXPECT_STREQ(ctx->script.shownError, "Variable Not Found - nosuch \nFile: main.bas\nLine: 17");
    ClearScriptError(ctx.get());
    ctx->script.debugLocation[0] = 0;
    std::string subject(600, 'n');
    RaiseScriptErrorText(ctx.get(), "Variable Not Found", subject.c_str(), 14);
    EXPECT_EQ(std::string(ctx->script.scriptErrorText).size(), 264u);  // cut to the buffer
    EXPECT_EQ(std::string(ScriptErrorMessage(14)), "Variable not found");
    EXPECT_EQ(std::string(ScriptErrorMessage(0)), "");
    EXPECT_EQ(std::string(ScriptErrorMessage(103)), "");
    // 102 is a code with a message and 103, just above, has none; codes without one give an empty
    // string and not null.
    EXPECT_EQ(std::string(ScriptErrorMessage(102)), "Unexpected break");
}

TEST_F(RunModes, PrintAtTheEndOfTheTextNeedsALineEnd)
{
    EXPECT_EQ(Run("print 1"), RunStopped);
    EXPECT_EQ(ctx->script.scriptError, kErrSyntax);
    // A trailing semicolon lets the same statement finish at the end of the text.
    EXPECT_EQ(Run("print 1;"), RunCompleted);
}

// Answers with the length of the reference, so a test can tell from the number which text reached
// the hook.
int ReadForm(AppContext*, const char* reference, ScriptValue* out, int wantText)
{
    out->type = ValueInt;
    out->integer = (int32_t)std::string(reference).size();
    return 1;
}

TEST_F(RunModes, FormObjectsGoThroughTheHooks)
{
    ctx->script.hooks.formRead = ReadForm;
    EXPECT_EQ(Run("x = #abc + 1\n"), RunCompleted);
    // 5 is 4 + 1: the hook was given "#abc", with the # included. x was not declared as an
    // integer, so its value is read from real.
    EXPECT_EQ(FindValue(ctx.get(), "x")->real, 5);
}

TEST_F(RunModes, StepLimitStopsRunawayScripts)
{
    ctx->script.stepLimit = 1000;
    // The jump has no way out, so only the limit of 1000 steps can end this run.
    EXPECT_EQ(Run("!a\ngoto !a\n"), RunStopped);
    EXPECT_EQ(ctx->script.scriptError, kErrInfiniteLoop);
}

// Stands in for the event pump: the third ask finds F12 pressed.
int quitAsks = 0;
// The increment comes first, so the answers are 0, 0 and then 1.
int QuitOnThirdAsk(AppContext*) { return ++quitAsks >= 3; }

TEST_F(RunModes, QuitRequestEndsARunawayLoop)
{
    ctx->script.quitRequestPending = QuitOnThirdAsk;
    // Three ways to loop without end. In the last one the body sets i back to 1 on each pass, so
    // it never gets beyond 2.
    struct Case {
        const char* id;
        const char* text;
    } cases[] = {
        {"while", "while 1\nwend\nprint \"not here\"\n"},
        {"goto", "!a\ngoto !a\n"},
        {"for in a sub", "call s\nend\nsub s\nfor i = 1 to 2\n i = 1\nnext\nendsub\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        // The counter and the quit flag outlive a run, so both are reset or the previous case
        // would decide this one.
        quitAsks = 0;
        ctx->runtime.quitRequested = 0;
        int shown = ctx->script.errorShownCount;
        EXPECT_EQ(Run(c.text), RunStopped);
        // Exactly 3: the run keeps going through two refusals and does not ask again after the
        // first yes.
        EXPECT_EQ(quitAsks, 3);
        EXPECT_EQ(ctx->runtime.quitRequested, 1);
        EXPECT_EQ(ctx->script.scriptError, 44);
        EXPECT_EQ(ctx->script.errorShownCount, shown);  // no message box while quitting
        EXPECT_EQ(Output(), "");
    }
}

TEST_F(RunModes, NoQuitRequestLetsLongRunsFinish)
{
    // The hook is set but always answers 0, so all 20000 passes must run and the quit flag must
    // stay clear.
    ctx->script.quitRequestPending = [](AppContext*) { return 0; };
    EXPECT_EQ(Run("dimi i, n\nfor i = 1 to 20000\n n = n + 1\nnext\n"), RunCompleted);
    EXPECT_EQ(FindValue(ctx.get(), "n")->integer, 20000);
    EXPECT_EQ(ctx->runtime.quitRequested, 0);
}

}  // namespace
