// Runs the script rows of the builtin tests.
#include "support/script_rows.h"

#include <gtest/gtest.h>

#include "base/app_context.h"
#include "script/interpreter.h"
#include "script/script_hooks.h"

void RunScriptRow(AppContext* ctx, const ScriptRow& row, const std::string& dir)
{
    std::string text = row.script;
    // The search restarts at the beginning after each replacement, so dir must not contain $DIR
    // itself.
    for (size_t at; (at = text.find("$DIR")) != std::string::npos;) text.replace(at, 4, dir);
    // Output and page state left by an earlier row would otherwise show up in this one.
    ClearScriptOutput(ctx);
    ResetScriptPage(ctx);
    RunScript(ctx, text.c_str(), RunMain);
    EXPECT_EQ(ctx->script.scriptError, row.error) << row.id << ": " << ctx->script.shownError;
    if (row.error) {
        EXPECT_EQ(ctx->script.errorLine, row.errorLine) << row.id;
    }
    // The buffer may be null, which std::string cannot take.
    EXPECT_EQ(std::string(ctx->script.printBuffer ? ctx->script.printBuffer : ""), row.output) << row.id;
}
