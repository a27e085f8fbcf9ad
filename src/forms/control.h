// Control records of a page: the common record, the per-type extension records, the tag table
// and the operations every later piece (painting, input, scripts) uses on a single control.
#pragma once
#include <cstddef>
#include <cstdint>

#include "forms/control_class.h"

struct AppContext;

// Control types (the low 8 bits of Control::type).
enum ControlType : int32_t {
    kTypeCheck = 1,
    kTypeText = 2,  // the whole text-field family; see TextSubtype
    kTypeList = 3,
    kTypeRadio = 4,
    kTypeLink = 5,
    kTypeButton = 6,
    kTypeSubmit = 7,  // SUBMIT (subtype 0) and CANCEL (subtype 9)
    kTypeGrid = 8,    // editable grid (EGRID)
    kTypeBridge = 9,  // object-bridge control (LDO)
    kTypeSlider = 10,
    kTypeSpin = 11,
    kTypeImage = 12,
    kTypeScript = 14,  // LBASIC
    kTypeLabel = 15,
    kTypeRule = 16,  // HR
    kTypePoly = 17,
    kTypeFrame = 28,
    kTypeFontTag = 29,  // F: text attributes for the following text
    kTypeTitle = 30,
};

// Subtypes of kTypeText (the text-field family).
enum TextSubtype : int32_t {
    kFieldPlain = 0,
    kFieldPassword = 1,
    kFieldDate = 2,
    kFieldLookup = 3,  // LUT
    kFieldSignature = 4,
    kFieldReadOnly = 5,
    kFieldMultiline = 6,
    kFieldQuery = 7,  // GRID
    kFieldMessage = 8,  // POPUP
    kFieldCalc = 10,
    kFieldHidden = 16,
};
constexpr int32_t kSubmitSubtype = 0;
constexpr int32_t kCancelSubtype = 9;

// Tag codes, which are also the class indexes of the property lists.
enum TagCode : int32_t {
    kTagNone = 0,
    kTagCheck = 1, kTagText = 2, kTagList = 3, kTagRadio = 4, kTagLink = 5, kTagButton = 6,
    kTagSubmit = 7, kTagGrid = 8, kTagBridge = 9, kTagSlider = 10, kTagSpin = 11, kTagImage = 12,
    kTagHidden = 13, kTagScript = 14, kTagLabel = 15, kTagRule = 16, kTagPoly = 17,
    kTagPassword = 18, kTagDate = 19, kTagLookup = 20, kTagSignature = 21, kTagReadOnly = 22,
    kTagMultiline = 23, kTagQuery = 24, kTagMessage = 25, kTagCancel = 26, kTagCalc = 27,
    kTagFrame = 28, kTagFont = 29, kTagTitle = 30,
    kTagCount = 31,
};

constexpr int kNameCapacity = 60;       // Name buffer; markup fills at most 49 bytes
constexpr int kLutFieldCapacity = 55;   // LutBind, LutSrcField and the LUT texts
constexpr int kDefaultMaxLength = 255;
constexpr int kLinkUrlCapacity = 1029;
constexpr int kMaxGridColumns = 255;
constexpr int kDefaultGridRows = 50;
constexpr int kMaxCapacitySetting = 32767;  // largest MAXROWS / MAXLINES accepted

struct Control {
    AppContext* context;
    const ControlClass* cls;  // the class, fixed at creation
    int32_t type;  // ControlType; only the low 8 bits count
    int32_t X, Y, W, H;
    int32_t Scrollable;  // 1: moves with the page scroll
    int32_t FG, BG, Brdr;
    int32_t SelFG, SelBG, SelBrdr;
    int32_t Style;
    int32_t Font;
    int32_t Hidden, Disabled;
    char Name[kNameCapacity];
    int32_t Validate;
    char* Handler;  // handler clauses; URL of SUBMIT/CANCEL, SQL of GRID, MESSAGE of POPUP
    char* Value;    // valueCapacity bytes
    int32_t valueCapacity;
    int32_t subtype;  // text subtype; 0/9 SUBMIT/CANCEL; Checked of CHECK/RADIO; Thickness of HR
    int32_t MaxLength;
    int32_t textLength;  // characters; for LIST the pixel width of the widest label
    int32_t caretColumn;
    int32_t scrollColumn;  // first visible character; press state of BUTTON and SUBMIT
    int32_t StartSel, EndSel;
    int32_t selAnchor;
    char LutBind[kLutFieldCapacity];
    char LutSrcField[kLutFieldCapacity];
    char* Tag;
    void* ext;  // extension record of the type; the Label text of CHECK and RADIO
    Control* next;
};

