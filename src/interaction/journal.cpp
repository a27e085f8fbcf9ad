// The event journal. Playback runs inside the event or script that started it; while it runs the
// journal's own controls do nothing (a replayed handler that starts playback or recording again
// must neither recurse nor free the list being played) and jstop ends it.
#include "interaction/journal.h"

#include <chrono>

#include "base/app_context.h"
#include "base/key_codes.h"
#include "forms/paint.h"
#include "graphics/screen_refresh.h"
#include "interaction/dispatch.h"
#include "forms/repaint_marks.h"

namespace {

constexpr const char* kPlayingTitle = "***** Playing ******* ";
constexpr const char* kShortcutFile = "Def.jrn";

enum : int32_t { kIdle = 0, kRecording = 1, kPlaying = 2 };

int64_t NowMs(AppContext* ctx)
{
    JournalState& j = ctx->interaction.journal;
    if (j.clockMs) return j.clockMs(ctx);
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

int Replay(AppContext* ctx, const JournalRecord& r)
{
    switch (r.kind) {
    case kJournalKey: return DispatchKey(ctx, r.first, 0, 0);
    case kJournalChar: return DispatchChar(ctx, r.first, 0);
    case kJournalPointerDown: return DispatchPointerDown(ctx, r.first, r.second);
    case kJournalDoublePress: return DispatchDoublePress(ctx, r.first, r.second);
    case kJournalPointerUp: return DispatchPointerUp(ctx, r.first, r.second);
    case kJournalDrag: return DispatchPointerDrag(ctx, r.first, r.second);
    default: return 0;
    }
}

// The journal shortcut of the dispatch and the jplay statement.
void RecordHook(AppContext* ctx, int kind, int a, int b) { JournalRecordEvent(ctx, kind, a, b); }

// jplay: the run ends as a page change does once playback was asked for; while playing it does
// nothing and the script goes on.
int PlayStatement(AppContext* ctx)
{
    if (ctx->interaction.journalState == kPlaying) return 0;
    JournalPlay(ctx);
    return 1;
}

}  // namespace

void JournalRecordEvent(AppContext* ctx, int kind, int first, int second)
{
    InteractionBlock& in = ctx->interaction;
    if (in.journalState != kRecording) return;
    JournalState& j = in.journal;
    if (!j.records.empty()) {
        const JournalRecord& last = j.records.back();
        if (last.kind == kind && last.first == first && last.second == second) return;
    }
    int64_t now = NowMs(ctx);
    int64_t delay = now - j.lastRecordMs;
    if (delay < 0) delay = 0;
    if (delay > INT32_MAX) delay = INT32_MAX;
    j.records.push_back({kind, first, second, (int32_t)delay});
    j.lastRecordMs = now;
}

int JournalStartRecording(AppContext* ctx)
{
    InteractionBlock& in = ctx->interaction;
    if (in.journalState == kPlaying) return 0;
    if (in.journalState == kRecording) {
        JournalStop(ctx);
        return 0;
    }
    in.journal.records.clear();
    in.journal.lastRecordMs = NowMs(ctx);
    in.journalState = kRecording;
    return 1;
}

void JournalStop(AppContext* ctx)
{
    SetWindowTitle(ctx, "");
    ctx->interaction.journalState = kIdle;
}

int JournalPlay(AppContext* ctx)
{
    InteractionBlock& in = ctx->interaction;
    if (in.journalState == kPlaying) return 0;
    if (in.journalState == kRecording) {
        JournalStop(ctx);
        return 0;
    }
    in.journalState = kPlaying;
    SetWindowTitle(ctx, kPlayingTitle);
    // Indexes, not iterators: nothing may change the list while it plays, and an index stays
    // safe even so.
    for (size_t i = 0; i < in.journal.records.size(); i++) {
        if (in.journalState != kPlaying || ctx->runtime.quitRequested) break;
        JournalRecord r = in.journal.records[i];
        if (in.journal.replay)
            in.journal.replay(ctx, r);
        else
            Replay(ctx, r);
    }
    in.journalState = kIdle;
    if (!ctx->runtime.quitRequested) {
        PaintPageNow(ctx);
        RefreshScreen(ctx);
    }
    SetWindowTitle(ctx, "");
    return 1;
}

int JournalSave(AppContext* ctx, const char*)
{
    InteractionBlock& in = ctx->interaction;
    if (in.journalState == kRecording) {
        JournalStop(ctx);
        return 0;
    }
    return in.journal.records.empty() ? 0 : 1;
}

int JournalLoad(AppContext* ctx, const char*)
{
    InteractionBlock& in = ctx->interaction;
    if (in.journalState == kRecording) {
        JournalStop(ctx);
        return 0;
    }
    return 1;
}

void JournalKey(AppContext* ctx, int key, int shift)
{
    if (ctx->interaction.journalState == kPlaying) return;
    if (key == kKeyF11) {
        if (shift)
            JournalStartRecording(ctx);
        else
            JournalPlay(ctx);
    } else if (shift) {
        JournalLoad(ctx, kShortcutFile);
    } else {
        JournalSave(ctx, kShortcutFile);
    }
}

void InstallJournal(AppContext* ctx)
{
    ctx->interaction.hooks.journalRecord = RecordHook;
    ctx->interaction.hooks.journalKey = JournalKey;
    ctx->script.hooks.jplay = PlayStatement;
}
