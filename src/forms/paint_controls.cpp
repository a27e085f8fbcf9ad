// Painters of the single controls: boxes, glyphs and captions of every control type.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "forms/control.h"
#include "forms/paint.h"
#include "forms/paint_internal.h"
#include "graphics/font.h"
#include "graphics/framebuffer.h"
#include "graphics/text.h"
#include "base/app_context.h"
#include "base/format_text.h"
#include "base/text_utils.h"

namespace {

// Symbol codes, used both for measuring through SymbolBitmap and for drawing through DrawGlyph.
// Measuring one code and drawing another would misplace the glyph.
constexpr int kGlyphSpinUp = 4;
constexpr int kGlyphSpinDown = 9;
constexpr int kGlyphSpinLeft = 29;
constexpr int kGlyphSpinRight = 30;
constexpr int kGlyphClose = 7;
constexpr int kGlyphDropDown = 14;
constexpr int kGlyphBox = 15;
constexpr int kGlyphBoxChecked = 16;
constexpr int kGlyphRadio = 17;
constexpr int kGlyphRadioOn = 18;

int SymbolWidth(AppContext* ctx, int code)
{
    // The first two words of a symbol bitmap are its width and height. A symbol without a bitmap
    // measures 0, so the text next to it closes up.
    const uint16_t* s = SymbolBitmap(ctx, code);
    return s ? s[0] : 0;
}
int SymbolHeight(AppContext* ctx, int code)
{
    const uint16_t* s = SymbolBitmap(ctx, code);
    return s ? s[1] : 0;
}

// A symbol standing on a text line of the current font: centred in the line's height.
void DrawLineGlyph(AppContext* ctx, int x, int y, int code)
{
    // With a font height of 16 and a symbol 10 high, the glyph starts 3 pixels down. A symbol
    // taller than the font starts at y and does not rise above the line.
    int dy = (ctx->graphics.fontHeight - SymbolHeight(ctx, code)) / 2;
    DrawGlyph(ctx, x, y + std::max(dy, 0), code, 0, 0, ctx->runtime.screenWidth);
}

// A glyph centred in a box unless it is 5 or more pixels larger, then from the box's edge.
void DrawGlyphInBox(AppContext* ctx, int bx, int by, int bw, int bh, int code)
{
    int gw = SymbolWidth(ctx, code), gh = SymbolHeight(ctx, code);
    // In a box 20 wide a glyph of 24 is still centred and starts 2 pixels left of the box, while
    // one of 25 starts at the box's edge.
    int gx = gw - bw >= 5 ? bx : bx + (bw - gw) / 2;
    int gy = gh - bh >= 5 ? by : by + (bh - gh) / 2;
    DrawGlyph(ctx, gx, gy, code, 0, 0, ctx->runtime.screenWidth);
}

// Text of a control from x, clipped at right.
void DrawClipped(AppContext* ctx, int x, int y, const char* text, int flags, int right, int stop = 0)
{
    if (!text || !text[0]) return;
    DrawTextRun(ctx, x, y, text, flags, right, std::max(x, 0), stop, -1, -1, 0, 0, 0);
}

// The subtype holds the checked state and ext points straight to the label text, not to a
// structure as with other controls.
void PaintCheckOrRadio(AppContext* ctx, Control* c, int x, int y, int focused)
{
    if (focused) {
        DrawBox(ctx, x - 1, y - 1, c->W + 2, c->H, c->SelBrdr, c->SelBG);
        // The colour is not put back here; PaintControlBody restores it after the painter returns.
        SetDrawColour(ctx, c->SelFG);
    } else {
        DrawBox(ctx, x - 1, y - 1, c->W + 2, c->H + 2, c->Brdr, c->BG);
    }
    int checked = c->subtype != 0;
    int glyph = (c->type & 0xFF) == kTypeCheck ? (checked ? kGlyphBoxChecked : kGlyphBox)
                                                : (checked ? kGlyphRadioOn : kGlyphRadio);
    int gw = SymbolWidth(ctx, glyph);
    const char* label = (const char*)c->ext;
    // Right to left text puts the glyph at the right end and the label before it. With W 100 and a
    // glyph 12 wide, the glyph stands at x + 88 and the label is clipped there.
    if (c->Style & kTextRightToLeft) {
        DrawLineGlyph(ctx, x + c->W - gw, y, glyph);
        DrawClipped(ctx, x, y, label, c->Style, x + c->W - gw);
    } else {
        DrawLineGlyph(ctx, x, y, glyph);
        DrawClipped(ctx, x + gw, y, label, c->Style, x + c->W);
    }
}

void PaintLink(AppContext* ctx, Control* c, int x, int y, int focused)
{
    if (focused) {
        DrawBox(ctx, x - 1, y - 1, c->W + 2, c->H, c->SelBrdr, c->SelBG);
        SetDrawColour(ctx, c->SelFG);
    } else {
        DrawBox(ctx, x - 1, y - 1, c->W + 2, c->H + 2, c->Brdr, c->BG);
    }
    DrawClipped(ctx, x, y, c->Value, c->Style, x + c->W);
}

void PaintButton(AppContext* ctx, Control* c, int x, int y, int focused)
{
    const ButtonExt* e = (const ButtonExt*)c->ext;
    // A button without its own colours takes the light and dark edge from the page style.
    int light = e ? e->BtnLtCol : ctx->page.styleItems[kStyleButtonLight];
    int dark = e ? e->BtnDkCol : ctx->page.styleItems[kStyleButtonDark];
    // DrawButton receives the address and may change the width. The result is stored in W below,
    // so later code works with the size that was drawn.
    int width = c->W;
    DrawButton(ctx, x, y, c->Value, &width, nullptr, c->BG, focused ? c->SelBrdr : c->Brdr, c->SelBG, focused, c->W,
               c->Style, c->scrollColumn == 1, light, dark);
    if (width != c->W) c->W = width;
}

void PaintLabel(AppContext* ctx, Control* c, int x, int y)
{
    DrawBox(ctx, x - 2, y - 2, c->W + 2, c->H + 2, c->Brdr, c->BG);
    DrawClipped(ctx, x, y, c->Value, c->Style, x + c->W);
}

// Painting a list also settles its state: the selection is brought into range and the selected
// item's value is copied into Value.
void PaintList(AppContext* ctx, Control* c, int x, int y, int focused)
{
    ListExt* e = (ListExt*)c->ext;
    if (focused) {
        DrawBox(ctx, x - 2, y - 2, c->W + 1, c->H + 2, c->SelBrdr, c->SelBG);
        SetDrawColour(ctx, c->SelFG);
    } else {
        DrawBox(ctx, x - 2, y - 2, c->W + 1, c->H + 2, c->Brdr, c->BG);
    }
    int gw = SymbolWidth(ctx, kGlyphDropDown);
    // The arrow stands at the right end and the text stops before it. With W 100 and an arrow 10
    // wide, the arrow is at x + 89 and the text is clipped at x + 88.
    int arrowX = x + c->W - 1 - gw;
    DrawLineGlyph(ctx, arrowX, y, kGlyphDropDown);
    // An empty list shows its box and arrow, and Value keeps what it had.
    if (!e || e->ItemCount <= 0) return;
    // The item count is above 0 here, so index 0 exists and the reads below stay inside the item
    // tables.
    if (e->SelIDX < 0 || e->SelIDX >= e->ItemCount) e->SelIDX = 0;
    const char* value = e->itemValues ? e->itemValues[e->SelIDX] : nullptr;
    const char* label = e->itemLabels ? e->itemLabels[e->SelIDX] : nullptr;
    if (value && c->Value && c->valueCapacity > 0) {
        // The room includes the terminator and is the smaller of both limits: MaxLength 10 with a
        // capacity of 8 gives 8 bytes, so 7 of text.
        int room = std::min(c->MaxLength + 1, c->valueCapacity);
        if (room > 0) CopyText(c->Value, room, value);
    }
    DrawClipped(ctx, x, y, label ? label : value, c->Style, arrowX - 1);
}

// Snaps the value to Snap and clamps it to Min..Max; Value shows it.
double SnapAndClamp(Control* c, double value, int snap, double min, double max)
{
    // The cast cuts towards zero: with a snap of 5, 17 becomes 15 and -17 becomes -15. The tests
    // before it keep infinities, NaN and huge values away from the integer conversion, which is
    // undefined for them.
    if (snap > 0 && std::isfinite(value) && std::fabs(value) < 2e9) value = (double)(snap * ((long long)value / snap));
    // Written as a negation so that NaN, which fails every comparison, also becomes min. Clamping
    // follows snapping, so the result need not be a multiple of snap: 4 with a snap of 5 and a min
    // of 3 becomes 0, then 3.
    if (!(value >= min)) value = min;
    if (value > max) value = max;
    // The text has no decimals, while the returned value keeps its fraction when no snap is set.
    if (c->Value && c->valueCapacity > 0) FormatText(c->Value, (size_t)c->valueCapacity, "%10.0f", value);
    return value;
}

void PaintSlider(AppContext* ctx, Control* c, int x, int y)
{
    SliderExt* e = (SliderExt*)c->ext;
    if (!e) return;
    // The corrected value is stored back, so painting also repairs a value that was set out of
    // range.
    e->value = SnapAndClamp(c, e->value, e->Snap, e->Min, e->Max);
    DrawBox(ctx, x, y, c->W, c->H, c->SelFG, c->SelBrdr);
    // The position of the value in its range, from 0 to 1. An empty or reversed range gives 0 and
    // avoids a division by zero.
    double r = e->Max > e->Min ? (e->value - e->Min) / (e->Max - e->Min) : 0.0;
    if (e->SliderDir != 0) {
        // The thumb is a tenth of the length, but at least 5 and at most 12 pixels. Its travel is
        // the length less the thumb, so it stays inside the box at both ends.
        int t = std::clamp(c->H / 10, 5, 12);
        DrawLine(ctx, x + c->W / 2, y, x + c->W / 2, y + c->H, 1, c->FG);
        DrawLine(ctx, x + c->W / 2 + 1, y, x + c->W / 2 + 1, y + c->H, 1, c->Brdr);
        DrawBevelBox(ctx, x, y + (int)(r * (c->H - t)), c->W, t, c->BG, c->Brdr, c->FG);
    } else {
        int t = std::clamp(c->W / 10, 5, 12);
        DrawLine(ctx, x, y + c->H / 2, x + c->W, y + c->H / 2, 1, c->FG);
        DrawLine(ctx, x, y + c->H / 2 + 1, x + c->W, y + c->H / 2 + 1, 1, c->Brdr);
        // With W 100 the thumb is 10 wide and travels 90 pixels; a value of 25 in 0 to 100 puts it
        // 22 pixels in, the fraction being cut.
        DrawBevelBox(ctx, x + (int)(r * (c->W - t)), y, t, c->H, c->BG, c->Brdr, c->FG);
    }
}

void PaintSpin(AppContext* ctx, Control* c, int x, int y)
{
    SpinExt* e = (SpinExt*)c->ext;
    if (!e) return;
    e->value = SnapAndClamp(c, e->value, e->Snap, e->Min, e->Max);
    DrawBox(ctx, x, y, c->W, c->H, c->SelFG, c->SelBrdr);
    if (e->SpinDir != 0) {
        // The control is split into two equal halves. An odd height of 21 gives 10 each, and the
        // row left over shows the outer box drawn before.
        int h = c->H / 2;
        DrawBevelBox(ctx, x, y, c->W, h, c->BG, c->Brdr, c->FG);
        DrawBevelBox(ctx, x, y + h, c->W, h, c->BG, c->Brdr, c->FG);
        DrawGlyphInBox(ctx, x, y, c->W, h, kGlyphSpinUp);
        DrawGlyphInBox(ctx, x, y + h, c->W, h, kGlyphSpinDown);
    } else {
        int w = c->W / 2;
        DrawBevelBox(ctx, x, y, w, c->H, c->BG, c->Brdr, c->FG);
        DrawBevelBox(ctx, x + w, y, w, c->H, c->BG, c->Brdr, c->FG);
        DrawGlyphInBox(ctx, x, y, w, c->H, kGlyphSpinLeft);
        DrawGlyphInBox(ctx, x + w, y, w, c->H, kGlyphSpinRight);
    }
}

void PaintImage(AppContext* ctx, Control* c, int x, int y, int focused)
{
    if (focused) DrawBox(ctx, x - 2, y - 2, c->W + 3, c->H + 3, c->SelBrdr, c->SelBG);
    // Only "!name" and "@path" sources name a picture.
    if (!c->Value || (c->Value[0] != '!' && c->Value[0] != '@')) return;
    // The picture itself comes from the painter in this slot. While the slot is empty, at most the
    // focus box is seen.
    if (ControlPainter p = ControlPainterAt(kPainterImageContent)) p(ctx, c, x, y, focused);
}

void PaintRule(AppContext* ctx, Control* c, int x, int y)
{
    if (!c->Value) return;
    // A rule keeps its thickness in subtype. Value is not drawn, but without it the rule is left
    // out.
    int thickness = c->subtype;
    // Above 2 pixels the rule is a rectangle growing down from y; up to that it is a line of at
    // least 1 pixel, even for a thickness of 0.
    if (thickness > 2)
        DrawRect(ctx, x, y, c->W, thickness, 1, 1, c->FG, c->FG);
    else
        DrawLine(ctx, x, y, x + c->W, y, std::max(thickness, 1), c->FG);
}

// Draws from the point lists in ext and not from the control's X, Y, W and H, which is why it
// takes no screen position.
void PaintPoly(AppContext* ctx, Control* c)
{
    const PolyExt* e = (const PolyExt*)c->ext;
    if (!e || e->pointCount <= 0 || !e->xs || !e->ys) return;
    // The points are page coordinates. They move with the page only when Scrollable is 1, so the
    // offset is worked out here.
    int dx = c->Scrollable == 1 ? -ctx->page.scrollX : 0;
    int dy = c->Scrollable == 1 ? -ctx->page.scrollY : 0;
    if (e->Closed) {
        if (e->pointCount < 3) return;
        // A closed shape is drawn as the rectangle between points 0 and 2, its opposite corners.
        // For (10,10), (50,10), (50,40) it starts at (10,10) and is 40 wide and 30 high; point 1
        // and those after 2 are not read.
        int x0 = e->xs[0] + dx, y0 = e->ys[0] + dy;
        int w = e->xs[2] - e->xs[0], h = e->ys[2] - e->ys[0];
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
        // The pair -1, -1 lifts the pen: (0,0), (10,0), (-1,-1), (20,0), (30,0) gives two separate
        // lines. The test uses the stored values, before the scroll offset, so that an ordinary
        // point scrolled to -1, -1 is not taken for a break.
        if (e->xs[i] == -1 && e->ys[i] == -1) {
            penDown = false;
            continue;
        }
        int nx = e->xs[i] + dx, ny = e->ys[i] + dy;
        if (penDown) DrawLine(ctx, px, py, nx, ny, width, c->FG);
        px = nx;
        py = ny;
        // The first point after a break only sets the start; drawing begins with the next one.
        penDown = true;
    }
}

void PaintFrame(AppContext* ctx, Control* c, int x, int y)
{
    DrawBox(ctx, x, y, c->W, c->H, c->Brdr, c->BG);
    // A second set of lines is added when SelBG is not 0: inside the top and left edges and
    // outside the right and bottom ones, which gives the frame an engraved look.
    if (c->SelBG != 0) {
        DrawLine(ctx, x + 1, y + 1, x + c->W - 1, y + 1, 1, c->SelBG);
        DrawLine(ctx, x + 1, y + 1, x + 1, y + c->H - 1, 1, c->SelBG);
        DrawLine(ctx, x + c->W + 1, y, x + c->W + 1, y + c->H + 1, 1, c->SelBG);
        DrawLine(ctx, x, y + c->H + 1, x + c->W + 1, y + c->H + 1, 1, c->SelBG);
    }
    const FrameExt* e = (const FrameExt*)c->ext;
    if (e && e->MODAL == 1) DrawGlyph(ctx, x + c->W - SymbolWidth(ctx, kGlyphClose) - 1, y + 2, kGlyphClose, 0, 0,
                                      ctx->runtime.screenWidth);
    if (!c->Value || !c->Value[0]) return;
    const GraphicsBlock& g = ctx->graphics;
    int textWidth = TextWidth(ctx, c->Value, c->Style);
    // The caption straddles the top edge, half a font height above y.
    int ty = y - g.fontHeight / 2;
    // With W 200, digits 8 wide and a caption of 60, right to left text starts at x + 116, three
    // digit widths short of the right edge. Otherwise the caption starts at x + 11.
    int tx = (c->Style & kTextRightToLeft) ? x + c->W - 3 * g.digitWidth - textWidth : x + g.digitWidth + 3;
    // Covers the border behind the caption, with half a digit width to spare on either side. This
    // must come before the text is drawn.
    if (c->SelFG != 0) FillRect(ctx, tx - g.digitWidth / 2, ty, textWidth + g.digitWidth, g.fontHeight, c->SelFG);
    // The alignment flags are taken out because tx already holds the final place; left in, they
    // would align the caption a second time.
    DrawTextRun(ctx, tx, ty, c->Value, c->Style & ~(kTextRightAligned | kTextCentred), tx + textWidth + 1,
                std::max(tx, 0), 0, -1, -1, 0, 0, 0);
}

// Column names of an editable grid in a header band, for pages shown before the grid painter
// is connected.
void PaintGridOutline(AppContext* ctx, Control* c, int x, int y)
{
    const GridExt* e = (const GridExt*)c->ext;
    DrawBox(ctx, x, y, c->W, c->H, c->Brdr, c->BG);
    if (!e) return;
    // The header band may not be taller than the grid itself.
    int hh = std::min(e->HdrHeight, c->H);
    DrawRect(ctx, x, y, c->W, hh, 1, 1, e->HdrBrdrCol, e->HdrBG);
    int prev = SetDrawColour(ctx, e->HdrCol);
    const char* names = c->Value ? c->Value : "";
    char delim = e->ColDelim[0] ? e->ColDelim[0] : ',';
    int cx = x;
    // At least one column is drawn even when the count is 0. Columns starting past the right edge
    // are left out.
    for (int col = 0; col < std::max(e->columnCount, 1) && cx < x + c->W; col++) {
        // A column without a width takes the full control width, so it is the last one to be
        // drawn.
        int w = e->colWidths && e->colWidths[col] > 0 ? e->colWidths[col] : c->W;
        const char* end = std::strchr(names, delim);
        int n = end ? (int)(end - names) : (int)std::strlen(names);
        char name[128];
        // The name is copied because it ends at a delimiter and not at a terminator. Names that do
        // not fit in the buffer are cut.
        CopyText(name, std::min<int>(n + 1, (int)sizeof name), names);
        DrawClipped(ctx, cx + 3, y + (hh - ctx->graphics.fontHeight) / 2, name, e->HdrStyle,
                    std::min(cx + w, x + c->W) - 1);
        if (col > 0) DrawLine(ctx, cx, y, cx, y + c->H, 1, e->ColSepCol);
        cx += w;
        // The names can run out before the columns do: "A,B" with a count of 5 ends after B.
        if (!end) break;
        names = end + 1;
    }
    SetDrawColour(ctx, prev);
}

// The UTF-8 text from the character index on (indexes counted in characters).
const char* SkipChars(AppContext* ctx, const char* text, int count)
{
    const char* p = text;
    // DecodeUtf8Char moves p past a whole character, so the text cannot start in the middle of
    // one. A count beyond the end stops at the terminator, and one of 0 or less returns the text
    // unchanged.
    for (int i = 0; i < count && *p; i++) DecodeUtf8Char(ctx, &p);
    return p;
}

// Text fields as a box with their text; the editor's own painter replaces this when connected.
void PaintPlainTextField(AppContext* ctx, Control* c, int x, int y, int focused)
{
    int sub = c->subtype;
    if (sub == kFieldSignature) {
        // A signature box takes its size from the page each time it is painted, replacing the W
        // and H it had.
        c->W = ctx->page.signatureBoxWidth;
        c->H = ctx->page.signatureBoxHeight;
    }
    if (focused) {
        DrawBox(ctx, x - 1, y - 1, c->W + 2, c->H + 2, c->SelBrdr, c->SelBG);
        // A read-only field gets the focus box but keeps its normal text colour.
        if (sub != kFieldReadOnly) SetDrawColour(ctx, c->SelFG);
    } else {
        DrawBox(ctx, x - 1, y - 1, c->W + 2, c->H + 2, c->Brdr, c->BG);
    }
    if (!c->Value) return;
    int flags = c->Style;
    // Both tests matter: 16 is right aligned, while 20 has the same bit set but lies above the
    // limit and is not.
    if (c->Validate < 17 && (c->Validate & 16)) flags |= kTextRightAligned;
    int selStart = -1, selEnd = -1;
    if (c->StartSel >= 0 && c->EndSel >= 0) {
        // The text is drawn from scrollColumn on, so the selection moves by the same amount: a
        // start of 12 with the field scrolled by 10 becomes 2. Both stay -1 when nothing is
        // selected.
        selStart = c->StartSel - c->scrollColumn;
        selEnd = c->EndSel - c->scrollColumn;
    }
    int right = x + c->W;
    switch (sub) {
    case kFieldSignature:
        return;
    case kFieldLookup:
        // The text is drawn up to the first '~'; what follows it in Value is not shown.
        DrawTextRun(ctx, x, y, c->Value, flags, right, std::max(x, 0), '~', -1, -1, 0, 0, 0);
        return;
    case kFieldCalc: {
        CalcExt* e = (CalcExt*)c->ext;
        c->Style |= kTextRightAligned;
        // Value is written anew from the number at each painting, so a change made to the text
        // alone is lost. An empty Format falls back to two decimals.
        if (e) FormatText(c->Value, (size_t)std::max(c->valueCapacity, 1), e->Format[0] ? e->Format : "%10.2f",
                          e->value);
        DrawTextRun(ctx, x, y, c->Value, c->Style, right - 2, std::max(x, 0), 0, -1, -1, 0, 0, 0);
        return;
    }
    case kFieldMultiline: {
        const MultilineExt* e = (const MultilineExt*)c->ext;
        int fh = ctx->graphics.fontHeight;
        const char* line = c->Value;
        // Skips the lines scrolled off the top. If the text has fewer lines than topLine, line
        // becomes null and nothing is drawn below.
        for (int skip = e ? e->topLine : 0; skip > 0 && line; skip--) {
            line = std::strchr(line, '\n');
            if (line) line++;
        }
        // Draws just the lines that fit whole: a height of 50 with a font height of 16 shows
        // three, as a fourth would end at 64.
        for (int ly = y; line && ly + fh <= y + c->H; ly += fh) {
            DrawTextRun(ctx, x, ly, line, flags, right, std::max(x, 0), '\n', -1, -1, 0, 0, 0);
            line = std::strchr(line, '\n');
            if (line) line++;
        }
        return;
    }
    case kFieldQuery:
    case kFieldMessage: {
        // Here scrollColumn counts bytes, unlike the default case, where SkipChars counts
        // characters. The clamp keeps the start inside the text.
        int skip = std::clamp(c->scrollColumn, 0, (int)std::strlen(c->Value));
        DrawTextRun(ctx, x, y, c->Value + skip, flags, right, std::max(x, 0), 0, selStart, selEnd, 0, 0, 0);
        return;
    }
    default:
        DrawTextRun(ctx, x, y, SkipChars(ctx, c->Value, c->scrollColumn), flags, right, std::max(x, 0), 0, selStart,
                    selEnd, sub == kFieldPassword, (c->Validate & 4) ? 1 : 0, 0);
        return;
    }
}

}  // namespace

