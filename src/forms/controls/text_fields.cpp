// The text-field family: TEXT, PASSWORD and READONLY edit a one-line buffer, MULTILINE a
// multi-line one (the editor is forms/text_field.cpp); HIDDEN only carries a value; DATE, LUT,
// SIGNATURE, GRID, POPUP and CALC show their value and open a picker on Enter. One painter serves
// the family: a box and the text of the subtype.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <ctime>

#include "forms/controls/class_support.h"
#include "forms/data_grid_view.h"
#include "forms/control_events.h"
#include "forms/markup.h"
#include "forms/page_services.h"
#include "forms/show_message.h"
#include "forms/scroll_bar_draw.h"
#include "forms/text_field.h"
#include "graphics/font.h"
#include "graphics/framebuffer.h"
#include "graphics/text.h"
#include "base/app_context.h"
#include "base/format_text.h"
#include "base/text_utils.h"

namespace {

constexpr int kDigitBlank = 11;

const PropertyDef textProperties[] = {
    H_READONLY, SELECTION, LUT_FIELDS, HANDLER, SPECIAL("Cursor", kKindInteger, 0), PROPERTIES_END,
};
const PropertyDef hiddenProperties[] = {LUT_FIELDS, PROPERTIES_END};
const PropertyDef passwordProperties[] = {H_READONLY, LUT_FIELDS, SELECTION, HANDLER, PROPERTIES_END};
const PropertyDef readOnlyProperties[] = {H_READONLY, LUT_FIELDS, SELECTION, HANDLER, PROPERTIES_END};
const PropertyDef dateProperties[] = {
    H_READONLY,
    LUT_FIELDS,
    EXT_INT("LoadDefault", DateExt, LoadDefault, 0),
    EXT_INT("DatX", DateExt, DatX, 0),
    EXT_INT("DatY", DateExt, DatY, 0),
    EXT_ARR("Format", DateExt, Format, 50, 0),
    HANDLER,
    PROPERTIES_END,
};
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
const PropertyDef multilineProperties[] = {
    H_SETTABLE,
    LUT_FIELDS,
    SELECTION,
    EXT_INT("Wrap", MultilineExt, Wrap, kFU),
    EXT_INT("ShowScroll", MultilineExt, ShowScroll, 0),
    EXT_INT("MaxLines", MultilineExt, MaxLines, kRO | kFU),
    HANDLER,
    PROPERTIES_END,
};
const PropertyDef queryProperties[] = {H_READONLY, CTL_PTR("SQL", Handler, 0, 0), PROPERTIES_END};
const PropertyDef messageProperties[] = {H_READONLY, CTL_PTR("MESSAGE", Handler, 0, 0), PROPERTIES_END};
const PropertyDef calcProperties[] = {
    H_READONLY,
    LUT_FIELDS,
    EXT_INT("CalX", CalcExt, CalX, 0),
    EXT_INT("CalY", CalcExt, CalY, 0),
    EXT_ARR("Format", CalcExt, Format, 50, kFU),
    HANDLER,
    PROPERTIES_END,
};

// Creation ----------------------------------------------------------------------------------------

void CreateEditField(AppContext* ctx, Control* c, int fontHeight)
{
    (void)fontHeight;
    EditExt* e = NewExt<EditExt>(ctx, c);
    e->editCapacity = EditCapacityFor(c->MaxLength);
    e->editBuffer = (uint16_t*)PageAlloc(ctx, (size_t)e->editCapacity * 2);
}

void CreateMultiline(AppContext* ctx, Control* c, int fontHeight)
{
    MultilineExt* e = NewExt<MultilineExt>(ctx, c);
    e->editCapacity = EditCapacityFor(c->MaxLength);
    e->editBuffer = (uint16_t*)PageAlloc(ctx, (size_t)e->editCapacity * 2);
    e->MaxLines = 255;
    e->lineStarts = (int32_t*)PageAlloc(ctx, (size_t)(e->MaxLines + 10) * 4);
    e->ShowScroll = 3;
    c->W = 100;
    c->H = 5 * fontHeight;
}

void CreateDate(AppContext* ctx, Control* c, int fontHeight)
{
    (void)fontHeight;
    DateExt* e = NewExt<DateExt>(ctx, c);
    e->DatX = e->DatY = -1;
}

void CreateLookup(AppContext* ctx, Control* c, int fontHeight)
{
    (void)fontHeight;
    LookupExt* e = NewExt<LookupExt>(ctx, c);
    e->SaveSearch = 1;
    e->LutW = e->LutH = -1;
    e->ShowScroll = 1;
    e->ShowButtons = 1;
}

void CreateCalc(AppContext* ctx, Control* c, int fontHeight)
{
    (void)fontHeight;
    CalcExt* e = NewExt<CalcExt>(ctx, c);
    CopyText(e->Format, sizeof e->Format, "%10.2f");
    e->CalX = e->CalY = -1;
}

// Completion: the text length from the value, the caret at the start.
void FinishField(AppContext* ctx, Control* c)
{
    if (c->textLength == 0) {
        if (HasEditBuffer(c))
            RefreshEditBuffer(ctx, c);
        else
            c->textLength = (int)std::strlen(c->Value);
    }
    c->caretColumn = c->scrollColumn = 0;
    KeepSelectionInText(c);  // StartSel and EndSel from markup
}

void FinishCalc(AppContext* ctx, Control* c)
{
    ((CalcExt*)c->ext)->value = ReadAttributeReal(c->Value);
    FinishField(ctx, c);
}

void FinishDate(AppContext* ctx, Control* c)
{
    // Two digits, a slash, two digits, a slash and four digits, in the widest digit.
    c->W = PageTextWidth(ctx, c->Font, c->Style, "99/99/9999") + 10;
    FinishField(ctx, c);
}

void FinishMultiline(AppContext* ctx, Control* c)
{
    int fontHeight = PageFontHeight(ctx);
    int bar = ctx->page.scrollBarSize;
    if (fontHeight > 0) {
        int64_t lines = std::max<int64_t>(1, ((int64_t)c->H - bar) / fontHeight);
        c->H = SaturatedAdd(bar, lines * fontHeight);
    }
    c->textLength = (int)std::strlen(c->Value);
    c->caretColumn = c->scrollColumn = 0;
    c->Style &= 0x2F;
    RefreshEditBuffer(ctx, c);  // the editor wraps the lines when it first lays the text out
    FinishField(ctx, c);
}

void CalcApplied(AppContext* ctx, Control* c, const char* name, const char* raw, int previous)
{
    (void)ctx, (void)raw, (void)previous;
    if (std::strcmp(name, "Format") == 0) NormaliseCalcFormat(((CalcExt*)c->ext)->Format, 50);
}

void MultilineApplied(AppContext* ctx, Control* c, const char* name, const char* raw, int previous)
{
    (void)raw;
    if (std::strcmp(name, "MaxLines") != 0) return;
    // The lines table is resized from the old count to the new one.
    MultilineExt* e = (MultilineExt*)c->ext;
    int wanted = e->MaxLines;
    e->MaxLines = previous;
    SetMultilineMaxLines(ctx, c, wanted);
}

// Values ------------------------------------------------------------------------------------------

const char* FieldValue(AppContext* ctx, Control* c)
{
    EditBufferToValue(ctx, c);
    return c->Value;
}

// A LUT's value is what follows the '~' of "shown~id".
const char* LookupValue(AppContext* ctx, Control* c)
{
    (void)ctx;
    const char* tilde = (const char*)std::memchr(c->Value, '~', strnlen(c->Value, 101));
    return tilde ? tilde + 1 : "";
}

void SetFieldValue(AppContext* ctx, Control* c, const char* text)
{
    StoreValue(ctx, c, text, 0);
    if (!HasEditBuffer(c)) c->textLength = (int)std::strlen(c->Value);
    if (c->textLength < c->scrollColumn + c->caretColumn) c->scrollColumn = c->caretColumn = 0;
    KeepSelectionInText(c);
}

void SetMultilineValue(AppContext* ctx, Control* c, const char* text)
{
    StoreValue(ctx, c, text, 0);
    c->caretColumn = c->scrollColumn = 0;
    c->StartSel = c->EndSel = c->selAnchor = -1;
}

int MultilineFormValue(AppContext* ctx, Control* c, const char* text)
{
    StoreFormValue(ctx, c, text);
    WrapLines(ctx, c);
    return 1;
}

// Input -------------------------------------------------------------------------------------------

// A one-line field; an Enter sent by a press does nothing but raise the click.
int FieldKey(AppContext* ctx, Control* c, int key, int synthetic, int* event)
{
    (void)event;
    if (synthetic && key == kKeyEnter) return 0;
    return SingleLineKey(ctx, c, key);
}

int MultilineKey(AppContext* ctx, Control* c, int key, int synthetic, int* event)
{
    if (synthetic && key == kKeyEnter) return 0;
    *event = kEventChange;
    return MultiLineKey(ctx, c, key);
}

int FieldPress(AppContext* ctx, Control* c, int x, int y, int* result)
{
    (void)result;
    PlaceCaretFromPointer(ctx, c, x, y);
    return kPressGoOn;
}

int FieldDrag(AppContext* ctx, Control* c, int x, int y)
{
    DragSelection(ctx, c, x, y);
    return 0;
}

int FieldDoublePress(AppContext* ctx, Control* c, int x, int y)
{
    (void)x, (void)y;
    SelectAllText(ctx, c);
    return 0;
}

// Only a double press inside the text area (not on the field's own bars) selects.
int MultilineDoublePress(AppContext* ctx, Control* c, int x, int y)
{
    int sx, sy, areaW, areaH;
    ControlScreenPosition(ctx, c, &sx, &sy);
    MultilineTextArea(ctx, c, &areaW, &areaH);
    if (x < sx || x >= sx + areaW || y < sy || y >= sy + areaH) return 0;
    SelectAllText(ctx, c);
    return 0;
}

// Pickers ---------------------------------------------------------------------------------------

int OpenHookedPicker(AppContext* ctx, Control* c)
{
    if (ctx->interaction.hooks.openPicker) ctx->interaction.hooks.openPicker(ctx, c);
    return 0;
}

// A LUT bound to a table raises its click before the lookup list opens.
int OpenLookupPicker(AppContext* ctx, Control* c)
{
    const LookupExt* e = (const LookupExt*)c->ext;
    if (e && e->ShowField[0] && e->IDField[0] && e->TableName[0]) {
        RaiseControlEvent(ctx, c, kEventClick);
        if (ctx->runtime.quitRequested || ctx->script.scriptError) return 0;
    }
    return OpenHookedPicker(ctx, c);
}

// A GRID opens the data grid only with its SQL text.
int OpenQueryPicker(AppContext* ctx, Control* c)
{
    return OpenDataGridForControl(ctx, c);
}

// A POPUP shows its MESSAGE text.
int OpenMessage(AppContext* ctx, Control* c)
{
    if (c->Handler && c->Handler[0]) ShowMessage(ctx, c->Handler);
    return 0;
}

// State the painter shows -----------------------------------------------------------------------

// An empty DATE with LoadDefault 1 shows (and holds) today's date.
void SettleDate(AppContext* ctx, Control* c)
{
    (void)ctx;
    DateExt* e = (DateExt*)c->ext;
    if (!e || e->LoadDefault != 1 || !c->Value || c->Value[0] || c->valueCapacity <= 8) return;
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    FormatText(c->Value, (size_t)c->valueCapacity, "%04d%02d%02d", local.tm_year + 1900, local.tm_mon + 1,
               local.tm_mday);
}

// A CALC is right-aligned for good and its Value is its number in its Format.
void SettleCalc(AppContext* ctx, Control* c)
{
    (void)ctx;
    CalcExt* e = (CalcExt*)c->ext;
    c->Style |= kTextRightAligned;
    if (e && c->Value && c->valueCapacity > 0)
        FormatText(c->Value, (size_t)c->valueCapacity, e->Format[0] ? e->Format : "%10.2f", e->value);
}

void SettleMultiline(AppContext* ctx, Control* c)
{
    const MultilineExt* e = (const MultilineExt*)c->ext;
    if (e && e->editBuffer && e->lineStarts && e->lineCount <= 0) WrapLines(ctx, c);
}

// Painting ----------------------------------------------------------------------------------------

// The field's box (the text area of a MULTILINE) and the text colour; returns the text flags:
// the Style plus right alignment for Validate bit 4 (Validate below 17), unless a right-aligned
// text is wider than the field.
int PaintFieldBox(AppContext* ctx, Control* c, int x, int y, int focused, int boxW, int boxH, int focusedColour)
{
    if (focused) {
        DrawBox(ctx, x - 1, y - 1, boxW + 2, boxH + 2, c->SelBrdr, c->SelBG);
        SetDrawColour(ctx, focusedColour);
    } else {
        DrawBox(ctx, x - 1, y - 1, boxW + 2, boxH + 2, c->Brdr, c->BG);
        SetDrawColour(ctx, c->FG);
    }
    int flags = c->Style & ~kStyleWideText;
    if (c->Validate < 17 && (c->Validate & 4)) flags |= kTextRightAligned;
    if (c->Style & kStyleWideText) flags &= ~kTextRightAligned;
    return flags;
}

bool HasSelection(const Control* c) { return c->StartSel >= 0 && c->EndSel >= c->StartSel; }

// TEXT, PASSWORD, READONLY: the edit buffer from scrollColumn on; READONLY keeps FG when focused.
void PaintEditField(AppContext* ctx, Control* c, int x, int y, int focused)
{
    bool readOnly = ClassOf(c).tagCode == kTagReadOnly;
    int flags = PaintFieldBox(ctx, c, x, y, focused, c->W, c->H, readOnly ? c->FG : c->SelFG);
    const EditExt* e = EditBufferOf(c);
    if (!e || !e->editBuffer) return;
    int selStart = -1, selEnd = -1;
    if (HasSelection(c)) {
        selStart = c->StartSel - c->scrollColumn;
        selEnd = c->EndSel - c->scrollColumn;
    }
    char text[4 * (kDefaultMaxLength + 12)];
    CodesToText(e->editBuffer, std::clamp(c->scrollColumn, 0, c->textLength), c->textLength, text, sizeof text);
    DrawTextRun(ctx, x, y, text, flags, x + c->W, std::max(x, 0), 0, selStart, selEnd,
                ClassOf(c).tagCode == kTagPassword, (c->Validate & 2) ? 1 : 0, 0);
}

// GRID and POPUP: the Value from byte scrollColumn on.
void PaintValueField(AppContext* ctx, Control* c, int x, int y, int focused)
{
    int flags = PaintFieldBox(ctx, c, x, y, focused, c->W, c->H, c->SelFG);
    if (!c->Value) return;
    int selStart = -1, selEnd = -1;
    if (HasSelection(c)) {
        selStart = c->StartSel - c->scrollColumn;
        selEnd = c->EndSel - c->scrollColumn;
    }
    int skip = std::clamp(c->scrollColumn, 0, (int)std::strlen(c->Value));
    DrawTextRun(ctx, x, y, c->Value + skip, flags, x + c->W, std::max(x, 0), 0, selStart, selEnd, 0, 0, 0);
}

// DATE: yyyymmdd shown as dd/mm/yy (month first and the long year as Format asks); an empty
// value as blanks, any other text as it stands.
void PaintDateField(AppContext* ctx, Control* c, int x, int y, int focused)
{
    int flags = PaintFieldBox(ctx, c, x, y, focused, c->W, c->H, c->SelFG);
    const DateExt* e = (const DateExt*)c->ext;
    char format[64] = {};
    if (e) CopyText(format, sizeof format, e->Format);
    for (char* p = format; *p; p++) *p = (char)std::tolower((unsigned char)*p);
    bool monthFirst = std::strstr(format, "mm/dd/") != nullptr;
    bool longYear = std::strstr(format, "/yyyy") != nullptr;
    char shown[32];
    const char* v = c->Value ? c->Value : "";
    bool digits = std::strlen(v) == 8;
    for (int i = 0; digits && i < 8; i++) digits = v[i] >= '0' && v[i] <= '9';
    if (v[0] && !digits) {
        CopyText(shown, sizeof shown, v);
    } else if (digits) {
        char yyyy[5] = {v[0], v[1], v[2], v[3], 0}, mm[3] = {v[4], v[5], 0}, dd[3] = {v[6], v[7], 0};
        const char* year = longYear ? yyyy : yyyy + 2;
        FormatText(shown, "%s/%s/%s", monthFirst ? mm : dd, monthFirst ? dd : mm, year);
    } else {
        char blank[4] = {};
        int pos = 0;
        Utf8Encode(blank, kDigitBlank, &pos);
        FormatText(shown, "%s%s/%s%s/%s%s%s%s", blank, blank, blank, blank, blank, blank, blank, blank);
    }
    DrawTextRun(ctx, x, y, shown, flags, x + c->W, std::max(x, 0), 0, -1, -1, 0, 0, 0);
}

// LUT: the shown part, up to the '~'.
void PaintLookupField(AppContext* ctx, Control* c, int x, int y, int focused)
{
    int flags = PaintFieldBox(ctx, c, x, y, focused, c->W, c->H, c->SelFG);
    if (c->Value) DrawTextRun(ctx, x, y, c->Value, flags, x + c->W, std::max(x, 0), '~', -1, -1, 0, 0, 0);
}

void PaintCalcField(AppContext* ctx, Control* c, int x, int y, int focused)
{
    PaintFieldBox(ctx, c, x, y, focused, c->W, c->H, c->SelFG);
    if (c->Value) DrawTextRun(ctx, x, y, c->Value, c->Style, x + c->W, std::max(x, 0), 0, -1, -1, 0, 0, 0);
}

void PaintMultilineField(AppContext* ctx, Control* c, int x, int y, int focused)
{
    int areaW, areaH;
    MultilineTextArea(ctx, c, &areaW, &areaH);
    int flags = PaintFieldBox(ctx, c, x, y, focused, areaW, areaH, c->SelFG);
    const MultilineExt* e = (const MultilineExt*)c->ext;
    if (!e || !e->editBuffer || !e->lineStarts) return;
    int t = ctx->page.scrollBarSize, fh = std::max(ctx->graphics.fontHeight, 1);
    int visible = std::max(areaH / fh, 1);
    if (e->ShowScroll & 1)
        DrawVerticalScrollBar(ctx, x + areaW, y, areaH, t, visible, e->lineCount, e->topLine, nullptr, nullptr);
    if ((e->ShowScroll & 2) && !e->Wrap)
        DrawHorizontalScrollBar(ctx, x, y + areaH, areaW, t, areaW, e->widestLine, e->pixelOffset, nullptr, nullptr);
    char text[4 * (kDefaultMaxLength + 12)];
    bool rtl = (c->Style & kTextRightToLeft) != 0;
    for (int line = e->topLine, row = 0; line < e->lineCount && row < visible; line++, row++) {
        int from = e->lineStarts[line], to = MultilineLineEnd(c, line);
        CodesToText(e->editBuffer, from, to, text, sizeof text);
        int selStart = -1, selEnd = -1;
        if (HasSelection(c) && c->EndSel >= from && c->StartSel < std::max(to, from + 1)) {
            selStart = std::max(c->StartSel - from, 0);
            selEnd = std::min(c->EndSel, to - 1) - from;
        }
        int lx = rtl ? x + e->pixelOffset : x - e->pixelOffset;
        DrawTextRun(ctx, lx, y + row * fh, text, flags, x + areaW, std::max(x, 0), '\n', selStart, selEnd, 0, 0, 0);
    }
}

// Caret -------------------------------------------------------------------------------------------

// A one-line field: 2 pixels at the caret column.
void CaretInField(AppContext* ctx, Control* c, int x, int y)
{
    int fh = ctx->graphics.fontHeight;
    int offset = 0;
    if (const EditExt* e = EditBufferOf(c)) {
        uint16_t codes[kDefaultMaxLength + 12];
        int from = std::clamp(c->scrollColumn, 0, e->editCapacity);
        int count = 0;
        while (count < c->caretColumn && count < (int)std::size(codes) - 1 && from + count < e->editCapacity &&
               e->editBuffer[from + count])
            codes[count] = e->editBuffer[from + count], count++;
        codes[count] = 0;
        offset = TextWidth16(ctx, codes, c->Style, 0, ClassOf(c).tagCode == kTagPassword, 0, 0);
    }
    SetCaretRect(ctx, std::min(x + offset, x + c->W), y, 2, fh);
}

void CaretInMultiline(AppContext* ctx, Control* c, int x, int y)
{
    int fh = ctx->graphics.fontHeight;
    const MultilineExt* e = (const MultilineExt*)c->ext;
    int line = e ? std::max(e->cursorLine - e->topLine, 0) : 0;
    SetCaretRect(ctx, x, y + line * fh, 2, fh);
}

constexpr int kEditingEvents = kCapField | kCapFocus | kCapBlur | kCapClick | kCapChange;
constexpr uint32_t kField = kClassTextFamily | kClassFormField | kClassFontHeight | kClassTakesKeys | kClassArrowsLeave;
constexpr uint32_t kPicker = kField | kClassOpensPicker;

}  // namespace

