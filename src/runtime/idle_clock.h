// The timing of the pump's wait: the script timer is serviced at most once per millisecond and
// the caret blinks every 600 ms; between services the pump sleeps on the window connection.
#pragma once
#include <cstdint>

struct AppContext;

struct IdleClock {
    uint32_t lastTimer = 0;
    uint32_t lastBlink = 0;
    bool started = false;  // false: both times count as long past (first poll of a wait)
};

// Wall clock as (seconds modulo 65536) x 1000000 + microseconds, an unsigned 32-bit number.
uint32_t WallClockMicros();

// Services what is due at now (the timer when active, the caret) and presents what its handlers
// marked; returns the milliseconds to sleep before the next service is due.
int ServiceIdle(AppContext* ctx, IdleClock* clock, uint32_t now);

// The script timer service; installed by the interpreter when it supports timers.
void SetScriptTimerService(AppContext* ctx, void (*service)(AppContext* ctx));