// Tells whether the control is one text line high, so that PaintControlBody sets its H from its
// font. Types listed with 0 keep their own height, as do multiline and signature fields; a type
// not named here counts as one line.
int IsFontHeightControl(const Control* c)
{
    switch (c->type & 0xFF) {
    case kTypeGrid:
    case kTypeBridge:
    case kTypeSlider:
    case kTypeSpin:
    case kTypeImage:
    case kTypeFrame:
    case kTypeFontTag:  // F and TITLE show nothing and keep the size they were built with
    case kTypeTitle:
        return 0;
    case kTypeText:
        return c->subtype != kFieldMultiline && c->subtype != kFieldSignature;
    default:
        return 1;
    }
}

int IsHiddenControl(const Control* c)
{
    // Text fields can be hidden in a second way, by a bit in their subtype. For other types the
    // subtype means something else, such as the checked state, so the family is tested first.
    return c->Hidden == 1 || (IsTextFamily(c) && (c->subtype & kFieldHidden));
}

void PaintControlBody(AppContext* ctx, Control* c)
{
    // Done before the hidden test, so a hidden control also keeps a height that fits its font.
    if (IsFontHeightControl(c)) c->H = FontHeightOf(ctx, c->Font);
    if (IsHiddenControl(c)) {
        // A hidden IMAGE still learns its size from its file, so that its size is known.
        if ((c->type & 0xFF) == kTypeImage && (c->W == 0 || c->H == 0))
            if (ControlPainter p = ControlPainterAt(kPainterImageMeasure)) p(ctx, c, 0, 0, 0);
        return;
    }
    int x, y;
    ControlScreenPosition(ctx, c, &x, &y);
    int previousFont = ctx->graphics.currentFont;
    SelectFont(ctx, c->Font);
    // Painters start with the control's font and FG selected and may change the colour freely,
    // since both are restored after the switch.
    int previousColour = SetDrawColour(ctx, c->FG);
    int focused = ctx->page.focusControl == c;
    // Only the low byte of type names the kind of control; the bits above it must be masked off
    // before comparing.
    switch (c->type & 0xFF) {
    case kTypeCheck:
    case kTypeRadio: PaintCheckOrRadio(ctx, c, x, y, focused); break;
    case kTypeLink: PaintLink(ctx, c, x, y, focused); break;
    case kTypeButton:
    case kTypeSubmit: PaintButton(ctx, c, x, y, focused); break;
    case kTypeLabel: PaintLabel(ctx, c, x, y); break;
    case kTypeList: PaintList(ctx, c, x, y, focused); break;
    case kTypeText:
        // A registered painter replaces the plain drawing completely, so it also has to draw the
        // field's box.
        if (ControlPainter p = ControlPainterAt(kPainterTextField))
            p(ctx, c, x, y, focused);
        else
            PaintPlainTextField(ctx, c, x, y, focused);
        break;
    case kTypeGrid:
        if (ControlPainter p = ControlPainterAt(kPainterEditGrid))
            p(ctx, c, x, y, focused);
        else
            PaintGridOutline(ctx, c, x, y);
        break;
    case kTypeBridge:
        if (ControlPainter p = ControlPainterAt(kPainterBridge)) p(ctx, c, x, y, focused);
        break;
    case kTypeSlider: PaintSlider(ctx, c, x, y); break;
    case kTypeSpin: PaintSpin(ctx, c, x, y); break;
    case kTypeImage: PaintImage(ctx, c, x, y, focused); break;
    case kTypeRule: PaintRule(ctx, c, x, y); break;
    case kTypePoly: PaintPoly(ctx, c); break;
    case kTypeFrame: PaintFrame(ctx, c, x, y); break;
    default: break;  // F, TITLE, LBASIC: nothing to show
    }
    SetDrawColour(ctx, previousColour);
    SelectFont(ctx, previousFont);
}

