// Property tables of the control classes and the generic get and set through them.
#include "forms/properties.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

#include "forms/control.h"
#include "forms/markup.h"
#include "base/allocator.h"
#include "base/text_utils.h"

#define CTL_INT(n, f, m) {n, kKindInteger, m, kInControl, kStoreInt32, offsetof(Control, f), 0}
#define CTL_COL(n, f, m) {n, kKindColour, m, kInControl, kStoreInt32, offsetof(Control, f), 0}
#define CTL_ARR(n, f, cap, m) {n, kKindText, m, kInControl, kStoreTextArray, offsetof(Control, f), cap}
#define CTL_PTR(n, f, cap, m) {n, kKindText, m, kInControl, kStoreTextPointer, offsetof(Control, f), cap}
#define VALUE_TEXT(n, cap, m) {n, kKindText, m, kInControl, kStoreValue, 0, cap}
#define EXT_INT(n, T, f, m) {n, kKindInteger, m, kInExtension, kStoreInt32, offsetof(T, f), 0}
#define EXT_COL(n, T, f, m) {n, kKindColour, m, kInExtension, kStoreInt32, offsetof(T, f), 0}
#define EXT_REAL(n, T, f, m) {n, kKindReal, m, kInExtension, kStoreReal, offsetof(T, f), 0}
#define EXT_ARR(n, T, f, cap, m) {n, kKindText, m, kInExtension, kStoreTextArray, offsetof(T, f), cap}
#define EXT_PTR(n, T, f, cap, m) {n, kKindText, m, kInExtension, kStoreTextPointer, offsetof(T, f), cap}
#define SPECIAL(n, kind, m) {n, kind, (uint8_t)((m) | kMarkSpecial), kInControl, kStoreNone, 0, 0}
#define END {nullptr, 0, 0, 0, 0, 0, 0}

constexpr uint8_t RO = kMarkReadOnly, MO = kMarkMarkupOnly, FU = kMarkFollowUp;

#define H_READONLY CTL_INT("H", H, RO)
#define H_SETTABLE CTL_INT("H", H, 0)
#define HANDLER CTL_PTR("Handler", Handler, 0, 0)
#define LUT_FIELDS CTL_ARR("LutBind", LutBind, 50, 0), CTL_ARR("LutSrcField", LutSrcField, 50, 0)
#define SELECTION CTL_INT("StartSel", StartSel, 0), CTL_INT("EndSel", EndSel, 0)
#define BEVEL EXT_COL("BtnLtCol", ButtonExt, BtnLtCol, 0), EXT_COL("BtnDkCol", ButtonExt, BtnDkCol, 0)

static const PropertyDef commonList[] = {
    CTL_ARR("Name", Name, 50, MO),
    SPECIAL("MaxLength", kKindInteger, MO),
    VALUE_TEXT("Value", -1, MO | FU),
    CTL_INT("X", X, FU),
    CTL_INT("Y", Y, FU),
    CTL_INT("W", W, 0),
    CTL_INT("Scrollable", Scrollable, FU),
    CTL_INT("Hidden", Hidden, FU),
    CTL_INT("Disabled", Disabled, FU),
    SPECIAL("Tag", kKindText, 0),
    CTL_INT("Style", Style, 0),
    CTL_COL("FG", FG, 0),
    CTL_COL("BG", BG, 0),
    CTL_COL("Brdr", Brdr, 0),
    CTL_COL("SelFG", SelFG, 0),
    CTL_COL("SelBG", SelBG, 0),
    CTL_COL("SelBrdr", SelBrdr, 0),
    CTL_INT("Font", Font, 0),
    CTL_INT("Validate", Validate, 0),
    END,
};

