// Page loading through the one load operation: the logon gate, bundle pages with query text,
// generated script pages, missing pages, unknown built-in addresses, the history ring with Back
// and back links, LIST menus and the print collection.
#include <cstring>

#include "forms/page_loader_fixture.h"
#include "forms/navigation.h"
#include "forms/sync_progress.h"
#include "data/http_client.h"

namespace {

const BundleFiles kPages = {
    {"config.ini", "?A?UID=ann&PWD=&USRID=1&IP=&Port=80&BP=&UP=&PI=&HN=&LOG=&"},
    {"orders.frm", "Orders <TEXT NAME='id' VALUE='7'>"},
    {"a.frm", "Page A <LINK NAME='next' VALUE='B' URL='!b.frm'>"},
    {"b.frm", "Page B <LINK NAME='back' VALUE='Back' URL='?H'>"},
    {"menu.frm", "<LIST NAME='go' ITEMS='!orders.frm,Orders,7,Plain'>"},
    {"report.bas", "x = 1\n"},
};

TEST_F(NavigationTest, GateShowsLogonOrConfigurationWhileNobodyIsLoggedOn)
{
    struct GateCase {
        const char* id;
        int withConfig;
        const char* address;
        const char* history;   // entry recorded by the gate
        const char* controls;  // controls of the page shown
    };
    const GateCase cases[] = {
        {"gate-1", 1, "!orders.frm", "?L", "UID,PWD,SUBMIT1"},
        {"gate-2", 1, "?0", "?L", "UID,PWD,SUBMIT1"},
        {"gate-3", 1, "http://127.0.0.1:1/x.htm", "?L", "UID,PWD,SUBMIT1"},
        {"gate-4", 0, "!orders.frm", "?A",
         "Label1,link1,Label2,UID,Label2,OLD,Label2,PWD,Label2,CON,Label2,USRID,Label2,IP,Label2,Port,Label2,BP,UP,LOG,"
         "Label2,PI,Label2,HN,s1"},
    };
    for (const GateCase& c : cases) {
        SCOPED_TRACE(c.id);
        BundleFiles files = kPages;
        if (!c.withConfig) files.erase(files.begin());
        Open(c.id, files);
        EXPECT_EQ(LoadPage(ctx, c.address), 1);
        EXPECT_STREQ(CurrentHistoryEntry(ctx), c.history);
        EXPECT_STREQ(ctx->page.currentPageUrl, c.history);
        EXPECT_EQ(Names(), c.controls);
        EXPECT_EQ(ctx->page.nav.localSubmit, 1);
        EXPECT_EQ(ctx->page.nav.loggedOn, 0);
    }
}

TEST_F(NavigationTest, AddressesOfALoggedOnUser)
{
    struct LoadCase {
        const char* id;
        const char* address;
        int result;
        const char* text;      // runs of the page shown
        const char* controls;
        const char* query;
    };
    const LoadCase cases[] = {
        {"load-1", "!orders.frm", 1, "Orders | ", "id", ""},
        {"load-2", "!orders.frm&id=7#top", 1, "Orders | ", "id", "&id=7"},
        {"load-3", "?9orders.frm&a=1&b=2", 1, "Orders | ", "id", "&a=1&b=2"},
        {"load-4", "!missing.frm", 1, "File Not Found missing.frm ", "", ""},
        {"load-5", "!bad/name.frm", 1, "File Not Found bad/name.frm ", "", ""},
        {"load-6", "?X", 1, "No Content", "", ""},
        {"load-7", "?L", 1, "No Content", "", ""},
        {"load-8", "?Zebra#frag", 1, "No Content", "", ""},
        {"load-9", "?9report.bas", 1, "", "lbasic", ""},
        {"load-10", "?00", 1, "     Welcome to Lumo |     | |     | ", ",", ""},
    };
    Open("load", kPages);
    for (const LoadCase& c : cases) {
        SCOPED_TRACE(c.id);
        LogOn();
        EXPECT_EQ(LoadPage(ctx, c.address), c.result);
        EXPECT_EQ(Text(), c.text);
        EXPECT_EQ(Names(), c.controls);
        EXPECT_STREQ(ctx->page.nav.pageQuery, c.query);
    }
    // "?" or "!" alone do nothing; synchronisation runs (here against a closed port, so the logon
    // reports it cannot connect) and the page stays.
    LogOn();
    ASSERT_EQ(LoadPage(ctx, "!orders.frm"), 1);
    EXPECT_EQ(LoadPage(ctx, "?"), 0);
    EXPECT_EQ(LoadPage(ctx, "!"), 0);
    InstallSyncHooks(ctx);
    HttpConfigure(ctx, "127.0.0.1", "", "", 0, 1);
    testing::internal::CaptureStdout();
    EXPECT_EQ(LoadPage(ctx, "?1"), 1);
    EXPECT_EQ(LoadPage(ctx, "?2"), 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "socket connect failed\nMessage: Unable to connect to server\n"
              "socket connect failed\nMessage: Unable to connect to server\n");
    EXPECT_EQ(Names(), "id");
}

TEST_F(NavigationTest, ScriptPageHoldsOnlyTheScript)
{
    Open("load_bas", kPages);
    LogOn();
    ASSERT_EQ(LoadPage(ctx, "?9report.bas"), 1);
    Control* c = ctx->page.firstControl;
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->type & 0xFF, kTypeScript);
    EXPECT_EQ(c->next, nullptr);
    EXPECT_STREQ(((ScriptExt*)c->ext)->fileName, "!report.bas");
}

