// A headless context with a fixture bundle, the built-in 14-pixel font and the navigation hooks,
// and helpers that describe the page on screen.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "forms/control.h"
#include "forms/form_builder.h"
#include "forms/page_loader.h"
#include "graphics/font.h"
#include "base/app_context.h"
#include "script/interpreter.h"
#include "storage/bundle_store.h"
#include "support/bundle_fixture.h"
#include "support/test_context.h"

using BundleFiles = std::vector<std::pair<std::string, std::string>>;

// Runs each test in a headless 640 by 480 context over a bundle written for it, and lets the test
// steer and read the page. Open comes first, since the other helpers work through ctx, which is
// null until then; a later Open replaces the context. Nobody is logged on after Open, so a test
// that wants past the logon page calls LogOn itself. Text, Names and Snapshot turn the page's
// linked lists into strings to compare.
class NavigationTest : public ::testing::Test {
protected:
    void Open(const char* name, const BundleFiles& files)
    {
        dir = MakeScratchDir(name);
        // An empty list is swapped for a one-page bundle, so tests that build from markup need no
        // files. A failed ASSERT leaves only this helper, not the calling test.
        ASSERT_TRUE(MakeFixtureBundle(files.empty() ? BundleFiles{{"start.htm", "x"}} : files, dir + "/app.zad"));
        context = CreateTestContext(640, 480);
        ctx = context.get();
        InstallBuiltinFonts(ctx);
        SelectFont(ctx, 3);
        InitScript(ctx);
        InstallNavigationHooks(ctx);
        ASSERT_EQ(OpenBundle(ctx, (dir + "/app.zad").c_str(), 200), 1);
        ResetPageControls(ctx);
    }
    void LogOn() { ctx->page.nav.loggedOn = 1; }

    // The page's text runs joined by "|".
    std::string Text()
    {
        std::string out;
        for (TextRun* r = ctx->page.firstRun; r; r = r->next) {
            if (!out.empty()) out += '|';
            out += r->text ? r->text : "";
        }
        return out;
    }
    // The page's control names joined by ",".
    std::string Names()
    {
        std::string out;
        for (Control* c = ctx->page.firstControl; c; c = c->next) {
            // Compares with the first control instead of testing out for emptiness, so nameless
            // controls still count: two of them give ",".
            if (c != ctx->page.firstControl) out += ',';
            out += c->Name;
        }
        return out;
    }
    // Everything the builder laid out: runs with positions, controls with geometry and values.
    std::string Snapshot()
    {
        std::string out;
        for (TextRun* r = ctx->page.firstRun; r; r = r->next)
            out += "run " + std::to_string(r->x) + "," + std::to_string(r->y) + " [" + (r->text ? r->text : "") + "]\n";
        for (Control* c = ctx->page.firstControl; c; c = c->next)
            out += "ctl " + std::to_string(c->type) + " " + c->Name + " " + std::to_string(c->X) + "," +
                   std::to_string(c->Y) + " " + std::to_string(c->W) + "x" + std::to_string(c->H) + " [" +
                   ControlValueText(ctx, c) + "]\n";
        out += "extent " + std::to_string(ctx->page.pageWidth) + "x" + std::to_string(ctx->page.pageHeight);
        return out;
    }
    Control* Named(const char* name) { return FindControl(ctx, name); }
    void SetValue(const char* name, const char* value)
    {
        Control* c = Named(name);
        ASSERT_NE(c, nullptr) << name;
        SetControlValueText(ctx, c, value);
    }
    void Focus(const char* name)
    {
        Control* c = Named(name);
        ASSERT_NE(c, nullptr) << name;
        ctx->page.focusControl = c;
    }

    std::string dir;
    TestContext context;
    // Borrowed from context, so it must be set again whenever context is replaced.
    AppContext* ctx = nullptr;
};
