// Control records: creation and completion through the control's class, page memory, the
// structured values that attributes carry (list items, polygon points, grid columns), value as
// text, the focus test and frame membership.
#include "forms/control.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "forms/markup.h"
#include "forms/page_services.h"
#include "forms/properties.h"
#include "base/allocator.h"
#include "base/app_context.h"
#include "base/format_text.h"
#include "base/text_utils.h"

// The class flag tells that ext is an EditExt. Other classes keep other structures there, so the
// cast in EditBufferOf is valid only after this test.
int HasEditBuffer(const Control* c) { return c->ext && HasClassFlag(c, kClassEditBuffer); }

int IsHiddenControl(const Control* c) { return c->Hidden == 1 || HasClassFlag(c, kClassHiddenField); }

EditExt* EditBufferOf(const Control* c) { return HasEditBuffer(c) ? (EditExt*)c->ext : nullptr; }

// ---------------------------------------------------------------------------------------------
// Page memory

void* PageAlloc(AppContext* ctx, size_t size)
{
    // Small requests are cut from a shared chunk and large ones get a block of their own.
    // pageBytes counts the size asked for, without the rounding.
    FormsBlock& page = ctx->page;
    page.pageBytes += size;
    // Sizes are rounded up to a multiple of 16, which keeps the cursor aligned for the next block:
    // 20 becomes 32, and 16 stays 16.
    size_t need = (size + 15) & ~(size_t)15;
    // Since larger requests go elsewhere, a new chunk is started only when less than a quarter of
    // the old one is left, which bounds the unused tail.
    if (need > kPageChunkSize / 4) return lMalloc(ctx, size);
    if (need > page.chunkRemaining) {
        page.chunkCursor = (char*)lMalloc(ctx, kPageChunkSize);  // zero-filled
        page.chunkRemaining = kPageChunkSize;
    }
    void* block = page.chunkCursor;
    page.chunkCursor += need;
    page.chunkRemaining -= need;
    return block;
}

void* PageTrackedBlock(AppContext* ctx, size_t size)
{
    ctx->page.pageBytes += size;
    return lMalloc(ctx, size);
}

// A new block with the old contents (up to the smaller size). The old block stays with the page
// until it is reset: finding it in the allocation list would cost a walk over every block of the
// page, and the page budget counts both.
void* PageRealloc(AppContext* ctx, void* block, size_t oldSize, size_t size)
{
    void* grown = PageAlloc(ctx, size);
    // Copying the smaller size keeps the copy inside both blocks when the block shrinks. A null
    // block makes this a plain allocation.
    if (block) std::memcpy(grown, block, oldSize < size ? oldSize : size);
    return grown;
}

// ---------------------------------------------------------------------------------------------
// Text slots

int StoreFixedText(char* destination, int capacity, const char* text, int decode)
{
    if (capacity <= 0) return 0;
    return DecodeAttributeText(destination, capacity - 1, text, decode);
}

// Each block made here holds at least nominal + 10 bytes, so a text within nominal can reuse it.
// With nominal 20, a first text of 5 bytes gets 30 bytes, one of 25 bytes gets a new block of 35,
// and a later one of 15 bytes is stored in that block.
void StoreGrowableText(AppContext* ctx, char** slot, int nominal, const char* text, int decode)
{
    int length = (int)std::strlen(text);
    if (!*slot)
        *slot = (char*)PageTrackedBlock(ctx, (size_t)std::max(length, nominal) + 10);
    else if (length > nominal)
        *slot = (char*)PageTrackedBlock(ctx, (size_t)length + 10);  // the old text is replaced whole
    DecodeAttributeText(*slot, std::max(length, nominal), text, decode);
}


void RefreshEditBuffer(AppContext* ctx, Control* c)
{
    // For controls with an edit buffer, textLength counts UTF-16 codes, not the bytes of Value. It
    // has to be refreshed whenever Value changes, as StoreValue and SetMaxLength do.
    if (EditExt* e = EditBufferOf(c))
        c->textLength = PageUtf8ToUtf16(ctx, c->Value, e->editBuffer, e->editCapacity);
}

void EditBufferToValue(AppContext* ctx, Control* c)
{
    EditExt* e = EditBufferOf(c);
    if (!e) return;
    // The count is kept below editCapacity, so a stale or negative textLength cannot make the
    // conversion read outside the buffer.
    int count = std::clamp(c->textLength, 0, e->editCapacity - 1);
    // The smaller limit wins: after SetMaxLength with 50, valueCapacity is 60 and the conversion
    // gets 54 bytes.
    int capacity = std::min(c->valueCapacity, c->MaxLength + 4);
    PageUtf16ToUtf8(ctx, e->editBuffer, count, c->Value, capacity);
}

