// The synchronisation's progress window (stage boxes, the lines and bytes bars, the message log)
// and the hooks through which the synchronisation reaches the forms layer: logon state and
// credentials, message boxes, the user id, the end of a run.
#pragma once
#include <cstdint>

struct AppContext;

constexpr int kSyncProgressMinIntervalMs = 50;   // the window is drawn at most 20 times a second

// Window geometry for the display level (1..3) on the current screen and font.
struct SyncProgressGeometry {
    int left, top, width, height;
    int unit;       // line height
    int charWidth;
};
SyncProgressGeometry SyncProgressLayout(AppContext* ctx);

// Width in pixels of the filled part of a bar: done x width / total in 64 bits; 0 when the total
// is 0 or below done.
int SyncBarFill(int64_t done, int64_t total, int width);

// Draws the window from ctx->data.sync.progress. Unless force is set, a drawing within
// kSyncProgressMinIntervalMs of the last one is skipped.
void DrawSyncProgress(AppContext* ctx, int force);

// Installs the synchronisation's hooks (at start-up).
void InstallSyncHooks(AppContext* ctx);
