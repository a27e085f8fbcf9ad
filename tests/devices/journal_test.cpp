// The event journal: recording through the dispatch entry points, playback against a fake
// dispatch and against the real one, F11, the builtins, and what the journal's own controls do
// while it plays.
#include <functional>
#include <string>
#include <vector>

#include "forms/message_box.h"
#include "forms/overlay_class.h"
#include "graphics/screen_refresh.h"
#include "interaction/input_fixture.h"
#include "interaction/journal.h"
#include "script/interpreter.h"
#include "script/script_hooks.h"

namespace {

// Key codes as the tests send them. With Shift, 11 starts or stops recording and 12 loads the
// journal; without it, 11 plays and 12 saves.
constexpr int kF11 = 11, kJournalFile = 12;

// Holds what the fakes below noted and what they answer. The clock moves only when a test sets it,
// so recorded delays are exact numbers.
struct Seen {
    std::vector<JournalRecord> replayed;
    std::vector<std::string> titles;
    std::vector<int> statesDuringReplay;
    int64_t clock = 1000;
    // What the fake dispatch does at the nth record (beside noting it).
    std::function<void(AppContext*, size_t)> action;
};
// The fakes are plain functions and cannot capture the fixture, so they reach its state through
// this pointer. It is valid only between SetUp and TearDown, and they use it without a null check.
Seen* seen = nullptr;

// Stands in for the real dispatch: it notes the record and the journal's state, and passes nothing
// on to the form.
int FakeReplay(AppContext* ctx, const JournalRecord& r)
{
    seen->replayed.push_back(r);
    seen->statesDuringReplay.push_back(ctx->interaction.journalState);
    // The record is noted first, so the action gets a number counted from 1. A record whose action
    // stops the playback still counts as played.
    if (seen->action) seen->action(ctx, seen->replayed.size());
    return 1;
}
int64_t FakeClock(AppContext*) { return seen->clock; }
void NoteTitle(AppContext*, const char* text) { seen->titles.push_back(text); }

// Compares kind and both values but not the delay, which a test has to check by itself.
bool SameRecords(const std::vector<JournalRecord>& a, const std::vector<JournalRecord>& b)
{
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); i++)
        if (a[i].kind != b[i].kind || a[i].first != b[i].first || a[i].second != b[i].second) return false;
    return true;
}

}  // namespace

class Journal : public InputTest {
protected:
    Seen state;
    void SetUp() override
    {
        InputTest::SetUp();
        seen = &state;
        InstallJournal(ctx.get());
        InitScript(ctx.get());
        // Replaced after InstallJournal, so that the fake clock stands whatever the installation
        // sets up.
        ctx->interaction.journal.clockMs = FakeClock;
        SetScreenPresenter(ctx.get(), nullptr, NoteTitle);
    }
    void TearDown() override
    {
        ShutdownScript(ctx.get());
        InputTest::TearDown();
        // Cleared last, because the clock and title fakes are still set on the context while it is
        // being shut down and would go through a null pointer.
        seen = nullptr;
    }
    const std::vector<JournalRecord>& Records() { return ctx->interaction.journal.records; }
    // Without this call a test plays through the real dispatch.
    void Fake() { ctx->interaction.journal.replay = FakeReplay; }
    // Runs a script and gives only what that run printed, since the output is cleared first. A
    // null print buffer becomes an empty text, because a std::string cannot be built from a null
    // pointer. Some tests call it from inside a playback.
    std::string Script(const char* text)
    {
        ClearScriptOutput(ctx.get());
        RunScript(ctx.get(), text, RunMain);
        return ctx->script.printBuffer ? ctx->script.printBuffer : "";
    }
};

// The expected rows show the kinds: 1 key, 2 character, 3 pointer down, 4 double press, 5 pointer
// up, 6 drag. Nine calls come before the stop and seven are recorded, because the repeated key and
// the synthetic one drop out.
TEST_F(Journal, RecordsEachEntryPointOnceWithItsDelay)
{
    Show("<TEXT NAME='a' X='10' Y='10' W='200'>", "a");
    ASSERT_EQ(JournalStartRecording(ctx.get()), 1);
    state.clock = 1040;
    Key('x');
    Key('x');  // a held key repeating: one record
    state.clock = 1100;
    Key('y');
    DispatchKey(ctx.get(), 13, 0, 1);  // synthetic: never recorded
    DispatchPointerDown(ctx.get(), 20, 15);
    DispatchPointerDrag(ctx.get(), 25, 15);
    DispatchPointerUp(ctx.get(), 25, 15);
    DispatchDoublePress(ctx.get(), 25, 15);
    DispatchChar(ctx.get(), 'q', 0);
    Key(kF11);  // F11 alone while recording stops without playing; it is never recorded
    EXPECT_EQ(ctx->interaction.journalState, 0);
    Key('z');   // after the stop
    const std::vector<JournalRecord> expected = {
        {1, 'x', 0, 40}, {1, 'y', 0, 60}, {3, 20, 15, 0}, {6, 25, 15, 0}, {5, 25, 15, 0}, {4, 25, 15, 0}, {2, 'q', 0, 0},
    };
    // Has to end the test on a mismatch, because the lines below index the first three records.
    ASSERT_TRUE(SameRecords(Records(), expected)) << Records().size();
    // A delay counts from the record before, the first one from the start: 1040 - 1000 = 40, then
    // 1100 - 1040 = 60. The pointer press comes at an unchanged clock, hence 0.
    EXPECT_EQ(Records()[0].delay, 40);
    EXPECT_EQ(Records()[1].delay, 60);
    EXPECT_EQ(Records()[2].delay, 0);
}

