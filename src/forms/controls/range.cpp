// SLIDER and SPIN: a number between Min and Max, stepped by keys (Snap, else a tenth of the
// range), set by the pointer on the slider's track or the spin's halves; Value shows it.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "forms/control_events.h"
#include "forms/control_keys.h"
#include "forms/controls/class_support.h"
#include "forms/markup.h"
#include "forms/paint.h"
#include "forms/text_field.h"
#include "graphics/framebuffer.h"
#include "base/app_context.h"
#include "base/format_text.h"
#include "forms/repaint_marks.h"

namespace {

// Sliders and spins keep their number as a double in their extension, and the text in Value is
// derived from it. Keys and pointer actions reach that number through a common view of the two
// extension types, change it, then pass it through one routine that snaps, clamps and rewrites the
// text. Markup goes the other way: an applied Value is parsed into the double, and completion
// replaces it with Min if it lies outside the limits. The painters use the double, not the text,
// so code that changes the number has to settle it to keep both in step.
const PropertyDef sliderProperties[] = {
    H_SETTABLE,
    EXT_INT("SliderDir", SliderExt, SliderDir, 0),
    EXT_INT("SliderType", SliderExt, SliderType, 0),
    EXT_INT("Snap", SliderExt, Snap, 0),
    EXT_REAL("Min", SliderExt, Min, 0),
    EXT_REAL("Max", SliderExt, Max, 0),
    PROPERTIES_END,
};
const PropertyDef spinProperties[] = {
    H_SETTABLE,
    EXT_INT("SpinDir", SpinExt, SpinDir, 0),
    EXT_INT("SpinType", SpinExt, SpinType, 0),
    EXT_INT("SpinClicked", SpinExt, SpinClicked, 0),
    EXT_INT("Snap", SpinExt, Snap, 0),
    EXT_REAL("Min", SpinExt, Min, 0),
    EXT_REAL("Max", SpinExt, Max, 0),
    PROPERTIES_END,
};

// Value, limits and snap of a SLIDER or SPIN.
struct RangeRef {
    // Points into the control's extension, so writing through it changes the control. The other
    // members are copies taken when the view was filled; changing them has no effect on the
    // control.
    double* value;
    double min, max;
    int snap;
    int direction;  // SliderDir / SpinDir
};
// Fills the view from the extension that belongs to the control's class. On false, r is left unset
// and must not be read.
bool RangeOf(Control* c, RangeRef* r)
{
    if (!c->ext) return false;
    int tag = ClassOf(c).tagCode;
    if (tag == kTagSlider) {
        SliderExt* e = (SliderExt*)c->ext;
        *r = {&e->value, e->Min, e->Max, e->Snap, e->SliderDir};
        return true;
    }
    if (tag == kTagSpin) {
        SpinExt* e = (SpinExt*)c->ext;
        *r = {&e->value, e->Min, e->Max, e->Snap, e->SpinDir};
        return true;
    }
    return false;
}

// Limits 0 and 100 without a Snap give a step of 10, so a page key moves the value by 50.
double StepOf(const RangeRef& r) { return r.snap != 0 ? r.snap : (r.max - r.min) / 10; }

// Snaps the value to Snap and clamps it to Min..Max; Value shows it.
double SnapAndClamp(Control* c, double value, int snap, double min, double max)
{
    // The integer division cuts toward zero: with Snap 5, 13 becomes 10 and -13 becomes -10.
    // Values that are not finite or are very large skip this step, since converting them to an
    // integer could be undefined.
    if (snap > 0 && std::isfinite(value) && std::fabs(value) < 2e9) value = (double)(snap * ((long long)value / snap));
    // Written as a negated comparison so that NaN, which fails every ordered comparison, also ends
    // up at Min. Clamping comes after snapping, so a limit that is no multiple of Snap can still
    // be reached: Max 98 with Snap 5 keeps 98 when Value is text for 98 only if the clamp sets it.
    if (!(value >= min)) value = min;
    if (value > max) value = max;
    // The text has no decimals and is padded on the left to ten characters, while the returned
    // double keeps its fraction: 2.5 stays 2.5 in the extension.
    if (c->Value && c->valueCapacity > 0) FormatText(c->Value, (size_t)c->valueCapacity, "%10.0f", value);
    return value;
}

// Snaps and clamps the value and repaints. 1 with a handler text (the caller repaints), else the
// rectangle is brought to the window and 0.
int SettleRange(AppContext* ctx, Control* c, const RangeRef& r)
{
    *r.value = SnapAndClamp(c, *r.value, r.snap, r.min, r.max);
    if (HasChangeOrClickHandler(c)) {
        MarkControl(ctx, c);
        return 1;
    }
    MarkControl(ctx, c);
    return 0;
}

void CreateSlider(AppContext* ctx, Control* c, int fontHeight)
{
    (void)fontHeight;
    // Gives the range 0 to 100 when markup sets no limits, provided the new extension starts
    // zeroed.
    NewExt<SliderExt>(ctx, c)->Max = 100.0;
}
void CreateSpin(AppContext* ctx, Control* c, int fontHeight)
{
    (void)fontHeight;
    NewExt<SpinExt>(ctx, c)->Max = 100.0;
}

// A value outside Min..Max starts at Min.
void FinishRange(AppContext* ctx, Control* c)
{
    (void)ctx;
    RangeRef r;
    // Limits are checked at completion because Value, Min and Max may be applied in any order;
    // checking sooner could compare with a default limit.
    if (RangeOf(c, &r) && (*r.value < r.min || *r.value > r.max)) *r.value = r.min;
}

void RangeApplied(AppContext* ctx, Control* c, const char* name, const char* raw, int previous)
{
    (void)ctx, (void)raw, (void)previous;
    RangeRef r;
    // Only the number is taken over here. It is neither snapped nor clamped until the control is
    // completed or settled.
    if (std::strcmp(name, "Value") == 0 && RangeOf(c, &r)) *r.value = ReadAttributeReal(c->Value);
}

int RangeKey(AppContext* ctx, Control* c, int key, int synthetic, int* event)
{
    (void)synthetic, (void)event;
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
    // An event of -1 together with the early return keeps unrelated keys from settling the value
    // or marking the control.
    default: *event = -1; return 0;  // the value stays: nothing to raise or repaint
    }
    return SettleRange(ctx, c, r);
}

