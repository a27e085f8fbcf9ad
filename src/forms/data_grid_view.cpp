// The data grid view: loading a query's rows, painting, keys, presses and drags, and the GRID
// control's way in.
#include "forms/data_grid_view.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "base/app_context.h"
#include "base/key_codes.h"
#include "base/text_utils.h"
#include "data/database.h"
#include "forms/control.h"
#include "forms/overlay_class.h"
#include "forms/scroll_bar_draw.h"
#include "forms/show_message.h"
#include "graphics/font.h"
#include "graphics/framebuffer.h"
#include "graphics/text.h"

namespace {

// Shows a query's rows as a full-screen table and turns keys, presses and drags into scrolling,
// selection, column resizing or closing. The state lives in ctx->page.dataGrid: OpenDataGrid
// resets it, LoadDataGrid copies the rows into memory and closes the record set, and PaintDataGrid
// then takes over the overlay and draws. Painting also works out lastRow, contentWidth and the
// thumb positions, which the input handlers read, so a change is painted before the next input is
// judged. Drags outside a held thumb go through DataGridPress, and presses that choose or close go
// through DataGridKey.
constexpr int kGlyphClose = 7;
constexpr int kMinWidth = 30;

// Style items of the view.
constexpr int kItemHeaderFill = 118, kItemDarkEdge = 119, kItemLightEdge = 120, kItemText = 121,
              kItemScreen = 122, kItemColumnLine = 123, kItemSelectedText = 124, kItemSelectedFill = 125,
              kItemEvenText = 129, kItemEvenFill = 130, kItemOddText = 131, kItemOddFill = 132;

DataGridState& Grid(AppContext* ctx) { return ctx->page.dataGrid; }
int Item(AppContext* ctx, int item) { return ctx->page.styleItems[(size_t)item]; }

// Cuts text to at most limit bytes without splitting a UTF-8 sequence.
std::string CutAtCharacter(const char* text, size_t limit)
{
    size_t n = std::strlen(text);
    if (n <= limit) return std::string(text, n);
    // If the byte at the cut continues a character, the cut moves back to that character's lead
    // byte. With limit 255 and a two-byte character at 254 and 255, n drops to 254 and the whole
    // character is left out.
    n = limit;
    while (n > 0 && ((unsigned char)text[n] & 0xC0) == 0x80) n--;
    return std::string(text, n);
}

void ClampRows(DataGridState& g)
{
    // The outer max wins, so a list shorter than a page stays at row 0. With pageRows 22, 50 rows
    // allow firstRow up to 28, while 5 rows give -17 and therefore 0.
    g.firstRow = std::max(std::min(g.firstRow, (int32_t)g.rows.size() - g.pageRows), 0);
}

void ClampColumns(AppContext* ctx, DataGridState& g)
{
    int w = ctx->runtime.screenWidth;
    // contentWidth comes from the last header painting. With w 800 and contentWidth 1300 the
    // offset can reach 525.
    g.offset = std::max(std::min(g.offset, g.contentWidth - w + 25), 0);
    // Needed because of the 25 extra pixels: a contentWidth of 790 on a width of 800 would
    // otherwise still scroll by 15.
    if (w >= g.contentWidth) g.offset = 0;
}

// The 5 pixel left margin exists only while unscrolled; an offset of 12 starts the first column at
// -12.
int FirstColumnBegin(const DataGridState& g) { return g.offset == 0 ? 5 : -g.offset; }

// The chosen row's first field becomes the result.
void TakeSelection(DataGridState& g)
{
    int r = g.firstRow + g.selectedLine;
    // lastRow is the value left by the last painting. A row text is empty when its first value
    // alone exceeded the row limit; a merely empty first value still leaves its separator, so it
    // counts as a choice with an empty result.
    if (r < 0 || r > g.lastRow || r >= (int)g.rows.size() || g.rows[(size_t)r].empty()) return;
    const std::string& row = g.rows[(size_t)r];
    std::string first = row.substr(0, row.find(kDataGridFieldEnd));
    g.resultText = CutAtCharacter(first.c_str(), kDataGridTextLimit);
    g.resultFlag = 1;
}

void PaintHeader(AppContext* ctx, DataGridState& g)
{
    int w = ctx->runtime.screenWidth, h = ctx->graphics.fontHeight, H = ctx->runtime.screenHeight;
    // The width is summed anew at each painting, up to and including the first column that begins
    // beyond the right edge, so it can grow as the view scrolls right. Twenty columns of 100 on a
    // width of 800 count nine at offset 0, giving 900 + 400 = 1300.
    g.contentWidth = 0;
    DrawRect(ctx, 0, h, w, h + 4, 1, 1, 0, Item(ctx, kItemHeaderFill));
    // b follows the scrolling while f starts at 5 regardless, so the first cell's frame begins at
    // x = 1 even when its column starts left of the screen.
    int b = FirstColumnBegin(g), f = 5;
    SetDrawColour(ctx, Item(ctx, kItemText));
    for (int i = 0; i < g.columnCount; i++) {
        int width = g.widths[(size_t)i];
        // The 10 pixels taken off here are the ones LoadDataGrid added to the measured text width;
        // PaintRows does the same.
        DrawText(ctx, b, h + 2, g.names[(size_t)i].c_str(), g.textFlags, b + width - 10, 0);
        int end = b + width;
        int light = Item(ctx, kItemLightEdge), dark = Item(ctx, kItemDarkEdge);
        DrawLine(ctx, f - 4, h + 1, f - 4, 2 * h + 3, 1, light);
        DrawLine(ctx, f - 4, h + 1, end, h + 1, 1, light);
        DrawLine(ctx, end - 6, h + 2, end - 6, 2 * h + 3, 1, dark);
        DrawLine(ctx, f - 3, 2 * h + 3, end - 6, 2 * h + 3, 1, dark);
        DrawLine(ctx, end - 5, h, end - 5, 2 * h + 5, 1, dark);
        // A zero style item means no column lines.
        if (int lines = Item(ctx, kItemColumnLine)) DrawLine(ctx, end - 5, 2 * h + 5, end - 5, H - h, 1, lines);
        g.contentWidth += width;
        if (b > w) break;
        b = end;
        f = end;
    }
    g.contentWidth += w / 2;
}

void PaintRows(AppContext* ctx, DataGridState& g)
{
    int w = ctx->runtime.screenWidth, h = ctx->graphics.fontHeight, H = ctx->runtime.screenHeight;
    // Rows begin below the title and header. DataGridPress and the page size use the same 2 * h +
    // 5 start and h + 3 line height, so these must change together.
    int y = 2 * h + 5;
    int colour = 0;
    // There is no room for even one row.
    if (y >= H - h) {
        g.lastRow = g.firstRow;
        return;
    }
    int count = (int)g.rows.size();
    for (int i = 0;; i++) {
        int r = g.firstRow + i;
        if (r >= count) {
            g.lastRow = count - 1;
            break;
        }
        // Striping follows the row number in the data, not the line on the screen, so a row keeps
        // its colours while scrolling.
        bool even = r % 2 == 0;
        int fill = Item(ctx, even ? kItemEvenFill : kItemOddFill);
        if (!fill) fill = Item(ctx, kItemScreen);
        if (int text = Item(ctx, even ? kItemEvenText : kItemOddText)) colour = text;
        if (i == g.selectedLine) {
            if (int text = Item(ctx, kItemSelectedText)) colour = text;
            fill = Item(ctx, kItemSelectedFill);
        }
        SetDrawColour(ctx, colour);
        FillRect(ctx, 0, y, w, h + 3, fill);
        const std::string& row = g.rows[(size_t)r];
        int x = FirstColumnBegin(g);
        size_t start = 0;
        // Each stored value ends with a separator, so start reaches row.size() right after the
        // last one. Rows cut short at loading simply end earlier and leave their remaining columns
        // blank.
        for (int col = 0; start < row.size(); col++) {
            size_t end = row.find(kDataGridFieldEnd, start);
            if (end == std::string::npos) end = row.size();
            int width = col < g.columnCount ? g.widths[(size_t)col] : kMinWidth;
            std::string field = row.substr(start, end - start);
            if (x < w) DrawText(ctx, x, y + 1, field.c_str(), g.textFlags, x + width - 10, 0);
            x += width;
            start = end + 1;
        }
        if (r + 1 >= count) {
            g.lastRow = r;
            break;
        }
        y += h + 3;
        if (y >= H - h) {
            // When the screen fills up, lastRow is one past the last painted row. That row exists,
            // since the test above has already left the loop at the end of the data.
            g.lastRow = g.firstRow + i + 1;
            break;
        }
    }
}

void PaintScrollBars(AppContext* ctx, DataGridState& g)
{
    // The thumb lengths and starts received here are what DataGridPress compares the pointer with.
    int W = ctx->runtime.screenWidth, H = ctx->runtime.screenHeight, T = ctx->page.scrollBarSize;
    DrawVerticalScrollBar(ctx, W - T, 0, H - T, T, g.pageRows, (int)g.rows.size(), g.firstRow, &g.vThumbLength,
                          &g.vThumbStart);
    DrawHorizontalScrollBar(ctx, 0, H - T, W - T, T, W - T, g.contentWidth, g.offset, &g.hThumbLength,
                            &g.hThumbStart);
}

// Draws the grid without touching the overlay mode (the page painter's entry).
void DrawDataGrid(AppContext* ctx)
{
    DataGridState& g = Grid(ctx);
    int W = ctx->runtime.screenWidth, H = ctx->runtime.screenHeight;
    FillRect(ctx, 0, 0, W, H, Item(ctx, kItemScreen));
    int previous = SetDrawColour(ctx, Item(ctx, kItemText));
    if (g.loaded) {
        // Rows go first: each fills the full screen width and would cover the column lines that
        // PaintHeader draws down through them.
        PaintRows(ctx, g);
        PaintHeader(ctx, g);
    } else {
        DrawText(ctx, 10, 20, "No Data", g.textFlags, -1, 0);
    }
    SetDrawColour(ctx, Item(ctx, kItemText));
    DrawText(ctx, 0, 0, g.title.c_str(), g.textFlags, -1, 0);
    DrawGlyph(ctx, W - 2 * ctx->graphics.digitWidth - ctx->page.scrollBarSize, 0, kGlyphClose, 0, 0, W);
    PaintScrollBars(ctx, g);
    SetDrawColour(ctx, previous);
}

int OverlayKey(AppContext* ctx, int key, int, int) { return DataGridKey(ctx, key); }
int OverlayPress(AppContext* ctx, int x, int y) { return DataGridPress(ctx, x, y, 0); }

}  // namespace

