// Key handling of the controls, the LIST drop-down and the pointer on SLIDER and SPIN.
#include "forms/control_keys.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>

#include "forms/control.h"
#include "forms/control_events.h"
#include "forms/page_loader.h"
#include "forms/paint.h"
#include "forms/text_field.h"
#include "graphics/font.h"
#include "interaction/focus.h"
#include "interaction/scroll_bars.h"
#include "base/app_context.h"
#include "base/format_text.h"
#include "runtime/presentation.h"
#include "base/text_utils.h"

namespace {

constexpr int kKeyEnter = 13, kKeyEscape = 15, kKeyPageUp = 16, kKeyPageDown = 17, kKeyHome = 18, kKeyEnd = 19,
              kKeyLeft = 20, kKeyRight = 21, kKeyUp = 23, kKeyDown = 24, kKeyShiftUp = 25, kKeyShiftDown = 26;
constexpr int kGlyphDropDown = 14;

bool IsNavigationKey(int key)
{
    return (key >= kKeyPageUp && key <= kKeyRight) || (key >= kKeyUp && key <= kKeyShiftDown);
}

// Value, limits and snap of a SLIDER or SPIN.
struct RangeRef {
    double* value;
    double min, max;
    int snap;
};
bool RangeOf(Control* c, RangeRef* r)
{
    if ((c->type & 0xFF) == kTypeSlider && c->ext) {
        SliderExt* e = (SliderExt*)c->ext;
        *r = {&e->value, e->Min, e->Max, e->Snap};
        return true;
    }
    if ((c->type & 0xFF) == kTypeSpin && c->ext) {
        SpinExt* e = (SpinExt*)c->ext;
        *r = {&e->value, e->Min, e->Max, e->Snap};
        return true;
    }
    return false;
}

double StepOf(const RangeRef& r) { return r.snap != 0 ? r.snap : (r.max - r.min) / 10; }

// Snaps and clamps the value, writes it into Value and repaints. 1 with a handler text (the
// caller repaints), else the rectangle is brought to the window and 0.
int SettleRange(AppContext* ctx, Control* c, const RangeRef& r)
{
    double v = *r.value;
    if (r.snap > 0 && std::isfinite(v) && std::fabs(v) < 2e9) v = (double)(r.snap * ((long long)v / r.snap));
    if (!(v >= r.min)) v = r.min;
    if (v > r.max) v = r.max;
    *r.value = v;
    if (c->Value && c->valueCapacity > 0) FormatText(c->Value, (size_t)c->valueCapacity, "%10.0f", v);
    if (HasChangeOrClickHandler(c)) {
        PaintControl(ctx, c);
        return 1;
    }
    RepaintControlArea(ctx, c);
    return 0;
}

// Raises the change action of a pointer on a SLIDER or SPIN: 1 when a sub ran.
int RaisePointerChange(AppContext* ctx, Control* c)
{
    return RaiseControlEvent(ctx, c, kEventChange) > 0 ? 1 : 0;
}

int RangeKey(AppContext* ctx, Control* c, int key)
{
    RangeRef r;
    if (!RangeOf(c, &r)) return 0;
    double step = StepOf(r);
    switch (key) {
    case kKeyLeft:
    case kKeyDown: *r.value -= step; break;
    case kKeyRight:
    case kKeyUp: *r.value += step; break;
    case kKeyPageUp: *r.value += 5 * step; break;
    case kKeyPageDown: *r.value -= 5 * step; break;
    default: break;
    }
    return SettleRange(ctx, c, r);
}

int CheckKey(AppContext* ctx, Control* c, int key)
{
    if (key != kKeyEnter) return 0;
    c->subtype = !c->subtype;
    if (c->subtype && c->Value && std::strcmp(c->Value, "0") == 0 && c->valueCapacity > 1)
        CopyText(c->Value, c->valueCapacity, "1");
    if (HasChangeOrClickHandler(c)) return 1;
    RepaintControlArea(ctx, c);
    return 0;
}

int RadioKey(AppContext* ctx, Control* c, int key)
{
    if (key != kKeyEnter) return 0;
    for (Control* r = ctx->page.firstControl; r; r = r->next) {
        if ((r->type & 0xFF) != kTypeRadio || r == c || CompareNoCase(r->Name, c->Name) != 0) continue;
        if (r->subtype) {
            r->subtype = 0;
            PaintControl(ctx, r);  // the button that was on shows as off at once
        }
    }
    c->subtype = 1;
    PaintControl(ctx, c);
    ctx->runtime.redrawRequest = 1;
    return HasChangeOrClickHandler(c) ? 1 : 0;
}

ListExt* ListOf(Control* c) { return c && (c->type & 0xFF) == kTypeList ? (ListExt*)c->ext : nullptr; }

bool DropDownOpen(AppContext* ctx, Control* c)
{
    return ctx->interaction.overlayMode == kOverlayDropDown && ctx->page.focusControl == c;
}

void ShowDropDown(AppContext* ctx, Control* c)
{
    PaintControl(ctx, c);
    PaintDropDown(ctx, c);
    RefreshScreen(ctx);
}

// The list keys. *action becomes kEventClick for an Enter that opened the drop-down and
// kEventChange for one that took the choice; -1 otherwise.
int ListKeys(AppContext* ctx, Control* c, int key, int* action)
{
    *action = -1;
    ListExt* e = ListOf(c);
    if (!e) return 0;
    InteractionBlock& in = ctx->interaction;
    bool open = DropDownOpen(ctx, c);
    int count = e->ItemCount;
    int page = std::max(e->PopHeight, 1);
    auto openDropDown = [&] {
        if (open) return;
        in.dropDownSavedSelection = e->SelIDX;
        in.overlayMode = kOverlayDropDown;
        open = true;
    };
    switch (key) {
    case kKeyEnter:
        if (!open) {
            openDropDown();
            *action = kEventClick;
            break;
        }
        in.overlayMode = kOverlayNone;
        *action = kEventChange;
        return 1;
    case kKeyEscape:
        if (!open) return 0;
        e->SelIDX = in.dropDownSavedSelection;
        in.overlayMode = kOverlayNone;
        return 1;
    case kKeyPageUp:
        e->SelIDX -= page;
        e->firstRow -= page;
        break;
    case kKeyPageDown:
        e->SelIDX += page;
        e->firstRow += page;
        break;
    case kKeyHome: e->SelIDX = 0; break;
    case kKeyEnd:
        e->SelIDX = count - 1;
        e->firstRow = count - page;
        break;
    case kKeyUp:
    case kKeyShiftUp: e->SelIDX--; break;
    case kKeyDown:
    case kKeyShiftDown: e->SelIDX++; break;
    default: {
        if (key < 32 || key > 255) return 0;
        int wanted = std::tolower(key);
        int found = -1;
        for (int i = 0; i < count && found < 0; i++) {
            const char* label =
                e->itemLabels && e->itemLabels[i] ? e->itemLabels[i] : (e->itemValues ? e->itemValues[i] : nullptr);
            if (label && std::tolower((unsigned char)label[0]) == wanted) found = i;
        }
        if (found < 0) return 0;
        e->SelIDX = found;
        openDropDown();
        break;
    }
    }
    e->SelIDX = std::clamp(e->SelIDX, 0, std::max(count - 1, 0));
    e->firstRow = std::clamp(e->firstRow, 0, std::max(count - page, 0));
    if (open)
        ShowDropDown(ctx, c);
    else
        RepaintControlArea(ctx, c);
    return 0;
}

int ListKeyHandler(AppContext* ctx, Control* c, int key)
{
    int action;
    int result = ListKeys(ctx, c, key, &action);
    if (action < 0) return result;
    uint32_t generation = ctx->page.pageGeneration;
    if (action == kEventChange && FollowListChoice(ctx, c)) return 1;
    if (ctx->page.pageGeneration != generation) return 1;
    int ran = RaiseControlEvent(ctx, c, action);
    if (ctx->page.pageGeneration != generation) return 1;
    return ran > 0 ? 1 : result;
}

struct DropDownGeometry {
    int left, top, width, height, rows, rowTop, fontHeight;
};

DropDownGeometry GeometryOf(AppContext* ctx, Control* c, const ListExt* e)
{
    int previous = SelectFont(ctx, c->Font);
    int fh = ctx->graphics.fontHeight;
    SelectFont(ctx, previous);
    int x, y;
    ControlScreenPosition(ctx, c, &x, &y);
    int rows = std::max(0, std::min(e->ItemCount, e->PopHeight));
    const uint16_t* arrow = SymbolBitmap(ctx, kGlyphDropDown);
    int width = std::max(c->textLength + (arrow ? arrow[0] : 0), c->W);
    int height = (rows + 1) * fh;
    int top = y + fh + 4;
    if (top + height > ctx->runtime.screenHeight) top = y - 2 - height - 2;
    return {x - 2, top, width, height, rows, top + fh / 2, fh};
}

// The drop-down's scroll bar: along its right edge beside the rows, when there are more items
// than rows and ShowScroll asks for a vertical bar.
bool DropDownBar(AppContext* ctx, Control* c, const ListExt* e, const DropDownGeometry& g, int* x, int* y, int* length)
{
    if (!(e->ShowScroll & 1) || e->ItemCount <= g.rows || g.rows <= 0) return false;
    int t = ctx->page.scrollBarSize;
    *x = g.left + g.width - t;
    *y = g.rowTop;
    *length = std::max(g.rows * g.fontHeight, 2 * t + 10);
    return true;
}

}  // namespace

