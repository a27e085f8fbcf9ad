// The editable grid (EGRID): its rows and cells, attributes, filling from a query, keys, presses,
// drags, painting and the control class row.
#include "forms/controls/edit_grid.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "base/app_context.h"
#include "base/text_utils.h"
#include "data/database.h"
#include "forms/control.h"
#include "forms/controls/class_support.h"
#include "forms/focus.h"
#include "forms/form_objects.h"
#include "forms/markup.h"
#include "forms/page_services.h"
#include "forms/paint.h"
#include "forms/scroll_bar_draw.h"
#include "forms/show_message.h"
#include "graphics/font.h"
#include "graphics/framebuffer.h"
#include "graphics/screen_refresh.h"
#include "graphics/text.h"
#include "script/builtins.h"
#include "script/expression.h"
#include "script/script_errors.h"
#include "script/tokenizer.h"
#include "script/variables.h"
#include "forms/repaint_marks.h"

namespace {

constexpr int kOverrideWords = kGridAttrWords + 1;  // a set mark, then the record
constexpr int kMinColumnWidth = 30;                 // narrowest column a header press leaves
constexpr int kEdgeReach = 20;                      // a header press this near an edge moves it
constexpr int kMaxCellSize = 65535;                 // widest column and tallest row kept

// Row storage ------------------------------------------------------------------------------------

// Makes room for bytes in the row's block. Blocks grow geometrically; the old one stays with the
// page until it is reset.
void Reserve(AppContext* ctx, GridRow* row, int bytes)
{
    // Growth at least doubles the block, with a floor of 32 bytes, so a run of single-character
    // edits allocates rarely: a 32-byte block asked for 33 bytes becomes 64. Growing moves the
    // cells, so a pointer into the old block no longer shows the row's current text; hold offsets
    // across this call, not pointers.
    if (row->capacity >= bytes) return;
    int capacity = std::max({bytes, row->capacity * 2, 32});
    char* block = (char*)PageAlloc(ctx, (size_t)capacity);
    if (row->cells && row->length > 0) std::memcpy(block, row->cells, (size_t)row->length);
    row->cells = block;
    row->capacity = capacity;
}

// The row's cells from a text split at the delimiter (0: no splitting).
void StoreRowText(AppContext* ctx, GridRow* row, const char* text, char delimiter)
{
    // The cells lie end to end, each closed by a zero byte. With ',' as delimiter "a,b" becomes a,
    // 0, b, 0: length 4 and two cells. An empty text still gives one empty cell, and ",," gives
    // three.
    int length = (int)std::strlen(text);
    Reserve(ctx, row, length + 1);
    int cells = 1;
    for (int i = 0; i < length; i++) {
        char ch = text[i];
        if (delimiter && ch == delimiter) {
            row->cells[i] = 0;
            cells++;
        } else {
            row->cells[i] = ch;
        }
    }
    row->cells[length] = 0;
    row->length = length + 1;
    row->cellCount = cells;
}

// Offset of cell column in the row's block, or -1 when the row has fewer cells.
int CellOffset(const GridRow* row, int column)
{
    // There is no index of cell starts, so the offset is found by stepping over the strings before
    // the column. For cells "ab" and "c", column 1 starts at offset 3. The column must not be
    // negative; the callers check that first.
    if (column >= row->cellCount || !row->cells) return -1;
    int offset = 0;
    for (int i = 0; i < column; i++) offset += (int)std::strlen(row->cells + offset) + 1;
    return offset;
}

// Replaces bytes [offset, offset + removed) of the row's block with the text.
void Splice(AppContext* ctx, GridRow* row, int offset, int removed, const char* text, int added)
{
    // Changes the bytes and length but not cellCount, so a caller that adds terminators must raise
    // the count itself. The text must not point into this row's block, because the move below may
    // overwrite it before it is copied.
    int length = row->length - removed + added;
    Reserve(ctx, row, length);
    char* block = row->cells;
    // The tail moves before the new text is written, as the new text may cover its old place.
    // Replacing 1 byte at offset 0 of a 4-byte block with 3 bytes moves the last 3 bytes from
    // offset 1 to 3 and leaves a length of 6.
    std::memmove(block + offset + added, block + offset + removed, (size_t)(row->length - offset - removed));
    if (added) std::memcpy(block + offset, text, (size_t)added);
    row->length = length;
}

// Zeroing the marks unsets the overrides while the table and its column count stay with the row
// for reuse.
void ClearOverrides(GridRow* row)
{
    if (row->overrides) std::memset(row->overrides, 0, (size_t)row->overrideColumns * kOverrideWords * sizeof(int32_t));
}

// A slot leaving the rows keeps its blocks for reuse, but nothing of what it held.
void ClearRow(GridRow* row, int height)
{
    // The cells pointer and capacity are left alone: length 0 tells Reserve that there is nothing
    // to copy, and the next text overwrites the old block.
    row->length = 0;
    row->cellCount = 0;
    row->height = height;
    std::memset(row->attrs, 0, sizeof row->attrs);
    ClearOverrides(row);
}

// Gives the attribute record behind the set mark, or null when the cell has none. The mark is a
// separate word because a record of zeros is a valid override and must be told apart from an
// unused entry.
const int32_t* OverrideOf(const GridRow* row, int column)
{
    if (!row->overrides || column >= row->overrideColumns) return nullptr;
    const int32_t* entry = row->overrides + (size_t)column * kOverrideWords;
    return entry[0] ? entry + 1 : nullptr;
}

char Delimiter(const GridExt* g) { return g->ColDelim[0]; }

// Geometry ---------------------------------------------------------------------------------------

// Positions and sizes are limited to a range no sum can overflow; nothing that far off screen
// is drawn anyway.
constexpr int kFar = 1 << 24;
int Near(int v) { return std::clamp(v, -kFar, kFar); }

struct GridArea {
    int x, y;          // screen position of the control
    int w, h;          // its size
    int width, height;  // grid area (W + 1 and H less the bars shown)
    int bar;           // scrollBarSize
    int vertical, horizontal;  // bars shown
};

// Takes the position as arguments so that painting can use the one it is given, while keys and
// presses go through AreaOf, which looks it up. Both then share the same sizes. With W 200, H 100,
// a bar of 16 and both bars shown, the grid area is 185 by 84.
GridArea AreaAt(AppContext* ctx, const Control* c, const GridExt* g, int x, int y)
{
    GridArea a;
    a.x = Near(x);
    a.y = Near(y);
    a.w = std::clamp(c->W, 0, kFar);
    a.h = std::clamp(c->H, 0, kFar);
    a.bar = ctx->page.scrollBarSize;
    a.vertical = (g->ShowScroll & 1) != 0;
    a.horizontal = (g->ShowScroll & 2) != 0;
    a.width = a.w + 1 - (a.vertical ? a.bar : 0);
    a.height = a.h - (a.horizontal ? a.bar : 0);
    return a;
}

GridArea AreaOf(AppContext* ctx, Control* c, const GridExt* g)
{
    int x, y;
    ControlScreenPosition(ctx, c, &x, &y);
    return AreaAt(ctx, c, g, x, y);
}

// Distance from the left edge of the content to the column, before ScrollX is taken off. A column
// at or past columnCount gives the full width, which TotalWidth relies on. The sum is kept in 64
// bits because many wide columns could pass the range of an int.
int ColumnLeft(const GridExt* g, int column)
{
    int64_t sum = 0;
    for (int i = 0; i < column && i < g->columnCount; i++) sum += g->colWidths[i];
    return SaturatedAdd(sum, 0);
}

int TotalWidth(const GridExt* g) { return ColumnLeft(g, g->columnCount); }

// A row past RowCount counts as RowHeight, but at least 5. The final floor of 1 covers stored
// heights, so loops that add heights move forward and the division in VisibleRowsIn has a divisor
// above zero.
int RowHeightAt(const GridExt* g, int row)
{
    int h = row < g->RowCount ? g->rows[row].height : (g->RowHeight <= 5 ? 5 : g->RowHeight);
    return std::max(h, 1);
}

// Counts rows until one no longer fits, then takes that one off. With a grid height of 84, a
// header of 20 and rows of 16, the sum passes 84 at the fifth row (100), so 4 rows are visible.
// The heights are taken from row 0 on, whatever topRow is.
int VisibleRowsIn(const GridExt* g, int gridHeight)
{
    int64_t sum = g->HdrHeight;
    int64_t count = 0;
    for (int r = 0; sum <= gridHeight && r < g->RowCount; r++, count++) sum += RowHeightAt(g, r);
    if (sum <= gridHeight) {
        // Beyond the rows every row counts RowHeight: the rest is a division.
        int64_t h = RowHeightAt(g, g->RowCount);
        // The extra 1 stands for the row that does not fit, as in the loop, so the common
        // subtraction below suits both ways. An empty grid with 64 pixels under the header and
        // rows of 16 gives 4 + 1, and then 4.
        count += (gridHeight - sum) / h + 1;
    }
    // A header taller than the grid area leaves the count at 0, and the clamp turns the resulting
    // -1 into 0. Callers must therefore be ready for no visible rows.
    return (int)std::clamp<int64_t>(count - 1, 0, kFar);
}

// Keeps the top row, the current row and ScrollX within the grid.
void BringIntoRange(AppContext* ctx, Control* c, GridExt* g)
{
    // currentRow is relative to topRow, so the top row is settled first and the current row is
    // then fitted to it. Callers may change the offsets freely, even below zero, and call this
    // afterwards.
    GridArea a = AreaOf(ctx, c, g);
    int visible = VisibleRowsIn(g, a.height);
    g->topRow = std::min(g->topRow, g->RowCount - visible);
    // Matters when no row is visible: the limit above would then be RowCount itself, one past the
    // last row. The lower bound comes last, so a grid with fewer rows than fit, or with none, ends
    // at top row 0.
    g->topRow = std::min(g->topRow, g->RowCount - 1);
    g->topRow = std::max(g->topRow, 0);
    // Limits the scroll to the total width less the visible width and 5 pixels: 500 of columns in
    // an area of 185 stop at 310. When the columns fit, the limit is negative and the next line
    // brings it to 0.
    g->ScrollX = std::min(g->ScrollX, TotalWidth(g) - a.width - 5);
    g->ScrollX = std::max(g->ScrollX, 0);
    // The current row must be inside the view and must have data. With 3 rows, room for 10 and top
    // row 0, the last allowed value is min(9, 2) = 2. An empty grid gives 0, so the current row
    // can still be a row without data.
    int last = std::min(std::max(visible - 1, 0), std::max(g->RowCount - 1 - g->topRow, 0));
    g->currentRow = std::clamp(g->currentRow, 0, last);
    if (g->columnCount > 0) g->CurCol = std::clamp(g->CurCol, 0, g->columnCount - 1);
}

// The view follows the current column.
void FollowColumn(AppContext* ctx, Control* c, GridExt* g)
{
    // A column starting at or left of the scroll offset is brought back with 5 pixels to spare.
    // One whose right edge passes the control's width is then aligned to that edge: left 300 and
    // width 100 in a control 250 wide give a ScrollX of 150.
    int left = ColumnLeft(g, g->CurCol);
    int width = g->CurCol < g->columnCount ? g->colWidths[g->CurCol] : 0;
    if (g->ScrollX >= left) g->ScrollX = left - 5;
    int w = std::clamp(c->W, 0, kFar);
    if (left + width > w) g->ScrollX = left + width - w;
    // For column 0 the step back gives -5, which this returns to 0.
    g->ScrollX = std::max(g->ScrollX, 0);
    g->topRow = std::max(g->topRow, 0);
    (void)ctx;
}

// Selection as Enter stores it: -2 for a row without data.
void StoreSelection(GridExt* g)
{
    // topRow + currentRow is the row's index in the data. In an empty grid that index is 0 and not
    // below RowCount, so the row is stored as -2.
    int row = g->topRow + g->currentRow;
    g->SelRow = row < g->RowCount ? row : -2;
    g->SelCol = g->CurCol;
}

// The current cell's drawn span: left and right screen x of the cell as painted (clipped to the
// control). Empty (left >= right) when the cell lies outside the control.
void CurrentCellSpan(const Control* c, const GridExt* g, const GridArea& a, int* left, int* right)
{
    // Columns after the first are drawn 5 pixels left of their nominal start, and the first is 5
    // narrower, so the cells still touch: widths 60 and 80 give spans 0 to 55 and 55 to 135. The
    // row loop of PaintEditGrid uses the same rule, and the two must stay in step.
    int column = g->CurCol;
    int start = a.x - g->ScrollX + ColumnLeft(g, column);
    int width = column < g->columnCount ? g->colWidths[column] : 0;
    int cellLeft = column == 0 ? start : start - 5;
    int cellWidth = column == 0 ? width - 5 : width;
    int clipRight = a.x + a.w - (a.vertical ? a.bar : 0);
    *left = std::max(cellLeft, a.x);
    *right = std::min(cellLeft + cellWidth, clipRight);
}

// Top of the current row on screen.
int CurrentRowTop(const GridExt* g, const GridArea& a)
{
    // Adds the heights from the top row to the current one, since rows may differ in height. The
    // result is not clipped, so it relies on BringIntoRange having kept the current row in the
    // view.
    int y = a.y + g->HdrHeight;
    for (int r = g->topRow; r < g->topRow + g->currentRow; r++) y += RowHeightAt(g, r);
    return y;
}

// Editing ----------------------------------------------------------------------------------------

// Bytes of the last character of a text of the given length (a whole UTF-8 sequence).
int LastCharacterBytes(const char* text, int length)
{
    if (length <= 0) return 0;
    // Steps back over continuation bytes (10xxxxxx) to the lead byte, at most 4 bytes in all. For
    // 61 C3 A9 it passes A9, stops at C3 and returns 2, so one key press removes the whole
    // character.
    int i = length - 1;
    while (i > 0 && ((unsigned char)text[i] & 0xC0) == 0x80 && length - i < 4) i--;
    return length - i;
}

// Edits work at the end of the cell's text: a typed character is appended, and Backspace and
// Delete both take the last one off. The result is 0 when the key is not used, because the cell
// has no data row, is not editable or is out of view, and 1 otherwise.
int EditCell(AppContext* ctx, Control* c, GridExt* g, int key)
{
    int row = g->topRow + g->currentRow;
    if (row >= g->RowCount || g->CurCol >= g->columnCount) return 0;
    int32_t attrs[kGridAttrWords];
    // The effective attributes decide, so the edit flag may come from the cell, its row, its
    // column or the grid. The value has to be exactly 1.
    if (!GetGridAttributes(ctx, c, row, g->CurCol, attrs) || attrs[kGridEd] != 1) return 0;
    // The cell is found now, from the grid as it is, never from an earlier paint.
    GridArea a = AreaOf(ctx, c, g);
    int left, right;
    CurrentCellSpan(c, g, a, &left, &right);
    if (left >= right) {
        SetCaretRect(ctx, a.x, a.y, 2, ctx->graphics.fontHeight);
        return 0;
    }
    GridRow* r = &g->rows[row];
    const char* text = GridCellText(c, row, g->CurCol);
    int length = (int)std::strlen(text);
    if (key == kKeyBackspace || key == kKeyDelete) {
        int bytes = LastCharacterBytes(text, length);
        // An empty or missing cell has nothing to delete, but the key still counts as used. Past
        // this point the text has bytes, so the cell exists and its offset cannot be -1.
        if (bytes == 0) return 1;
        int offset = CellOffset(r, g->CurCol);
        Splice(ctx, r, offset + length - bytes, bytes, nullptr, 0);
        return 1;
    }
    // Other control codes are swallowed without a change, so none of them ends up in the cell
    // text.
    if (key < 32) return 1;
    char encoded[8];
    int n = 0;
    if (key < 128)
        encoded[n++] = (char)key;
    else
        Utf8Encode(encoded, (uint32_t)key, &n);
    // A row may hold fewer cells than the grid has columns, and a missing cell reads as an empty
    // text. It is created here, because the insertion needs a real offset. This can move the
    // block, so the offset is looked up afterwards and the earlier text pointer is no longer used.
    if (CellOffset(r, g->CurCol) < 0) SetGridCellText(ctx, c, row, g->CurCol, "");
    int offset = CellOffset(r, g->CurCol);
    // Inserts in front of the cell's terminator and removes nothing, so the number of cells stays
    // the same. Typing "c" after "ab" writes at offset + 2.
    Splice(ctx, r, offset + length, 0, encoded, n);
    return 1;
}

// Class row handlers -----------------------------------------------------------------------------

const PropertyDef gridProperties[] = {
    H_SETTABLE,
    EXT_INT("SelRow", GridExt, SelRow, kFU),
    EXT_INT("SelCol", GridExt, SelCol, kFU),
    EXT_INT("CurCol", GridExt, CurCol, kFU),
    EXT_INT("ScrollX", GridExt, ScrollX, kFU),
    SPECIAL("CurRow", kKindInteger, 0),
    SPECIAL("ScrollY", kKindInteger, 0),
    SPECIAL("FldWidth", kKindInteger, 0),
    SPECIAL("FldHeight", kKindInteger, 0),
    SPECIAL("CellStyle", kKindInteger, 0),
    SPECIAL("CellFont", kKindInteger, 0),
    SPECIAL("CellValign", kKindInteger, 0),
    SPECIAL("CellWrap", kKindInteger, 0),
    SPECIAL("CellEd", kKindInteger, 0),
    SPECIAL("CellX", kKindInteger, 0),
    SPECIAL("CellY", kKindInteger, 0),
    EXT_INT("HdrFont", GridExt, HdrFont, 0),
    EXT_INT("HdrStyle", GridExt, HdrStyle, 0),
    EXT_INT("VAlign", GridExt, VAlign, 0),
    EXT_INT("Wrap", GridExt, Wrap, 0),
    EXT_INT("ed", GridExt, ed, 0),
    EXT_INT("ShowScroll", GridExt, ShowScroll, 0),
    EXT_INT("HdrHeight", GridExt, HdrHeight, kFU),
    EXT_INT("RowHeight", GridExt, RowHeight, kFU),
    EXT_INT("RowCount", GridExt, RowCount, 0),
    SPECIAL("MaxRows", kKindInteger, 0),
    EXT_COL("HdrCol", GridExt, HdrCol, 0),
    EXT_COL("HdrBG", GridExt, HdrBG, 0),
    EXT_COL("RowSelCol", GridExt, RowSelCol, 0),
    EXT_COL("ColSelCol", GridExt, ColSelCol, 0),
    EXT_COL("RowSepCol", GridExt, RowSepCol, 0),
    EXT_COL("ColSepCol", GridExt, ColSepCol, 0),
    EXT_COL("OddRowFG", GridExt, OddRowFG, 0),
    EXT_COL("OddRowBG", GridExt, OddRowBG, 0),
    EXT_COL("EvenRowFG", GridExt, EvenRowFG, 0),
    EXT_COL("EvenROWBG", GridExt, EvenROWBG, 0),
    EXT_COL("HdrBrdrCol", GridExt, HdrBrdrCol, 0),
    EXT_COL("HdrBrdrLtCol", GridExt, HdrBrdrLtCol, 0),
    SPECIAL("CellFG", kKindColour, 0),
    SPECIAL("CellBG", kKindColour, 0),
    EXT_PTR("SQL", GridExt, SQL, 0, kFU),
    EXT_ARR("ColDelim", GridExt, ColDelim, 2, 0),
    VALUE_TEXT("ColNames", 255, kFU),
    SPECIAL("ColWidths", kKindText, kMO),
    HANDLER,
    PROPERTIES_END,
};

// The width and attribute tables are allocated for kMaxGridColumns at once, so they need no
// resizing when the column names change. -1 stands for no selection in SelRow and SelCol, and for
// no thumb drag in the two anchors.
void CreateGrid(AppContext* ctx, Control* c, int fontHeight)
{
    const auto& s = ctx->page.styleItems;
    GridExt* g = NewExt<GridExt>(ctx, c);
    g->colWidths = (int32_t*)PageAlloc(ctx, kMaxGridColumns * sizeof(int32_t));
    g->colAttrs = (int32_t*)PageAlloc(ctx, kMaxGridColumns * kGridAttrWords * sizeof(int32_t));
    CopyText(g->ColDelim, sizeof g->ColDelim, ",");
    g->RowHeight = fontHeight + 3;
    g->SelRow = g->SelCol = -1;
    g->vDragAnchor = g->hDragAnchor = -1;
    // Bit 1 shows the vertical bar and bit 2 the horizontal one, so 3 shows both.
    g->ShowScroll = 3;
    g->HdrFont = c->Font;
    g->HdrHeight = fontHeight + 5;
    g->HdrCol = s[kStyleGridHeader];
    g->HdrBG = s[kStyleGridHeader + 1];
    g->HdrBrdrCol = s[kStyleGridHeader + 2];
    g->HdrBrdrLtCol = s[kStyleGridHeader + 3];
    g->RowSelCol = s[kStyleGridRows];
    g->ColSelCol = s[kStyleGridRows + 1];
    g->RowSepCol = s[kStyleGridRows + 2];
    g->ColSepCol = s[kStyleGridRows + 3];
    g->OddRowFG = s[kStyleGridRows + 4];
    g->OddRowBG = s[kStyleGridRows + 5];
    g->EvenRowFG = s[kStyleGridRows + 6];
    g->EvenROWBG = s[kStyleGridRows + 7];
    // Comes after RowHeight is set, because the new row slots take their height from it.
    SetGridMaxRows(ctx, c, kDefaultGridRows);
}

// Runs the query once the properties are in place. The row heights are applied last: the slots got
// theirs in CreateGrid from the default, and the filling keeps a slot's height, so a RowHeight
// changed since then would not reach the rows without this.
void FinishGrid(AppContext* ctx, Control* c)
{
    GridExt* g = (GridExt*)c->ext;
    if (g->RowHeight < 1) g->RowHeight = PageFontHeight(ctx) + 3;
    // Markup sets no cells and the row and column records start zero-filled.
    g->RowCount = 0;
    if (g->SQL && g->SQL[0]) GridFillFromSql(ctx, c, g->SQL);
    GridApplyRowHeight(c);
}

void GridApplied(AppContext* ctx, Control* c, const char* name, const char* raw, int previous)
{
    (void)previous;
    if (std::strcmp(name, "MaxRows") == 0) {
        // Read in 64 bits and limited before narrowing to int, so a huge number becomes the
        // largest setting. Zero, negative or unreadable values that come out as 0 leave the row
        // limit as it was.
        int64_t rows = ReadAttributeInteger(raw);
        if (rows > 0) SetGridMaxRows(ctx, c, rows > kMaxCapacitySetting ? kMaxCapacitySetting : (int)rows);
    } else if (std::strcmp(name, "ColNames") == 0) {
        SetGridColumnNames(ctx, c);
    } else if (std::strcmp(name, "ColWidths") == 0) {
        SetGridColumnWidths(ctx, c, raw);
    }
}

// Keys typed by the user (never synthetic ones) go to the grid.
int GridClassKey(AppContext* ctx, Control* c, int key, int synthetic, int* event)
{
    (void)event;
    return synthetic ? 0 : GridKey(ctx, c, key);
}

// Passes on two separate answers: result is written when GridPress returns nonzero, and the return
// value tells whether the press was used up, which GridPress reports for a column resize.
int GridClassPress(AppContext* ctx, Control* c, int x, int y, int* result)
{
    int handled = 0;
    int r = GridPress(ctx, c, x, y, &handled);
    if (r) *result = r;
    return handled ? kPressHandled : kPressGoOn;
}

}  // namespace

