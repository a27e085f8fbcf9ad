// The data grid view: loading a query, its picture, keys and presses, the chosen row handed to
// scripts through db_showgrid, gridsuccess and gridselected$, the GRID control's way in, and the
// limits on titles, rows, results and columns.
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <string>

#include "data/app_database.h"
#include "data/database.h"
#include "forms/data_grid_view.h"
#include "forms/grid_builtins.h"
#include "forms/message_box.h"
#include "forms/page_loader_fixture.h"
#include "forms/paint.h"
#include "interaction/dispatch.h"
#include "script/builtins.h"
#include "script/variables.h"

namespace {

// The codes DispatchKey takes, in the program's own numbering: Escape is 15 here, not the ASCII
// 27.
constexpr int kEnter = 13, kEscape = 15, kPgDn = 17, kHome = 18, kEnd = 19, kUp = 23, kDown = 24,
              kShiftDown = 26, kShiftRight = 28;

// Global because the pump is a plain function that gets nothing but the context. SetUp empties it
// so that steps left by one test cannot run in the next.
std::deque<std::function<void(AppContext*)>> steps;  // what the scripted event source does, one per step

// Runs one queued step per call, and reports 0 when none is left and 1 otherwise. The step is
// copied and taken off the queue before it runs, because pop_front destroys the element and a step
// may itself touch the queue.
int StepPump(AppContext* ctx)
{
    if (steps.empty()) return 0;
    auto step = steps.front();
    steps.pop_front();
    step(ctx);
    return 1;
}

// Runs the grid on a real database file, with the user's input played from the steps queue while a
// script waits in db_showgrid.
class DataGridTest : public NavigationTest {
protected:
    void SetUp() override
    {
        // The folder is named after the running test, so each test has an app.db of its own and
        // finds no tables left by another.
        std::string folder = std::string("data_grid_") + ::testing::UnitTest::GetInstance()->current_test_info()->name();
        Open(folder.c_str(), {});
        // Makes db_showgrid and its companions known to scripts; without it the texts given to Run
        // could not call them.
        RegisterBuiltinFamily(ctx, &GridBuiltins);
        ASSERT_EQ(0, OpenAppDatabase(ctx, (dir + "/app.db").c_str()));
        steps.clear();
        SetModalPump(ctx, StepPump);
    }
    void TearDown() override
    {
        // Some tests end with the grid still open, so it is closed before the database goes. The
        // name is freed with std::free after the database is closed and then set to null, so it
        // cannot be freed twice.
        CloseDataGrid(ctx);
        CloseAppDatabase(ctx);
        std::free(ctx->data.databaseName);
        ctx->data.databaseName = nullptr;
    }
    // A failing ASSERT leaves only this helper, not the test that called it: the failure is
    // recorded and the test goes on.
    void Exec(const std::string& sql)
    {
        char error[200];
        ASSERT_EQ(1, DbExecute(ctx->data.databaseWorkspace, 0, 0, sql.c_str(), error, sizeof error)) << error;
    }
    // A table of n rows: id 0..n-1, name "item<id>", note.
    void Items(int n)
    {
        Exec("create table items (id integer, name text, note text)");
        // Puts all the inserts in one transaction instead of one for each row.
        Exec("begin");
        for (int i = 0; i < n; i++)
            Exec("insert into items values (" + std::to_string(i) + ", 'item" + std::to_string(i) + "', 'n')");
        Exec("commit");
    }
    // Opens the grid without a script and without the modal loop, so the test sends its keys and
    // presses directly. The rows are read through record set 9. Returns 1 when they were loaded
    // and 0 on failure, in which case nothing is painted.
    int Show(const char* sql, const char* title = "Items")
    {
        ctx->page.dataGrid.scriptMode = 1;
        OpenDataGrid(ctx);
        int r = LoadDataGrid(ctx, sql, title, 9);
        if (r) PaintDataGrid(ctx);
        return r;
    }
    int Run(const std::string& text)
    {
        // RunScript gets a bare pointer, so the text is kept for the life of the fixture. A deque
        // does not move its elements when one is added at the end, so pointers to earlier texts
        // stay good as well.
        scripts.push_back(text);
        return RunScript(ctx, scripts.back().c_str(), RunMain);
    }
    double Number(const char* name)
    {
        ScriptValue* v = FindValue(ctx, name);
        // A missing variable gives a number no test expects, so it cannot pass for a result of 0
        // or -1.
        if (!v) return -999999;
        return v->type == ValueInt ? v->integer : v->real;
    }
    std::string Text(const char* name)
    {
        ScriptValue* v = FindValue(ctx, name);
        return v && v->type == ValueString ? v->text : "<none>";
    }
    // Only queues the key; it is sent when the grid's modal loop calls the pump. Being static, it
    // can be used in the lambdas of the tests that capture nothing.
    static void Key(int key)
    {
        steps.push_back([key](AppContext* c) { DispatchKey(c, key, 0, 0); });
    }
    // Press and release make a single step, so nothing else from the queue comes between them.
    static void Press(int x, int y)
    {
        steps.push_back([x, y](AppContext* c) {
            DispatchPointerDown(c, x, y);
            DispatchPointerUp(c, x, y);
        });
    }
    // Screen y of line n of the rows zone.
    int LineY(int n) { int h = ctx->graphics.fontHeight; return 2 * h + 5 + n * (h + 3) + 2; }

