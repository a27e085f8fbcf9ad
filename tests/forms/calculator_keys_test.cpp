// The calculator popup: key sequences and buttons, the display format, errors, the layout, the
// CALC field it edits and the showcalc builtins.
#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <string>

#include "forms/calculator.h"
#include "forms/message_box.h"
#include "forms/picker_fixture.h"
#include "forms/paint.h"
#include "forms/picker_builtins.h"
#include "interaction/dispatch.h"
#include "script/interpreter.h"
#include "script/variables.h"
#include "support/test_context.h"

namespace {

// Drives the calculator popup by keys, by pointer presses, from a CALC field and from scripts, and
// checks the text it shows beside the number it holds. The state lives in the page, so Calc()
// reads the object that the popup code writes. The table tests reopen the popup for a case, feed
// it keys or buttons, then compare Shown() and the accumulator, which can differ while a number is
// still being typed. The field and script tests use the real opening and closing, and check what
// is left behind.
class CalculatorTest : public PickerTest {
protected:
    CalculatorState& Calc() { return ctx->page.calculator; }
    void Type(const char* keys)
    {
        // Calls the key handler directly, without dispatch. E and B become codes 13 and 14, so a
        // whole sequence fits in one string; other characters go in as their own code.
        for (const char* k = keys; *k; k++) CalculatorKey(ctx.get(), *k == 'E' ? 13 : *k == 'B' ? 14 : *k);
    }
    // Presses and releases the button with the label.
    void Button(const char* label)
    {
        // Labels are looked up at the time of the press because they can change: button 0 reads M
        // once memory holds a number. An unknown label fails the test without stopping it.
        for (int i = 0; i < kCalcButtonCount; i++) {
            if (std::strcmp(CalculatorLabel(ctx.get(), i), label) != 0) continue;
            int x = Calc().buttonX[i] + 2, y = Calc().buttonY[i] + 2;
            DispatchPointerDown(ctx.get(), x, y);
            DispatchPointerUp(ctx.get(), x, y);
            return;
        }
        ADD_FAILURE() << "no button " << label;
    }
    // Opens the popup for a script, as the modal wait would leave it open.
    void Open(const char* format, double start = 0)
    {
        // The tables reopen the popup without closing it, so the mode left by the case before is
        // cleared first. A failed ASSERT returns from this helper alone: the mode then stays at
        // none and the calling test runs on.
        ctx->interaction.overlayMode = kOverlayNone;
        ASSERT_EQ(1, OpenCalculator(ctx.get(), start, format, -1, -1, 1));
        ctx->interaction.overlayMode = kOverlayCalculator;
    }
    std::string Shown()
    {
        // The entry can be padded on the left up to the format's width; the padding is cut so that
        // cases can state the bare number.
        std::string s = Calc().entry;
        size_t a = s.find_first_not_of(' ');
        return a == std::string::npos ? "" : s.substr(a);
    }
};

TEST_F(CalculatorTest, KeySequences)
{
    struct Case {
        const char* id;
        double start;
        const char* format;
        const char* keys;  // E Enter, B Backspace
        const char* shown;
        double accumulator;
    };
    // An operator first completes the one before it: 2*3-1 becomes 6-1. Percent takes a share of
    // the left operand and ends the sum, so 200+50% is 100, not 300. Its result is rounded before
    // it is kept: 33% of 3 is 0.99, which format 10.0 turns into 1 in the accumulator too. Of 25
    // typed digits 20 stay, and the accumulator is still 0 because no operator has followed.
    const Case cases[] = {
        {"add", 0, "10.2", "12+3=", "15.00", 15},
        {"percent-of-pending", 0, "10.2", "200+50%", "100.00", 100},
        {"chain", 0, "10.2", "2*3-1=", "5.00", 5},
        {"divide-by-zero", 0, "10.2", "7/0=", "0.00", 0},
        {"backspace", 0, "10.2", "123B=", "12.00", 12},
        {"start-value", 4.5, "10.2", "*2=", "9.00", 9},
        {"typed-limit", 0, "10.2", "1234567890123456789012345", "12345678901234567890", 0},
        {"overflow", 0, "10.2", "99999999999*99999999999=", "Error", 0},
        {"percent-rounds-to-format", 0, "10.0", "3+33%", "1", 1},
        {"enter-confirms", 0, "10.2", "6/4E", "1.50", 1.5},
    };
    for (const Case& c : cases) {
        Open(c.format, c.start);
        Type(c.keys);
        EXPECT_EQ(c.shown, Shown()) << c.id;
        EXPECT_DOUBLE_EQ(c.accumulator, Calc().accumulator) << c.id;
    }
}

TEST_F(CalculatorTest, NamedButtons)
{
    struct Case {
        const char* id;
        const char* typed;
        const char* button;
        const char* after;  // typed after the button
        const char* shown;
        double accumulator;
    };
    // CE forgets the 5+ together with the 2, so 3= gives 3; C clears the 2 alone, so 3= gives 5+3.
    // Sqr shows 4.00 but leaves the accumulator at 0, whereas +/- puts -4 in both. After MS the
    // next digit starts a new number.
    const Case cases[] = {
        {"sqrt", "16", "Sqr", "", "4.00", 0},
        {"sign", "4", "+/-", "", "-4", -4},
        {"ce-drops-pending", "5+2", "CE", "3=", "3.00", 3},
        {"c-keeps-pending", "5+2", "C", "3=", "8.00", 8},
        {"reciprocal-of-zero", "0=", "1/x", "", "0.00", 0},
        {"reciprocal", "4=", "1/x", "", "0.25", 0.25},
        {"memory", "7=", "MS", "1+", "1.00", 1},
    };
    for (const Case& c : cases) {
        Open("10.2");
        Type(c.typed);
        Button(c.button);
        Type(c.after);
        EXPECT_EQ(c.shown, Shown()) << c.id;
        EXPECT_DOUBLE_EQ(c.accumulator, Calc().accumulator) << c.id;
    }
    // The square root of a negative entry is an error, read back as 0 (never NaN).
    Open("10.2");
    // The sign comes from its button, because a typed minus is the subtraction operator.
    Type("4");
    Button("+/-");
    Button("Sqr");
    EXPECT_EQ("Error", Shown());
    Type("+1=");
    EXPECT_DOUBLE_EQ(1, Calc().accumulator);
    // Memory recall with a pending operator.
    Open("10.2");
    Type("9=");
    Button("MS");
    EXPECT_STREQ("M", CalculatorLabel(ctx.get(), 0));
    Type("1+");
    Button("MR");
    Type("=");
    EXPECT_DOUBLE_EQ(10, Calc().accumulator);
}

TEST_F(CalculatorTest, WideFormatIsShownWhole)
{
    Open("40.3");
    Type("1234.5=");
    // The eight characters of 1234.500 follow 32 spaces, so the buffer must hold 40 characters and
    // the terminator.
    EXPECT_EQ(40u, std::strlen(Calc().entry));
    EXPECT_EQ("1234.500", Shown());
    EXPECT_DOUBLE_EQ(1234.5, Calc().accumulator);
}

TEST_F(CalculatorTest, ReleaseActsOnlyOverThePressedButton)
{
    Open("10.2");
    CalculatorState& s = Calc();
    int seven = 6;  // second row: MC 7 8 9 /
    ASSERT_STREQ("7", CalculatorLabel(ctx.get(), seven));
    // The press records the index and the release decides: over another button it clears the
    // record to -1 and the display stays at 0.00.
    DispatchPointerDown(ctx.get(), s.buttonX[seven] + 1, s.buttonY[seven] + 1);
    EXPECT_EQ(seven, s.pressedButton);
    DispatchPointerUp(ctx.get(), s.buttonX[seven + 1] + 1, s.buttonY[seven] + 1);  // moved onto 8
    EXPECT_EQ(-1, s.pressedButton);
    EXPECT_EQ("0.00", Shown());
    DispatchPointerDown(ctx.get(), s.buttonX[seven] + 1, s.buttonY[seven] + 1);
    DispatchPointerUp(ctx.get(), s.buttonX[seven] + 1, s.buttonY[seven] + 1);
    EXPECT_EQ("7", Shown());
}

TEST_F(CalculatorTest, LayoutCentresOrFillsASmallScreen)
{
    ASSERT_EQ(1, OpenCalculator(ctx.get(), 0, "10.2", -1, -1, 1));
    const CalculatorState& s = Calc();
    int d = ctx->graphics.digitWidth, f = ctx->graphics.fontHeight;
    EXPECT_EQ(37 * d - 18, s.w);
    EXPECT_EQ(12 * (d + f), s.h);
    EXPECT_EQ(320 - s.w / 2, s.x);
    EXPECT_EQ(240 - s.h / 2, s.y);
    // Five buttons make a row, so indices 0, 5 and 10 start the first three. The space below the
    // second row is one gap wider than that below the first.
    EXPECT_EQ(s.buttonY[5] - s.buttonY[0], s.buttonH + s.gap);
    EXPECT_EQ(s.buttonY[10] - s.buttonY[5], s.buttonH + 2 * s.gap);
    for (int i = 0; i < kCalcButtonCount; i++) {  // every button within the popup
        EXPECT_GE(s.buttonX[i], s.x) << i;
        EXPECT_LE(s.buttonX[i] + s.buttonW, s.x + s.w) << i;
        EXPECT_LE(s.buttonY[i] + s.buttonH, s.y + s.h) << i;
    }

    TestContext small = CreateTestContext(320, 240);
    InstallBuiltinFonts(small.get());
    SelectFont(small.get(), 3);
    // The requested corner 50, 50 gives way to 0, 0, and the popup takes the screen less two
    // pixels each way.
    ASSERT_EQ(1, OpenCalculator(small.get(), 0, "10.2", 50, 50, 1));
    const CalculatorState& t = small->page.calculator;
    EXPECT_EQ(0, t.x);
    EXPECT_EQ(0, t.y);
    EXPECT_EQ(318, t.w);
    EXPECT_EQ(238, t.h);
}

TEST_F(CalculatorTest, CalcFieldTakesTheResultAndRaisesItsChange)
{
    ASSERT_EQ(kBuildDone, Build("<CALC NAME='amount' VALUE='12' FORMAT='8.1'><TEXT NAME='next'>"));
    Control* amount = Nth(0);
    ctx->page.focusControl = amount;
    DispatchKey(ctx.get(), 13, 0, 0);
    ASSERT_EQ(kOverlayCalculator, ctx->interaction.overlayMode);
    EXPECT_EQ("12.0", Shown());
    for (const char* k = "+30"; *k; k++) DispatchChar(ctx.get(), *k, 0);
    // Enter completes the pending 12+30 itself, without =, and then closes the popup.
    DispatchKey(ctx.get(), 13, 0, 0);
    EXPECT_EQ(kOverlayNone, ctx->interaction.overlayMode);
    // The field keeps the number in its extension and the text in Value, padded to the format's
    // width of 8: four spaces before 42.0. Both must follow the result.
    EXPECT_DOUBLE_EQ(42, ((CalcExt*)amount->ext)->value);
    EXPECT_STREQ("    42.0", amount->Value);
    EXPECT_EQ(Nth(1), ctx->page.focusControl);

    // Escape leaves the number alone.
    ctx->page.focusControl = amount;
    DispatchKey(ctx.get(), 13, 0, 0);
    DispatchChar(ctx.get(), '5', 0);
    DispatchKey(ctx.get(), 15, 0, 0);
    EXPECT_EQ(kOverlayNone, ctx->interaction.overlayMode);
    EXPECT_DOUBLE_EQ(42, ((CalcExt*)amount->ext)->value);
    EXPECT_EQ(0, Calc().success);
}

TEST_F(CalculatorTest, ShowCalcWaitsAndLeavesItsResult)
{
    struct Case {
        const char* id;
        const char* call;
        std::deque<int> keys;
        int success;
        double value;
    };
    // Enter completes a pending operator (10*3 is 30) but does not repeat one that = has finished
    // (2.5*2 stays 5). Cancelling drops the typed 1, and calcval() gives the start value 7.
    const Case cases[] = {
        {"ok", "r = showcalc(10, \"10.2\")", {'*', '3', 13}, 1, 30},
        {"float-start", "r = showcalc(2.5, \"10.2\", 5, 5)", {'*', '2', '=', 13}, 1, 5},
        {"cancel", "r = showcalc(7, \"10.2\")", {'1', 15}, 0, 7},
    };
    for (const Case& c : cases) {
        std::string script = std::string(c.call) + "\nv = calcval()\ns = calcsuccess()\n";
        ASSERT_EQ(RunCompleted, Run(script, c.keys)) << c.id << ctx->script.shownError;
        EXPECT_EQ(c.success, Number("r")) << c.id;
        EXPECT_EQ(c.success, Number("s")) << c.id;
        EXPECT_DOUBLE_EQ(c.value, Number("v")) << c.id;
        EXPECT_EQ(kOverlayNone, ctx->interaction.overlayMode) << c.id;
    }
}

TEST_F(CalculatorTest, LooksAsDrawn)
{
    ASSERT_EQ(kBuildDone, Build("<CALC NAME='amount' VALUE='1234.5' FORMAT='10.2'>"));
    ctx->page.focusControl = Nth(0);
    DispatchKey(ctx.get(), 13, 0, 0);
    Type("9");
    CalculatorState& s = Calc();
    // Set by hand so that the pressed look is painted without a pointer event.
    s.pressedButton = 7;  // 8 held down
    PaintPage(ctx.get());
    EXPECT_EQ("", CompareWithReference(ctx.get(), "forms/ref/calculator.png", s.x, s.y, s.w, s.h));
}

}  // namespace
