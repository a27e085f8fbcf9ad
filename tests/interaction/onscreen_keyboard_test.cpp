// The on-screen keyboard: the layout parser, presses through the input dispatch into a text field,
// layout switches, showing and hiding with the form area, auto-show and the builtins. The layouts
// come from tests/interaction/keyboard_layouts (key texts) with pictures made here, put into a
// bundle by the bundle tool's code.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "data/database.h"
#include "forms/lookup_list.h"
#include "forms/picker_builtins.h"
#include "graphics/image.h"
#include "interaction/input_fixture.h"
#include "interaction/onscreen_keyboard.h"
#include "script/interpreter.h"
#include "script/script_errors.h"
#include "script/script_hooks.h"
#include "storage/bundle_store.h"
#include "support/bundle_fixture.h"
#include "support/test_context.h"

namespace {

// A picture of keys: grey, with a white box outlined in black for every key of the layout text.
std::string Picture(int w, int h, const std::string& layoutText)
{
    std::vector<uint16_t> pixels((size_t)w * h, 0xC618);
    KeyboardLayout layout;
    ParseKeyboardLayout(layoutText.data(), layoutText.size(), &layout);
    for (const KeyboardKey& k : layout.keys)
        for (int y = k.y; y <= k.y + k.h && y < h; y++)
            for (int x = k.x; x <= k.x + k.w && x < w; x++) {
                bool edge = y == k.y || y == k.y + k.h || x == k.x || x == k.x + k.w;
                pixels[(size_t)y * w + x] = edge ? 0x0000 : 0xFFFF;
            }
    std::vector<uint8_t> file;
    EncodeImageFile(kImageRaw, w, h, pixels.data(), 0, 0, &file);
    return std::string(file.begin(), file.end());
}

std::string Printed(AppContext* ctx)
{
    std::string words;  // without the spacing of print's columns
    for (const char* p = ctx->script.printBuffer ? ctx->script.printBuffer : ""; *p; p++)
        if (*p != '\r' && *p != ' ' && *p != '\t') words += *p;
    return words;
}

std::string Source(const std::string& name)
{
    std::ifstream in(SourcePath("tests/interaction/keyboard_layouts/" + name), std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
}

class KeyboardTest : public InputTest {
protected:
    void SetUp() override
    {
        InputTest::SetUp();
        std::string dir = MakeScratchDir(std::string("keyboard_") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::vector<std::pair<std::string, std::string>> files;
        for (auto [name, w, h] : {std::tuple{"KB_MAIN", 200, 60}, {"KB_NUM", 160, 40}, {"KB_TALL", 100, 500}}) {
            std::string text = Source(std::string(name) + ".xml");
            files.push_back({std::string(name) + ".xml", text});
            files.push_back({std::string(name) + ".bin", Picture(w, h, text)});
        }
        ASSERT_TRUE(MakeFixtureBundle(files, dir + "/kb.zad"));
        ASSERT_EQ(OpenBundle(ctx.get(), (dir + "/kb.zad").c_str(), 200), 1);
        ctx->interaction.menuEnabled = 1;  // F5
    }
    void TearDown() override
    {
        CloseBundle(ctx.get());
        InputTest::TearDown();
    }
    const OnScreenKeyboardState& Kb() { return ctx->interaction.keyboard; }
    // Presses and releases key k of the loaded layout (or at its centre moved by dx).
    int Tap(int k, int dx = 0)
    {
        const KeyboardKey& key = Kb().layout.keys[(size_t)k];
        int x = KeyboardPictureX(ctx.get()) + key.x + key.w / 2, y = KeyboardPictureY(ctx.get()) + key.y + key.h / 2;
        DispatchPointerDown(ctx.get(), x, y);
        return DispatchPointerUp(ctx.get(), x + dx, y);
    }
    void ShowField(int autoShow = 0)
    {
        Show("<TEXT NAME='t' X='10' Y='10' W='200'><LIST NAME='l' X='10' Y='40' W='80' VALUE='a'>", "t");
        ASSERT_EQ(KeyboardSwitch(ctx.get(), "KB_MAIN", autoShow), 1);
        KeyboardShow(ctx.get());
        PaintPage(ctx.get());
    }
};

TEST(KeyboardLayoutParser, Table)
{
    struct Case {
        const char* id;
        std::string text;
        int result;
        std::vector<std::vector<int>> codes;  // per key
        std::vector<std::string> layouts;     // per key ("" none); empty list: not checked
    } cases[] = {
        {"kb-1 two c items then an a item", "keycount='1' x='0' y='0' w='9' h='9' a='13' c='A' c='b'>", 1, {{'A', 'b', 13}}, {""}},
        {"kb-2 switch with either quote", "keycount=\"2\" x=\"0\" y=\"0\" w=\"5\" h=\"5\" a=\"13\" i=\"KB_NUM\"> x='1' y='1' w='1' h='1' i='K'>", 1,
         {{13}, {}}, {"KB_NUM", "K"}},
        {"kb-3 no key count", "x='0' y='0' w='9' h='9' c='a'>", 0, {}, {}},
        {"kb-4 count 0", "keycount='0' x='0' y='0' w='9' h='9' c='a'>", 0, {}, {}},
        {"kb-5 count above 1024", "keycount='1025' x='0' y='0' w='9' h='9' c='a'>", 0, {}, {}},
        {"kb-6 stops at a key without h", "keycount='3' x='0' y='0' w='9' h='9' c='a'> x='1' y='1' w='1' c='b'>", 1, {{'a'}}, {}},
        {"kb-7 stops at a key without its closing", "keycount='2' x='0' y='0' w='9' h='9' c='a'> x='1' y='1' w='1' h='1' c='b'", 1, {{'a'}}, {}},
        {"kb-8 code 0 is left out", "keycount='1' x='0' y='0' w='9' h='9' a='0' c='x'>", 1, {{'x'}}, {}},
        {"kb-9 a code beyond the count of keys is not read", "keycount='1' x='0' y='0' w='9' h='9' c='a'> x='1' y='1' w='1' h='1' c='b'>", 1, {{'a'}}, {}},
        {"kb-10 a long layout name is cut", "keycount='1' x='0' y='0' w='9' h='9' i='" + std::string(300, 'N') + "'>", 1, {{}},
         {std::string(kKeyboardMaxNameLength, 'N')}},
        {"kb-11 UTF-8 character", "keycount='1' x='0' y='0' w='9' h='9' c='\xC3\xA9'>", 1, {{0xE9}}, {}},
        {"kb-12 a name ending in c= is no item", "keycount='1' x='0' y='0' w='9' h='9' abc='q' c='z'>", 1, {{'z'}}, {}},
        {"kb-13 empty text", "", 0, {}, {}},
    };
    for (const Case& c : cases) {
        KeyboardLayout layout;
        EXPECT_EQ(ParseKeyboardLayout(c.text.data(), c.text.size(), &layout), c.result) << c.id;
        ASSERT_EQ(layout.keys.size(), c.codes.size()) << c.id;
        for (size_t k = 0; k < c.codes.size(); k++) {
            std::vector<int> got(layout.keys[k].codes.begin(), layout.keys[k].codes.end());
            EXPECT_EQ(got, c.codes[k]) << c.id << " key " << k;
            if (!c.layouts.empty()) {
                EXPECT_EQ(layout.keys[k].layout, c.layouts[k]) << c.id << " key " << k;
            }
        }
    }
    // At most 255 codes a key.
    std::string many = "keycount='1' x='0' y='0' w='9' h='9'";
    for (int k = 0; k < 300; k++) many += " c='x'";
    many += ">";
    KeyboardLayout layout;
    ASSERT_EQ(ParseKeyboardLayout(many.data(), many.size(), &layout), 1);
    EXPECT_EQ(layout.keys[0].codes.size(), (size_t)kKeyboardMaxCodes);
    // The geometry of a key.
    ASSERT_EQ(ParseKeyboardLayout(cases[0].text.data(), cases[0].text.size(), &layout), 1);
}

TEST_F(KeyboardTest, KeysTypeIntoTheFocusedField)
{
    struct Case {
        const char* id;
        std::vector<int> taps;  // key indexes
        std::string text;
    } cases[] = {
        {"type-1 one character", {0}, "q"},
        {"type-2 a key with A, b and Enter", {0, 1}, "qAb"},
        {"type-3 backspace", {0, 0, 2}, "q"},
        {"type-4 space", {0, 4, 0}, "q q"},
        {"type-5 a character beyond ASCII", {6}, "\xC3\xA9"},
    };
    for (const Case& c : cases) {
        ShowField();
        for (int k : c.taps) Tap(k);
        EXPECT_EQ(Text(Named("t")), c.text) << c.id;
        KeyboardFree(ctx.get());
    }
}

TEST_F(KeyboardTest, ReleaseElsewhereSendsNothing)
{
    ShowField();
    Tap(0, 300);  // released far right of the key
    Tap(0, 14);   // released on the next key
    EXPECT_EQ(Text(Named("t")), "");
    // A release without a press sends nothing either.
    DispatchPointerUp(ctx.get(), KeyboardPictureX(ctx.get()) + 5, KeyboardPictureY(ctx.get()) + 5);
    EXPECT_EQ(Text(Named("t")), "");
}

TEST_F(KeyboardTest, FormAreaAndPointerRouting)
{
    ShowField();
    EXPECT_EQ(ctx->runtime.screenHeight, 480 - 60);
    EXPECT_EQ(KeyboardPictureX(ctx.get()), (640 - 200) / 2);
    EXPECT_EQ(KeyboardPictureY(ctx.get()), 420);
    // Keys drawn below the form area, the page above it.
    EXPECT_EQ(CompareWithReference(ctx.get(), "interaction/ref/keyboard_shown.png", 0, 400, 640, 80), "");
    // A press on a key is highlighted in items 189 and 190.
    const KeyboardKey& key = Kb().layout.keys[1];
    int kx = KeyboardPictureX(ctx.get()) + key.x, ky = KeyboardPictureY(ctx.get()) + key.y;
    DispatchPointerDown(ctx.get(), kx + 5, ky + 5);
    EXPECT_EQ(Px(kx + 5, ky + 5), ctx->page.styleItems[189]);
    EXPECT_EQ(Px(kx, ky), ctx->page.styleItems[190]);
    EXPECT_EQ(CompareWithReference(ctx.get(), "interaction/ref/keyboard_pressed.png", 200, 410, 240, 70), "");
    DispatchPointerUp(ctx.get(), kx + 5, ky + 5);
    EXPECT_EQ(Px(kx + 5, ky + 5), 0xFFFF);  // the highlight is gone
    // Hidden: the form area is the whole window again and nothing goes to the keyboard.
    Key(5);  // F5
    EXPECT_EQ(ctx->interaction.keyboardVisible, 0);
    EXPECT_EQ(ctx->runtime.screenHeight, 480);
    Tap(0);
    EXPECT_EQ(Text(Named("t")), "Ab");
    Key(5);
    EXPECT_EQ(ctx->interaction.keyboardVisible, 1);
}

TEST_F(KeyboardTest, LayoutSwitches)
{
    ShowField();
    Tap(3);  // Enter, then KB_NUM
    EXPECT_EQ(Kb().layout.name, "KB_NUM");
    ctx->page.focusControl = Named("t");
    EXPECT_EQ(ctx->interaction.keyboardVisible, 1);
    EXPECT_EQ(ctx->runtime.screenHeight, 480 - 40);
    Tap(0);
    Tap(1);
    EXPECT_EQ(Text(Named("t")), "12");
    Tap(2);  // back to KB_MAIN
    EXPECT_EQ(Kb().layout.name, "KB_MAIN");
    // A switch to a layout that is not there keeps the keys the user has.
    Tap(5);
    EXPECT_EQ(Kb().layout.name, "KB_MAIN");
    EXPECT_EQ(ctx->interaction.keyboardVisible, 1);
    Tap(0);
    EXPECT_EQ(Text(Named("t")), "12zq");
}

TEST_F(KeyboardTest, LoadingRules)
{
    struct Case {
        const char* id;
        const char* name;
        int result;
    } cases[] = {
        {"load-1 a layout", "KB_MAIN", 1},
        {"load-2 missing files", "KB_NONE", 0},
        {"load-3 a picture taller than the window", "KB_TALL", 0},
        {"load-4 an empty name", "", 0},
        {"load-5 a name longer than any layout name", "KB_MAINKB_MAINKB_MAINKB_MAINKB_MAINKB_MAINKB_MAINKB_MAIN", 0},
    };
    for (const Case& c : cases) {
        KeyboardFree(ctx.get());
        EXPECT_EQ(KeyboardLoad(ctx.get(), c.name, 0), c.result) << c.id;
        EXPECT_EQ(Kb().loaded, c.result) << c.id;
        EXPECT_EQ(KeyboardShow(ctx.get()), c.result) << c.id;
        KeyboardHide(ctx.get());
    }
    // Loading while one is loaded does nothing.
    ASSERT_EQ(KeyboardLoad(ctx.get(), "KB_MAIN", 0), 1);
    EXPECT_EQ(KeyboardLoad(ctx.get(), "KB_NUM", 0), 0);
    EXPECT_EQ(Kb().layout.name, "KB_MAIN");
}

TEST_F(KeyboardTest, AutoShowOnTextFieldsOnly)
{
    struct Case {
        const char* id;
        int autoShow;
        const char* focus;
        int shown;
    } cases[] = {
        {"auto-1 a text field", 1, "t", 1},
        {"auto-2 a list", 1, "l", 0},
        {"auto-3 without auto-show", 0, "t", 0},
    };
    for (const Case& c : cases) {
        KeyboardFree(ctx.get());
        ctx->interaction.overlayMode = 0;  // a LIST pressed in the case before opened its drop-down
        Show("<LIST NAME='l' X='10' Y='40' W='80' VALUE='a'><TEXT NAME='t' X='10' Y='10' W='200'>");
        ASSERT_EQ(KeyboardSwitch(ctx.get(), "KB_MAIN", c.autoShow), 1);
        Click(20, c.focus[0] == 't' ? 15 : 45);
        EXPECT_EQ(Focus(), Named(c.focus)) << c.id;
        EXPECT_EQ(ctx->interaction.keyboardVisible, c.shown) << c.id;
    }
}

// A lookup list takes typed text as a text field does: opening it, from a LUT field or from a script,
// shows the keyboard when the layout auto-shows, and the list keeps to the form area above it.
TEST_F(KeyboardTest, LookupListOpensWithTheKeyboardAsTextEntryDoes)
{
    InstallPickers(ctx.get());
    InitScript(ctx.get());
    std::string dir = MakeScratchDir("keyboard_lookup");
    DbConnection* db = DbCreateConnection();
    ctx->data.databaseWorkspace = db;
    char error[256];
    ASSERT_EQ(0, DbConnect(db, (dir + "/app.db").c_str(), error, sizeof error)) << error;
    ctx->data.databaseConnection = 0;
    ASSERT_EQ(1, DbExecute(db, 0, 0, "create table t (id text, name text); insert into t values ('1', 'Ann')",
                           error, sizeof error)) << error;
    const int window = ctx->runtime.screenHeight, kPicture = 60;
    struct Case {
        const char* id;
        int autoShow;
        int script;  // 0: Enter on the LUT field, 1: a script's lookup as tall as the window
        int shown;
    } cases[] = {
        {"lut-auto", 1, 0, 1},
        {"lut-no-auto", 0, 0, 0},
        {"script-auto", 1, 1, 1},
        {"script-no-auto", 0, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        KeyboardFree(ctx.get());
        KeyboardHide(ctx.get());
        ctx->interaction.overlayMode = kOverlayNone;
        Show("<LUT NAME='who' X='10' Y='10' W='100' SHOWFIELD='name' IDFIELD='id' TABLENAME='t'>", "who");
        ASSERT_EQ(KeyboardSwitch(ctx.get(), "KB_MAIN", c.autoShow), 1);
        ASSERT_EQ(ctx->interaction.keyboardVisible, 0);
        if (c.script) {
            ASSERT_EQ(LutShowQuery(ctx.get(), "select id, name from t", "", 0, 0, 640, window, 1, 30, 1), 1);
        } else {
            Key(kEnter);
            ASSERT_EQ(ctx->interaction.overlayMode, kOverlayLookup);
        }
        EXPECT_EQ(ctx->interaction.keyboardVisible, c.shown);
        const LookupState& s = ctx->page.lookup;
        EXPECT_EQ(ctx->runtime.screenHeight, window - c.shown * kPicture);
        EXPECT_EQ(s.y + s.h, ctx->runtime.screenHeight);
        EXPECT_EQ(s.texts.size(), 1u);
    }
}

TEST_F(KeyboardTest, MainLayoutIsLoadedWithThePage)
{
    EXPECT_EQ(Kb().loaded, 0);
    Show("<TEXT NAME='t' X='10' Y='10' W='200'>", "t");
    EXPECT_EQ(Kb().layout.name, "KB_MAIN");
    EXPECT_EQ(ctx->interaction.keyboardVisible, 0);
    Key(5);
    EXPECT_EQ(ctx->interaction.keyboardVisible, 1);
    // The next page keeps it.
    Show("<TEXT NAME='u' X='10' Y='10' W='200'>", "u");
    EXPECT_EQ(Kb().layout.name, "KB_MAIN");
    EXPECT_EQ(ctx->interaction.keyboardVisible, 1);
    Tap(0);
    EXPECT_EQ(Text(Named("u")), "q");
}

TEST_F(KeyboardTest, BuiltinsAndAHandlerThatSwitchesLayouts)
{
    ClearScriptOutput(ctx.get());
    ClearScriptError(ctx.get());
    Reset();
    ASSERT_EQ(Build("<LBASIC VALUE='end\nsub t_Change\nr = loadkeyboard(\"KB_NUM\")\nend sub\n"
                    "sub Probe\nprint loadkeyboard(\"KB_NONE\"); keyboardstate(); showkeyboard(); showkeyboard(); "
                    "keyboardstate(); hidekeyboard(); hidekeyboard(); loadkeyboard(\"KB_MAIN\", 1)\nend sub\n'>"
                    "<TEXT NAME='t' X='10' Y='10' W='80'>",
                    "!kb.frm"),
              1);
    ctx->page.focusControl = Named("t");
    PaintPage(ctx.get());
    ASSERT_EQ(Kb().layout.name, "KB_MAIN");
    ClearScriptOutput(ctx.get());
    RunScript(ctx.get(), "Probe", RunHandler);
    EXPECT_EQ(ctx->script.scriptError, 0) << ctx->script.shownError;
    EXPECT_EQ(Printed(ctx.get()), "00101101\n");
    EXPECT_EQ(Kb().autoShow, 1);
    KeyboardShow(ctx.get());
    // The key's Change handler replaces the layout while the key's codes are being sent.
    Tap(1);
    EXPECT_EQ(Text(Named("t")), "Ab");
    EXPECT_EQ(Kb().layout.name, "KB_NUM");
}

}  // namespace
