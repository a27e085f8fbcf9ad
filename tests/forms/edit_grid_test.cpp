// The editable grid: cells and their attributes, rows added, inserted and deleted, keys, presses,
// editing at the end of a cell, filling from a query, two grids on a page and its picture.
#include <unistd.h>

#include <cstring>
#include <string>

#include "data/app_database.h"
#include "data/database.h"
#include "forms/controls/edit_grid.h"
#include "forms/form_objects.h"
#include "forms/paint.h"
#include "interaction/dispatch.h"
#include "page_fixture.h"
#include "script/interpreter.h"
#include "script/script_errors.h"

namespace {

constexpr int kEnter = 13, kBackspace = 14, kPgDn = 17, kHome = 18, kEnd = 19, kLeft = 20, kRight = 21, kUp = 23,
              kDown = 24, kShiftDown = 26, kShiftRight = 28;

// Fixture for pages that hold an EGRID. The database is optional: a test that needs one opens it
// before filling or building from a query. A failed ASSERT in a helper ends that helper, not the
// test that called it.
class EditGridTest : public PageTest {
protected:
    void SetUp() override
    {
        PageTest::SetUp();
        ctx->interaction.menuEnabled = 0;
    }
    void TearDown() override
    {
        // The database is closed while ctx can still be used. free accepts null, so tests without
        // a database pass through here too, and the name is nulled so nothing later frees it
        // again.
        if (ctx->data.databaseWorkspace) CloseAppDatabase(ctx.get());
        std::free(ctx->data.databaseName);
        ctx->data.databaseName = nullptr;
        PageTest::TearDown();
    }

    // A page with a text field before and after one grid of three columns.
    Control* GridPage(const std::string& extra = "", int rows = 0)
    {
        // extra lands behind the default attributes of the EGRID tag, so a COLNAMES or COLWIDTHS
        // repeated in it replaces the default; the scrolling tests get four columns of 150 pixels
        // that way. EXPECT is used because ASSERT needs a function that returns void.
        EXPECT_EQ(Build("<TEXT NAME='before' X='0' Y='0' W='50'>"
                        "<EGRID NAME='g' X='10' Y='20' W='300' H='150' COLNAMES='A,B,C' COLWIDTHS='100,80,90' " +
                        extra + ">" + "<TEXT NAME='after' X='0' Y='200' W='50'>"),
                  kBuildDone);
        Control* g = FindControl(ctx.get(), "g");
        for (int r = 0; r < rows; r++) {
            std::string text = "r" + std::to_string(r) + "a,r" + std::to_string(r) + "b,r" + std::to_string(r) + "c";
            EXPECT_EQ(1, GridAddRow(ctx.get(), g, text.c_str()));
        }
        return g;
    }
    GridExt* Ext(Control* c) { return GridOf(c); }