void SetMaxLength(AppContext* ctx, Control* c, int maxLength)
{
    if (maxLength <= 0) return;
    // The text is cut before the copy below, so the new block never receives more than maxLength
    // bytes of text. The index is in range because a longer text was just found within
    // valueCapacity.
    if ((int)strnlen(c->Value, c->valueCapacity) > maxLength) c->Value[maxLength] = 0;
    int oldCapacity = c->valueCapacity;
    c->MaxLength = maxLength;
    c->valueCapacity = maxLength + 10;
    char* value = (char*)PageTrackedBlock(ctx, (size_t)c->valueCapacity);
    std::memcpy(value, c->Value, (size_t)std::min(oldCapacity, c->valueCapacity));
    c->Value = value;
    c->Value[c->valueCapacity - 1] = 0;
    if (EditExt* e = EditBufferOf(c)) {
        // The old capacity is saved first, because PageRealloc needs it to know how much it may
        // copy. Capacities count 16-bit codes, hence the factor 2 in the byte sizes.
        int oldCodes = e->editCapacity;
        e->editCapacity = EditCapacityFor(maxLength);
        e->editBuffer = (uint16_t*)PageRealloc(ctx, e->editBuffer, (size_t)oldCodes * 2, (size_t)e->editCapacity * 2);
        // The buffer is filled again from the possibly shortened Value, so this must come after
        // Value has been replaced.
        RefreshEditBuffer(ctx, c);
    }
}

void StoreValue(AppContext* ctx, Control* c, const char* text, int decode)
{
    // Both limits count: MaxLength is the field's own rule, and valueCapacity - 1 leaves a byte
    // for the terminating NUL.
    int limit = std::min(c->MaxLength, c->valueCapacity - 1);
    DecodeAttributeText(c->Value, limit, text, decode);
    RefreshEditBuffer(ctx, c);
}

// ---------------------------------------------------------------------------------------------
// Creation

static Control* CreateControlOfClass(AppContext* ctx, const ControlClass& k, int type, int subtype, int x, int y,
                                     int fg, int bg, int brdr, int selFg, int selBg, int selBrdr)
{
    FormsBlock& page = ctx->page;
    Control* c = (Control*)PageAlloc(ctx, sizeof(Control));
    c->context = ctx;
    c->cls = &k;
    c->type = type;
    c->subtype = subtype;
    // The flow cursor can run far to the right or down; positions stay within the geometry limit.
    c->X = std::clamp(x, -kGeometryLimit, kGeometryLimit);
    c->Y = std::clamp(y, -kGeometryLimit, kGeometryLimit);
    c->FG = fg;
    c->BG = bg;
    c->Brdr = brdr;
    c->SelFG = selFg;
    c->SelBG = selBg;
    c->SelBrdr = selBrdr;
    c->Validate = 0;
    c->Scrollable = 1;
    // -1 stands for no selection and no anchor, the same mark that KeepSelectionInText sets.
    c->StartSel = c->EndSel = c->selAnchor = -1;
    c->W = 100;
    int fontHeight = PageFontHeight(ctx);
    c->H = fontHeight;
    c->MaxLength = kDefaultMaxLength;
    c->valueCapacity = kDefaultMaxLength + 10;
    c->Value = (char*)PageTrackedBlock(ctx, (size_t)c->valueCapacity);
    c->Font = ctx->graphics.currentFont;
    // The class hook runs after the defaults, so it can replace them and can rely on Value and
    // Font being set. The control is not yet in the page's list at this point.
    if (k.create) k.create(ctx, c, fontHeight);
    if (page.lastControl)
        page.lastControl->next = c;
    else
        page.firstControl = c;
    // Appending at the end keeps the list in creation order, which decides which control
    // FindNthControl counts first.
    page.lastControl = c;
    page.controlCount++;
    return c;
}

Control* CreateControl(AppContext* ctx, int type, int subtype, int x, int y, int fg, int bg, int brdr,
                       int selFg, int selBg, int selBrdr)
{
    return CreateControlOfClass(ctx, ClassOfType(type, subtype), type, subtype, x, y, fg, bg, brdr, selFg, selBg,
                                selBrdr);
}