int SliderPress(AppContext* ctx, Control* c, int x, int y, int* result)
{
    *result = SliderPointer(ctx, c, x, y);
    return kPressGoOn;
}
int SliderDrag(AppContext* ctx, Control* c, int x, int y) { return SliderPointer(ctx, c, x, y); }
int SpinPressed(AppContext* ctx, Control* c, int x, int y, int* result)
{
    *result = SpinPress(ctx, c, x, y);
    return kPressGoOn;
}

// Brings number and text into step without marking the control or raising an event, unlike
// SettleRange.
void SettleRangeValue(AppContext* ctx, Control* c)
{
    (void)ctx;
    RangeRef r;
    if (RangeOf(c, &r)) *r.value = SnapAndClamp(c, *r.value, r.snap, r.min, r.max);
}

void PaintSlider(AppContext* ctx, Control* c, int x, int y, int focused)
{
    (void)focused;
    RangeRef r;
    if (!RangeOf(c, &r)) return;
    DrawBox(ctx, x, y, c->W, c->H, c->SelFG, c->SelBrdr);
    // The thumb position as a share of the range. An empty or reversed range gives 0, which avoids
    // a division by zero. The share is not clamped here, so the painter relies on a settled value
    // to keep the thumb on the track.
    double at = r.max > r.min ? (*r.value - r.min) / (r.max - r.min) : 0.0;
    if (r.direction != 0) {
        // The thumb is a tenth of the track, held between 5 and 12 pixels. SliderPointer must use
        // the same formula, or the thumb would not land under the pointer.
        int t = std::clamp(c->H / 10, 5, 12);
        DrawLine(ctx, x + c->W / 2, y, x + c->W / 2, y + c->H, 1, c->FG);
        DrawLine(ctx, x + c->W / 2 + 1, y, x + c->W / 2 + 1, y + c->H, 1, c->Brdr);
        DrawBevelBox(ctx, x, y + (int)(at * (c->H - t)), c->W, t, c->BG, c->Brdr, c->FG);
    } else {
        int t = std::clamp(c->W / 10, 5, 12);
        DrawLine(ctx, x, y + c->H / 2, x + c->W, y + c->H / 2, 1, c->FG);
        DrawLine(ctx, x, y + c->H / 2 + 1, x + c->W, y + c->H / 2 + 1, 1, c->Brdr);
        // Only the track minus the thumb is available for travel: with W 200 the thumb is 12 wide,
        // and value 50 of 0 to 100 puts its left edge at 94.
        DrawBevelBox(ctx, x + (int)(at * (c->W - t)), y, t, c->H, c->BG, c->Brdr, c->FG);
    }
}