extern const ControlClass textClass = {
    .tag = "TEXT", .tagCode = kTagText, .type = kTypeText, .subtype = kFieldPlain,
    .colourLayout = kColoursBlock, .styleBase = kStyleText, .selBorderItem = kStyleSelBorderText,
    .capabilities = kEditingEvents, .flags = kField | kClassEditBuffer | kClassKeyboardField, .focus = kFocusStop,
    .properties = textProperties,
    .create = CreateEditField, .finish = FinishField,
    .valueText = FieldValue, .setValueText = SetFieldValue, .submittedValue = SubmittedValueText,
    .key = FieldKey, .press = FieldPress, .drag = FieldDrag, .doublePress = FieldDoublePress,
    .paint = PaintEditField, .placeCaret = CaretInField,
};

extern const ControlClass passwordClass = {
    .tag = "PASSWORD", .tagCode = kTagPassword, .type = kTypeText, .subtype = kFieldPassword,
    .colourLayout = kColoursBlock, .styleBase = kStylePassword, .selBorderItem = kStyleSelBorderPassword,
    .capabilities = kEditingEvents, .flags = kField | kClassEditBuffer | kClassKeyboardField, .focus = kFocusStop,
    .properties = passwordProperties,
    .create = CreateEditField, .finish = FinishField,
    .valueText = FieldValue, .setValueText = SetFieldValue, .submittedValue = SubmittedValueText,
    .key = FieldKey, .press = FieldPress, .drag = FieldDrag, .doublePress = FieldDoublePress,
    .paint = PaintEditField, .placeCaret = CaretInField,
};