TEST_F(NavigationTest, HomePageFromTheBundleOrGenerated)
{
    struct HomeCase { const char* id; BundleFiles extra; const char* text; const char* controls; };
    const HomeCase cases[] = {
        {"home-1", {}, "     Welcome to Lumo |     | |     | ", ","},
        {"home-2", {{"home.frm", "Mine <LINK NAME='l' URL='!a.frm'>"}}, "Mine | ", "l"},
        {"home-3", {{"home.txt", "Plain home"}}, "Plain home", ""},
    };
    for (const HomeCase& c : cases) {
        SCOPED_TRACE(c.id);
        BundleFiles files = kPages;
        files.insert(files.end(), c.extra.begin(), c.extra.end());
        Open(c.id, files);
        LogOn();
        ASSERT_EQ(LoadPage(ctx, "?0"), 1);
        EXPECT_EQ(Text(), c.text);
        EXPECT_EQ(Names(), c.controls) << Snapshot();
        EXPECT_STREQ(CurrentHistoryEntry(ctx), "?00");
    }
    // The generated links start a full synchronisation and open the configuration page.
    Open("home_links", kPages);
    LogOn();
    LoadPage(ctx, "?0");
    Control* sync = ctx->page.firstControl;
    ASSERT_TRUE(sync && sync->next);
    EXPECT_STREQ(((LinkExt*)sync->ext)->URL, "?2");
    EXPECT_STREQ(sync->Value, "Full Sync");
    EXPECT_STREQ(((LinkExt*)sync->next->ext)->URL, "?A");
    EXPECT_STREQ(sync->next->Value, "Configure");
}

TEST_F(NavigationTest, HistoryRingKeepsBackWorkingAcrossItsWrap)
{
    Open("history_wrap", kPages);
    LogOn();
    for (int i = 0; i < 35; i++) FollowLink(ctx, ("!p" + std::to_string(i) + ".frm").c_str());
    EXPECT_EQ(Text(), "File Not Found p34.frm ");
    EXPECT_EQ(ctx->page.nav.historyNext, 35 % kHistorySize);
    // Five steps back cross the end of the ring (p30 sits in entry 0, p29 in entry 29).
    for (int back = 1; back <= 5; back++) {
        SCOPED_TRACE(back);
        ASSERT_EQ(LoadPage(ctx, "?H"), 1);
        EXPECT_EQ(Text(), "File Not Found p" + std::to_string(34 - back) + ".frm ");
    }
    // "?I" goes two back.
    ASSERT_EQ(LoadPage(ctx, "?I"), 1);
    EXPECT_EQ(Text(), "File Not Found p27.frm ");
    // A new page overwrites the page that was left; Back returns to the page before it.
    FollowLink(ctx, "!a.frm");
    ASSERT_EQ(LoadPage(ctx, "?H"), 1);
    EXPECT_EQ(Text(), "File Not Found p27.frm ");
}