// The paint entry is DrawDataGrid, not PaintDataGrid, so painting through this table leaves
// overlayMode and redrawRequest as they are.
const OverlayClass dataGridOverlay = {
    .name = "data grid",
    .mode = kOverlayDataGrid,
    .key = OverlayKey,
    .press = OverlayPress,
    .drag = DataGridDrag,
    .paint = DrawDataGrid,
    .close = CloseDataGrid,
};

// Leaves resultText, resultFlag and scriptMode alone, because the script's answer must outlive the
// rows it was taken from. Repeated calls do no harm: the record set is closed only while its
// number is not -1.
void ReleaseDataGrid(AppContext* ctx)
{
    DataGridState& g = Grid(ctx);
    g.rows.clear();
    g.rows.shrink_to_fit();
    g.names.clear();
    g.names.shrink_to_fit();
    g.widths.clear();
    g.title.clear();
    g.columnCount = 0;
    g.loaded = 0;
    g.opened = 0;
    if (g.recordSet >= 0) RecSetClose(ctx->data.databaseWorkspace, g.recordSet);
    g.recordSet = -1;
}

void CloseDataGrid(AppContext* ctx)
{
    ctx->interaction.overlayMode = kOverlayNone;
    ReleaseDataGrid(ctx);
}

int OpenDataGrid(AppContext* ctx)
{
    DataGridState& g = Grid(ctx);
    g.textFlags = 0;
    ReleaseDataGrid(ctx);
    g.resultText.clear();
    // Must follow ReleaseDataGrid, which clears this flag.
    g.opened = 1;
    int h = std::max(ctx->graphics.fontHeight, 1);
    // One less than the lines that fit: a height of 480 with font height 16 gives 443 / 19 = 23,
    // so 22.
    g.pageRows = (ctx->runtime.screenHeight - 2 * h - 5) / (h + 3) - 1;
    g.loaded = 0;
    g.selectedLine = 0;
    return 1;
}