TEST_F(Journal, PlaysEveryRecordInOrderAndEndsIdle)
{
    Show("<TEXT NAME='a' X='10' Y='10' W='200'>", "a");
    Fake();
    // An empty journal plays at once and changes nothing.
    EXPECT_EQ(JournalPlay(ctx.get()), 1);
    EXPECT_TRUE(state.replayed.empty());
    JournalStartRecording(ctx.get());
    Key('a');
    DispatchPointerDown(ctx.get(), 1, 2);
    DispatchPointerUp(ctx.get(), 1, 2);
    JournalStop(ctx.get());
    // Drops the titles noted so far, so that the comparison below sees only those of the playback.
    state.titles.clear();
    EXPECT_EQ(JournalPlay(ctx.get()), 1);
    EXPECT_TRUE(SameRecords(state.replayed, Records()));
    // The state is 2 for as long as records are replayed; 0 is idle and 1 is recording.
    EXPECT_EQ(state.statesDuringReplay, (std::vector<int>{2, 2, 2}));
    EXPECT_EQ(state.titles, (std::vector<std::string>{"***** Playing ******* ", ""}));
    EXPECT_EQ(ctx->interaction.journalState, 0);
    EXPECT_EQ(JournalSave(ctx.get(), "Def.jrn"), 1);
    EXPECT_EQ(JournalLoad(ctx.get(), "Def.jrn"), 1);
}

// A replayed handler may reach the journal's own controls. Starting, playing and F11 must then be
// refused without disturbing the running playback, while stopping has to work.
TEST_F(Journal, ItsOwnControlsDoNothingWhilePlaying)
{
    Show("<TEXT NAME='a' X='10' Y='10' W='200'>", "a");
    Fake();
    JournalStartRecording(ctx.get());
    // Five records tell the outcomes apart: 5 replayed means the playback went on to its end, 2
    // means it ended right after the record whose handler acted.
    for (int k = 'a'; k <= 'e'; k++) Key(k);
    JournalStop(ctx.get());
    struct Row {
        const char* id;
        std::function<void(AppContext*)> during;  // what a replayed handler does at record 2
        size_t replayed;                          // records played in all
    } rows[] = {
        {"play-1", [](AppContext* c) { EXPECT_EQ(JournalPlay(c), 0); }, 5},
        {"play-2", [](AppContext* c) { EXPECT_EQ(JournalStartRecording(c), 0); }, 5},
        {"play-3", [](AppContext* c) { c->interaction.modifiers = 1; DispatchKey(c, kF11, 0, 0); c->interaction.modifiers = 0; }, 5},
        {"play-4", [](AppContext* c) { DispatchKey(c, kF11, 0, 0); }, 5},
        {"play-5", [this](AppContext*) { EXPECT_EQ(Script("jplay\nprint jstate()\n"), "2\n"); }, 5},
        {"play-6", [this](AppContext*) { Script("x = jrec()\n"); }, 5},
        // jstop and the end of the application end the playback.
        {"play-7", [](AppContext* c) { JournalStop(c); }, 2},
        {"play-8", [this](AppContext*) { Script("x = jstop()\n"); }, 2},
        {"play-9", [](AppContext* c) { c->runtime.quitRequested = 1; }, 2},
    };
    for (const Row& r : rows) {
        state.replayed.clear();
        state.action = [&](AppContext* c, size_t n) {
            // Acts at one record only. A playback started again from here would show as more than
            // five replayed records.
            if (n == 2) r.during(c);
        };
        // The quit request of a row would otherwise still stand and cut short the playback of a
        // row after it.
        ctx->runtime.quitRequested = 0;
        EXPECT_EQ(JournalPlay(ctx.get()), 1) << r.id;
        EXPECT_EQ(state.replayed.size(), r.replayed) << r.id;
        // A recording accepted during playback could empty or extend the very list being walked.
        EXPECT_EQ(Records().size(), 5u) << r.id << ": the list being played changed";
        EXPECT_EQ(ctx->interaction.journalState, 0) << r.id;
    }
}

