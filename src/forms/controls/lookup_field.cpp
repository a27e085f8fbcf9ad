// LUT: a field whose value is "shown~key" of a table row; it shows the part before the '~' and
// opens the lookup list on Enter.
#include <algorithm>
#include <cstring>

#include "forms/controls/class_support.h"
#include "forms/controls/text_field_parts.h"
#include "forms/control_events.h"
#include "forms/lookup_list.h"
#include "forms/paint.h"
#include "graphics/text.h"
#include "base/app_context.h"
#include "forms/repaint_marks.h"

namespace {

constexpr int kEditingEvents = kCapField | kCapFocus | kCapBlur | kCapClick | kCapChange;

const PropertyDef lookupProperties[] = {
    H_READONLY,
    EXT_INT("SaveSearch", LookupExt, SaveSearch, kRO),
    EXT_INT("LutX", LookupExt, LutX, 0),
    EXT_INT("LutY", LookupExt, LutY, 0),
    EXT_INT("LutW", LookupExt, LutW, 0),
    EXT_INT("LutH", LookupExt, LutH, 0),
    EXT_INT("ShowScroll", LookupExt, ShowScroll, 0),
    EXT_INT("MaxRows", LookupExt, MaxRows, 0),
    EXT_INT("ShowButtons", LookupExt, ShowButtons, 0),
    EXT_ARR("Label", LookupExt, Label, 50, 0),
    EXT_ARR("ShowField", LookupExt, ShowField, 50, 0),
    EXT_ARR("IDField", LookupExt, IDField, 50, 0),
    EXT_ARR("TableName", LookupExt, TableName, 50, 0),
    EXT_ARR("IDXName", LookupExt, IDXName, 50, 0),
    EXT_ARR("LutSearchStr", LookupExt, LutSearchStr, 50, 0),
    HANDLER,
    PROPERTIES_END,
};

void CreateLookup(AppContext* ctx, Control* c, int fontHeight)
{
    (void)fontHeight;
    LookupExt* e = NewExt<LookupExt>(ctx, c);
    e->SaveSearch = 1;
    e->LutW = e->LutH = -1;
    e->ShowScroll = 1;
    e->ShowButtons = 1;
}

// A LUT's value is what follows the '~' of "shown~id".
const char* LookupValue(AppContext* ctx, Control* c)
{
    (void)ctx;
    const char* tilde = (const char*)std::memchr(c->Value, '~', strnlen(c->Value, 101));
    return tilde ? tilde + 1 : "";
}

// A query text's value is a key: the field takes the row of the key.
int LookupFormValue(AppContext* ctx, Control* c, const char* text)
{
    LutSetValueById(ctx, c, text);
    return 1;
}

// A LUT bound to a table raises its click before the lookup list opens.
int OpenLookupPicker(AppContext* ctx, Control* c)
{
    if (!LutConfigured(c)) return 0;
    RaiseControlEvent(ctx, c, kEventClick);
    if (ctx->runtime.quitRequested || ctx->script.scriptError) return 0;
    if (ctx->page.focusControl != c) return 0;  // the click moved on
    LutOpen(ctx, c);
    MarkPage(ctx);
    return 0;
}

// LUT: the shown part, up to the '~'.
void PaintLookupField(AppContext* ctx, Control* c, int x, int y, int focused)
{
    int flags = PaintFieldBox(ctx, c, x, y, focused, c->W, c->H, c->SelFG);
    if (c->Value) DrawTextRun(ctx, x, y, c->Value, flags, x + c->W, std::max(x, 0), '~', -1, -1, 0, 0, 0);
}

}  // namespace

extern const ControlClass lookupClass = {
    .tag = "LUT", .tagCode = kTagLookup, .type = kTypeText, .subtype = kFieldLookup,
    .colourLayout = kColoursBlock, .styleBase = kStyleLookup, .selBorderItem = kStyleSelBorderLookup,
    .capabilities = kEditingEvents, .flags = kPickerFieldFlags, .focus = kFocusStop,
    .properties = lookupProperties,
    .create = CreateLookup, .finish = FinishField,
    .valueText = LookupValue, .setValueText = SetFieldValue, .formValue = LookupFormValue, .submittedValue = SubmittedValueText,
    .key = FieldKey, .doublePress = FieldDoublePress,
    .paint = PaintLookupField, .placeCaret = CaretOverLine, .openPicker = OpenLookupPicker,
};
