// The calculator popup: layout, keys and buttons, and its painter. Keys and presses change the
// state; PaintCalculator alone draws.
#include "forms/calculator.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "base/app_context.h"
#include "base/format_text.h"
#include "base/key_codes.h"
#include "base/text_utils.h"
#include "forms/control.h"
#include "forms/control_events.h"
#include "forms/focus.h"
#include "forms/overlay_class.h"
#include "forms/picker_parts.h"
#include "forms/ui_texts.h"
#include "graphics/font.h"
#include "graphics/framebuffer.h"
#include "graphics/text.h"

namespace {

constexpr int kFill = 144, kFace = 145, kLight = 146, kDark = 147;  // style items
constexpr int kScriptDisplayFill = 0xEF7D;
constexpr double kLargest = 1e17;

// The buttons row by row; letters stand for the named buttons, other characters are keys.
constexpr char kLayout[] = "ABCDEF789/G456*H123-I0.=+JKLM%";

CalculatorState& Calc(AppContext* ctx) { return ctx->page.calculator; }

// Null for a script. Otherwise the generation noted at opening goes along with the pointer,
// because the page, and the control with it, may have been replaced since. Callers must handle
// null.
Control* Owner(AppContext* ctx)
{
    CalculatorState& s = Calc(ctx);
    return s.byScript ? nullptr : PickerOwner(ctx, s.owner, s.ownerGeneration);
}

void SetEntry(CalculatorState& s, const char* text)
{
    CopyText(s.entry, sizeof s.entry, text);
    s.entryLength = (int32_t)std::strlen(s.entry);
}

// The entry takes the rounded text: with "%10.2f", 2/3 becomes 0.67 padded with blanks on the
// left. Whatever later reads the entry gets 0.67, while the accumulator keeps its full precision.
void FormatEntry(CalculatorState& s, double v)
{
    char text[kCalcEntryCapacity];
    FormatText(text, sizeof text, s.format, v);
    SetEntry(s, text);
}

// atof skips the blanks a width such as "%10.2f" puts in front, and yields 0 for an empty entry or
// "Error".
double EntryValue(const CalculatorState& s) { return std::atof(s.entry); }

// The accumulator in the display: "Error" (and 0) beyond the largest magnitude.
void DisplayAccumulator(CalculatorState& s)
{
    // Written as a negated "<=" so that a NaN, for which every such comparison is false, also ends
    // up as "Error".
    if (!(std::fabs(s.accumulator) <= kLargest)) {
        SetEntry(s, "Error");
        s.accumulator = 0;
        return;
    }
    FormatEntry(s, s.accumulator);
}

// Sizes follow the current font. With digitWidth 8 a button is 45 wide, the display 5 * 45 + 4 * 8
// = 257 and the box 278, which leaves 8 to the left of the display and 13 to its right.
void Layout(AppContext* ctx, CalculatorState& s, int x, int y)
{
    const GraphicsBlock& g = ctx->graphics;
    int d = g.digitWidth, f = g.fontHeight;
    int sw = ctx->runtime.screenWidth, sh = ctx->runtime.screenHeight;
    s.buttonW = 6 * d - 3;
    s.buttonH = f + 10;
    s.gap = d;
    s.w = 37 * d - 18;
    s.h = 12 * (d + f);
    if (x < 0) x = sw / 2 - s.w / 2;
    if (y < 0) y = sh / 2 - s.h / 2;
    // A small screen is covered by the popup whatever position was asked for, and the button sizes
    // are worked out backwards from the screen.
    if (sw < 325 || sh <= 324) {
        x = y = 0;
        s.w = sw - 2;
        s.h = sh - 2;
        // Five buttons and six gaps share the width: 240 pixels with a gap of 8 give (240 - 48) /
        // 5 = 38.
        s.buttonW = (sw - 6 * s.gap) / 5;
        s.buttonH = (sh - 8 * d - 7 * s.gap) / 6;
    }
    s.x = x;
    s.y = y;
    s.displayX = x + d;
    s.displayY = y + f / 2;
    s.displayW = 5 * s.buttonW + 4 * s.gap;
    s.displayH = f + s.gap;
    int by = s.displayY + 2 * f;
    for (int i = 0; i < kCalcButtonCount; i++) {
        int column = i % 5, row = i / 5;
        // The row position moves on at the first column of each later row. Row 1 follows row 0
        // after one gap, the rows below after two. Painter and hit test both read the stored
        // positions, so a change here reaches both.
        if (column == 0 && row > 0) by += s.buttonH + (row == 1 ? s.gap : 2 * s.gap);
        s.buttonX[i] = s.displayX + column * (s.buttonW + s.gap);
        s.buttonY[i] = by;
    }
}

// Shared end of confirming and cancelling. It leaves success alone, so the caller sets that.
// Clearing pressedButton keeps a release that arrives later from acting.
void Close(AppContext* ctx)
{
    CalculatorState& s = Calc(ctx);
    ctx->interaction.overlayMode = kOverlayNone;
    s.byScript = 0;
    s.pressedButton = -1;
    SetFocusFrameMode(ctx, 1);
}

// Enter or OK: the result goes to the CALC control, which raises its change and passes the focus on.
void Confirm(AppContext* ctx)
{
    CalculatorState& s = Calc(ctx);
    s.success = 1;
    // Fetched before Close, which clears byScript, the flag Owner decides by.
    Control* c = Owner(ctx);
    Close(ctx);
    // A script's calculator ends here, with success set and the result left in the accumulator.
    if (!c || !c->ext) return;
    CalcExt* e = (CalcExt*)c->ext;
    // The control keeps the unrounded number; its text below is the formatted one.
    e->value = s.accumulator;
    if (c->Value && c->valueCapacity > 0)
        FormatText(c->Value, (size_t)c->valueCapacity, e->Format[0] ? e->Format : "%10.2f", e->value);
    // Measured after formatting, since the text has to fit valueCapacity. A control without a text
    // buffer gets length 0.
    c->textLength = (int)std::strlen(c->Value ? c->Value : "");
    // The change handler may load another page, which would leave c pointing at a control that is
    // gone. So the generation is compared before c is used again.
    uint32_t generation = ctx->page.pageGeneration;
    RaiseControlEvent(ctx, c, kEventChange);
    if (ctx->runtime.quitRequested || ctx->script.scriptError || ctx->page.pageGeneration != generation) return;
    // If the handler has moved the focus itself, that choice stands.
    if (ctx->page.focusControl == c) FocusNext(ctx, 0);
}

// Works strictly from left to right, without precedence: each operator first finishes the pending
// one and then becomes pending. 2 + 3 * 4 = runs 2, 5, 20.
int Operator(AppContext* ctx, int key)
{
    CalculatorState& s = Calc(ctx);
    // With no new operand since the last operator there is nothing to calculate, so the key just
    // replaces the pending operator: 5 + * 2 = gives 10.
    if (!s.newEntry) {
        double v = EntryValue(s);
        // The entry is taken as a percentage of the accumulator, and the pending operator is
        // dropped: 200 + 10 % shows 20.
        if (key == '%') {
            s.accumulator = v / 100 * s.accumulator;
            DisplayAccumulator(s);
            s.pendingOperator = 0;
            // Read back from the display, so the accumulator takes the rounded value, or 0 after
            // "Error". Case 0 below then stores the same number again.
            v = s.accumulator = EntryValue(s);
        }
        switch (s.pendingOperator) {
        case 0: s.accumulator = v; break;
        case '*': s.accumulator *= v; break;
        case '+': s.accumulator += v; break;
        case '-': s.accumulator -= v; break;
        // Division by zero gives 0, so no infinity reaches the accumulator and the display shows
        // zero rather than "Error".
        case '/': s.accumulator = v == 0 ? 0 : s.accumulator / v; break;
        default: break;
        }
        DisplayAccumulator(s);
    }
    s.newEntry = 1;
    // After = or Enter nothing is pending, so a number typed next replaces the accumulator through
    // case 0 instead of being combined with it.
    s.pendingOperator = key == '=' || key == kKeyEnter ? 0 : key;
    // Comes last: the accumulator must be final, and confirming closes the popup and may run a
    // change handler.
    if (key == kKeyEnter) Confirm(ctx);
    return 1;
}

// The named buttons (letters of the layout).
int Button(AppContext* ctx, char letter)
{
    CalculatorState& s = Calc(ctx);
    switch (letter) {
    // The first cell is the memory indicator, not a button, so a click on it does nothing.
    case 'A': return 0;
    case 'B':
        s.accumulator = 0;
        s.pendingOperator = 0;
        s.newEntry = 1;
        DisplayAccumulator(s);
        return 1;
    // Drops the operand but keeps the accumulator and the pending operator: 5 + 3, this button, 4
    // = gives 9.
    case 'C':
        SetEntry(s, "");
        s.newEntry = 1;
        return 1;
    case 'D': return CalculatorKey(ctx, kKeyBackspace);
    case 'E': {
        double v = EntryValue(s);
        if (v < 0)
            SetEntry(s, "Error");  // no real root: shown as an error, read back as 0
        else
            FormatEntry(s, v == 0 ? 0 : std::sqrt(v));
        return 1;
    }
    case 'F':
        s.memory = 0;
        s.memorySet = 0;
        return 1;
    case 'G':
        if (!s.memorySet) return 1;
        // With an operator pending the memory becomes its second operand, otherwise it replaces
        // the accumulator.
        if (s.pendingOperator) {
            FormatEntry(s, s.memory);
        } else {
            s.accumulator = s.memory;
            DisplayAccumulator(s);
        }
        // Makes the recalled number count as typed, so the next operator uses it: 5 + with 3
        // recalled, then =, gives 8.
        s.newEntry = 0;
        return 1;
    case 'H':
    case 'I': {
        double v = s.pendingOperator ? EntryValue(s) : s.accumulator;
        // 'H' replaces the memory and 'I' adds to it. Adding to an unset memory works because
        // clearing and opening both leave it at 0.
        s.memory = letter == 'H' ? v : s.memory + v;
        s.memorySet = 1;
        return 1;
    }
    case 'J': return CalculatorKey(ctx, kKeyEnter);
    case 'K': return CalculatorKey(ctx, kKeyEscape);
    // Changes the sign in the text, so the shown digits stay as they are. Padding has to go first,
    // or the minus would stand before the blanks: "      5.00" becomes "-5.00", and the next press
    // gives "5.00".
    case 'L': {
        char trimmed[kCalcEntryCapacity];
        CopyText(trimmed, sizeof trimmed, s.entry);
        TrimBoth(trimmed);
        char changed[kCalcEntryCapacity];
        if (trimmed[0] == '-')
            CopyText(changed, sizeof changed, trimmed + 1);
        else
            FormatText(changed, "-%s", trimmed);
        SetEntry(s, changed);
        // After = the next operator takes the accumulator, not the entry, so the new sign must
        // reach it too.
        if (!s.pendingOperator) s.accumulator = EntryValue(s);
        return 1;
    }
    case 'M':
        if (s.pendingOperator) {
            double v = EntryValue(s);
            FormatEntry(s, v == 0 ? 0 : 1 / v);
        } else {
            s.accumulator = s.accumulator == 0 ? 0 : 1 / s.accumulator;
            DisplayAccumulator(s);
        }
        return 1;
    default: return CalculatorKey(ctx, (unsigned char)letter);
    }
}

// Right and lower edges are excluded, and a point in a gap gives -1.
int ButtonAt(const CalculatorState& s, int x, int y)
{
    for (int i = 0; i < kCalcButtonCount; i++)
        if (x >= s.buttonX[i] && x < s.buttonX[i] + s.buttonW && y >= s.buttonY[i] && y < s.buttonY[i] + s.buttonH)
            return i;
    return -1;
}

int OverlayKeyHandler(AppContext* ctx, int key, int, int) { return CalculatorKey(ctx, key); }
int OverlayPress(AppContext* ctx, int x, int y) { return CalculatorPointer(ctx, x, y, 1); }
int OverlayRelease(AppContext* ctx, int x, int y) { return CalculatorPointer(ctx, x, y, 0); }
// Closing from outside counts as cancelling, like Escape.
void OverlayClose(AppContext* ctx)
{
    Calc(ctx).success = 0;
    Close(ctx);
}

}  // namespace