static const PropertyDef checkList[] = {
    H_READONLY, CTL_INT("Checked", subtype, 0), CTL_PTR("Label", ext, 0, 0), CTL_PTR("Handler", Handler, 0, MO), END,
};
static const PropertyDef textList[] = {
    H_READONLY, SELECTION, LUT_FIELDS, HANDLER, SPECIAL("Cursor", kKindInteger, 0), END,
};
static const PropertyDef listList[] = {
    H_READONLY,
    SPECIAL("Items", kKindText, MO),
    EXT_INT("ItemCount", ListExt, ItemCount, RO),
    EXT_INT("SelIDX", ListExt, SelIDX, FU),
    EXT_INT("PopHeight", ListExt, PopHeight, 0),
    EXT_INT("ShowScroll", ListExt, ShowScroll, 0),
    SPECIAL("ItemValue", kKindText, 0),
    SPECIAL("ItemLabel", kKindText, 0),
    EXT_COL("PopSelBG", ListExt, PopSelBG, 0),
    EXT_COL("PopSelFG", ListExt, PopSelFG, 0),
    HANDLER,
    END,
};
static const PropertyDef radioList[] = {
    H_READONLY, CTL_INT("Checked", subtype, FU), CTL_PTR("Label", ext, 0, 0), HANDLER, END,
};
static const PropertyDef linkList[] = {
    H_READONLY, EXT_ARR("URL", LinkExt, URL, kLinkUrlCapacity, 0), HANDLER, END,
};
static const PropertyDef buttonList[] = {H_READONLY, BEVEL, HANDLER, END};
static const PropertyDef submitList[] = {H_READONLY, BEVEL, CTL_PTR("URL", Handler, 0, 0), END};
static const PropertyDef gridList[] = {
    H_SETTABLE,
    EXT_INT("SelRow", GridExt, SelRow, FU),
    EXT_INT("SelCol", GridExt, SelCol, FU),
    EXT_INT("CurCol", GridExt, CurCol, FU),
    EXT_INT("ScrollX", GridExt, ScrollX, FU),
    SPECIAL("CurRow", kKindInteger, 0),
    SPECIAL("ScrollY", kKindInteger, 0),
    SPECIAL("FldWidth", kKindInteger, 0),
    SPECIAL("FldHeight", kKindInteger, 0),
    SPECIAL("CellStyle", kKindInteger, 0),
    SPECIAL("CellFont", kKindInteger, 0),
    SPECIAL("CellValign", kKindInteger, 0),
    SPECIAL("CellWrap", kKindInteger, 0),
    SPECIAL("CellEd", kKindInteger, 0),
    SPECIAL("CellX", kKindInteger, 0),
    SPECIAL("CellY", kKindInteger, 0),
    EXT_INT("HdrFont", GridExt, HdrFont, 0),
    EXT_INT("HdrStyle", GridExt, HdrStyle, 0),
    EXT_INT("VAlign", GridExt, VAlign, 0),
    EXT_INT("Wrap", GridExt, Wrap, 0),
    EXT_INT("ed", GridExt, ed, 0),
    EXT_INT("ShowScroll", GridExt, ShowScroll, 0),
    EXT_INT("HdrHeight", GridExt, HdrHeight, FU),
    EXT_INT("RowHeight", GridExt, RowHeight, FU),
    EXT_INT("RowCount", GridExt, RowCount, 0),
    SPECIAL("MaxRows", kKindInteger, 0),
    EXT_COL("HdrCol", GridExt, HdrCol, 0),
    EXT_COL("HdrBG", GridExt, HdrBG, 0),
    EXT_COL("RowSelCol", GridExt, RowSelCol, 0),
    EXT_COL("ColSelCol", GridExt, ColSelCol, 0),
    EXT_COL("RowSepCol", GridExt, RowSepCol, 0),
    EXT_COL("ColSepCol", GridExt, ColSepCol, 0),
    EXT_COL("OddRowFG", GridExt, OddRowFG, 0),
    EXT_COL("OddRowBG", GridExt, OddRowBG, 0),
    EXT_COL("EvenRowFG", GridExt, EvenRowFG, 0),
    EXT_COL("EvenROWBG", GridExt, EvenROWBG, 0),
    EXT_COL("HdrBrdrCol", GridExt, HdrBrdrCol, 0),
    EXT_COL("HdrBrdrLtCol", GridExt, HdrBrdrLtCol, 0),
    SPECIAL("CellFG", kKindColour, 0),
    SPECIAL("CellBG", kKindColour, 0),
    EXT_PTR("SQL", GridExt, SQL, 0, FU),
    EXT_ARR("ColDelim", GridExt, ColDelim, 2, 0),
    VALUE_TEXT("ColNames", 255, FU),
    SPECIAL("ColWidths", kKindText, MO),
    HANDLER,
    END,
};
static const PropertyDef bridgeList[] = {
    H_SETTABLE, EXT_PTR("ProgId", BridgeExt, ProgId, 255, 0), HANDLER, END,
};
static const PropertyDef sliderList[] = {
    H_SETTABLE,
    EXT_INT("SliderDir", SliderExt, SliderDir, 0),
    EXT_INT("SliderType", SliderExt, SliderType, 0),
    EXT_INT("Snap", SliderExt, Snap, 0),
    EXT_REAL("Min", SliderExt, Min, 0),
    EXT_REAL("Max", SliderExt, Max, 0),
    END,
};
static const PropertyDef spinList[] = {
    H_SETTABLE,
    EXT_INT("SpinDir", SpinExt, SpinDir, 0),
    EXT_INT("SpinType", SpinExt, SpinType, 0),
    EXT_INT("SpinClicked", SpinExt, SpinClicked, 0),
    EXT_INT("Snap", SpinExt, Snap, 0),
    EXT_REAL("Min", SpinExt, Min, 0),
    EXT_REAL("Max", SpinExt, Max, 0),
    END,
};
static const PropertyDef imageList[] = {
    H_SETTABLE,
    EXT_INT("focussable", ImageExt, focussable, 0),
    EXT_INT("Cache", ImageExt, Cache, 0),
    EXT_INT("DestW", ImageExt, DestW, 0),
    EXT_INT("DestH", ImageExt, DestH, 0),
    EXT_INT("ScaleOnLoad", ImageExt, ScaleOnLoad, 0),
    EXT_INT("ROFF", ImageExt, ROFF, 0),
    EXT_INT("GOFF", ImageExt, GOFF, 0),
    EXT_INT("BOFF", ImageExt, BOFF, 0),
    EXT_INT("RSCALE", ImageExt, RSCALE, 0),
    EXT_INT("GSCALE", ImageExt, GSCALE, 0),
    EXT_INT("BSCALE", ImageExt, BSCALE, 0),
    EXT_INT("HUE", ImageExt, HUE, 0),
    EXT_INT("SAT", ImageExt, SAT, 0),
    EXT_COL("TransCol", ImageExt, TransCol, FU),
    VALUE_TEXT("SRC", 255, FU),
    HANDLER,
    END,
};
static const PropertyDef hiddenList[] = {LUT_FIELDS, END};
static const PropertyDef scriptList[] = {VALUE_TEXT("Script", 255, FU), END};
static const PropertyDef labelList[] = {H_READONLY, LUT_FIELDS, END};
static const PropertyDef ruleList[] = {H_READONLY, CTL_INT("Thickness", subtype, 0), END};
static const PropertyDef polyList[] = {
    VALUE_TEXT("Coords", 255, FU),
    EXT_INT("Thickness", PolyExt, Thickness, 0),
    EXT_INT("Closed", PolyExt, Closed, 0),
    END,
};
static const PropertyDef passwordList[] = {H_READONLY, LUT_FIELDS, SELECTION, HANDLER, END};
static const PropertyDef dateList[] = {
    H_READONLY,
    LUT_FIELDS,
    EXT_INT("LoadDefault", DateExt, LoadDefault, 0),
    EXT_INT("DatX", DateExt, DatX, 0),
    EXT_INT("DatY", DateExt, DatY, 0),
    EXT_ARR("Format", DateExt, Format, 50, 0),
    HANDLER,
    END,
};
static const PropertyDef lookupList[] = {
    H_READONLY,
    EXT_INT("SaveSearch", LookupExt, SaveSearch, RO),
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
    END,
};
static const PropertyDef signatureList[] = {
    H_READONLY, EXT_INT("SignX", SignatureExt, SignX, 0), EXT_INT("SignY", SignatureExt, SignY, 0), HANDLER, END,
};
static const PropertyDef readOnlyList[] = {H_READONLY, LUT_FIELDS, SELECTION, HANDLER, END};
static const PropertyDef multilineList[] = {
    H_SETTABLE,
    LUT_FIELDS,
    SELECTION,
    EXT_INT("Wrap", MultilineExt, Wrap, FU),
    EXT_INT("ShowScroll", MultilineExt, ShowScroll, 0),
    EXT_INT("MaxLines", MultilineExt, MaxLines, RO | FU),
    HANDLER,
    END,
};
static const PropertyDef queryList[] = {H_READONLY, CTL_PTR("SQL", Handler, 0, 0), END};
static const PropertyDef messageList[] = {H_READONLY, CTL_PTR("MESSAGE", Handler, 0, 0), END};
static const PropertyDef cancelList[] = {H_READONLY, BEVEL, END};
static const PropertyDef calcList[] = {
    H_READONLY,
    LUT_FIELDS,
    EXT_INT("CalX", CalcExt, CalX, 0),
    EXT_INT("CalY", CalcExt, CalY, 0),
    EXT_ARR("Format", CalcExt, Format, 50, FU),
    HANDLER,
    END,
};
static const PropertyDef frameList[] = {
    H_SETTABLE, EXT_PTR("OBJECTS", FrameExt, OBJECTS, 0, 0), EXT_INT("MODAL", FrameExt, MODAL, FU), END,
};
static const PropertyDef emptyList[] = {END};

