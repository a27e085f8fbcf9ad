// Text drawing and measuring over the font slots: glyphs, runs with alignment, right-to-left
// order, selection, password masking and accelerator marks, wrapping, vertical text, caret
// offsets, and the UTF-8 / UTF-16 / UTF-32 conversions.
#pragma once
#include <cstdint>

#include "graphics/font.h"

struct AppContext;

int DrawGlyph(AppContext* ctx, int x, int y, int code, int flags, int left, int right);
// Right limit -1 means the screen width; stop is a character that ends the text (0 for none).
int DrawText(AppContext* ctx, int x, int y, const char* text, int flags, int right, int stop);
int DrawTextRun(AppContext* ctx, int x, int y, const char* text, int flags, int right, int left, int stop,
                int selStart, int selEnd, int password, int showSpaces, int accelerator);
int TextWidth(AppContext* ctx, const char* text, int flags);
int TextWidthEx(AppContext* ctx, const char* text, int flags, int stop, int password, int showSpaces,
                int accelerator);
int TextWidth16(AppContext* ctx, const uint16_t* codes, int flags, int stop, int password, int showSpaces,
                int accelerator);
int DrawWrappedText(AppContext* ctx, const char* text, int terminator, int x, int y, int left, int right,
                    int bottom, int flags, int wordWrap);
int DrawVerticalText(AppContext* ctx, int x, int y, const char* text, int flags);
int TextCaretOffset(AppContext* ctx, const uint16_t* codes, int index, int flags, int password,
                    int showSpaces, int edge, int rightAligned, int rightToLeft);
int TextIndexAtOffset(AppContext* ctx, const uint16_t* codes, int offset, int flags, int password,
                      int showSpaces, int edge, int rightAligned, int rightToLeft);

// Decodes the next character at *cursor and advances it; 0 at the end of the text.
int DecodeUtf8Char(AppContext* ctx, const char** cursor);
// Writes code as UTF-8 at buffer + *position (1 to 4 bytes), advances *position, returns the count.
int Utf8Encode(char* buffer, uint32_t code, int* position);
// Encode 0-terminated codes into buffer (size bytes, always terminated); return the byte count.
int Utf16ToUtf8(char* buffer, const uint16_t* codes, int size);
int Utf32ToUtf8(char* buffer, const uint32_t* codes, int size);
// Decode at most count codes (stopping at a NUL), then write a 0: codes needs count + 1 entries.
// Return the number of codes.
int Utf8ToUtf16(AppContext* ctx, uint16_t* codes, const char* text, int count);
int Utf8ToUtf32(AppContext* ctx, uint32_t* codes, const char* text, int count);