// Extension records, created zero-filled with the control.

struct ScriptExt {  // LBASIC
    char fileName[60];  // "Embedded" or "!" + the script file name
};

struct BridgeExt {  // LDO
    char* ProgId;
    void* object;  // bridge object, null until created
};

struct SliderExt {
    int32_t SliderDir, SliderType, Snap;
    double value, Max, Min;
};

struct SpinExt {
    int32_t SpinDir, SpinType, SpinClicked, Snap;
    double value, Max, Min;
};

struct ImageExt {
    int32_t focussable, transparent, TransCol, Cache, ScaleOnLoad, DestW, DestH;
    int32_t ROFF, GOFF, BOFF, RSCALE, GSCALE, BSCALE, HUE, SAT;
    void* image;   // decoded image, loaded when painted
    void* scaled;  // its scaled copy
};

struct LinkExt {
    char URL[kLinkUrlCapacity];
};

struct ButtonExt {  // BUTTON, SUBMIT, CANCEL
    int32_t BtnLtCol, BtnDkCol;
};

struct ListExt {
    char** itemValues;
    char** itemLabels;
    int32_t ItemCount;
    int32_t rowsShown;  // rows the drop-down shows
    int32_t PopHeight;
    int32_t SelIDX;
    int32_t firstRow;  // first row shown in the drop-down
    int32_t ShowScroll;
    int32_t PopSelBG, PopSelFG;
    int32_t itemCapacity;  // room of the two arrays
    struct ListTextChunk* texts;      // chunks holding the texts of items added by scripts
    struct ListTextChunk* textsCurrent;  // the chunk being filled
};

constexpr int kGridAttrWords = 7;  // Style, Font, FG, BG, VAlign, Wrap, Ed

// One row of an editable grid. Its cells are kept apart (each NUL-terminated, back to back), so a
// cell text may hold the column delimiter. Row slots at or beyond RowCount keep their blocks for
// the rows added later.
struct GridRow {
    char* cells;        // cellCount texts, each ending in a NUL; null until the slot is first used
    int32_t length;     // bytes of cells in use, NULs included
    int32_t capacity;   // bytes allocated for cells
    int32_t cellCount;
    int32_t height;     // pixels
    int32_t attrs[kGridAttrWords];  // the row's attribute record
    int32_t* overrides;        // per column: a set mark and the cell's own record (8 words)
    int32_t overrideColumns;   // columns the overrides block holds
};

struct GridExt {  // EGRID
    int32_t* colWidths;    // kMaxGridColumns entries
    GridRow* rows;         // MaxRows entries
    int32_t* colAttrs;     // kGridAttrWords per column, kMaxGridColumns columns
    char* SQL;
    char ColDelim[10];
    int32_t VAlign, ed, Wrap;
    int32_t RowHeight, RowCount;
    int32_t CurCol, SelRow, SelCol, ScrollX;
    int32_t ShowScroll;
    int32_t HdrStyle, HdrFont, HdrHeight;
    int32_t HdrBG, HdrCol, HdrBrdrCol, HdrBrdrLtCol;
    int32_t RowSelCol, ColSelCol, RowSepCol, ColSepCol;
    int32_t OddRowBG, OddRowFG, EvenROWBG, EvenRowFG;
    int32_t columnCount;
    int32_t MaxRows;
    int32_t topRow;      // first row shown
    int32_t currentRow;  // current row, counted from topRow
    int32_t vThumbTop, vThumbLength, hThumbLeft, hThumbLength;  // bars as last painted
    int32_t vDragAnchor, hDragAnchor;  // thumb start at the press that began a drag; -1 none
};