// ORDER TAG CODE
static const PropertyDef* const classLists[kTagCount] = {
    emptyList,     checkList,    textList,     listList,     radioList,     linkList,
    buttonList,    submitList,   gridList,     bridgeList,   sliderList,    spinList,
    imageList,     hiddenList,   scriptList,   labelList,    ruleList,      polyList,
    passwordList,  dateList,     lookupList,   signatureList, readOnlyList, multilineList,
    queryList,     messageList,  cancelList,   calcList,     frameList,     emptyList,
    emptyList,
};

const PropertyDef* CommonProperties() { return commonList; }

const PropertyDef* ClassProperties(int classIndex)
{
    if (classIndex < 0 || classIndex >= kTagCount) return emptyList;
    return classLists[classIndex];
}

static inline unsigned char Fold(unsigned char c) { return (c >= 'A' && c <= 'Z') ? (unsigned char)(c + 32) : c; }

static inline int SameName(const char* a, const char* b)
{
    for (;; a++, b++) {
        unsigned char x = Fold((unsigned char)*a), y = Fold((unsigned char)*b);
        if (x != y) return 0;
        if (!x) return 1;
    }
}

// Bit of a name's first letter (letters fold together; everything else shares bit 31).
static inline uint32_t LetterBit(char c)
{
    unsigned char f = Fold((unsigned char)c);
    return (f >= 'a' && f <= 'z') ? 1u << (f - 'a') : 1u << 31;
}

