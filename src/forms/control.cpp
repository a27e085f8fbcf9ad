// Control records: creation with the per-type defaults, completion after the markup attributes,
// the structured values that attributes carry (list items, polygon points, grid columns), value
// as text, the focus test and frame membership.
#include "forms/control.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "forms/markup.h"
#include "forms/page_services.h"
#include "base/allocator.h"
#include "base/app_context.h"
#include "base/format_text.h"
#include "runtime/presentation.h"
#include "base/text_utils.h"

// ORDER TAG CODE: one row per tag code.
static const TagInfo tagTable[kTagCount] = {
    {0, 0, kColoursNone, 0, 0},                        // 0 not a tag
    {kTypeCheck, 0, kColoursBlock, 92, 169},           // CHECK
    {kTypeText, kFieldPlain, kColoursBlock, 0, 151},    // TEXT
    {kTypeList, 0, kColoursBlock, 55, 162},            // LIST
    {kTypeRadio, 0, kColoursBlock, 97, 170},           // RADIO
    {kTypeLink, 0, kColoursBlock, 50, 161},            // LINK
    {kTypeButton, 0, kColoursBlock, 60, 163},          // BUTTON
    {kTypeSubmit, kSubmitSubtype, kColoursBlock, 60, 163},  // SUBMIT
    {kTypeGrid, 0, kColoursBlock, 45, 160},            // EGRID
    {kTypeBridge, 0, kColoursBlock, 77, 166},          // LDO
    {kTypeSlider, 0, kColoursSlider, 177, 0},          // SLIDER
    {kTypeSpin, 0, kColoursSlider, 183, 0},            // SPIN
    {kTypeImage, 0, kColoursBlock, 77, 166},           // IMAGE
    {kTypeText, kFieldHidden, kColoursNone, 0, 0},      // HIDDEN
    {kTypeScript, 0, kColoursNone, 0, 0},              // LBASIC
    {kTypeLabel, 0, kColoursBlock, 67, 164},           // LABEL
    {kTypeRule, 0, kColoursBlock, 82, 167},            // HR
    {kTypePoly, 0, kColoursPoly, kStylePolyFG, 0},     // POLY
    {kTypeText, kFieldPassword, kColoursBlock, 5, 152},   // PASSWORD
    {kTypeText, kFieldDate, kColoursBlock, 10, 153},      // DATE
    {kTypeText, kFieldLookup, kColoursBlock, 20, 155},    // LUT
    {kTypeText, kFieldSignature, kColoursBlock, 25, 156}, // SIGNATURE
    {kTypeText, kFieldReadOnly, kColoursBlock, 72, 165},  // READONLY
    {kTypeText, kFieldMultiline, kColoursBlock, 30, 157}, // MULTILINE
    {kTypeText, kFieldQuery, kColoursBlock, 35, 158},     // GRID
    {kTypeText, kFieldMessage, kColoursBlock, 40, 159},   // POPUP
    {kTypeSubmit, kCancelSubtype, kColoursBlock, 60, 163},  // CANCEL
    {kTypeText, kFieldCalc, kColoursBlock, 15, 154},      // CALC
    {kTypeFrame, 0, kColoursBlock, 87, 168},           // FRAME
    {kTypeFontTag, 0, kColoursNone, 0, 0},             // F
    {kTypeTitle, 0, kColoursNone, 0, 0},               // TITLE
};

const TagInfo& TagInfoOf(int tagCode)
{
    if (tagCode < 0 || tagCode >= kTagCount) return tagTable[0];
    return tagTable[tagCode];
}

int ClassIndexOf(const Control* c)
{
    int type = c->type & 0xFF;
    if (type == kTypeText) {
        switch (c->subtype) {
        case kFieldPlain: return kTagText;
        case kFieldPassword: return kTagPassword;
        case kFieldDate: return kTagDate;
        case kFieldLookup: return kTagLookup;
        case kFieldSignature: return kTagSignature;
        case kFieldReadOnly: return kTagReadOnly;
        case kFieldMultiline: return kTagMultiline;
        case kFieldQuery: return kTagQuery;
        case kFieldMessage: return kTagMessage;
        case kFieldCalc: return kTagCalc;
        case kFieldHidden: return kTagHidden;
        default: return 0;
        }
    }
    if (type == kTypeSubmit) return c->subtype == kCancelSubtype ? kTagCancel : kTagSubmit;
    if (type < 0 || type >= kTagCount) return 0;
    return type;
}

