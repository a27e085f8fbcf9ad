// The object bridge: LDO controls with bridge plug-ins built as test modules: creation from the
// ProgId, painting, presses and keys, properties, members and their errors, plug-ins that lack
// entry points, and a press whose event handler leaves the page while the plug-in runs. Scripts
// reach the objects through the form-object references, as pages do.
#include <string>

#include "devices/object_bridge.h"
#include "forms/control_class.h"
#include "forms/form_objects.h"
#include "forms/page_loader.h"
#include "forms/properties.h"
#include "interaction/input_fixture.h"
#include "plugin_log.h"
#include "script/expression.h"
#include "script/interpreter.h"
#include "script/script_errors.h"
#include "script/script_hooks.h"
#include "script/tokenizer.h"

namespace {

// Pages built from LDO tags load plug-in libraries from this folder, and the tests watch them from
// three sides: the log the plug-ins write of calls made to them, the text or error number a script
// leaves, and the count of live objects. Scripts reach an object through its control's name, as in
// #g.Value, and the bridge turns that into calls on the plug-in. Events go the other way, from the
// plug-in to a handler named after the control. Objects belong to the page, so releasing it must
// bring the count back to zero, which TearDown checks.
const std::string kFolder = PLUGIN_FOLDER;

}  // namespace

class Bridge : public InputTest {
protected:
    PluginLog log;
    void SetUp() override
    {
        InputTest::SetUp();
        InitScript(ctx.get());
        InstallObjectBridge(ctx.get());
        // The window number is handed to the plug-in when an object is created and appears as the
        // 5 in the "CreateControl Box 5 10 30 40 20" log lines.
        ctx->runtime.windowId = 5;
        InstallFormObjectHooks(ctx.get());
    }
    void TearDown() override
    {
        // The page goes first, while the bridge and the script state still exist, so that its
        // objects can be destroyed before the count is checked and the script is shut down.
        Reset();
        EXPECT_EQ(BridgeObjectCount(ctx.get()), 0);
        ShutdownScript(ctx.get());
        InputTest::TearDown();
    }
    // A ProgId joins a library path and a class name with "::", for example the folder followed by
    // "/bridge.so::Box". The size is fixed at 40 by 20, which the logged creation and move calls
    // repeat.
    static std::string Ldo(const char* name, const std::string& progId, int x, int y)
    {
        return "<LDO NAME='" + std::string(name) + "' PROGID='" + kFolder + "/" + progId + "' X='" + std::to_string(x) +
               "' Y='" + std::to_string(y) + "' W='40' H='20'>";
    }
    std::string Log() { return log.Take(); }
    // Output and error are cleared first, so the result belongs to this run alone. Printed text
    // comes first, then "E" and the number if the script failed: a missing property gives "E24".
    std::string Script(const std::string& text)
    {
        ClearScriptOutput(ctx.get());
        ClearScriptError(ctx.get());
        RunScript(ctx.get(), (text + "\n").c_str(), RunMain);
        std::string out = ctx->script.printBuffer ? ctx->script.printBuffer : "";
        if (ctx->script.scriptError) out += "E" + std::to_string(ctx->script.scriptError);
        return out;
    }
    // The cast holds only for LDO controls. The extension exists even when no object could be
    // made; its object is then null.
    BridgeExt* Ext(const char* name) { return (BridgeExt*)Named(name)->ext; }
};

// Of three controls only one gets an object: Fail's library loads but returns no handle, and the
// third library does not exist. SetContext follows the successful creation, and each paint is
// preceded by a move to the control's rectangle.
TEST_F(Bridge, ProgIdCreatesTheObjectAndPaintingMovesItFirst)
{
    Show(Ldo("g", "bridge.so::Box", 10, 30) + Ldo("f", "bridge.so::Fail", 10, 60) + Ldo("m", "absent.so::Box", 10, 90));
    EXPECT_NE(Ext("g")->object, nullptr);
    EXPECT_EQ(Ext("f")->object, nullptr) << "CreateControl gave no handle";
    EXPECT_EQ(Ext("m")->object, nullptr) << "no such library";
    EXPECT_EQ(BridgeObjectCount(ctx.get()), 1);
    EXPECT_EQ(Px(20, 40), 0xF800);
    std::string calls = Log();
    EXPECT_NE(calls.find("CreateControl Box 5 10 30 40 20\nSetContext\n"), std::string::npos) << calls;
    EXPECT_NE(calls.find("CreateControl Fail 5 10 60 40 20\n"), std::string::npos) << calls;
    EXPECT_NE(calls.find("MoveControl 10 30 40 20\nPaint\n"), std::string::npos) << calls;
    // The page's release destroys the object and unloads its library.
    Reset();
    // An exact match works because taking the log empties it: the creation and paint calls were
    // removed by the earlier Log.
    EXPECT_EQ(Log(), "Cleanup box\n");
    EXPECT_EQ(BridgeObjectCount(ctx.get()), 0);
}

