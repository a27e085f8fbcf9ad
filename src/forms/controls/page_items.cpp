// Controls that show something but take no editing: LABEL (clickable text), HR (a rule), POLY (a
// polyline or filled box), FRAME (a framed group, modal when asked), and the invisible ones: F
// (text attributes for the following text), TITLE (the window title) and LBASIC (the page's
// script). The "none" class stands for type 0.
#include <algorithm>
#include <cstring>

#include "forms/controls/class_support.h"
#include "forms/page_services.h"
#include "forms/paint.h"
#include "graphics/framebuffer.h"
#include "graphics/text.h"
#include "base/app_context.h"
#include "base/format_text.h"
#include "base/text_utils.h"

namespace {

// Constant tables tie a markup tag to its properties and to the functions run when the item is
// created, completed and painted. Creation sets a default size or allocates the extension record
// that the property entries refer to. Completion turns the finished attributes into an effect,
// such as hiding a modal frame, showing the title or loading a script. The painters read the
// control without changing it. An extension is cast to its type with no check, so the property
// table, the create function and the painter must name the same type.
const PropertyDef labelProperties[] = {H_READONLY, LUT_FIELDS, PROPERTIES_END};
const PropertyDef ruleProperties[] = {H_READONLY, CTL_INT("Thickness", subtype, 0), PROPERTIES_END};
const PropertyDef polyProperties[] = {
    VALUE_TEXT("Coords", 255, kFU),
    EXT_INT("Thickness", PolyExt, Thickness, 0),
    EXT_INT("Closed", PolyExt, Closed, 0),
    PROPERTIES_END,
};
const PropertyDef frameProperties[] = {
    H_SETTABLE, EXT_PTR("OBJECTS", FrameExt, OBJECTS, 0, 0), EXT_INT("MODAL", FrameExt, MODAL, kFU), PROPERTIES_END,
};
const PropertyDef scriptProperties[] = {VALUE_TEXT("Script", 255, kFU), PROPERTIES_END};
const PropertyDef noProperties[] = {PROPERTIES_END};

void PaintLabel(AppContext* ctx, Control* c, int x, int y, int focused)
{
    (void)focused;
    DrawBox(ctx, x - 2, y - 2, c->W + 2, c->H + 2, c->Brdr, c->BG);
    DrawClipped(ctx, x, y, c->Value, c->Style, x + c->W);
}

// The screen width is only the starting value; it is set at creation, before the painter reads W.
void CreateRule(AppContext* ctx, Control* c, int fontHeight)
{
    (void)fontHeight;
    c->W = ctx->runtime.screenWidth;
}

// Thickness (the subtype) above 2 is a filled bar, else a line.
void PaintRule(AppContext* ctx, Control* c, int x, int y, int focused)
{
    (void)focused;
    // Only a missing Value suppresses the rule; an empty string still draws it.
    if (!c->Value) return;
    int thickness = c->subtype;
    if (thickness > 2)
        DrawRect(ctx, x, y, c->W, thickness, 1, 1, c->FG, c->FG);
    else
        DrawLine(ctx, x, y, x + c->W, y, std::max(thickness, 1), c->FG);
}

void CreatePoly(AppContext* ctx, Control* c, int fontHeight)
{
    (void)fontHeight;
    NewExt<PolyExt>(ctx, c);
}

// Coords arrives as text, so the point arrays the painter walks are rebuilt here when that
// property changes. The other properties need no work, since the painter reads them directly from
// the extension.
void PolyApplied(AppContext* ctx, Control* c, const char* name, const char* raw, int previous)
{
    (void)raw, (void)previous;
    if (std::strcmp(name, "Coords") == 0) SetPolyCoords(ctx, c);
}

// Points are page coordinates; (-1, -1) lifts the pen. Closed draws the box of points 0 and 2.
void PaintPoly(AppContext* ctx, Control* c, int x, int y, int focused)
{
    (void)x, (void)y, (void)focused;
    const PolyExt* e = (const PolyExt*)c->ext;
    if (!e || e->pointCount <= 0 || !e->xs || !e->ys) return;
    // The points do not pass through the x and y given to the painter, so the page scroll has to
    // be subtracted here, and only for a poly that scrolls with the page.
    int dx = c->Scrollable == 1 ? -ctx->page.scrollX : 0;
    int dy = c->Scrollable == 1 ? -ctx->page.scrollY : 0;
    if (e->Closed) {
        // The box is spanned by points 0 and 2, so fewer than three points give nothing to draw.
        // Points (10,10), (60,10), (60,40) make a box 50 wide and 30 high at (10,10).
        if (e->pointCount < 3) return;
        int x0 = e->xs[0] + dx, y0 = e->ys[0] + dy;
        int w = e->xs[2] - e->xs[0], h = e->ys[2] - e->ys[0];
        // With a Thickness the box gets FG and BG; without one FG is passed for both colours,
        // which gives a solid block.
        if (e->Thickness > 0)
            DrawRect(ctx, x0, y0, w, h, e->Thickness, 1, c->FG, c->BG);
        else
            DrawRect(ctx, x0, y0, w, h, 0, 1, c->FG, c->FG);
        return;
    }
    int width = std::max(e->Thickness, 1);
    bool penDown = false;
    int px = 0, py = 0;
    for (int i = 0; i < e->pointCount; i++) {
        // The marker is compared with the raw coordinates, before the scroll offset is added;
        // otherwise a scrolled page would no longer match it. Points A, B, (-1,-1), C, D draw the
        // lines A-B and C-D, as C only sets a new start.
        if (e->xs[i] == -1 && e->ys[i] == -1) {
            penDown = false;
            continue;
        }
        int nx = e->xs[i] + dx, ny = e->ys[i] + dy;
        if (penDown) DrawLine(ctx, px, py, nx, ny, width, c->FG);
        px = nx;
        py = ny;
        penDown = true;
    }
}

void CreateFrame(AppContext* ctx, Control* c, int fontHeight)
{
    (void)fontHeight;
    NewExt<FrameExt>(ctx, c);
}

// A modal frame starts hidden; the members follow the frame.
void FinishFrame(AppContext* ctx, Control* c)
{
    // CreateFrame must have run before this, because the extension is used without a null test.
    FrameExt* e = (FrameExt*)c->ext;
    // Hidden is set before the membership call, so that the members are brought in line with a
    // frame that is already hidden.
    if (e->MODAL == 1) c->Hidden = 1;
    ApplyFrameMembership(ctx, c, 0, 0);
}

void PaintFrame(AppContext* ctx, Control* c, int x, int y, int focused)
{
    (void)focused;
    DrawBox(ctx, x, y, c->W, c->H, c->Brdr, c->BG);
    // A SelBG of 0 means no relief. Otherwise one pair of lines runs just inside the top and left
    // edges and the other just outside the right and bottom edges, so the painted frame reaches
    // one pixel past W and H.
    if (c->SelBG != 0) {
        DrawLine(ctx, x + 1, y + 1, x + c->W - 1, y + 1, 1, c->SelBG);
        DrawLine(ctx, x + 1, y + 1, x + 1, y + c->H - 1, 1, c->SelBG);
        DrawLine(ctx, x + c->W + 1, y, x + c->W + 1, y + c->H + 1, 1, c->SelBG);
        DrawLine(ctx, x, y + c->H + 1, x + c->W + 1, y + c->H + 1, 1, c->SelBG);
    }
    const FrameExt* e = (const FrameExt*)c->ext;
    if (e && e->MODAL == 1)
        DrawGlyph(ctx, x + c->W - SymbolWidth(ctx, kGlyphClose) - 1, y + 2, kGlyphClose, 0, 0, ctx->runtime.screenWidth);
    if (!c->Value || !c->Value[0]) return;
    const GraphicsBlock& g = ctx->graphics;
    int textWidth = TextWidth(ctx, c->Value, c->Style);
    // The caption is raised by half the font height so that the top edge of the frame runs through
    // its middle: with a font height of 16 it starts 8 pixels above y.
    int ty = y - g.fontHeight / 2;
    // Right-to-left captions end three digit widths before the right edge. With W 200, digit width
    // 8 and a text 40 wide, tx is x + 136; left to right it would be x + 11.
    int tx = (c->Style & kTextRightToLeft) ? x + c->W - 3 * g.digitWidth - textWidth : x + g.digitWidth + 3;
    // The patch extends half a digit width past the text on both sides and covers the frame line
    // behind it, so it must be filled before the text is drawn.
    if (c->SelFG != 0) FillRect(ctx, tx - g.digitWidth / 2, ty, textWidth + g.digitWidth, g.fontHeight, c->SelFG);
    // The alignment bits are removed because tx is already the final left edge of the text.
    DrawTextRun(ctx, tx, ty, c->Value, c->Style & ~(kTextRightAligned | kTextCentred), tx + textWidth + 1,
                std::max(tx, 0), 0, -1, -1, 0, 0, 0);
}

// F and TITLE take no room and stand nowhere.
void CreateInvisible(AppContext* ctx, Control* c, int fontHeight)
{
    (void)ctx, (void)fontHeight;
    c->W = c->H = 0;
    c->X = c->Y = -1;
}

void FinishFontTag(AppContext* ctx, Control* c)
{
    (void)ctx;
    // Completion clears the width again, whatever it was set to after creation.
    c->W = 0;
}

// A TITLE with a value names the window; without one the page keeps no title of its own.
void FinishTitle(AppContext* ctx, Control* c)
{
    FormsBlock& page = ctx->page;
    c->W = 0;
    if (c->Value[0]) {
        CopyText(page.windowTitle, sizeof page.windowTitle, c->Value);
        ShowWindowTitle(ctx, page.windowTitle);
        page.titleSet = 1;
    } else {
        // Only the flag is cleared; the text in windowTitle stays as it was.
        page.titleSet = 0;
    }
}

void CreateScript(AppContext* ctx, Control* c, int fontHeight)
{
    (void)fontHeight;
    NewExt<ScriptExt>(ctx, c);
}

// "!name" loads the script file; any other value is the script itself.
void FinishScript(AppContext* ctx, Control* c)
{
    ScriptExt* e = (ScriptExt*)c->ext;
    if (c->Value[0] == '!') {
        char reference[52];
        // The copy keeps the leading '!', so both fileName and the loader receive the reference
        // with it.
        CopyText(reference, sizeof reference, c->Value);
        FormatText(e->fileName, "%s", reference);
        PageLoadScriptFile(ctx, c, reference);
    } else {
        CopyText(e->fileName, sizeof e->fileName, "Embedded");
    }
}

}  // namespace