TEST_F(Journal, F11AndKey12)
{
    Show("<TEXT NAME='a' X='10' Y='10' W='200'>", "a");
    Key(kF11, kShift);  // starts recording
    EXPECT_EQ(ctx->interaction.journalState, 1);
    Type("ab");
    Key(kF11, kShift);  // stops it
    EXPECT_EQ(ctx->interaction.journalState, 0);
    // Only the two typed letters are in the journal; the Shift+F11 strokes around them are not.
    ASSERT_EQ(Records().size(), 2u);
    // From here on playing only notes the records and types nothing into the field.
    Fake();
    Key(kF11);  // plays
    EXPECT_EQ(state.replayed.size(), 2u);
    Key(kF11, kShift);
    Key(kJournalFile);  // save while recording: stops
    EXPECT_EQ(ctx->interaction.journalState, 0);
    Key(kF11, kShift);
    Key(kJournalFile, kShift);  // load while recording: stops
    EXPECT_EQ(ctx->interaction.journalState, 0);
}

// Fake is not called here, so the records go through the real dispatch and have to produce the
// same texts and focus as the live input did.
TEST_F(Journal, PlaybackThroughTheDispatchRepeatsTyping)
{
    Show("<TEXT NAME='a' X='10' Y='10' W='200'><TEXT NAME='b' X='10' Y='40' W='200'>", "a");
    JournalStartRecording(ctx.get());
    Type("Hi");
    Click(20, 45);  // into b
    Type("yo");
    JournalStop(ctx.get());
    EXPECT_EQ(Text(Named("a")), "Hi");
    EXPECT_EQ(Text(Named("b")), "yo");
    // Shows the page anew, so that the texts checked below come from the playback. The layout must
    // stay the same because the click is replayed by its coordinates: 20, 45 has to hit b, which
    // starts at Y 40.
    Show("<TEXT NAME='a' X='10' Y='10' W='200'><TEXT NAME='b' X='10' Y='40' W='200'>", "a");
    EXPECT_EQ(JournalPlay(ctx.get()), 1);
    EXPECT_EQ(Text(Named("a")), "Hi");
    EXPECT_EQ(Text(Named("b")), "yo");
    EXPECT_EQ(Focus(), Named("b"));
}

// The rows share one journal and their order matters. The first leaves recording on, and the
// second shows that jsave stops it. A second jrec stops the recording as well, and so does jload,
// which then gives 0 instead of 1.
TEST_F(Journal, Builtins)
{
    struct Row {
        const char* id;
        const char* script;
        const char* printed;
    } rows[] = {
        {"jb-1", "print jstate(); jrec(); jstate()\n", "0       1       1\n"},
        {"jb-2", "print jsave(\"x.jrn\"); jstate()\n", "0       0\n"},
        {"jb-3", "x = jrec()\nprint jrec(); jstate()\n", "0       0\n"},
        {"jb-4", "x = jrec()\nprint jload(\"Def.jrn\"); jstate()\n", "0       0\n"},
        {"jb-5", "print jsave(\"Def.jrn\"); jload(\"Def.jrn\"); jsave(); jload()\n", "0       1       0       1\n"},
        {"jb-6", "x = jrec()\nprint jstop(); jstate()\n", "1       0\n"},
        // jplay ends the run as a page change does.
        {"jb-7", "jplay\nprint 1\n", ""},
    };
    for (const Row& r : rows) EXPECT_EQ(Script(r.script), r.printed) << r.id;
}

TEST_F(Journal, OverlaysOpenedWhilePlayingCloseAtOnce)
{
    // A replayed handler opens an overlay that would wait for input: nothing waits.
    static const OverlayClass overlay = {.name = "waits", .mode = kOverlayCalendar};
    // Static, because a lambda passed as a plain function pointer cannot capture a local variable.
    static int pumped = 0;
    // The overlay is static too, so the pointer handed over here stays valid beyond this function.
    RegisterOverlay(ctx.get(), &overlay);
    // The pump answers 1 for 999 calls and 0 at the 1000th, which ends the wait; without that
    // limit the last call of the test would not return.
    SetModalPump(ctx.get(), [](AppContext*) -> int { return ++pumped < 1000; });
    Show("<TEXT NAME='a' X='10' Y='10' W='200'>", "a");
    Fake();
    JournalStartRecording(ctx.get());
    Key('a');
    JournalStop(ctx.get());
    state.action = [](AppContext* c, size_t) { EXPECT_EQ(RunOverlayModal(c, kOverlayCalendar), 1); };
    EXPECT_EQ(JournalPlay(ctx.get()), 1);
    // The overlay returned 1 during playback without one call of the pump.
    EXPECT_EQ(pumped, 0);
    EXPECT_EQ(ctx->interaction.overlayMode, kOverlayNone);
    // Not playing, the same overlay waits for the pump.
    EXPECT_EQ(RunOverlayModal(ctx.get(), kOverlayCalendar), 1);
    EXPECT_EQ(pumped, 1000);
}