// Layout of columns and rows ---------------------------------------------------------------------

void SetGridColumnWidths(AppContext* ctx, Control* c, const char* widths)
{
    (void)ctx;
    GridExt* g = (GridExt*)c->ext;
    const char* p = widths;
    // A list shorter than the columns changes the leading ones and leaves the rest: "40,60" on
    // four columns sets the first two. Surplus numbers are ignored. This list is split at commas
    // whatever ColDelim holds.
    for (int i = 0; i < g->columnCount && *p; i++) {
        g->colWidths[i] = (int32_t)std::clamp<int64_t>(ReadAttributeInteger(p), 0, kMaxCellSize);
        const char* comma = std::strchr(p, ',');
        if (!comma) break;
        p = comma + 1;
    }
}

// The text is the names, then optionally '!' and a list of widths: "Name,City!100,80" gives two
// columns of 100 and 80. Columns are counted by delimiters, so a text without one gives no
// columns.
void SetGridColumnNames(AppContext* ctx, Control* c)
{
    GridExt* g = (GridExt*)c->ext;
    char delimiter = g->ColDelim[0];
    const char* names = c->Value ? c->Value : "";
    const char* bang = std::strchr(names, '!');
    const char* end = bang ? bang : names + std::strlen(names);
    int delimiters = 0;
    if (delimiter)
        for (const char* p = names; p < end; p++)
            if (*p == delimiter) delimiters++;
    g->columnCount = delimiters ? std::min(delimiters + 1, kMaxGridColumns) : 0;
    const char* start = names;
    for (int i = 0; i < g->columnCount; i++) {
        const char* stop = start;
        while (stop < end && *stop != delimiter) stop++;
        // The starting width grows with the name's length in bytes plus 2, in units of the scroll
        // bar size: "Name" with a bar of 16 gets 6 * 16 = 96 pixels.
        g->colWidths[i] = (int32_t)(stop - start + 2) * ctx->page.scrollBarSize;
        start = stop < end ? stop + 1 : end;
    }
    // Has to follow the loop, which would otherwise overwrite the widths given after the '!'.
    if (bang) SetGridColumnWidths(ctx, c, bang + 1);
}