int LoadDataGrid(AppContext* ctx, const char* sql, const char* title, int workspace)
{
    DataGridState& g = Grid(ctx);
    // At least 1, because the screen height is divided by it below.
    int h = std::max(ctx->graphics.fontHeight, 1);
    g.columnCount = 0;
    g.offset = 0;
    g.firstRow = 0;
    g.lastRow = ctx->runtime.screenHeight / h;
    g.selectedLine = 0;
    if (!g.opened) return 1;
    g.title = CutAtCharacter(title ? title : "", kDataGridTextLimit);
    DrawBusyIndicator(ctx);
    g.loaded = 0;
    DbConnection* db = ctx->data.databaseWorkspace;
    if (g.recordSet >= 0) RecSetClose(db, g.recordSet);
    g.recordSet = -1;
    char error[200] = "";
    // Closes the grid before the message appears. scriptMode survives the closing, so it can still
    // be tested here to report to the script that nothing was chosen.
    auto fail = [&](const char* message) {
        CloseDataGrid(ctx);
        ShowMessage(ctx, message);
        if (g.scriptMode) {
            g.scriptMode = 0;
            g.resultFlag = 0;
            g.resultText.clear();
        }
        return 0;
    };
    // Success is recognised by getting the workspace number itself back.
    if (RecSetOpen(db, ctx->data.databaseConnection, workspace, sql ? sql : "", error, sizeof error) != workspace)
        return fail(error);
    g.recordSet = workspace;
    // Without a first row, loaded stays 0: the grid is still shown, with "No Data", and the next
    // key or press closes it.
    if (!RecSetFetch(db, workspace)) {
        RecSetClose(db, workspace);
        g.recordSet = -1;
        return 1;
    }
    int columns = RecSetFieldCount(db, workspace);
    if (columns > kDataGridMaxColumns) {
        RecSetClose(db, workspace);
        g.recordSet = -1;
        return fail("Too many columns for the grid (at most 255).");
    }
    g.columnCount = columns;
    g.widths.assign((size_t)columns, kMinWidth);
    g.names.clear();
    for (int j = 0; j < columns; j++) {
        const char* name = RecSetFieldName(db, workspace, j);
        g.names.emplace_back(name ? name : "");
    }
    g.rows.clear();
    // The first record was already fetched above, so the loop stores before it fetches. The row
    // count is tested first, so nothing is fetched once the grid is full.
    do {
        std::string row;
        bool first = g.rows.empty();
        for (int j = 0; j < columns; j++) {
            const char* value = RecSetFieldValue(db, workspace, j);
            if (!value) value = "";
            size_t n = std::strlen(value);
            // A value that does not fit is dropped along with the rest of its row, never cut in
            // the middle.
            if (row.size() + n > kDataGridRowLimit) break;
            row.append(value, n);
            row.push_back(kDataGridFieldEnd);
            // Only the first row sets the widths; names and later rows are not measured. A text of
            // 60 pixels gives 70, one of 12 gives the minimum of 30.
            if (first) g.widths[(size_t)j] = std::max(TextWidth(ctx, value, 0) + 10, kMinWidth);
        }
        g.rows.push_back(std::move(row));
    } while ((int)g.rows.size() < kDataGridMaxRows && RecSetFetch(db, workspace));
    RecSetClose(db, workspace);
    g.recordSet = -1;
    g.loaded = 1;
    return 1;
}

