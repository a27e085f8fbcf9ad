// The X11 host: display connection, visual, window and image, and the event pump. Only the program
// entry and the end-to-end tests use this layer; everything else goes through presentation.h and
// the dispatch entry points.
#pragma once

struct AppContext;

// Connects to the default display and finds the pixmap format of the screen depth. 1 or 0.
int OpenDisplay(int verbosity);
// Visual, graphics context, pixel buffer, image, window (start-up steps after the size is known).
// Returns 1; 0 on a failure that closes the display; -1 on an unsupported depth.
int CreateAppWindow(AppContext* ctx);
int UnmapAppWindow();
void CloseDisplay();

// One step of the event pump: 1 to continue, 0 when the program must end.
int PumpStep(AppContext* ctx);
// Lets a running script notice F12: the interpreter asks the pump every few thousand statements.
void InstallScriptQuitCheck(AppContext* ctx);
// Modifier bits: 4 Alt, 2 Control, 1 Shift.
int ModifierState();
// Waits for a key press (or, with flags bit 4, any pointer press), discarding other events.
int WaitForInput(AppContext* ctx, int flags, int* first, int* second);

// Loads "hook.so" and asks it for its event range; unloads it at the end of the run.
void LoadHookPlugin();
void UnloadHookPlugin();