// Text fields with an edit buffer (TEXT, PASSWORD, READONLY) and MULTILINE start with the same
// two members, so the editing code reaches the buffer the same way for all of them.
struct EditExt {
    uint16_t* editBuffer;  // editCapacity 16-bit codes
    int32_t editCapacity;
};

struct DateExt {
    int32_t LoadDefault;
    char Format[60];
    int32_t DatX, DatY;
};

struct LookupExt {  // LUT
    char ShowField[kLutFieldCapacity];
    char IDField[kLutFieldCapacity];
    char TableName[kLutFieldCapacity];
    char Label[kLutFieldCapacity];
    char IDXName[kLutFieldCapacity];
    char LutSearchStr[kLutFieldCapacity];
    int32_t SaveSearch, LutX, LutY, LutW, LutH, ShowScroll, MaxRows, ShowButtons;
};

struct SignatureExt {
    int32_t SignX, SignY;
};

struct MultilineExt {
    uint16_t* editBuffer;  // same layout as EditExt
    int32_t editCapacity;
    int32_t* lineStarts;   // MaxLines + 10 entries
    int32_t MaxLines, Wrap, ShowScroll;
    int32_t cursorLine, topLine, lineCount;  // cursor line state of the editor
    int32_t pixelOffset, widestLine;         // horizontal scroll of the text, widest line in pixels
    int32_t vThumbTop, vThumbLength, hThumbLeft, hThumbLength;  // own bars as last painted
};

struct CalcExt {
    char Format[60];
    double value;
    int32_t CalX, CalY;
};

struct PolyExt {
    int32_t pointCount;
    int16_t* xs;
    int16_t* ys;
    int32_t Thickness, Closed;
};

struct FrameExt {
    char* OBJECTS;
    int32_t MODAL;
};

// Capability bits of the control classes.
enum ControlCapability : int32_t {
    kCapClick = 0x01,
    kCapChange = 0x02,
    kCapBlur = 0x40,
    kCapFocus = 0x80,
    kCapField = 0x2000,
};

// Tag code (= class index) and capability bits of the control's class.
inline int ClassIndexOf(const Control* c) { return ClassOf(c).tagCode; }
inline int CapabilitiesOf(const Control* c) { return ClassOf(c).capabilities; }

inline int IsTextFamily(const Control* c) { return HasClassFlag(c, kClassTextFamily); }
// Room of an edit buffer (16-bit codes) for a MaxLength.
inline int EditCapacityFor(int maxLength) { return maxLength + 10; }
// TEXT, PASSWORD, READONLY and MULTILINE keep an edit buffer.
int HasEditBuffer(const Control* c);
EditExt* EditBufferOf(const Control* c);

// Creates a control at the end of the page's list with the given colours and runs the per-type
// initialisation. Returns the control, or null when the page can take no more memory.
Control* CreateControl(AppContext* ctx, int type, int subtype, int x, int y, int fg, int bg, int brdr,
                       int selFg, int selBg, int selBrdr);
// The same with the colours of the tag's style class.
Control* CreateControlForTag(AppContext* ctx, int tagCode, int x, int y);
// Per-type completion after the tag's attributes.
void FinishControl(AppContext* ctx, Control* c);

// Coordinates and sizes come from markup as any 32-bit number: sums saturate instead of wrapping.
inline int32_t SaturatedAdd(int64_t a, int64_t b)
{
    int64_t sum = a + b;
    return sum > INT32_MAX ? INT32_MAX : sum < INT32_MIN ? INT32_MIN : (int32_t)sum;
}

// Page memory, released with the page and counted against the page's budget. PageAlloc carves
// zero-filled records from shared page chunks (never to be freed or resized one by one);
// PageTrackedBlock gives a block of its own that lRealloc may resize (Value and text slots).
void* PageAlloc(AppContext* ctx, size_t size);
void* PageTrackedBlock(AppContext* ctx, size_t size);
void* PageRealloc(AppContext* ctx, void* block, size_t oldSize, size_t size);