void PaintSpin(AppContext* ctx, Control* c, int x, int y, int focused)
{
    (void)focused;
    RangeRef r;
    if (!RangeOf(c, &r)) return;
    DrawBox(ctx, x, y, c->W, c->H, c->SelFG, c->SelBrdr);
    if (r.direction != 0) {
        // Both halves use the rounded-down half, so an odd height leaves one pixel row of the
        // outer box uncovered.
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

constexpr int kRangeEvents = kCapField | kCapFocus | kCapBlur | kCapChange;

}  // namespace

// Raises the change of a pointer on a SLIDER or SPIN: 1 when a sub ran.
static int RaisePointerChange(AppContext* ctx, Control* c)
{
    return RaiseControlEvent(ctx, c, kEventChange) > 0 ? 1 : 0;
}

int SliderPointer(AppContext* ctx, Control* c, int px, int py)
{
    RangeRef r;
    if (ClassOf(c).tagCode != kTagSlider || !RangeOf(c, &r)) return 0;
    int x, y;
    ControlScreenPosition(ctx, c, &x, &y);
    int extent = r.direction != 0 ? c->H : c->W;
    int offset = r.direction != 0 ? py - y : px - x;
    int t = std::clamp(extent / 10, 5, 12);
    // The inverse of the painter's formula, with half the thumb subtracted so that its middle
    // follows the pointer. On a 200 pixel track an offset of 100 gives (100 - 6) / 188, which is
    // 0.5 and so 50 for 0 to 100. Offsets beyond the ends give values outside the limits, which
    // settling clamps. A track no longer than the thumb leaves the value alone.
    if (extent - t > 0) *r.value = r.min + (double)(offset - t / 2) / (double)(extent - t) * (r.max - r.min);
    int result = SettleRange(ctx, c, r);
    // The event comes after settling, so a handler sees the final number and text. It is raised
    // even when the pointer left the value unchanged.
    return RaisePointerChange(ctx, c) ? 1 : result;
}

int SpinPress(AppContext* ctx, Control* c, int px, int py)
{
    RangeRef r;
    if (ClassOf(c).tagCode != kTagSpin || !RangeOf(c, &r)) return 0;
    SpinExt* e = (SpinExt*)c->ext;
    int x, y;
    ControlScreenPosition(ctx, c, &x, &y);
    bool down;
    if (e->SpinDir != 0) {
        e->SpinClicked = 2;
        // The lower half of a vertical spin and the left half of a horizontal one count down. The
        // comparisons match the halves drawn by PaintSpin.
        down = py - y >= c->H / 2;
    } else {
        e->SpinClicked = 1;
        down = px - x < c->W / 2;
    }
    *r.value += down ? -StepOf(r) : StepOf(r);
    // The result is dropped because the change event below decides what is returned.
    SettleRange(ctx, c, r);
    if (RaisePointerChange(ctx, c)) return 1;
    MarkControl(ctx, c);
    return 0;
}

extern const ControlClass sliderClass = {
    .tag = "SLIDER", .tagCode = kTagSlider, .type = kTypeSlider,
    .colourLayout = kColoursSlider, .styleBase = kStyleSlider,
    .capabilities = kRangeEvents, .flags = kClassFormField | kClassAlwaysPainted, .focus = kFocusStop,
    .properties = sliderProperties,
    .create = CreateSlider, .finish = FinishRange, .applied = RangeApplied,
    .submittedValue = SubmittedValueText,
    .key = RangeKey, .press = SliderPress, .drag = SliderDrag,
    .settle = SettleRangeValue, .paint = PaintSlider, .placeCaret = CaretOverControl,
};

// Unlike the slider, this class has no drag function, so a press makes one step and moving the
// pointer does not go on counting.
extern const ControlClass spinClass = {
    .tag = "SPIN", .tagCode = kTagSpin, .type = kTypeSpin,
    .colourLayout = kColoursSlider, .styleBase = kStyleSpin,
    .capabilities = kRangeEvents, .flags = kClassFormField | kClassAlwaysPainted, .focus = kFocusStop,
    .properties = spinProperties,
    .create = CreateSpin, .finish = FinishRange, .applied = RangeApplied,
    .submittedValue = SubmittedValueText,
    .key = RangeKey, .press = SpinPressed,
    .settle = SettleRangeValue, .paint = PaintSpin, .placeCaret = CaretOverControl,
};