Control* CreateControlForTag(AppContext* ctx, int tagCode, int x, int y)
{
    const ControlClass& t = ClassOfTag(tagCode);
    const auto& s = ctx->page.styleItems;
    // b is the index of the tag's first style item. The layouts store the colours in different
    // orders, so each case rearranges them into the order fg, bg, brdr, selFg, selBg, selBrdr.
    int b = t.styleBase;
    switch (t.colourLayout) {
    case kColoursBlock:  // FG, BG, SelBG, SelFG, Brdr
        // A block's run has only five colours, so the selected border comes from an item of its
        // own, selBorderItem.
        return CreateControlOfClass(ctx, t, t.type, t.subtype, x, y, s[b], s[b + 1], s[b + 4], s[b + 3], s[b + 2],
                             s[t.selBorderItem]);
    case kColoursSlider:  // FG, BG, Brdr, SelBG, SelBrdr, SelFG
        return CreateControlOfClass(ctx, t, t.type, t.subtype, x, y, s[b], s[b + 1], s[b + 2], s[b + 5], s[b + 3],
                             s[b + 4]);
    case kColoursPoly:
        return CreateControlOfClass(ctx, t, t.type, t.subtype, x, y, s[kStylePolyFG], s[kStylePolyBG], 0, 0, 0, 0);
    default:
        return CreateControlOfClass(ctx, t, t.type, t.subtype, x, y, 0, 0, 0, 0, 0, 0);
    }
}

// ---------------------------------------------------------------------------------------------
// Completion

void FinishControl(AppContext* ctx, Control* c)
{
    const ControlClass& k = ClassOf(c);
    if (k.finish) k.finish(ctx, c);
}

// ---------------------------------------------------------------------------------------------
// Structured attribute values

static int CountByte(const char* text, char byte)
{
    int n = 0;
    for (; *text; text++)
        if (*text == byte) n++;
    return n;
}

// The items alternate value and label. Value, Font and Style must be set before the call, since
// the preselected item and the label widths are worked out from them.
void SetListItems(AppContext* ctx, Control* c, const char* items)
{
    ListExt* e = (ListExt*)c->ext;
    // "1,Red,2,Blue" has 3 commas and gives 2 items. "1,Red,2" gives 1 and drops the unpaired
    // value, and a text without a comma gives none.
    int count = (CountByte(items, ',') + 1) / 2;
    size_t length = std::strlen(items);
    e->itemValues = e->itemLabels = nullptr;
    e->ItemCount = 0;
    e->SelIDX = 0;
    c->textLength = 0;
    if (count > 0) {
        // One block: both pointer arrays, then the decoded texts.
        size_t pointers = (size_t)count * 2 * sizeof(char*);
        // Each field is decoded into at most its own length and one NUL, so the texts need no more
        // than length plus 2 * count bytes.
        char* block = (char*)PageAlloc(ctx, pointers + length + 2 * (size_t)count + 1);
        e->itemValues = (char**)block;
        e->itemLabels = e->itemValues + count;
        char* out = block + pointers;
        const char* field = items;
        for (int i = 0; i < 2 * count; i++) {
            const char* end = std::strchr(field, ',');
            size_t n = end ? (size_t)(end - field) : std::strlen(field);
            char** slot = (i % 2 == 0) ? &e->itemValues[i / 2] : &e->itemLabels[i / 2];
            *slot = out;
            // The returned length plus 1 steps over the NUL to where the next text begins.
            out += DecodeAttributeSpan(out, (int)n, field, n, 1) + 1;
            field = end ? end + 1 : field + n;
        }
        e->ItemCount = count;
        e->itemCapacity = count;
        int found = 0;
        for (int i = 0; i < count; i++) {
            int width = PageTextWidth(ctx, c->Font, c->Style, e->itemLabels[i]);
            // For a list, textLength holds the width of the widest label, not a number of
            // characters.
            if (width > c->textLength) c->textLength = width;
            // With duplicate values the first match is selected; without a match SelIDX stays 0.
            if (!found && std::strcmp(e->itemValues[i], c->Value) == 0) {
                e->SelIDX = i;
                found = 1;
            }
        }
    }
    e->rowsShown = std::min(e->ItemCount, e->PopHeight);
}

