// The event journal: the user's input events recorded in memory and played back through the
// input dispatch entry points, to repeat a sequence of actions. F11 and the builtins jrec, jplay,
// jstop, jsave, jload and jstate drive it; the journal keeps nothing on disk.
#pragma once
#include <cstdint>
#include <vector>

struct AppContext;

enum JournalKind : int32_t {
    kJournalKey = 1,
    kJournalChar = 2,
    kJournalPointerDown = 3,
    kJournalDoublePress = 4,
    kJournalPointerUp = 5,
    kJournalDrag = 6,
};

struct JournalRecord {
    int32_t kind = 0;    // JournalKind
    int32_t first = 0;   // key code or character; x of pointer events
    int32_t second = 0;  // key argument (0 when recorded); y of pointer events
    int32_t delay = 0;   // milliseconds since the previous record (or the start of recording)
};

// The journal's part of the interaction state (its state word is InteractionBlock::journalState:
// 0 idle, 1 recording, 2 playing).
struct JournalState {
    std::vector<JournalRecord> records;
    int64_t lastRecordMs = 0;
    // Where playback sends a record; null: the dispatch entry points. Tests install a fake.
    int (*replay)(AppContext* ctx, const JournalRecord& record) = nullptr;
    // Milliseconds of a process clock; null: the host's steady clock.
    int64_t (*clockMs)(AppContext* ctx) = nullptr;
};

// Appends a record while recording; an event equal to the last record (a held key repeating)
// is not added.
void JournalRecordEvent(AppContext* ctx, int kind, int first, int second);
// Starts recording (discarding the old list), or stops a recording that runs. Returns 1 when
// recording started; 0 when it stopped one or playback runs (then it does nothing).
int JournalStartRecording(AppContext* ctx);
// Ends recording or playback; clears the window title.
void JournalStop(AppContext* ctx);
// Plays the journal: every record through its dispatch entry point at once, until the list ends,
// the application is ending or JournalStop ends it. While recording it only stops and returns 0;
// while already playing it does nothing and returns 0. Otherwise returns 1.
int JournalPlay(AppContext* ctx);
// The key shortcuts' save and load: a recording is stopped (0); nothing is kept on disk. Save
// returns 1 when a journal exists, load 1.
int JournalSave(AppContext* ctx, const char* name);
int JournalLoad(AppContext* ctx, const char* name);
// The F11 and key-12 actions of the dispatch (nothing while playing).
void JournalKey(AppContext* ctx, int key, int shift);

// Connects the journal to the dispatch and the jplay statement.
void InstallJournal(AppContext* ctx);
