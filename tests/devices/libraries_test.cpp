// Script libraries as scripts use them: slots and their errors, Init and DeInit, calls with 0 to 9
// string variables, names found next to the bundle, and the sample library.
#include <string>

#include "devices/script_library.h"
#include "plugin_log.h"
#include "script_fixture.h"

namespace {

// A full path, so that these tests do not depend on the search next to the bundle.
const std::string kLogging = std::string(PLUGIN_FOLDER) + "/logging.so";

}  // namespace

class Libraries : public ScriptFixture {
protected:
    // What the logging library's functions wrote, in the order of the calls.
    PluginLog log;
    void SetUp() override
    {
        ScriptFixture::SetUp();
        // Init receives this number; the log shows it as "Init 77".
        ctx->runtime.windowId = 77;
    }
    void TearDown() override
    {
        // Libraries go first, while the context they were loaded into and the log still exist.
        UnloadScriptLibraries(ctx.get());
        ScriptFixture::TearDown();
    }
    // The tail lands inside the parentheses: ", 9" asks for slot 9, and an empty one leaves the
    // choice to loadlib, which takes 0 and then 1. The slot is left in s.
    std::string Load(const std::string& tail = "") { return "s = loadlib(\"" + kLogging + "\"" + tail + ")\n"; }
};

// An error ends the run and shows as E with its number, after whatever was printed before it.
// Slots run from 0 to 9: outside them the error is 25, a slot already taken gives 50, and calling
// into an empty one gives 53.
TEST_F(Libraries, SlotsAndTheirErrors)
{
    struct Row {
        const char* id;
        std::string script;
        const char* printed;
    } rows[] = {
        {"lib-1", Load() + "print s; loadlib(\"" + kLogging + "\")", "0       1\n"},
        {"lib-2", Load(", 9") + "print s\nt = loadlib(\"" + kLogging + "\", 9)", "9\nE50"},
        {"lib-3", Load(", 10"), "E25"},
        {"lib-4", Load(", -1"), "E25"},
        {"lib-5", "print unloadlib(3); unloadlib(-2)", "0       E25"},
        {"lib-6", "print calllibfunc(4, \"NoArguments\")", "E53"},
        {"lib-7", "print calllibfunc(12, \"NoArguments\")", "E25"},
        {"lib-8", Load() + "print calllibfunc(s, \"Absent\")", "E54"},
        {"lib-9", Load() + "n = 5\nprint calllibfunc(s, \"Shout\", n)", "E15"},
        {"lib-10", Load() + "print calllibfunc(s, \"Shout\", nothere$)", "E14"},
        // A missing library: -1 and the slot stays free.
        {"lib-11", "print loadlib(\"/nonexistent/lib.so\"); loadlib(\"" + kLogging + "\")", "-1      0\n"},
    };
    for (const Row& r : rows) {
        // Keeps the message of a failed load out of the test's own output.
        testing::internal::CaptureStdout();
        EXPECT_EQ(Run(r.script), r.printed) << r.id;
        testing::internal::GetCapturedStdout();
        // Frees the slots, so that each row starts with slot 0 free again.
        UnloadScriptLibraries(ctx.get());
    }
    // Every run takes a further slot although s is overwritten; with all of them full the next
    // load gives error 78.
    for (int i = 0; i < kLibrarySlots; i++) Run(Load());
    EXPECT_EQ(Run(Load()), "E78");
}

// Shout changes its variables in place and gives their total length, 3 + 3 + 0 = 6. As print works
// from left to right, a$ and b$ already show capitals.
TEST_F(Libraries, CallsPassVariablesAndInitAndDeInitComeOnce)
{
    EXPECT_EQ(Run(Load() + "a$ = \"one\"\nb$ = \"two\"\nc$ = \"\"\n"
                            "print calllibfunc(s, \"NoArguments\"); calllibfunc(s, \"Shout\", a$, b$, c$); a$; b$\n"
                            "d$ = \"x\"\n"
                            "print calllibfunc(s, \"Nine\", d$, d$, d$, d$, d$, d$, d$, d$, d$)\n"
                            "print unloadlib(s); unloadlib(s)"),
              "42      6       ONE     TWO\n9\n1       0\n");
    EXPECT_EQ(log.Text(), "Init 77\nNoArguments\nShout one|two|\nNine xxxxxxxxx\nDeInit\n");
    // Ten variables are one too many.
    EXPECT_EQ(Run(Load() + "print calllibfunc(s, \"Nine\", d$, d$, d$, d$, d$, d$, d$, d$, d$, d$)"), "E17");
    // The end of the program unloads what is still loaded, once.
    UnloadScriptLibraries(ctx.get());
    UnloadScriptLibraries(ctx.get());
    // The refused call left no second "Nine" line, but its library stayed loaded, hence the second
    // Init. The two unloads after it add one DeInit between them.
    EXPECT_EQ(log.Text(), "Init 77\nNoArguments\nShout one|two|\nNine xxxxxxxxx\nDeInit\nInit 77\nDeInit\n");
}

TEST_F(Libraries, BareNamesAreFoundNextToTheBundle)
{
    std::string bundle = std::string(PLUGIN_FOLDER) + "/app.zad";
    std::snprintf(ctx->runtime.bundleFileName, sizeof ctx->runtime.bundleFileName, "%s", bundle.c_str());
    EXPECT_EQ(Run("print loadlib(\"logging.so\")"), "0\n");
    testing::internal::CaptureStdout();
    EXPECT_EQ(Run("print loadlib(\"not-there.so\")"), "-1\n");
    // The message carries the name as the script gave it, without a folder.
    EXPECT_NE(testing::internal::GetCapturedStdout().find("loading not-there.so failed."), std::string::npos);
}

// Reverse turns a$ around in place and gives its length, 5. CountWords finds 2 words despite the
// outer and doubled spaces, and Calls gives 2 after the two calls before it.
TEST_F(Libraries, SampleLibrary)
{
    EXPECT_EQ(Run(std::string("s = loadlib(\"") + SAMPLE_LIBRARY + "\")\na$ = \"Hello\"\nw$ = \" two  words \"\n"
                  "print calllibfunc(s, \"Reverse\", a$); a$; calllibfunc(s, \"CountWords\", w$); calllibfunc(s, \"Calls\")"),
              "5       olleH   2       2\n");
}