// Growing reallocates the slots and moves them, so pointers to rows are stale afterwards. Lowering
// the limit changes the counts but keeps the array as it is.
void SetGridMaxRows(AppContext* ctx, Control* c, int maxRows)
{
    GridExt* g = (GridExt*)c->ext;
    if (maxRows <= 0) return;
    maxRows = std::min(maxRows, kMaxCapacitySetting);
    int old = g->rows ? g->MaxRows : 0;
    if (maxRows > old) {
        g->rows = (GridRow*)PageRealloc(ctx, g->rows, (size_t)old * sizeof(GridRow), (size_t)maxRows * sizeof(GridRow));
        int height = g->RowHeight > 0 ? g->RowHeight : PageFontHeight(ctx) + 3;
        for (int r = old; r < maxRows; r++) {
            // New slots start without blocks, attributes or overrides, but with a height, because
            // heights can be read and set up to MaxRows, before a row has data.
            g->rows[r] = GridRow{};
            g->rows[r].height = height;
        }
    }
    g->MaxRows = maxRows;
    // After a lower limit nothing may point past it: surplus rows are dropped from the count, a
    // selection there is cleared, and a current row there sends the view back to the top.
    if (g->RowCount > maxRows) g->RowCount = maxRows;
    if (g->SelRow >= maxRows) g->SelRow = -1;
    if (g->topRow + g->currentRow >= maxRows) g->topRow = g->currentRow = 0;
}

// Public operations ------------------------------------------------------------------------------

GridExt* GridOf(Control* c)
{
    // The type is checked before the cast, since ext belongs to the control's class. The public
    // operations start here and treat null, a control of another class and a grid without its
    // record alike.
    return c && ClassOf(c).type == kTypeGrid && c->ext ? (GridExt*)c->ext : nullptr;
}

// -1 for the row or the column chooses the level: both give the grid's defaults, one gives the
// stored column or row record with its zeros, and two real indices give what the cell shows.
// Columns are checked against kMaxGridColumns, so attributes may be set before the columns are
// named. On 0, out is untouched.
int GetGridAttributes(AppContext* ctx, Control* c, int row, int column, int32_t out[7])
{
    (void)ctx;
    GridExt* g = GridOf(c);
    if (!g || row < -1 || column < -1 || row >= g->RowCount || column >= kMaxGridColumns) return 0;
    const int32_t defaults[kGridAttrWords] = {c->Style, c->Font, c->FG, c->BG, g->VAlign, g->Wrap, g->ed};
    if (row < 0 && column < 0) {
        std::memcpy(out, defaults, sizeof defaults);
        return 1;
    }
    const int32_t* col = column >= 0 ? g->colAttrs + (size_t)column * kGridAttrWords : nullptr;
    const GridRow* r = row >= 0 ? &g->rows[row] : nullptr;
    if (!r) {
        std::memcpy(out, col, sizeof defaults);
        return 1;
    }
    if (!col) {
        std::memcpy(out, r->attrs, sizeof defaults);
        return 1;
    }
    // An override replaces the other levels completely; its zero words are returned as zeros and
    // not filled from the defaults.
    if (const int32_t* own = OverrideOf(r, column)) {
        std::memcpy(out, own, sizeof defaults);
        return 1;
    }
    // These words combine the row and the column bit by bit: a row style of 1 and a column style
    // of 2 show as 3.
    for (int w : {kGridStyle, kGridVAlign, kGridWrap, kGridFont, kGridEd}) out[w] = r->attrs[w] | col[w];
    // Colours cannot be merged by bits, so the column's colour wins and the row's is used where
    // the column has none. The loop below then fills the words that are still 0 from the grid's
    // defaults.
    out[kGridFG] = col[kGridFG] ? col[kGridFG] : r->attrs[kGridFG];
    out[kGridBG] = col[kGridBG] ? col[kGridBG] : r->attrs[kGridBG];
    for (int w = 0; w < kGridAttrWords; w++)
        if (out[w] == 0) out[w] = defaults[w];
    return 1;
}

// Takes the same levels as GetGridAttributes and stores the whole record of seven words. To change
// one word, read the record first, change it and write it back, as GridWriteProperty does.
int SetGridAttributes(AppContext* ctx, Control* c, int row, int column, const int32_t in[7])
{
    GridExt* g = GridOf(c);
    if (!g || row < -1 || column < -1 || row >= g->RowCount || column >= kMaxGridColumns) return 0;
    size_t bytes = kGridAttrWords * sizeof(int32_t);
    if (row < 0 && column < 0) {
        c->Style = in[kGridStyle];
        c->Font = in[kGridFont];
        c->FG = in[kGridFG];
        c->BG = in[kGridBG];
        g->VAlign = in[kGridVAlign];
        g->Wrap = in[kGridWrap];
        g->ed = in[kGridEd];
    } else if (row < 0) {
        std::memcpy(g->colAttrs + (size_t)column * kGridAttrWords, in, bytes);
    } else if (column < 0) {
        std::memcpy(g->rows[row].attrs, in, bytes);
    } else {
        GridRow* r = &g->rows[row];
        if (column >= r->overrideColumns) {
            // Rows start without an override table. The first one covers the grid's columns at
            // once: column 2 in a grid of 6 gives max(3, 6, 0, 4) = 6 entries. Later growth
            // doubles it, up to kMaxGridColumns.
            int columns = std::max({column + 1, g->columnCount, r->overrideColumns * 2, 4});
            columns = std::min(columns, kMaxGridColumns);
            size_t entry = kOverrideWords * sizeof(int32_t);
            r->overrides = (int32_t*)PageRealloc(ctx, r->overrides, (size_t)r->overrideColumns * entry,
                                                 (size_t)columns * entry);
            // The added entries are zeroed so that their set marks read as unset; otherwise
            // OverrideOf could return leftover bytes as attributes.
            std::memset(r->overrides + (size_t)r->overrideColumns * kOverrideWords, 0,
                        (size_t)(columns - r->overrideColumns) * entry);
            r->overrideColumns = columns;
        }
        int32_t* e = r->overrides + (size_t)column * kOverrideWords;
        // From here on the cell keeps its own copy, so later changes to the row, the column or the
        // grid's defaults do not show in it until the row is cleared.
        e[0] = 1;
        std::memcpy(e + 1, in, bytes);
    }
    return 1;
}

