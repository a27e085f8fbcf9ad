// Page scripts driven through the input dispatch: the form builtins, events and their order, the
// key and pointer result words, modal frames closed by Escape, errors that belong to one event,
// and markup a script adds.
#include <cstring>
#include <string>

#include "forms/control_events.h"
#include "forms/form_builder.h"
#include "forms/form_objects.h"
#include "forms/page_loader.h"
#include "forms/paint.h"
#include "forms/repaint_marks.h"
#include "interaction/dispatch.h"
#include "page_fixture.h"
#include "script/interpreter.h"
#include "script/system_builtins.h"
#include "script/script_errors.h"
#include "script/variables.h"

namespace {

// Key codes as DispatchKey expects them; Escape is 15 here, not the ASCII 27.
constexpr int kEnter = 13, kEscape = 15;

// SetUp builds no page, so each test starts with Show, or with Build where painting would disturb
// what it checks.
class FormEvents : public PageTest {
protected:
    void SetUp() override
    {
        PageTest::SetUp();
        InitScript(ctx.get());
        InstallInteraction(ctx.get());
        InstallFormObjectHooks(ctx.get());
    }
    void TearDown() override
    {
        ClearScriptError(ctx.get());
        PageTest::TearDown();
    }
    // Builds a page whose script is subs (kept in the LBASIC value), then paints it.
    void Show(const std::string& subs, const std::string& controls)
    {
        Reset();
        ClearScriptError(ctx.get());
        // The end statement stops the page's own run before subs, so those run when an event calls
        // them, and log$ starts empty on each new page. The script sits in a quoted attribute, so
        // subs must not contain a single quote.
        ASSERT_EQ(Build("<LBASIC MAXLENGTH='4000' VALUE='log$ = \"\"\nend\n" + subs + "'>" + controls, "!events.frm"), 1);
        PaintPage(ctx.get());
    }
    int Run(const std::string& code)
    {
        codes.push_back(code + "\n");
        RunScript(ctx.get(), codes.back().c_str(), RunCode);
        int error = ctx->script.scriptError;
        // Errors from Run are cleared here, while an error raised by a dispatched event stays in
        // the context, where the tests read it directly.
        ClearScriptError(ctx.get());
        return error;
    }
    // Gives any variable as text for comparing: a missing one is "?", and a real loses its
    // decimals, so 2.9 would read as "2".
    std::string Var(const char* name)
    {
        ScriptValue* v = FindValue(ctx.get(), name);
        if (!v) return "?";
        if (v->type == ValueString) return v->text ? v->text : "";
        return std::to_string(v->type == ValueInt ? v->integer : (int)v->real);
    }
    std::string Log() { return Var("log$"); }
    Control* Named(const char* name, int n = 0) { return FindNthControl(ctx.get(), name, n); }
    // Screen centre of a control.
    void Centre(Control* c, int* x, int* y)
    {
        ControlScreenPosition(ctx.get(), c, x, y);
        *x += c->W / 2;
        *y += c->H / 2;
    }
    // Finds the position once, before the press, so the release lands on the same point even if a
    // handler moves the control in between. The result is that of the release.
    int Click(Control* c)
    {
        int x, y;
        Centre(c, &x, &y);
        DispatchPointerDown(ctx.get(), x, y);
        return DispatchPointerUp(ctx.get(), x, y);
    }

