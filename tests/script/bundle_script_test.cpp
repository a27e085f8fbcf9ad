// Scripts and data files read from a bundle: a scrambled stored script loaded by reference
// (also through the "!!" form) and loadarray filling arrays from bundle files.
#include <gtest/gtest.h>

#include <string>

#include "base/allocator.h"
#include "script/interpreter.h"
#include "script/script_codec.h"
#include "script/script_hooks.h"
#include "script/variables.h"
#include "storage/bundle_builder.h"
#include "storage/bundle_store.h"
#include "support/test_context.h"

namespace {

// Each test starts with a fresh bundle holding a scrambled script and two data files, opened in
// the same context that runs the scripts.
class BundleScripts : public ::testing::Test {
protected:
    void SetUp() override
    {
        ctx = CreateTestContext();
        InitScript(ctx.get());
        std::string dir = MakeScratchDir("bundle_scripts");
        path = dir + "/app.lbx";
        std::string error;
        ASSERT_EQ(CreateEmptyBundle(path, kBundleDefaultDirectory, kBundleDefaultNameLength, error), 1) << error;
        ASSERT_EQ(OpenBundleForTool(ctx.get(), path, error), 1) << error;
        // n takes 10, 20, 30 and 40, the line break separating numbers like a blank, so n(0) +
        // n(2) is 40. w$(1) is the second quoted word, with its escaped quotes resolved.
        const std::string page = "dim n(4)\ncount = loadarray(n, \"nums.txt\")\ndims w$(3)\n"
                                 "words = loadarray(w$, \"words.txt\")\nprint n(0) + n(2); w$(1)\n";
        // Encoded with this context's own key, so the loader in the same context can decode it.
        std::string stored = EncodeStoredScript(ctx.get(), page, true, ctx->script.scrambleKey);
        ASSERT_EQ(AddContents(ctx.get(),
                              {{"page.bas", stored},
                               {"nums.txt", "10 20\n30 40 50"},
                               {"words.txt", "\"a\" \"say \\\"hi\\\"\" \"c\" \"d\""}},
                              error),
                  1)
            << error;
    }
    void TearDown() override
    {
        // The script and the bundle are closed before lFreeAll releases the context's remaining
        // allocations.
        ShutdownScript(ctx.get());
        CloseBundle(ctx.get());
        lFreeAll(ctx.get());
    }
    TestContext ctx;
    std::string path;
};

TEST_F(BundleScripts, StoredScrambledScriptRunsFromTheBundle)
{
    for (const char* reference : {"!page.bas", "!!page.bas"}) {
        char* text = nullptr;
        int capacity = 0;
        // Clears page and output so that the second reference is checked on its own text, not on
        // what the first printed.
        ResetScriptPage(ctx.get());
        ClearScriptOutput(ctx.get());
        int size = LoadScriptFile(ctx.get(), reference, &text, &capacity);
        ASSERT_GT(size, 0) << reference;
        EXPECT_EQ(ctx->script.pageStoredMode, 1);
        EXPECT_EQ(RunScript(ctx.get(), text, RunMain), RunCompleted) << ctx->script.shownError;
        EXPECT_STREQ(ctx->script.printBuffer, "40      say \"hi\"\n") << reference;
        // The last number has nothing after it and is not stored; only 4 fit anyway.
        EXPECT_EQ(FindValue(ctx.get(), "count")->real, 4);
        EXPECT_EQ(FindValue(ctx.get(), "words")->real, 3);
    }
    char* text = nullptr;
    int capacity = 0;
    // A missing script gives size 0, which is why a successful load is checked as greater than 0.
    EXPECT_EQ(LoadScriptFile(ctx.get(), "!missing.bas", &text, &capacity), 0);
}

TEST_F(BundleScripts, LoadArrayMissingFileAndScalar)
{
    const char* script = "dim n(2)\nr = loadarray(n, \"nothere.txt\")\nx = 1\ny = loadarray(x, \"nums.txt\")\n";
    // A missing file only makes loadarray return -1 and the script goes on. Passing the scalar x
    // instead of an array is an error that stops it.
    EXPECT_EQ(RunScript(ctx.get(), script, RunMain), RunStopped);
    EXPECT_EQ(FindValue(ctx.get(), "r")->real, -1);
    EXPECT_EQ(ctx->script.scriptError, 58);
}

}  // namespace
