// Property tables of the control classes and the generic get and set through them.
#include "forms/properties.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <vector>

#include "forms/control.h"
#include "forms/controls/class_support.h"
#include "forms/markup.h"
#include "base/allocator.h"
#include "base/text_utils.h"

// Maps property names to the storage of a Control through tables of PropertyDef, so that markup
// and scripts share the same storing code. FindProperty searches this common list and then the
// list of the control's class; the entry found tells FieldOf where the field lies and StoreText or
// StoreNumber how to write it. Script calls pass through ScriptEntry, which turns missing,
// markup-only and special entries into result codes, while StoreMarkupProperty takes an entry the
// caller already has.
static const PropertyDef commonList[] = {
    CTL_ARR("Name", Name, 50, kMO),
    SPECIAL("MaxLength", kKindInteger, kMO),
    VALUE_TEXT("Value", -1, kMO | kFU),
    CTL_INT("X", X, kFU),
    CTL_INT("Y", Y, kFU),
    CTL_INT("W", W, 0),
    CTL_INT("Scrollable", Scrollable, kFU),
    CTL_INT("Hidden", Hidden, kFU),
    CTL_INT("Disabled", Disabled, kFU),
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
    PROPERTIES_END,
};

static const PropertyDef emptyList[] = {PROPERTIES_END};

const PropertyDef* CommonProperties() { return commonList; }

// Never returns null: a class without a table gets the list holding only the end mark, so callers
// can scan the result directly.
const PropertyDef* ClassProperties(int classIndex)
{
    const PropertyDef* list = ClassOfTag(classIndex).properties;
    return list ? list : emptyList;
}

// Folds ASCII letters only, so name matching does not depend on the locale.
static inline unsigned char Fold(unsigned char c) { return (c >= 'A' && c <= 'Z') ? (unsigned char)(c + 32) : c; }

static inline int SameName(const char* a, const char* b)
{
    for (;; a++, b++) {
        unsigned char x = Fold((unsigned char)*a), y = Fold((unsigned char)*b);
        // A name that is only the start of the other fails here, as its closing null differs from
        // the other's next letter.
        if (x != y) return 0;
        if (!x) return 1;
    }
}

// Bit of a name's first letter (letters fold together; everything else shares bit 31).
static inline uint32_t LetterBit(char c)
{
    unsigned char f = Fold((unsigned char)c);
    // 'N' and 'n' both give bit 13. Letters use bits 0 to 25, so they never meet bit 31.
    return (f >= 'a' && f <= 'z') ? 1u << (f - 'a') : 1u << 31;
}

static uint32_t LettersOf(const PropertyDef* list)
{
    uint32_t mask = 0;
    // Stops at the same limit and end mark as FindInList; if it stopped sooner, the mask could
    // hide names the search would find.
    for (int k = 0; k < kPropertyScanLimit && list[k].name; k++) mask |= LetterBit(list[k].name[0]);
    return mask;
}

// First letters present in the common list and in each class's list, so that a name can skip a
// list that cannot hold it. Built once from the constant tables and never changed after.
struct ListLetterMasks {
    uint32_t common = 0;
    std::vector<uint32_t> byClass;
};

static const ListLetterMasks& LetterMasks()
{
    // Built on the first call, after which every lookup uses the same masks.
    static const ListLetterMasks masks = [] {
        ListLetterMasks m;
        m.common = LettersOf(commonList);
        for (int i = 0; i < ControlClassCount(); i++) m.byClass.push_back(LettersOf(ClassProperties(i)));
        return m;
    }();
    return masks;
}

static const PropertyDef* FindInList(const PropertyDef* list, uint32_t letters, const char* name, int kindMask)
{
    // A clear bit proves that the name is not in the list; a set bit only means that the list has
    // to be searched.
    if (!(letters & LetterBit(name[0]))) return nullptr;
    // An entry of another kind is passed over, so one name can stand for a number in one entry and
    // a text in another.
    for (int i = 0; i < kPropertyScanLimit && list[i].name; i++)
        if ((list[i].kind & kindMask) && SameName(list[i].name, name)) return &list[i];
    return nullptr;
}

const PropertyDef* FindProperty(int classIndex, const char* name, int kindMask)
{
    const ListLetterMasks& masks = LetterMasks();
    // The common list comes first, so its entry hides a class entry of the same name when both
    // match kindMask.
    if (const PropertyDef* p = FindInList(commonList, masks.common, name, kindMask)) return p;
    bool known = classIndex >= 0 && classIndex < (int)masks.byClass.size();
    // An index outside the masks gets all bits set, so the filter skips nothing and the list
    // itself decides.
    return FindInList(ClassProperties(classIndex), known ? masks.byClass[(size_t)classIndex] : ~0u, name, kindMask);
}

