// A headless context with the built-in 14-pixel font and helpers to build small pages from literals.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "forms/control.h"
#include "forms/form_builder.h"
#include "graphics/font.h"
#include "base/allocator.h"
#include "support/test_context.h"

class PageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ctx = CreateTestContext(640, 480);
        InstallBuiltinFonts(ctx.get());
        SelectFont(ctx.get(), 3);  // 14 pixels high
        ResetPageControls(ctx.get());
    }
    void TearDown() override { lFreeAll(ctx.get()); }

    // Builds the text as a complete page (or a chunk) of the given address; the text is copied
    // into a buffer owned by the fixture, as the builder writes into it.
    int Build(const std::string& text, const char* url = nullptr, int partial = 0)
    {
        buffers.emplace_back(text.begin(), text.end());
        buffers.back().push_back(0);
        return GuardedBuildPage(ctx.get(), buffers.back().data(), url, partial);
    }
    void Reset()
    {
        ResetPageControls(ctx.get());
        ctx->page.buildFailed = 0;
    }

    Control* Nth(int n)
    {
        Control* c = ctx->page.firstControl;
        while (c && n-- > 0) c = c->next;
        return c;
    }
    int Count()
    {
        int n = 0;
        for (Control* c = ctx->page.firstControl; c; c = c->next) n++;
        return n;
    }
    std::vector<TextRun*> Runs()
    {
        std::vector<TextRun*> runs;
        for (TextRun* r = ctx->page.firstRun; r; r = r->next) runs.push_back(r);
        return runs;
    }
    int Width(const char* text, int flags = 0);

    TestContext ctx;
    std::vector<std::vector<char>> buffers;
};

#include "forms/page_services.h"
inline int PageTest::Width(const char* text, int flags) { return PageTextWidth(ctx.get(), 3, flags, text); }