void SetPolyCoords(AppContext* ctx, Control* c)
{
    PolyExt* e = (PolyExt*)c->ext;
    // "10,20,30,40" gives 2 points, xs {10, 30} and ys {20, 40}. A last number without a partner
    // is dropped, and a single number leaves no points and null arrays.
    int count = (CountByte(c->Value, ',') + 1) / 2;
    e->xs = e->ys = nullptr;
    e->pointCount = count;
    if (count == 0) return;
    e->xs = (int16_t*)PageAlloc(ctx, (size_t)count * 2 * sizeof(int16_t));
    // Both arrays share one block, with ys starting right behind the last x.
    e->ys = e->xs + count;
    const char* p = c->Value;
    for (int i = 0; i < 2 * count; i++) {
        int16_t v = (int16_t)ReadAttributeInteger(p);
        if (i % 2 == 0)
            e->xs[i / 2] = v;
        else
            e->ys[i / 2] = v;
        const char* comma = std::strchr(p, ',');
        p = comma ? comma + 1 : p + std::strlen(p);
    }
}

void SetMultilineMaxLines(AppContext* ctx, Control* c, int maxLines)
{
    // The subtype is tested before the cast, because only multiline fields carry a MultilineExt.
    if (!IsTextFamily(c) || c->subtype != kFieldMultiline || maxLines <= 0) return;
    MultilineExt* e = (MultilineExt*)c->ext;
    // The old size must be taken before MaxLines changes. The table has 10 entries more than
    // MaxLines, of 4 bytes each.
    size_t oldSize = (size_t)(e->MaxLines + 10) * 4;
    e->MaxLines = std::min(maxLines, kMaxCapacitySetting);
    e->lineStarts = (int32_t*)PageRealloc(ctx, e->lineStarts, oldSize, (size_t)(e->MaxLines + 10) * 4);
}

void NormaliseCalcFormat(char* format, int capacity)
{
    if (capacity < 8) return;
    if (format[0] != '%') {
        char result[64];
        int n = 0;
        result[n++] = '%';
        // Only leading digits and dots are taken over: "8.2" becomes "%8.2f", and an empty format
        // becomes "%f". The bounds keep two bytes free for the 'f' and the NUL.
        for (const char* p = format; (*p == '.' || (*p >= '0' && *p <= '9')) && n < capacity - 2 &&
                                     n < (int)sizeof result - 2;
             p++)
            result[n++] = *p;
        result[n++] = 'f';
        result[n] = 0;
        CopyText(format, capacity, result);
    } else if (std::strchr(format, 's')) {
        CopyText(format, capacity, "%10.2f");
    }
}

// ---------------------------------------------------------------------------------------------
// Look-ups, values, focus

Control* FindControl(AppContext* ctx, const char* name) { return FindNthControl(ctx, name, 0); }

Control* FindNthControl(AppContext* ctx, const char* name, int n)
{
    if (n < 0) n = 0;
    // n counts only controls whose name matches, since the decrement is reached after a match. So
    // n = 1 gives the second control of that name, and null comes back when there are fewer.
    for (Control* c = ctx->page.firstControl; c; c = c->next)
        if (CompareNoCase(c->Name, name) == 0 && n-- == 0) return c;
    return nullptr;
}

const char* ControlValueText(AppContext* ctx, Control* c)
{
    const ControlClass& k = ClassOf(c);
    if (k.valueText) return k.valueText(ctx, c);
    return c->Value ? c->Value : "";
}

// The class's own setter goes first. Without one the text is stored as it is, with no attribute
// decoding.
void SetControlValueText(AppContext* ctx, Control* c, const char* text)
{
    const ControlClass& k = ClassOf(c);
    if (k.setValueText)
        k.setValueText(ctx, c, text);
    else
        StoreValue(ctx, c, text, 0);
}

void StoreFormValue(AppContext* ctx, Control* c, const char* text)
{
    StoreValue(ctx, c, text, 0);
    // Without an edit buffer textLength is the byte length; with one, StoreValue has already set
    // it to the UTF-16 count.
    if (c->Value && !HasEditBuffer(c)) c->textLength = (int)std::strlen(c->Value);
    if (IsTextFamily(c)) c->scrollColumn = c->caretColumn = 0;
}

int SetControlFormValue(AppContext* ctx, Control* c, const char* text)
{
    const ControlClass& k = ClassOf(c);
    if (k.formValue) return k.formValue(ctx, c, text);
    StoreFormValue(ctx, c, text);
    return 1;
}