    std::vector<std::string> codes;
};

// A sub that appends its own name to log$.
std::string Logging(const std::string& name, const std::string& extra = "")
{
    // Logging("b_Click") gives a sub that adds "b_Click," to log$. The extra text follows that
    // line and must end with its own newline, or it would run into "end sub".
    return "sub " + name + "\nlog$ = log$ + \"" + name + ",\"\n" + extra + "end sub\n";
}

TEST_F(FormEvents, FieldBuiltins)
{
    // The input state is set directly instead of through dispatched events, so each builtin has a
    // known value to report.
    ctx->interaction.pointerX = 30;
    ctx->interaction.pointerY = 40;
    ctx->interaction.lastKey = 65;
    ctx->interaction.lastKeyArgument = 38;
    ctx->interaction.modifiers = 1;
    // The page has five fields: two texts, a label, a check box and a link. The HR and the script
    // tag do not count, so index 5 is the first one past the end, where the name is empty; the
    // type of a missing field is 0.
    struct Case {
        const char* id;
        const char* code;  // sets r$ or r
        const char* result;
    } cases[] = {
        {"curfld-dup", "r$ = curfld$()", "qty[1]"},
        {"count", "r = getfldcount()", "5"},
        {"name-0", "r$ = getfldname$(0)", "qty"},
        {"name-2", "r$ = getfldname$(2)", "lbl"},
        {"name-past", "r$ = getfldname$(5)", ""},
        {"type-check", "r = getfldtype(3)", "1"},
        {"type-label", "r = getfldtype(2)", "15"},
        {"type-past", "r = getfldtype(9)", "0"},
        {"val-1", "r$ = getfldval$(1)", "2"},
        {"val-check", "r$ = getfldval$(3)", "1"},
        {"val2-occurrence", "r$ = getfldval2$(\"qty[1]\")", "2"},
        {"val2-absent", "r$ = getfldval2$(\"nosuch\")", ""},
        {"setfldval", "r = setfldval(\"qty[1]\", \"9\")\nr$ = getfldval2$(\"qty[1]\")", "9"},
        {"loadedpage", "r$ = loadedpage$()", "!events.frm"},
        {"labeltype-sub", "r = getlabeltype(\"s1\")", "2"},
        {"labeltype-none", "r = getlabeltype(\"nosuch\")", "0"},
        {"getkey", "r = getkey()", "65"},
        {"getkey-modifiers", "r = getkey(1)", "1"},
        {"getkey-argument", "r = getkey(2)", "38"},
        {"mousex", "r = getmousex()", "30"},
        {"mousex-page", "r = getmousex(1)", "35"},
        {"mousey-page", "r = getmousey(1)", "47"},
        {"showcursor", "r = showcursor(0)\nr = showcursor(1)", "0"},
    };
    Show("sub s1\nend sub\n", "<TEXT NAME='qty' VALUE='1'><TEXT NAME='qty' VALUE='2'><LABEL NAME='lbl' VALUE='L'>"
                               "<CHECK NAME='chk' CHECKED='1'><LINK NAME='lnk'>text<HR>");
    // This has to follow Show, which throws away the earlier page and its controls.
    ctx->page.focusControl = Named("qty", 1);
    // The page coordinates add the scroll offset to the pointer: 30 + 5 gives 35 and 40 + 7 gives
    // 47.
    ctx->page.scrollX = 5;
    ctx->page.scrollY = 7;
    // The rows share one page, so the setfldval row, which changes qty[1] to 9, has to come after
    // those that expect 2.
    for (const Case& c : cases) {
        EXPECT_EQ(Run(c.code), 0) << c.id;
        std::string code = c.code;
        // Reads r$ if the code starts with it or has a later line that does, otherwise r. The
        // setfldval row starts with "r =" but is judged by the r$ on its second line.
        std::string got = code.rfind("r$", 0) == 0 || code.find("\nr$") != std::string::npos ? Var("r$") : Var("r");
        EXPECT_EQ(got, c.result) << c.id;
    }
    ctx->page.focusControl = nullptr;
    EXPECT_EQ(Run("r$ = curfld$()"), 0);
    EXPECT_EQ(Var("r$"), "");
    EXPECT_EQ(Run("r = setfocus(\"qty[1]\")"), 0);
    EXPECT_EQ(ctx->page.focusControl, Named("qty", 1));
    struct ErrorCase {
        const char* id;
        const char* code;
        int error;
    } errors[] = {
        {"setfocus-none", "r = setfocus(\"nosuch\")", kErrVariableNotFound},
        {"setfldval-none", "r = setfldval(\"nosuch\", \"1\")", kErrVariableNotFound},
        {"setfldval-label", "r = setfldval(\"lbl\", \"1\")", kErrIllegalFieldType},
        {"setfldval-link", "r = setfldval(\"lnk\", \"1\")", kErrIllegalFieldType},
    };
    // An unknown name and a control of the wrong kind give different errors. The label's text is
    // checked afterwards, as a refused write must not change it.
    for (const ErrorCase& c : errors) EXPECT_EQ(Run(c.code), c.error) << c.id;
    EXPECT_EQ(std::string(Named("lbl")->Value), "L");
}

TEST_F(FormEvents, KeyPressHandlerSkipsTheDefaultWithTwo)
{
    struct Case {
        const char* id;
        const char* handler;  // body of Form_KeyPress
        const char* value;    // of the focused field after typing "x"
    } cases[] = {
        {"handled-2", "r = keyhandled(2)\n", ""},
        {"handled-1", "r = keyhandled(1)\n", "x"},
        {"not-called", "", "x"},
    };
    for (const Case& c : cases) {
        // Building the page again for each case empties the field and the log. The focus must be
        // set after that, on the new control.
        Show(Logging("Form_KeyPress", c.handler), "<TEXT NAME='t'>");
        ctx->page.focusControl = Named("t");
        DispatchChar(ctx.get(), 'x', 0);
        // The handler runs in all three cases; what differs is whether the character then reaches
        // the field. A result of 2 holds it back, while 1 or no call at all lets it through.
        EXPECT_EQ(Log(), "Form_KeyPress,") << c.id;
        EXPECT_EQ(std::string(ControlValueText(ctx.get(), Named("t"))), c.value) << c.id;
    }
}

TEST_F(FormEvents, MouseClickHandlerSkipsTheDefaultWithTwo)
{
    Show(Logging("Form_MouseClick", "r = mousehandled(2)\n") + Logging("b_Click"), "<TEXT NAME='a'><BUTTON NAME='b'>");
    Click(Named("b"));
    EXPECT_EQ(Log(), "Form_MouseClick,");
    // With the default skipped, the press neither moves the focus to b nor arms it, so the release
    // raises no b_Click.
    EXPECT_EQ(ctx->page.focusControl, Named("a"));
}

TEST_F(FormEvents, EventsRunInOrder)
{
    Show(Logging("Form_MouseClick") + Logging("Form_MouseUp") + Logging("a_Blur") + Logging("b_Focus") +
             Logging("b_Click") + Logging("a_Change"),
         "<TEXT NAME='a'><BUTTON NAME='b'>");
    ctx->page.focusControl = Named("a");
    DispatchChar(ctx.get(), 'z', 0);
    // The change event comes with the typed character itself and does not wait until the field
    // loses the focus.
    EXPECT_EQ(Log(), "a_Change,");
    // Empties the log so that the next check covers the click alone.
    Run("log$ = \"\"");
    Click(Named("b"));
    // The press moves the focus, the release presses the button.
    EXPECT_EQ(Log(), "Form_MouseClick,a_Blur,b_Focus,Form_MouseUp,b_Click,");
}

TEST_F(FormEvents, HandlerTextRunsItsClauses)
{
    Show("sub Save(n)\nif n = 1 then\nlog$ = log$ + \"Save1,\"\nend if\nend sub\n" + Logging("Check") + Logging("t_Click") +
             Logging("t_Change"),
         "<TEXT NAME='t' HANDLER='onclick call Save(1);onchange call Check'>");
    ctx->page.focusControl = Named("t");
    RaiseControlEvent(ctx.get(), Named("t"), kEventClick);
    DispatchChar(ctx.get(), 'z', 0);
    // The clauses of the HANDLER text take the place of the subs named after the control: t_Click
    // and t_Change exist, yet neither appears in the log. The 1 in "call Save(1)" arrives as n,
    // which is why Save1 is written.
    EXPECT_EQ(Log(), "Save1,Check,");
}

TEST_F(FormEvents, AnErrorBelongsToTheEventThatRaisedIt)
{
    // Only the key q fails (the button's release sends it an Enter, which the handler sees too).
    Show("sub Form_KeyPress\nif getkey() = 113 then\nx = #nosuch\nend if\nend sub\n" + Logging("b_Click"),
         "<BUTTON NAME='b'>");
    // 113 is the code of q, so this key makes the handler fail. The error must still be there
    // after the dispatch returns.
    DispatchKey(ctx.get(), 'q', 0, 0);
    EXPECT_EQ(ctx->script.scriptError, kErrFormObjectNotFound);
    Click(Named("b"));
    EXPECT_EQ(ctx->script.scriptError, 0);  // the click's own handlers ran fine
    EXPECT_EQ(Log(), "b_Click,");
}

// A fixed clock, so the test does not depend on real time. With the last run at 0 and an interval
// of 10, the timer is long overdue.
int64_t TimerClock(AppContext*) { return 100000; }

TEST_F(FormEvents, ATimerTickStartsWithoutTheErrorOfAnEarlierEvent)
{
    Show("sub Form_KeyPress\nx = #nosuch\nend sub\n" + Logging("tick"), "<TEXT NAME='a'>");
    DispatchKey(ctx.get(), 'q', 0, 0);
    ASSERT_EQ(ctx->script.scriptError, kErrFormObjectNotFound);
    // The timer is set up by hand after the failed key, so the tick starts while that error is
    // still pending. It must run all the same and leave no error behind.
    ctx->script.hooks.monotonicMs = TimerClock;
    ctx->script.timerInterval = 10;
    std::strcpy(ctx->script.timer.handler, "tick");
    ctx->script.timer.lastRun = 0;
    EXPECT_EQ(RunScriptTimer(ctx.get()), 1);
    EXPECT_EQ(Log(), "tick,");
    EXPECT_EQ(ctx->script.scriptError, 0);
    EXPECT_EQ(ctx->script.timerInterval, 10);  // still running
}

TEST_F(FormEvents, PaintHandlerCallingUpdateRunsOnce)
{
    Show("n = 0\nsub Form_Paint\nn = n + 1\nr = update()\nend sub\n", "<TEXT NAME='a'>");
    // Show has already painted the page and run the handler, so the count starts again from 0
    // here.
    Run("n = 0");
    PaintPage(ctx.get());
    // A handler that asks for an update while it is painting must not start itself again;
    // otherwise n would go beyond 1.
    EXPECT_EQ(Var("n"), "1");
}

TEST_F(FormEvents, CancelHandlerThatHidesItsFrameGivesThePageTheFocus)
{
    Show("sub dlg_CANCEL\n#dlg.Hidden = 1\nend sub\n",
         "<TEXT NAME='a'><FRAME NAME='dlg' OBJECTS='ok,' MODAL='1'><BUTTON NAME='ok'>");
    EXPECT_EQ(Run("#dlg.show()"), 0);
    ASSERT_EQ(ctx->page.openFrameCount, 1);
    EXPECT_EQ(ctx->page.focusControl, Named("ok"));
    // Escape calls the frame's CANCEL sub, which closes the frame by setting Hidden. The frame
    // must then be off the stack and the focus back on a, with nothing further done by the script.
    DispatchKey(ctx.get(), kEscape, 0, 0);
    EXPECT_EQ(ctx->page.openFrameCount, 0);
    EXPECT_EQ(Named("dlg")->Hidden, 1);
    EXPECT_EQ(ctx->page.focusControl, Named("a"));
    // Without a handler Escape closes the frame the same way.
    Show("", "<TEXT NAME='a'><FRAME NAME='dlg' OBJECTS='ok,' MODAL='1'><BUTTON NAME='ok'>");
    EXPECT_EQ(Run("#dlg.show()"), 0);
    DispatchKey(ctx.get(), kEscape, 0, 0);
    EXPECT_EQ(ctx->page.openFrameCount, 0);
    EXPECT_EQ(ctx->page.focusControl, Named("a"));
}

TEST_F(FormEvents, CreateObjectAddsControlsAndRefusesBadMarkup)
{
    Show("", "<TEXT NAME='a'>");
    int count = ctx->page.controlCount;
    // The arguments are the tag, the name and the remaining attributes as markup text.
    EXPECT_EQ(Run("r = createobject(\"TEXT\", \"made\", \"W='50' VALUE='v'\")"), 0);
    ASSERT_NE(Named("made"), nullptr);
    EXPECT_EQ(Named("made")->W, 50);
    EXPECT_EQ(Var("r"), "0");  // not a bridge control
    EXPECT_EQ(ctx->page.controlCount, count + 1);
    // An attribute without quotes: error 28, the page as it was, later builds go on.
    TextRun* lastRun = ctx->page.lastRun;
    EXPECT_EQ(Run("r = createobject(\"TEXT\", \"bad\", \"W=50\")"), kErrSyntax);
    EXPECT_EQ(Named("bad"), nullptr);
    EXPECT_EQ(ctx->page.controlCount, count + 1);
    // The failed build must leave no trace: no control, no text run at the end of the page and no
    // failure flag that would stop later builds.
    EXPECT_EQ(ctx->page.lastRun, lastRun);
    EXPECT_EQ(ctx->page.buildFailed, 0);
    // Quotes and percent signs in the name stay part of the name.
    EXPECT_EQ(Run("r = createobject(\"TEXT\", \"it's 100%25\")"), 0);
    EXPECT_NE(FindControl(ctx.get(), "it's 100%25"), nullptr);
    EXPECT_EQ(ctx->page.controlCount, count + 2);
    // A script tag would replace the running script: refused the same way.
    EXPECT_EQ(Run("r = createobject(\"LBASIC\", \"s\", \"VALUE='y = 1'\")\nlog$ = \"after\""), kErrSyntax);
    EXPECT_EQ(ctx->page.controlCount, count + 2);
    // Shows that the refused script tag left the interpreter able to run code.
    EXPECT_EQ(Run("log$ = \"still here\""), 0);
    EXPECT_EQ(Log(), "still here");
}

TEST_F(FormEvents, PrintedMarkupThatCannotBeReadLeavesThePage)
{
    // Installed on top of the fixture's hooks, as the print statements below are expected to add
    // their markup to the page being shown.
    InstallNavigationHooks(ctx.get());
    Show("", "<TEXT NAME='a'>");
    int count = ctx->page.controlCount;
    EXPECT_EQ(Run("print \"<TEXT NAME=b>\""), kErrSyntax);
    EXPECT_EQ(ctx->page.controlCount, count);
    EXPECT_EQ(ctx->page.buildFailed, 0);
    EXPECT_EQ(Run("print \"<TEXT NAME='c'>\""), 0);
    // The failed print before this one must not keep well-formed markup from being added.
    EXPECT_NE(Named("c"), nullptr);
}

TEST_F(FormEvents, MarkupSelectionOutsideTheTextIsDropped)
{
    // Built without painting: painting drops the selection of fields without the focus.
    ASSERT_EQ(Build("<TEXT NAME='a' VALUE='abc' STARTSEL='500' ENDSEL='600'><TEXT NAME='b' VALUE='abc' STARTSEL='1' "
                    "ENDSEL='2'><TEXT NAME='c' VALUE='abc' STARTSEL='2' ENDSEL='1'>"),
              1);
    // The text has three characters, so a selection from 500 to 600 lies outside it and both ends
    // become -1. The one from 1 to 2 fits and is kept, while c starts at 2 but ends at 1 and is
    // dropped.
    EXPECT_EQ(Named("a")->StartSel, -1);
    EXPECT_EQ(Named("a")->EndSel, -1);
    EXPECT_EQ(Named("b")->StartSel, 1);
    EXPECT_EQ(Named("b")->EndSel, 2);
    EXPECT_EQ(Named("c")->StartSel, -1);
    // A value written shorter drops a selection beyond it.
    SetControlValueText(ctx.get(), Named("b"), "a");
    // The new text has one character, and the selection reached to 2.
    EXPECT_EQ(Named("b")->StartSel, -1);
}

}  // namespace

// A key a slider, a spin or a button does not use changes nothing: no event, no repaint.
TEST_F(FormEvents, KeysAControlIgnoresRaiseNothing)
{
    Show(Logging("s_Change") + Logging("u_Change") + Logging("b_Click") + Logging("b_Change"),
         "<SLIDER NAME='s' W='60' H='14'><SPIN NAME='u' W='40' H='14'><BUTTON NAME='b'>");
    for (const char* name : {"s", "u", "b"}) {
        SCOPED_TRACE(name);
        ctx->page.focusControl = Named(name);
        // A result of 0 means that no control used the key. The log and the repaint marks are
        // checked as well, since a control could report that and still have changed something.
        EXPECT_EQ(DispatchKey(ctx.get(), 'q', 0, 0), 0);
        EXPECT_EQ(Log(), "");
        EXPECT_EQ(HasMarks(ctx.get()), 0);
    }
    ctx->page.focusControl = Named("s");
    // The counterpart to the loop: a key the slider does use raises its change event, so the empty
    // log above is not due to a handler that cannot run.
    DispatchKey(ctx.get(), 21, 0, 0);  // Right moves the slider
    EXPECT_EQ(Log(), "s_Change,");
}