TEST_F(Bridge, PropertiesAndMembers)
{
    Show(Ldo("g", "bridge.so::Box", 10, 30) + "<TEXT NAME='t' X='100' Y='10' W='50'>");
    // The rows share one object and run in order. "call-1" sets 1, adds 5 and prints 6, then
    // prints the 8 returned by Add(2). "call-2" scales 3 by 1.5, and the 4.5 it leaves is what
    // "call-3" describes. Failed member calls give 41, unknown properties 24 and an unclosed
    // argument list 17.
    struct Row {
        const char* id;
        const char* script;
        const char* printed;
    } rows[] = {
        {"prop-1", "#g.Value = 4\nprint #g.Value", "4\n"},
        {"prop-2", "#g.Caption$ = \"hello\"\nprint #g.Caption$", "hello\n"},
        {"prop-3", "print #g.Nothing$ + \"|\"", "|\n"},
        {"prop-4", "print #g.Missing", "E24"},
        {"prop-5", "print #g.Missing$", "E24"},
        {"call-1", "#g.Value = 1\n#g.Add(5)\nprint #g.Value; #g.Add(2)", "6       8\n"},
        {"call-2", "#g.Value = 3\n#g.Scale(1.5)\nprint #g.Value * 2", "9\n"},
        {"call-3", "#g.Label(\"lab\")\nprint #g.Describe$()", "lab=4.5\n"},
        {"call-4", "#g.Mixed(1, 2.5, \"x\")\nprint 1", "1\n"},
        {"call-5", "#g.Limit() = 7\nprint 2", "2\n"},
        {"err-1", "#g.Nope(1)", "E41"},
        {"err-2", "#g.Fails()", "E41"},
        {"err-3", "#g.Limit()", "E41"},
        {"err-4", "#g.Many(1)", "E41"},
        {"err-5", "#g.Odd(1)", "E41"},
        {"err-6", "#g.Add(1", "E17"},
    };
    for (const Row& r : rows) EXPECT_EQ(Script(r.script), r.printed) << r.id;
    std::string calls = Log();
    // After the name come the argument count, a flag and the arguments with a letter for their
    // type: i for integer, n for real, s for text. In the next line the value assigned to Limit()
    // arrives as its one argument, with the flag 0 instead of 1.
    EXPECT_NE(calls.find("InvokeMethod Mixed 3 1 i1 n2.5 sx\n"), std::string::npos) << calls;
    EXPECT_NE(calls.find("InvokeMethod Limit 1 0 i7\n"), std::string::npos) << calls;
    EXPECT_NE(calls.find("PutPropertyStr Caption hello\n"), std::string::npos) << calls;
    // Run once more because every Script call clears the previous error, so the rows after "err-2"
    // have already replaced its text.
    Script("#g.Fails()");
    EXPECT_NE(std::string(ctx->script.scriptErrorText).find("boom"), std::string::npos) << ctx->script.scriptErrorText;
}

TEST_F(Bridge, EventsRunTheirOwnControlsHandler)
{
    ASSERT_EQ(Build("<LBASIC VALUE='end\nsub a_Ping\nprint \"a\"\nend sub\nsub b_Ping\nprint \"b\"\nend sub\n"
                    "sub fireA\n#a.Fire()\nend sub\nsub fireB\n#b.Fire()\nend sub\n'>" +
                        Ldo("a", "bridge.so::Box", 10, 30) + Ldo("b", "bridge.so::Box", 10, 60),
                    "!events.frm"),
              1);
    // The focus is put on b while a fires first, so a handler chosen by focus instead of by the
    // firing control would print the wrong letter.
    ctx->page.focusControl = Named("b");
    ClearScriptOutput(ctx.get());
    RunPageEvent(ctx.get(), "fireA");
    RunPageEvent(ctx.get(), "fireB");
    EXPECT_EQ(std::string(ctx->script.printBuffer ? ctx->script.printBuffer : ""), "a\nb\n");
    // A key for the focused object; Tab moves the focus through the host.
    ctx->page.focusControl = Named("a");
    Key(24);
    EXPECT_EQ(Focus(), Named("b"));
}