// A const object at namespace scope has internal linkage in C++, so extern is needed for other
// sources to link to these tables. Members left out of an initialiser are zero or null, which is
// how a class states that it has no such function.
extern const ControlClass noClass = {
    .tag = "", .tagCode = kTagNone, .colourLayout = kColoursNone, .flags = kClassFontHeight,
    .properties = noProperties,
};

extern const ControlClass labelClass = {
    .tag = "LABEL", .tagCode = kTagLabel, .type = kTypeLabel,
    .colourLayout = kColoursBlock, .styleBase = kStyleLabel, .selBorderItem = kStyleSelBorderLabel,
    .capabilities = kCapField | kCapClick, .flags = kClassFontHeight, .focus = kFocusClickOnly,
    .properties = labelProperties,
    .paint = PaintLabel,
};

extern const ControlClass ruleClass = {
    .tag = "HR", .tagCode = kTagRule, .type = kTypeRule,
    .colourLayout = kColoursBlock, .styleBase = kStyleRule, .selBorderItem = kStyleSelBorderRule,
    .flags = kClassFontHeight | kClassAlwaysPainted,
    .properties = ruleProperties,
    .create = CreateRule,
    .paint = PaintRule,
};

extern const ControlClass polyClass = {
    .tag = "POLY", .tagCode = kTagPoly, .type = kTypePoly,
    .colourLayout = kColoursPoly, .styleBase = kStylePolyFG,
    .flags = kClassFontHeight | kClassAlwaysPainted,
    .properties = polyProperties,
    .create = CreatePoly, .applied = PolyApplied,
    .paint = PaintPoly,
};

