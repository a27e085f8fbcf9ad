// Control classes: one descriptor per class holds everything the rest of the program needs to
// know about a kind of control (its tag, type, colours, properties, creation, value, input
// handlers, painter and caret). The rows live in src/forms/controls/, one file per class or
// family; src/forms/controls/class_table.cpp lists them by tag code.
#pragma once
#include <cstdint>

struct AppContext;
struct Control;
struct PropertyDef;
struct ScriptValue;

// What a class is, beside its handlers.
enum ControlClassFlag : uint32_t {
    kClassTextFamily = 0x0001,    // a text field of some subtype (type 2)
    kClassEditBuffer = 0x0002,    // keeps a 16-bit edit buffer (TEXT, PASSWORD, READONLY, MULTILINE)
    kClassHiddenField = 0x0004,   // HIDDEN: never painted, never focused
    kClassFontHeight = 0x0008,    // its height follows its font when painted
    kClassAlwaysPainted = 0x0010, // may reach beyond its rectangle: painted wherever it is
    kClassOpensPicker = 0x0020,   // Enter opens a picker instead of editing
    kClassFormField = 0x0040,     // types 1 to 11: validated before a submission, a space follows it
    kClassPressable = 0x0080,     // shows pressed while the pointer holds it (BUTTON, SUBMIT, CANCEL)
    kClassWideHit = 0x0100,       // hit rectangle 2 pixels wider than W (the button bevel)
    kClassKeyboardField = 0x0200, // the on-screen keyboard is told when it takes the focus
    kClassSpaceIsEnter = 0x0400,  // Space acts as Enter (CHECK, RADIO)
    kClassNoBlurRepaint = 0x0800, // not repainted when a press moves the focus away (IMAGE)
    kClassTakesKeys = 0x1000,     // keys go to the control before the navigation keys (text, grid)
    kClassArrowsLeave = 0x2000,   // Up and Down move the focus (one-line text fields)
    kClassSubmitButton = 0x4000,  // SUBMIT and CANCEL (F4 presses the first of the page)
};

// How a new control takes its colours from the style items.
enum ColourLayout : int8_t {
    kColoursNone = 0,   // all colours 0
    kColoursBlock = 1,  // FG, BG, SelBG, SelFG, Brdr from base on; SelBrdr its own item
    kColoursSlider = 2, // FG, BG, Brdr, SelBG, SelBrdr, SelFG from base on
    kColoursPoly = 3,   // FG and BG from the POLY items
};

// Whether a class can hold the focus.
enum FocusKind : int8_t {
    kFocusNever = 0,
    kFocusStop = 1,       // a focus stop
    kFocusClickOnly = 2,  // takes clicks, never a focus stop (LABEL)
};

// What a press on a control leaves to the dispatch.
enum PressOutcome : int {
    kPressGoOn = 0,     // the dispatch sends Enter to the control as for any press
    kPressHandled = 1,  // the control took the press; no Enter
    kPressDone = 2,     // the press ends here with the handler's result
};

// What a release of the pointer on the focused control asks for.
enum ReleaseOutcome : int {
    kReleaseNothing = 0,  // the control was not held
    kReleaseOutside = 1,  // let go outside: shown released, nothing pressed
    kReleaseEnter = 2,    // let go on it: the dispatch sends Enter
};

// Rows are written with designated initializers; a slot left out is null (or 0) and means the
// class has no such behaviour.
struct ControlClass {
    const char* tag = {};       // markup tag ("" for none)
    int32_t tagCode = {};       // TagCode; also the row in the class table
    int32_t type = {};          // ControlType written into Control::type
    int32_t subtype = {};       // initial subtype
    int8_t colourLayout = {};   // ColourLayout
    int16_t styleBase = {};     // first style item of the class
    int16_t selBorderItem = {}; // SelBrdr item of a kColoursBlock class
    int32_t capabilities = {};  // ControlCapability bits: the events the class raises
    uint32_t flags = {};        // ControlClassFlag bits
    int8_t focus = {};          // FocusKind
    int8_t pendingOnPress = {}; // pending result a press leaves (PendingResult), 0 none
    const PropertyDef* properties = {};  // null-terminated class list (after the common list)

