// State of the synchronisation (ctx->data.sync): script names and kind, the deferred commands,
// the progress counts and log, and the hooks through which the forms layer shows messages and the
// progress window and supplies the logon.
#pragma once
#include <cstdint>
#include <string>

struct AppContext;

constexpr int kSyncLogCapacity = 300;     // characters of progress texts kept
constexpr int kSyncDeferredLimit = 1 << 20;  // bytes of deferred commands kept at most

// Stages of the progress window.
enum SyncStage : int32_t {
    kSyncStageLogon = 1,
    kSyncStageUpload = 2,
    kSyncStageFileList = 3,
    kSyncStageFiles = 4,
    kSyncStageComplete = 5,
};

// What the forms layer plugs in; every hook is optional (headless: no logon, nothing shown).
struct SyncHooks {
    // 1 when a user is logged on.
    int (*loggedOn)(AppContext* ctx) = nullptr;
    // The configured user id and the plain password.
    void (*credentials)(AppContext* ctx, char* user, int userCapacity, char* password, int passwordCapacity) = nullptr;
    // A message the user must see (a modal box).
    void (*message)(AppContext* ctx, const char* text) = nullptr;
    // Draws the progress window from the state below (the painter limits how often).
    void (*progress)(AppContext* ctx, int force) = nullptr;
    // Stores the user id sent by the server. 1 on success.
    int (*storeUserId)(AppContext* ctx, const char* id) = nullptr;
    // The synchronisation ended: the window goes, the global styles are read again.
    void (*finished)(AppContext* ctx) = nullptr;
};

struct SyncProgressState {
    int32_t stage = 0;
    int64_t linesDone = 0, linesTotal = 0;
    int64_t bytesDone = 0, bytesTotal = 0;
    char log[kSyncLogCapacity + 1] = {};
    int32_t displayLevel = 3;   // 1, 2 or 3: how much of the window is shown
    int32_t shown = 0;          // the window is on screen
    int64_t lastDrawMs = -1000; // monotonic time of the last drawing
    int32_t draws = 0;          // drawings so far (the benchmark reads it)
};

struct SyncState {
    int32_t scriptKind = 0;     // 0 not settled, 1 ".asp", 2 the other kind
    int32_t running = 0;        // a synchronisation is under way (a second one is refused)
    int32_t countLines = 0;     // every reply line run adds to linesDone
    int32_t listDepth = 0;      // command lists running (the outermost one holds the transaction)
    int32_t deferredDepth = 0;  // deferred commands running (they may not run themselves again)
    int32_t scriptFailures = 0; // exec commands that ended in a script error this run
    std::string deferred;       // lines queued by "LQSC:", each ended by a line feed
    SyncProgressState progress;
    SyncHooks hooks;
};