int OpenCalculator(AppContext* ctx, double value, const char* format, int x, int y, int byScript)
{
    CalculatorState& s = Calc(ctx);
    Control* c = ctx->page.focusControl;
    // Tested before the state is touched, so a refused call leaves an open popup's numbers intact.
    if (!OverlayMayOpen(ctx)) return 0;
    if (!byScript) {
        if (!c || ClassOf(c).tagCode != kTagCalc || !c->ext) return 0;
        const CalcExt* e = (const CalcExt*)c->ext;
        value = e->value;
        format = e->Format[0] ? e->Format : "%10.2f";
        x = e->CalX;
        y = e->CalY;
        CopyText(s.format, sizeof s.format, format);
        s.owner = c;
        s.ownerGeneration = ctx->page.pageGeneration;
    } else {
        // A script passes a number pattern, which must be turned into a printf format before the
        // value is displayed below. A control's Format is used as printf text directly.
        CopyText(s.format, sizeof s.format, format ? format : "");
        NumberFormatToPrintf(s.format, sizeof s.format);
        s.owner = nullptr;
    }
    s.byScript = byScript ? 1 : 0;
    // Layout measures with this font. The painter selects it again so that the texts fit the
    // stored positions.
    s.font = ctx->graphics.currentFont;
    Layout(ctx, s, x, y);
    if (!byScript) ctx->interaction.overlayMode = kOverlayCalculator;  // a script's wait sets it
    s.accumulator = value;
    DisplayAccumulator(s);
    s.memory = 0;
    s.memorySet = 0;
    s.pendingOperator = 0;
    // The first digit replaces the shown value, while an operator pressed first continues from it:
    // opened with 12, + 3 = gives 15.
    s.newEntry = 1;
    s.pressedButton = -1;
    s.success = 0;
    return 1;
}

