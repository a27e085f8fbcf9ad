// The form builder: layout of runs and controls, page extent, partial builds, focus, titles,
// script pages and the guarded build.
#include <cstring>

#include "forms/control_events.h"
#include "page_fixture.h"
#include "base/text_utils.h"
#include "script/script_errors.h"
#include "script/script_hooks.h"

namespace {

struct RunBox {
    std::string text;
    int x, y;
};
// The expected place and size of a control. Tags that take no room on the page, such as FONT and
// TITLE, are expected at (-1, -1) with size 0.
struct ControlBox {
    int type;
    int x, y, w, h;
};
struct LayoutCase {
    const char* id;
    std::string page;
    std::vector<RunBox> runs;
    std::vector<ControlBox> controls;
};

class Builder : public PageTest {};

// Fixed font height 14: a line is 18 pixels; text advances by the measured width.
TEST_F(Builder, LayoutOfSmallPages)
{
    // Text positions are computed from measured widths, so the cases hold for whatever glyph
    // widths the font has; heights are written as plain numbers.
    const int w6 = Width("Hello ");
    const int sp = Width(" ");
    const int dateWidth = Width("99/99/9999") + 10;
    // A line is as high as its tallest item plus 4: after a button of height 40 the next line is
    // at 44, and one line of 14 + 4 further at 62 (lay-11). Text goes on where the control before
    // it ends, so with X 200 and a width of 100 "after" starts at 300. A "<" that opens no known
    // tag becomes a space and the rest stays text. A tag cut off by the end of the page still
    // makes its control (lay-9).
    const LayoutCase cases[] = {
        {"lay-1", "Hello <TEXT NAME='a' W='50' />world",
         {{"Hello ", 0, 0}, {" world", w6 + 50, 0}}, {{kTypeText, w6, 0, 50, 14}}},
        {"lay-2", "<BUTTON H='40'>\nline2", {{" ", 100, 0}, {"line2", 0, 44}}, {{kTypeButton, 0, 0, 100, 40}}},
        {"lay-3", "<TEXT X='200' Y='10' />after", {{" after", 300, 10}}, {{kTypeText, 200, 10, 100, 14}}},
        {"lay-4", "a < b", {{"a   b", 0, 0}}, {}},
        {"lay-5", "<B>bold</B>", {{" B>bold /B>", 0, 0}}, {}},
        {"lay-6", "<!-- note -->", {{" !-- note -->", 0, 0}}, {}},
        {"lay-7", "<FONT FG='63488'>red", {{"red", 0, 0}}, {{kTypeFontTag, -1, -1, 0, 0}}},
        {"lay-8", "<F>abc>def", {{"def", 0, 0}}, {{kTypeFontTag, -1, -1, 0, 0}}},
        {"lay-9", "x<TEXT NAME='a'", {{"x", 0, 0}}, {{kTypeText, Width("x"), 0, 100, 14}}},
        {"lay-10", "<TEXT NAME='a'> more NAME='b'", {{"  more NAME='b'", 100, 0}}, {{kTypeText, 0, 0, 100, 14}}},
        {"lay-11", "<BUTTON H='40'>\n\nx", {{" ", 100, 0}, {"x", 0, 62}}, {{kTypeButton, 0, 0, 100, 40}}},
        {"lay-12", "<HR>x", {{"x", 640, 0}}, {{kTypeRule, 0, 0, 640, 14}}},
        {"lay-13", "<MULTILINE><MULTILINE H='50'>", {{" ", 100, 0}, {" ", 200 + sp, 0}},
         {{kTypeText, 0, 0, 100, 70}, {kTypeText, 100 + sp, 0, 100, 42}}},
        {"lay-14", "<DATE>", {{" ", dateWidth, 0}}, {{kTypeText, 0, 0, dateWidth, 14}}},
        {"lay-15", "<SIGNATURE>", {{" ", 56, 0}}, {{kTypeText, 0, 0, 56, 48}}},
        {"lay-16", "<IMAGE SRC='a.bin'>t", {{"t", 0, 0}}, {{kTypeImage, 0, 0, 0, 0}}},
        {"lay-17", "line1\r\n\tline2", {{"line1\r", 0, 0}, {"\tline2", 0, 18}}, {}},
        {"lay-18", "<LABEL VALUE='x'>y", {{"y", 100, 0}}, {{kTypeLabel, 0, 0, 100, 14}}},
        {"lay-19", "<TITLE VALUE='T'>y", {{"y", 0, 0}}, {{kTypeTitle, -1, -1, 0, 0}}},
        {"lay-20", "<TEXT Y='30'>\nz", {{" ", 100, 30}, {"z", 0, 48}}, {{kTypeText, 0, 30, 100, 14}}},
    };
    for (const LayoutCase& c : cases) {
        Reset();
        ASSERT_EQ(Build(c.page), kBuildDone) << c.id;
        std::vector<TextRun*> runs = Runs();
        // ASSERT, because the loop below indexes both lists by the same number.
        ASSERT_EQ(runs.size(), c.runs.size()) << c.id;
        for (size_t i = 0; i < runs.size(); i++) {
            EXPECT_EQ(std::string(runs[i]->text, runs[i]->length), c.runs[i].text) << c.id << " run " << i;
            EXPECT_EQ(runs[i]->x, c.runs[i].x) << c.id << " run " << i;
            EXPECT_EQ(runs[i]->y, c.runs[i].y) << c.id << " run " << i;
        }
        ASSERT_EQ(Count(), (int)c.controls.size()) << c.id;
        for (size_t i = 0; i < c.controls.size(); i++) {
            Control* k = Nth((int)i);
            EXPECT_EQ(k->type, c.controls[i].type) << c.id << " control " << i;
            EXPECT_EQ(k->X, c.controls[i].x) << c.id << " control " << i;
            EXPECT_EQ(k->Y, c.controls[i].y) << c.id << " control " << i;
            EXPECT_EQ(k->W, c.controls[i].w) << c.id << " control " << i;
            EXPECT_EQ(k->H, c.controls[i].h) << c.id << " control " << i;
        }
    }
}

TEST_F(Builder, SameControlWhateverTheLetterCaseOfTagAndAttributes)
{
    // The first two tags differ in letter case and in the space before the slash, and must give
    // equal controls. TEXTAREA makes a control of the same type.
    ASSERT_EQ(Build("<TEXT NAME='a' VALUE='x' /><text name='a' value='x'/><TEXTAREA NAME='n'>"), kBuildDone);
    for (int i = 0; i < 2; i++) {
        EXPECT_EQ(Nth(i)->type, kTypeText);
        EXPECT_EQ(Nth(i)->subtype, kFieldPlain);
        EXPECT_STREQ(Nth(i)->Name, "a");
        EXPECT_STREQ(Nth(i)->Value, "x");
    }
    EXPECT_EQ(Nth(2)->type, kTypeText);
    EXPECT_STREQ(Nth(2)->Name, "n");
}

TEST_F(Builder, TextAttributesComeFromTheLastFontTag)
{
    // The FONT tag acts from its place onward: "a" keeps the defaults, and "b" and "c" take the
    // new values, across the line break too.
    ASSERT_EQ(Build("a<FONT STYLE='8' FONT='4' FG='63488' BG='31' BRDR='2016'>b\nc"), kBuildDone);
    std::vector<TextRun*> runs = Runs();
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_EQ(runs[0]->FG, 0);
    for (int i = 1; i < 3; i++) {
        EXPECT_EQ(runs[i]->Style, 8);
        EXPECT_EQ(runs[i]->Font, 4);
        EXPECT_EQ(runs[i]->FG, 63488);
        EXPECT_EQ(runs[i]->BG, 31);
        EXPECT_EQ(runs[i]->Brdr, 2016);
    }
    EXPECT_EQ(runs[1]->x, Width("a"));
}

TEST_F(Builder, LongTextIsCutIntoRunsWithoutSplittingCharacters)
{
    // A run is closed at 1020 bytes, or a little later if that would split a character. In cut-3 a
    // two-byte character starts at byte 1019, so the run takes it whole and has 1021 bytes. The
    // extension ends after 8 bytes, which keeps stray continuation bytes from growing a run
    // without limit: 1028 + 1028 + 944 = 3000.
    struct Case {
        const char* id;
        std::string page;
        std::vector<int> lengths;
    } cases[] = {
        {"cut-1", std::string(1500, 'a'), {1020, 480}},
        {"cut-2", std::string(1020, 'a'), {1020}},
        {"cut-3", std::string(1019, 'a') + "\xc3\xa9" + "b", {1021, 1}},
        {"cut-4", std::string(1019, 'a') + "\xe2\x82\xac", {1022}},
        {"cut-5", std::string(3000, '\x80'), {1028, 1028, 944}},  // stray continuation bytes
    };
    for (const auto& c : cases) {
        Reset();
        ASSERT_EQ(Build(c.page), kBuildDone) << c.id;
        std::vector<TextRun*> runs = Runs();
        ASSERT_EQ(runs.size(), c.lengths.size()) << c.id;
        for (size_t i = 0; i < runs.size(); i++) {
            EXPECT_EQ(runs[i]->length, c.lengths[i]) << c.id << " run " << i;
            EXPECT_EQ(runs[i]->y, 18 * (int)i) << c.id << " run " << i;
        }
    }
}

TEST_F(Builder, PageExtentFollowsRunsAndControls)
{
    // The build ends on a fresh line: two lines of 18 give layoutY 36, and the page height adds 14
    // to that. The width is the control's right edge, 300, plus 10.
    ASSERT_EQ(Build("abc\n<TEXT W='300'>"), kBuildDone);
    EXPECT_EQ(ctx->page.pageWidth, 310);
    EXPECT_EQ(ctx->page.pageHeight, 36 + 14);
    EXPECT_EQ(ctx->page.layoutX, 0);
    EXPECT_EQ(ctx->page.layoutY, 36);
}

TEST_F(Builder, ChunksOfAPageBuildLikeTheWholePage)
{
    const std::string whole = "Hello world<TEXT NAME='a'>\nsecond <CHECK NAME='c'> line\nend";
    ASSERT_EQ(Build(whole), kBuildDone);
    std::vector<std::tuple<std::string, int, int>> expected;
    for (TextRun* r : Runs()) expected.emplace_back(std::string(r->text, r->length), r->x, r->y);
    // Cuts 3 and 52 fall inside a word, 11 and 34 right before a tag, 27 at the start of a line.
    // The first piece is built with the partial flag, and a word split between the pieces must
    // still come out as one run at its old place, since the lists are compared whole.
    for (size_t cut : {3u, 11u, 27u, 34u, 52u}) {
        Reset();
        // Chunks are cut before a tag or inside text, as page loading cuts them.
        ASSERT_EQ(Build(whole.substr(0, cut), nullptr, 1), kBuildDone) << cut;
        ASSERT_EQ(Build(whole.substr(cut)), kBuildDone) << cut;
        std::vector<std::tuple<std::string, int, int>> actual;
        for (TextRun* r : Runs()) actual.emplace_back(std::string(r->text, r->length), r->x, r->y);
        EXPECT_EQ(actual, expected) << "cut at " << cut;
        EXPECT_EQ(Count(), 2) << cut;
    }
}

TEST_F(Builder, InitialFocusGoesToTheFirstControlThatCanTakeIt)
{
    // Labels, rules, hidden controls, scripts and polygons are passed over, and an image counts
    // when it has a handler (focus-3). In focus-5 the frame comes last yet hides "a" first, so the
    // focus has to be chosen after modal frames have hidden their members.
    struct Case {
        const char* id;
        const char* page;
        const char* focused;  // null: none
    } cases[] = {
        {"focus-1", "<LABEL NAME='l'><HR NAME='h'>", nullptr},
        {"focus-2", "<LABEL NAME='l'><HIDDEN NAME='h'><TEXT NAME='t' HIDDEN='1'><CHECK NAME='c'>", "c"},
        {"focus-3", "<IMAGE NAME='i'><IMAGE NAME='j' HANDLER='onclick call x'><TEXT NAME='t'>", "j"},
        {"focus-4", "<GRID NAME='g'><POPUP NAME='p'><SPIN NAME='s'>", "g"},
        {"focus-5", "<TEXT NAME='a'><TEXT NAME='b'><FRAME NAME='f' OBJECTS='a' MODAL='1'>", "b"},
        {"focus-6", "<LBASIC VALUE='x=1'><POLY><SUBMIT NAME='go'>", "go"},
    };
    for (const auto& c : cases) {
        Reset();
        ASSERT_EQ(Build(c.page), kBuildDone) << c.id;
        Control* f = ctx->page.focusControl;
        if (!c.focused) {
            EXPECT_EQ(f, nullptr) << c.id;
            EXPECT_EQ(ctx->page.focusMarkOn, 0) << c.id;
        } else {
            ASSERT_NE(f, nullptr) << c.id;
            EXPECT_STREQ(f->Name, c.focused) << c.id;
            EXPECT_EQ(ctx->page.focusMarkOn, 1) << c.id;
        }
    }
}

TEST_F(Builder, ModalFrameStartsHiddenWithItsMembers)
{
    // The names "a,b" match three controls, among them "B" and the "b" behind the frame. "c" is
    // the one field left visible, so it gets the focus.
    ASSERT_EQ(Build("<TEXT NAME='a'><TEXT NAME='B'><TEXT NAME='c'><FRAME NAME='f' OBJECTS='a,b' MODAL='1'>"
                    "<TEXT NAME='b'>"),
              kBuildDone);
    EXPECT_EQ(FindControl(ctx.get(), "f")->Hidden, 1);
    EXPECT_EQ(Nth(0)->Hidden, 1);
    EXPECT_EQ(Nth(1)->Hidden, 1);  // names compare without regard to case
    EXPECT_EQ(Nth(2)->Hidden, 0);
    EXPECT_EQ(Nth(4)->Hidden, 1);  // members after the frame are reached at the end of the build
    EXPECT_STREQ(ctx->page.focusControl->Name, "c");
}

TEST_F(Builder, WindowTitleFromAddressOrTitleTag)
{
    // Without a TITLE tag the window title is made from the page address. An empty TITLE clears
    // the text but leaves titleSet at 0, so it does not count as a title set by the page.
    struct Case {
        const char* id;
        const char* page;
        const char* url;
        const char* title;
        int titleSet;
    } cases[] = {
        {"title-1", "x", "!orders.frm", "Lumo Version 3.6 [!orders.frm]", 0},
        {"title-2", "<TITLE VALUE='Orders'>x", "!orders.frm", "Orders", 1},
        {"title-3", "<TITLE VALUE=''>x", "!orders.frm", "", 0},
    };
    for (const auto& c : cases) {
        Reset();
        // titleSet has to be 0 here: with 1 an earlier title is kept, as the end of this test
        // shows.
        ctx->page.windowTitle[0] = 0;
        ctx->page.titleSet = 0;
        ASSERT_EQ(Build(c.page, c.url), kBuildDone) << c.id;
        EXPECT_STREQ(ctx->page.windowTitle, c.title) << c.id;
        EXPECT_EQ(ctx->page.titleSet, c.titleSet) << c.id;
        EXPECT_STREQ(ctx->page.currentPageUrl, c.url) << c.id;
    }
    // A title set by a page stays until a page changes it.
    Reset();
    ctx->page.titleSet = 1;
    CopyText(ctx->page.windowTitle, sizeof ctx->page.windowTitle, "Kept");
    ASSERT_EQ(Build("x", "!next.frm"), kBuildDone);
    EXPECT_STREQ(ctx->page.windowTitle, "Kept");
}

TEST(CompanionScript, NamesDerivedFromThePageAddress)
{
    // After "!" the rest is the name; after "?" one more character is skipped, so "?9mine.frm"
    // gives "mine". The name is cut at its first dot and gets ".bas": "a.b.c" becomes "a.bas",
    // while a name without a dot stays as it is. Other addresses, a bare "!" and null give no
    // name.
    struct Case {
        const char* id;
        const char* url;
        const char* name;  // null: none
    } cases[] = {
        {"comp-1", "?00", "home.bas"},        {"comp-2", "?0", "home.bas"},
        {"comp-3", "?L", "logon.bas"},        {"comp-4", "!mine.frm", "mine.bas"},
        {"comp-5", "?9mine.frm", "mine.bas"}, {"comp-6", "!noext", "noext"},
        {"comp-7", "!a.b.c", "a.bas"},        {"comp-8", "http://host/x.frm", nullptr},
        {"comp-9", "?A", nullptr},            {"comp-10", "!", nullptr},
        {"comp-11", nullptr, nullptr},
    };
    for (const auto& c : cases) {
        char name[120] = "unchanged";
        int found = CompanionScriptName(c.url, name, sizeof name);
        EXPECT_EQ(found, c.name != nullptr) << c.id;
        if (c.name) {
            EXPECT_STREQ(name, c.name) << c.id;
        }
    }
}

std::string Printed(AppContext* ctx) { return ctx->script.printBuffer ? ctx->script.printBuffer : ""; }

TEST_F(Builder, PageScriptRunsItsMainBodyThenFormLoad)
{
    // "end" closes the main body, after which Form_Load runs. A partial build runs no script
    // (run-3). Form_Load is skipped when the main body asks for another page (run-4) or ends with
    // an error (run-5), but just the error changes the build's result, to kBuildStopped.
    struct Case {
        const char* id;
        const char* page;
        int partial;
        int result;
        const char* printed;  // what the script printed, in order, one word per line
    } cases[] = {
        {"run-1", "<LBASIC VALUE='print \"main\"\nend\nsub Form_Load\nprint \"load\"\nend sub\n'><TEXT NAME='a'>", 0,
         kBuildDone, "main\nload\n"},
        {"run-2", "<LBASIC VALUE='print \"main\"\n'>", 0, kBuildDone, "main\n"},
        {"run-3", "<LBASIC VALUE='print \"main\"\n'>", 1, kBuildDone, ""},
        {"run-4", "<LBASIC VALUE='loadurl \"?00\"\nend\nsub Form_Load\nprint \"load\"\nend sub\n'>", 0, kBuildDone, ""},
        {"run-5", "<LBASIC VALUE='goto nowhere\nend\nsub Form_Load\nprint \"load\"\nend sub\n'><TEXT NAME='a'>", 0,
         kBuildStopped, ""},
        {"run-6", "<TEXT NAME='a'>", 0, kBuildDone, ""},
    };
    for (const auto& c : cases) {
        Reset();
        // Both have to be cleared for each case: printed text would add up, and a script error
        // left from run-5 would stop the next build.
        ClearScriptOutput(ctx.get());
        ClearScriptError(ctx.get());
        int result = Build(c.page, "!s.frm", c.partial);
        EXPECT_EQ(result, c.result) << c.id;
        std::string printed = Printed(ctx.get());
        std::string words;
        for (size_t i = 0; i < printed.size(); i++)
            if (printed[i] != '\r') words += printed[i];
        EXPECT_EQ(words, c.printed) << c.id;
        // A script error stops the page, but the page keeps its controls and is not marked failed.
        EXPECT_EQ(ctx->page.buildFailed, 0) << c.id;
        EXPECT_NE(ctx->page.firstControl, nullptr) << c.id;
    }
    ClearScriptError(ctx.get());
}

TEST_F(Builder, ControlEventsRunTheSubsOfThePageScript)
{
    // The button "ok" reaches its sub through the name ok_Click, and "b" through its HANDLER,
    // which also passes the argument 7. The leading "end" leaves the main body empty, so the subs
    // run through events alone.
    ASSERT_EQ(Build("<LBASIC VALUE='end\nsub ok_Click\nprint \"clicked\"\nend sub\nsub Save(n)\nprint n\nend sub\n"
                    "sub t_Focus\nprint \"focus\"\nend sub\n'>"
                    "<BUTTON NAME='ok'><BUTTON NAME='b' HANDLER='onclick call Save(7)'><TEXT NAME='t'><TEXT NAME='u'>",
                    "!e.frm"),
              kBuildDone);
    // Drops what the build may have printed, so that the checks below see the output of the
    // events.
    ClearScriptOutput(ctx.get());
    EXPECT_EQ(RaiseControlEvent(ctx.get(), FindControl(ctx.get(), "ok"), kEventClick), 1);
    EXPECT_EQ(RaiseControlEvent(ctx.get(), FindControl(ctx.get(), "b"), kEventClick), 1);
    EXPECT_EQ(RaiseControlEvent(ctx.get(), FindControl(ctx.get(), "u"), kEventClick), 0);  // no such sub
    ChangeFocus(ctx.get(), FindControl(ctx.get(), "t"));
    std::string printed = Printed(ctx.get());
    EXPECT_NE(printed.find("clicked"), std::string::npos) << printed;
    EXPECT_NE(printed.find("7"), std::string::npos) << printed;
    EXPECT_NE(printed.find("focus"), std::string::npos) << printed;
    EXPECT_EQ(ctx->page.focusControl, FindControl(ctx.get(), "t"));
}

TEST_F(Builder, StoppedBuildDoesNotMarkThePageFailed)
{
    // A requested quit and a pending script error each stop the build. The result says so, but
    // buildFailed stays 0, and once both are cleared the page builds again.
    ctx->runtime.quitRequested = 1;
    EXPECT_EQ(Build("<TEXT>"), kBuildStopped);
    EXPECT_EQ(ctx->page.buildFailed, 0);
    ctx->runtime.quitRequested = 0;
    ctx->script.scriptError = 5;
    EXPECT_EQ(Build("<TEXT>"), kBuildStopped);
    EXPECT_EQ(ctx->page.buildFailed, 0);
    ctx->script.scriptError = 0;
    EXPECT_EQ(Build("<TEXT>"), kBuildDone);
}

TEST_F(Builder, ControlsTopFirstIsReversePageOrder)
{
    // The array runs from the last control of the page to the first, so index 0 is the topmost one
    // and a control added later moves in front of the others.
    ASSERT_EQ(Build("<TEXT NAME='a'><CHECK NAME='b'>\n<LIST NAME='c'>"), kBuildDone);
    ASSERT_EQ(ctx->page.controlCount, 3);
    EXPECT_STREQ(ctx->page.controlsTopFirst[0]->Name, "c");
    EXPECT_STREQ(ctx->page.controlsTopFirst[2]->Name, "a");
    // Markup added to the page later extends the array.
    ASSERT_EQ(Build("<TEXT NAME='d'>", nullptr, 1), kBuildDone);
    ASSERT_EQ(ctx->page.controlCount, 4);
    EXPECT_STREQ(ctx->page.controlsTopFirst[0]->Name, "d");
}

TEST_F(Builder, NewControlsTakeTheirClassColours)
{
    // The items are set before the build because controls take their colours as they are made. The
    // BG, SelBG and Brdr expected for the TEXT control are defaults that no item here has changed.
    ctx->page.styleItems[0] = 0x1111;    // TEXT FG
    ctx->page.styleItems[151] = 0x2222;  // TEXT SelBrdr
    ctx->page.styleItems[178] = 0x3333;  // SLIDER BG
    ctx->page.styleItems[182] = 0x4444;  // SLIDER SelFG
    ASSERT_EQ(Build("<TEXT><SLIDER><POLY><HIDDEN><BUTTON><LIST>"), kBuildDone);
    EXPECT_EQ(Nth(0)->FG, 0x1111);
    EXPECT_EQ(Nth(0)->SelBrdr, 0x2222);
    EXPECT_EQ(Nth(0)->BG, 0xffff);
    EXPECT_EQ(Nth(0)->SelBG, 0xdefb);
    EXPECT_EQ(Nth(0)->Brdr, 0xad55);
    EXPECT_EQ(Nth(1)->BG, 0x3333);
    EXPECT_EQ(Nth(1)->SelFG, 0x4444);
    EXPECT_EQ(Nth(2)->BG, 0xffff);  // POLY defaults
    EXPECT_EQ(Nth(3)->BG, 0);       // HIDDEN: no class colours
    EXPECT_EQ(((ButtonExt*)Nth(4)->ext)->BtnLtCol, 0xffff);
    EXPECT_EQ(((ListExt*)Nth(5)->ext)->PopSelBG, 0x0014);
}

}  // namespace

