// What the page builder needs from the other subsystems: text measuring and conversion (fonts),
// bundle files, and the interpreter. The builder calls only these, so each can be pointed at its
// subsystem's operation in one place.
#pragma once
#include <cstdint>

struct AppContext;

// Width in pixels of a UTF-8 text drawn in the given font with the given text flags.
int PageTextWidth(AppContext* ctx, int font, int flags, const char* text);
// Height of the currently selected font.
int PageFontHeight(AppContext* ctx);

// UTF-8 to 16-bit codes (at most capacity - 1 codes, then a 0); returns the number of codes.
int PageUtf8ToUtf16(AppContext* ctx, const char* text, uint16_t* codes, int capacity);
// 16-bit codes (count of them; codes[count] becomes 0) to UTF-8, at most capacity - 1 bytes,
// never splitting a character; returns the bytes written.
int PageUtf16ToUtf8(AppContext* ctx, uint16_t* codes, int count, char* text, int capacity);

// 1 when the bundle holds a file of that name.
int PageBundleHasFile(AppContext* ctx, const char* name);
// Loads a script file named by reference ("!name") into the control's Value (growing it); returns
// its size, 0 when it cannot be read.
int PageLoadScriptFile(AppContext* ctx, struct Control* c, const char* reference);

// Interpreter. ResetPageScript clears the interpreter's state for a new page script.
void ResetPageScript(AppContext* ctx);
// Runs the page's main program; 1 done, 2 the page was left, 0 an error stopped it.
int RunPageMain(AppContext* ctx, struct Control* script);
// Runs the sub of that name when the script defines it; 1 when it ran, 0 when it did not.
int RunPageEvent(AppContext* ctx, const char* subName);
