// Property tables: per control class a list of named properties, plus one list common to all
// controls. Markup attributes and script property access both go through them.
#pragma once
#include <cstdint>

struct AppContext;
struct Control;

// Value kinds; numeric reads report 1, 2 or 2048 to the caller.
enum PropertyKind : uint16_t {
    kKindInteger = 1,
    kKindColour = 2,
    kKindText = 4,
    kKindReal = 2048,
    kKindNumeric = kKindInteger | kKindColour | kKindReal,
    kKindAny = kKindNumeric | kKindText,
};

enum PropertyMark : uint8_t {
    kMarkReadOnly = 0x01,    // scripts cannot set it (markup can)
    kMarkMarkupOnly = 0x02,  // scripts cannot reach it through the generic path
    kMarkSpecial = 0x04,     // handled by name instead of the generic store
    kMarkFollowUp = 0x08,    // after a change the caller relayouts or redraws
};

enum PropertyPlace : uint8_t { kInControl = 0, kInExtension = 1 };

enum PropertyStore : uint8_t {
    kStoreNone = 0,     // no storage (special properties)
    kStoreInt32,        // int32 field
    kStoreReal,         // double field
    kStoreTextArray,    // char array; capacity bytes including the NUL
    kStoreTextPointer,  // char* slot; fixed capacity when capacity > 0, else growable
    kStoreValue,        // the control's Value buffer; capacity -1: MaxLength bytes
};

struct PropertyDef {
    const char* name;  // at most 15 characters
    uint16_t kind;     // PropertyKind
    uint8_t marks;     // PropertyMark bits
    uint8_t place;     // PropertyPlace
    uint8_t store;     // PropertyStore
    uint16_t offset;   // of the field in the control or its extension record
    int16_t capacity;  // text capacity
};

constexpr int kPropertyScanLimit = 100;
constexpr int kGeometryLimit = 1000000;  // X, Y, W and H are kept within plus or minus this   // entries examined per list
constexpr int kGrowableNominal = 255;     // nominal capacity of growable text slots

// Null-terminated lists. ClassProperties gives an empty list for classes without one.
const PropertyDef* CommonProperties();
const PropertyDef* ClassProperties(int classIndex);

// First entry of that name (ignoring case) whose kind is in kindMask: common list, then class list.
const PropertyDef* FindProperty(int classIndex, const char* name, int kindMask);

// Stores a markup attribute value through the entry (integers and colours read like atol, reals
// like atof, texts %-decoded). Special entries are not stored. Returns 1 when stored.
int StoreMarkupProperty(AppContext* ctx, Control* c, const PropertyDef* p, const char* raw);

// The integer the entry's field holds now (0 for other kinds or a missing extension record).
int StoredInteger(Control* c, const PropertyDef* p);

// The number a script-reachable numeric property of that name holds now; 0 when the tables do not
// store one.
int StoredNumber(Control* c, const char* name, double* value);

// Script access results.
enum PropertyResult : int {
    kPropertyDone = 1,
    kPropertySpecial = 2,     // the caller serves this name itself
    kPropertyNotFound = -1,   // unknown, or not reachable from scripts
    kPropertyReadOnly = -2,
};
int GetPropertyNumber(AppContext* ctx, Control* c, const char* name, double* value, int* kind);
int SetPropertyNumber(AppContext* ctx, Control* c, const char* name, double value, int* followUp);
int GetPropertyText(AppContext* ctx, Control* c, const char* name, char* text, int capacity);
int SetPropertyText(AppContext* ctx, Control* c, const char* name, const char* text, int* followUp);