int CapabilitiesOf(const Control* c)
{
    switch (ClassIndexOf(c)) {
    case kTagCheck: case kTagRadio: case kTagLink: case kTagButton: case kTagBridge:
    case kTagImage: case kTagSignature: case kTagReadOnly:
        return kCapField | kCapFocus | kCapBlur | kCapClick;
    case kTagDate: case kTagSlider: case kTagSpin:
        return kCapField | kCapFocus | kCapBlur | kCapChange;
    case kTagList: case kTagGrid: case kTagText: case kTagPassword: case kTagLookup:
    case kTagMultiline: case kTagCalc:
        return kCapField | kCapFocus | kCapBlur | kCapClick | kCapChange;
    case kTagLabel:
        return kCapField | kCapClick;
    default:
        return 0;
    }
}

int HasEditBuffer(const Control* c)
{
    if (!IsTextFamily(c) || !c->ext) return 0;
    return c->subtype == kFieldPlain || c->subtype == kFieldPassword || c->subtype == kFieldReadOnly ||
           c->subtype == kFieldMultiline;
}

EditExt* EditBufferOf(const Control* c) { return HasEditBuffer(c) ? (EditExt*)c->ext : nullptr; }

// ---------------------------------------------------------------------------------------------
// Page memory

void* PageAlloc(AppContext* ctx, size_t size)
{
    FormsBlock& page = ctx->page;
    page.pageBytes += size;
    size_t need = (size + 15) & ~(size_t)15;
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

void StoreGrowableText(AppContext* ctx, char** slot, int nominal, const char* text, int decode)
{
    int length = (int)std::strlen(text);
    if (!*slot)
        *slot = (char*)PageTrackedBlock(ctx, (size_t)std::max(length, nominal) + 10);
    else if (length > nominal)
        *slot = (char*)PageTrackedBlock(ctx, (size_t)length + 10);  // the old text is replaced whole
    DecodeAttributeText(*slot, std::max(length, nominal), text, decode);
}

static int EditCapacityFor(int maxLength) { return maxLength + 10; }

void RefreshEditBuffer(AppContext* ctx, Control* c)
{
    if (EditExt* e = EditBufferOf(c))
        c->textLength = PageUtf8ToUtf16(ctx, c->Value, e->editBuffer, e->editCapacity);
}

void EditBufferToValue(AppContext* ctx, Control* c)
{
    EditExt* e = EditBufferOf(c);
    if (!e) return;
    int count = std::clamp(c->textLength, 0, e->editCapacity - 1);
    int capacity = std::min(c->valueCapacity, c->MaxLength + 4);
    PageUtf16ToUtf8(ctx, e->editBuffer, count, c->Value, capacity);
}

void SetMaxLength(AppContext* ctx, Control* c, int maxLength)
{
    if (maxLength <= 0) return;
    if ((int)strnlen(c->Value, c->valueCapacity) > maxLength) c->Value[maxLength] = 0;
    int oldCapacity = c->valueCapacity;
    c->MaxLength = maxLength;
    c->valueCapacity = maxLength + 10;
    char* value = (char*)PageTrackedBlock(ctx, (size_t)c->valueCapacity);
    std::memcpy(value, c->Value, (size_t)std::min(oldCapacity, c->valueCapacity));
    c->Value = value;
    c->Value[c->valueCapacity - 1] = 0;
    if (EditExt* e = EditBufferOf(c)) {
        int oldCodes = e->editCapacity;
        e->editCapacity = EditCapacityFor(maxLength);
        e->editBuffer = (uint16_t*)PageRealloc(ctx, e->editBuffer, (size_t)oldCodes * 2, (size_t)e->editCapacity * 2);
        RefreshEditBuffer(ctx, c);
    }
}

void StoreValue(AppContext* ctx, Control* c, const char* text, int decode)
{
    int limit = std::min(c->MaxLength, c->valueCapacity - 1);
    DecodeAttributeText(c->Value, limit, text, decode);
    RefreshEditBuffer(ctx, c);
}

// ---------------------------------------------------------------------------------------------
// Creation

template <typename T>
static T* NewExt(AppContext* ctx, Control* c)
{
    T* e = (T*)PageAlloc(ctx, sizeof(T));
    c->ext = e;
    return e;
}

static void InitTextExtension(AppContext* ctx, Control* c, int fontHeight)
{
    switch (c->subtype) {
    case kFieldPlain:
    case kFieldPassword:
    case kFieldReadOnly: {
        EditExt* e = NewExt<EditExt>(ctx, c);
        e->editCapacity = EditCapacityFor(c->MaxLength);
        e->editBuffer = (uint16_t*)PageAlloc(ctx, (size_t)e->editCapacity * 2);
        break;
    }
    case kFieldMultiline: {
        MultilineExt* e = NewExt<MultilineExt>(ctx, c);
        e->editCapacity = EditCapacityFor(c->MaxLength);
        e->editBuffer = (uint16_t*)PageAlloc(ctx, (size_t)e->editCapacity * 2);
        e->MaxLines = 255;
        e->lineStarts = (int32_t*)PageAlloc(ctx, (size_t)(e->MaxLines + 10) * 4);
        e->ShowScroll = 3;
        c->W = 100;
        c->H = 5 * fontHeight;
        break;
    }
    case kFieldDate: {
        DateExt* e = NewExt<DateExt>(ctx, c);
        e->DatX = e->DatY = -1;
        break;
    }
    case kFieldLookup: {
        LookupExt* e = NewExt<LookupExt>(ctx, c);
        e->SaveSearch = 1;
        e->LutW = e->LutH = -1;
        e->ShowScroll = 1;
        e->ShowButtons = 1;
        break;
    }
    case kFieldSignature: {
        SignatureExt* e = NewExt<SignatureExt>(ctx, c);
        e->SignX = e->SignY = -1;
        break;
    }
    case kFieldCalc: {
        CalcExt* e = NewExt<CalcExt>(ctx, c);
        CopyText(e->Format, sizeof e->Format, "%10.2f");
        e->CalX = e->CalY = -1;
        break;
    }
    default:  // GRID, POPUP, HIDDEN: the text is the Value
        break;
    }
}

static void InitGrid(AppContext* ctx, Control* c, int fontHeight)
{
    const auto& s = ctx->page.styleItems;
    GridExt* g = NewExt<GridExt>(ctx, c);
    g->colWidths = (int32_t*)PageAlloc(ctx, kMaxGridColumns * sizeof(int32_t));
    g->colAttrs = (int32_t*)PageAlloc(ctx, kMaxGridColumns * kGridAttrWords * sizeof(int32_t));
    CopyText(g->ColDelim, sizeof g->ColDelim, ",");
    g->RowHeight = fontHeight + 3;
    g->SelRow = g->SelCol = -1;
    g->ShowScroll = 3;
    g->HdrFont = c->Font;
    g->HdrHeight = fontHeight + 5;
    g->HdrCol = s[kStyleGridHeader];
    g->HdrBG = s[kStyleGridHeader + 1];
    g->HdrBrdrCol = s[kStyleGridHeader + 2];
    g->HdrBrdrLtCol = s[kStyleGridHeader + 3];
    g->RowSelCol = s[kStyleGridRows];
    g->ColSelCol = s[kStyleGridRows + 1];
    g->RowSepCol = s[kStyleGridRows + 2];
    g->ColSepCol = s[kStyleGridRows + 3];
    g->OddRowFG = s[kStyleGridRows + 4];
    g->OddRowBG = s[kStyleGridRows + 5];
    g->EvenRowFG = s[kStyleGridRows + 6];
    g->EvenROWBG = s[kStyleGridRows + 7];
    SetGridMaxRows(ctx, c, kDefaultGridRows);
}

static void InitExtension(AppContext* ctx, Control* c, int fontHeight)
{
    const auto& s = ctx->page.styleItems;
    switch (c->type & 0xFF) {
    case kTypeText: InitTextExtension(ctx, c, fontHeight); break;
    case kTypeScript: NewExt<ScriptExt>(ctx, c); break;
    case kTypeBridge: NewExt<BridgeExt>(ctx, c); break;
    case kTypeSlider: {
        SliderExt* e = NewExt<SliderExt>(ctx, c);
        e->Max = 100.0;
        break;
    }
    case kTypeSpin: {
        SpinExt* e = NewExt<SpinExt>(ctx, c);
        e->Max = 100.0;
        break;
    }
    case kTypeImage: {
        ImageExt* e = NewExt<ImageExt>(ctx, c);
        e->DestW = e->DestH = -1;
        c->W = c->H = 0;
        break;
    }
    case kTypeLink: NewExt<LinkExt>(ctx, c); break;
    case kTypeButton:
    case kTypeSubmit: {
        ButtonExt* e = NewExt<ButtonExt>(ctx, c);
        e->BtnLtCol = s[kStyleButtonLight];
        e->BtnDkCol = s[kStyleButtonDark];
        break;
    }
    case kTypeList: {
        ListExt* e = NewExt<ListExt>(ctx, c);
        e->PopHeight = 10;
        e->ShowScroll = 3;
        e->PopSelBG = s[kStylePopSelBG];
        e->PopSelFG = s[kStylePopSelFG];
        break;
    }
    case kTypeGrid: InitGrid(ctx, c, fontHeight); break;
    case kTypePoly: NewExt<PolyExt>(ctx, c); break;
    case kTypeFrame: NewExt<FrameExt>(ctx, c); break;
    case kTypeRule: c->W = ctx->runtime.screenWidth; break;
    case kTypeFontTag:
    case kTypeTitle:
        c->W = c->H = 0;
        c->X = c->Y = -1;
        break;
    default:  // CHECK and RADIO keep their Label in the ext slot, null until set
        break;
    }
}

Control* CreateControl(AppContext* ctx, int type, int subtype, int x, int y, int fg, int bg, int brdr,
                       int selFg, int selBg, int selBrdr)
{
    FormsBlock& page = ctx->page;
    Control* c = (Control*)PageAlloc(ctx, sizeof(Control));
    c->context = ctx;
    c->type = type;
    c->subtype = subtype;
    c->X = x;
    c->Y = y;
    c->FG = fg;
    c->BG = bg;
    c->Brdr = brdr;
    c->SelFG = selFg;
    c->SelBG = selBg;
    c->SelBrdr = selBrdr;
    c->Validate = 0;
    c->Scrollable = 1;
    c->StartSel = c->EndSel = c->selAnchor = -1;
    c->W = 100;
    int fontHeight = PageFontHeight(ctx);
    c->H = fontHeight;
    c->MaxLength = kDefaultMaxLength;
    c->valueCapacity = kDefaultMaxLength + 10;
    c->Value = (char*)PageTrackedBlock(ctx, (size_t)c->valueCapacity);
    c->Font = ctx->graphics.currentFont;
    InitExtension(ctx, c, fontHeight);
    if (page.lastControl)
        page.lastControl->next = c;
    else
        page.firstControl = c;
    page.lastControl = c;
    page.controlCount++;
    return c;
}

Control* CreateControlForTag(AppContext* ctx, int tagCode, int x, int y)
{
    const TagInfo& t = TagInfoOf(tagCode);
    const auto& s = ctx->page.styleItems;
    int b = t.styleBase;
    switch (t.colourLayout) {
    case kColoursBlock:  // FG, BG, SelBG, SelFG, Brdr
        return CreateControl(ctx, t.type, t.subtype, x, y, s[b], s[b + 1], s[b + 4], s[b + 3], s[b + 2],
                             s[t.selBorderItem]);
    case kColoursSlider:  // FG, BG, Brdr, SelBG, SelBrdr, SelFG
        return CreateControl(ctx, t.type, t.subtype, x, y, s[b], s[b + 1], s[b + 2], s[b + 5], s[b + 3],
                             s[b + 4]);
    case kColoursPoly:
        return CreateControl(ctx, t.type, t.subtype, x, y, s[kStylePolyFG], s[kStylePolyBG], 0, 0, 0, 0);
    default:
        return CreateControl(ctx, t.type, t.subtype, x, y, 0, 0, 0, 0, 0, 0);
    }
}

// ---------------------------------------------------------------------------------------------
// Completion

static void FinishTextField(AppContext* ctx, Control* c)
{
    int fontHeight = PageFontHeight(ctx);
    switch (c->subtype) {
    case kFieldCalc: {
        CalcExt* e = (CalcExt*)c->ext;
        e->value = ReadAttributeReal(c->Value);
        break;
    }
    case kFieldDate:
        // Two digits, a slash, two digits, a slash and four digits, in the widest digit.
        c->W = PageTextWidth(ctx, c->Font, c->Style, "99/99/9999") + 10;
        break;
    case kFieldSignature:
        c->W = ctx->page.signatureBoxWidth;
        c->H = ctx->page.signatureBoxHeight;
        break;
    case kFieldMultiline: {
        int bar = ctx->page.scrollBarSize;
        if (fontHeight > 0) {
            int64_t lines = std::max<int64_t>(1, ((int64_t)c->H - bar) / fontHeight);
            c->H = SaturatedAdd(bar, lines * fontHeight);
        }
        c->textLength = (int)std::strlen(c->Value);
        c->caretColumn = c->scrollColumn = 0;
        c->Style &= 0x2F;
        RefreshEditBuffer(ctx, c);  // the editor wraps the lines when it first lays the text out
        break;
    }
    default:
        break;
    }
    if (c->textLength == 0) {
        if (HasEditBuffer(c))
            RefreshEditBuffer(ctx, c);
        else
            c->textLength = (int)std::strlen(c->Value);
    }
    c->caretColumn = c->scrollColumn = 0;
}

static void FinishGrid(AppContext* ctx, Control* c)
{
    GridExt* g = (GridExt*)c->ext;
    int fontHeight = PageFontHeight(ctx);
    if (g->RowHeight < 1) g->RowHeight = fontHeight + 3;
    // Rows and header cells are still empty here: markup sets no cells, and the row and column
    // tables start zero-filled. Only the row heights follow RowHeight.
    for (int r = 0; r < g->MaxRows; r++) g->rowHeights[r] = g->RowHeight;
    g->RowCount = 0;
    // Filling from the SQL text is done by the grid itself once the database layer is present.
}

void FinishControl(AppContext* ctx, Control* c)
{
    switch (c->type & 0xFF) {
    case kTypeCheck:
    case kTypeRadio:
        if (!c->Value[0]) CopyText(c->Value, c->valueCapacity, "1");
        break;
    case kTypeText: FinishTextField(ctx, c); break;
    case kTypeList: {
        // The drop-down shows at most PopHeight rows (PopHeight may come after ITEMS).
        ListExt* e = (ListExt*)c->ext;
        e->rowsShown = std::min(e->ItemCount, e->PopHeight);
        break;
    }
    case kTypeGrid: FinishGrid(ctx, c); break;
    case kTypeSlider: {
        SliderExt* e = (SliderExt*)c->ext;
        if (e->value < e->Min || e->value > e->Max) e->value = e->Min;
        break;
    }
    case kTypeSpin: {
        SpinExt* e = (SpinExt*)c->ext;
        if (e->value < e->Min || e->value > e->Max) e->value = e->Min;
        break;
    }
    case kTypeImage:
        if (c->Handler && c->Handler[0]) ((ImageExt*)c->ext)->focussable = 1;
        break;
    case kTypeScript: {
        ScriptExt* e = (ScriptExt*)c->ext;
        if (c->Value[0] == '!') {
            char reference[52];
            CopyText(reference, sizeof reference, c->Value);
            FormatText(e->fileName, "%s", reference);
            PageLoadScriptFile(ctx, c, reference);
        } else {
            CopyText(e->fileName, sizeof e->fileName, "Embedded");
        }
        break;
    }
    case kTypeFrame: {
        FrameExt* e = (FrameExt*)c->ext;
        if (e->MODAL == 1) c->Hidden = 1;
        ApplyFrameMembership(ctx, c, 0, 0);
        break;
    }
    case kTypeFontTag: c->W = 0; break;
    case kTypeTitle: {
        FormsBlock& page = ctx->page;
        c->W = 0;
        if (c->Value[0]) {
            CopyText(page.windowTitle, sizeof page.windowTitle, c->Value);
            SetWindowTitle(page.windowTitle);
            page.titleSet = 1;
        } else {
            page.titleSet = 0;
        }
        break;
    }
    default:
        break;
    }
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

void SetListItems(AppContext* ctx, Control* c, const char* items)
{
    ListExt* e = (ListExt*)c->ext;
    int count = (CountByte(items, ',') + 1) / 2;
    size_t length = std::strlen(items);
    e->itemValues = e->itemLabels = nullptr;
    e->ItemCount = 0;
    e->SelIDX = 0;
    c->textLength = 0;
    if (count > 0) {
        // One block: both pointer arrays, then the decoded texts.
        size_t pointers = (size_t)count * 2 * sizeof(char*);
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
            out += DecodeAttributeSpan(out, (int)n, field, n, 1) + 1;
            field = end ? end + 1 : field + n;
        }
        e->ItemCount = count;
        int found = 0;
        for (int i = 0; i < count; i++) {
            int width = PageTextWidth(ctx, c->Font, c->Style, e->itemLabels[i]);
            if (width > c->textLength) c->textLength = width;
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
    int count = (CountByte(c->Value, ',') + 1) / 2;
    e->xs = e->ys = nullptr;
    e->pointCount = count;
    if (count == 0) return;
    e->xs = (int16_t*)PageAlloc(ctx, (size_t)count * 2 * sizeof(int16_t));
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

void SetGridColumnWidths(AppContext* ctx, Control* c, const char* widths)
{
    GridExt* g = (GridExt*)c->ext;
    const char* p = widths;
    for (int i = 0; i < g->columnCount && *p; i++) {
        g->colWidths[i] = (int32_t)ReadAttributeInteger(p);
        const char* comma = std::strchr(p, ',');
        if (!comma) break;
        p = comma + 1;
    }
}

void SetGridColumnNames(AppContext* ctx, Control* c)
{
    GridExt* g = (GridExt*)c->ext;
    char delimiter = g->ColDelim[0];
    const char* names = c->Value;
    const char* bang = std::strchr(names, '!');
    const char* end = bang ? bang : names + std::strlen(names);
    int delimiters = 0;
    if (delimiter)
        for (const char* p = names; p < end; p++)
            if (*p == delimiter) delimiters++;
    g->columnCount = delimiters ? std::min(delimiters + 1, kMaxGridColumns) : 0;
    const char* start = names;
    for (int i = 0; i < g->columnCount; i++) {
        const char* stop = start;
        while (stop < end && *stop != delimiter) stop++;
        g->colWidths[i] = (int32_t)(stop - start + 2) * ctx->page.scrollBarSize;
        start = stop < end ? stop + 1 : end;
    }
    if (bang) SetGridColumnWidths(ctx, c, bang + 1);
}

void SetGridMaxRows(AppContext* ctx, Control* c, int maxRows)
{
    GridExt* g = (GridExt*)c->ext;
    if (maxRows <= 0) return;
    maxRows = std::min(maxRows, kMaxCapacitySetting);
    int old = g->rowHeights ? g->MaxRows : 0;
    size_t from = (size_t)old, to = (size_t)maxRows;
    g->rowHeights = (int32_t*)PageRealloc(ctx, g->rowHeights, from * sizeof(int32_t), to * sizeof(int32_t));
    g->rowTexts = (char**)PageRealloc(ctx, g->rowTexts, from * sizeof(char*), to * sizeof(char*));
    g->rowAttrs = (int32_t*)PageRealloc(ctx, g->rowAttrs, from * kGridAttrWords * sizeof(int32_t),
                                        to * kGridAttrWords * sizeof(int32_t));
    int rowHeight = PageFontHeight(ctx) + 3;
    for (int r = old; r < maxRows; r++) {
        g->rowHeights[r] = rowHeight;
        g->rowTexts[r] = nullptr;
        std::memset(g->rowAttrs + (size_t)r * kGridAttrWords, 0, kGridAttrWords * sizeof(int32_t));
    }
    g->MaxRows = maxRows;
    if (g->RowCount > maxRows) g->RowCount = maxRows;
}

void SetMultilineMaxLines(AppContext* ctx, Control* c, int maxLines)
{
    if (!IsTextFamily(c) || c->subtype != kFieldMultiline || maxLines <= 0) return;
    MultilineExt* e = (MultilineExt*)c->ext;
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
    for (Control* c = ctx->page.firstControl; c; c = c->next)
        if (CompareNoCase(c->Name, name) == 0 && n-- == 0) return c;
    return nullptr;
}

const char* ControlValueText(AppContext* ctx, Control* c)
{
    switch (c->type & 0xFF) {
    case kTypeCheck:
        if (!c->subtype) return "0";
        return c->Value[0] ? c->Value : "1";
    case kTypeRadio:
        for (Control* r = c; r; r = r->next)
            if ((r->type & 0xFF) == kTypeRadio && r->subtype && std::strcmp(r->Name, c->Name) == 0)
                return r->Value;
        return "";
    case kTypeList: {
        ListExt* e = (ListExt*)c->ext;
        if (e->SelIDX < 0 || e->SelIDX >= e->ItemCount) {
            e->SelIDX = 0;
            return "";
        }
        return e->itemValues[e->SelIDX];
    }
    case kTypeText:
        if (c->subtype == kFieldLookup) {
            const char* tilde = (const char*)std::memchr(c->Value, '~', strnlen(c->Value, 101));
            return tilde ? tilde + 1 : "";
        }
        EditBufferToValue(ctx, c);
        return c->Value;
    default:
        return c->Value ? c->Value : "";
    }
}

void SetControlValueText(AppContext* ctx, Control* c, const char* text)
{
    int type = c->type & 0xFF;
    if (type == kTypeCheck) {
        c->subtype = std::strcmp(text, "0") != 0;
        return;
    }
    if (type == kTypeRadio) {
        for (Control* r = c; r; r = r->next)
            if ((r->type & 0xFF) == kTypeRadio && std::strcmp(r->Name, c->Name) == 0)
                r->subtype = std::strcmp(r->Value, text) == 0;
        return;
    }
    StoreValue(ctx, c, text, 0);
    if (type == kTypeText) {
        if (!HasEditBuffer(c)) c->textLength = (int)std::strlen(c->Value);
        if (c->subtype == kFieldMultiline) {
            c->caretColumn = c->scrollColumn = 0;
            c->StartSel = c->EndSel = c->selAnchor = -1;
        }
        if (c->textLength < c->scrollColumn + c->caretColumn) c->scrollColumn = c->caretColumn = 0;
    } else if (type == kTypeList) {
        ListExt* e = (ListExt*)c->ext;
        size_t n = std::strlen(text);
        for (int i = 0; i < e->ItemCount; i++)
            if (std::strncmp(e->itemValues[i], text, n) == 0) {
                e->SelIDX = i;
                break;
            }
    }
}

void ControlScreenPosition(AppContext* ctx, const Control* c, int* x, int* y)
{
    *x = c->Scrollable == 1 ? SaturatedAdd(c->X, -(int64_t)ctx->page.scrollX) : c->X;
    *y = c->Scrollable == 1 ? SaturatedAdd(c->Y, -(int64_t)ctx->page.scrollY) : c->Y;
}

int NameInObjectList(const char* list, const char* name)
{
    if (!list || !name || !name[0]) return 0;
    size_t n = std::strlen(name);
    const char* p = list;
    while (true) {
        if (strncasecmp(p, name, n) == 0 && (p[n] == ',' || p[n] == 0)) return 1;
        const char* comma = std::strchr(p, ',');
        if (!comma) return 0;
        p = comma + 1;
    }
}

int FocusTest(AppContext* ctx, const Control* c)
{
    int type = c->type & 0xFF;
    if ((type == kTypeText && (c->subtype & kFieldHidden)) || c->Hidden) return 0;
    const FormsBlock& page = ctx->page;
    if (page.openFrameCount > 0) {
        const Control* frame = page.openFrames[page.openFrameCount - 1];
        const FrameExt* e = frame ? (const FrameExt*)frame->ext : nullptr;
        if (!e || !e->OBJECTS || !e->OBJECTS[0] || !NameInObjectList(e->OBJECTS, c->Name)) return 0;
    }
    if (type == kTypeLabel) return 2;
    if (type >= kTypeCheck && type <= kTypeSpin) return 1;
    if (type == kTypeImage && ((const ImageExt*)c->ext)->focussable == 1) return 1;
    return 0;
}

void ApplyFrameMembership(AppContext* ctx, Control* frame, int dx, int dy)
{
    const FrameExt* e = (const FrameExt*)frame->ext;
    if (!e || !e->OBJECTS) return;
    for (Control* c = ctx->page.firstControl; c; c = c->next) {
        if (c == frame || !NameInObjectList(e->OBJECTS, c->Name)) continue;
        c->Hidden = frame->Hidden;
        c->Disabled = frame->Disabled;
        c->Scrollable = frame->Scrollable;
        c->X = SaturatedAdd(c->X, dx);
        c->Y = SaturatedAdd(c->Y, dy);
    }
}