extern const ControlClass readOnlyClass = {
    .tag = "READONLY", .tagCode = kTagReadOnly, .type = kTypeText, .subtype = kFieldReadOnly,
    .colourLayout = kColoursBlock, .styleBase = kStyleReadOnly, .selBorderItem = kStyleSelBorderReadOnly,
    .capabilities = kCapField | kCapFocus | kCapBlur | kCapClick, .flags = kField | kClassEditBuffer,
    .focus = kFocusStop,
    .properties = readOnlyProperties,
    .create = CreateEditField, .finish = FinishField,
    .valueText = FieldValue, .setValueText = SetFieldValue, .submittedValue = SubmittedValueText,
    .key = FieldKey, .press = FieldPress, .drag = FieldDrag, .doublePress = FieldDoublePress,
    .paint = PaintEditField, .placeCaret = CaretInField,
};

extern const ControlClass multilineClass = {
    .tag = "MULTILINE", .tagCode = kTagMultiline, .type = kTypeText, .subtype = kFieldMultiline,
    .colourLayout = kColoursBlock, .styleBase = kStyleMultiline, .selBorderItem = kStyleSelBorderMultiline,
    .capabilities = kEditingEvents,
    .flags = kClassTextFamily | kClassFormField | kClassEditBuffer | kClassKeyboardField | kClassTakesKeys,
    .focus = kFocusStop,
    .properties = multilineProperties,
    .create = CreateMultiline, .finish = FinishMultiline, .applied = MultilineApplied,
    .valueText = FieldValue, .setValueText = SetMultilineValue, .formValue = MultilineFormValue,
    .submittedValue = SubmittedValueText,
    .key = MultilineKey, .press = FieldPress, .drag = FieldDrag, .doublePress = MultilineDoublePress,
    .settle = SettleMultiline, .paint = PaintMultilineField, .placeCaret = CaretInMultiline,
};

