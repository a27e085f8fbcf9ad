// The optional hook plug-in: a shared library that sees window events of a type range before the
// runtime handles them.
#pragma once

struct HookPlugin {
    void* handle = nullptr;
    int (*onEvent)(void* event, void* data) = nullptr;              // HookOnEvent
    void (*getEventRange)(int* low, int* high, void** data) = nullptr;  // HookGetEventRange
    void (*freeHook)() = nullptr;                                   // HookFree (resolved, never called)
    int low = 0, high = 0;
    void* data = nullptr;
};

// Loads the library (a bare name next to besideFile, the bundle, first, then by the system
// loader's search rules), resolves the three exports and asks for the event range. Returns 1
// when the library loaded.
int LoadHook(HookPlugin* hook, const char* path, const char* besideFile = nullptr);
// Passes the event to the plug-in when its type lies within the range (both ends included).
void DeliverToHook(HookPlugin* hook, int eventType, void* event);
void UnloadHook(HookPlugin* hook);