int PaintDataGrid(AppContext* ctx)
{
    ctx->interaction.overlayMode = kOverlayDataGrid;
    DrawDataGrid(ctx);
    ctx->runtime.redrawRequest = 1;
    return 1;
}

int DataGridKey(AppContext* ctx, int key)
{
    DataGridState& g = Grid(ctx);
    if (!g.loaded) key = kKeyEscape;
    int P = g.pageRows, N = (int)g.rows.size();
    int h = std::max(ctx->graphics.fontHeight, 1);
    int H = ctx->runtime.screenHeight;
    switch (key) {
    case kKeyEnter:
        ctx->interaction.overlayMode = kOverlayNone;
        if (g.scriptMode) {
            g.resultFlag = 0;
            // Has to happen before CloseDataGrid below, which clears the rows. The flag is reset
            // first, so a row that cannot be taken reports no choice.
            TakeSelection(g);
            g.scriptMode = 0;
        }
        break;
    case kKeyEscape:
        ctx->interaction.overlayMode = kOverlayNone;
        if (g.scriptMode) g.resultText.clear();
        g.scriptMode = 0;
        g.resultFlag = 0;
        break;
    case kKeyPageUp:
        // A page step keeps two rows of overlap: with 22 page rows it moves by 20. The selected
        // line stays put, so the selected row changes with the page.
        if (N >= P) g.firstRow = std::max(g.firstRow - P + 2, 0);
        break;
    case kKeyPageDown:
        if (N >= P) {
            g.firstRow += P - 2;
            // With 50 rows and P = 22, a step from 20 gives 40, and 40 + 22 passes the end, so the
            // page stops at 28.
            if (g.firstRow + P >= N) g.firstRow = N - P;
        }
        break;
    case kKeyHome: g.firstRow = g.selectedLine = 0; break;
    case kKeyEnd:
        if (N < P) {
            g.firstRow = 0;
            g.selectedLine = N - 1;
        } else {
            g.firstRow = N - P;
            g.selectedLine = P - 1;
        }
        break;
    case kKeyUp:
        if (--g.selectedLine < 0) {
            g.firstRow--;
            ClampRows(g);
            g.selectedLine = 0;
        }
        break;
    case kKeyDown:
        g.selectedLine++;
        // This is the number of lines that fit, one more than pageRows. Past it the page moves
        // instead of the selection.
        if (g.selectedLine >= (H - 2 * h - 5) / (h + 3)) {
            g.firstRow++;
            ClampRows(g);
            g.selectedLine--;
        }
        if (g.firstRow + g.selectedLine > g.lastRow) g.selectedLine--;
        break;
    case kKeyShiftUp:
        g.firstRow = std::max(g.firstRow - 1, 0);
        ClampRows(g);
        break;
    case kKeyShiftDown:
        g.firstRow++;
        // N - P is negative for a short list; ClampRows then brings it back to 0.
        if (g.firstRow + P >= N) g.firstRow = N - P;
        ClampRows(g);
        break;
    case kKeyShiftLeft:
        g.offset -= ctx->graphics.digitWidth;
        ClampColumns(ctx, g);
        break;
    case kKeyShiftRight:
        g.offset += ctx->graphics.digitWidth;
        ClampColumns(ctx, g);
        break;
    default: break;
    }
    g.selectedLine = std::max(g.selectedLine, 0);
    if (key == kKeyEnter || key == kKeyEscape) {
        if (ctx->interaction.overlayMode != kOverlayDataGrid) CloseDataGrid(ctx);
        return 1;
    }
    PaintDataGrid(ctx);
    return 1;
}