    // Extension record and per-class defaults after the common fields are set.
    void (*create)(AppContext* ctx, Control* c, int fontHeight) = {};
    // Completion after the tag's attributes.
    void (*finish)(AppContext* ctx, Control* c) = {};
    // Side effects of a markup attribute after it was stored (name is the property's own name).
    void (*applied)(AppContext* ctx, Control* c, const char* name, const char* raw, int previous) = {};
    // Value as text (null: Value); value from text (null: stored into Value).
    const char* (*valueText)(AppContext* ctx, Control* c) = {};
    void (*setValueText)(AppContext* ctx, Control* c, const char* text) = {};
    // A value from a query text (SetFormData): 1 taken, 0 the next control of the name is tried
    // (null: stored into Value as a text).
    int (*formValue)(AppContext* ctx, Control* c, const char* text) = {};
    // What a submission sends for the control; null when it sends nothing (null handler: the
    // class never sends).
    const char* (*submittedValue)(AppContext* ctx, Control* c) = {};
    // A key for the focused control. *event starts as the event the key raises (click for Enter,
    // else change); the handler may change it, or set it to -1 to return its result as it is.
    // Results: 0 the control repainted itself, 1 the caller refreshes the form.
    int (*key)(AppContext* ctx, Control* c, int key, int synthetic, int* event) = {};
    // Space or Enter on the focused control, before its key handler: 1 when it acted (SUBMIT
    // submits, LINK follows, CANCEL clears), with the dispatch result in *result.
    int (*activate)(AppContext* ctx, Control* c, int* result) = {};
    // A press on the control (already focused); *result is the dispatch result so far.
    int (*press)(AppContext* ctx, Control* c, int x, int y, int* result) = {};  // PressOutcome
    int (*drag)(AppContext* ctx, Control* c, int x, int y) = {};               // dispatch result
    int (*release)(AppContext* ctx, Control* c, int x, int y) = {};            // ReleaseOutcome
    int (*doublePress)(AppContext* ctx, Control* c, int x, int y) = {};        // dispatch result
    // Brings what the control shows up to date before it is painted (a LIST's Value from its
    // selection, a CALC's Value from its number, a button's width from its caption).
    void (*settle)(AppContext* ctx, Control* c) = {};
    // Sizes a hidden control from its content when the page is painted (an IMAGE whose W or H
    // is 0 learns them from its file; shown, its painter does that).
    void (*measure)(AppContext* ctx, Control* c) = {};
    // The size the control covers on the page when it is not W by H (an IMAGE drawn scaled).
    void (*coveredSize)(const Control* c, int* w, int* h) = {};
    // Draws the control at screen position x, y; reads the control, never writes it.
    void (*paint)(AppContext* ctx, Control* c, int x, int y, int focused) = {};
    // Puts the caret rectangle on the focused control at screen position x, y (the control's font
    // is selected).
    void (*placeCaret)(AppContext* ctx, Control* c, int x, int y) = {};
    // Opens the class's own picker (calendar, calculator, lookup list); null until it exists, and
    // then the dispatch's picker hook serves the class.
    int (*openPicker)(AppContext* ctx, Control* c) = {};
    // Focus test beyond the FocusKind (IMAGE: only with a handler); null: the FocusKind holds.
    int (*canFocus)(const Control* c) = {};
    // A script method of the class (#Name.Method(...)) beyond those every control has (setfocus,
    // show, hide, paint); the handler reads its arguments from the statement being run
    // (forms/form_objects.h). name is the method as written, a trailing "$" kept; a statement
    // "#Name$(r, c) = s$" arrives as "$" and "#Name(r, c) = n" as "". Returns 1 done, 0 failed (the
    // script error is set), -1 no such method ("Method not Found.").
    int (*method)(AppContext* ctx, Control* c, const char* name) = {};
    // Script properties the property tables leave to the class (#Name.Prop, #Name.Prop$): names
    // whose entry is special, or that no table knows (an object bridge's own properties). name is
    // the property without "$"; it is "" for "#Name$(...)" without a property. The handler may read
    // "(args)" after the name (forms/form_objects.h shows how). A read stores into out (text when
    // wantText). A write receives the value (a number, or a text when the reference ends in "$");
    // it is also called after the tables stored a follow-up property, with previous pointing at
    // the number the property held before, so the class can relayout (previous is null when the
    // class is to store the value itself). Return 1 done, 0 failed (the script error is set), -1
    // not a property of the class (the caller raises error 24, or goes on for a follow-up).
    int (*getProperty)(AppContext* ctx, Control* c, const char* name, ScriptValue* out, int wantText) = {};
    int (*setProperty)(AppContext* ctx, Control* c, const char* name, const ScriptValue* value,
                       const double* previous) = {};
};

// Class of a control (the "none" class for a control without one).
const ControlClass& ClassOf(const Control* c);
// Class of a tag code (the "none" class, type 0, outside the table).
const ControlClass& ClassOfTag(int tagCode);
// Class of a type and subtype as CreateControl receives them; the "none" class when none matches.
const ControlClass& ClassOfType(int type, int subtype);
// The table: rows by tag code, and its length.
const ControlClass* const* ControlClasses();
int ControlClassCount();
// Tag lookup at the text after '<': the class whose tag is a prefix (ignoring case), tried in the
// table's match order; null when no class matches.
const ControlClass* ClassForTagText(const char* afterLt, const char* end);

inline int HasClassFlag(const Control* c, uint32_t flag) { return (ClassOf(c).flags & flag) != 0; }