TEST_F(Bridge, APressWhoseHandlerLeavesThePage)
{
    // The handler loads another page while the plug-in's MouseDown runs: the object and its
    // library stay until the plug-in returns, then go.
    ctx->script.hooks.loadUrl = [](AppContext* c, const char*) {
        ResetPage(c);
        return 1;
    };
    // Each round loads the library, leaves the page from within the press and unloads again, so
    // anything a round fails to release would upset the next one.
    for (int round = 0; round < 3; round++) {
        ASSERT_EQ(Build("<LBASIC VALUE='end\nsub g_Press\nloadurl \"!next\"\nend sub\n'>" + Ldo("g", "bridge.so::Box", 10, 30),
                        "!press.frm"),
                  1);
        PaintPage(ctx.get());
        // Drops the creation and paint calls, so the comparison after the click sees only the
        // press and the cleanup.
        Log();
        Click(20, 40);
        // "MouseDown done" before "Cleanup" is the order that matters: the plug-in's code must not
        // be unloaded while one of its functions is still on the stack. The press arrives in page
        // coordinates, 20 40, not relative to the control at 10 30.
        EXPECT_EQ(Log(), "MouseDown 20 40\nMouseDown done 1 1\nCleanup box\n") << round;
        EXPECT_EQ(BridgeObjectCount(ctx.get()), 0);
        EXPECT_EQ(ctx->page.firstControl, nullptr);
        Reset();
    }
}

TEST_F(Bridge, PlugInsLackingEntryPoints)
{
    // The two plug-ins differ in what is absent: g still gets an object but offers no properties
    // or methods, while n gets no object at all. Scripts see the same errors for both, 24 for
    // properties and 41 for methods.
    Show(Ldo("g", "bare_bridge.so::Box", 10, 30) + Ldo("n", "no_create_bridge.so::Box", 10, 60));
    EXPECT_NE(Ext("g")->object, nullptr);
    EXPECT_EQ(Ext("n")->object, nullptr);
    // Painting, presses and keys do nothing; properties and members report their errors.
    PaintPage(ctx.get());
    Click(20, 40);
    Key('x');
    struct Row {
        const char* id;
        const char* script;
        const char* printed;
    } rows[] = {
        {"bare-1", "#g.Value = 1", "E24"},       {"bare-2", "print #g.Value", "E24"},
        {"bare-3", "#g.Caption$ = \"x\"", "E24"}, {"bare-4", "print #g.Caption$", "E24"},
        {"bare-5", "#g.Add(1)", "E41"},          {"none-1", "#n.Value = 1", "E24"},
        {"none-2", "#n.Add(1)", "E41"},
    };
    for (const Row& r : rows) EXPECT_EQ(Script(r.script), r.printed) << r.id;
}

TEST_F(Bridge, ProgIdSetByAScript)
{
    Show("<LDO NAME='g' X='10' Y='30' W='40' H='20'>");
    EXPECT_EQ(Ext("g")->object, nullptr);
    Control* c = Named("g");
    std::string progId = kFolder + "/bridge.so::Box";
    // As a script's property write does: the value is stored, then the class sees it applied.
    int followUp = 0;
    // Storing the text and applying it are separate steps, done here by hand. The applied call
    // lets the class act on the new ProgId and create the object.
    ASSERT_EQ(SetPropertyText(ctx.get(), c, "ProgId", progId.c_str(), &followUp), 1);
    ClassOf(c).applied(ctx.get(), c, "ProgId", progId.c_str(), 0);
    EXPECT_NE(Ext("g")->object, nullptr);
    EXPECT_EQ(Script("#g.Value = 2\nprint #g.Value"), "2\n");
}