void PaintDropDown(AppContext* ctx, Control* c)
{
    PaintListDropDown(ctx, c);
    ListExt* e = ListOf(c);
    if (!e) return;
    DropDownGeometry g = GeometryOf(ctx, c, e);
    int x, y, length;
    if (!DropDownBar(ctx, c, e, g, &x, &y, &length)) return;
    InteractionBlock& in = ctx->interaction;
    DrawVerticalScrollBar(ctx, x, y, length, ctx->page.scrollBarSize, g.rows, e->ItemCount, e->firstRow,
                          &in.dropDownThumbLength, &in.dropDownThumbTop);
}

int ListDropDownDrag(AppContext* ctx, Control* c, int x, int y, int pressY)
{
    ListExt* e = ListOf(c);
    if (!e) return 0;
    InteractionBlock& in = ctx->interaction;
    DropDownGeometry g = GeometryOf(ctx, c, e);
    if (in.dropDownThumbAnchor >= 0) {
        int bx, by, length;
        if (!DropDownBar(ctx, c, e, g, &bx, &by, &length)) return 0;
        int start = in.dropDownThumbAnchor + (y - pressY);
        int row = VerticalThumbToOffset(by, length, ctx->page.scrollBarSize, g.rows, e->ItemCount, start);
        e->firstRow = std::clamp(row, 0, std::max(e->ItemCount - g.rows, 0));
        e->SelIDX = std::clamp(e->SelIDX, e->firstRow, e->firstRow + g.rows - 1);
    } else {
        int item = ListDropDownRowAt(ctx, c, x, y);
        if (item < 0 || item == e->SelIDX) return 0;
        e->SelIDX = item;
    }
    ShowDropDown(ctx, c);
    return 0;
}

