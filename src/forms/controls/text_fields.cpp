// The text-field family: TEXT, PASSWORD and READONLY edit a one-line buffer, MULTILINE a
// multi-line one (the editor is forms/text_field.cpp); HIDDEN only carries a value; DATE, LUT,
// SIGNATURE, GRID, POPUP and CALC show their value and open a picker on Enter. One painter serves
// the family: a box and the text of the subtype.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <ctime>

#include "forms/controls/class_support.h"
#include "forms/controls/text_field_parts.h"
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

// The classes in this family differ mainly in where their text lives. Editable ones hold 16-bit
// codes in an extension buffer allocated at creation, filled from Value at completion and written
// back when the value is read; the others work on Value itself. The multi-line editor adds a table
// of line starts that must be rebuilt after its text changes. Press, drag and key functions pass
// the work to the editor, and the painters convert the visible part of the text and shift the
// selection to match it.
const PropertyDef textProperties[] = {
    H_READONLY, SELECTION, LUT_FIELDS, HANDLER, SPECIAL("Cursor", kKindInteger, 0), PROPERTIES_END,
};
const PropertyDef hiddenProperties[] = {LUT_FIELDS, PROPERTIES_END};
const PropertyDef passwordProperties[] = {H_READONLY, LUT_FIELDS, SELECTION, HANDLER, PROPERTIES_END};
const PropertyDef readOnlyProperties[] = {H_READONLY, LUT_FIELDS, SELECTION, HANDLER, PROPERTIES_END};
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
// The SQL text is stored in Handler, the same member POPUP uses for its MESSAGE, so neither class
// offers a separate handler property.
const PropertyDef queryProperties[] = {H_READONLY, CTL_PTR("SQL", Handler, 0, 0), PROPERTIES_END};
const PropertyDef messageProperties[] = {H_READONLY, CTL_PTR("MESSAGE", Handler, 0, 0), PROPERTIES_END};
// Creation ----------------------------------------------------------------------------------------

void CreateEditField(AppContext* ctx, Control* c, int fontHeight)
{
    (void)fontHeight;
    EditExt* e = NewExt<EditExt>(ctx, c);
    e->editCapacity = EditCapacityFor(c->MaxLength);
    // The capacity counts 16-bit codes, so the allocation is twice as many bytes. The buffer has
    // to exist before completion, which fills it from Value.
    e->editBuffer = (uint16_t*)PageAlloc(ctx, (size_t)e->editCapacity * 2);
}

void CreateMultiline(AppContext* ctx, Control* c, int fontHeight)
{
    MultilineExt* e = NewExt<MultilineExt>(ctx, c);
    e->editCapacity = EditCapacityFor(c->MaxLength);
    e->editBuffer = (uint16_t*)PageAlloc(ctx, (size_t)e->editCapacity * 2);
    e->MaxLines = 255;
    // Ten entries more than MaxLines are allocated, 265 at the default, each four bytes. The
    // table's size depends on MaxLines, so that member must not be changed without resizing the
    // table.
    e->lineStarts = (int32_t*)PageAlloc(ctx, (size_t)(e->MaxLines + 10) * 4);
    // Sets both bits the painter tests: 1 for the vertical bar and 2 for the horizontal one.
    e->ShowScroll = 3;
    c->W = 100;
    c->H = 5 * fontHeight;
}

void FinishMultiline(AppContext* ctx, Control* c)
{
    int fontHeight = PageFontHeight(ctx);
    int bar = ctx->page.scrollBarSize;
    if (fontHeight > 0) {
        // Rounds the height down to whole lines plus one bar, with at least one line. With H 100,
        // a bar of 16 and a font height of 15, 84 / 15 gives 5 lines and H becomes 91. The 64-bit
        // arithmetic keeps extreme sizes from overflowing before the saturated sum.
        int64_t lines = std::max<int64_t>(1, ((int64_t)c->H - bar) / fontHeight);
        c->H = SaturatedAdd(bar, lines * fontHeight);
    }
    c->textLength = (int)std::strlen(c->Value);
    c->caretColumn = c->scrollColumn = 0;
    c->Style &= 0x2F;
    RefreshEditBuffer(ctx, c);  // the editor wraps the lines when it first lays the text out
    // Runs last because it limits the selection from markup to the text length, which must be
    // known by then.
    FinishField(ctx, c);
}