// Null means the indices are outside the grid, while a cell the row does not hold yet reads as "".
// The pointer leads into the row's block and is good until that row is next changed.
const char* GridCellText(Control* c, int row, int column)
{
    GridExt* g = GridOf(c);
    if (!g || row < 0 || row >= g->RowCount || column < 0 || column >= kMaxGridColumns) return nullptr;
    int offset = CellOffset(&g->rows[row], column);
    return offset < 0 ? "" : g->rows[row].cells + offset;
}

int SetGridCellText(AppContext* ctx, Control* c, int row, int column, const char* text)
{
    GridExt* g = GridOf(c);
    if (!g || row < 0 || row >= g->RowCount || column < 0 || column >= kMaxGridColumns) return 0;
    GridRow* r = &g->rows[row];
    int added = (int)std::strlen(text ? text : "");
    if (column >= r->cellCount) {
        // Sets a cell past the row's end by adding the gap and the cell in one splice. A row of 2
        // cells set at column 4 gets two lone terminators, then the text with its own, and ends
        // with 5 cells.
        int missing = column - r->cellCount;  // empty cells before it
        std::string tail(missing, '\0');
        tail.append(text ? text : "", (size_t)added);
        tail.push_back('\0');
        Splice(ctx, r, r->length, 0, tail.data(), (int)tail.size());
        r->cellCount = column + 1;
        return 1;
    }
    int offset = CellOffset(r, column);
    int old = (int)std::strlen(r->cells + offset);
    // The old text is replaced without its terminator, so the zero byte that separates it from the
    // next cell stays in place.
    Splice(ctx, r, offset, old, text, added);
    return 1;
}

int GridAddRow(AppContext* ctx, Control* c, const char* text)
{
    GridExt* g = GridOf(c);
    if (!g || g->RowCount >= g->MaxRows) return 0;
    GridRow* r = &g->rows[g->RowCount];
    // A slot past the last row can already have a height from GridSetRowHeight, so it is kept. The
    // clearing removes attributes and overrides left by a row that used the slot earlier.
    ClearRow(r, r->height > 0 ? r->height : g->RowHeight);
    StoreRowText(ctx, r, text ? text : "", Delimiter(g));
    g->RowCount++;
    return 1;
}

int GridInsertRow(AppContext* ctx, Control* c, int index, const char* text)
{
    GridExt* g = GridOf(c);
    // The index may equal RowCount, which appends, but it must lie below MaxRows - 1. The next
    // line also refuses a grid without columns or rows, so a first row has to come from GridAddRow
    // or a query.
    if (!g || index < 0 || index >= g->MaxRows - 1 || index > g->RowCount) return 0;
    if (g->columnCount == 0 || g->RowCount == 0 || g->RowCount >= g->MaxRows) return 0;
    // The free slot after the last row is saved before the move overwrites it, then put at the
    // index. Copying a GridRow copies its block pointers, so without this swap two slots would
    // share one block and an edit of one row would change the other.
    GridRow spare = g->rows[g->RowCount];
    std::memmove(&g->rows[index + 1], &g->rows[index], (size_t)(g->RowCount - index) * sizeof(GridRow));
    ClearRow(&spare, g->RowHeight);
    g->rows[index] = spare;
    StoreRowText(ctx, &g->rows[index], text ? text : "", Delimiter(g));
    if (g->SelRow > index) g->SelRow++;
    g->RowCount++;
    return 1;
}

int GridDeleteRow(AppContext* ctx, Control* c, int index)
{
    (void)ctx;
    GridExt* g = GridOf(c);
    if (!g || index < 0 || index >= g->RowCount) return 0;
    // The record is taken out, the rows below move up, and the emptied record goes to the last
    // slot. Its blocks are thus kept for the next added row, and no two slots end up with the same
    // block.
    GridRow gone = g->rows[index];
    std::memmove(&g->rows[index], &g->rows[index + 1], (size_t)(g->RowCount - index - 1) * sizeof(GridRow));
    ClearRow(&gone, g->RowHeight);  // its cells and overrides go with it
    g->rows[g->RowCount - 1] = gone;
    // Keeps a selection below the deleted row on the same data: with row 5 selected, deleting row
    // 2 makes it 4. If the index is no longer a row after the count drops, the selection is
    // cleared.
    if (g->SelRow > index) g->SelRow--;
    g->RowCount--;
    if (g->SelRow >= g->RowCount) g->SelRow = -1;
    g->currentRow = g->topRow = 0;
    return 1;
}

void GridDeleteAll(AppContext* ctx, Control* c)
{
    (void)ctx;
    GridExt* g = GridOf(c);
    if (!g) return;
    // Clears the slots up to MaxRows, not just the rows in use, so heights set ahead for unused
    // slots go back to RowHeight too. The column attributes are also reset, while the column names
    // and widths stay.
    for (int r = 0; r < g->MaxRows; r++) ClearRow(&g->rows[r], g->RowHeight);
    std::memset(g->colAttrs, 0, (size_t)kMaxGridColumns * kGridAttrWords * sizeof(int32_t));
    g->RowCount = g->currentRow = g->topRow = g->SelRow = 0;
}

int GridCurrentRow(Control* c)
{
    GridExt* g = GridOf(c);
    return g ? g->topRow + g->currentRow : -1;
}

int GridVisibleRows(AppContext* ctx, Control* c)
{
    GridExt* g = GridOf(c);
    return g ? VisibleRowsIn(g, AreaOf(ctx, c, g).height) : 0;
}

void GridScrollToRow(AppContext* ctx, Control* c, int row)
{
    GridExt* g = GridOf(c);
    if (!g) return;
    int visible = GridVisibleRows(ctx, c);
    // A row already in view leaves the top row alone. Otherwise the row becomes the last visible
    // one: row 12 with 5 visible gives top row 8 and current row 4, and a row that fits on the
    // first page gives top row 0.
    if (row < g->topRow || row >= g->topRow + visible) g->topRow = row >= visible ? row - visible + 1 : 0;
    // Takes effect when no row is visible: the line above then gives row + 1, and this brings the
    // top back to the row, so currentRow does not turn negative.
    if (row < g->topRow) g->topRow = row;
    g->topRow = std::max(g->topRow, 0);
    g->currentRow = row - g->topRow;
}

// Refuses a row without data before anything moves, so a bad index leaves view and selection as
// they were.
int GridSetCurrentRow(AppContext* ctx, Control* c, int row)
{
    GridExt* g = GridOf(c);
    if (!g || row < 0 || row >= g->RowCount) return 0;
    GridScrollToRow(ctx, c, row);
    g->SelRow = row;
    return 1;
}

int GridSetCurrentColumn(AppContext* ctx, Control* c, int column)
{
    GridExt* g = GridOf(c);
    if (!g || column < 0 || column >= g->columnCount) return 0;
    g->CurCol = g->SelCol = column;
    // Scrolls to the column first; the range check then pulls back a scroll that went too far.
    FollowColumn(ctx, c, g);
    BringIntoRange(ctx, c, g);
    return 1;
}

int GridSelectCell(AppContext* ctx, Control* c, int row, int column)
{
    GridExt* g = GridOf(c);
    // Both indices are checked before either is applied, so a bad row does not move the column.
    if (!g || row < 0 || row >= g->RowCount || column < 0 || column >= g->columnCount) return 0;
    GridSetCurrentColumn(ctx, c, column);
    GridSetCurrentRow(ctx, c, row);
    return 1;
}

int GridSetTopRow(AppContext* ctx, Control* c, int row)
{
    GridExt* g = GridOf(c);
    if (!g) return 0;
    // The current row is held as a data index while the top changes, then made relative again.
    // From top 0 and current 4, a new top of 2 gives 2, still row 4. A new top of 20 gives -16,
    // which the second range check turns into 0, so row 20 becomes current.
    int current = g->topRow + g->currentRow;
    g->topRow = row;
    BringIntoRange(ctx, c, g);
    g->currentRow = current - g->topRow;
    BringIntoRange(ctx, c, g);
    return 1;
}

// Accepts columns beyond the named ones, but naming the columns again computes fresh widths over
// them. A width of 0 is allowed.
int GridSetColumnWidth(Control* c, int column, int width)
{
    GridExt* g = GridOf(c);
    if (!g || column < 0 || column >= kMaxGridColumns || width < 0 || width > kMaxCellSize) return 0;
    g->colWidths[column] = width;
    return 1;
}

int GridSetRowHeight(Control* c, int row, int height)
{
    GridExt* g = GridOf(c);
    if (!g || row < 0 || row >= g->MaxRows || height <= 0 || height > kMaxCellSize) return 0;
    g->rows[row].height = height;
    return 1;
}

int GridColumnWidth(Control* c, int column, int* width)
{
    GridExt* g = GridOf(c);
    if (!g || column < 0 || column >= kMaxGridColumns) return 0;
    *width = g->colWidths[column];
    return 1;
}

int GridRowHeight(Control* c, int row, int* height)
{
    GridExt* g = GridOf(c);
    if (!g || row < 0 || row >= g->MaxRows) return 0;
    *height = g->rows[row].height;
    return 1;
}

