// A headless context that runs scripts with the devices, libraries and journal connected, and
// reads and writes string variables as raw bytes.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "base/app_context.h"
#include "devices/device_table.h"
#include "script/interpreter.h"
#include "script/script_hooks.h"
#include "script/variables.h"
#include "support/test_context.h"

class ScriptFixture : public ::testing::Test {
protected:
    TestContext ctx;

    void SetUp() override
    {
        ctx = CreateTestContext();
        InitDevices(ctx.get());
        InitScript(ctx.get());
        ctx->script.stepLimit = 10000000;
        ResetScriptPage(ctx.get());
    }
    void TearDown() override
    {
        CloseDevices(ctx.get());
        ShutdownScript(ctx.get());
    }

    // Runs a script's main body; returns what it printed ("E<n>" appended on an error).
    std::string Run(const std::string& text)
    {
        ClearScriptOutput(ctx.get());
        ctx->script.scriptError = 0;
        std::string body = text.empty() || text.back() != '\n' ? text + "\n" : text;
        RunScript(ctx.get(), body.c_str(), RunMain);
        std::string out = ctx->script.printBuffer ? ctx->script.printBuffer : "";
        if (ctx->script.scriptError) out += "E" + std::to_string(ctx->script.scriptError);
        return out;
    }
    // A page string variable holding bytes (the rest of the buffer zero).
    void SetBytes(const char* name, const std::string& bytes)
    {
        ScriptVariable* v = FindOrCreateVariable(ctx.get(), name, ValueString);
        ASSERT_NE(v, nullptr);
        ScriptValue* value = VariableValue(v);
        ASSERT_GT(value->capacity, (int)bytes.size());
        std::memset(value->text, 0, (size_t)value->capacity);
        std::memcpy(value->text, bytes.data(), bytes.size());
    }
    // The first n bytes of a string variable's buffer.
    std::string Bytes(const char* name, int n)
    {
        ScriptValue* value = FindValue(ctx.get(), name);
        if (!value || value->type != ValueString) return "<none>";
        return std::string(value->text, (size_t)n);
    }
    std::string Text(const char* name)
    {
        ScriptValue* value = FindValue(ctx.get(), name);
        return value && value->type == ValueString ? value->text : "<none>";
    }
};