extern const ControlClass hiddenClass = {
    .tag = "HIDDEN", .tagCode = kTagHidden, .type = kTypeText, .subtype = kFieldHidden,
    .colourLayout = kColoursNone,
    .flags = kField | kClassHiddenField, .focus = kFocusNever,
    .properties = hiddenProperties,
    .finish = FinishField,
    .valueText = FieldValue, .setValueText = SetFieldValue, .submittedValue = SubmittedValueText,
    .key = FieldKey,
};

extern const ControlClass dateClass = {
    .tag = "DATE", .tagCode = kTagDate, .type = kTypeText, .subtype = kFieldDate,
    .colourLayout = kColoursBlock, .styleBase = kStyleDate, .selBorderItem = kStyleSelBorderDate,
    .capabilities = kCapField | kCapFocus | kCapBlur | kCapChange, .flags = kPicker, .focus = kFocusStop,
    .properties = dateProperties,
    .create = CreateDate, .finish = FinishDate,
    .valueText = FieldValue, .setValueText = SetFieldValue, .submittedValue = SubmittedValueText,
    .key = FieldKey, .doublePress = FieldDoublePress,
    .settle = SettleDate, .paint = PaintDateField, .placeCaret = CaretOverLine,
};

extern const ControlClass lookupClass = {
    .tag = "LUT", .tagCode = kTagLookup, .type = kTypeText, .subtype = kFieldLookup,
    .colourLayout = kColoursBlock, .styleBase = kStyleLookup, .selBorderItem = kStyleSelBorderLookup,
    .capabilities = kEditingEvents, .flags = kPicker, .focus = kFocusStop,
    .properties = lookupProperties,
    .create = CreateLookup, .finish = FinishField,
    .valueText = LookupValue, .setValueText = SetFieldValue, .submittedValue = SubmittedValueText,
    .key = FieldKey, .doublePress = FieldDoublePress,
    .paint = PaintLookupField, .placeCaret = CaretOverLine, .openPicker = OpenLookupPicker,
};