    void OpenDatabase()
    {
        std::string dir = MakeScratchDir(std::string("egrid_") +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
        ASSERT_EQ(0, OpenAppDatabase(ctx.get(), (dir + "/app.db").c_str()));
    }
    void Exec(const char* sql)
    {
        char error[200];
        ASSERT_EQ(1, DbExecute(ctx->data.databaseWorkspace, 0, 0, sql, error, sizeof error)) << error;
    }
    // The key goes through DispatchKey to the control with the focus, so a test has to set
    // focusControl first.
    int Key(int key)
    {
        return DispatchKey(ctx.get(), key, 0, 0);
    }
    // A null from GridCellText means the cell is outside the rows. "<refused>" keeps that apart
    // from an existing empty cell, which reads as "".
    std::string Cell(Control* c, int r, int col)
    {
        const char* t = GridCellText(c, r, col);
        return t ? t : "<refused>";
    }
};

// A record has seven words; here word 0 holds the style bits, 2 FG, 3 BG and 6 Ed. The indices
// choose the record: (0, -1) is row 0, (-1, 1) is column 1, (-1, -1) the grid's defaults, and (1,
// 2) the override of one cell.
TEST_F(EditGridTest, AttributesResolveCellOverRowAndColumnOverGrid)
{
    Control* c = GridPage("", 2);
    const int red = 0xF800, blue = 0x001F, green = 0x07E0;
    // Cell (0, 1) lies under both records and shows how they combine: the styles are or'd, 8 | 16
    // = 24, while of the two FG values the column's blue wins. Cell (0, 0) has just the row record
    // and gets red.
    int32_t row[7] = {8, 0, red, 0, 0, 0, 0};
    int32_t col[7] = {16, 0, blue, 0, 0, 0, 1};
    ASSERT_EQ(1, SetGridAttributes(ctx.get(), c, 0, -1, row));
    ASSERT_EQ(1, SetGridAttributes(ctx.get(), c, -1, 1, col));
    int32_t cell[7] = {0, 3, green, 0, 1, 0, 0};
    ASSERT_EQ(1, SetGridAttributes(ctx.get(), c, 1, 2, cell));
    struct {
        const char* id;
        int r, c, word, expected;
    } cases[] = {
        {"column FG wins over row FG", 0, 1, 2, blue},
        {"row FG where the column has none", 0, 0, 2, red},
        {"row and column styles or'd", 0, 1, 0, 24},
        {"column Ed reaches the cell", 0, 1, 6, 1},
        {"no attributes: the control's FG", 1, 0, 2, c->FG},
        {"no attributes: the control's BG", 1, 0, 3, c->BG},
        {"override as it is", 1, 2, 2, green},
        {"override's 0 takes nothing else", 1, 2, 0, 0},
        {"grid default record", -1, -1, 2, c->FG},
        {"column record", -1, 1, 0, 16},
        {"row record", 0, -1, 2, red},
    };
    for (const auto& k : cases) {
        int32_t out[7] = {};
        ASSERT_EQ(1, GetGridAttributes(ctx.get(), c, k.r, k.c, out)) << k.id;
        EXPECT_EQ(k.expected, out[k.word]) << k.id;
    }
    int32_t out[7];
    struct {
        // Rows 2 and 5 lie past the two rows, 255 is past the highest column, and -1 has a meaning
        // in either place but -2 has none. Reading and writing must refuse the same pairs.
        int r, c;
    } refused[] = {{2, 0}, {0, 255}, {-2, 0}, {0, -2}, {5, -1}};
    for (auto k : refused) {
        EXPECT_EQ(0, GetGridAttributes(ctx.get(), c, k.r, k.c, out)) << k.r << "," << k.c;
        EXPECT_EQ(0, SetGridAttributes(ctx.get(), c, k.r, k.c, cell)) << k.r << "," << k.c;
    }
}

// A comma separates cells when a whole row is given as one string. SetGridCellText takes its text
// as it is, so "1,5 kg" stays in one cell; a semicolon separates nothing.
TEST_F(EditGridTest, CellsKeepTheDelimiterAndGrowToTheirColumn)
{
    Control* c = GridPage("", 2);
    EXPECT_EQ("r1b", Cell(c, 1, 1));
    EXPECT_EQ(1, SetGridCellText(ctx.get(), c, 0, 1, "1,5 kg"));
    EXPECT_EQ("1,5 kg", Cell(c, 0, 1));
    EXPECT_EQ("r0c", Cell(c, 0, 2));  // the comma did not make a new cell
    // Row 1 has three cells. Writing to column 5 extends the row, column 4 becomes an empty cell,
    // and the cells in front keep their text.
    EXPECT_EQ(1, SetGridCellText(ctx.get(), c, 1, 5, "far"));
    EXPECT_EQ("", Cell(c, 1, 4));
    EXPECT_EQ("far", Cell(c, 1, 5));
    EXPECT_EQ("r1c", Cell(c, 1, 2));
    EXPECT_EQ(1, GridAddRow(ctx.get(), c, "x;y"));
    EXPECT_EQ("x;y", Cell(c, 2, 0));
    EXPECT_EQ("", Cell(c, 2, 1));
    EXPECT_EQ(0, SetGridCellText(ctx.get(), c, 3, 0, "past the rows"));
    EXPECT_EQ(0, SetGridCellText(ctx.get(), c, -1, 0, "x"));
    EXPECT_EQ(0, SetGridCellText(ctx.get(), c, 0, 255, "x"));
    EXPECT_EQ("<refused>", Cell(c, 3, 0));
}

// An override belongs to the row's data, not to its index. One cell is marked with an FG of its
// own, and the mark is followed through insertion and deletion.
TEST_F(EditGridTest, RowsMoveWithTheirOverridesAndDeletedOnesLeaveNone)
{
    Control* c = GridPage("MAXROWS='5'", 3);
    GridExt* g = Ext(c);
    int32_t mark[7] = {0, 0, 0x1234, 0, 0, 0, 0};
    ASSERT_EQ(1, SetGridAttributes(ctx.get(), c, 1, 0, mark));
    int32_t out[7];

    EXPECT_EQ(1, GridInsertRow(ctx.get(), c, 1, "new,n,n"));
    EXPECT_EQ("new", Cell(c, 1, 0));
    EXPECT_EQ("r1a", Cell(c, 2, 0));
    GetGridAttributes(ctx.get(), c, 2, 0, out);
    EXPECT_EQ(0x1234, out[2]);  // moved down with its row
    GetGridAttributes(ctx.get(), c, 1, 0, out);
    EXPECT_EQ(c->FG, out[2]);

    EXPECT_EQ(0, GridInsertRow(ctx.get(), c, 5, "x"));  // beyond the rows
    EXPECT_EQ(0, GridInsertRow(ctx.get(), c, -1, "x"));
    EXPECT_EQ(4, g->RowCount);

    // "r2a" moves up from row 3 into row 2. It must not pick up the deleted row's mark, so no row
    // may resolve to 0x1234 any longer.
    EXPECT_EQ(1, GridDeleteRow(ctx.get(), c, 2));  // the row that carried the override
    EXPECT_EQ("r2a", Cell(c, 2, 0));
    for (int r = 0; r < g->RowCount; r++) {
        GetGridAttributes(ctx.get(), c, r, 0, out);
        EXPECT_EQ(c->FG, out[2]) << "row " << r;
    }
    // A row added into the freed slot starts clean too.
    EXPECT_EQ(1, GridAddRow(ctx.get(), c, "z"));
    GetGridAttributes(ctx.get(), c, 3, 0, out);
    EXPECT_EQ(c->FG, out[2]);
    EXPECT_EQ(0, GridDeleteRow(ctx.get(), c, 4));

    // This is the fifth row, which reaches MAXROWS='5'. Adding and inserting are both refused from
    // here on, even at index 0.
    EXPECT_EQ(1, GridAddRow(ctx.get(), c, "full"));
    EXPECT_EQ(0, GridAddRow(ctx.get(), c, "over"));  // MaxRows reached
    EXPECT_EQ(0, GridInsertRow(ctx.get(), c, 0, "over"));

    GridDeleteAll(ctx.get(), c);
    EXPECT_EQ(0, g->RowCount);
    EXPECT_EQ("<refused>", Cell(c, 0, 0));
    // An empty grid refuses an insertion even at index 0; its first row has to come from
    // GridAddRow.
    EXPECT_EQ(0, GridInsertRow(ctx.get(), c, 0, "no rows"));
    EXPECT_EQ(1, GridAddRow(ctx.get(), c, "a,b"));
    EXPECT_EQ("b", Cell(c, 0, 1));
}

// currentRow counts from topRow, while SelRow counts from the first data row, so after a move
// SelRow = topRow + currentRow. With kDown on the last visible row, topRow goes from 0 to 1,
// currentRow stays at visible - 1, and SelRow becomes visible.
TEST_F(EditGridTest, KeysMoveTheCurrentCellAndLeaveAtTheEnds)
{
    Control* c = GridPage("", 20);
    GridExt* g = Ext(c);
    int visible = GridVisibleRows(ctx.get(), c);
    // The cases use current rows down to the third visible one, and they need rows out of view, or
    // nothing would scroll.
    ASSERT_GT(visible, 3);
    ASSERT_LT(visible, 20);
    // kUp on the first row and kDown on the last hand the focus to the neighbouring field, while
    // kLeft and kRight at the outer columns stay in the grid. kEnter selects row 3 + 1 = 4 and
    // moves on. An expSelRow of -1 means SelRow is not compared.
    struct {
        const char* id;
        int top, current, column, key;
        int expTop, expCurrent, expColumn, expSelRow;
        const char* focus;
    } cases[] = {
        {"down", 0, 0, 0, kDown, 0, 1, 0, 1, "g"},
        {"down past the last visible row scrolls", 0, visible - 1, 0, kDown, 1, visible - 1, 0, visible, "g"},
        {"up on the third row", 1, 1, 0, kUp, 1, 0, 0, 1, "g"},
        {"up on the first visible row scrolls", 1, 0, 0, kUp, 0, 0, 0, 0, "g"},
        {"up on the first row leaves", 0, 0, 0, kUp, 0, 0, 0, -1, "before"},
        {"down on the last row leaves", 20 - visible, visible - 1, 0, kDown, 20 - visible, visible - 1, 0, -1, "after"},
        {"home", 5, 2, 1, kHome, 0, 0, 1, 0, "g"},
        {"end", 0, 0, 0, kEnd, 20 - visible, visible - 1, 0, 19, "g"},
        {"page down", 0, 2, 0, kPgDn, visible, 2, 0, visible + 2, "g"},
        {"page down stops at the last page", 18, 0, 0, kPgDn, 20 - visible, 0, 0, 20 - visible, "g"},
        {"right", 0, 0, 0, kRight, 0, 0, 1, 0, "g"},
        {"right on the last column", 0, 0, 2, kRight, 0, 0, 2, 0, "g"},
        {"left on the first column", 0, 0, 0, kLeft, 0, 0, 0, 0, "g"},
        {"enter selects", 3, 1, 2, kEnter, 3, 1, 2, 4, "after"},
        {"shift+down scrolls only", 0, 1, 0, kShiftDown, 1, 1, 0, -1, "g"},
    };
    for (const auto& k : cases) {
        // Each case sets its full starting state, because the one before may have moved the focus
        // out of the grid. SelRow starts at -1, so an expected 0 must come from the key.
        ctx->page.focusControl = c;
        g->topRow = k.top;
        g->currentRow = k.current;
        g->CurCol = k.column;
        g->SelRow = -1;
        Key(k.key);
        EXPECT_EQ(k.expTop, g->topRow) << k.id;
        EXPECT_EQ(k.expCurrent, g->currentRow) << k.id;
        EXPECT_EQ(k.expColumn, g->CurCol) << k.id;
        if (k.expSelRow >= 0) EXPECT_EQ(k.expSelRow, g->SelRow) << k.id;
        ASSERT_NE(nullptr, ctx->page.focusControl) << k.id;
        EXPECT_STREQ(k.focus, ctx->page.focusControl->Name) << k.id;
    }
}

TEST_F(EditGridTest, ViewFollowsTheColumnAndScrollsWithinTheColumns)
{
    // Four columns of 150 make 600 pixels in a grid 300 wide. Two kRight presses reach column 2,
    // which spans 300 to 450, so the view has to shift by 150.
    Control* c = GridPage("COLNAMES='A,B,C,D' COLWIDTHS='150,150,150,150'", 2);
    GridExt* g = Ext(c);
    ctx->page.focusControl = c;
    Key(kRight);
    Key(kRight);
    EXPECT_EQ(2, g->CurCol);
    EXPECT_EQ(450 - 300, g->ScrollX);  // the third column's end reaches the right edge
    Key(kLeft);
    Key(kLeft);
    EXPECT_EQ(0, g->ScrollX);
    for (int i = 0; i < 100; i++) Key(kShiftRight);
    // A hundred presses overshoot, so this checks the stop. With a bar t pixels wide the limit is
    // 600 - (301 - t) - 5 = 294 + t.
    int gridWidth = c->W + 1 - ctx->page.scrollBarSize;
    EXPECT_EQ(600 - gridWidth - 5, g->ScrollX);
}

TEST_F(EditGridTest, TypingEditsTheEndOfAnEditableCellOnly)
{
    Control* c = GridPage("", 2);
    GridExt* g = Ext(c);
    int32_t editable[7] = {0, 0, 0, 0, 0, 0, 1};
    ASSERT_EQ(1, SetGridAttributes(ctx.get(), c, -1, 1, editable));
    ASSERT_EQ(1, SetGridCellText(ctx.get(), c, 0, 1, "ab"));
    ctx->page.focusControl = c;
    // Each case starts from the text the one before left in the cell. Keys arrive as code points
    // and are stored as UTF-8, 0xE9 as two bytes and 0x20AC as three, so deleting has to take the
    // whole sequence or broken text would remain.
    struct {
        const char* id;
        int column, key;
        const char* expected;
    } cases[] = {
        {"append", 1, 'x', "abx"},
        {"backspace", 1, kBackspace, "ab"},
        {"two-byte character", 1, 0xE9, "ab\xC3\xA9"},
        {"backspace takes the whole sequence", 1, kBackspace, "ab"},
        {"three-byte character", 1, 0x20AC, "ab\xE2\x82\xAC"},
        {"delete key", 1, 22, "ab"},
        {"not editable", 0, 'x', "r0a"},
    };
    for (const auto& k : cases) {
        g->CurCol = k.column;
        Key(k.key);
        EXPECT_EQ(k.expected, Cell(c, 0, k.column)) << k.id;
    }
    // Deleting in an empty cell must stop at its start; the neighbour is read too, to show that
    // the rest of the row is undisturbed.
    ASSERT_EQ(1, SetGridCellText(ctx.get(), c, 1, 1, ""));
    g->currentRow = 1;
    g->CurCol = 1;
    Key(kBackspace);
    EXPECT_EQ("", Cell(c, 1, 1));
    EXPECT_EQ("r1c", Cell(c, 1, 2));
    // A current row below the data edits nothing.
    GridDeleteRow(ctx.get(), c, 1);
    g->currentRow = 1;
    g->CurCol = 1;
    EXPECT_EQ(0, GridKey(ctx.get(), c, 'q'));
    EXPECT_EQ("ab", Cell(c, 0, 1));
}

TEST_F(EditGridTest, EditingGoesToTheFocusedGridsCurrentCellAfterAScriptMovedIt)
{
    ASSERT_EQ(Build("<EGRID NAME='one' X='0' Y='0' W='200' H='100' COLNAMES='A,B' ED='1'>"
                    "<EGRID NAME='two' X='0' Y='120' W='200' H='100' COLNAMES='A,B' ED='1'>"),
              kBuildDone);
    Control* one = FindControl(ctx.get(), "one");
    Control* two = FindControl(ctx.get(), "two");
    for (Control* c : {one, two}) {
        GridAddRow(ctx.get(), c, "a0,b0");
        GridAddRow(ctx.get(), c, "a1,b1");
    }
    ctx->page.focusControl = one;
    PaintPage(ctx.get());
    // The page was painted with grid one's first cell current; then the focus and row change.
    ctx->page.focusControl = two;
    // Nothing is painted between this call and the key. The edit has to find its cell from the
    // focus and current cell of that moment; one remembered from painting would put the "!" into
    // grid one.
    ASSERT_EQ(1, GridSelectCell(ctx.get(), two, 1, 1));
    Key('!');
    EXPECT_EQ("b1!", Cell(two, 1, 1));
    EXPECT_EQ("a0", Cell(one, 0, 0));
    EXPECT_EQ("a0", Cell(two, 0, 0));
    EXPECT_EQ(0, GridSelectCell(ctx.get(), two, 2, 0));
    EXPECT_EQ(0, GridSelectCell(ctx.get(), two, 0, 2));
    EXPECT_EQ(1, GridCurrentRow(two));
}

TEST_F(EditGridTest, PressesSelectCellsAndMoveColumnEdgesInTheHeader)
{
    Control* c = GridPage("", 3);
    GridExt* g = Ext(c);
    int hdr = g->HdrHeight, rh = g->RowHeight;
    int x0 = 10, y0 = 20;
    // SelRow tells where the press fell: a row index, -1 for the header, -2 for below the last
    // row. Near a column edge in the header, the new width is the press offset plus 5: 90 gives 95
    // and 110 gives 115. handled is 1 in the two cases where an edge moves.
    struct {
        const char* id;
        int x, y;
        int selRow, selCol, width0, width1;
        int handled;
    } cases[] = {
        {"a cell", x0 + 120, y0 + hdr + rh + 3, 1, 1, 100, 80, 0},
        {"below the last row", x0 + 20, y0 + hdr + 3 * rh + 3, -2, 0, 100, 80, 0},
        {"header 10 left of an edge narrows by 5", x0 + 90, y0 + 5, -1, 0, 95, 80, 1},
        {"header 10 right of an edge widens", x0 + 110, y0 + 5, -1, 1, 115, 80, 1},
        {"header away from the edges", x0 + 50, y0 + 5, -1, 0, 100, 80, 0},
    };
    for (const auto& k : cases) {
        g->colWidths[0] = 100;
        g->colWidths[1] = 80;
        g->topRow = g->currentRow = 0;
        int handled = -1;
        EXPECT_EQ(1, GridPress(ctx.get(), c, k.x, k.y, &handled)) << k.id;
        EXPECT_EQ(k.selRow, g->SelRow) << k.id;
        EXPECT_EQ(k.selCol, g->SelCol) << k.id;
        EXPECT_EQ(k.width0, g->colWidths[0]) << k.id;
        EXPECT_EQ(k.width1, g->colWidths[1]) << k.id;
        EXPECT_EQ(k.handled, handled) << k.id;
    }
    // Narrowing stops at 30 pixels.
    g->colWidths[0] = 35;
    int handled = 0;
    // The offset is 35 - 5 - 19 = 11; plus 5 that would be a width of 16.
    GridPress(ctx.get(), c, x0 + 35 - 5 - 19, y0 + 5, &handled);
    EXPECT_EQ(30, g->colWidths[0]);
    // The press below the data keeps the current row on the data.
    g->currentRow = 1;
    GridPress(ctx.get(), c, x0 + 20, y0 + hdr + 6 * rh, &handled);
    EXPECT_EQ(1, g->currentRow);
}

TEST_F(EditGridTest, ScriptPropertiesRefuseIndicesOutsideTheGrid)
{
    Control* c = GridPage("", 5);
    GridExt* g = Ext(c);
    // result is 1 for an accepted write, 0 for a refused one and -1 for an unknown name. Some
    // refusals are tried right at the border, such as CurRow 5 with five rows. Row -1 addresses
    // the column record, so "column style" is valid.
    struct {
        const char* id;
        const char* name;
        int a, b, value, result;
    } writes[] = {
        {"current row", "CurRow", 0, 0, 3, 1},
        {"current row past the rows", "CurRow", 0, 0, 5, 0},
        {"negative current row", "CurRow", 0, 0, -1, 0},
        {"column width", "FldWidth", 1, 0, 120, 1},
        {"negative width", "FldWidth", 1, 0, -1, 0},
        {"width of 800", "FldWidth", 1, 0, 800, 0},
        {"width past the columns", "FldWidth", 255, 0, 10, 0},
        {"row height", "FldHeight", 2, 0, 20, 1},
        {"row height 0", "FldHeight", 2, 0, 0, 0},
        {"row height past MaxRows", "FldHeight", 50, 0, 20, 0},
        {"cell FG", "CellFG", 1, 2, 0x07E0, 1},
        {"cell past the rows", "CellFG", 5, 0, 1, 0},
        {"column style", "CellStyle", -1, 0, 8, 1},
        {"cell valign", "CellValign", 0, 0, 2, 1},
        {"cell x past the columns", "CellX", 0, 3, 1, 0},
        {"max rows 0", "MaxRows", 0, 0, 0, 0},
        {"unknown", "CellNothing", 0, 0, 1, -1},
    };
    for (const auto& k : writes) {
        int32_t before = 0, after = 0;
        // A refused index may not be readable either, so the values are compared just where this
        // read succeeded. CurRow, set to 3 by the first case, must still be 3 after 5 is refused.
        int readable = GridReadProperty(ctx.get(), c, k.name, k.a, k.b, &before);
        EXPECT_EQ(k.result, GridWriteProperty(ctx.get(), c, k.name, k.a, k.b, k.value)) << k.id;
        if (k.result == 0 && readable == 1) {
            GridReadProperty(ctx.get(), c, k.name, k.a, k.b, &after);
            EXPECT_EQ(before, after) << k.id << ": nothing changed";
        }
        if (k.result == 1 && std::string(k.name) != "CellX") {
            GridReadProperty(ctx.get(), c, k.name, k.a, k.b, &after);
            EXPECT_EQ(k.value, after) << k.id;
        }
    }
    // A cell written once keeps the other six resolved values as its own: a later column style
    // reaches its neighbour but not it.
    ASSERT_EQ(1, GridWriteProperty(ctx.get(), c, "CellStyle", -1, 2, 8));
    int32_t style = -1;
    GridReadProperty(ctx.get(), c, "CellStyle", 1, 2, &style);
    EXPECT_EQ(0, style);
    GridReadProperty(ctx.get(), c, "CellStyle", 0, 2, &style);
    EXPECT_EQ(8, style);
    int32_t cellX = 0, cellY = 0;
    ASSERT_EQ(1, GridReadProperty(ctx.get(), c, "CellX", 2, 1, &cellX));
    ASSERT_EQ(1, GridReadProperty(ctx.get(), c, "CellY", 2, 1, &cellY));
    // Positions are relative to the grid, not to the page. Column 1 starts after column 0's 100
    // pixels, and row 2 after the header and the two rows above it.
    EXPECT_EQ(100, cellX);
    EXPECT_EQ(g->HdrHeight + g->rows[0].height + g->rows[1].height, cellY);

    // Stored properties written by a script: outside the grid the old value comes back.
    struct {
        const char* id;
        const char* name;
        int32_t* field;
        int value, result, expected;
    } stored[] = {
        {"selection row", "SelRow", &g->SelRow, 4, 1, 4},
        {"selection row past the rows", "SelRow", &g->SelRow, 9, 0, 4},
        {"current column", "CurCol", &g->CurCol, 2, 1, 2},
        {"current column past the columns", "CurCol", &g->CurCol, 3, 0, 2},
        {"row height 0", "RowHeight", &g->RowHeight, 0, 0, g->RowHeight},
        {"header height below 0", "HdrHeight", &g->HdrHeight, -4, 0, g->HdrHeight},
    };
    for (const auto& k : stored) {
        int32_t previous = *k.field;
        *k.field = k.value;
        EXPECT_EQ(k.result, GridPropertyWritten(ctx.get(), c, k.name, previous)) << k.id;
        EXPECT_EQ(k.expected, *k.field) << k.id;
    }
    // CurRow was last accepted as 3, so a 4 here shows that the accepted SelRow moved the current
    // row along.
    EXPECT_EQ(4, GridCurrentRow(c));
    int h = c->H;
    int32_t previous = g->HdrHeight;
    // The growth of the header is added to the control's height, so the rows keep their room.
    g->HdrHeight += 6;
    EXPECT_EQ(1, GridPropertyWritten(ctx.get(), c, "HdrHeight", previous));
    EXPECT_EQ(h + 6, c->H);
}

TEST_F(EditGridTest, ScrollBarPressesStepPageAndArmTheThumb)
{
    Control* c = GridPage("COLNAMES='A,B,C,D' COLWIDTHS='150,150,150,150'", 30);
    GridExt* g = Ext(c);
    ctx->page.focusControl = c;
    int t = ctx->page.scrollBarSize;
    int visible = GridVisibleRows(ctx.get(), c);
    int barX = 10 + 300 + 1 - t + 2;  // inside the vertical bar
    int bottom = 20 + 150 - t;        // the grid area's bottom (above the horizontal bar)
    // state is the expected scrollDragState: 1 for presses that scroll down, 2 for those that
    // scroll right, 4 for the up arrow. It is set even if the view cannot move, as at topRow 0.
    struct {
        const char* id;
        int x, y, top, scroll;
        int expTop, expScroll, state;
    } cases[] = {
        {"down arrow", barX, bottom - 3, 0, 0, 1, 0, 1},
        {"up arrow at the top", barX, 22, 0, 0, 0, 0, 4},
        {"track below the thumb", barX, bottom - t - 3, 0, 0, visible + 1, 0, 1},
        {"right arrow", 10 + 300 - t - 3, bottom + 5, 0, 0, 0, 3 * t, 2},
        {"track right of the thumb", 10 + 250, bottom + 5, 0, 0, 0, 9 * t + 3 * t, 2},
    };
    for (const auto& k : cases) {
        g->topRow = k.top;
        g->ScrollX = k.scroll;
        // Painting brings the thumbs in line with the topRow and ScrollX just set. The track cases
        // depend on where the thumb is, so an old position would spoil them.
        PaintControl(ctx.get(), c);
        ctx->interaction.scrollDragState = 0;
        int handled = 0;
        GridPress(ctx.get(), c, k.x, k.y, &handled);
        EXPECT_EQ(k.expTop, g->topRow) << k.id;
        EXPECT_EQ(k.expScroll, g->ScrollX) << k.id;
        EXPECT_EQ(k.state, ctx->interaction.scrollDragState) << k.id;
    }
    // The thumb arms a drag; dragging it down moves the top row with it.
    g->topRow = 0;
    PaintControl(ctx.get(), c);
    int handled = 0;
    // The press goes straight to GridPress, so the point where the drag starts is stored by hand.
    ctx->interaction.pressX = barX;
    ctx->interaction.pressY = g->vThumbTop + 2;
    EXPECT_EQ(0, GridPress(ctx.get(), c, barX, g->vThumbTop + 2, &handled));
    EXPECT_EQ(5, ctx->interaction.scrollDragState);
    GridDrag(ctx.get(), c, barX, g->vThumbTop + 2 + 40);
    // How far 40 pixels lead depends on the bar's measures, so just the limits are checked; 30 -
    // visible is the last topRow.
    EXPECT_GT(g->topRow, 0);
    EXPECT_LE(g->topRow, 30 - visible);
}

// Script methods and properties through the form-object references of scripts.
TEST_F(EditGridTest, ScriptMethodsDriveTwoGrids)
{
    ASSERT_EQ(Build("<EGRID NAME='one' X='0' Y='0' W='200' H='100' COLNAMES='A,B'>"
                    "<EGRID NAME='two' X='0' Y='120' W='200' H='100' COLNAMES='A,B'>"),
              kBuildDone);
    InitScript(ctx.get());
    InstallFormObjectHooks(ctx.get());
    Control* one = FindControl(ctx.get(), "one");
    Control* two = FindControl(ctx.get(), "two");
    // The cases share one page, and later ones use what earlier ones left. "rows" puts "m,n"
    // between the two added rows and then deletes "a,b", leaving "m,n" and "c,d". Error 42 stands
    // for an index or value out of range, 45 for the absent "=", 41 for an unknown method.
    struct {
        const char* id;
        const char* script;
        int error;
    } cases[] = {
        {"rows", "#one.addrow(\"a,b\")\n#one.addrow(\"c,d\")\n#two.addrow(\"x,y\")\n"
                 "#one.insertrow(1, \"m,n\")\n#one.deleterow(0)\n", 0},
        {"columns", "#two.setfld(\"P,Q,R\")\n", 0},
        {"cell attributes", "#one.CellFG(0, 1) = 2016\n#two.fldwidth(1) = 77\n#one.fldheight(1) = 30\n", 0},
        {"select", "#two.selcell(0, 1)\n", 0},
        {"select outside", "#two.selcell(1, 0)\n", 42},
        {"width of 800", "#two.fldwidth(0) = 800\n", 42},
        {"missing =", "#two.fldwidth(0) 5\n", 45},
        {"cell outside", "#one.CellBG(9, 0) = 1\n", 42},
        {"unknown method", "#one.sortrows()\n", 41},
        {"cell text", "#two$(0, 0) = #one$(1, 1) + \"!\"\n#one.CellFG(1, 0) = #one.CellFG(0, 1)\n", 0},
        {"width read", "#one.fldwidth(0) = #two.FldWidth(1) - 7\n", 0},
        {"cell text outside", "#one$(5, 0) = \"x\"\n", 42},
        {"cell read outside", "x$ = #one$(9, 0)\n", 42},
        {"current row outside", "#one.CurRow = 9\n", 42},
        {"selected row outside", "#two.SelRow = 4\n", 42},
        {"row height 0", "#one.RowHeight = 0\n", 42},
        {"current row", "#one.CurRow = #one.RowCount - 1\n", 0},
    };
    for (const auto& k : cases) {
        ctx->script.scriptError = 0;
        RunScript(ctx.get(), k.script, RunMain);
        EXPECT_EQ(k.error, ctx->script.scriptError) << k.id;
    }
    EXPECT_EQ(2, Ext(one)->RowCount);
    EXPECT_EQ("m", Cell(one, 0, 0));
    EXPECT_EQ("d", Cell(one, 1, 1));
    EXPECT_EQ(1, Ext(two)->RowCount);
    EXPECT_EQ(77, Ext(two)->colWidths[1]);
    EXPECT_EQ(30, Ext(one)->rows[1].height);
    EXPECT_EQ(1, Ext(two)->CurCol);
    EXPECT_EQ(3, Ext(two)->columnCount);
    int32_t out[7];
    GetGridAttributes(ctx.get(), one, 0, 1, out);
    EXPECT_EQ(2016, out[2]);
    GetGridAttributes(ctx.get(), one, 1, 0, out);
    EXPECT_EQ(2016, out[2]);
    EXPECT_EQ("d!", Cell(two, 0, 0));
    EXPECT_EQ(70, Ext(one)->colWidths[0]);
    EXPECT_EQ(1, Ext(one)->topRow + Ext(one)->currentRow);
    EXPECT_EQ(0, Ext(two)->SelRow);  // the refused write keeps the row selcell chose
    EXPECT_GT(Ext(one)->RowHeight, 0);
    ctx->script.scriptError = 0;
}

TEST_F(EditGridTest, FillsFromAQueryInTheChosenWorkspace)
{
    OpenDatabase();
    Exec("create table items (id integer, name text, note text)");
    Exec("insert into items values (1, 'bolt', '1,5 kg')");
    Exec("insert into items values (2, 'nut', null)");
    Exec("insert into items values (3, 'gear', 'x')");
    Control* c = GridPage("MAXROWS='2'");
    GridExt* g = Ext(c);
    // Workspace 1 is busy: "b:" must use it and fail; the grid stays as it was.
    DbConnection* db = ctx->data.databaseWorkspace;
    char error[200];
    // This record set occupies workspace 1. The refused fill must leave both the row and the
    // column names in Value alone.
    ASSERT_EQ(1, RecSetOpen(db, 0, 1, "select 1", error, sizeof error));
    GridAddRow(ctx.get(), c, "kept");
    EXPECT_EQ(0, GridFillFromSql(ctx.get(), c, "b:select * from items"));
    EXPECT_EQ("RecSet In Use.", ctx->page.menus.box.lastText);
    EXPECT_EQ(1, g->RowCount);
    EXPECT_STREQ("A,B,C", c->Value);
    RecSetClose(db, 1);

    // With the workspace free, the same prefix works. The query replaces the column names and the
    // row "kept", and MAXROWS='2' drops the third record.
    EXPECT_EQ(1, GridFillFromSql(ctx.get(), c, "b:select id, name, note from items order by id"));
    EXPECT_STREQ("id,name,note", c->Value);
    EXPECT_EQ(3, g->columnCount);
    EXPECT_EQ(2, g->RowCount);  // MaxRows
    EXPECT_EQ("bolt", Cell(c, 0, 1));
    EXPECT_EQ("1,5 kg", Cell(c, 0, 2));
    EXPECT_EQ("", Cell(c, 1, 2));
    // The fill has to close its record set, or the next query for this workspace would be refused
    // as in use.
    EXPECT_EQ(0, RecSetIsOpen(db, 1));
    EXPECT_EQ(0, RecSetIsOpen(db, 9));

    EXPECT_EQ(0, GridFillFromSql(ctx.get(), c, "select nothing from nowhere"));
    EXPECT_EQ(2, g->RowCount);
    EXPECT_NE(std::string::npos, ctx->page.menus.box.lastText.find("syntax error"));
}

TEST_F(EditGridTest, GridFromMarkupSqlAndItsPicture)
{
    OpenDatabase();
    Exec("create table parts (Item text, Qty integer, Price text)");
    Exec("insert into parts values ('Bolt M6', 12, '0.40')");
    Exec("insert into parts values ('Washer, flat', 100, '0.05')");
    Exec("insert into parts values ('Nut M6', 12, '0.10')");
    // The query runs during the build, so the table must be filled by then.
    ASSERT_EQ(Build("<EGRID NAME='g' X='10' Y='10' W='260' H='100' SQL='select * from parts' "
                    "ROWSEPCOL='33808'>"),
              kBuildDone);
    Control* c = FindControl(ctx.get(), "g");
    EXPECT_EQ(3, Ext(c)->RowCount);
    EXPECT_EQ("Washer, flat", Cell(c, 1, 0));
    int32_t style[7] = {0x10, 0, 0, 0, 0, 0, 1};
    ASSERT_EQ(1, SetGridAttributes(ctx.get(), c, -1, 1, style));
    int32_t red[7] = {0, 0, 0xF800, 0xFFE0, 0, 0, 0};
    ASSERT_EQ(1, SetGridAttributes(ctx.get(), c, 2, 2, red));
    ctx->page.focusControl = c;
    ASSERT_EQ(1, GridSelectCell(ctx.get(), c, 1, 1));
    PaintPage(ctx.get());
    // An empty result means that the painted area matches the stored picture. The area takes in
    // the whole grid, which ends near (270, 110).
    EXPECT_EQ("", CompareWithReference(ctx.get(), "forms/ref/edit_grid.png", 0, 0, 290, 130));
}

}  // namespace
