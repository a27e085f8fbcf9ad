// The X11 host: display connection, visual, window and image, and the event pump. Only the program
// entry, the window benchmark and the end-to-end tests use this layer; everything else marks what
// changed through graphics/screen_refresh.h and reaches the dispatch through its entry points.
#pragma once

struct AppContext;

// Connects to the default display and finds the pixmap format of the screen depth. 1 or 0.
int OpenDisplay(AppContext* ctx, int verbosity);
// Visual, graphics context, pixel buffer, image, window (start-up steps after the size is known).
// The image lives in memory shared with the server when the server offers it (MIT-SHM) and
// LUMO_NO_SHM is not set in the environment; otherwise pixels travel in XPutImage requests.
// Returns 1; 0 on a failure that closes the display; -1 on an unsupported depth.
int CreateAppWindow(AppContext* ctx);
int UnmapAppWindow(AppContext* ctx);
void CloseDisplay(AppContext* ctx);
// 1 when copies to the window go through shared memory.
int WindowUsesSharedMemory(AppContext* ctx);
// Waits until the server has handled every request sent so far.
void SyncWindow(AppContext* ctx);

// One step of the event pump: 1 to continue, 0 when the program must end.
int PumpStep(AppContext* ctx);
// Lets every network wait watch the window: F12 ends the program, F1 gives the request up so the
// menu opens at once.
void InstallNetworkWaitHook(AppContext* ctx);
// Lets a running script notice F12: the interpreter asks the pump every few thousand statements.
void InstallScriptQuitCheck(AppContext* ctx);
// Modifier bits: 4 Alt, 2 Control, 1 Shift.
int ModifierState(AppContext* ctx);
// Waits for a key press (or, with flags bit 4, any pointer press), discarding other events.
int WaitForInput(AppContext* ctx, int flags, int* first, int* second);

// Loads "hook.so" and asks it for its event range; unloads it at the end of the run.
void LoadHookPlugin(AppContext* ctx);
void UnloadHookPlugin(AppContext* ctx);