void PaintListDropDown(AppContext* ctx, Control* c)
{
    // Other controls and a list without its ext are ignored, before the font is changed.
    if (!c || (c->type & 0xFF) != kTypeList || !c->ext) return;
    ListExt* e = (ListExt*)c->ext;
    int previousFont = ctx->graphics.currentFont;
    SelectFont(ctx, c->Font);
    const GraphicsBlock& g = ctx->graphics;
    int fh = g.fontHeight;
    int x, y;
    ControlScreenPosition(ctx, c, &x, &y);
    // Shows at most PopHeight rows and fewer when the list is shorter. A negative count gives 0
    // rows.
    int rows = std::max(0, std::min(e->ItemCount, e->PopHeight));
    e->rowsShown = rows;
    int arrow = SymbolWidth(ctx, kGlyphDropDown);
    int width = std::max(c->textLength + arrow, c->W);
    // The extra font height is split into half a row above the items and half below. Six rows of
    // 16 make a box 112 high, with the first row 8 pixels down.
    int height = (rows + 1) * fh;
    int top = y + fh + 4;
    // If the box would pass the bottom of the screen it goes above the control, ending 4 pixels
    // over y. There is no second test against the top edge.
    if (top + height > ctx->runtime.screenHeight) top = y - 2 - height - 2;
    int left = x - 2;
    DrawRect(ctx, left, top, width, height, 2, c->BG != 0, c->Brdr, c->BG);
    if (e->SelIDX < 0 || e->SelIDX >= e->ItemCount) e->SelIDX = 0;
    // The last possible first row leaves the window full: 10 items with 6 rows allow 0 to 4. This
    // bounds the item index used in the loop.
    e->firstRow = std::clamp(e->firstRow, 0, std::max(0, e->ItemCount - rows));
    if (e->SelIDX < e->firstRow) e->firstRow = e->SelIDX;
    // Scrolls just far enough to bring the selection into view: item 8 with 6 rows gives a first
    // row of 3, which shows 3 to 8. With no rows there is nothing to scroll.
    if (rows > 0 && e->SelIDX >= e->firstRow + rows) e->firstRow = e->SelIDX - rows + 1;
    int previousColour = SetDrawColour(ctx, c->FG);
    for (int i = 0; i < rows; i++) {
        int item = e->firstRow + i;
        int ry = top + fh / 2 + i * fh;
        // An item without a label shows its value, and one without either table shows an empty
        // text.
        const char* label = e->itemLabels && e->itemLabels[item] ? e->itemLabels[item]
                                                                  : (e->itemValues ? e->itemValues[item] : "");
        if (item == e->SelIDX) {
            FillRect(ctx, left + 2, ry, width - 3, fh, e->PopSelBG);
            SetDrawColour(ctx, e->PopSelFG);
        }
        DrawClipped(ctx, x + 1, ry, label, c->Style, left + width - 2);
        // Back to the normal colour, or the rows after the selected one would be drawn in its
        // colour too.
        if (item == e->SelIDX) SetDrawColour(ctx, c->FG);
    }
    SetDrawColour(ctx, previousColour);
    SelectFont(ctx, previousFont);
}