int DataGridPress(AppContext* ctx, int x, int y, int drag)
{
    DataGridState& g = Grid(ctx);
    // With no rows a press closes the grid, but a drag is ignored.
    if (!g.loaded) return drag ? 1 : DataGridKey(ctx, kKeyEscape);
    int T = ctx->page.scrollBarSize, W = ctx->runtime.screenWidth, H = ctx->runtime.screenHeight;
    int h = ctx->graphics.fontHeight, digit = ctx->graphics.digitWidth;
    // Every press, and every drag passed on by DataGridDrag, lets go of the thumbs; only the
    // branches that hit a thumb take hold again.
    g.hDragAnchor = g.vDragAnchor = -1;
    if (y > H - T) {
        if (x > W - 2 * T)
            g.offset += digit;
        else if (x < T)
            g.offset -= digit;
        else if (x < g.hThumbStart)
            g.offset -= W / 2;
        else if (x > g.hThumbStart + g.hThumbLength)
            g.offset += W / 2;
        else {
            // Remembers where the thumb stood at the press, so that DataGridDrag can add the
            // pointer's movement to it.
            g.hDragAnchor = g.hThumbStart;
            g.vDragAnchor = g.vThumbStart;
            return 0;
        }
        ClampColumns(ctx, g);
        PaintDataGrid(ctx);
        return 0;
    }
    if (x > W - T) {
        if (y > H - 3 * T)
            g.firstRow++;
        else if (y < T)
            g.firstRow--;
        else if (y < g.vThumbStart)
            g.firstRow -= g.pageRows;
        else if (y > g.vThumbStart + g.vThumbLength)
            g.firstRow += g.pageRows;
        else {
            g.hDragAnchor = g.hThumbStart;
            g.vDragAnchor = g.vThumbStart;
            return 0;
        }
        ClampRows(g);
        PaintDataGrid(ctx);
        return 0;
    }
    if (y > 2 * h + 5 && y < H - h && x < W - digit) {
        if (drag) return 0;
        int n = (y - 2 * h - 5) / (h + 3);
        // The row really under the pointer: the first row plus the line.
        if (n < 0 || g.firstRow + n >= (int)g.rows.size()) return 0;
        // A press on the line already selected counts as Enter, so choosing takes two presses.
        if (n == g.selectedLine) return DataGridKey(ctx, kKeyEnter);
        g.selectedLine = std::min(n, H / std::max(h, 1) - 4);
        PaintDataGrid(ctx);
        return 0;
    }
    if (y > h && y < 2 * h + 5) {
        ctx->interaction.scrollDragState = 6;
        // Turns the pointer into a position in the unscrolled header, to compare with the summed
        // column ends.
        int t = x + g.offset + 1;
        int64_t sum = 0;
        for (int i = 0; i < g.columnCount; i++) {
            sum += g.widths[(size_t)i];
            int64_t u = sum + i, m = u + 1;
            // A column's end can be grabbed up to 19 pixels to either side, and the first match
            // wins. For a first column of width 100, u is 100 and m is 101: a press at t = 91
            // narrows it to 90, one at t = 110 widens it to 109. Drags arrive here too, so the
            // width follows the pointer.
            bool narrowing = u - 19 < t && t < m, widening = m < t && t < u + 21;
            if (!narrowing && !widening) continue;
            int width = (int)(g.widths[(size_t)i] + t - m);
            if (narrowing && width <= 29) width = kMinWidth;
            if (width != g.widths[(size_t)i]) {
                g.widths[(size_t)i] = width;
                PaintDataGrid(ctx);
            }
            break;
        }
        return 0;
    }
    if (y < h && x > W - 2 * digit - T) return DataGridKey(ctx, kKeyEscape);
    return 0;
}