TEST_F(NavigationTest, BackLinkGoesBackLikeTheMenu)
{
    struct BackCase { const char* id; const char* how; const char* shown; const char* secondShown; };
    const BackCase cases[] = {
        {"back-1", "link", "Page A | ", "File Not Found first.frm "},
        {"back-2", "menu", "Page A | ", "File Not Found first.frm "},
    };
    for (const BackCase& c : cases) {
        SCOPED_TRACE(c.id);
        Open(c.id, kPages);
        LogOn();
        FollowLink(ctx, "!first.frm");
        FollowLink(ctx, "!a.frm");
        FollowLink(ctx, "!b.frm");
        auto back = [&] {
            if (std::strcmp(c.how, "link") == 0) {
                Control* link = FindControl(ctx, "back");
                if (link) return FollowLink(ctx, ((LinkExt*)link->ext)->URL);
                return FollowLink(ctx, "?H");
            }
            return LoadPage(ctx, "?H");
        };
        ASSERT_EQ(back(), 1);
        EXPECT_EQ(Text(), c.shown);
        ASSERT_EQ(back(), 1);
        EXPECT_EQ(Text(), c.secondShown);
    }
}

TEST_F(NavigationTest, BackNeverReturnsALoggedOnUserToTheLogonPage)
{
    Open("back_logon", kPages);
    ASSERT_EQ(LoadPage(ctx, "?0"), 1);  // the gate: logon page, history "?L"
    LogOn();
    ASSERT_EQ(LoadPage(ctx, "?0"), 1);
    EXPECT_STREQ(CurrentHistoryEntry(ctx), "?00");
    ASSERT_EQ(LoadPage(ctx, "?H"), 1);
    EXPECT_STREQ(ctx->page.currentPageUrl, "?00");
    EXPECT_EQ(Names(), ",");  // the generated home page's two links
}

TEST_F(NavigationTest, ListItemsActAsLinkMenu)
{
    Open("list_menu", kPages);
    LogOn();
    FollowLink(ctx, "!menu.frm");
    Control* list = Named("go");
    ASSERT_NE(list, nullptr);
    SetValue("go", "7");  // an ordinary value: nothing happens
    EXPECT_EQ(FollowListChoice(ctx, list), 0);
    EXPECT_EQ(Names(), "go");
    SetValue("go", "!orders.frm");
    EXPECT_EQ(FollowListChoice(ctx, list), 1);
    EXPECT_EQ(Names(), "id");
    EXPECT_STREQ(CurrentHistoryEntry(ctx), "!orders.frm");
}

TEST_F(NavigationTest, PrintCollectsMarkupAndBuildsItIntoThePage)
{
    Open("print", kPages);
    LogOn();
    FollowLink(ctx, "!orders.frm");
    Control* focus = ctx->page.focusControl;
    ASSERT_NE(focus, nullptr);
    EXPECT_EQ(AddMarkupToPage(ctx, "<TEXT NAME='p1'", -1, kPrintAppend), 1);
    EXPECT_EQ(Names(), "id");  // collected, not built yet
    EXPECT_EQ(AddMarkupToPage(ctx, ">\n", -1, kPrintBuild), 1);
    EXPECT_EQ(Names(), "id,p1");
    EXPECT_EQ(ctx->page.focusControl, focus);
    // A start after an unfinished collection is dropped; after a build it starts a new one.
    EXPECT_EQ(AddMarkupToPage(ctx, "<TEXT NAME='p2'>", -1, kPrintStart), 1);
    EXPECT_EQ(AddMarkupToPage(ctx, "<TEXT NAME='p3'>", -1, kPrintStart), 0);
    EXPECT_EQ(AddMarkupToPage(ctx, "\n", -1, kPrintBuild), 1);
    EXPECT_EQ(Names(), "id,p1,p2");
    // A text longer than the whole buffer is built in pieces and nothing is lost.
    std::string big;
    for (int i = 0; i < 3000; i++) big += "<TEXT NAME='q'>";
    big += "\n";
    EXPECT_EQ(AddMarkupToPage(ctx, big.c_str(), (int)big.size(), kPrintBuild), 1);
    int count = 0;
    for (Control* c = ctx->page.firstControl; c; c = c->next) count += std::strcmp(c->Name, "q") == 0;
    EXPECT_EQ(count, 3000);
}

}  // namespace

