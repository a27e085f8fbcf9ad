// EGRID (the editable grid) and LDO (an object-bridge control): their behaviour comes from the
// components that supply them through the dispatch hooks and the control painters; until those
// are connected a grid shows its column names in a header band and a bridge control nothing.
#include <algorithm>
#include <cstring>

#include "forms/controls/class_support.h"
#include "forms/markup.h"
#include "forms/page_services.h"
#include "forms/paint.h"
#include "graphics/framebuffer.h"
#include "base/app_context.h"
#include "base/text_utils.h"

namespace {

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

void CreateGrid(AppContext* ctx, Control* c, int fontHeight)
{
    const auto& s = ctx->page.styleItems;
    GridExt* g = NewExt<GridExt>(ctx, c);
    g->colWidths = (int32_t*)PageAlloc(ctx, kMaxGridColumns * sizeof(int32_t));
    g->colAttrs = (int32_t*)PageAlloc(ctx, kMaxGridColumns * kGridAttrWords * sizeof(int32_t));
    CopyText(g->ColDelim, sizeof g->ColDelim, ",");
    g->RowHeight = fontHeight + 3;
    g->SelRow = g->SelCol = -1;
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
    SetGridMaxRows(ctx, c, kDefaultGridRows);
}

void FinishGrid(AppContext* ctx, Control* c)
{
    GridExt* g = (GridExt*)c->ext;
    int fontHeight = PageFontHeight(ctx);
    if (g->RowHeight < 1) g->RowHeight = fontHeight + 3;
    // Rows and header cells are still empty here: markup sets no cells, and the row and column
    // tables start zero-filled. Only the row heights follow RowHeight.
    for (int r = 0; r < g->MaxRows; r++) g->rowHeights[r] = g->RowHeight;
    g->RowCount = 0;
    // Filling from the SQL text is done by the grid itself once the database layer is present.
}

void GridApplied(AppContext* ctx, Control* c, const char* name, const char* raw, int previous)
{
    (void)previous;
    if (std::strcmp(name, "MaxRows") == 0) {
        int64_t rows = ReadAttributeInteger(raw);
        if (rows > 0) SetGridMaxRows(ctx, c, rows > kMaxCapacitySetting ? kMaxCapacitySetting : (int)rows);
    } else if (std::strcmp(name, "ColNames") == 0) {
        SetGridColumnNames(ctx, c);
    } else if (std::strcmp(name, "ColWidths") == 0) {
        SetGridColumnWidths(ctx, c, raw);
    }
}

// Keys typed by the user (never synthetic ones) go to the grid component.
int GridKey(AppContext* ctx, Control* c, int key, int synthetic, int* event)
{
    (void)event;
    if (!synthetic && ctx->interaction.hooks.gridKey) return ctx->interaction.hooks.gridKey(ctx, c, key);
    return 0;
}

int GridPress(AppContext* ctx, Control* c, int x, int y, int* result)
{
    int taken = 0;
    if (ctx->interaction.hooks.gridPress) *result = ctx->interaction.hooks.gridPress(ctx, c, x, y, &taken);
    return taken ? kPressHandled : kPressGoOn;
}

int GridDrag(AppContext* ctx, Control* c, int x, int y)
{
    return ctx->interaction.hooks.gridDrag ? ctx->interaction.hooks.gridDrag(ctx, c, x, y) : 0;
}

// Column names of an editable grid in a header band, for pages shown before the grid painter
// is connected.
void PaintGridOutline(AppContext* ctx, Control* c, int x, int y)
{
    const GridExt* e = (const GridExt*)c->ext;
    DrawBox(ctx, x, y, c->W, c->H, c->Brdr, c->BG);
    if (!e) return;
    int hh = std::min(e->HdrHeight, c->H);
    DrawRect(ctx, x, y, c->W, hh, 1, 1, e->HdrBrdrCol, e->HdrBG);
    int prev = SetDrawColour(ctx, e->HdrCol);
    const char* names = c->Value ? c->Value : "";
    char delim = e->ColDelim[0] ? e->ColDelim[0] : ',';
    int cx = x;
    for (int col = 0; col < std::max(e->columnCount, 1) && cx < x + c->W; col++) {
        int w = e->colWidths && e->colWidths[col] > 0 ? e->colWidths[col] : c->W;
        const char* end = std::strchr(names, delim);
        int n = end ? (int)(end - names) : (int)std::strlen(names);
        char name[128];
        CopyText(name, std::min<int>(n + 1, (int)sizeof name), names);
        DrawClipped(ctx, cx + 3, y + (hh - ctx->graphics.fontHeight) / 2, name, e->HdrStyle,
                    std::min(cx + w, x + c->W) - 1);
        if (col > 0) DrawLine(ctx, cx, y, cx, y + c->H, 1, e->ColSepCol);
        cx += w;
        if (!end) break;
        names = end + 1;
    }
    SetDrawColour(ctx, prev);
}

void PaintGrid(AppContext* ctx, Control* c, int x, int y, int focused)
{
    if (ControlPainter p = ControlPainterAt(ctx, kPainterEditGrid))
        p(ctx, c, x, y, focused);
    else
        PaintGridOutline(ctx, c, x, y);
}

}  // namespace

extern const ControlClass editGridClass = {
    .tag = "EGRID", .tagCode = kTagGrid, .type = kTypeGrid,
    .colourLayout = kColoursBlock, .styleBase = kStyleEditGrid, .selBorderItem = kStyleSelBorderEditGrid,
    .capabilities = kCapField | kCapFocus | kCapBlur | kCapClick | kCapChange,
    .flags = kClassFormField | kClassTakesKeys, .focus = kFocusStop,
    .properties = gridProperties,
    .create = CreateGrid, .finish = FinishGrid, .applied = GridApplied,
    .key = GridKey, .press = GridPress, .drag = GridDrag,
    .paint = PaintGrid,  // the grid marks its current cell itself: no caret
};