void MultilineApplied(AppContext* ctx, Control* c, const char* name, const char* raw, int previous)
{
    (void)raw;
    if (std::strcmp(name, "MaxLines") != 0) return;
    // The lines table is resized from the old count to the new one.
    MultilineExt* e = (MultilineExt*)c->ext;
    // When this runs, the member already holds the new count while the table still has its old
    // size. Putting the old count back first lets the resize function see the table as it really
    // is.
    int wanted = e->MaxLines;
    e->MaxLines = previous;
    SetMultilineMaxLines(ctx, c, wanted);
}

// Values ------------------------------------------------------------------------------------------

void SetMultilineValue(AppContext* ctx, Control* c, const char* text)
{
    StoreValue(ctx, c, text, 0);
    // Unlike the one-line fields, which keep a caret that still fits, a new value always sends the
    // caret to the start and drops the selection.
    c->caretColumn = c->scrollColumn = 0;
    c->StartSel = c->EndSel = c->selAnchor = -1;
}

int MultilineFormValue(AppContext* ctx, Control* c, const char* text)
{
    StoreFormValue(ctx, c, text);
    // The line starts belong to the previous text, so they are rebuilt at once.
    WrapLines(ctx, c);
    return 1;
}

// Input -------------------------------------------------------------------------------------------

int MultilineKey(AppContext* ctx, Control* c, int key, int synthetic, int* event)
{
    // Returns before the event is set, so a press on the field does not report a change.
    if (synthetic && key == kKeyEnter) return 0;
    *event = kEventChange;
    return MultiLineKey(ctx, c, key);
}

int FieldPress(AppContext* ctx, Control* c, int x, int y, int* result)
{
    (void)result;
    // The result is left untouched; kPressGoOn tells the caller to carry on with the press.
    PlaceCaretFromPointer(ctx, c, x, y);
    return kPressGoOn;
}

int FieldDrag(AppContext* ctx, Control* c, int x, int y)
{
    DragSelection(ctx, c, x, y);
    return 0;
}

// Only a double press inside the text area (not on the field's own bars) selects.
int MultilineDoublePress(AppContext* ctx, Control* c, int x, int y)
{
    int sx, sy, areaW, areaH;
    ControlScreenPosition(ctx, c, &sx, &sy);
    MultilineTextArea(ctx, c, &areaW, &areaH);
    // The right and bottom limits are exclusive: with sx 10 and a width of 50, x may run from 10
    // to 59.
    if (x < sx || x >= sx + areaW || y < sy || y >= sy + areaH) return 0;
    SelectAllText(ctx, c);
    return 0;
}

// Pickers ---------------------------------------------------------------------------------------

// A GRID opens the data grid only with its SQL text.
int OpenQueryPicker(AppContext* ctx, Control* c)
{
    return OpenDataGridForControl(ctx, c);
}

// A POPUP shows its MESSAGE text.
int OpenMessage(AppContext* ctx, Control* c)
{
    // A missing or empty text opens nothing, and the return value is 0 either way.
    if (c->Handler && c->Handler[0]) ShowMessage(ctx, c->Handler);
    return 0;
}

// State the painter shows -----------------------------------------------------------------------

void SettleMultiline(AppContext* ctx, Control* c)
{
    const MultilineExt* e = (const MultilineExt*)c->ext;
    // A line count of 0 or less means the text has not been laid out yet. It is wrapped here
    // because the painter only reads the line table and would otherwise draw no lines.
    if (e && e->editBuffer && e->lineStarts && e->lineCount <= 0) WrapLines(ctx, c);
}

// Painting ----------------------------------------------------------------------------------------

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
        // The drawn text begins at scrollColumn, so the selection is shifted by the same amount:
        // with a scroll of 5, positions 7 to 9 become 2 to 4.
        selStart = c->StartSel - c->scrollColumn;
        selEnd = c->EndSel - c->scrollColumn;
    }
    char text[4 * (kDefaultMaxLength + 12)];
    // Clamping keeps the start within the text even if scrollColumn is stale. The array allows
    // four bytes for each code, more than the three a 16-bit code can need in UTF-8.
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
    // Limits the offset to the length in bytes, so the pointer stops at the terminating zero at
    // the latest.
    int skip = std::clamp(c->scrollColumn, 0, (int)std::strlen(c->Value));
    DrawTextRun(ctx, x, y, c->Value + skip, flags, x + c->W, std::max(x, 0), 0, selStart, selEnd, 0, 0, 0);
}

