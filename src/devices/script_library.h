// Script libraries: shared libraries loaded by scripts into ten slots, their exported functions
// called with the text buffers of string variables.
#pragma once
#include <cstdint>

struct AppContext;

constexpr int kLibraryMaxArguments = 9;

// Loads the library (a bare name next to the bundle first) into slot, calling its "Init" export
// with the window id. Returns 1, or 0 when it cannot be loaded (the loader printed why).
int LoadScriptLibrary(AppContext* ctx, int slot, const char* file);
// Calls "DeInit" when exported, unloads the library and empties the slot. 1, or 0 for a free slot.
int UnloadScriptLibrary(AppContext* ctx, int slot);
// Every loaded library gets its "DeInit" call and is unloaded (at the end of the program).
void UnloadScriptLibraries(AppContext* ctx);
// Calls fn with count (0 to 9) text buffers and returns its result.
int32_t CallLibraryFunction(AppContext* ctx, void* fn, char* const* arguments, int count);