// First letters present in a list, so that a name can skip a list that cannot hold it.
static uint32_t ListLetters(const PropertyDef* list)
{
    static const PropertyDef* cachedList[kTagCount + 1];
    static uint32_t cachedMask[kTagCount + 1];
    for (int i = 0; i <= kTagCount; i++) {
        if (cachedList[i] == list) return cachedMask[i];
        if (!cachedList[i]) {
            uint32_t mask = 0;
            for (int k = 0; k < kPropertyScanLimit && list[k].name; k++) mask |= LetterBit(list[k].name[0]);
            cachedList[i] = list;
            cachedMask[i] = mask;
            return mask;
        }
    }
    return ~0u;
}

static const PropertyDef* FindInList(const PropertyDef* list, const char* name, int kindMask)
{
    if (!(ListLetters(list) & LetterBit(name[0]))) return nullptr;
    for (int i = 0; i < kPropertyScanLimit && list[i].name; i++)
        if ((list[i].kind & kindMask) && SameName(list[i].name, name)) return &list[i];
    return nullptr;
}

const PropertyDef* FindProperty(int classIndex, const char* name, int kindMask)
{
    if (const PropertyDef* p = FindInList(commonList, name, kindMask)) return p;
    return FindInList(ClassProperties(classIndex), name, kindMask);
}

// Address of the entry's field, or null when the control lacks the extension record.
static void* FieldOf(Control* c, const PropertyDef* p)
{
    char* base = p->place == kInExtension ? (char*)c->ext : (char*)c;
    return base ? base + p->offset : nullptr;
}