TEST_F(Bridge, ScriptsCreateObjectsAndReachThem)
{
    Show("<LDO NAME='g' X='10' Y='30' W='40' H='20'><LDO NAME='h' X='10' Y='60' W='40' H='20'>");
    const std::string box = kFolder + "/bridge.so::Box";
    const std::string absent = kFolder + "/absent.so::Box";
    // Rows depend on the ones before them. "progid" leaves the value at 6 after setting 2 and
    // adding 3 and 1; "progid-again" still reads 6, which shows that writing the same ProgId keeps
    // the object instead of making a new one. The count rises to 2 only when k is created.
    struct Row {
        const char* id;
        std::string script;
        std::string printed;
        int objects;  // objects alive afterwards
    } rows[] = {
        // Without an object the members are missing.
        {"none-prop", "print #g.Value", "E24", 0},
        {"none-call", "#g.Add(1)", "E41", 0},
        {"none-expr", "print #g.Add(1)", "E41", 0},
        // A ProgId written by a script creates the object at once, once.
        {"progid-absent", "#h.ProgId$ = \"" + absent + "\"\nprint #h.ProgId$", absent + "\n", 0},
        {"progid", "#g.ProgId$ = \"" + box + "\"\n#g.Value = 2\n#g.Add(3)\nprint #g.Value; #g.Add(1)", "5       6\n", 1},
        {"progid-again", "#g.ProgId$ = \"" + box + "\"\nprint #g.Value", "6\n", 1},
        // The tables keep their own names; the rest is the object's.
        {"tables", "#g.W = 30\n#g.Tag$ = \"t\"\nprint #g.W; #g.Tag$; #g.ProgId$", "30      t       " + box + "\n", 1},
        {"text-member", "#g.Label(\"lab\")\nprint #g.Describe$() + \"|\"", "lab=6|\n", 1},
        {"common-method", "#g.hide()\nprint #g.Hidden", "1\n", 1},
        {"missing", "print #g.Missing$", "E24", 1},
        {"paren-missing", "print #g.Add(1", "E17", 1},
        // createobject is 1 for an LDO that got its object.
        {"create", "print createobject(\"LDO\", \"k\", \"PROGID='" + box + "' W='9'\")", "1\n", 2},
        {"create-use", "#k.Value = 7\nprint #k.Value", "7\n", 2},
        {"create-absent", "print createobject(\"LDO\", \"m\", \"PROGID='" + absent + "'\")", "0\n", 2},
        {"create-other", "print createobject(\"TEXT\", \"t\", \"\")", "0\n", 2},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(Script(r.script), r.printed) << r.id;
        EXPECT_EQ(BridgeObjectCount(ctx.get()), r.objects) << r.id;
    }
    std::string calls = Log();
    EXPECT_NE(calls.find("CreateControl Box 5 10 30 40 20\n"), std::string::npos) << calls;
    // h keeps the ProgId text that failed to load, but no Box may ever have been created at its
    // position.
    EXPECT_EQ(calls.find("CreateControl Box 5 10 60"), std::string::npos) << calls;
    // Without the bridge an LDO has no object, and its members are missing.
    ctx->page.bridge = BridgeHooks{};
    EXPECT_EQ(Script("print #g.Value"), "E24");
    EXPECT_EQ(Script("#g.Value = 1"), "E24");
    EXPECT_EQ(Script("#g.Add(1)"), "E41");
    // g and k still have objects here, so the hooks are put back before TearDown releases the page
    // and expects none to remain.
    InstallObjectBridge(ctx.get());
}

TEST_F(Bridge, SampleGauge)
{
    // Cleared before Build because the page's script runs while the page is built. The value 20
    // plus 5 gives "25/50", and no "changed" may appear, since the script's own writes do not
    // raise the event.
    ClearScriptOutput(ctx.get());
    ASSERT_EQ(Build(std::string("<LDO NAME='level' PROGID='") + SAMPLE_BRIDGE +
                        "::Gauge' X='10' Y='40' W='202' H='24'>"
                        "<LBASIC VALUE='#level.Max = 50\n#level.Value = 20\n#level.Caption$ = \"Fuel\"\n#level.Add(5)\n"
                        "print #level.Describe$()\nend\nsub level_Change\nprint \"changed\"\nend sub\n'>",
                    "!gauge.frm"),
              1);
    EXPECT_EQ(std::string(ctx->script.printBuffer ? ctx->script.printBuffer : ""), "Fuel 25/50\n");
    PaintPage(ctx.get());
    // The 202 wide control has a one pixel border, leaving 200 pixels from x 11. At 25 of 50 the
    // filled part ends near x 111, so 12 lies inside it and 209 beyond it.
    EXPECT_EQ(Px(12, 42), 0x07E0) << "the bar's filled part";
    EXPECT_EQ(Px(209, 42), 0xFFFF) << "the bar's empty part";
    ClearScriptOutput(ctx.get());
    // The press lands at x 171, which is 160 of the 200 inner pixels and so 40 of 50. The key then
    // adds one, giving the 41 read back below, and each input raises Change once.
    Click(10 + 1 + 200 * 40 / 50, 50);  // a press at 40 of 50
    Key(21);
    EXPECT_EQ(std::string(ctx->script.printBuffer ? ctx->script.printBuffer : ""), "changed\nchanged\n");
    EXPECT_EQ(Script("print #level.Value; #level.Caption$"), "41      Fuel\n");
}