// The position is relative to the control's corner, not to the screen, and it is not clipped. With
// a header of 20, rows of 16 and top row 3, row 1 lies at 20 - 32 = -12.
int GridCellPosition(AppContext* ctx, Control* c, int row, int column, int* x, int* y)
{
    (void)ctx;
    GridExt* g = GridOf(c);
    if (!g || row < 0 || row >= g->RowCount || column < 0 || column >= g->columnCount) return 0;
    *x = ColumnLeft(g, column) - g->ScrollX;
    int64_t top = g->HdrHeight;
    if (row >= g->topRow)
        for (int r = g->topRow; r < row; r++) top += RowHeightAt(g, r);
    else
        for (int r = row; r < g->topRow; r++) top -= RowHeightAt(g, r);
    *y = SaturatedAdd(top, 0);
    return 1;
}

void GridSetColumnNames(AppContext* ctx, Control* c, const char* names)
{
    GridExt* g = GridOf(c);
    if (!g) return;
    int length = (int)std::strlen(names);
    // The value text is replaced in place when it fits. Otherwise a new block with a little room
    // to spare takes over, and its size is recorded so that the next call can compare with it.
    if (length + 1 > c->valueCapacity) {
        c->Value = (char*)PageTrackedBlock(ctx, (size_t)length + 10);
        c->valueCapacity = length + 10;
    }
    std::memcpy(c->Value, names, (size_t)length + 1);
    SetGridColumnNames(ctx, c);
}

// Overwrites heights set for single rows. Slots without data are included, because GridAddRow and
// the query keep the height they find.
void GridApplyRowHeight(Control* c)
{
    GridExt* g = GridOf(c);
    if (!g) return;
    for (int r = 0; r < g->MaxRows; r++) g->rows[r].height = g->RowHeight;
}

int GridFillFromSql(AppContext* ctx, Control* c, const char* sql)
{
    GridExt* g = GridOf(c);
    if (!g || !sql) return 0;
    // A one-letter prefix picks the workspace, in either case: "b:" or "B:" is 1 and is cut off
    // the statement. Without a prefix it is workspace 9.
    int workspace = 9;
    char first = sql[0] >= 'A' && sql[0] <= 'Z' ? (char)(sql[0] + 32) : sql[0];
    if (first >= 'a' && first <= 'z' && sql[1] == ':') {
        workspace = first - 'a';
        sql += 2;
    }
    DbConnection* db = ctx->data.databaseWorkspace;
    char error[200] = "";
    // The range test stands first, so RecSetOpen is not called with a workspace outside the table.
    // A failure shows a message and returns before RowCount is reset, so the grid keeps its rows.
    if (workspace >= kDbWorkspaceCount ||
        RecSetOpen(db, ctx->data.databaseConnection, workspace, sql, error, sizeof error) != workspace) {
        if (workspace >= kDbWorkspaceCount) CopyText(error, sizeof error, "Invalid Workspace.");
        ShowMessage(ctx, error);
        return 0;
    }
    g->RowCount = 0;
    int fields = -1;
    std::string packed;
    char delimiter[2] = {Delimiter(g), 0};
    while (RecSetFetch(db, workspace)) {
        int count = RecSetFieldCount(db, workspace);
        // The titles come from the first record, so a query without records empties the grid but
        // leaves its column names and widths.
        if (fields < 0) {
            fields = count;
            std::string names;
            for (int i = 0; i < count; i++) {
                if (i) names += delimiter;
                const char* name = RecSetFieldName(db, workspace, i);
                names += name ? name : "";
            }
            // One column still needs a delimiter to count as a column.
            if (count == 1) names += delimiter;
            GridSetColumnNames(ctx, c, names.c_str());
        }
        if (g->RowCount >= g->MaxRows) break;
        packed.clear();
        for (int i = 0; i < count; i++) {
            const char* value = RecSetFieldValue(db, workspace, i);
            // The values are packed with their terminators directly and do not pass through
            // StoreRowText, so a delimiter inside a value does not split it into two cells.
            packed += value ? value : "";
            packed.push_back('\0');
        }
        GridRow* r = &g->rows[g->RowCount];
        ClearRow(r, r->height > 0 ? r->height : g->RowHeight);
        Reserve(ctx, r, (int)packed.size());
        std::memcpy(r->cells, packed.data(), packed.size());
        r->length = (int)packed.size();
        r->cellCount = count;
        g->RowCount++;
    }
    RecSetClose(db, workspace);
    // The new row count may be smaller than the old position, so the top row, current row and
    // scroll are fitted to it.
    BringIntoRange(ctx, c, g);
    return 1;
}

// Keys that move the position leave the switch and share the last three lines, which correct the
// range and store the selection; cases may therefore overshoot. Enter changes nothing and just
// stores the selection. The Shift keys, a move out of the grid and edits return on their own.
int GridKey(AppContext* ctx, Control* c, int key)
{
    GridExt* g = GridOf(c);
    if (!g) return 0;
    GridArea a = AreaOf(ctx, c, g);
    int visible = VisibleRowsIn(g, a.height);
    int total = TotalWidth(g);
    switch (key) {
    case kKeyEnter: break;
    case kKeyPageUp: g->topRow -= visible; break;
    case kKeyPageDown: g->topRow += visible; break;
    case kKeyHome: g->topRow = g->currentRow = 0; break;
    case kKeyEnd:
        // With fewer rows than fit, End puts the cursor on the last row of an unscrolled view.
        // Otherwise the last page is shown with the cursor at its bottom: 50 rows with 10 visible
        // give top row 40 and current row 9.
        if (g->RowCount < visible) {
            g->topRow = 0;
            g->currentRow = g->RowCount - 1;
        } else {
            g->topRow = g->RowCount - visible;
            g->currentRow = visible - 1;
        }
        break;
    case kKeyLeft:
    case kKeyRight:
        if (key == kKeyLeft) g->CurCol = std::max(g->CurCol - 1, 0);
        if (key == kKeyRight && g->CurCol + 1 < g->columnCount) g->CurCol++;
        FollowColumn(ctx, c, g);
        break;
    case kKeyUp:
        // Up on the first row, and Down on the last, hand the focus on instead of moving. An empty
        // grid meets both conditions, so it does not trap the focus.
        if (g->topRow + g->currentRow <= 0) return FocusNext(ctx, 1);
        if (g->currentRow > 0)
            g->currentRow--;
        else
            g->topRow--;
        break;
    case kKeyDown:
        if (g->topRow + g->currentRow >= g->RowCount - 1) return FocusNext(ctx, 0);
        // The cursor moves down inside the view until it reaches the last visible row; after that
        // the view scrolls under it.
        if (g->currentRow + 1 > visible - 1)
            g->topRow++;
        else
            g->currentRow++;
        break;
    case kKeyShiftUp:
    case kKeyShiftDown:
    case kKeyShiftLeft:
    case kKeyShiftRight: {
        // These keys scroll without storing a selection. currentRow keeps its place in the view,
        // so the row it stands for moves along with topRow. The old offsets are kept to see
        // whether the range check let the scroll through.
        int top = g->topRow, scroll = g->ScrollX;
        if (key == kKeyShiftUp) g->topRow--;
        if (key == kKeyShiftDown) g->topRow++;
        if (key == kKeyShiftLeft) g->ScrollX = std::max(g->ScrollX - 3 * a.bar, 0);
        if (key == kKeyShiftRight) g->ScrollX = std::min(g->ScrollX + 3 * a.bar, std::max(total - a.width, 0));
        BringIntoRange(ctx, c, g);
        if (g->topRow == top && g->ScrollX == scroll) ctx->interaction.scrollDragState = 4;
        return 1;
    }
    default: return EditCell(ctx, c, g, key);
    }
    BringIntoRange(ctx, c, g);
    StoreSelection(g);
    return 1;
}

// A press at pos along one of the grid's bars (from start to end): the arrow boxes step, the track
// beside the thumb moves the offset by a page and then steps, the thumb arms a drag. state is the
// page's scroll-drag state of the bar (1 vertical, 2 horizontal; 4 more while a thumb is held).
static int BarPress(AppContext* ctx, Control* c, GridExt* g, int pos, int start, int end, int thumbStart, int thumbLength,
             int32_t* offset, int page, int back, int forward, int state)
{
    InteractionBlock& in = ctx->interaction;
    int t = ctx->page.scrollBarSize;
    in.scrollDragState = state;
    // The arrow boxes take one bar size at each end and are tested before the thumb. They reuse
    // the Shift keys, so a click and a key scroll by the same step.
    if (pos < start + t) return GridKey(ctx, c, back);
    if (pos >= end - t) return GridKey(ctx, c, forward);
    if (pos < thumbStart || pos >= thumbStart + thumbLength) {
        bool before = pos < thumbStart;
        *offset += before ? -page : page;
        // The page move is fitted to the grid before the extra step. With a page of 10 and top row
        // 20, a press below the thumb gives 30 and then 31, if there are enough rows.
        BringIntoRange(ctx, c, g);
        return GridKey(ctx, c, before ? back : forward);
    }
    in.scrollDragState = state + 4;
    // Remembers where the thumbs stood when the press came; GridDrag adds the pointer's movement
    // to these. Both are stored, and the drag chooses by the bar the pointer is on. The positions
    // come from the last painting, so they match what the user sees.
    g->hDragAnchor = g->hThumbLeft;
    g->vDragAnchor = g->vThumbTop;
    return 0;
}