#include <cstdlib>

#include "storage/bundle_builder.h"
#include "storage/bundle_store.h"

namespace {

// Reads a whole bundle file for the interpreter, as the bundle store's reader does at start-up.
int ReadFromBundle(AppContext* ctx, const char* name, char** data)
{
    // If the file cannot be opened, the result is -1 and *data is not touched.
    int handle = OpenBundleFile(ctx, name, kBundleOpenRead);
    if (handle < 0) return -1;
    // One byte more than the file size is allocated for a closing zero, which goes right behind
    // the bytes read; the returned length leaves it out. The buffer comes from malloc and passes
    // to the caller.
    int size = BundleFileSize(ctx, handle);
    *data = (char*)std::malloc((size_t)size + 1);
    int read = ReadBundleFile(ctx, handle, *data, size);
    (*data)[read] = 0;
    CloseBundleFile(ctx, handle);
    return read;
}

// Pages built here can load script files: a small bundle with three of them is opened, and the
// interpreter's read hook is pointed at it before a page is built.
class ScriptFiles : public PageTest {
protected:
    void SetUp() override
    {
        PageTest::SetUp();
        ctx->script.hooks.readBundleFile = ReadFromBundle;
        std::string dir = MakeScratchDir("forms_script_files");
        std::string path = dir + "/app.zad";
        std::string error;
        ASSERT_EQ(CreateEmptyBundle(path, 50, kBundleDefaultNameLength, error), 1) << error;
        ASSERT_EQ(OpenBundleForTool(ctx.get(), path, error), 1) << error;
        ASSERT_EQ(AddContents(ctx.get(), {{"mine.bas", "x = 1"}, {"other.lbx", "y = 2"}, {"lib.bas", "z = 3"}}, error), 1)
            << error;
    }
    void TearDown() override
    {
        // The bundle is closed first, while ctx is still there to be used.
        CloseBundle(ctx.get());
        PageTest::TearDown();
    }
};

TEST_F(ScriptFiles, PageWithoutScriptTagGetsItsCompanionScript)
{
    // For "!mine.frm" the file mine.bas is found. For "other" the bundle holds just other.lbx, so
    // the search has to go on to that extension. A script tag in the page wins over the companion:
    // script-4 gets lib.bas although mine.bas exists. The control's Value holds the file's text,
    // and fileName keeps the reference with its "!".
    struct Case {
        const char* id;
        const char* page;
        const char* url;
        const char* fileName;  // of the page's script control; null: no script
        const char* script;
        int result;
    } cases[] = {
        {"script-1", "<TEXT NAME='a'>", "!mine.frm", "!mine.bas", "x = 1", kBuildDone},
        {"script-2", "<TEXT NAME='a'>", "?9other.frm", "!other.lbx", "y = 2", kBuildDone},
        {"script-3", "<TEXT NAME='a'>", "!none.frm", nullptr, nullptr, kBuildDone},
        {"script-4", "<LBASIC VALUE='!lib.bas'>", "!mine.frm", "!lib.bas", "z = 3", kBuildDone},
        // A missing script file leaves its reference as the script (a "!" line is a label).
        {"script-5", "<LBASIC VALUE='!missing.bas'>", "!x.frm", "!missing.bas", "!missing.bas", kBuildDone},
    };
    for (const auto& c : cases) {
        Reset();
        ClearScriptError(ctx.get());
        ASSERT_EQ(Build(c.page, c.url), c.result) << c.id;
        Control* script = nullptr;
        for (Control* k = ctx->page.firstControl; k; k = k->next)
            if (k->type == kTypeScript) script = k;
        if (!c.fileName) {
            EXPECT_EQ(script, nullptr) << c.id;
            EXPECT_EQ(ctx->page.pageHasScript, 0) << c.id;
            continue;
        }
        ASSERT_NE(script, nullptr) << c.id;
        EXPECT_EQ(ctx->page.pageHasScript, 1) << c.id;
        EXPECT_STREQ(((ScriptExt*)script->ext)->fileName, c.fileName) << c.id;
        EXPECT_STREQ(script->Value, c.script) << c.id;
    }
}

TEST_F(ScriptFiles, CompanionScriptControlIsNamedLBasicWithoutColours)
{
    // The companion script is added behind the page's own controls, so it is lastControl. The six
    // colours are or'd together: the result is 0 just when each of them is 0.
    ASSERT_EQ(Build("<TEXT NAME='a'>", "!mine.frm"), kBuildDone);
    Control* script = ctx->page.lastControl;
    EXPECT_STREQ(script->Name, "LBasic");
    EXPECT_EQ(script->X, 0);
    EXPECT_EQ(script->Y, 0);
    EXPECT_EQ(script->FG | script->BG | script->Brdr | script->SelFG | script->SelBG | script->SelBrdr, 0);
}

}  // namespace