int CalculatorKey(AppContext* ctx, int key)
{
    CalculatorState& s = Calc(ctx);
    if ((key >= '0' && key <= '9') || key == '.') {
        if (s.newEntry) {
            SetEntry(s, "");
            s.newEntry = 0;
        }
        // The limit lies far below the buffer size, so there is room for the terminator. A second
        // '.' is accepted as text, but reading the entry stops there: "1.2.3" counts as 1.2.
        if (s.entryLength < kCalcTypedLimit) {
            s.entry[s.entryLength++] = (char)key;
            s.entry[s.entryLength] = 0;
        }
        return 1;
    }
    switch (key) {
    case kKeyBackspace:
    case kKeyDelete:
        if (s.entryLength > 0) s.entry[--s.entryLength] = 0;
        return 1;
    case '+':
    case '-':
    case '*':
    case '/':
    case '=':
    case '%':
    case kKeyEnter: return Operator(ctx, key);
    case kKeyEscape:
        s.success = 0;
        Close(ctx);
        return 1;
    default: return 0;
    }
}

int CalculatorPointer(AppContext* ctx, int x, int y, int pressed)
{
    CalculatorState& s = Calc(ctx);
    int button = ButtonAt(s, x, y);
    if (pressed) {
        s.pressedButton = button;
        return 1;
    }
    int was = s.pressedButton;
    // Cleared before the button acts, because the action may close the popup or run a script's
    // handler.
    s.pressedButton = -1;
    // Sliding off before the release cancels the click, and a press outside the buttons has stored
    // -1.
    if (was >= 0 && was == button) Button(ctx, kLayout[button]);
    return 1;
}

