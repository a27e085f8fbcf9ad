// The serial port device (slot 1): one port for the whole runtime, raw 8-bit bytes both ways.
#pragma once
#include <cstdint>

struct AppContext;

// The line speed of a settings text "speed[,other]": a standard baud rate (9600, 115200, ...) or
// the terminal interface's own speed code. Returns the speed code, or -1 when the text names none.
long SerialSpeedFromSettings(const char* settings);

// Opens the port at path with the speed of the settings text, closing an open port first.
// Returns 1, or 0 (nothing stays open).
int SerialOpen(AppContext* ctx, const char* path, const char* settings);
int SerialClose(AppContext* ctx, const char* text);
// Without an open port both give -1. A read returns -1 when nothing is waiting.
int SerialWrite(AppContext* ctx, const uint8_t* bytes, int length, const char* text);
int SerialRead(AppContext* ctx, uint8_t* buffer, int capacity, const char* text);
