// Pages driven through the input dispatch: a headless context with the built-in 14-pixel font,
// the interaction painters connected, and helpers for keys, text and control look-up.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "forms/control.h"
#include "forms/page_fixture.h"
#include "forms/paint.h"
#include "interaction/dispatch.h"
#include "base/app_context.h"

// A key with the modifier bits held while it is pressed (1 Shift, 2 Control).
struct Press {
    int key;
    int modifiers = 0;
};
constexpr int kShift = 1, kControl = 2;

class InputTest : public PageTest {
protected:
    void SetUp() override
    {
        PageTest::SetUp();
        InstallInteraction(ctx.get());
    }
    // Builds the page, paints it and focuses the named control (when given).
    void Show(const std::string& markup, const char* focus = nullptr)
    {
        Reset();
        ASSERT_EQ(Build(markup), 1) << markup;
        if (focus) ctx->page.focusControl = Named(focus);
        PaintPage(ctx.get());
    }
    Control* Named(const char* name) { return FindControl(ctx.get(), name); }
    Control* Focus() { return ctx->page.focusControl; }

    int Key(int key, int modifiers = 0)
    {
        ctx->interaction.modifiers = modifiers;
        int r = DispatchKey(ctx.get(), key, 0, 0);
        ctx->interaction.modifiers = 0;
        return r;
    }
    void Keys(const std::vector<Press>& keys)
    {
        for (const Press& p : keys) Key(p.key, p.modifiers);
    }
    void Type(const std::string& text)
    {
        for (unsigned char ch : text) Key(ch, ch >= 'A' && ch <= 'Z' ? kShift : 0);
    }
    int Click(int x, int y)
    {
        int down = DispatchPointerDown(ctx.get(), x, y);
        int up = DispatchPointerUp(ctx.get(), x, y);
        return up ? up : down;
    }
    // The field's text as the value readers see it.
    std::string Text(Control* c)
    {
        if (HasEditBuffer(c)) EditBufferToValue(ctx.get(), c);
        return c->Value ? c->Value : "";
    }
    int Caret(Control* c) { return c->scrollColumn + c->caretColumn; }
    int Px(int x, int y) { return ctx->graphics.framebuffer[y * ctx->graphics.framebufferWidth + x]; }
};

// Key codes of the event pump.
enum : int {
    kEnter = 13, kBackspace = 14, kEscape = 15, kPageUp = 16, kPageDown = 17, kHome = 18, kEnd = 19, kLeft = 20,
    kRight = 21, kDelete = 22, kUp = 23, kDown = 24, kShiftUp = 25, kShiftDown = 26, kShiftLeft = 27,
    kShiftRight = 28,
};
