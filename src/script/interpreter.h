// The interpreter's entry points: start-up, page reset, shutdown, loading a page's script and
// running it (RunScript and its four modes).
#pragma once
#include <cstddef>
#include <cstdint>

struct AppContext;

// Results of RunScript.
enum ScriptRunResult {
    RunStopped = 0,    // an error, exit, or hidemenu without a menu
    RunCompleted = 1,
    RunPageLeft = 2,   // loadurl, submit, jplay
    RunSuspended = 3,  // showmenu
};

// Modes of RunScript.
enum ScriptRunMode {
    RunMain = 0,       // text is the page script: clear the error, scan labels, run the main body
    RunHandler = 1,    // text names a sub or function, optionally "Name(args)"
    RunResume = 2,     // continue at the saved resume position
    RunCode = 3,       // text is code run at the current frame (execcode)
};

// Start-up: indexes, buffers, variable table. Safe to call more than once.
void InitScript(AppContext* ctx);
void EnsureScriptInitialised(AppContext* ctx);
// Page reset: frees page variables, clears labels, frames, loops, options; embedded mode.
void ResetScriptPage(AppContext* ctx);
// Clears the 200 label slots (every page load).
void ClearScriptLabels(AppContext* ctx);
// Shutdown: frees everything including persistent variables.
void ShutdownScript(AppContext* ctx);

int RunScript(AppContext* ctx, const char* text, int mode);

// 1-based line of the current token in the text being read.
int CurrentScriptLine(AppContext* ctx);

// Keyword mode of the page script: 1 stored (keywords only by two-byte code), 0 embedded.
void SetScriptStoredMode(AppContext* ctx, int stored);

// XOR of the first size bytes with the four bytes of key (little-endian), in groups of four.
void ScrambleBytes(uint8_t* data, size_t size, uint32_t key);
// Prepares a stored script read into text (size bytes, NUL at text[size]): unscrambles it when its
// first byte is 0 and switches to stored mode. Returns size.
int PrepareStoredScript(AppContext* ctx, char* text, int size);
// Loads the bundle file named by reference (without its '!'; then without "!!") into *text, a
// tracked block grown as needed (*capacity its usable size). Returns the size, 0 when absent.
int LoadScriptFile(AppContext* ctx, const char* reference, char** text, int* capacity);
