// LIST: a box showing the label of the selected item, and the drop-down it opens on Enter (overlay
// mode kOverlayDropDown) with its own scroll bar when it holds more items than rows.
#include <algorithm>
#include <cctype>
#include <cstring>

#include "forms/control_events.h"
#include "forms/control_keys.h"
#include "forms/controls/class_support.h"
#include "forms/form_objects.h"
#include "forms/page_loader.h"
#include "forms/paint.h"
#include "forms/scroll_bar_draw.h"
#include "forms/text_field.h"
#include "graphics/font.h"
#include "graphics/framebuffer.h"
#include "graphics/text.h"
#include "base/app_context.h"
#include "base/text_utils.h"
#include "forms/page_services.h"
#include "script/expression.h"
#include "script/script_errors.h"
#include "forms/repaint_marks.h"

namespace {

// ItemValue and ItemLabel take an index in script, so reads of them go through ListGetProperty
// below; Items is acted on in ListApplied.
const PropertyDef listProperties[] = {
    H_READONLY,
    SPECIAL("Items", kKindText, kMO),
    EXT_INT("ItemCount", ListExt, ItemCount, kRO),
    EXT_INT("SelIDX", ListExt, SelIDX, kFU),
    EXT_INT("PopHeight", ListExt, PopHeight, 0),
    EXT_INT("ShowScroll", ListExt, ShowScroll, 0),
    SPECIAL("ItemValue", kKindText, 0),
    SPECIAL("ItemLabel", kKindText, 0),
    EXT_COL("PopSelBG", ListExt, PopSelBG, 0),
    EXT_COL("PopSelFG", ListExt, PopSelFG, 0),
    HANDLER,
    PROPERTIES_END,
};

// Answers null for a null control as well as for one of another class, so callers can pass the
// focused control unchecked. Functions reached from scripts or the overlay start with this test.
ListExt* ListOf(Control* c) { return c && ClassOf(c).tagCode == kTagList ? (ListExt*)c->ext : nullptr; }

void CreateList(AppContext* ctx, Control* c, int fontHeight)
{
    (void)fontHeight;
    const auto& s = ctx->page.styleItems;
    ListExt* e = NewExt<ListExt>(ctx, c);
    e->PopHeight = 10;
    // Bit 0 is the one DropDownBar tests, so 3 lets the vertical bar appear as soon as there are
    // more items than rows.
    e->ShowScroll = 3;
    e->PopSelBG = s[kStylePopSelBG];
    e->PopSelFG = s[kStylePopSelFG];
}

// The drop-down shows at most PopHeight rows (PopHeight may come after ITEMS).
void FinishList(AppContext* ctx, Control* c)
{
    (void)ctx;
    ListExt* e = (ListExt*)c->ext;
    e->rowsShown = std::min(e->ItemCount, e->PopHeight);
}

void ListApplied(AppContext* ctx, Control* c, const char* name, const char* raw, int previous)
{
    (void)previous;
    // Compared with exact case, unlike the script names in ListGetProperty and ListMethod.
    if (std::strcmp(name, "Items") == 0) SetListItems(ctx, c, raw);
}

const char* ListValue(AppContext* ctx, Control* c)
{
    (void)ctx;
    ListExt* e = (ListExt*)c->ext;
    // An empty list always ends here, since index 0 is already >= an ItemCount of 0, so itemValues
    // is not read. The call that finds a bad selection also moves it to 0.
    if (e->SelIDX < 0 || e->SelIDX >= e->ItemCount) {
        e->SelIDX = 0;
        return "";
    }
    return e->itemValues[e->SelIDX];
}

// The first item whose value begins with the text is selected.
void SetListValue(AppContext* ctx, Control* c, const char* text)
{
    // The text is stored whether or not an item matches; without a match the selection stays as it
    // was.
    StoreValue(ctx, c, text, 0);
    ListExt* e = (ListExt*)c->ext;
    size_t n = std::strlen(text);
    for (int i = 0; i < e->ItemCount; i++)
        if (std::strncmp(e->itemValues[i], text, n) == 0) {
            e->SelIDX = i;
            break;
        }
}

// Form data names the label of the item (or its value when it has no label); the last match wins.
int ListFormValue(AppContext* ctx, Control* c, const char* text)
{
    (void)ctx;
    ListExt* e = (ListExt*)c->ext;
    if (!e) return 1;
    for (int i = 0; i < e->ItemCount; i++) {
        // A label hides the value: an item labelled "Red" with the value "1" is found by "Red" and
        // not by "1".
        const char* label = e->itemLabels && e->itemLabels[i] ? e->itemLabels[i] : nullptr;
        const char* item = e->itemValues ? e->itemValues[i] : nullptr;
        if ((label && std::strcmp(label, text) == 0) || (!label && item && std::strcmp(item, text) == 0))
            e->SelIDX = i;
    }
    return 1;
}

// Drop-down -------------------------------------------------------------------------------------

bool DropDownOpen(AppContext* ctx, Control* c)
{
    // The overlay mode is one setting for the whole context and does not say whose drop-down is
    // open; the focus does.
    return ctx->interaction.overlayMode == kOverlayDropDown && ctx->page.focusControl == c;
}

void ShowDropDown(AppContext* ctx, Control* c)
{
    // The closed box shows the selected label too, so a new selection makes both the box and the
    // overlay out of date.
    MarkControl(ctx, c);
    MarkOverlay(ctx);
}

// Screen position of an open drop-down, worked out afresh by GeometryOf for painting, hit tests
// and drags so that they agree on where the rows are. rowTop is the top edge of the first row.
struct DropDownGeometry {
    int left, top, width, height, rows, rowTop, fontHeight;
};

DropDownGeometry GeometryOf(AppContext* ctx, Control* c, const ListExt* e)
{
    // The font is selected only to read its height and put back at once, so callers keep the font
    // they had.
    int previous = SelectFont(ctx, c->Font);
    int fh = ctx->graphics.fontHeight;
    SelectFont(ctx, previous);
    int x, y;
    ControlScreenPosition(ctx, c, &x, &y);
    // A negative PopHeight counts as no rows.
    int rows = std::max(0, std::min(e->ItemCount, e->PopHeight));
    int width = std::max(c->textLength + SymbolWidth(ctx, kGlyphDropDown), c->W);
    // One line more than the rows, split into half a line above and half below. With a font height
    // of 16 and 5 rows the box is 96 high and the rows start 8 below its top.
    int height = (rows + 1) * fh;
    int top = y + fh + 4;
    // Without room below, the box opens above the control. On a screen 480 high with y 400, font
    // height 16 and 5 rows, 420 + 96 passes the bottom, so top becomes 400 - 2 - 96 - 2 = 300 and
    // the box ends at 396.
    if (top + height > ctx->runtime.screenHeight) top = y - 2 - height - 2;
    return {x - 2, top, width, height, rows, top + fh / 2, fh};
}

// The drop-down's scroll bar: along its right edge beside the rows, when there are more items
// than rows and ShowScroll asks for a vertical bar.
bool DropDownBar(AppContext* ctx, const ListExt* e, const DropDownGeometry& g, int* x, int* y, int* length)
{
    // The outputs are written only when the answer is true; callers must not read them otherwise.
    // A true answer also guarantees at least one row.
    if (!(e->ShowScroll & 1) || e->ItemCount <= g.rows || g.rows <= 0) return false;
    // Presses treat the first and last t pixels as arrow boxes, so the length never falls below
    // both boxes plus 10 pixels of track: with t 16 and a single row of 16 it is 42.
    int t = ctx->page.scrollBarSize;
    *x = g.left + g.width - t;
    *y = g.rowTop;
    *length = std::max(g.rows * g.fontHeight, 2 * t + 10);
    return true;
}

// The list keys. *action becomes kEventClick for an Enter that opened the drop-down and
// kEventChange for one that took the choice; -1 otherwise.
int ListKeys(AppContext* ctx, Control* c, int key, int* action)
{
    *action = -1;
    ListExt* e = ListOf(c);
    if (!e) return 0;
    InteractionBlock& in = ctx->interaction;
    // Taken before the key acts; openDropDown updates it, so the repaint choice at the end sees
    // the new state.
    bool open = DropDownOpen(ctx, c);
    int count = e->ItemCount;
    // At least 1, so that Page Up and Page Down still move when PopHeight is 0 or less.
    int page = std::max(e->PopHeight, 1);
    // Remembers the selection held at the moment of opening, which Escape restores. It does
    // nothing when already open, so typing a letter in an open drop-down does not overwrite the
    // remembered one.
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
        // Nothing is stored here: the arrow keys and presses have already moved SelIDX, so taking
        // the choice is only closing the overlay and reporting the change.
        in.overlayMode = kOverlayNone;
        *action = kEventChange;
        return 1;
    case kKeyEscape:
        // On a closed list Escape has nothing to undo, and dropDownSavedSelection may belong to an
        // earlier opening.
        if (!open) return 0;
        e->SelIDX = in.dropDownSavedSelection;
        in.overlayMode = kOverlayNone;
        return 1;
    case kKeyPageUp:
        // Selection and first row move together so the selected item keeps its place in the box;
        // the clamps after the switch catch overshoot. With 25 items, a page of 10, SelIDX 12 and
        // firstRow 8, Page Up gives 2 and -2, and the latter becomes 0.
        e->SelIDX -= page;
        e->firstRow -= page;
        break;
    case kKeyPageDown:
        e->SelIDX += page;
        e->firstRow += page;
        break;
    // firstRow is left alone here and for the arrow keys; SettleListDropDown scrolls the selection
    // into view before the next paint.
    case kKeyHome: e->SelIDX = 0; break;
    case kKeyEnd:
        // For an empty list this is -1, which the clamp below turns into 0.
        e->SelIDX = count - 1;
        e->firstRow = count - page;
        break;
    case kKeyUp:
    case kKeyShiftUp: e->SelIDX--; break;
    case kKeyDown:
    case kKeyShiftDown: e->SelIDX++; break;
    default: {
        // Other keys leave at once, without a repaint or a change of selection.
        if (key < 32 || key > 255) return 0;
        int wanted = std::tolower(key);
        int found = -1;
        // The search starts at the first item every time, so repeating a letter finds the same
        // item again rather than the next one.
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
    // The inner max keeps the upper bound at 0 for an empty list; std::clamp needs a lower bound
    // that does not exceed the upper.
    e->SelIDX = std::clamp(e->SelIDX, 0, std::max(count - 1, 0));
    e->firstRow = std::clamp(e->firstRow, 0, std::max(count - page, 0));
    if (open)
        ShowDropDown(ctx, c);
    else
        MarkControl(ctx, c);
    return 0;
}

// The list raises its own events: the click when Enter opened the drop-down, the change when it
// took the choice (after following a choice that names a page).
int ListKey(AppContext* ctx, Control* c, int key, int synthetic, int* event)
{
    (void)synthetic;
    *event = -1;
    int action;
    int result = ListKeys(ctx, c, key, &action);
    // Only Enter sets an action, so movement, typing and Escape raise no event from here.
    if (action < 0) return result;
    // Following a choice or running a handler may replace the page, and the control with it. A
    // changed generation means c must not be touched again, hence the test before and after the
    // event.
    uint32_t generation = ctx->page.pageGeneration;
    if (action == kEventChange && FollowListChoice(ctx, c)) return 1;
    if (ctx->page.pageGeneration != generation) return 1;
    int ran = RaiseControlEvent(ctx, c, action);
    if (ctx->page.pageGeneration != generation) return 1;
    // A handler that ran turns the result into 1, even for the Enter that opened the drop-down,
    // where ListKeys gave 0.
    return ran > 0 ? 1 : result;
}

// A press on the closed list only focuses it; the Enter that follows opens the drop-down.
int ListPress(AppContext* ctx, Control* c, int x, int y, int* result)
{
    (void)ctx, (void)c, (void)x, (void)y;
    *result = 0;
    return kPressGoOn;
}

// The Value follows the selection shown.
void SettleList(AppContext* ctx, Control* c)
{
    (void)ctx;
    ListExt* e = (ListExt*)c->ext;
    // With no items the Value keeps whatever text it had.
    if (!e || e->ItemCount <= 0) return;
    if (e->SelIDX < 0 || e->SelIDX >= e->ItemCount) e->SelIDX = 0;
    const char* value = e->itemValues ? e->itemValues[e->SelIDX] : nullptr;
    if (value && c->Value && c->valueCapacity > 0) {
        // The smaller limit wins: MaxLength 10 with a capacity of 8 gives a room of 8, so a long
        // item value cannot run past the buffer.
        int room = std::min(c->MaxLength + 1, c->valueCapacity);
        if (room > 0) CopyText(c->Value, room, value);
    }
}

void PaintList(AppContext* ctx, Control* c, int x, int y, int focused)
{
    const ListExt* e = (const ListExt*)c->ext;
    if (focused) {
        DrawBox(ctx, x - 2, y - 2, c->W + 1, c->H + 2, c->SelBrdr, c->SelBG);
        SetDrawColour(ctx, c->SelFG);
    } else {
        DrawBox(ctx, x - 2, y - 2, c->W + 1, c->H + 2, c->Brdr, c->BG);
    }
    int arrowX = x + c->W - 1 - SymbolWidth(ctx, kGlyphDropDown);
    DrawLineGlyph(ctx, arrowX, y, kGlyphDropDown);
    // The box and the arrow are already drawn, so an empty list still looks like a list. A
    // selection out of range shows no text; painting does not correct it.
    if (!e || e->ItemCount <= 0 || e->SelIDX < 0 || e->SelIDX >= e->ItemCount) return;
    const char* value = e->itemValues ? e->itemValues[e->SelIDX] : nullptr;
    const char* label = e->itemLabels ? e->itemLabels[e->SelIDX] : nullptr;
    // The text stops just left of the arrow, so a long label cannot cover it.
    DrawClipped(ctx, x, y, label ? label : value, c->Style, arrowX - 1);
}

void CaretOverList(AppContext* ctx, Control* c, int x, int y) { CaretOverLine(ctx, c, x, y); }

}  // namespace

// Items added by scripts ------------------------------------------------------------------------

// A chunk of item texts; the texts follow the record.
struct ListTextChunk {
    // Chunks form a chain from ListExt's texts; textsCurrent points at the one being filled.
    ListTextChunk* next;
    size_t size;  // bytes of text room
    // Bytes handed out so far, which is also the offset of the next text.
    size_t used;
};

// The usual chunk size; a text that needs more gets a chunk of exactly its own size.
constexpr size_t kListChunkBytes = 32 * 1024;

namespace {

// Hands out need bytes from the current chunk, else from a later chunk kept from earlier items,
// else from a new one. Room is never returned singly: removing one item leaves its text in place,
// and only RemoveAllListItems starts over.
char* ListTextRoom(AppContext* ctx, ListExt* e, size_t need)
{
    ListTextChunk* chunk = e->textsCurrent;
    // The rest of the current chunk is given up when the text does not fit, as textsCurrent only
    // moves forward. With 10 bytes left and 20 needed, those 10 stay unused until all items are
    // removed.
    if (chunk && chunk->size - chunk->used < need) {
        // Chunks after the current one are free (they were filled before the items were removed).
        ListTextChunk* next = chunk->next;
        while (next && next->size < need) next = next->next;
        // The chunk's count still dates from the removed items; RemoveAllListItems clears only the
        // first chunk and leaves the others to this line.
        if (next) next->used = 0;
        chunk = next;
    }
    if (!chunk) {
        size_t size = std::max(kListChunkBytes, need);
        chunk = (ListTextChunk*)PageTrackedBlock(ctx, sizeof(ListTextChunk) + size);
        // textsCurrent has not been changed yet, so after a failure shorter texts can still go
        // into the current chunk.
        if (!chunk) return nullptr;
        chunk->next = nullptr;
        chunk->size = size;
        chunk->used = 0;
        // Appended at the very end, not behind the current chunk, so that chunks passed over as
        // too small stay in the chain for later use.
        ListTextChunk** end = &e->texts;
        while (*end) end = &(*end)->next;
        *end = chunk;
    }
    e->textsCurrent = chunk;
    // chunk + 1 is the first byte after the record, where its texts begin.
    char* room = (char*)(chunk + 1) + chunk->used;
    chunk->used += need;
    return room;
}

char* CopyItemText(AppContext* ctx, ListExt* e, const char* text)
{
    size_t length = std::strlen(text);
    // The extra byte is for the terminator, so an empty text still takes one byte and gets an
    // address of its own.
    char* copy = ListTextRoom(ctx, e, length + 1);
    if (copy) std::memcpy(copy, text, length + 1);
    return copy;
}

// One block holds both pointer arrays, the values in the first half and the labels in the second.
// Capacity goes 16, 32, 64 and so on. Only pointers are copied, so the texts stay where they are.
int GrowItems(AppContext* ctx, ListExt* e)
{
    int capacity = std::max(16, e->itemCapacity * 2);
    char** values = (char**)PageAlloc(ctx, (size_t)capacity * 2 * sizeof(char*));
    // The list has not been touched at this point, so a failed growth leaves its items usable.
    if (!values) return 0;
    if (e->ItemCount > 0) {
        std::memcpy(values, e->itemValues, (size_t)e->ItemCount * sizeof(char*));
        // The labels cannot be copied together with the values, because their half starts at the
        // new capacity: growing from 16 to 32 moves the first label from slot 16 to slot 32.
        std::memcpy(values + capacity, e->itemLabels, (size_t)e->ItemCount * sizeof(char*));
    }
    e->itemValues = values;
    e->itemLabels = values + capacity;
    e->itemCapacity = capacity;
    return 1;
}

void MeasureLabel(AppContext* ctx, Control* c, const char* label)
{
    int width = PageTextWidth(ctx, c->Font, c->Style, label);
    // The width only grows here; to let it shrink, the caller sets textLength to 0 and measures
    // every label again, as RemoveListItem does. GeometryOf uses it for the width of the
    // drop-down.
    if (width > c->textLength) c->textLength = width;
}

}  // namespace

int AddListItem(AppContext* ctx, Control* c, const char* value, const char* label)
{
    ListExt* e = ListOf(c);
    if (!e) return 0;
    if (e->ItemCount >= e->itemCapacity && !GrowItems(ctx, e)) return 0;
    char* v = CopyItemText(ctx, e, value);
    // The label is tried only when the value was copied, so the single test of l below covers both
    // failures.
    char* l = v ? CopyItemText(ctx, e, label) : nullptr;
    if (!l) return 0;
    e->itemValues[e->ItemCount] = v;
    e->itemLabels[e->ItemCount] = l;
    // Counted only once both pointers are in place, so a failed add never shows a half-filled
    // item.
    e->ItemCount++;
    MeasureLabel(ctx, c, l);
    e->rowsShown = std::min(e->ItemCount, e->PopHeight);
    return 1;
}

int RemoveListItem(AppContext* ctx, Control* c, int index)
{
    ListExt* e = ListOf(c);
    if (!e || index < 0 || index >= e->ItemCount) return 0;
    // Items behind the removed one: removing index 1 of 5 moves 3 pointers down, removing the last
    // moves none.
    int after = e->ItemCount - index - 1;
    std::memmove(e->itemValues + index, e->itemValues + index + 1, (size_t)after * sizeof(char*));
    std::memmove(e->itemLabels + index, e->itemLabels + index + 1, (size_t)after * sizeof(char*));
    e->ItemCount--;
    // A selection behind the removed item follows it down: SelIDX 3 becomes 2 when item 1 goes.
    // Removing the selected item itself selects the one that takes its place, or the first when it
    // was the last.
    if (e->SelIDX > index) e->SelIDX--;
    if (e->SelIDX >= e->ItemCount) e->SelIDX = 0;
    // The removed label may have been the widest, so the width is measured anew from those that
    // remain.
    c->textLength = 0;
    for (int i = 0; i < e->ItemCount; i++) MeasureLabel(ctx, c, e->itemLabels[i] ? e->itemLabels[i] : "");
    e->rowsShown = std::min(e->ItemCount, e->PopHeight);
    // With 12 items, 10 rows and firstRow 2, removing one item leaves 1 as the last possible first
    // row.
    e->firstRow = std::clamp(e->firstRow, 0, std::max(0, e->ItemCount - e->rowsShown));
    return 1;
}

void RemoveAllListItems(AppContext* ctx, Control* c)
{
    (void)ctx;
    ListExt* e = ListOf(c);
    if (!e) return;
    // The pointer arrays and their capacity are kept for the next items; setting the count to 0 is
    // enough to put the old pointers out of reach.
    e->ItemCount = 0;
    e->SelIDX = 0;
    e->firstRow = 0;
    e->rowsShown = 0;
    c->textLength = 0;
    // The texts' room is used again from the first chunk.
    e->textsCurrent = e->texts;
    // From here on new items overwrite the old texts, so a text pointer taken from the list
    // earlier must not be kept across this call.
    if (e->texts) e->texts->used = 0;
}

namespace {

// "#list.ItemValue$(i)" and "#list.ItemLabel$(i)".
int ListGetProperty(AppContext* ctx, Control* c, const char* name, ScriptValue* out, int wantText)
{
    int label = CompareNoCase(name, "ItemLabel") == 0;
    // -1 says that the name is not one of the list's own; 0 is a failure and 1 a success.
    if (!label && CompareNoCase(name, "ItemValue") != 0) return -1;
    int32_t index = 0;
    if (ReadMethodArguments(ctx, "i", &index) < 0) return 0;
    ListExt* e = (ListExt*)c->ext;
    if (!e || index < 0 || index >= e->ItemCount) {
        RaiseScriptError(ctx, kErrValueOutOfRange);
        return 0;
    }
    const char* text = label ? e->itemLabels[index] : e->itemValues[index];
    if (!text) text = "";
    if (!wantText) {
        out->type = ValueFloat;
        // A number is read from the start of the text: "12 kg" gives 12, and a text without a
        // leading number gives 0.
        out->real = std::atof(text);
        return 1;
    }
    return SetTemporaryText(ctx, out, text, (int32_t)std::strlen(text));
}

int ListMethod(AppContext* ctx, Control* c, const char* name)
{
    if (CompareNoCase(name, "additem") == 0) {
        ScriptValue label, value;
        label.type = value.type = ValueString;
        // Scripts pass the label first and the value second, the reverse of AddListItem's
        // parameters.
        if (ReadMethodArguments(ctx, "ss", &label, &value) < 0) return 0;
        int ok = AddListItem(ctx, c, value.text, label.text);
        // Both texts can go whether or not the add succeeded, since AddListItem stores copies of
        // its own.
        FreeTemporary(&label);
        FreeTemporary(&value);
        if (!ok) RaiseScriptError(ctx, kErrNoMemoryForDim);
        return ok;
    }
    if (CompareNoCase(name, "removeall") == 0) {
        if (ReadMethodArguments(ctx, "") < 0) return 0;
        RemoveAllListItems(ctx, c);
        return 1;
    }
    if (CompareNoCase(name, "removeitem") == 0) {
        int32_t index = 0;
        if (ReadMethodArguments(ctx, "i", &index) < 0) return 0;
        if (!RemoveListItem(ctx, c, index)) {
            RaiseScriptError(ctx, kErrValueOutOfRange);
            return 0;
        }
        return 1;
    }
    return -1;
}

}  // namespace

// The extern is needed because a const object at namespace scope otherwise has internal linkage
// and other source files could not refer to it.
extern const ControlClass listClass = {
    .tag = "LIST", .tagCode = kTagList, .type = kTypeList,
    .colourLayout = kColoursBlock, .styleBase = kStyleList, .selBorderItem = kStyleSelBorderList,
    .capabilities = kCapField | kCapFocus | kCapBlur | kCapClick | kCapChange,
    .flags = kClassFormField | kClassFontHeight, .focus = kFocusStop,
    .properties = listProperties,
    .create = CreateList, .finish = FinishList, .applied = ListApplied,
    .valueText = ListValue, .setValueText = SetListValue, .formValue = ListFormValue,
    .submittedValue = SubmittedValueText,
    .key = ListKey, .press = ListPress,
    .settle = SettleList, .paint = PaintList, .placeCaret = CaretOverList,
    .method = ListMethod, .getProperty = ListGetProperty,
};

// The open drop-down ------------------------------------------------------------------------------

void SettleListDropDown(AppContext* ctx, Control* c)
{
    ListExt* e = ListOf(c);
    if (!e) return;
    // Worked out again because ItemCount and PopHeight may have changed since the tag was
    // finished.
    int rows = std::max(0, std::min(e->ItemCount, e->PopHeight));
    e->rowsShown = rows;
    if (e->SelIDX < 0 || e->SelIDX >= e->ItemCount) e->SelIDX = 0;
    e->firstRow = std::clamp(e->firstRow, 0, std::max(0, e->ItemCount - rows));
    // Scrolls just far enough to show the selection. With 10 rows, firstRow 0 and SelIDX 12,
    // firstRow becomes 3 and rows 3 to 12 are shown, the selection last.
    if (e->SelIDX < e->firstRow) e->firstRow = e->SelIDX;
    if (rows > 0 && e->SelIDX >= e->firstRow + rows) e->firstRow = e->SelIDX - rows + 1;
    DropDownGeometry g = GeometryOf(ctx, c, e);
    int x, y, length;
    // Without a bar the thumb fields keep their old numbers; ListDropDownPress asks DropDownBar
    // first and so does not use them then.
    if (!DropDownBar(ctx, e, g, &x, &y, &length)) return;
    InteractionBlock& in = ctx->interaction;
    ThumbGeometry thumb = VerticalThumb(length, ctx->page.scrollBarSize, g.rows, e->ItemCount, e->firstRow);
    in.dropDownThumbLength = thumb.length;
    // The thumb's position counts from below the upper arrow box; the sum is a screen coordinate
    // that a press can be compared with directly.
    in.dropDownThumbTop = y + ctx->page.scrollBarSize + thumb.position;
}

void DrawListDropDown(AppContext* ctx, Control* c)
{
    const ListExt* e = ListOf(c);
    if (!e) return;
    int previousFont = ctx->graphics.currentFont;
    SelectFont(ctx, c->Font);
    // Read after selecting the control's font. GeometryOf puts back the font it finds, which is
    // this same one, so the rows are drawn in it.
    int fh = ctx->graphics.fontHeight;
    int x, y;
    ControlScreenPosition(ctx, c, &x, &y);
    DropDownGeometry g = GeometryOf(ctx, c, e);
    DrawRect(ctx, g.left, g.top, g.width, g.height, 2, c->BG != 0, c->Brdr, c->BG);
    int previousColour = SetDrawColour(ctx, c->FG);
    for (int i = 0; i < g.rows; i++) {
        int item = e->firstRow + i;
        if (item < 0 || item >= e->ItemCount) break;
        int ry = g.rowTop + i * fh;
        const char* label = e->itemLabels && e->itemLabels[item] ? e->itemLabels[item]
                                                                  : (e->itemValues ? e->itemValues[item] : "");
        if (item == e->SelIDX) {
            FillRect(ctx, g.left + 2, ry, g.width - 3, fh, e->PopSelBG);
            SetDrawColour(ctx, e->PopSelFG);
        }
        DrawClipped(ctx, x + 1, ry, label, c->Style, g.left + g.width - 2);
        // Back to the normal colour for the rows below the selected one.
        if (item == e->SelIDX) SetDrawColour(ctx, c->FG);
    }
    SetDrawColour(ctx, previousColour);
    SelectFont(ctx, previousFont);
}

// Settles and draws the rows without the scroll bar; PaintDropDown adds it.
void PaintListDropDown(AppContext* ctx, Control* c)
{
    SettleListDropDown(ctx, c);
    DrawListDropDown(ctx, c);
}

void PaintDropDown(AppContext* ctx, Control* c)
{
    ListExt* e = ListOf(c);
    if (!e) return;
    // Must come before the drawing: it sets the firstRow that rows and bar are drawn from, and the
    // thumb place that later presses are compared with.
    SettleListDropDown(ctx, c);
    DrawListDropDown(ctx, c);
    DropDownGeometry g = GeometryOf(ctx, c, e);
    int x, y, length;
    if (!DropDownBar(ctx, e, g, &x, &y, &length)) return;
    DrawVerticalScrollBar(ctx, x, y, length, ctx->page.scrollBarSize, g.rows, e->ItemCount, e->firstRow, nullptr,
                          nullptr);
}

int ListDropDownDrag(AppContext* ctx, Control* c, int x, int y, int pressY)
{
    ListExt* e = ListOf(c);
    if (!e) return 0;
    InteractionBlock& in = ctx->interaction;
    DropDownGeometry g = GeometryOf(ctx, c, e);
    // An anchor of 0 or more means that the press took hold of the thumb; ListDropDownPress sets
    // it to -1 for any other press.
    if (in.dropDownThumbAnchor >= 0) {
        int bx, by, length;
        if (!DropDownBar(ctx, e, g, &bx, &by, &length)) return 0;
        // The thumb keeps its distance from the pointer: anchor 120, pressed at 130 and now at
        // 150, puts its top at 140.
        int start = in.dropDownThumbAnchor + (y - pressY);
        int row = VerticalThumbToOffset(by, length, ctx->page.scrollBarSize, g.rows, e->ItemCount, start);
        e->firstRow = std::clamp(row, 0, std::max(e->ItemCount - g.rows, 0));
        // The selection is kept among the visible rows, otherwise the next paint would scroll back
        // to it and undo the drag.
        e->SelIDX = std::clamp(e->SelIDX, e->firstRow, e->firstRow + g.rows - 1);
    } else {
        int item = ListDropDownRowAt(ctx, c, x, y);
        // Leaving before the repaint keeps small movements within one row from redrawing the
        // overlay.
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
    // The test against rowTop must precede the division, which rounds toward zero: 5 pixels above
    // the rows, -5 / 16 would give row 0.
    if (x < g.left || x >= g.left + g.width || y < g.rowTop || g.fontHeight <= 0) return -1;
    // With rowTop 108, font height 16 and y 150 this is 42 / 16 = row 2, which is item 5 when
    // firstRow is 3.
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
    // Ends any earlier thumb drag; only a press on the thumb sets the anchor again.
    in.dropDownThumbAnchor = -1;
    DropDownGeometry g = GeometryOf(ctx, c, e);
    int bx, by, length, t = ctx->page.scrollBarSize;
    // The bar is tested before the rows because it lies inside the box's width, and
    // ListDropDownRowAt would take a press on it for a choice.
    if (DropDownBar(ctx, e, g, &bx, &by, &length) && x >= bx && x < bx + t && y >= by && y < by + length) {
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
        // Selects first and then sends Enter, which in an open drop-down closes it and reports the
        // change for the item just set.
        return ControlKeyHandler(ctx, c, kKeyEnter, 1);
    }
    // A press outside the rows, the half-line margins of the box included, counts as Escape and
    // brings back the remembered selection.
    return ControlKeyHandler(ctx, c, kKeyEscape, 1);
}

// The open drop-down as an overlay: its input goes to the focused LIST; a list that lost the
// focus has no drop-down any more.
namespace {

Control* OpenList(AppContext* ctx)
{
    Control* c = ctx->page.focusControl;
    // Null also when another kind of control has the focus, which DropDownKey and
    // ListDropDownPress answer by closing the overlay.
    return ListOf(c) ? c : nullptr;
}

int DropDownKey(AppContext* ctx, int key, int keyArgument, int synthetic)
{
    (void)keyArgument;
    if (Control* list = OpenList(ctx)) return ControlKeyHandler(ctx, list, key, synthetic);
    ctx->interaction.overlayMode = kOverlayNone;
    return 1;
}

int DropDownPress(AppContext* ctx, int x, int y) { return ListDropDownPress(ctx, OpenList(ctx), x, y); }

int DropDownDrag(AppContext* ctx, int x, int y, int pressX, int pressY)
{
    (void)pressX;
    // The focused control is passed unchecked; ListDropDownDrag ignores it when it is not a list.
    return ListDropDownDrag(ctx, ctx->page.focusControl, x, y, pressY);
}

void DropDownPaint(AppContext* ctx)
{
    if (ctx->page.focusControl) PaintDropDown(ctx, ctx->page.focusControl);
}

// Closes without restoring the remembered selection, unlike Escape, and raises no event.
void DropDownClose(AppContext* ctx) { ctx->interaction.overlayMode = kOverlayNone; }

}  // namespace

extern const OverlayClass listDropDownOverlay = {
    .name = "drop-down", .mode = kOverlayDropDown,
    .key = DropDownKey, .press = DropDownPress, .drag = DropDownDrag, .paint = DropDownPaint, .close = DropDownClose,
};
