// Small in-place operations on NUL-terminated texts, used across the system.
#pragma once
#include <cstdint>

char* TrimRight(char* text);   // cuts after the last byte above 32 (bytes from 0x80 count as characters)
char* TrimLeft(char* text);    // removes leading spaces (character 32 only)
char* TrimBoth(char* text);
int IsNumericText(const char* text);  // 1 when every character is a digit, a space, "-" or the first "."
char* ToUpperText(char* text);
char* ToLowerText(char* text);
const char* FindNoCase(const char* haystack, const char* needle);  // first occurrence ignoring case, or null
int HexDigitValue(int c);             // 0..15 for 0-9, A-F, a-f; 0 for anything else
uint32_t ParseHex(const char* text);  // value of the leading hexadecimal digits
uint32_t ParseBinary(const char* text);  // "1" is a set bit, anything else a clear bit, most significant first
int ParseHexByte(const char** cursor);   // at most two hexadecimal digits at the cursor, which advances
char* RemoveTrailingPoint(char* text);   // drops a final "."
double TextToReal(const char* text);     // reads at most 19 characters as a real number
int CompareNoCase(const char* a, const char* b);  // strcmp ignoring ASCII case
// Copies at most capacity - 1 bytes and always terminates; returns the length copied.
int CopyText(char* destination, int capacity, const char* source);