int GridPress(AppContext* ctx, Control* c, int px, int py, int* handled)
{
    GridExt* g = GridOf(c);
    *handled = 0;
    if (!g) return 0;
    InteractionBlock& in = ctx->interaction;
    GridArea a = AreaOf(ctx, c, g);
    int t = a.bar;
    // A press starts from no selection and no drag. The bars are tested first and return, so a
    // press on them leaves the selection cleared; the column is found next, since both the header
    // and the rows need it.
    g->SelRow = g->SelCol = -1;
    g->vDragAnchor = g->hDragAnchor = -1;
    int visible = VisibleRowsIn(g, a.height);
    int barTop = a.y + a.height;
    if (a.horizontal && px >= a.x - 1 && py >= barTop + 2 && px < a.x + a.width && py < barTop + t + 2)
        return BarPress(ctx, c, g, px, a.x - 1, a.x + a.width, g->hThumbLeft, g->hThumbLength, &g->ScrollX, 9 * t,
                        kKeyShiftLeft, kKeyShiftRight, 2);
    int barLeft = a.x + a.width - 1;
    if (a.vertical && px >= barLeft && px <= barLeft + t && py >= a.y && py < a.y + a.height)
        return BarPress(ctx, c, g, py, a.y, a.y + a.height, g->vThumbTop, g->vThumbLength, &g->topRow, visible,
                        kKeyShiftUp, kKeyShiftDown, 1);
    // The press in content coordinates: the control's left edge and the scroll offset are taken
    // out, so it can be compared with sums of column widths.
    int content = px - a.x + g->ScrollX;
    int left = 0;
    for (int i = 0; i < g->columnCount; i++) {
        int right = left + g->colWidths[i];
        // The hit zones are shifted left by 5, like the drawn cells. With widths 60 and 80, a
        // content position of 50 picks the first column and 58 the second.
        if (left - 5 < content && content < right - 5) {
            g->CurCol = g->SelCol = i;
            break;
        }
        left = right;
    }
    if (py > a.y && py < a.y + g->HdrHeight) {
        in.scrollDragState = 6;
        // Undoes the 5-pixel shift, so j can be compared with the nominal right edges. The first
        // edge within 20 pixels is moved to the press: a column of 100 pressed at content 107 has
        // j = 112 and becomes 112 wide.
        int j = content + 5;
        int right = 0;
        for (int i = 0; i < g->columnCount; i++) {
            right += g->colWidths[i];
            if (right - kEdgeReach < j && j < right + kEdgeReach) {
                int width = g->colWidths[i] + j - right;
                // Shrinking stops at 30 pixels, but a column already narrower keeps its width
                // instead of jumping up to 30: for a width of 25 the floor is min(25, 30) = 25.
                if (j <= right) width = std::max(width, std::min(g->colWidths[i], kMinColumnWidth));
                g->colWidths[i] = width;
                *handled = 1;
                break;
            }
        }
        return 1;
    }
    int y = a.y + g->HdrHeight;
    int row = 0;
    // Walks down from the top row until the press lies inside a row. The bound allows one row past
    // the full ones, and positions below the data count RowHeight, so the walk ends in an empty
    // grid as well.
    for (int r = g->topRow; y + RowHeightAt(g, r) <= py && row < visible + 1; r++, row++) y += RowHeightAt(g, r);
    if (g->topRow + row < g->RowCount) {
        // A press on the partly shown row at the bottom selects the last fully visible one,
        // because currentRow has to stay inside the view.
        g->currentRow = std::min(row, std::max(visible - 1, 0));
        g->SelRow = g->topRow + g->currentRow;
    } else {
        g->SelRow = -2;  // below the last row: nothing is selected and the current row stays
    }
    return 1;
}

int GridDrag(AppContext* ctx, Control* c, int px, int py)
{
    GridExt* g = GridOf(c);
    if (!g) return 0;
    InteractionBlock& in = ctx->interaction;
    GridArea a = AreaOf(ctx, c, g);
    int t = a.bar;
    int qx = in.pressX, qy = in.pressY;
    int barLeft = a.x + a.width - 1;
    int barTop = a.y + a.height;
    bool thumbDrag = false;
    // A thumb moves while the pointer is on its bar's strip. Its new place is the anchor plus the
    // distance from the press, not the pointer itself, so the thumb does not jump to the pointer
    // when the drag starts.
    if (g->vDragAnchor >= 0 && a.vertical && px >= barLeft && px <= barLeft + t) {
        int visible = VisibleRowsIn(g, a.height);
        g->topRow = VerticalThumbToOffset(a.y, a.height, t, visible, g->RowCount, g->vDragAnchor + (py - qy));
        thumbDrag = true;
    } else if (g->hDragAnchor >= 0 && a.horizontal && py >= barTop && py <= barTop + t + 2) {
        g->ScrollX = HorizontalThumbToOffset(a.x, a.width, t, a.width, TotalWidth(g), g->hDragAnchor + (px - qx));
        thumbDrag = true;
    }
    if (thumbDrag) {
        int current = g->topRow + g->currentRow;
        BringIntoRange(ctx, c, g);
        (void)current;
        if (in.scrollDragState <= 3) in.scrollDragState += 4;
        MarkControl(ctx, c);
        ShowRect(ctx, a.x - 2, a.y - 2, a.w + 4, a.h + 4);
        return 0;
    }
    // Away from a held thumb a drag acts as a repeated press, so it keeps selecting cells or
    // resizing a column. GridPress clears the anchors, so they are put back afterwards and the
    // thumb follows again once the pointer returns to the bar.
    int vAnchor = g->vDragAnchor, hAnchor = g->hDragAnchor;
    int handled = 0;
    GridPress(ctx, c, px, py, &handled);
    g->vDragAnchor = vAnchor;
    g->hDragAnchor = hAnchor;
    MarkControl(ctx, c);
    // Shows the control at once, with a margin of 2 pixels on each side.
    ShowRect(ctx, a.x - 2, a.y - 2, a.w + 4, a.h + 4);
    return 0;
}

// Script properties ------------------------------------------------------------------------------

namespace {

// Word of the attribute record a "Cell..." name chooses by the letters after "Cell" (s style, fo
// font, fg and bg colours, e edit flag, w wrap, v vertical alignment); -1 for none.
int CellAttributeWord(const char* name)
{
    if (std::strlen(name) < 5 || CompareNoCase(std::string(name, 4).c_str(), "Cell") != 0) return -1;
    std::string rest(name + 4);
    // The letters are compared as a prefix without regard to case, so both "CellS" and "CellStyle"
    // give the style. Font and foreground both begin with f, so their entries need two letters.
    for (char& ch : rest) ch = (char)(ch >= 'A' && ch <= 'Z' ? ch + 32 : ch);
    static const struct {
        const char* letters;
        int word;
    } kWords[] = {{"s", kGridStyle}, {"fo", kGridFont}, {"fg", kGridFG}, {"bg", kGridBG},
                  {"e", kGridEd},    {"w", kGridWrap},  {"v", kGridVAlign}};
    for (const auto& k : kWords)
        if (rest.compare(0, std::strlen(k.letters), k.letters) == 0) return k.word;
    return -1;
}

bool Named(const char* name, const char* property) { return CompareNoCase(name, property) == 0; }

}  // namespace

// Returns 1 with the value set, 0 when the indices lie outside the grid, and -1 when the name is
// not handled here. The callers raise an error for 0 and pass -1 on, so the two must not be mixed
// up.
int GridReadProperty(AppContext* ctx, Control* c, const char* name, int a, int b, int32_t* value)
{
    GridExt* g = GridOf(c);
    if (!g) return -1;
    if (Named(name, "CurRow")) return *value = g->topRow + g->currentRow, 1;
    if (Named(name, "ScrollY")) return *value = g->topRow, 1;
    if (Named(name, "MaxRows")) return *value = g->MaxRows, 1;
    if (Named(name, "FldWidth")) return GridColumnWidth(c, a, value);
    if (Named(name, "FldHeight")) return GridRowHeight(c, a, value);
    if (Named(name, "CellX") || Named(name, "CellY")) {
        int x, y;
        if (!GridCellPosition(ctx, c, a, b, &x, &y)) return 0;
        *value = Named(name, "CellX") ? x : y;
        return 1;
    }
    int word = CellAttributeWord(name);
    if (word < 0) return -1;
    int32_t attrs[kGridAttrWords];
    if (!GetGridAttributes(ctx, c, a, b, attrs)) return 0;
    *value = attrs[word];
    return 1;
}

int GridWriteProperty(AppContext* ctx, Control* c, const char* name, int a, int b, int32_t value)
{
    GridExt* g = GridOf(c);
    if (!g) return -1;
    if (Named(name, "CurRow")) return GridSetCurrentRow(ctx, c, value);
    if (Named(name, "ScrollY")) return GridSetTopRow(ctx, c, value);
    if (Named(name, "MaxRows")) {
        if (value <= 0 || value > kMaxCapacitySetting) return 0;
        SetGridMaxRows(ctx, c, value);
        BringIntoRange(ctx, c, g);
        return 1;
    }
    // Scripts may set sizes below 800, a tighter limit than the setters have. Negative values, and
    // a height of 0, are turned down by the setters themselves.
    if (Named(name, "FldWidth")) return value < 800 && GridSetColumnWidth(c, a, value);
    if (Named(name, "FldHeight")) return value < 800 && GridSetRowHeight(c, a, value);
    if (Named(name, "CellX") || Named(name, "CellY")) {
        int x, y;
        return GridCellPosition(ctx, c, a, b, &x, &y);  // a position is not stored
    }
    int word = CellAttributeWord(name);
    if (word < 0) return -1;
    int32_t attrs[kGridAttrWords];
    // The record is read, one word is changed and the whole is written back. For a cell the read
    // gives the effective attributes, so the first write fixes all seven as the cell's own. With
    // both indices at -1 the grid's defaults change.
    if (!GetGridAttributes(ctx, c, a, b, attrs)) return 0;
    attrs[word] = value;
    return SetGridAttributes(ctx, c, a, b, attrs);
}

int GridPropertyWritten(AppContext* ctx, Control* c, const char* name, int32_t previous)
{
    GridExt* g = GridOf(c);
    if (!g) return 1;
    if (Named(name, "SelRow")) {
        // The field already holds the new value here. It is set back to the old one first, so a
        // refused row leaves the property as it was, and GridSetCurrentRow then stores the value
        // if it is good.
        int row = g->SelRow;
        g->SelRow = previous;
        // -1 clears the selection without moving the view or the current row.
        if (row == -1) return g->SelRow = -1, 1;
        return GridSetCurrentRow(ctx, c, row);
    }
    if (Named(name, "SelCol") || Named(name, "CurCol")) {
        int32_t* field = Named(name, "SelCol") ? &g->SelCol : &g->CurCol;
        int column = *field;
        *field = previous;
        // -1 is accepted for SelCol, where it means no selection. For CurCol it goes on to
        // GridSetCurrentColumn, which refuses it.
        if (column == -1 && field == &g->SelCol) return g->SelCol = -1, 1;
        return GridSetCurrentColumn(ctx, c, column);
    }
    if (Named(name, "ScrollX")) {
        BringIntoRange(ctx, c, g);
        return 1;
    }
    if (Named(name, "HdrHeight")) {
        if (g->HdrHeight < 0) return g->HdrHeight = previous, 0;
        // The control's height follows the header's, so the room for rows stays the same: raising
        // HdrHeight from 20 to 30 adds 10 to H.
        c->H = SaturatedAdd(c->H, (int64_t)g->HdrHeight - previous);
        return 1;
    }
    if (Named(name, "RowHeight")) {
        if (g->RowHeight <= 0) return g->RowHeight = previous, 0;
        GridApplyRowHeight(c);
        return 1;
    }
    if (Named(name, "SQL")) {
        if (g->SQL && g->SQL[0]) GridFillFromSql(ctx, c, g->SQL);
        return 1;
    }
    if (Named(name, "ColNames")) SetGridColumnNames(ctx, c);
    return 1;
}

