// The "/" notation that carries arbitrary bytes through script text: "/" and two hexadecimal
// digits stand for one byte; reading with escaping writes a zero byte as "/00" and a slash as
// "/2F".
#pragma once
#include <cstdint>

// Decodes length characters of text into out (at most capacity bytes). A "/" not followed by two
// hexadecimal digits (also one at the end of the text) stands for itself. Returns the byte count.
int DecodeEscapedBytes(const char* text, int length, uint8_t* out, int capacity);

// Escapes count bytes into text (capacity includes the terminating zero, which is always written
// when capacity > 0). Stops before a byte whose escaped form would not fit: *consumed (when
// given) receives how many bytes were written out. Returns the length of the text.
int EncodeEscapedBytes(const uint8_t* bytes, int count, char* text, int capacity, int* consumed);

// The longest escaped text count bytes can give (every byte escaped).
constexpr int EscapedLengthBound(int count) { return count * 3; }
