// The editable grid (EGRID): a small spreadsheet on a page. Named columns, rows of text cells,
// attributes per row, column and cell, a current cell moved by keys and presses, in-place editing
// at the end of a cell, scroll bars, and filling from a query. The operations below are what the
// control class, the form-object builtins and the tests use; rows and columns are checked
// wherever they are used as indices.
#pragma once
#include <cstdint>

struct AppContext;
struct Control;

// Attribute record words (0 means "not set").
enum GridAttrWord : int {
    kGridStyle = 0,
    kGridFont = 1,
    kGridFG = 2,
    kGridBG = 3,
    kGridVAlign = 4,  // 1 top, 2 bottom, anything else centred
    kGridWrap = 5,    // 1 word wrap
    kGridEd = 6,      // 1 editable
};

// The grid record of an EGRID control, or null for any other control.
struct GridExt* GridOf(Control* c);

// Attributes: row -1 and column -1 address the grid defaults, row -1 with a column the column
// record, a row with column -1 the row record, both a cell (its resolved values when reading,
// its own record when writing). A row at or beyond RowCount, a column above 254 or below -1 is
// refused (0).
int GetGridAttributes(AppContext* ctx, Control* c, int row, int column, int32_t out[7]);
int SetGridAttributes(AppContext* ctx, Control* c, int row, int column, const int32_t in[7]);

// Cell text: the text (never null) or null outside the rows or columns. A row with fewer cells
// gives "" for the missing ones.
const char* GridCellText(Control* c, int row, int column);
// Sets one cell, adding empty cells up to the column; 0 outside the rows or columns.
int SetGridCellText(AppContext* ctx, Control* c, int row, int column, const char* text);

// Rows. The text of addrow and insertrow is split at the column delimiter. 1 done, 0 refused.
int GridAddRow(AppContext* ctx, Control* c, const char* text);
int GridInsertRow(AppContext* ctx, Control* c, int index, const char* text);
int GridDeleteRow(AppContext* ctx, Control* c, int index);
void GridDeleteAll(AppContext* ctx, Control* c);

// Selection and view. A row or column outside the grid is refused (0) and nothing changes.
int GridSelectCell(AppContext* ctx, Control* c, int row, int column);
int GridSetCurrentRow(AppContext* ctx, Control* c, int row);     // also the selection row
int GridSetCurrentColumn(AppContext* ctx, Control* c, int column);  // also the selection column
int GridCurrentRow(Control* c);  // top row + current row
void GridScrollToRow(AppContext* ctx, Control* c, int row);
int GridSetTopRow(AppContext* ctx, Control* c, int row);  // brought into range
// Column width (0 and up) or row height (1 and up) i; 0 outside the table or for a bad size.
int GridSetColumnWidth(Control* c, int column, int width);
int GridSetRowHeight(Control* c, int row, int height);
int GridColumnWidth(Control* c, int column, int* width);
int GridRowHeight(Control* c, int row, int* height);
// Pixel position of a cell's top-left corner relative to the grid (header included); 0 outside.
int GridCellPosition(AppContext* ctx, Control* c, int row, int column, int* x, int* y);
// Replaces the column names (ColNames, with optional "!" widths) and lays the columns out again.
void GridSetColumnNames(AppContext* ctx, Control* c, const char* names);
// Every row height becomes RowHeight.
void GridApplyRowHeight(Control* c);
// Rows visible below the header (at least 0).
int GridVisibleRows(AppContext* ctx, Control* c);

// Runs the query ("a:" to "j:" in front choose workspace 0 to 9, else 9) and fills the grid: the
// column names become the field names and each row, up to MaxRows, a row of the values. A failed
// query shows the database's message and leaves the grid as it was (0).
int GridFillFromSql(AppContext* ctx, Control* c, const char* sql);

// Input, as the control class receives it: a key (result 1 handled, 0 not; the focus may move),
// a press (*handled when the press resized a column and no click follows) and a drag.
int GridKey(AppContext* ctx, Control* c, int key);
int GridPress(AppContext* ctx, Control* c, int x, int y, int* handled);
int GridDrag(AppContext* ctx, Control* c, int x, int y);

// Paints the grid at screen position x, y, with the current cell marked when focused.
void PaintEditGrid(AppContext* ctx, Control* c, int x, int y, int focused);

// Script properties of the grid without storage of their own: CurRow, ScrollY, MaxRows,
// FldWidth(i), FldHeight(i), CellX(r, c), CellY(r, c) and the cell attributes CellStyle, CellFont,
// CellFG, CellBG, CellEd, CellWrap and CellValign (r, c; -1 addresses the column, row or grid
// records). a and b are the indices the property takes. Results: 1 done (*value read), 0 an index
// or value out of range (nothing changed), -1 no such property.
int GridReadProperty(AppContext* ctx, Control* c, const char* name, int a, int b, int32_t* value);
int GridWriteProperty(AppContext* ctx, Control* c, const char* name, int a, int b, int32_t value);
// The follow-up after a stored property was written from a script (SelRow, SelCol, CurCol,
// ScrollX, HdrHeight, RowHeight, SQL, ColNames): applies it, or, when the new value lies outside
// the grid, puts the previous one back and returns 0.
int GridPropertyWritten(AppContext* ctx, Control* c, const char* name, int32_t previous);
// The grid's script methods (addrow, insertrow, deleterow, deleteall, selcell, setfld,
// fldwidth(i) = w, fldheight(i) = h, Cell...(r, c) = v), read from the statement just after the
// method's name. 1 done, 0 failed (the script error is set), -1 no such method.
int GridMethod(AppContext* ctx, Control* c, const char* name);