namespace {

TEST_F(NavigationTest, ScriptsNavigateThroughTheLoader)
{
    struct HookCase { const char* id; int loggedOn; const char* code; const char* names; int error; };
    const HookCase cases[] = {
        {"hook-1", 1, "loadurl \"!orders.frm\"\n", "id", 0},
        {"hook-2", 0, "loadurl \"!orders.frm\"\n", "start", 33},  // "Not Authenticated."
        {"hook-3", 1, "print \"<TEXT NAME='p'>\"\n", "start,p", 0},
    };
    for (const HookCase& c : cases) {
        SCOPED_TRACE(c.id);
        BundleFiles files = kPages;
        files.push_back({"start.frm", "<LINK NAME='start' URL='!a.frm'>"});
        Open(c.id, files);
        LogOn();
        ASSERT_EQ(FollowLink(ctx, "!start.frm"), 1);
        ctx->page.nav.loggedOn = c.loggedOn;
        RunScript(ctx, c.code, RunCode);
        EXPECT_EQ(Names(), c.names);
        EXPECT_EQ(ctx->script.scriptError, c.error);
    }
}

// After a page whose markup fails, its error display stays (later pieces and prints into it are
// refused) but Home, Back, the menu and links load pages again; the next page that builds clears
// the failed state.
TEST_F(NavigationTest, FailedPageDoesNotLockTheSession)
{
    BundleFiles files = kPages;
    files.push_back({"bad.frm", "Broken <TEXT NAME='x' VALUE>"});
    struct RecoverCase { const char* id; const char* address; const char* controls; };
    const RecoverCase cases[] = {
        {"fail-1", "?H", "next"},          // Back (the menu's Back loads "?H" too)
        {"fail-2", "?00", ","},            // Home, as the menu and the error page's link load it
        {"fail-3", "!orders.frm", "id"},   // a link
        {"fail-4", "?A", "Label1,link1,Label2,UID,Label2,OLD,Label2,PWD,Label2,CON,Label2,USRID,Label2,IP,Label2,Port,"
                         "Label2,BP,UP,LOG,Label2,PI,Label2,HN,s1"},
    };
    for (const RecoverCase& c : cases) {
        SCOPED_TRACE(c.id);
        Open(c.id, files);
        LogOn();
        ASSERT_EQ(FollowLink(ctx, "!a.frm"), 1);
        FollowLink(ctx, "!bad.frm");
        ASSERT_EQ(ctx->page.buildFailed, 1);
        EXPECT_NE(std::string(ctx->page.errorExcerpt).find("<TEXT"), std::string::npos);
        // The error display stays while nobody navigates: markup printed into it is refused.
        AddMarkupToPage(ctx, "<CHECK NAME='late'>", -1, kPrintBuild);
        EXPECT_EQ(ctx->page.buildFailed, 1);
        EXPECT_EQ(Names(), "");

        EXPECT_EQ(FollowLink(ctx, c.address), 1);
        EXPECT_EQ(ctx->page.buildFailed, 0);
        EXPECT_EQ(Names(), c.controls);
        EXPECT_EQ(FollowLink(ctx, "!orders.frm"), 1);   // and the session goes on
        EXPECT_EQ(Names(), "id");
    }
}

// Built-in and error pages show their own address in the window title, never the title an
// earlier page set with TITLE.
TEST_F(NavigationTest, BuiltinAndErrorPagesSetTheirOwnTitle)
{
    BundleFiles files = kPages;
    files.push_back({"titled.frm", "<TITLE VALUE='Orders Desk'>Orders"});
    files.push_back({"bad.frm", "Broken <TEXT NAME='x' VALUE>"});
    struct TitleCase { const char* id; const char* address; const char* title; };
    const TitleCase cases[] = {
        {"title-1", "?00", "Lumo Version 3.6 [?00]"},
        {"title-2", "?A", "Lumo Version 3.6 [?A]"},
        {"title-3", "?Q", "Lumo Version 3.6 [?Q]"},                       // "No Content"
        {"title-4", "!missing.frm", "Lumo Version 3.6 [!missing.frm]"},   // "File Not Found"
        {"title-5", "!bad.frm", "Lumo Version 3.6 [!bad.frm]"},           // "Tag Error Near"
        {"title-6", "!orders.frm", "Orders Desk"},   // an ordinary page keeps the title a page set
    };
    Open("titles", files);
    LogOn();
    for (const TitleCase& c : cases) {
        SCOPED_TRACE(c.id);
        ASSERT_EQ(FollowLink(ctx, "!titled.frm"), 1);
        ASSERT_STREQ(ctx->page.windowTitle, "Orders Desk");
        FollowLink(ctx, c.address);
        EXPECT_STREQ(ctx->page.windowTitle, c.title);
    }
    // The logon page of the gate too.
    ctx->page.nav.loggedOn = 0;
    ctx->page.titleSet = 1;
    LoadPage(ctx, "!orders.frm");
    EXPECT_STREQ(ctx->page.windowTitle, "Lumo Version 3.6 [?L]");
}

}  // namespace