    int Build(const std::string& text)
    {
        // The page text is copied into a writable buffer with a terminating zero, because the
        // builder takes a pointer it may write through, and kept until the fixture ends.
        pages.emplace_back(text.begin(), text.end());
        pages.back().push_back(0);
        return GuardedBuildPage(ctx, pages.back().data(), "!form.frm", 0);
    }

    DataGridState& G() { return ctx->page.dataGrid; }
    std::deque<std::string> scripts;
    std::deque<std::vector<char>> pages;
};

TEST_F(DataGridTest, LoadsRowsAndPaintsTheView)
{
    Exec("create table parts (Item text, Qty integer, Price text, Note text)");
    Exec("insert into parts values ('Bolt M6', 12, '0.40', null)");
    Exec("insert into parts values ('Washer', 100, '0.05', 'flat, zinc')");
    Exec("insert into parts values ('Nut M6', 12, '0.10', '')");
    ASSERT_EQ(1, Show("select * from parts", "Parts in stock"));
    EXPECT_EQ(kOverlayDataGrid, ctx->interaction.overlayMode);
    EXPECT_EQ(4, G().columnCount);
    ASSERT_EQ(3u, G().rows.size());
    // Each field ends with the byte 0xFF, so a comma in the data needs no quoting. The literal is
    // split after \xFF because a hex escape would otherwise take in the digits of 100.
    EXPECT_EQ(std::string("Washer\xFF" "100\xFF" "0.05\xFF" "flat, zinc\xFF"), G().rows[1]);
    // A null field is stored like an empty text: the Note leaves just its closing 0xFF, hence two
    // in a row.
    EXPECT_EQ(std::string("Bolt M6\xFF" "12\xFF" "0.40\xFF\xFF"), G().rows[0]);
    EXPECT_EQ(30, G().widths[1]);  // "12" is narrow: the least width
    // The rows are all in memory after loading, so the record set is already closed while the grid
    // is on the screen.
    EXPECT_EQ(-1, G().recordSet);
    EXPECT_EQ(0, RecSetIsOpen(ctx->data.databaseWorkspace, 9));
    PaintPage(ctx);
    EXPECT_EQ("", CompareWithReference(ctx, "forms/ref/data_grid.png", 0, 0, 640, 480));
}

// selectedLine counts from the first row shown, not from the first row of the table; the selected
// row is firstRow + selectedLine. End therefore gives 60 - P and P - 1, together row 59, the last
// one.
TEST_F(DataGridTest, KeysScrollAndMoveTheSelection)
{
    Items(60);
    ASSERT_EQ(1, Show("select * from items"));
    int P = G().pageRows;
    // The lines that fit under the title and header: with a font 16 pixels high, for example, (480
    // - 32 - 5) / 19 = 23.
    int lines = (480 - 2 * ctx->graphics.fontHeight - 5) / (ctx->graphics.fontHeight + 3);
    ASSERT_GT(P, 5);
    // Down and Up move the line until it reaches an edge and then scroll by one. Page down moves
    // by P - 2, so two rows stay in view, and never past 60 - P. Shift+Down scrolls and leaves the
    // line where it is.
    struct {
        const char* id;
        int first, line, key;
        int expFirst, expLine;
    } cases[] = {
        {"down", 0, 0, kDown, 0, 1},
        {"down on the last line scrolls", 0, lines - 1, kDown, 1, lines - 1},
        {"up on the first line scrolls", 5, 0, kUp, 4, 0},
        {"up at the top stays", 0, 0, kUp, 0, 0},
        {"page down", 0, 3, kPgDn, P - 2, 3},
        {"page down to the end", 55, 0, kPgDn, 60 - P, 0},
        {"home", 9, 4, kHome, 0, 0},
        {"end", 0, 0, kEnd, 60 - P, P - 1},
        {"shift+down", 0, 2, kShiftDown, 1, 2},
    };
    for (const auto& k : cases) {
        // Each case sets its own starting place, so none depends on where the one before it ended,
        // and the grid is repainted to match before the key is sent.
        G().firstRow = k.first;
        G().selectedLine = k.line;
        PaintDataGrid(ctx);
        DispatchKey(ctx, k.key, 0, 0);
        EXPECT_EQ(k.expFirst, G().firstRow) << k.id;
        EXPECT_EQ(k.expLine, G().selectedLine) << k.id;
        EXPECT_EQ(kOverlayDataGrid, ctx->interaction.overlayMode) << k.id;
    }
    // The offset stays 0 while the columns fit the screen.
    DispatchKey(ctx, kShiftRight, 0, 0);
    EXPECT_EQ(0, G().offset);
}

TEST_F(DataGridTest, ScriptGetsTheChosenRowsFirstField)
{
    Items(20);
    struct {
        const char* id;
        std::function<void()> user;
        int shown, success;
        const char* selected;
    } cases[] = {
        {"enter on the third row", [] { Key(kDown); Key(kDown); Key(kEnter); }, 1, 1, "2"},
        {"escape", [] { Key(kDown); Key(kEscape); }, 0, 0, ""},
        {"press twice on a line", [this] { Press(100, LineY(4)); Press(100, LineY(4)); }, 1, 1, "4"},
        {"close box", [] { Press(640 - 14 - 3, 3); }, 0, 0, ""},
    };
    for (const auto& k : cases) {
        steps.clear();
        // This only fills the queue. It has to happen before Run, because db_showgrid does not
        // return until the grid is closed.
        k.user();
        ASSERT_EQ(RunCompleted, Run("r = db_showgrid(\"select id, name from items order by id\", \"Pick one\")\n"
                         "s = gridsuccess()\nt$ = gridselected$()\n"))
            << k.id << " error " << ctx->script.scriptError;
        EXPECT_EQ(k.shown, Number("r")) << k.id;
        EXPECT_EQ(k.success, Number("s")) << k.id;
        EXPECT_EQ(k.selected, Text("t$")) << k.id;
        EXPECT_EQ(kOverlayNone, ctx->interaction.overlayMode) << k.id;
        EXPECT_TRUE(G().rows.empty()) << k.id;
    }
}

TEST_F(DataGridTest, ScriptSetsWidthsAndWorkspaceAndLearnsOfFailures)
{
    Items(3);
    ASSERT_EQ(kBuildDone, Build("<GRID NAME='q' X='10' Y='10' W='100' VALUE='Other' SQL='select 1'>"));
    DbConnection* db = ctx->data.databaseWorkspace;
    char error[200];
    // Occupies record set 2, the one the script names with its fourth argument, so the call below
    // must fail with -1 and a message instead of taking it over.
    ASSERT_EQ(2, RecSetOpen(db, 0, 2, "select 1", error, sizeof error));
    ASSERT_EQ(RunCompleted, Run("r = db_showgrid(\"select id from items\", \"T\", \"\", c)\n"));
    EXPECT_EQ(-1, Number("r"));
    EXPECT_EQ("RecSet In Use.", ctx->page.menus.box.lastText);
    // Without this the next db_showgrid would meet the same record set in use.
    RecSetClose(db, 2);

    steps.clear();
    // Runs from the modal loop while the grid is open, the only moment at which its widths and
    // rows can be looked at. In "77,,5" the empty entry skips the second column, and the 5 is kept
    // although it is below the least width of 30.
    steps.push_back([this](AppContext*) {
        EXPECT_EQ(77, G().widths[0]);
        EXPECT_EQ(5, G().widths[2]);
        EXPECT_EQ(0, RecSetIsOpen(ctx->data.databaseWorkspace, 2));
        // Nothing else (a timer handler's grid, say) opens over it or replaces its rows.
        EXPECT_EQ(0, OverlayMayOpen(ctx));
        OpenDataGridForControl(ctx, Named("q"));
        EXPECT_EQ(3u, G().rows.size());
        EXPECT_EQ("T", G().title);
    });
    Key(kEscape);
    ASSERT_EQ(RunCompleted, Run("r = db_showgrid(\"select id, name, note from items\", \"T\", \"77,,5\", c)\n"));
    EXPECT_EQ(0, Number("r"));
    // Shows that the step above was really run; otherwise its checks would have been passed over
    // silently.
    EXPECT_TRUE(steps.empty());

    ASSERT_EQ(RunCompleted, Run("r = db_showgrid(\"select nothing from nowhere\", \"T\")\ns = gridsuccess()\n"));
    // A failed query returns -1, unlike the 0 of a grid that was closed without a choice.
    EXPECT_EQ(-1, Number("r"));
    EXPECT_EQ(0, Number("s"));
    EXPECT_NE(std::string::npos, ctx->page.menus.box.lastText.find("syntax error"));
    EXPECT_EQ(kOverlayNone, ctx->interaction.overlayMode);
}

TEST_F(DataGridTest, PressesChooseRowsThatExistAndMoveColumnEdges)
{
    Items(40);
    ASSERT_EQ(1, Show("select id, name from items"));
    // Scrolled to the last page: a line past the end of the rows is nothing.
    G().firstRow = 40 - G().pageRows;
    PaintDataGrid(ctx);
    int h = ctx->graphics.fontHeight;
    DispatchPointerDown(ctx, 100, LineY(G().pageRows));
    EXPECT_EQ(0, G().selectedLine);
    EXPECT_EQ(kOverlayDataGrid, ctx->interaction.overlayMode);
    DispatchPointerDown(ctx, 100, LineY(3));
    EXPECT_EQ(3, G().selectedLine);

    // Header: 10 pixels left of the first column's right boundary moves it to the pointer.
    struct {
        int width, x, expected;
    } edges[] = {{100, 90, 90}, {100, 110, 110}, {100, 50, 100}, {40, 22, 30}};
    for (auto e : edges) {
        G().widths[0] = e.width;
        // The boundary of a column 100 wide follows a press at 90 or 110, while 50 is too far away
        // and changes nothing. The last case would make the column 22 wide and is held at 30.
        DispatchPointerDown(ctx, e.x, h + 3);
        EXPECT_EQ(e.expected, G().widths[0]) << e.width << " at " << e.x;
        // The drag state is set even by the press at 50 that moves no edge, so each press is
        // followed by a release before the next.
        EXPECT_EQ(6, ctx->interaction.scrollDragState);
        DispatchPointerUp(ctx, e.x, h + 3);
    }

    // The selected line chosen by a second press closes the grid; outside script mode nothing is
    // handed back.
    G().scriptMode = 0;
    // Set beforehand so that a result written by the closing grid would show.
    G().resultText = "earlier";
    G().resultFlag = 1;
    DispatchPointerDown(ctx, 100, LineY(3));
    EXPECT_EQ(kOverlayNone, ctx->interaction.overlayMode);
    EXPECT_EQ("earlier", G().resultText);
    EXPECT_EQ(1, G().resultFlag);
}

TEST_F(DataGridTest, LimitsOnTitleRowsResultAndColumns)
{
    std::string longValue(300, 'a');
    longValue[254] = '\xC3';  // a two-byte character across the 255-byte limit
    longValue[255] = '\xA9';
    Exec("create table t (a text, b text, c text)");
    Exec("insert into t values ('" + longValue + "', '" + std::string(1700, 'b') + "', '" + std::string(300, 'c') +
         "')");
    for (int i = 0; i < 300; i++) Exec("insert into t values ('x', 'y', 'z')");
    // The title limit is 255 bytes and the two-byte character would take bytes 255 and 256; it is
    // dropped whole, which leaves 254.
    std::string title = std::string(254, 't') + "\xC3\xA9" + "tail";
    ASSERT_EQ(1, Show("select * from t", title.c_str()));
    EXPECT_EQ(254u, G().title.size());
    // The table has 301 rows, of which the first 255 are kept.
    EXPECT_EQ(255u, G().rows.size());
    EXPECT_EQ(300u + 1 + 1700 + 1, G().rows[0].size());  // the third value would pass 2047 bytes
    // Takes row 0, whose first field is 300 bytes long. The result has the same 255-byte limit as
    // the title, and its two-byte character also straddles it, so 254 bytes remain.
    DispatchKey(ctx, kEnter, 0, 0);
    EXPECT_EQ(254u, G().resultText.size());
    EXPECT_EQ(1, G().resultFlag);

    // One column plus the 255 added by the loop makes 256, one more than the grid takes.
    std::string wide = "select 1";
    for (int i = 1; i < 256; i++) wide += ", " + std::to_string(i);
    // The Enter above closed the grid, so it is opened again; the failed load must close it and
    // name the limit in its message.
    OpenDataGrid(ctx);
    EXPECT_EQ(0, LoadDataGrid(ctx, wide.c_str(), "wide", 9));
    EXPECT_NE(std::string::npos, ctx->page.menus.box.lastText.find("255"));
    EXPECT_EQ(kOverlayNone, ctx->interaction.overlayMode);
}

TEST_F(DataGridTest, GridControlOpensOnEnterAndEmptyResultsShowNoData)
{
    Items(5);
    Exec("create table empty (a text)");
    ASSERT_EQ(kBuildDone, Build("<GRID NAME='q' X='10' Y='10' W='100' VALUE='All items' SQL='select * from items'>"
                                "<GRID NAME='e' X='10' Y='40' W='100' VALUE='Nothing' SQL='select * from empty'>"));
    // Set beforehand to tell what opening from a control changes: the text is emptied, while the
    // flag is still 1 at the end.
    G().resultText = "kept";
    G().resultFlag = 1;
    // Enter goes to the control with the focus, and a GRID opens the view with its VALUE as the
    // title and its SQL as the query.
    ctx->page.focusControl = Named("q");
    DispatchKey(ctx, kEnter, 0, 0);
    EXPECT_EQ(kOverlayDataGrid, ctx->interaction.overlayMode);
    EXPECT_EQ("All items", G().title);
    EXPECT_EQ(5u, G().rows.size());
    DispatchKey(ctx, kDown, 0, 0);
    DispatchKey(ctx, kEnter, 0, 0);
    EXPECT_EQ(kOverlayNone, ctx->interaction.overlayMode);
    EXPECT_EQ(1, G().resultFlag);
    EXPECT_EQ("", G().resultText);  // a new opening empties the result, the control takes nothing

    ctx->page.focusControl = Named("e");
    DispatchKey(ctx, kEnter, 0, 0);
    EXPECT_EQ(kOverlayDataGrid, ctx->interaction.overlayMode);
    // An empty result still opens the overlay, but with loaded at 0 there are no rows to move
    // among, and a plain letter key closes it.
    EXPECT_EQ(0, G().loaded);
    DispatchKey(ctx, 'x', 0, 0);
    EXPECT_EQ(kOverlayNone, ctx->interaction.overlayMode);
}

}  // namespace
