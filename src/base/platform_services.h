// Services of the host platform: random numbers, host commands, environment variables, plug-in
// libraries, and the platform hooks that have a fixed result on this platform.
#pragma once
#include <cstdint>

struct AppContext;

void SeedRandom();     // seeds the host generator with the current time in seconds
int RandomNumber();    // the host generator's next value

// Runs the command through the host shell. wait = -1 waits for it; otherwise it runs on its own
// (no zombie is left behind) and the call returns at once. Returns 1.
int RunCommand(const char* command, int wait);

// The buffer holds a variable name and receives its value (at most length - 1 characters). Names
// that have no value on this platform ("*HWID", "*CURDIR", ...) leave the buffer unchanged; an
// unset environment variable gives an empty text. Returns 1.
int OsVariable(char* buffer, int length);

// Plug-in libraries, over the runtime's library loader.
void* LoadPluginLibrary(const char* path);
void* PluginSymbol(void* library, const char* name);
void UnloadPluginLibrary(void* library);

// Hooks with a fixed result on this platform; each keeps its place for its caller.
void PlatformRunStart(AppContext* ctx);
void PlatformRunEnd(AppContext* ctx);
void PlatformBusyStart(AppContext* ctx);
void PlatformBusyEnd(AppContext* ctx);
int KeyboardLayoutCapability(int query);                          // 1
int PlatformPlaySound(const char* path);                          // 0
int PlatformStartTimer(int milliseconds);                         // 0: the event pump paces the timer
int PlatformMessageListener(const char* name);                    // 0
int PlatformSendMessage(const char* target, const char* message); // 0
// Image decoding and encoding beyond the system's own formats: not available (0).
int PlatformDecodeImage(const char* path, uint16_t** pixels, int* width, int* height);
int PlatformEncodeImage(const char* path, const uint16_t* pixels, int width, int height);
int PlatformSetOsVariable(const char* name, const char* value);   // 0: not available
int PlatformFileAttributes(const char* path, char* buffer, int length);  // 0