// A bound of -1 means unset, and a bound equal to textLength is allowed. With textLength 5, (2, 5)
// and (-1, 3) fit, while (4, 2) and (0, 6) do not.
int SelectionFits(const Control* c, int64_t start, int64_t end)
{
    auto inside = [c](int64_t bound) { return bound >= -1 && bound <= c->textLength; };
    return inside(start) && inside(end) && !(start >= 0 && end >= 0 && start > end);
}

void KeepSelectionInText(Control* c)
{
    // One bad bound clears both, so that no half selection remains. The anchor is checked on its
    // own.
    if (!SelectionFits(c, c->StartSel, c->EndSel)) c->StartSel = c->EndSel = -1;
    if (c->selAnchor < -1 || c->selAnchor > c->textLength) c->selAnchor = -1;
}

const char* SubmittedValueText(AppContext* ctx, Control* c) { return ControlValueText(ctx, c); }

// Null tells the caller that the class submits no value, which differs from an empty value.
const char* ControlSubmittedValue(AppContext* ctx, Control* c)
{
    const ControlClass& k = ClassOf(c);
    return k.submittedValue ? k.submittedValue(ctx, c) : nullptr;
}

// Only controls with Scrollable 1 move with the page: Y 300 at scrollY 120 gives 180. Others keep
// their stored position on the screen.
void ControlScreenPosition(AppContext* ctx, const Control* c, int* x, int* y)
{
    *x = c->Scrollable == 1 ? SaturatedAdd(c->X, -(int64_t)ctx->page.scrollX) : c->X;
    *y = c->Scrollable == 1 ? SaturatedAdd(c->Y, -(int64_t)ctx->page.scrollY) : c->Y;
}

int ControlContains(AppContext* ctx, const Control* c, int x, int y)
{
    int left, top;
    ControlScreenPosition(ctx, c, &left, &top);
    // Both edges count as inside, so a control at 10 with W 100 covers 10 to 110. The sums are
    // made in 64 bits so that a far position cannot overflow.
    return x >= left && x <= (int64_t)left + c->W && y >= top && y <= (int64_t)top + c->H;
}

int NameInObjectList(const char* list, const char* name)
{
    if (!list || !name || !name[0]) return 0;
    size_t n = std::strlen(name);
    const char* p = list;
    while (true) {
        // The entry must end where the name ends, so "BTN1" does not match "BTN10". Case is
        // ignored, but spaces around the commas are not skipped.
        if (strncasecmp(p, name, n) == 0 && (p[n] == ',' || p[n] == 0)) return 1;
        const char* comma = std::strchr(p, ',');
        if (!comma) return 0;
        p = comma + 1;
    }
}

int FocusTest(AppContext* ctx, const Control* c)
{
    if (HasClassFlag(c, kClassHiddenField) || c->Hidden) return 0;
    const FormsBlock& page = ctx->page;
    if (page.openFrameCount > 0) {
        // While frames are open, only controls listed by the last one opened can take the focus. A
        // frame without a list refuses them all.
        const Control* frame = page.openFrames[page.openFrameCount - 1];
        const FrameExt* e = frame ? (const FrameExt*)frame->ext : nullptr;
        if (!e || !e->OBJECTS || !e->OBJECTS[0] || !NameInObjectList(e->OBJECTS, c->Name)) return 0;
    }
    const ControlClass& k = ClassOf(c);
    // A canFocus hook decides from the control's current state and overrides the fixed focus value
    // of the class.
    if (k.canFocus) return k.canFocus(c) ? kFocusStop : kFocusNever;
    return k.focus;
}

// Members take over the frame's state, so a Hidden or Disabled value of their own is overwritten.
// Their positions shift by dx and dy on every call, so a call that only passes on the state needs
// 0, 0.
void ApplyFrameMembership(AppContext* ctx, Control* frame, int dx, int dy)
{
    const FrameExt* e = (const FrameExt*)frame->ext;
    if (!e || !e->OBJECTS) return;
    for (Control* c = ctx->page.firstControl; c; c = c->next) {
        // The frame is skipped even when its own list names it, or it would be shifted as a
        // member. A frame among the members moves, but its own members do not follow.
        if (c == frame || !NameInObjectList(e->OBJECTS, c->Name)) continue;
        c->Hidden = frame->Hidden;
        c->Disabled = frame->Disabled;
        c->Scrollable = frame->Scrollable;
        c->X = SaturatedAdd(c->X, dx);
        c->Y = SaturatedAdd(c->Y, dy);
    }
}