const char* CalculatorLabel(AppContext* ctx, int button)
{
    if (button < 0 || button >= kCalcButtonCount) return "";
    static const char* const kNamed[] = {"", "CE", "C", "<<", "Sqr", "MC", "MR", "MS", "M+", "", "", "+/-", "1/x"};
    static const char* const kKeys[] = {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"};
    char k = kLayout[button];
    switch (k) {
    case 'A': return Calc(ctx).memorySet ? "M" : "";
    case 'J': return UiText(ctx, 0);
    case 'K': return UiText(ctx, 6);
    case '/': return "/";
    case '*': return "*";
    case '-': return "-";
    case '+': return "+";
    case '=': return "=";
    case '.': return ".";
    case '%': return "%";
    default: break;
    }
    if (k >= '0' && k <= '9') return kKeys[k - '0'];
    // Indexed by letter from 'A' to 'M'. The blank places of 'A', 'J' and 'K', answered above,
    // must stay or the later labels would shift.
    return kNamed[k - 'A'];
}

void PaintCalculator(AppContext* ctx)
{
    CalculatorState& s = Calc(ctx);
    PickerFont font(ctx, s.font);
    const auto& items = ctx->page.styleItems;
    Control* c = Owner(ctx);
    // Without an owner, as for a script, fixed colours stand in for the control's own.
    int frame = c ? c->Brdr : 0;
    int displayFill = c ? c->BG : kScriptDisplayFill;
    DrawRect(ctx, s.x, s.y, s.w, s.h, 2, 1, frame, items[kFill]);
    DrawRect(ctx, s.displayX, s.displayY, s.displayW, s.displayH, 2, 1, frame, displayFill);
    int previous = SetDrawColour(ctx, c ? c->FG : 0);
    int fh = ctx->graphics.fontHeight;
    int textY = s.displayY + (s.displayH - fh) / 2;
    DrawTextRun(ctx, s.displayX + 3, textY, s.entry, kTextRightAligned, s.displayX + s.displayW - 3, s.displayX + 3, 0,
                -1, -1, 0, 0, 0);
    SetDrawColour(ctx, 0);
    for (int i = 0; i < kCalcButtonCount; i++) {
        int bx = s.buttonX[i], by = s.buttonY[i];
        // The indicator cell is drawn in the popup's fill colour, so nothing but its "M" shows
        // when the memory is set.
        if (i == 0)
            DrawRect(ctx, bx, by, s.buttonW, s.buttonH, 1, 1, items[kFill], items[kFill]);
        else if (i == s.pressedButton)
            DrawRect(ctx, bx, by, s.buttonW, s.buttonH, 1, 1, items[kDark], items[kFace]);
        else
            DrawBevelBox(ctx, bx, by, s.buttonW, s.buttonH, items[kFace], items[kLight], items[kDark]);
        DrawTextRun(ctx, bx, by + (s.buttonH - fh) / 2, CalculatorLabel(ctx, i), kTextCentred, bx + s.buttonW, bx, 0,
                    -1, -1, 0, 0, 0);
    }
    SetDrawColour(ctx, previous);
    // Close sets this mode back to 1.
    SetFocusFrameMode(ctx, 0);
}

extern const OverlayClass calculatorOverlay = {
    .name = "calculator",
    .mode = kOverlayCalculator,
    .key = OverlayKeyHandler,
    .press = OverlayPress,
    .release = OverlayRelease,
    .paint = PaintCalculator,
    .close = OverlayClose,
};