extern const ControlClass frameClass = {
    .tag = "FRAME", .tagCode = kTagFrame, .type = kTypeFrame,
    .colourLayout = kColoursBlock, .styleBase = kStyleFrame, .selBorderItem = kStyleSelBorderFrame,
    .flags = kClassAlwaysPainted,
    .properties = frameProperties,
    .create = CreateFrame, .finish = FinishFrame,
    .paint = PaintFrame,
};

// There is no paint function here, although the flags include kClassAlwaysPainted.
extern const ControlClass fontTagClass = {
    .tag = "F", .tagCode = kTagFont, .type = kTypeFontTag,
    .colourLayout = kColoursNone, .flags = kClassAlwaysPainted,
    .properties = noProperties,
    .create = CreateInvisible, .finish = FinishFontTag,
};

extern const ControlClass titleClass = {
    .tag = "TITLE", .tagCode = kTagTitle, .type = kTypeTitle,
    .colourLayout = kColoursNone, .flags = kClassAlwaysPainted,
    .properties = noProperties,
    .create = CreateInvisible, .finish = FinishTitle,
};

extern const ControlClass scriptClass = {
    .tag = "LBASIC", .tagCode = kTagScript, .type = kTypeScript,
    .colourLayout = kColoursNone, .flags = kClassFontHeight,
    .properties = scriptProperties,
    .create = CreateScript, .finish = FinishScript,
};