int DataGridDrag(AppContext* ctx, int x, int y, int pressX, int pressY)
{
    DataGridState& g = Grid(ctx);
    int T = ctx->page.scrollBarSize, W = ctx->runtime.screenWidth, H = ctx->runtime.screenHeight;
    if (x > W - T && g.vDragAnchor != -1) {
        // Holds only while the pointer stays over the bar. Once it leaves, DataGridPress resets
        // the anchors and the thumb is released.
        g.firstRow = VerticalThumbToOffset(0, H - T, T, g.pageRows, (int)g.rows.size(), g.vDragAnchor + (y - pressY));
        ClampRows(g);
        PaintDataGrid(ctx);
        return 0;
    }
    if (y > H - T && g.hDragAnchor != -1) {
        g.offset = HorizontalThumbToOffset(0, W - T, T, W - T, g.contentWidth, g.hDragAnchor + (x - pressX));
        ClampColumns(ctx, g);
        PaintDataGrid(ctx);
        return 0;
    }
    return DataGridPress(ctx, x, y, 1);
}

// Call it after LoadDataGrid, which sets the column count and overwrites the widths. "80,,120"
// sets the first and third columns and keeps the second; surplus numbers are ignored, and text
// that is not a number gives width 0.
void SetDataGridWidths(AppContext* ctx, const char* widths)
{
    DataGridState& g = Grid(ctx);
    const char* p = widths ? widths : "";
    for (int i = 0; i < g.columnCount && *p; i++) {
        const char* comma = std::strchr(p, ',');
        if (p[0] && p[0] != ',') g.widths[(size_t)i] = std::clamp(std::atoi(p), 0, 65535);
        if (!comma) break;
        p = comma + 1;
    }
}

int OpenDataGridForControl(AppContext* ctx, Control* c)
{
    if (!c->Handler || !c->Handler[0] || !OverlayMayOpen(ctx)) return 0;
    // Outside script mode Enter just closes the view and takes no result.
    Grid(ctx).scriptMode = 0;
    OpenDataGrid(ctx);
    // Set after OpenDataGrid, which zeroes the flags.
    Grid(ctx).textFlags = (uint8_t)(c->Style & 0xFF);
    if (LoadDataGrid(ctx, c->Handler, c->Value ? c->Value : "", 9) == 1) PaintDataGrid(ctx);
    return 0;
}
