// Loading the hook plug-in and the event range it asks for.
#include <gtest/gtest.h>

#include "runtime/hook_plugin.h"
#include "base/library_loader.h"

namespace {

// Loads the fixture library, sends it events through DeliverToHook and reads its counters back
// through functions resolved from the same handle. A second test checks that a failed load is
// printed and that delivery to the unloaded hook does nothing.
TEST(HookPlugin, EventsWithinTheRangeReachThePlugin)
{
    HookPlugin hook;
    ASSERT_EQ(LoadHook(&hook, HOOK_FIXTURE_PATH), 1);
    EXPECT_EQ(hook.low, 2);
    EXPECT_EQ(hook.high, 4);
    EXPECT_NE(hook.freeHook, nullptr);
    auto calls = (int (*)())ResolveSymbol(hook.handle, "HookTestCalls");
    auto lastType = (int (*)())ResolveSymbol(hook.handle, "HookTestLastType");
    ASSERT_NE(calls, nullptr);
    for (int type = 1; type <= 6; type++) {
        // The fixture reads the type from the first int of the event; the other seven are zero.
        int event[8] = {type};
        DeliverToHook(&hook, type, event);
    }
    // The fixture counts whatever arrives with its own data pointer, so filtering out 1, 5 and 6
    // is the host's work. The call must come before UnloadHook, since the function lives in the
    // library.
    EXPECT_EQ(calls(), 3);  // types 2, 3 and 4: both ends included
    EXPECT_EQ(lastType(), 4);
    UnloadHook(&hook);
    EXPECT_EQ(hook.handle, nullptr);
}

TEST(HookPlugin, MissingLibraryIsReportedAndLeftOut)
{
    HookPlugin hook;
    testing::internal::CaptureStdout();
    EXPECT_EQ(LoadHook(&hook, "no-such-hook.so"), 0);
    std::string out = testing::internal::GetCapturedStdout();
    // Searching backwards from position 0 matches a prefix only; the loader's reason after the
    // bracket is left open.
    EXPECT_EQ(out.rfind("loading no-such-hook.so failed. (", 0), 0u) << out;
    int event[8] = {3};
    DeliverToHook(&hook, 3, event);  // nothing loaded: nothing happens
}

}  // namespace