int ListDropDownRowAt(AppContext* ctx, Control* c, int x, int y)
{
    ListExt* e = ListOf(c);
    if (!e) return -1;
    DropDownGeometry g = GeometryOf(ctx, c, e);
    if (x < g.left || x >= g.left + g.width || y < g.rowTop || g.fontHeight <= 0) return -1;
    int row = (y - g.rowTop) / g.fontHeight;
    if (row >= g.rows) return -1;
    int item = e->firstRow + row;
    return item < e->ItemCount ? item : -1;
}

int ListDropDownPress(AppContext* ctx, Control* c, int x, int y)
{
    ListExt* e = ListOf(c);
    if (!e) {
        // The list lost the focus while open: its drop-down is gone.
        ctx->interaction.overlayMode = kOverlayNone;
        return 1;
    }
    InteractionBlock& in = ctx->interaction;
    in.dropDownThumbAnchor = -1;
    DropDownGeometry g = GeometryOf(ctx, c, e);
    int bx, by, length, t = ctx->page.scrollBarSize;
    if (DropDownBar(ctx, c, e, g, &bx, &by, &length) && x >= bx && x < bx + t && y >= by && y < by + length) {
        // Arrow boxes scroll by a row, the track beside the thumb by a drop-down height, the thumb
        // starts a drag; the selection stays among the rows shown.
        int rows = std::max(g.rows, 1);
        if (y < by + t)
            e->firstRow--;
        else if (y >= by + length - t)
            e->firstRow++;
        else if (y < in.dropDownThumbTop)
            e->firstRow -= rows;
        else if (y > in.dropDownThumbTop + in.dropDownThumbLength)
            e->firstRow += rows;
        else
            in.dropDownThumbAnchor = in.dropDownThumbTop;
        e->firstRow = std::clamp(e->firstRow, 0, std::max(e->ItemCount - rows, 0));
        e->SelIDX = std::clamp(e->SelIDX, e->firstRow, e->firstRow + rows - 1);
        ShowDropDown(ctx, c);
        return 0;
    }
    int item = ListDropDownRowAt(ctx, c, x, y);
    if (item >= 0) {
        e->SelIDX = item;
        return ControlKeyHandler(ctx, c, kKeyEnter, 1);
    }
    return ControlKeyHandler(ctx, c, kKeyEscape, 1);
}