// X, Y, W and H of a control are kept within plus or minus kGeometryLimit, however large the number
// a page or a script gives: painting adds sizes to positions, and the sums must not overflow.
static int IsGeometry(const PropertyDef* p)
{
    // The place has to be checked as well, since offsets into the extension record count from
    // another base and could equal that of X.
    return p->place == kInControl && p->store == kStoreInt32 &&
           (p->offset == offsetof(Control, X) || p->offset == offsetof(Control, Y) ||
            p->offset == offsetof(Control, W) || p->offset == offsetof(Control, H));
}

static int32_t ClampGeometry(int64_t value)
{
    return (int32_t)std::clamp<int64_t>(value, -kGeometryLimit, kGeometryLimit);
}

// Address of the entry's field, or null when the control lacks the extension record.
static void* FieldOf(Control* c, const PropertyDef* p)
{
    // An entry in the extension record depends on c->ext, which may be null; callers must test the
    // result before using it.
    char* base = p->place == kInExtension ? (char*)c->ext : (char*)c;
    return base ? base + p->offset : nullptr;
}

// Stores text through the entry; decode applies the markup %-escapes.
static int StoreText(AppContext* ctx, Control* c, const PropertyDef* p, const char* text, int decode)
{
    if (p->store == kStoreValue) {
        // A negative capacity, as the common Value entry has, leaves the size to StoreValue.
        // Otherwise the text goes into the existing buffer.
        if (p->capacity < 0) {
            StoreValue(ctx, c, text, decode);
        } else {
            // The smaller capacity less one leaves room for the closing null: capacity 50 with
            // valueCapacity 20 gives a limit of 19.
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
        // A positive capacity means a block of that fixed size, allocated at the first store and
        // reused afterwards; otherwise the text is stored as growable.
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
        // NaN becomes 0 and large values stop at the ends of the range, so 3e9 gives 2147483647;
        // converting either one directly would be undefined. Geometry is then held to its own
        // narrower limit.
        double clamped = std::isnan(value) ? 0.0 : std::clamp(value, -2147483648.0, 2147483647.0);
        *(int32_t*)field = IsGeometry(p) ? ClampGeometry((int64_t)clamped) : (int32_t)clamped;
    } else if (p->store == kStoreReal) {
        *(double*)field = value;
    } else {
        return 0;
    }
    return 1;
}

// Returns 0 also for a missing extension record and for an entry that is not an int32, so 0 alone
// does not prove a stored zero.
int StoredInteger(Control* c, const PropertyDef* p)
{
    void* field = p->store == kStoreInt32 ? FieldOf(c, p) : nullptr;
    return field ? *(int32_t*)field : 0;
}

int StoreMarkupProperty(AppContext* ctx, Control* c, const PropertyDef* p, const char* raw)
{
    // Special entries are left to the caller, which learns from the 0 that nothing was stored.
    if (p->marks & kMarkSpecial) return 0;
    switch (p->store) {
    case kStoreInt32: {
        void* field = FieldOf(c, p);
        if (!field) return 0;
        // Read as 64 bits so that a large coordinate is clamped at full width before it is
        // narrowed.
        int64_t value = ReadAttributeInteger(raw);
        *(int32_t*)field = IsGeometry(p) ? ClampGeometry(value) : (int32_t)value;
        return 1;
    }
    case kStoreReal: return StoreNumber(c, p, ReadAttributeReal(raw));
    case kStoreNone: return 0;
    // Markup text has its %-escapes decoded; SetPropertyText passes 0 instead, so a script's '%'
    // is stored as written.
    default: return StoreText(ctx, c, p, raw, 1);
    }
}

// Entry for script access: found, reachable from scripts, of the asked kinds.
static const PropertyDef* ScriptEntry(Control* c, const char* name, int kindMask, int* result)
{
    const PropertyDef* p = FindProperty(ClassIndexOf(c), name, kindMask);
    // Tested before the special mark, so an entry with both marks counts as not found. A name that
    // exists only in another kind gives the same result.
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
    // The read below takes any store but kStoreReal as an int32, so a numeric entry that is not
    // special must use one of those two.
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
    // Written only after a successful store; on any other result the caller's variable keeps its
    // old value.
    if (followUp) *followUp = (p->marks & kMarkFollowUp) != 0;
    return kPropertyDone;
}

int GetPropertyText(AppContext* ctx, Control* c, const char* name, char* text, int capacity)
{
    int result;
    const PropertyDef* p = ScriptEntry(c, name, kKindText, &result);
    if (!p) return result;
    // Remains the answer when the extension record or the text pointer is null: the call still
    // succeeds with an empty text, whereas the numeric getter reports not found for a missing
    // record.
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

int StoredNumber(Control* c, const char* name, double* value)
{
    int result;
    const PropertyDef* p = ScriptEntry(c, name, kKindNumeric, &result);
    void* field = p ? FieldOf(c, p) : nullptr;
    // Every failure, whether an unknown name, a special entry or a missing record, ends here as 0
    // with *value untouched.
    if (!field) return 0;
    *value = p->store == kStoreReal ? *(double*)field : (double)*(int32_t*)field;
    return 1;
}
