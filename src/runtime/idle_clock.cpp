// Services of the idle wait and the time until the next one is due.
#include "runtime/idle_clock.h"

#include <sys/time.h>

#include "base/app_context.h"
#include "forms/repaint_marks.h"
#include "runtime/presentation.h"

void SetScriptTimerService(AppContext* ctx, void (*service)(AppContext* ctx)) { ctx->runtime.pump.timerService = service; }

uint32_t WallClockMicros()
{
    timeval tv;
    gettimeofday(&tv, nullptr);
    return (uint32_t)((uint32_t)(tv.tv_sec % 65536) * 1000000u + (uint32_t)tv.tv_usec);
}

int ServiceIdle(AppContext* ctx, IdleClock* clock, uint32_t now)
{
    bool timerActive = ctx->script.timerInterval > 0;
    if (!clock->started || (uint32_t)(now - clock->lastTimer) > 999) {
        if (timerActive && ctx->runtime.pump.timerService) ctx->runtime.pump.timerService(ctx);
        clock->lastTimer = now;
    }
    PaintMarked(ctx);
    PresentMarks(ctx);  // what the timer's handlers changed, before the caret is drawn over it
    PresentationState& p = ctx->runtime.presentation;
    if (!clock->started && p.caretShownAtStart) {
        // The start-up frame already shows the caret: its first blink is a full period away.
        p.caretShownAtStart = 0;
        clock->lastBlink = now;
    } else if (!clock->started || (uint32_t)(now - clock->lastBlink) > 599999) {
        BlinkCaret(ctx);
        clock->lastBlink = now;
    }
    clock->started = true;
    uint32_t sinceBlink = now - clock->lastBlink;
    uint32_t untilBlink = sinceBlink >= 600000 ? 0 : 600000 - sinceBlink;
    uint32_t wait = untilBlink;
    if (timerActive) {
        uint32_t sinceTimer = now - clock->lastTimer;
        uint32_t untilTimer = sinceTimer >= 1000 ? 0 : 1000 - sinceTimer;
        if (untilTimer < wait) wait = untilTimer;
    }
    return (int)((wait + 999) / 1000);
}