extern const ControlClass queryClass = {
    .tag = "GRID", .tagCode = kTagQuery, .type = kTypeText, .subtype = kFieldQuery,
    .colourLayout = kColoursBlock, .styleBase = kStyleQuery, .selBorderItem = kStyleSelBorderQuery,
    .flags = kPicker, .focus = kFocusStop,
    .properties = queryProperties,
    .finish = FinishField,
    .valueText = FieldValue, .setValueText = SetFieldValue, .submittedValue = SubmittedValueText,
    .key = FieldKey, .doublePress = FieldDoublePress,
    .paint = PaintValueField, .placeCaret = CaretOverLine, .openPicker = OpenQueryPicker,
};

extern const ControlClass messageClass = {
    .tag = "POPUP", .tagCode = kTagMessage, .type = kTypeText, .subtype = kFieldMessage,
    .colourLayout = kColoursBlock, .styleBase = kStyleMessage, .selBorderItem = kStyleSelBorderMessage,
    .flags = kPicker, .focus = kFocusStop,
    .properties = messageProperties,
    .finish = FinishField,
    .valueText = FieldValue, .setValueText = SetFieldValue, .submittedValue = SubmittedValueText,
    .key = FieldKey, .doublePress = FieldDoublePress,
    .paint = PaintValueField, .placeCaret = CaretOverLine, .openPicker = OpenMessage,
};

extern const ControlClass calcClass = {
    .tag = "CALC", .tagCode = kTagCalc, .type = kTypeText, .subtype = kFieldCalc,
    .colourLayout = kColoursBlock, .styleBase = kStyleCalc, .selBorderItem = kStyleSelBorderCalc,
    .capabilities = kEditingEvents, .flags = kPicker, .focus = kFocusStop,
    .properties = calcProperties,
    .create = CreateCalc, .finish = FinishCalc, .applied = CalcApplied,
    .valueText = FieldValue, .setValueText = SetFieldValue, .submittedValue = SubmittedValueText,
    .key = FieldKey, .doublePress = FieldDoublePress,
    .settle = SettleCalc, .paint = PaintCalcField, .placeCaret = CaretOverLine,
};
