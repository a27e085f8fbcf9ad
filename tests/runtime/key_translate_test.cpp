// Key symbols to key codes, Shift, the modifier bits, the double-press rule and the idle timing.
#include <gtest/gtest.h>

#include "runtime/idle_clock.h"
#include "runtime/key_translate.h"
#include "runtime/presentation.h"
#include "support/test_context.h"

namespace {

// Checks the way from a key press to a key code, then the timing rules around it. TranslateKeysym
// picks the plain or shifted symbol through a lookup callback, for which a Keymap and Lookup stand
// in, and MapKeysym turns a symbol into an action and a code while keeping the modifier bits that
// NoteKeyRelease later clears. The idle clock test passes in its own times, so nothing here waits
// for real time.
struct Keymap {
    unsigned long plain, shifted;
};

// Index 0 is the unshifted column and any other index the shifted one; data is the Keymap of the
// case under test.
unsigned long Lookup(void* data, int index)
{
    const Keymap* k = (const Keymap*)data;
    return index ? k->shifted : k->plain;
}

// With Shift held the shifted column is used if it holds something usable. An empty entry (0) or a
// dead key such as 0xFE52 falls back to the plain symbol, while the back tab 0xFE20 is accepted
// although it lies in the same 0xFE range.
TEST(KeyTranslate, ShiftTakesLettersAndPrintableSymbols)
{
    struct Case {
        const char* id;
        Keymap key;
        bool shift;
        unsigned long expected;
    } cases[] = {
        {"shift-1", {'a', 'A'}, true, 'A'},
        {"shift-2", {'a', 'A'}, false, 'a'},
        {"shift-3", {0xE9, 0xC9}, true, 0xC9},          // Latin-1 capital
        {"shift-4", {'2', '@'}, true, '@'},             // shifted symbols can be typed
        {"shift-5", {'1', '!'}, true, '!'},
        {"shift-6", {'/', '?'}, true, '?'},
        {"shift-7", {0xFF09, 0xFE20}, true, 0xFE20},    // Shift+Tab is the back tab
        {"shift-8", {0xFF51, 0xFF51}, true, 0xFF51},
        {"shift-9", {'7', 0xFE52}, true, '7'},          // a dead key in the shifted column: unshifted
        {"shift-10", {'1', 0}, true, '1'},
    };
    for (auto& c : cases) EXPECT_EQ(TranslateKeysym(c.shift, Lookup, &c.key), c.expected) << c.id;
}

// Function keys count up from F1: 0xFFC8 - 0xFFBE + 1 gives 11 for F11. Shift gives the arrows
// codes of their own: Up 23 becomes 25, Down 24 becomes 26, Left 20 becomes 27 and Right 21
// becomes 28.
TEST(KeyTranslate, KeyCodeTable)
{
    struct Case {
        const char* id;
        unsigned long keysym;
        bool shift;
        KeyAction action;
        int code;
    } cases[] = {
        {"key-1", 0xFFBE, false, KEY_DELIVER, 1},   // F1
        {"key-2", 0xFFC8, false, KEY_DELIVER, 11},  // F11
        {"key-3", 0xFFC9, false, KEY_SHUTDOWN, 0},  // F12
        {"key-4", 0xFF0D, true, KEY_DELIVER, 13},
        {"key-5", 0xFF08, false, KEY_DELIVER, 14},
        {"key-6", 0xFF1B, false, KEY_DELIVER, 15},
        {"key-7", 0xFF55, false, KEY_DELIVER, 16},
        {"key-8", 0xFF56, false, KEY_DELIVER, 17},
        {"key-9", 0xFF50, false, KEY_DELIVER, 18},
        {"key-10", 0xFF57, false, KEY_DELIVER, 19},
        {"key-11", 0xFF51, false, KEY_DELIVER, 20},
        {"key-12", 0xFF51, true, KEY_DELIVER, 27},
        {"key-13", 0xFF53, false, KEY_DELIVER, 21},
        {"key-14", 0xFF53, true, KEY_DELIVER, 28},
        {"key-15", 0xFFFF, false, KEY_DELIVER, 22},
        {"key-16", 0xFF52, false, KEY_DELIVER, 23},
        {"key-17", 0xFF52, true, KEY_DELIVER, 25},
        {"key-18", 0xFE20, true, KEY_DELIVER, 23},  // back tab like Up
        {"key-19", 0xFF54, false, KEY_DELIVER, 24},
        {"key-20", 0xFF54, true, KEY_DELIVER, 26},
        {"key-21", 0xFF09, false, KEY_DELIVER, 24},  // Tab like Down
        {"key-22", 0xFFE5, false, KEY_IGNORE, 0},    // Caps Lock
        {"key-23", 0xFFEB, false, KEY_IGNORE, 0},    // Super
        {"key-24", 'x', false, KEY_DELIVER, 'x'},
        {"key-25", 0xE9, false, KEY_DELIVER, 0xE9},
        {"key-26", 0xFF63, false, KEY_DELIVER, 0xFF63},  // Insert passes unchanged
    };
    for (const auto& c : cases) {
        int bits = 0, code = 0;
        // The keycode is 38 in all cases and no case expects 38, so a code taken from the keycode
        // instead of the symbol would show.
        EXPECT_EQ(MapKeysym(c.keysym, 38, c.shift, &bits, &code), c.action) << c.id;
        if (c.action == KEY_DELIVER) {
            EXPECT_EQ(code, c.code) << c.id;
        }
        // Holding Shift reaches MapKeysym as an argument and leaves the bits alone; they change on
        // the press of a modifier key itself.
        EXPECT_EQ(bits, 0) << c.id;
    }
}

TEST(KeyTranslate, KeyWithoutSymbolDeliversItsKeycode)
{
    int bits = 0, code = 0;
    EXPECT_EQ(MapKeysym(0, 191, false, &bits, &code), KEY_DELIVER);
    EXPECT_EQ(code, 191);
}

TEST(KeyTranslate, ModifierBits)
{
    // The same bits variable goes through all the calls, because each modifier press adds its flag
    // to those already set.
    int bits = 0, code = 0;
    EXPECT_EQ(MapKeysym(0xFFE1, 50, false, &bits, &code), KEY_IGNORE);  // Shift_L
    EXPECT_EQ(MapKeysym(0xFFE4, 105, false, &bits, &code), KEY_IGNORE);  // Control_R
    EXPECT_EQ(MapKeysym(0xFFE9, 64, false, &bits, &code), KEY_IGNORE);  // Alt_L
    EXPECT_EQ(bits, MOD_SHIFT | MOD_CONTROL | MOD_ALT);
    NoteKeyRelease('a', &bits);
    // Releasing an ordinary key leaves the modifiers as they were; the three flags together make
    // 7.
    EXPECT_EQ(bits, 7);
    NoteKeyRelease(0xFFE1, &bits);  // releasing Shift_L while Control_R is held clears every bit
    EXPECT_EQ(bits, 0);
}

TEST(KeyTranslate, DoublePressWindow)
{
    // The limit is exclusive: a gap of 299 counts as a double press and a gap of 300 does not.
    EXPECT_TRUE(IsDoublePress(1250, 1000));
    EXPECT_TRUE(IsDoublePress(1299, 1000));
    EXPECT_FALSE(IsDoublePress(1300, 1000));
    // 0xFFFFFFC0 is 64 before the 32-bit wrap, so the unsigned difference is 64 + 100 = 164,
    // within the limit. A signed or wider subtraction would get this wrong.
    EXPECT_TRUE(IsDoublePress(100, 0xFFFFFFC0u));  // server time wraps around
    EXPECT_FALSE(IsDoublePress(5000, 0));
}

int timerCalls = 0;
void CountTimer(AppContext*) { timerCalls++; }

TEST(IdleClock, FirstPollServicesBothThenWaitsForTheNextDueTime)
{
    TestContext ctx = CreateTestContext(16, 16);
    SetUpPresentation(ctx.get(), FORMAT_NATIVE565);
    SetScriptTimerService(ctx.get(), CountTimer);
    // Gives the caret a place and height inside the 16 x 16 screen; its blinks are what the blit
    // count measures below.
    ctx->graphics.caretX = 1, ctx->graphics.caretY = 1, ctx->graphics.fontHeight = 4;
    timerCalls = 0;
    IdleClock clock;
    long blits = ctx->runtime.presentation.blitCount;
    EXPECT_EQ(ServiceIdle(ctx.get(), &clock, 5000000), 600);  // no timer: sleep until the next blink
    EXPECT_EQ(ctx->runtime.presentation.blitCount, blits + 1);
    EXPECT_EQ(timerCalls, 0);
    ctx->script.timerInterval = 50;
    // Only 500 microseconds have passed since the first poll, which started the millisecond even
    // though no timer was active then.
    EXPECT_EQ(ServiceIdle(ctx.get(), &clock, 5000500), 1);  // timer active: at most once per millisecond
    EXPECT_EQ(timerCalls, 0);
    EXPECT_EQ(ServiceIdle(ctx.get(), &clock, 5001000), 1);
    // The service is called 1 ms after the first poll, not after 50: a non-zero interval switches
    // the polling on and does not space the calls.
    EXPECT_EQ(timerCalls, 1);
    EXPECT_EQ(ServiceIdle(ctx.get(), &clock, 5600000), 1);
    // 5600000 is 600000 microseconds after the first blink. The same poll also calls the timer
    // service, for the second time.
    EXPECT_EQ(ctx->runtime.presentation.blitCount, blits + 2);  // caret every 600 ms
    IdleClock fresh;  // a new wait services both at its first poll
    ServiceIdle(ctx.get(), &fresh, 5600001);
    // One microsecond after the previous poll the old clock would have had nothing due; the third
    // call comes from the fresh clock having no earlier times.
    EXPECT_EQ(timerCalls, 3);
    EXPECT_EQ(ctx->runtime.presentation.blitCount, blits + 3);
}

}  // namespace
