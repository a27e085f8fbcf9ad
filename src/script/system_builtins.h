// The system family of builtins (settimer, os_exec, messages between programs) and the script
// timer's run.
#pragma once
#include <cstdint>

struct AppContext;

// Monotonic milliseconds of the script timer (the monotonicMs hook, else the steady clock).
int64_t ScriptClockMs(AppContext* ctx);
// Runs the timer's handler when the timer is on, its interval has passed since the last run (or
// the settimer call), the handler is not already running, no script error is pending and the
// program is not quitting. A run that ends in an error or a quit request switches the timer off
// until the next settimer. Returns 0 when nothing ran, 1 after a run, 2 when the run left the page.
int RunScriptTimer(AppContext* ctx);
// Runs the command through /bin/sh and waits for it: 1 with its exit status (128 + the signal
// number when a signal ended it), 0 when the shell could not be started.
int RunShellCommand(const char* command, int32_t* exitStatus);
// os_exec's default: wait -1 runs the command to its end (RunShellCommand; exit status -1 and
// result 0 when the shell cannot start); otherwise it starts the command on its own, status 0.
int HostCommand(const char* command, int wait, int32_t* exitStatus);

// The family itself, SystemBuiltins, is declared in script/builtins.h with the other families of
// this folder.