void PaintMultilineField(AppContext* ctx, Control* c, int x, int y, int focused)
{
    int areaW, areaH;
    MultilineTextArea(ctx, c, &areaW, &areaH);
    // The box covers the text area only; the scroll bars are drawn beside and below it.
    int flags = PaintFieldBox(ctx, c, x, y, focused, areaW, areaH, c->SelFG);
    const MultilineExt* e = (const MultilineExt*)c->ext;
    if (!e || !e->editBuffer || !e->lineStarts) return;
    // The font height is raised to at least 1 because it is the divisor on the next line.
    int t = ctx->page.scrollBarSize, fh = std::max(ctx->graphics.fontHeight, 1);
    int visible = std::max(areaH / fh, 1);
    if (e->ShowScroll & 1)
        DrawVerticalScrollBar(ctx, x + areaW, y, areaH, t, visible, e->lineCount, e->topLine, nullptr, nullptr);
    // Wrapped text has no horizontal bar, whatever ShowScroll says.
    if ((e->ShowScroll & 2) && !e->Wrap)
        DrawHorizontalScrollBar(ctx, x, y + areaH, areaW, t, areaW, e->widestLine, e->pixelOffset, nullptr, nullptr);
    char text[4 * (kDefaultMaxLength + 12)];
    bool rtl = (c->Style & kTextRightToLeft) != 0;
    // Starts at the first line in view and stops at the end of the text or of the area, so long
    // texts cost no more to paint than the rows shown.
    for (int line = e->topLine, row = 0; line < e->lineCount && row < visible; line++, row++) {
        int from = e->lineStarts[line], to = MultilineLineEnd(c, line);
        CodesToText(e->editBuffer, from, to, text, sizeof text);
        int selStart = -1, selEnd = -1;
        // Keeps the part of the selection that falls on this line. For codes 20 up to but not
        // including 30 and a selection of 25 to 40, the result is 5 to 9. The limit of at least
        // from + 1 gives an empty line one position to be compared with.
        if (HasSelection(c) && c->EndSel >= from && c->StartSel < std::max(to, from + 1)) {
            selStart = std::max(c->StartSel - from, 0);
            selEnd = std::min(c->EndSel, to - 1) - from;
        }
        // Scrolling moves right-to-left text the opposite way, so the offset changes sign.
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
        // caretColumn is counted from scrollColumn, so the width is measured from the first
        // character shown, not from the start of the text.
        int from = std::clamp(c->scrollColumn, 0, e->editCapacity);
        int count = 0;
        // Copying stops at the caret, at the end of the buffer, at a zero code or when the local
        // array has room only for its terminator.
        while (count < c->caretColumn && count < (int)std::size(codes) - 1 && from + count < e->editCapacity &&
               e->editBuffer[from + count])
            codes[count] = e->editBuffer[from + count], count++;
        codes[count] = 0;
        // A password is measured with the same flag it is drawn with, so the caret follows the
        // characters shown rather than the real ones.
        offset = TextWidth16(ctx, codes, c->Style, 0, ClassOf(c).tagCode == kTagPassword, 0, 0);
    }
    // The caret is held at the right edge when the text before it is wider than the field.
    SetCaretRect(ctx, std::min(x + offset, x + c->W), y, 2, fh);
}

void CaretInMultiline(AppContext* ctx, Control* c, int x, int y)
{
    int fh = ctx->graphics.fontHeight;
    const MultilineExt* e = (const MultilineExt*)c->ext;
    // The row is counted from the first line in view: cursorLine 7 with topLine 5 and a font
    // height of 16 places the caret at y + 32. A cursor above the view is held on the first row.
    int line = e ? std::max(e->cursorLine - e->topLine, 0) : 0;
    SetCaretRect(ctx, x, y + line * fh, 2, fh);
}


constexpr int kEditingEvents = kCapField | kCapFocus | kCapBlur | kCapClick | kCapChange;
// MULTILINE writes out its own flags because it leaves out kClassFontHeight and kClassArrowsLeave.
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

// Uses the same functions as TEXT. The painter and the caret code compare tagCode to recognise a
// password, so that code must stay distinct.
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

// Has an edit buffer like TEXT, but neither kCapChange nor kClassKeyboardField.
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

// No create function and no edit buffer flag are given, so completion measures the text in Value.
// A paint function is missing too, as nothing is shown.
extern const ControlClass hiddenClass = {
    .tag = "HIDDEN", .tagCode = kTagHidden, .type = kTypeText, .subtype = kFieldHidden,
    .colourLayout = kColoursNone,
    .flags = kField | kClassHiddenField, .focus = kFocusNever,
    .properties = hiddenProperties,
    .finish = FinishField,
    .valueText = FieldValue, .setValueText = SetFieldValue, .submittedValue = SubmittedValueText,
    .key = FieldKey,
};

// Without press and drag functions, a pointer does not place a caret or drag a selection through
// this table; a double press still selects the text.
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

// Differs from GRID in its property table and picker function; the value handling and painting are
// the same.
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

