// A page context with the pickers installed, the interpreter ready and a scripted event source
// for the modal waits: each step hands the next key of pumpKeys to the input dispatch.
#pragma once
#include <deque>
#include <string>

#include "forms/message_box.h"
#include "forms/page_fixture.h"
#include "forms/picker_builtins.h"
#include "interaction/dispatch.h"
#include "script/interpreter.h"
#include "script/variables.h"

class PickerTest : public PageTest {
protected:
    static std::deque<int>& Keys()
    {
        static std::deque<int> keys;
        return keys;
    }
    static int KeyPump(AppContext* ctx)
    {
        if (Keys().empty()) return 0;
        int key = Keys().front();
        Keys().pop_front();
        DispatchKey(ctx, key, 0, 0);
        return 1;
    }
    void SetUp() override
    {
        PageTest::SetUp();
        InstallPickers(ctx.get());
        InitScript(ctx.get());
        SetModalPump(ctx.get(), KeyPump);
        Keys().clear();
    }
    // Runs text as the page script (kept alive for handlers) with the keys the waits will take.
    int Run(const std::string& text, const std::deque<int>& keys = {})
    {
        Keys() = keys;
        scripts.push_back(text);
        return RunScript(ctx.get(), scripts.back().c_str(), RunMain);
    }
    std::string Text(const char* name)
    {
        ScriptValue* v = FindValue(ctx.get(), name);
        return v && v->type == ValueString ? v->text : "<none>";
    }
    double Number(const char* name)
    {
        ScriptValue* v = FindValue(ctx.get(), name);
        if (!v) return -999999;
        return v->type == ValueInt ? v->integer : v->real;
    }
    std::deque<std::string> scripts;
};
