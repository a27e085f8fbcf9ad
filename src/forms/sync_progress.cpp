// The progress window of the synchronisation and the forms side of its hooks.
#include "forms/sync_progress.h"

#include <chrono>
#include <cstring>

#include "base/app_context.h"
#include "data/sync_engine.h"
#include "forms/config_file.h"
#include "forms/paint.h"
#include "forms/show_message.h"
#include "forms/styles.h"
#include "graphics/framebuffer.h"
#include "graphics/screen_refresh.h"
#include "graphics/text.h"
#include "base/text_utils.h"
#include "forms/repaint_marks.h"

namespace {

// Colour items of the window.
constexpr int kShadowItem = 112;
constexpr int kFillItem = 113;
constexpr int kDoneItem = 114;
constexpr int kBorderItem = 115;
constexpr int kLogItem = 116;

// Read from the table at each draw, so the window follows style changes. There is no range check:
// item must be within 0..192.
int Item(AppContext* ctx, int item) { return ctx->page.styleItems[(size_t)item]; }

// The values serve only to measure intervals, so their starting point does not matter. A
// monotonicMs hook, when set, replaces the steady clock.
int64_t NowMs(AppContext* ctx)
{
    if (ctx->script.hooks.monotonicMs) return ctx->script.hooks.monotonicMs(ctx);
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void EmptyBox(AppContext* ctx, int x, int y, int w, int h)
{
    DrawRect(ctx, x, y, w, h, 1, 1, Item(ctx, kBorderItem), Item(ctx, kFillItem));
}

void Bar(AppContext* ctx, int x, int y, int w, int h, int64_t done, int64_t total)
{
    EmptyBox(ctx, x, y, w, h);
    // The empty box is drawn first and the done part over its left end; with a fill of 0 the empty
    // box is all that shows.
    int fill = SyncBarFill(done, total, w);
    if (fill > 0) DrawBox(ctx, x, y, fill, h, Item(ctx, kBorderItem), Item(ctx, kDoneItem));
}

int LoggedOn(AppContext* ctx) { return ctx->page.nav.loggedOn; }

void Credentials(AppContext* ctx, char* user, int userCapacity, char* password, int passwordCapacity)
{
    CopyText(user, userCapacity, ctx->page.nav.settings[kConfigUid]);
    CopyText(password, passwordCapacity, ctx->page.nav.settings[kConfigPwd]);
    // Scrambles the caller's copy, not the stored setting. The length is measured after the copy,
    // so it fits what is really in the buffer.
    ScramblePassword(ctx, password, (int)std::strlen(password));
}

void Message(AppContext* ctx, const char* text) { ShowMessage(ctx, text); }

int StoreUser(AppContext* ctx, const char* id) { return StoreUserId(ctx, id); }

void Finished(AppContext* ctx)
{
    // Comes before the paint so that the page is drawn with the newly read colours.
    LoadGlobalStyles(ctx);
    // Without a window drawn over the page there is nothing to paint away.
    if (ctx->data.sync.progress.shown) {
        PaintPageNow(ctx);
        RefreshScreen(ctx);
    }
}

}  // namespace

int SyncBarFill(int64_t done, int64_t total, int width)
{
    // A total of 0 would divide by zero. A done count above the total gives an empty bar, not a
    // full one.
    if (total <= 0 || done < 0 || total < done || width <= 0) return 0;
    // Multiplying first keeps the fraction: 30 of 120 at width 160 gives 40. It is done in 64 bits
    // because byte counts times a width can pass 32 bits; the result never exceeds width.
    return (int)(done * (int64_t)width / total);
}

SyncProgressGeometry SyncProgressLayout(AppContext* ctx)
{
    SyncProgressGeometry g{};
    // The fallbacks of 12 and 8 keep the window from shrinking to nothing when no font measures
    // are set.
    g.unit = ctx->graphics.fontHeight > 0 ? ctx->graphics.fontHeight : 12;
    g.charWidth = ctx->graphics.zeroWidth > 0 ? ctx->graphics.zeroWidth : 8;
    int level = ctx->data.sync.progress.displayLevel;
    g.width = 23 * g.charWidth;
    // The heights match what DrawSyncProgress adds at each level: stage boxes, then two bars, then
    // the log. With a unit of 12 they are 36, 60 and 132 pixels.
    g.height = level <= 1 ? 3 * g.unit : level == 2 ? 5 * g.unit : 11 * g.unit;
    g.left = ctx->graphics.framebufferWidth / 2 - g.width / 2;
    g.top = ctx->graphics.framebufferHeight / 2 - g.height / 2;
    return g;
}

void DrawSyncProgress(AppContext* ctx, int force)
{
    SyncProgressState& p = ctx->data.sync.progress;
    int64_t now = NowMs(ctx);
    // The first draw and forced ones always go through. A skipped call loses nothing, since the
    // next draw reads the current counts from the state.
    if (!force && p.shown && now - p.lastDrawMs < kSyncProgressMinIntervalMs) return;
    // Forced draws restart the interval too.
    p.lastDrawMs = now;
    p.draws++;
    PaintMarked(ctx);  // the window is drawn over the page as it stands
    SyncProgressGeometry g = SyncProgressLayout(ctx);
    int u = g.unit, left = g.left, top = g.top, width = g.width, height = g.height;
    DrawRect(ctx, left, top, width, height, 1, 1, Item(ctx, kBorderItem), Item(ctx, kFillItem));
    DrawHLine(ctx, left + 2, top + height - 2, left + width - 1, 1, Item(ctx, kShadowItem));
    DrawVLine(ctx, left + width - 2, top + 2, top + height - 1, 1, Item(ctx, kShadowItem));
    SetDrawColour(ctx, 0);
    DrawText(ctx, left + g.charWidth, top + 1, "Sync", 0, left + width - 2, 0);
    int inner = width - 2 * u;
    // With a unit of 12 and a character width of 8, inner is 160 and each box gets 26 pixels, 3 of
    // them left as a gap.
    int boxW = inner / 6;
    int boxH = u - u / 3;
    for (int i = 0; i < 6; i++) {
        int x = left + u + i * boxW;
        // The current stage counts as filled: stage 0 fills one box, and 5 or more fills all six.
        if (i <= p.stage)
            DrawBox(ctx, x, top + u, boxW - 3, boxH, 1, Item(ctx, kDoneItem));
        else
            EmptyBox(ctx, x, top + u, boxW - 3, boxH);
    }
    if (p.displayLevel >= 2) {
        Bar(ctx, left + u, top + 3 * u - u / 2, inner, boxH, p.linesDone, p.linesTotal);
        Bar(ctx, left + u, top + 4 * u, inner, boxH, p.bytesDone, p.bytesTotal);
    }
    if (p.displayLevel >= 3) {
        // The area starts below the second bar, and its height of four units plus 3 gives room for
        // four lines. The loop below does not count lines; it draws as many as the log holds.
        int areaTop = top + 5 * u + u / 2;
        DrawRect(ctx, left + u, areaTop, inner, 4 * u + 3, 1, 1, Item(ctx, kBorderItem), Item(ctx, kLogItem));
        int y = areaTop + 3;
        for (const char* line = p.log; *line;) {
            DrawText(ctx, left + u + 3, y, line, 0, left + width - u - g.charWidth, '\n');
            const char* feed = std::strchr(line, '\n');
            // A last line without a feed ends the loop here; after a trailing feed the loop
            // condition ends it.
            if (!feed) break;
            line = feed + 1;
            y += u;
        }
    }
    RefreshRect(ctx, left, top, width, height);
    PresentNow(ctx);
    // From here on unforced calls are limited by the interval, and Finished knows that it has to
    // repaint the page.
    p.shown = 1;
}

// The sync engine reaches the forms side through these pointers, so they must be set before it
// calls them. DrawSyncProgress is installed directly, which leaves the choice of force to the
// engine.
void InstallSyncHooks(AppContext* ctx)
{
    SyncHooks& h = ctx->data.sync.hooks;
    h.loggedOn = LoggedOn;
    h.credentials = Credentials;
    h.message = Message;
    h.progress = DrawSyncProgress;
    h.storeUserId = StoreUser;
    h.finished = Finished;
}
