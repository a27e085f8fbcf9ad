// The calculator popup: a keypad with a one-line display, a pending operator, an accumulator and
// one memory. It edits the number of a CALC control or answers a script's showcalc.
#pragma once
#include <cstdint>

struct AppContext;
struct Control;
struct OverlayClass;

constexpr int kCalcButtonCount = 30;
constexpr int kCalcTypedLimit = 20;      // characters the user may type into the entry
constexpr int kCalcEntryCapacity = 320;  // room for the widest formatted result
constexpr int kCalcFormatCapacity = 251;

struct CalculatorState {
    double accumulator = 0;
    double memory = 0;
    int32_t memorySet = 0;
    char entry[kCalcEntryCapacity] = {};
    int32_t entryLength = 0;
    int32_t newEntry = 1;     // the next digit starts a new entry
    int32_t pendingOperator = 0;  // '+', '-', '*', '/', '%' or 0
    char format[kCalcFormatCapacity] = "%10.2f";
    int32_t pressedButton = -1;
    int32_t byScript = 0;
    int32_t success = 0;
    int32_t font = 3;                // font the popup was laid out in
    Control* owner = nullptr;        // the CALC control edited (null for a script)
    uint32_t ownerGeneration = 0;    // page generation the owner belongs to
    int32_t x = 0, y = 0, w = 0, h = 0;
    int32_t displayX = 0, displayY = 0, displayW = 0, displayH = 0;
    int32_t buttonW = 0, buttonH = 0, gap = 0;
    int32_t buttonX[kCalcButtonCount] = {}, buttonY[kCalcButtonCount] = {};
};

// Opens the popup over the page with the value and the format at x, y (below 0: centred). For a
// script the format is a number pattern as format$ takes it; otherwise the focused control must be
// a CALC and its number, Format, CalX and CalY are used (value, format, x and y are ignored).
// Returns 1 when it is set up: for a control the overlay is open, a script opens it with
// RunOverlayModal. 0 when another overlay or a box is open, or the focus is not on a CALC.
int OpenCalculator(AppContext* ctx, double value, const char* format, int x, int y, int byScript);
// Keys: digits and '.', Backspace (14) and Delete (22), + - * / = %, Enter (13), Escape (15).
// Returns 1 when the key was used.
int CalculatorKey(AppContext* ctx, int key);
// A press (pressed 1) marks the button under the pointer; a release over the same button acts.
int CalculatorPointer(AppContext* ctx, int x, int y, int pressed);
void PaintCalculator(AppContext* ctx);
// The label of a button (0..29).
const char* CalculatorLabel(AppContext* ctx, int button);

extern const OverlayClass calculatorOverlay;
