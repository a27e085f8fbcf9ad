// The lookup list: the search as the user types (LIKE and index search), keys, presses, the choice
// filling the LUT field and its bound fields, values by key, script lookups and their builtins.
// The table holds keys and texts with "'", "~", "_" and "%".
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "data/database.h"
#include "forms/lookup_list.h"
#include "forms/message_box.h"
#include "forms/picker_fixture.h"
#include "forms/paint.h"
#include "forms/picker_builtins.h"
#include "interaction/dispatch.h"
#include "script/interpreter.h"
#include "script/variables.h"
#include "support/test_context.h"

namespace {

// These codes go to DispatchKey in the same argument as plain characters, so a typed string can
// carry them too: the "\x0e" in the backspace case below is code 14.
constexpr int kF2 = 2, kEnter = 13, kBackspace = 14, kEscape = 15, kDown = 24;

// LUTBIND ties city to cust and LUTSRCFIELD names the column that fills it, while next is bound to
// nothing. A length of 40 leaves room for the texts and keys used with this page, so none is
// shortened.
const char* const kPage =
    "<LUT NAME='cust' SHOWFIELD='name' IDFIELD='id' TABLENAME='customers' MAXLENGTH='40'>"
    "<TEXT NAME='city' LUTBIND='cust' LUTSRCFIELD='city'>"
    "<TEXT NAME='next'>";

// Each test gets its own database and reads results from the context, mostly from
// ctx->page.lookup. Those results stay readable after the list closes, which is why tests can
// check success once the overlay is gone.
class LookupTest : public PickerTest {
protected:
    void SetUp() override
    {
        PickerTest::SetUp();
        // The directory carries the running test's name, so rows and indexes added by one test do
        // not turn up in another's app.db.
        std::string dir = MakeScratchDir(std::string("lookup_") +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
        DbConnection* db = DbCreateConnection();
        ctx->data.databaseWorkspace = db;
        char error[256];
        ASSERT_EQ(0, DbConnect(db, (dir + "/app.db").c_str(), error, sizeof error)) << error;
        ctx->data.databaseConnection = 0;
        Exec("create table customers (id text, name text, city text)");
        // Insertion order matters, as unsorted lists are expected in it. A doubled quote stores
        // one quote. "50_50" and "50X50" differ just where a LIKE underscore would match both,
        // Derby has spaces to trim, and 123456 is a key long enough to squeeze its text.
        Exec("insert into customers values ('7', 'O''Brien', 'Cork'), ('8', 'Abbot', 'Bath'), "
             "('9', 'abbey road', 'London'), ('10', '50_50 Ltd', 'Leeds'), ('11', '50X50 Ltd', 'York'), "
             "('12', 'Tilde~Co', 'Ely'), ('O''K', 'Okay Corp', 'Oslo'), ('20', 'ABC Corp', '  Derby  '), "
             "('123456', 'Very Long Company Name', 'Hull'), ('13', '100% Pure', 'Rye')");
    }
    // A failed ASSERT leaves only this helper, not the calling test, so later failures in the same
    // test may stem from an earlier statement that did not run.
    void Exec(const char* sql)
    {
        char error[256];
        ASSERT_EQ(1, DbExecute(ctx->data.databaseWorkspace, 0, 0, sql, error, sizeof error)) << sql << error;
    }
    LookupState& Lut() { return ctx->page.lookup; }
    Control* Named(const char* name) { return FindControl(ctx.get(), name); }
    // Opens the list as a user would, with Enter on the focused field. The name must exist on the
    // built page, and the overlay must be closed beforehand so that Enter reaches the field.
    void OpenFor(const char* name)
    {
        ctx->page.focusControl = Named(name);
        DispatchKey(ctx.get(), kEnter, 0, 0);
        ASSERT_EQ(kOverlayLookup, ctx->interaction.overlayMode);
    }
    void Type(const std::string& text)
    {
        // The cast keeps bytes above 127 from turning into negative key codes where char is
        // signed.
        for (char ch : text) DispatchKey(ctx.get(), (unsigned char)ch, 0, 0);
    }
    // Joins the loaded texts with "|" so that one comparison checks both rows and order. An empty
    // list gives "".
    std::string Shown()
    {
        std::string out;
        for (const std::string& t : Lut().texts) out += (out.empty() ? "" : "|") + t;
        return out;
    }
    int Int(const char* name) { return (int)Number(name); }
};

TEST_F(LookupTest, TypingSearchesByPrefix)
{
    struct Case {
        const char* id;
        const char* typed;
        const char* search;
        const char* shown;
    };
    // Typed text is stored in upper case yet matches in any case. As a wildcard, "50_" would also
    // list "50X50 Ltd". A typed "%" is dropped, so the search stays empty and all ten rows remain.
    // In the backspace case "abz" loses its z and ends as "AB".
    const Case cases[] = {
        {"upper-cased-any-case", "ab", "AB", "Abbot|abbey road|ABC Corp"},
        {"quote", "o'", "O'", "O'Brien"},
        {"underscore-is-literal", "50_", "50_", "50_50 Ltd"},
        {"percent-refused", "%", "", "O'Brien|Abbot|abbey road|50_50 Ltd|50X50 Ltd|Tilde~Co|Okay Corp|ABC Corp|"
                                     "Very Long Company Name|100% Pure"},
        {"quote-cannot-widen", "x' or '1'='1", "X' OR '1'='1", ""},
        {"backspace", "abz\x0e", "AB", "Abbot|abbey road|ABC Corp"},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(kBuildDone, Build(kPage));
        OpenFor("cust");
        Type(c.typed);
        EXPECT_EQ(c.search, std::string(Lut().search)) << c.id;
        EXPECT_EQ(c.shown, Shown()) << c.id;
        EXPECT_EQ(kOverlayLookup, ctx->interaction.overlayMode) << c.id;
        // The list must be closed and the page reset before the next round, or its Enter would go
        // to the old list instead of opening a new one.
        DispatchKey(ctx.get(), kEscape, 0, 0);
        EXPECT_EQ(kOverlayNone, ctx->interaction.overlayMode) << c.id;
        Reset();
    }
}

TEST_F(LookupTest, ChoosingFillsTheFieldAndItsBoundFields)
{
    ASSERT_EQ(kBuildDone, Build(kPage));
    OpenFor("cust");
    Type("ab");
    // Typing "ab" leaves the first match selected, so two steps down go from Abbot past abbey road
    // to ABC Corp.
    DispatchKey(ctx.get(), kDown, 0, 0);
    DispatchKey(ctx.get(), kDown, 0, 0);
    DispatchKey(ctx.get(), kEnter, 0, 0);
    EXPECT_EQ(kOverlayNone, ctx->interaction.overlayMode);
    // A LUT value holds the shown text, a tilde and the key. ControlValueText gives back only the
    // key, here "20".
    EXPECT_STREQ("ABC Corp~20", Named("cust")->Value);
    EXPECT_STREQ("20", ControlValueText(ctx.get(), Named("cust")));
    EXPECT_STREQ("Derby", Named("city")->Value);  // trimmed
    EXPECT_EQ(Named("city"), ctx->page.focusControl);  // the focus moves on
    EXPECT_EQ(1, Lut().success);
    EXPECT_STREQ("AB", ((LookupExt*)Named("cust")->ext)->LutSearchStr);

    // The saved search text starts the next opening; Enter with nothing selected empties the
    // field and its bound fields.
    OpenFor("cust");
    EXPECT_STREQ("AB", Lut().search);
    // F2 confirms without taking a row. For a field this still counts as success 1, whereas the
    // script lookups below report 2 for the same key.
    DispatchKey(ctx.get(), kF2, 0, 0);
    EXPECT_STREQ("", Named("cust")->Value);
    EXPECT_STREQ("", Named("city")->Value);
    EXPECT_EQ(1, Lut().success);
}

TEST_F(LookupTest, PressesSelectThenChoose)
{
    ASSERT_EQ(kBuildDone, Build(kPage));
    OpenFor("cust");
    Type("o");
    ASSERT_EQ("O'Brien|Okay Corp", Shown());
    int lh = ctx->graphics.fontHeight;
    // Three text lines lie above the first row; one more line skips that row and 2 pixels land
    // inside the second. With a 16-pixel font this is y + 66.
    int rowY = Lut().y + 3 * lh + lh + 2;  // second row
    DispatchPointerDown(ctx.get(), Lut().x + 20, rowY);
    EXPECT_EQ(1, Lut().selected);
    EXPECT_EQ(kOverlayLookup, ctx->interaction.overlayMode);
    // The same spot again: the first press only selected the row, and a press on the selected row
    // chooses it.
    DispatchPointerDown(ctx.get(), Lut().x + 20, rowY);
    EXPECT_EQ(kOverlayNone, ctx->interaction.overlayMode);
    EXPECT_STREQ("Okay Corp~O'K", Named("cust")->Value);
    EXPECT_STREQ("Oslo", Named("city")->Value);

    // Cancel leaves the value alone.
    OpenFor("cust");
    // Button 1 is Cancel, pressed 3 pixels inside its corner.
    DispatchPointerDown(ctx.get(), Lut().buttonX[1] + 3, Lut().buttonY + 3);
    EXPECT_EQ(kOverlayNone, ctx->interaction.overlayMode);
    EXPECT_EQ(0, Lut().success);
    EXPECT_STREQ("Okay Corp~O'K", Named("cust")->Value);
}

TEST_F(LookupTest, ValueByKeyKeepsTheKeyWhole)
{
    struct Case {
        const char* id;
        const char* page;
        const char* key;
        int found;
        const char* value;
    };
    // The tilde separates text from key, so it is taken out of the text: "Tilde~Co" becomes
    // "TildeCo". An unknown key stands in as its own text. With a limit of 12 the key stays whole
    // and the text gives way: "Very~123456" has 11 characters.
    const Case cases[] = {
        {"found", kPage, "7", 1, "O'Brien~7"},
        {"quoted-key", kPage, "O'K", 1, "Okay Corp~O'K"},
        {"missing-keeps-key", kPage, "77' or '1'='1", 0, "77' or '1'='1~77' or '1'='1"},
        {"tilde-leaves-the-text", kPage, "12", 1, "TildeCo~12"},
        {"text-shortened", "<LUT NAME='cust' SHOWFIELD='name' IDFIELD='id' TABLENAME='customers' MAXLENGTH='12'>", "123456", 1,
         "Very~123456"},
        {"unconfigured", "<LUT NAME='cust' MAXLENGTH='40'>", "5", 0, "5~5"},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(kBuildDone, Build(c.page));
        Control* lut = Named("cust");
        EXPECT_EQ(c.found, LutSetValueById(ctx.get(), lut, c.key)) << c.id;
        EXPECT_STREQ(c.value, lut->Value) << c.id;
        // Whether or not a row was found, the key read back must equal the key given.
        EXPECT_STREQ(c.key, ControlValueText(ctx.get(), lut)) << c.id;
        Reset();
    }
    // A query text sets a LUT by its key.
    ASSERT_EQ(kBuildDone, Build(kPage));
    SetFormData(ctx.get(), "?cust=7&city=x");
    EXPECT_STREQ("O'Brien~7", Named("cust")->Value);
}

TEST_F(LookupTest, ListSettingsAndRows)
{
    // Forty matching rows are more than the 30 expected, so the count checked below comes from the
    // loading limit and not from running out of rows.
    for (int i = 0; i < 40; i++) {
        std::string sql = "insert into customers values ('r" + std::to_string(i) + "', 'Row " + std::to_string(i) +
                          "', 'x')";
        Exec(sql.c_str());
    }
    // Fewer than 30 rows asked for: 30 are loaded.
    ASSERT_EQ(kBuildDone, Build("<LUT NAME='cust' SHOWFIELD='name' IDFIELD='id' TABLENAME='customers' MAXROWS='5'>"));
    OpenFor("cust");
    Type("row");
    EXPECT_EQ(30u, Lut().texts.size());
    DispatchKey(ctx.get(), kEscape, 0, 0);
    Reset();

    // A list too short for its lines still shows one row and moves through it.
    ASSERT_EQ(kBuildDone, Build("<LUT NAME='cust' SHOWFIELD='name' IDFIELD='id' TABLENAME='customers' LUTH='20'>"));
    OpenFor("cust");
    // With one visible row the selection cannot move down, so the list scrolls instead. The chosen
    // row is top + selected, 5 + 0, the sixth inserted: Tilde~Co.
    for (int i = 0; i < 5; i++) DispatchKey(ctx.get(), kDown, 0, 0);
    EXPECT_EQ(0, Lut().selected);
    EXPECT_EQ(5, Lut().top);
    DispatchKey(ctx.get(), kEnter, 0, 0);
    EXPECT_STREQ("TildeCo~12", Named("cust")->Value);
    Reset();

    // A script lookup in between does not leave its settings to the field's list.
    ASSERT_EQ(kBuildDone, Build(kPage));
    // The queued Escape closes the script's list. Its caption, its width of 100 and its query must
    // then be gone when the field opens its own list.
    ASSERT_EQ(RunCompleted, Run("r = db_showlut(\"select city, id from customers\", \"Town:\", 5, 5, 100, 100)", {kEscape}));
    OpenFor("cust");
    EXPECT_EQ("customers", Lut().table);
    EXPECT_EQ("", Lut().caption);
    EXPECT_EQ(640, Lut().w);
    EXPECT_EQ(0, Lut().scriptMode);
    EXPECT_EQ("O'Brien", Lut().texts.at(0));
}

TEST_F(LookupTest, AScriptsWorkspaceIsLeftAlone)
{
    DbConnection* db = ctx->data.databaseWorkspace;
    char error[256];
    // The script's record set is left open on its first row while the field searches and chooses.
    // If the lookup used or closed set 9, the next fetch would not give key 8.
    ASSERT_EQ(9, RecSetOpen(db, 0, 9, "select id from customers order by rowid", error, sizeof error));
    ASSERT_EQ(1, RecSetFetch(db, 9));
    EXPECT_STREQ("7", RecSetFieldValue(db, 9, 0));
    ASSERT_EQ(kBuildDone, Build(kPage));
    OpenFor("cust");
    Type("a");
    DispatchKey(ctx.get(), kEnter, 0, 0);
    EXPECT_STREQ("Abbot~8", Named("cust")->Value);
    EXPECT_EQ(1, RecSetIsOpen(db, 9));
    ASSERT_EQ(1, RecSetFetch(db, 9));
    EXPECT_STREQ("8", RecSetFieldValue(db, 9, 0));
    RecSetClose(db, 9);
}

TEST_F(LookupTest, IndexSearch)
{
    Exec("create index byname on customers (name)");
    ASSERT_EQ(kBuildDone, Build("<LUT NAME='cust' SHOWFIELD='name' IDFIELD='id' TABLENAME='customers' IDXNAME='byname'>"
                       "<TEXT NAME='city' LUTBIND='cust' LUTSRCFIELD='city'>"));
    OpenFor("cust");
    Type("ab");
    EXPECT_EQ(1, Lut().indexMode);
    EXPECT_EQ("ABC Corp", Shown());  // the index compares bytes: the typed text is upper case
    DispatchKey(ctx.get(), kEnter, 0, 0);
    EXPECT_STREQ("ABC Corp~20", Named("cust")->Value);
    EXPECT_STREQ("Derby", Named("city")->Value);

    // The IDX form lists key field, table, index and shown field, so lutselname$ returns the city
    // and not the indexed name. "O'Brien" sorts before "Okay Corp" in the index, which makes Enter
    // take key 7.
    ASSERT_EQ(RunCompleted, Run("setlutstr(\"\")\nr = db_showlut(\"IDX:id,customers,byname,city\")\nk$ = lutselected$()\n"
                                "n$ = lutselname$()",
                                {'O', kEnter}));
    EXPECT_EQ(1, Int("r"));
    EXPECT_EQ("7", Text("k$"));
    EXPECT_EQ("Cork", Text("n$"));
}

TEST_F(LookupTest, ScriptLookups)
{
    struct Case {
        const char* id;
        const char* script;
        std::deque<int> keys;
        int success;
        const char* key;
        const char* name;
        const char* search;
    };
    // The search text replaces the "?" inside quotes or bare. For "T" the first name in byte order
    // is Tilde~Co, whose tilde is kept here, unlike in a field's value. Text from setlutstr keeps
    // its case, so "okay" comes back in lower case. The one-column and failing queries return 0
    // without needing a key.
    const Case cases[] = {
        {"chosen", "r = db_showlut(\"select id, name from customers where name like '?%'\", \"Who:\")",
         {'o', '\'', kEnter}, 1, "7", "O'Brien", "O'"},
        {"bare-placeholder", "r = db_showlut(\"select id, name from customers where name >= ? order by name\")",
         {'t', kEnter}, 1, "12", "Tilde~Co", "T"},
        {"confirmed-without-row", "r = db_showlut(\"select id, name from customers\")", {kF2}, 2, "", "", ""},
        {"cancelled", "r = db_showlut(\"select id, name from customers\")", {kEscape}, 0, "", "", ""},
        {"one-column", "r = db_showlut(\"select id from customers\")", {}, 0, "", "", ""},
        {"bad-query", "r = db_showlut(\"select nothing from nowhere\")", {}, 0, "", "", ""},
        {"preset-search", "setlutstr(\"okay\")\nr = db_showlut(\"select id, name from customers where name like '?%'\")",
         {kEnter}, 1, "O'K", "Okay Corp", "okay"},
    };
    for (const Case& c : cases) {
        // The search text outlasts a lookup, so it is emptied before each script; the preset case
        // then sets its own.
        std::string script = "setlutstr(\"\")\n" + std::string(c.script) + "\ns = lutsuccess()\nk$ = lutselected$()\nn$ = lutselname$()\ng$ = getlutstr$()";
        ASSERT_EQ(RunCompleted, Run(script, c.keys)) << c.id << ctx->script.shownError;
        EXPECT_EQ(c.success, Int("r")) << c.id;
        EXPECT_EQ(c.success, Int("s")) << c.id;
        EXPECT_EQ(c.key, Text("k$")) << c.id;
        EXPECT_EQ(c.name, Text("n$")) << c.id;
        EXPECT_EQ(c.search, Text("g$")) << c.id;
        EXPECT_EQ(kOverlayNone, ctx->interaction.overlayMode) << c.id;
        // Clears the flag for whatever box a case left open, so that it does not carry over into
        // the next one.
        ctx->interaction.messageBoxOpen = 0;
    }
    // A lookup while one is open is refused.
    ctx->interaction.overlayMode = kOverlayLookup;
    EXPECT_NE(RunCompleted, Run("r = db_showlut(\"select id, name from customers\")"));
    EXPECT_EQ(97, ctx->script.scriptError);
    ctx->interaction.overlayMode = kOverlayNone;
}

TEST_F(LookupTest, LooksAsDrawn)
{
    // The list is placed at 20, 20 with size 300 x 200, the same rectangle that is compared, so
    // the page around it does not affect the result. One step down puts the selection on the
    // second match.
    ASSERT_EQ(kBuildDone, Build("<LUT NAME='cust' SHOWFIELD='name' IDFIELD='id' TABLENAME='customers' LUTX='20' LUTY='20' LUTW='300' "
                       "LUTH='200' LABEL='Customer:'>"));
    OpenFor("cust");
    Type("a");
    DispatchKey(ctx.get(), kDown, 0, 0);
    EXPECT_EQ("", CompareWithReference(ctx.get(), "forms/ref/lookup_list.png", 20, 20, 300, 200));
}

}  // namespace
