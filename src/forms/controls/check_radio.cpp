// CHECK and RADIO: a box or a round button with a label; RADIO buttons of one Name form a group
// of which one is on. The subtype holds the Checked state, the extension slot the Label text.
#include <cstring>

#include "forms/control_events.h"
#include "forms/controls/class_support.h"
#include "forms/paint.h"
#include "forms/text_field.h"
#include "graphics/framebuffer.h"
#include "graphics/text.h"
#include "base/app_context.h"
#include "base/text_utils.h"
#include "forms/repaint_marks.h"

namespace {

const PropertyDef checkProperties[] = {
    H_READONLY, CTL_INT("Checked", subtype, 0), CTL_PTR("Label", ext, 0, 0), CTL_PTR("Handler", Handler, 0, kMO),
    PROPERTIES_END,
};
const PropertyDef radioProperties[] = {
    H_READONLY, CTL_INT("Checked", subtype, kFU), CTL_PTR("Label", ext, 0, 0), HANDLER, PROPERTIES_END,
};

bool SameGroup(const Control* r, const Control* c)
{
    return r->cls == c->cls && std::strcmp(r->Name, c->Name) == 0;
}

void FinishChoice(AppContext* ctx, Control* c)
{
    (void)ctx;
    if (!c->Value[0]) CopyText(c->Value, c->valueCapacity, "1");
}

const char* CheckValue(AppContext* ctx, Control* c)
{
    (void)ctx;
    if (!c->subtype) return "0";
    return c->Value[0] ? c->Value : "1";
}

void SetCheckValue(AppContext* ctx, Control* c, const char* text)
{
    (void)ctx;
    c->subtype = std::strcmp(text, "0") != 0;
}

// Form data can only check a box (a non-empty value).
int CheckFormValue(AppContext* ctx, Control* c, const char* text)
{
    (void)ctx;
    if (text[0]) c->subtype = 1;
    return 1;
}

// An unchecked box is sent with an empty value.
const char* CheckSubmitted(AppContext* ctx, Control* c) { return c->subtype ? ControlValueText(ctx, c) : ""; }

// The Value of the group's button that is on, searched from this one on.
const char* RadioValue(AppContext* ctx, Control* c)
{
    (void)ctx;
    for (Control* r = c; r; r = r->next)
        if (SameGroup(r, c) && r->subtype) return r->Value;
    return "";
}

void SetRadioValue(AppContext* ctx, Control* c, const char* text)
{
    (void)ctx;
    for (Control* r = c; r; r = r->next)
        if (SameGroup(r, c)) r->subtype = std::strcmp(r->Value, text) == 0;
}

// Form data turns on the button of the group whose Value it names; the others go off.
int RadioFormValue(AppContext* ctx, Control* c, const char* text)
{
    if (!c->Value || std::strcmp(c->Value, text) != 0) return 0;
    for (Control* r = ctx->page.firstControl; r; r = r->next)
        if (r->cls == c->cls && r != c && CompareNoCase(r->Name, c->Name) == 0) r->subtype = 0;
    c->subtype = 1;
    return 1;
}

// Only the button that is on sends the group's value.
const char* RadioSubmitted(AppContext* ctx, Control* c) { return c->subtype ? ControlValueText(ctx, c) : nullptr; }

int CheckKey(AppContext* ctx, Control* c, int key, int synthetic, int* event)
{
    (void)synthetic;
    if (key != kKeyEnter) {
        *event = -1;  // nothing changed: no event
        return 0;
    }
    c->subtype = !c->subtype;
    if (c->subtype && c->Value && std::strcmp(c->Value, "0") == 0 && c->valueCapacity > 1)
        CopyText(c->Value, c->valueCapacity, "1");
    if (HasChangeOrClickHandler(c)) return 1;
    MarkControl(ctx, c);
    return 0;
}

int RadioKey(AppContext* ctx, Control* c, int key, int synthetic, int* event)
{
    (void)synthetic;
    if (key != kKeyEnter) {
        *event = -1;
        return 0;
    }
    for (Control* r = ctx->page.firstControl; r; r = r->next) {
        if (r->cls != c->cls || r == c || CompareNoCase(r->Name, c->Name) != 0) continue;
        if (r->subtype) {
            r->subtype = 0;
            MarkControl(ctx, r);  // the button that was on shows as off at once
        }
    }
    c->subtype = 1;
    MarkControl(ctx, c);
    ctx->runtime.redrawRequest = 1;
    return HasChangeOrClickHandler(c) ? 1 : 0;
}

void PaintChoice(AppContext* ctx, Control* c, int x, int y, int focused, int glyphOff, int glyphOn)
{
    DrawFocusBox(ctx, c, x, y, focused);
    int glyph = c->subtype != 0 ? glyphOn : glyphOff;
    int gw = SymbolWidth(ctx, glyph);
    const char* label = (const char*)c->ext;
    if (c->Style & kTextRightToLeft) {
        DrawLineGlyph(ctx, x + c->W - gw, y, glyph);
        DrawClipped(ctx, x, y, label, c->Style, x + c->W - gw);
    } else {
        DrawLineGlyph(ctx, x, y, glyph);
        DrawClipped(ctx, x + gw, y, label, c->Style, x + c->W);
    }
}

void PaintCheck(AppContext* ctx, Control* c, int x, int y, int focused)
{
    PaintChoice(ctx, c, x, y, focused, kGlyphBox, kGlyphBoxChecked);
}
void PaintRadio(AppContext* ctx, Control* c, int x, int y, int focused)
{
    PaintChoice(ctx, c, x, y, focused, kGlyphRadio, kGlyphRadioOn);
}

// The caret frames the box (at the right for right-to-left text).
void CaretOnBox(AppContext* ctx, Control* c, int x, int y)
{
    int gw = SymbolWidth(ctx, kGlyphBox);
    SetCaretRect(ctx, (c->Style & kTextRightToLeft) ? x + c->W - gw : x, y - 1, gw, ctx->graphics.fontHeight);
}

constexpr int kChoiceCapabilities = kCapField | kCapFocus | kCapBlur | kCapClick;
constexpr uint32_t kChoiceFlags = kClassFormField | kClassFontHeight | kClassSpaceIsEnter;

}  // namespace

extern const ControlClass checkClass = {
    .tag = "CHECK", .tagCode = kTagCheck, .type = kTypeCheck,
    .colourLayout = kColoursBlock, .styleBase = kStyleCheck, .selBorderItem = kStyleSelBorderCheck,
    .capabilities = kChoiceCapabilities, .flags = kChoiceFlags, .focus = kFocusStop,
    .properties = checkProperties,
    .finish = FinishChoice,
    .valueText = CheckValue, .setValueText = SetCheckValue, .formValue = CheckFormValue,
    .submittedValue = CheckSubmitted,
    .key = CheckKey,
    .paint = PaintCheck, .placeCaret = CaretOnBox,
};

extern const ControlClass radioClass = {
    .tag = "RADIO", .tagCode = kTagRadio, .type = kTypeRadio,
    .colourLayout = kColoursBlock, .styleBase = kStyleRadio, .selBorderItem = kStyleSelBorderRadio,
    .capabilities = kChoiceCapabilities, .flags = kChoiceFlags, .focus = kFocusStop,
    .properties = radioProperties,
    .finish = FinishChoice,
    .valueText = RadioValue, .setValueText = SetRadioValue, .formValue = RadioFormValue,
    .submittedValue = RadioSubmitted,
    .key = RadioKey,
    .paint = PaintRadio, .placeCaret = CaretOnBox,
};
