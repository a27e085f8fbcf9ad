// CALC: a right-aligned number shown in its Format; Enter opens the calculator on it.
#include <algorithm>
#include <cstring>

#include "forms/controls/class_support.h"
#include "forms/controls/text_field_parts.h"
#include "forms/calculator.h"
#include "forms/markup.h"
#include "forms/page_services.h"
#include "forms/paint.h"
#include "forms/text_field.h"
#include "graphics/font.h"
#include "graphics/text.h"
#include "base/app_context.h"
#include "base/format_text.h"
#include "base/text_utils.h"
#include "forms/repaint_marks.h"

namespace {

constexpr int kEditingEvents = kCapField | kCapFocus | kCapBlur | kCapClick | kCapChange;

// Format is the one entry here with the follow-up mark, and the one name CalcApplied acts on.
const PropertyDef calcProperties[] = {
    H_READONLY,
    LUT_FIELDS,
    EXT_INT("CalX", CalcExt, CalX, 0),
    EXT_INT("CalY", CalcExt, CalY, 0),
    EXT_ARR("Format", CalcExt, Format, 50, kFU),
    HANDLER,
    PROPERTIES_END,
};

void CreateCalc(AppContext* ctx, Control* c, int fontHeight)
{
    (void)fontHeight;
    CalcExt* e = NewExt<CalcExt>(ctx, c);
    // SettleCalc falls back to this same format when Format is empty, so change both together.
    CopyText(e->Format, sizeof e->Format, "%10.2f");
    e->CalX = e->CalY = -1;
}

// The number is read from the Value text before FinishField runs. From then on SettleCalc writes
// Value from this number. The record must exist, which CreateCalc sees to.
void FinishCalc(AppContext* ctx, Control* c)
{
    ((CalcExt*)c->ext)->value = ReadAttributeReal(c->Value);
    FinishField(ctx, c);
}

void CalcApplied(AppContext* ctx, Control* c, const char* name, const char* raw, int previous)
{
    (void)ctx, (void)raw, (void)previous;
    // The format is rewritten in place; 50 is the size of the array and must match the capacity in
    // calcProperties.
    if (std::strcmp(name, "Format") == 0) NormaliseCalcFormat(((CalcExt*)c->ext)->Format, 50);
}

// A CALC is right-aligned for good and its Value is its number in its Format.
void SettleCalc(AppContext* ctx, Control* c)
{
    (void)ctx;
    CalcExt* e = (CalcExt*)c->ext;
    // PaintCalcField passes Style straight to the text run, so the alignment has to be set here,
    // before painting.
    c->Style |= kTextRightAligned;
    // Value is rebuilt from the number at each settle: 12.5 in "%10.2f" becomes 12.50 padded with
    // blanks to ten characters. Text written to Value alone would be lost here. A control without
    // a value buffer is skipped.
    if (e && c->Value && c->valueCapacity > 0)
        FormatText(c->Value, (size_t)c->valueCapacity, e->Format[0] ? e->Format : "%10.2f", e->value);
}

void PaintCalcField(AppContext* ctx, Control* c, int x, int y, int focused)
{
    // The box is painted before the number, which would otherwise be covered.
    PaintFieldBox(ctx, c, x, y, focused, c->W, c->H, c->SelFG);
    if (c->Value) DrawTextRun(ctx, x, y, c->Value, c->Style, x + c->W, std::max(x, 0), 0, -1, -1, 0, 0, 0);
}

int OpenCalcPicker(AppContext* ctx, Control* c)
{
    (void)c;
    // The page is marked only if the calculator did open; the result is 0 either way.
    if (OpenCalculator(ctx, 0, nullptr, -1, -1, 0)) MarkPage(ctx);
    return 0;
}

}  // namespace

extern const ControlClass calcClass = {
    .tag = "CALC", .tagCode = kTagCalc, .type = kTypeText, .subtype = kFieldCalc,
    .colourLayout = kColoursBlock, .styleBase = kStyleCalc, .selBorderItem = kStyleSelBorderCalc,
    .capabilities = kEditingEvents, .flags = kPickerFieldFlags, .focus = kFocusStop,
    .properties = calcProperties,
    .create = CreateCalc, .finish = FinishCalc, .applied = CalcApplied,
    .valueText = FieldValue, .setValueText = SetFieldValue, .submittedValue = SubmittedValueText,
    .key = FieldKey, .doublePress = FieldDoublePress,
    .settle = SettleCalc, .paint = PaintCalcField, .placeCaret = CaretOverLine,
    .openPicker = OpenCalcPicker,
};