// Script methods ---------------------------------------------------------------------------------

namespace {

bool IsDelimiterToken(const ScriptToken& t, char d) { return t.kind == TokenDelimiter && t.text[0] == d; }

// Reads the next token and checks that it is the delimiter; raises the error otherwise.
bool Expect(AppContext* ctx, char delimiter, int error)
{
    NextToken(ctx);
    if (ctx->script.scriptError) return false;
    if (IsDelimiterToken(ctx->script.token, delimiter)) return true;
    RaiseScriptError(ctx, error);
    return false;
}

ScriptValue TextArgument()
{
    ScriptValue v;
    v.type = ValueString;
    return v;
}

// "(index) = value" of fldwidth and fldheight, "(r, c) = value" of the cell attributes.
bool IndexedAssignment(AppContext* ctx, const char* indices, int32_t* a, int32_t* b, int32_t* value, int closeError)
{
    // Reads the script in the order it is written, so the steps cannot be rearranged. b may be
    // null when indices names a single value. The value is used only if it was read and no script
    // error is pending.
    if (!Expect(ctx, '(', kErrOpenParenExpected)) return false;
    if (GetLBasicParams(ctx, indices, a, b) < 0) return false;
    if (!Expect(ctx, ')', closeError)) return false;
    if (!Expect(ctx, '=', kErrEqualsExpected)) return false;
    return EvaluateInteger(ctx, value) && !ctx->script.scriptError;
}

}  // namespace

// Returns -1 for a name that is no grid method, 0 after a failure and 1 when the call was carried
// out. The -1 is returned before a token is read, so the caller still finds the script position
// unchanged.
int GridMethod(AppContext* ctx, Control* c, const char* name)
{
    GridExt* g = GridOf(c);
    if (!g) return -1;
    int32_t a = 0, b = 0, value = 0;
    if (Named(name, "fldwidth") || Named(name, "fldheight")) {
        if (!IndexedAssignment(ctx, "i", &a, nullptr, &value, kErrCloseParenExpected)) return 0;
        int ok = GridWriteProperty(ctx, c, Named(name, "fldwidth") ? "FldWidth" : "FldHeight", a, 0, value);
        if (ok != 1) RaiseScriptError(ctx, kErrValueOutOfRange);
        return ok == 1;
    }
    if (CompareNoCase(std::string(name).substr(0, 4).c_str(), "Cell") == 0 && std::strlen(name) > 4) {
        if (!IndexedAssignment(ctx, "ii", &a, &b, &value, kErrCommaExpected)) return 0;
        int32_t attrs[kGridAttrWords];
        int word = CellAttributeWord(name);
        int ok = GetGridAttributes(ctx, c, a, b, attrs);
        if (ok && word >= 0) attrs[word] = value;
        if (ok) ok = SetGridAttributes(ctx, c, a, b, attrs);
        if (!ok) RaiseScriptError(ctx, kErrValueOutOfRange);
        return ok;
    }
    static const struct {
        const char* name;
        const char* signature;
    } kMethods[] = {{"addrow", "s"}, {"insertrow", "is"}, {"deleterow", "i"}, {"deleteall", ""},
                    {"selcell", "ii"}, {"setfld", "s"}};
    // The signature found here serves twice: null marks an unknown name, and its letters say which
    // arguments to read, i for an integer and s for a text.
    const char* signature = nullptr;
    for (const auto& m : kMethods)
        if (Named(name, m.name)) signature = m.signature;
    if (!signature) return -1;
    if (!Expect(ctx, '(', kErrOpenParenExpected)) return 0;
    ScriptValue text = TextArgument();
    int read = 0;
    if (Named(name, "addrow") || Named(name, "setfld"))
        read = GetLBasicParams(ctx, signature, &text);
    else if (Named(name, "insertrow"))
        read = GetLBasicParams(ctx, signature, &a, &text);
    else if (signature[0])
        read = GetLBasicParams(ctx, signature, &a, &b);
    if (read < 0) return 0;
    bool hasText = Named(name, "addrow") || Named(name, "setfld") || Named(name, "insertrow");
    int ok = 1;
    // The closing parenthesis is checked before anything is done, so a malformed call leaves the
    // grid unchanged.
    if (Expect(ctx, ')', kErrCloseParenExpected)) {
        // The results of the row methods are not turned into script errors: adding to a full grid
        // or deleting a missing row does nothing. A bad cell for selcell does raise one.
        if (Named(name, "addrow")) GridAddRow(ctx, c, text.text);
        if (Named(name, "insertrow")) GridInsertRow(ctx, c, a, text.text);
        if (Named(name, "deleterow")) GridDeleteRow(ctx, c, a);
        if (Named(name, "deleteall")) GridDeleteAll(ctx, c);
        if (Named(name, "setfld")) GridSetColumnNames(ctx, c, text.text);
        if (Named(name, "selcell") && !GridSelectCell(ctx, c, a, b)) {
            RaiseScriptError(ctx, kErrValueOutOfRange);
            ok = 0;
        }
    } else {
        ok = 0;
    }
    // The text is released after the method has run, and also when the closing parenthesis was
    // missing.
    if (hasText) FreeTemporary(&text);
    return ok;
}

// Painting ---------------------------------------------------------------------------------------