// Text slot helpers shared by the property layer and markup.
// Copies text into a fixed buffer, at most capacity - 1 bytes; with decode, %-escapes are decoded.
int StoreFixedText(char* destination, int capacity, const char* text, int decode);
// Sets a growable text slot: it grows to the text length + 10 when longer than nominal. Slots are
// created only here (with at least nominal + 10 bytes), so a shorter text always fits.
void StoreGrowableText(AppContext* ctx, char** slot, int nominal, const char* text, int decode);
// Resizes the Value buffer for a new MaxLength (and the edit buffer), cutting the value.
void SetMaxLength(AppContext* ctx, Control* c, int maxLength);
// Copies text into Value (at most MaxLength bytes) and refreshes the edit buffer.
void StoreValue(AppContext* ctx, Control* c, const char* text, int decode);
// Refreshes the 16-bit edit buffer and textLength from Value.
void RefreshEditBuffer(AppContext* ctx, Control* c);
// Writes the edit buffer back into Value (at most MaxLength + 3 bytes).
void EditBufferToValue(AppContext* ctx, Control* c);

// Structured values carried by attributes.
void SetListItems(AppContext* ctx, Control* c, const char* items);
// Items of a LIST added and removed by scripts: appended in amortised constant time (the texts go
// into chunks of the list that removing every item makes free again). Return 1, 0 when the page
// can take no more memory or the index lies outside the list.
int AddListItem(AppContext* ctx, Control* c, const char* value, const char* label);
int RemoveListItem(AppContext* ctx, Control* c, int index);
void RemoveAllListItems(AppContext* ctx, Control* c);
void SetPolyCoords(AppContext* ctx, Control* c);       // parses Value
void SetGridColumnNames(AppContext* ctx, Control* c);  // parses Value
void SetGridColumnWidths(AppContext* ctx, Control* c, const char* widths);
void SetGridMaxRows(AppContext* ctx, Control* c, int maxRows);
void SetMultilineMaxLines(AppContext* ctx, Control* c, int maxLines);
void NormaliseCalcFormat(char* format, int capacity);

// Look-ups over the page.
Control* FindControl(AppContext* ctx, const char* name);           // first of that name, or null
Control* FindNthControl(AppContext* ctx, const char* name, int n); // n from 0; negative counts as 0

// Value as text: what a submission sends and scripts read. Never null.
const char* ControlValueText(AppContext* ctx, Control* c);
// Sets the value from text by the rules of the control's type.
void SetControlValueText(AppContext* ctx, Control* c, const char* text);
// Sets the value from a query text's pair (SetFormData): 1 taken, 0 the next control of the name
// is tried.
int SetControlFormValue(AppContext* ctx, Control* c, const char* text);
// The plain form of the above: the text into Value, the caret of a text field to the start.
void StoreFormValue(AppContext* ctx, Control* c, const char* text);
// What a submission sends for the control, null for nothing.
const char* ControlSubmittedValue(AppContext* ctx, Control* c);
// The submitted value of the classes that send their value text.
const char* SubmittedValueText(AppContext* ctx, Control* c);
// 1 when start and end are selection bounds the text can hold: each from -1 (none) to textLength,
// and a selection never ending before it starts.
int SelectionFits(const Control* c, int64_t start, int64_t end);
// Drops a selection (and its anchor) that no longer lies within the text.
void KeepSelectionInText(Control* c);
// A hidden field or a control with Hidden 1: never painted, never focused.
int IsHiddenControl(const Control* c);

// Screen position: page position minus the scroll offsets for scrollable controls.
void ControlScreenPosition(AppContext* ctx, const Control* c, int* x, int* y);
// 1 when the screen point lies on the control's rectangle, edges included.
int ControlContains(AppContext* ctx, const Control* c, int x, int y);

// Focus test: 0 cannot take the focus, 1 can, 2 a LABEL (shown, never focused by a build).
int FocusTest(AppContext* ctx, const Control* c);
// 1 when name followed by a comma occurs in list at its start or after a comma (ignoring case);
// the end of the list counts as a comma.
int NameInObjectList(const char* list, const char* name);
// Passes the frame's Hidden, Disabled and Scrollable to its members and moves them by dx, dy.
void ApplyFrameMembership(AppContext* ctx, Control* frame, int dx, int dy);