int ControlKeyHandler(AppContext* ctx, Control* c, int key, int synthetic)
{
    if (!c) return 0;
    int type = c->type & 0xFF;
    if (type == kTypeText && (c->subtype & kFieldHidden)) return 0;
    if (c->Hidden) return 1;
    if (c->Disabled && !(type == kTypeText && IsNavigationKey(key))) return 0;
    int result = 0;
    int event = key == kKeyEnter ? kEventClick : kEventChange;
    switch (type) {
    case kTypeCheck:
        if (key == ' ') key = kKeyEnter;
        event = key == kKeyEnter ? kEventClick : kEventChange;
        if (key != kKeyEnter) return 0;  // nothing changed: no event
        result = CheckKey(ctx, c, key);
        break;
    case kTypeRadio:
        if (key == ' ') key = kKeyEnter;
        event = key == kKeyEnter ? kEventClick : kEventChange;
        if (key != kKeyEnter) return 0;
        result = RadioKey(ctx, c, key);
        break;
    case kTypeButton:
    case kTypeSubmit: result = 1; break;
    case kTypeLink: return 1;
    case kTypeText:
        if (synthetic && key == kKeyEnter) {
            result = 0;
        } else if (c->subtype == kFieldMultiline) {
            result = MultiLineKey(ctx, c, key);
            event = kEventChange;
        } else {
            result = SingleLineKey(ctx, c, key);
        }
        break;
    case kTypeList: return ListKeyHandler(ctx, c, key);
    case kTypeGrid:
        if (!synthetic && ctx->interaction.hooks.gridKey) result = ctx->interaction.hooks.gridKey(ctx, c, key);
        break;
    case kTypeBridge:
        if (!synthetic && ctx->interaction.hooks.bridgeKey) result = ctx->interaction.hooks.bridgeKey(ctx, c, key);
        break;
    case kTypeSlider:
    case kTypeSpin: result = RangeKey(ctx, c, key); break;
    default: break;
    }
    uint32_t generation = ctx->page.pageGeneration;
    int ran = RaiseControlEvent(ctx, c, event);
    if (ctx->page.pageGeneration != generation) return 1;  // a handler left the page
    if (ran > 0) return 1;
    if (ctx->script.scriptError) return 0;
    if (!synthetic && key == kKeyEnter && event == kEventClick) {
        FocusNext(ctx, 0);
        return 1;
    }
    return result;
}

int SliderPointer(AppContext* ctx, Control* c, int px, int py)
{
    RangeRef r;
    if ((c->type & 0xFF) != kTypeSlider || !RangeOf(c, &r)) return 0;
    const SliderExt* e = (const SliderExt*)c->ext;
    int x, y;
    ControlScreenPosition(ctx, c, &x, &y);
    int extent = e->SliderDir != 0 ? c->H : c->W;
    int offset = e->SliderDir != 0 ? py - y : px - x;
    int t = std::clamp(extent / 10, 5, 12);
    if (extent - t > 0) *r.value = r.min + (double)(offset - t / 2) / (double)(extent - t) * (r.max - r.min);
    int result = SettleRange(ctx, c, r);
    return RaisePointerChange(ctx, c) ? 1 : result;
}

int SpinPress(AppContext* ctx, Control* c, int px, int py)
{
    RangeRef r;
    if ((c->type & 0xFF) != kTypeSpin || !RangeOf(c, &r)) return 0;
    SpinExt* e = (SpinExt*)c->ext;
    int x, y;
    ControlScreenPosition(ctx, c, &x, &y);
    bool down;
    if (e->SpinDir != 0) {
        e->SpinClicked = 2;
        down = py - y >= c->H / 2;
    } else {
        e->SpinClicked = 1;
        down = px - x < c->W / 2;
    }
    *r.value += down ? -StepOf(r) : StepOf(r);
    SettleRange(ctx, c, r);
    if (RaisePointerChange(ctx, c)) return 1;
    RepaintControlArea(ctx, c);
    return 0;
}