// Stores text through the entry; decode applies the markup %-escapes.
static int StoreText(AppContext* ctx, Control* c, const PropertyDef* p, const char* text, int decode)
{
    if (p->store == kStoreValue) {
        if (p->capacity < 0) {
            StoreValue(ctx, c, text, decode);
        } else {
            int limit = std::min<int>(p->capacity, c->valueCapacity) - 1;
            DecodeAttributeText(c->Value, limit, text, decode);
        }
        return 1;
    }
    void* field = FieldOf(c, p);
    if (!field) return 0;
    if (p->store == kStoreTextArray) {
        StoreFixedText((char*)field, p->capacity, text, decode);
    } else if (p->store == kStoreTextPointer) {
        char** slot = (char**)field;
        if (p->capacity > 0) {
            if (!*slot) *slot = (char*)PageTrackedBlock(ctx, (size_t)p->capacity);
            StoreFixedText(*slot, p->capacity, text, decode);
        } else {
            StoreGrowableText(ctx, slot, kGrowableNominal, text, decode);
        }
    } else {
        return 0;
    }
    return 1;
}

static int StoreNumber(Control* c, const PropertyDef* p, double value)
{
    void* field = FieldOf(c, p);
    if (!field) return 0;
    if (p->store == kStoreInt32) {
        double clamped = std::isnan(value) ? 0.0 : std::clamp(value, -2147483648.0, 2147483647.0);
        *(int32_t*)field = (int32_t)clamped;
    } else if (p->store == kStoreReal) {
        *(double*)field = value;
    } else {
        return 0;
    }
    return 1;
}

int StoreMarkupProperty(AppContext* ctx, Control* c, const PropertyDef* p, const char* raw)
{
    if (p->marks & kMarkSpecial) return 0;
    switch (p->store) {
    case kStoreInt32: {
        void* field = FieldOf(c, p);
        if (!field) return 0;
        *(int32_t*)field = (int32_t)ReadAttributeInteger(raw);
        return 1;
    }
    case kStoreReal: return StoreNumber(c, p, ReadAttributeReal(raw));
    case kStoreNone: return 0;
    default: return StoreText(ctx, c, p, raw, 1);
    }
}

// Entry for script access: found, reachable from scripts, of the asked kinds.
static const PropertyDef* ScriptEntry(Control* c, const char* name, int kindMask, int* result)
{
    const PropertyDef* p = FindProperty(ClassIndexOf(c), name, kindMask);
    if (!p || (p->marks & kMarkMarkupOnly)) {
        *result = kPropertyNotFound;
        return nullptr;
    }
    if (p->marks & kMarkSpecial) {
        *result = kPropertySpecial;
        return nullptr;
    }
    *result = kPropertyDone;
    return p;
}

int GetPropertyNumber(AppContext* ctx, Control* c, const char* name, double* value, int* kind)
{
    int result;
    const PropertyDef* p = ScriptEntry(c, name, kKindNumeric, &result);
    if (!p) return result;
    void* field = FieldOf(c, p);
    if (!field) return kPropertyNotFound;
    *value = p->store == kStoreReal ? *(double*)field : (double)*(int32_t*)field;
    if (kind) *kind = p->kind;
    return kPropertyDone;
}

int SetPropertyNumber(AppContext* ctx, Control* c, const char* name, double value, int* followUp)
{
    int result;
    const PropertyDef* p = ScriptEntry(c, name, kKindNumeric, &result);
    if (!p) return result;
    if (p->marks & kMarkReadOnly) return kPropertyReadOnly;
    if (!StoreNumber(c, p, value)) return kPropertyNotFound;
    if (followUp) *followUp = (p->marks & kMarkFollowUp) != 0;
    return kPropertyDone;
}

int GetPropertyText(AppContext* ctx, Control* c, const char* name, char* text, int capacity)
{
    int result;
    const PropertyDef* p = ScriptEntry(c, name, kKindText, &result);
    if (!p) return result;
    const char* source = "";
    if (p->store == kStoreValue) {
        source = c->Value;
    } else if (void* field = FieldOf(c, p)) {
        if (p->store == kStoreTextArray)
            source = (const char*)field;
        else if (*(char**)field)
            source = *(char**)field;
    }
    CopyText(text, capacity, source);
    return kPropertyDone;
}

int SetPropertyText(AppContext* ctx, Control* c, const char* name, const char* text, int* followUp)
{
    int result;
    const PropertyDef* p = ScriptEntry(c, name, kKindText, &result);
    if (!p) return result;
    if (p->marks & kMarkReadOnly) return kPropertyReadOnly;
    if (!StoreText(ctx, c, p, text, 0)) return kPropertyNotFound;
    if (followUp) *followUp = (p->marks & kMarkFollowUp) != 0;
    return kPropertyDone;
}