void PaintEditGrid(AppContext* ctx, Control* c, int x, int y, int focused)
{
    // Draws the background, bars and titles first, then the rows, and last the current cell of a
    // focused grid, which has to lie on top of its row. Drawing the bars also records the thumb
    // positions that presses and drags use. Font and colour are put back for the caller.
    GridExt* g = GridOf(c);
    if (!g) return;
    GridArea a = AreaAt(ctx, c, g, x, y);
    x = a.x;
    y = a.y;
    const auto& items = ctx->page.styleItems;
    int fontHeight = ctx->graphics.fontHeight;
    int previousFont = ctx->graphics.currentFont;
    int previousColour = GetDrawColour(ctx);
    int t = a.bar;
    int gridRight = x + a.width;  // G
    int gridBottom = y + a.height;
    int visible = VisibleRowsIn(g, a.height);
    int total = TotalWidth(g);

    DrawRect(ctx, x - 1, y, a.width, a.height, 1, 1, c->Brdr, c->BG);
    DrawRect(ctx, x, y, a.width, g->HdrHeight, 1, 1, c->Brdr, g->HdrBG);
    if (a.vertical)
        DrawVerticalScrollBar(ctx, x + a.w + 1 - t, y, a.height, t, visible, g->RowCount, g->topRow, &g->vThumbLength,
                              &g->vThumbTop);
    else
        DrawVLine(ctx, x + a.w, y, y + a.h - 1, 1, c->Brdr);
    if (a.horizontal)
        DrawHorizontalScrollBar(ctx, x, gridBottom, a.width, t, a.width, total, g->ScrollX, &g->hThumbLength,
                                &g->hThumbLeft);

    // Column titles.
    SelectFont(ctx, g->HdrFont);
    int headerFontHeight = ctx->graphics.fontHeight;
    const char* names = c->Value ? c->Value : "";
    char delimiter = Delimiter(g);
    auto limit = [&](int v) { return std::clamp(v, x, gridRight - 1); };
    int left = x - g->ScrollX;
    for (int i = 0; i < g->columnCount && left < gridRight; i++) {
        int right = left + g->colWidths[i];
        // The extra 5 makes up for the border being drawn at right - 6: for a column cut off by
        // the edge it lands on gridRight - 1, the last pixel of the area.
        if (right > gridRight) right = gridRight + 5;
        const char* end = names;
        while (*end && *end != delimiter && *end != '!') end++;
        std::string name(names, end);
        // Steps over a delimiter but stays on '!' or the end, so the widths list is not read as
        // titles and any further columns get empty ones.
        names = *end == delimiter ? end + 1 : end;
        SetDrawColour(ctx, g->HdrCol);
        DrawClipped(ctx, left + 5, y + g->HdrHeight / 2 - headerFontHeight / 2 + 1, name.c_str(), g->HdrStyle,
                    std::min(right, gridRight) - 10);
        if (g->HdrBrdrLtCol) {
            int lx = limit(i == 0 ? left : left - 4);
            DrawVLine(ctx, lx, y + 1, y + g->HdrHeight - 2, 1, g->HdrBrdrLtCol);
            DrawHLine(ctx, lx, y + 1, limit(right), 1, g->HdrBrdrLtCol);
        }
        if (g->HdrBrdrCol) {
            DrawVLine(ctx, limit(right - 6), y + 2, y + g->HdrHeight - 2, 1, g->HdrBrdrCol);
            DrawHLine(ctx, limit(i == 0 ? left + 1 : left - 3), y + g->HdrHeight - 2, limit(right - 6), 1,
                      g->HdrBrdrCol);
        }
        // Computed afresh from the widths, because right may have been changed above for clipping.
        left = x - g->ScrollX + ColumnLeft(g, i + 1);
    }
    SelectFont(ctx, previousFont);

    // Rows.
    int clipRight = x + a.w - (a.vertical ? t : 0);
    int current = g->topRow + g->currentRow;
    int rowTop = y + g->HdrHeight;
    for (int r = g->topRow; g->columnCount > 0 && r < g->RowCount; r++) {
        int height = RowHeightAt(g, r);
        // A row is drawn when it fits completely above the bottom edge; the first that does not
        // ends the loop, as the rows after it lie lower still.
        if (rowTop >= gridBottom - fontHeight || rowTop + height >= gridBottom) break;
        const GridRow* row = &g->rows[r];
        // The cell pointer moves along with the columns, which saves searching from the row's
        // start for each cell. It has to advance for columns scrolled out of view too, so that
        // happens before the clipping test.
        const char* cell = row->cells;
        int cellsLeft = row->cellCount;
        int start = 0;  // sum of the widths before the column
        for (int col = 0; col < g->columnCount; col++) {
            int width = g->colWidths[col];
            int columnStart = x - g->ScrollX + start;
            int cellLeft = col == 0 ? columnStart : columnStart - 5;
            int cellWidth = col == 0 ? width - 5 : width;
            start += width;
            const char* text = cellsLeft > 0 ? cell : "";
            if (cellsLeft > 0) {
                cell += std::strlen(cell) + 1;
                cellsLeft--;
            }
            int drawLeft = std::max(cellLeft, x), drawRight = std::min(cellLeft + cellWidth, clipRight);
            if (drawLeft >= drawRight) {
                // Nothing further right can be visible once a cell starts past the edge, so the
                // loop ends. A cell hidden on the left, or one without width, is just skipped.
                if (cellLeft >= clipRight) break;
                continue;
            }
            int32_t attrs[kGridAttrWords];
            GetGridAttributes(ctx, c, r, col, attrs);
            // Striped rows show where the effective background is 0, which for a cell without an
            // override means that the grid's own BG is 0 as well. Row 0 counts as even.
            int bg = attrs[kGridBG] ? attrs[kGridBG] : (r % 2 ? g->OddRowBG : g->EvenROWBG);
            int fg = attrs[kGridFG];
            if (r == current) {
                // Later lines win: the column colour covers the row colour in the current cell,
                // and SelFG beats the page's style item. A colour of 0 means not set and leaves
                // the earlier one.
                if (g->RowSelCol) bg = g->RowSelCol;
                if (col == g->CurCol && g->ColSelCol) bg = g->ColSelCol;
                if (items[124]) fg = items[124];
                if (c->SelFG) fg = c->SelFG;
            }
            // With a separator colour the fill stops one pixel short, where the line is drawn
            // after the row's cells.
            FillRect(ctx, drawLeft, rowTop, drawRight - drawLeft, g->RowSepCol ? height - 1 : height, bg);
            if (g->ColSepCol) DrawVLine(ctx, drawLeft, rowTop, rowTop + height - 1, 1, g->ColSepCol);
            SelectFont(ctx, attrs[kGridFont]);
            int fh = ctx->graphics.fontHeight;
            int textY = rowTop + 1;
            // 2 puts the text at the bottom and 1 at the top. Other values centre it if the row is
            // more than 3 pixels taller than the font: a height of 30 and a font of 13 start the
            // text 8 pixels down.
            if (attrs[kGridVAlign] == 2)
                textY = rowTop + height - fh - 1;
            else if (attrs[kGridVAlign] != 1 && height > fh + 3)
                textY = rowTop + (height - fh) / 2;
            SetDrawColour(ctx, fg);
            int textRight = std::min(x + a.w, columnStart + width) - (a.vertical ? t : 0);
            if (text[0])
                DrawWrappedText(ctx, text, 0, columnStart + 5, textY, drawLeft, textRight, rowTop + height,
                                attrs[kGridStyle], attrs[kGridWrap] == 1);
            SelectFont(ctx, previousFont);
        }
        if (g->RowSepCol) DrawHLine(ctx, x, rowTop + height - 1, clipRight - 1, 1, g->RowSepCol);
        rowTop += height;
    }

    // The position may point at a row or column without data, for instance in an empty grid, and
    // then no caret is placed here.
    if (focused && current < g->RowCount && g->CurCol < g->columnCount) {
        int32_t attrs[kGridAttrWords];
        GetGridAttributes(ctx, c, current, g->CurCol, attrs);
        int cellTop = CurrentRowTop(g, a);
        int height = RowHeightAt(g, current);
        int cl, cr;
        CurrentCellSpan(c, g, a, &cl, &cr);
        if (attrs[kGridEd] != 1) {
            // A cell that cannot be edited is marked by a caret as large as the cell itself. An
            // editable one is redrawn as an entry box with a thin caret, and one out of view gets
            // a small caret at the control's corner.
            if (cl < cr) SetCaretRect(ctx, cl + 1, cellTop, cr - cl, height);
        } else if (cl >= cr) {
            SetCaretRect(ctx, x, y, 2, fontHeight);
        } else {
            int width = g->colWidths[g->CurCol] - (g->CurCol == 0 ? 5 : 0);
            int boxLeft = cl;
            if (c->Brdr)
                DrawRect(ctx, boxLeft, cellTop, width, height, 1, 1, c->Brdr, g->ColSelCol);
            else
                FillRect(ctx, boxLeft, cellTop, width, height, g->ColSelCol);
            SelectFont(ctx, attrs[kGridFont]);
            int fh = ctx->graphics.fontHeight;
            const char* text = GridCellText(c, current, g->CurCol);
            // The end of a long text stays visible: start where the rest fits 10 pixels short.
            while (*text && TextWidth(ctx, text, attrs[kGridStyle]) > width - 10) {
                // Drops one whole character at a time, so the shown text does not start in the
                // middle of a UTF-8 sequence.
                const char* next = text;
                DecodeUtf8Char(ctx, &next);
                text = next;
            }
            int textY = cellTop + (height - fh) / 2;
            int textWidth = TextWidth(ctx, text, attrs[kGridStyle] & ~0x10);
            SetDrawColour(ctx, attrs[kGridFG]);
            int caretX;
            // With style bit 0x10 the text ends at a fixed caret near the right edge: a box 100
            // wide puts the caret at 97, and a text of 40 starts at 57. The bit is masked out for
            // measuring and drawing, as the start is already worked out here. Otherwise the caret
            // follows the text.
            if (attrs[kGridStyle] & 0x10) {
                caretX = boxLeft + width - 3;
                DrawText(ctx, caretX - textWidth, textY, text, attrs[kGridStyle] & ~0x10, boxLeft + width - 1, 0);
            } else {
                DrawText(ctx, boxLeft + 2, textY, text, attrs[kGridStyle], boxLeft + width - 1, 0);
                caretX = boxLeft + 2 + textWidth;
            }
            SetCaretRect(ctx, caretX, textY, 2, fh);
            SelectFont(ctx, previousFont);
        }
    }
    SetDrawColour(ctx, previousColour);
}

// Script access ----------------------------------------------------------------------------------

// Indices a grid property takes in parentheses after its name.
static int GridIndexCount(const char* name)
{
    // The count decides how many indices are read from the script, so it has to agree with what
    // GridReadProperty expects: one for FldWidth and FldHeight, two for the names starting with
    // Cell, CellX and CellY among them.
    if (Named(name, "FldWidth") || Named(name, "FldHeight")) return 1;
    return std::strlen(name) > 4 && CompareNoCase(std::string(name, 4).c_str(), "Cell") == 0 ? 2 : 0;
}

// #Grid$(r, c) reads a cell's text; #Grid.Prop and #Grid.Prop(i) or (r, c) the properties without
// storage of their own (error 42 for indices outside the grid).
static int GridGetProperty(AppContext* ctx, Control* c, const char* name, ScriptValue* out, int wantText)
{
    // -1 stands for an index that was not given, and the names that take none ignore it.
    int32_t a = -1, b = -1;
    if (!name[0]) {
        if (ReadMethodArguments(ctx, "ii", &a, &b) < 0) return 0;
        const char* text = GridCellText(c, a, b);
        if (!text) {
            RaiseScriptError(ctx, kErrValueOutOfRange);
            return 0;
        }
        return SetTemporaryText(ctx, out, text, (int32_t)std::strlen(text));
    }
    int indices = GridIndexCount(name);
    if (indices == 1 && ReadMethodArguments(ctx, "i", &a) < 0) return 0;
    if (indices == 2 && ReadMethodArgumentsClosedBy(ctx, kErrCommaExpected, "ii", &a, &b) < 0) return 0;
    int32_t value = 0;
    int r = GridReadProperty(ctx, c, name, a, b, &value);
    if (r == 0) RaiseScriptError(ctx, kErrValueOutOfRange);
    // After an error, or for a name that is not the grid's, the result goes back unchanged and out
    // is not filled.
    if (r != 1) return r;
    if (wantText) {
        std::string text = std::to_string(value);
        return SetTemporaryText(ctx, out, text.c_str(), (int32_t)text.size());
    }
    out->type = ValueInt;
    out->integer = value;
    out->real = value;
    return 1;
}

// A write of a property without storage (CurRow, ScrollY, MaxRows), or the follow-up after the
// tables stored one (previous set): out of the grid is error 42 with the old value kept.
static int GridSetProperty(AppContext* ctx, Control* c, const char* name, const ScriptValue* value,
                           const double* previous)
{
    // previous tells the two cases apart. Without it the value has not been stored and is written
    // here; the indices of -1 make a Cell attribute apply to the whole grid. With it the field has
    // already changed, and the old value is needed to undo a refused one.
    int r = previous ? GridPropertyWritten(ctx, c, name, (int32_t)*previous)
                     : GridWriteProperty(ctx, c, name, -1, -1, (int32_t)FormValueNumber(value));
    if (r == 0) RaiseScriptError(ctx, kErrValueOutOfRange);
    return r;
}

// #Grid$(r, c) = text$ sets a cell; every other name is one of the grid's methods.
static int GridClassMethod(AppContext* ctx, Control* c, const char* name)
{
    if (std::strcmp(name, "$") != 0) return GridMethod(ctx, c, name);
    int32_t r = 0, column = 0;
    ScriptValue text;
    text.type = ValueString;
    // Indices and text are both read before the cell is touched, so a script error on the way
    // changes nothing.
    if (ReadMethodArguments(ctx, "ii", &r, &column) < 0 || !ReadAssignedText(ctx, &text)) return 0;
    int ok = SetGridCellText(ctx, c, r, column, text.text ? text.text : "");
    FreeTemporary(&text);
    if (!ok) RaiseScriptError(ctx, kErrValueOutOfRange);
    return ok;
}

// A const object at namespace scope has internal linkage by default; extern makes this row visible
// to other source files. The handlers are reached through it, which is why most of them can stay
// local here.
extern const ControlClass editGridClass = {
    .tag = "EGRID", .tagCode = kTagGrid, .type = kTypeGrid,
    .colourLayout = kColoursBlock, .styleBase = kStyleEditGrid, .selBorderItem = kStyleSelBorderEditGrid,
    .capabilities = kCapField | kCapFocus | kCapBlur | kCapClick | kCapChange,
    .flags = kClassFormField | kClassTakesKeys, .focus = kFocusStop,
    .properties = gridProperties,
    .create = CreateGrid, .finish = FinishGrid, .applied = GridApplied,
    .key = GridClassKey, .press = GridClassPress, .drag = GridDrag,
    .paint = PaintEditGrid,  // the grid marks its current cell itself: no caret
    .method = GridClassMethod, .getProperty = GridGetProperty, .setProperty = GridSetProperty,
};