namespace {

class ExtremeLayout : public PageTest {};

// Positions and sizes at the ends of the 32-bit range are held to plus or minus 1,000,000, so the
// flow that adds them up stays exact: no sum wraps around.
TEST_F(ExtremeLayout, CoordinatesAtTheEndsOfTheRangeStayExact)
{
    // Without the limits, adding the default width of 100 to an X of 2147483647 would overflow an
    // int, and so would the sum of Y and H. The negative X and W test the lower end in the same
    // way.
    ASSERT_EQ(Build("<TEXT X='-2000000000' W='-2000000000'>a<TEXT X='2147483647' Y='2147483647' H='2147483647'>b\nc"),
              kBuildDone);
    std::vector<TextRun*> runs = Runs();
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_EQ(runs[0]->x, -2000000);         // X -1,000,000 plus W -1,000,000
    EXPECT_EQ(runs[1]->x, 1000000 + 100);    // X 1,000,000 plus the default W
    EXPECT_EQ(runs[2]->y, 1000000 + 1000000 + 4);  // Y plus the line of H + 4
    EXPECT_EQ(ctx->page.pageWidth, 1000000 + 100 + 21);
    // "c" is at 2,000,004; its line of 18 leads to 2,000,022, and the 14 added below the last line
    // give 2,000,036.
    EXPECT_EQ(ctx->page.pageHeight, 2000036);
}

}  // namespace
