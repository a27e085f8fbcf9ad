// The "/" notation of device data.
#include "devices/byte_escape.h"

namespace {

int HexValue(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

int DecodeEscapedBytes(const char* text, int length, uint8_t* out, int capacity)
{
    int n = 0;
    for (int i = 0; i < length && n < capacity; i++) {
        // Both digits must lie inside length, so a text ending in "/4" is copied unchanged. "/2F"
        // gives 2 * 16 + 15 = 47, and i skips the two digits.
        if (text[i] == '/' && i + 2 < length) {
            int high = HexValue(text[i + 1]);
            int low = HexValue(text[i + 2]);
            if (high >= 0 && low >= 0) {
                out[n++] = (uint8_t)(high * 16 + low);
                i += 2;
                continue;
            }
        }
        out[n++] = (uint8_t)text[i];
    }
    return n;
}

int EncodeEscapedBytes(const uint8_t* bytes, int count, char* text, int capacity, int* consumed)
{
    static const char kHex[] = "0123456789ABCDEF";
    int length = 0;
    int i = 0;
    for (; i < count; i++) {
        uint8_t b = bytes[i];
        // A zero byte would end the script text early and a plain slash could read back as an
        // escape, so these two take three characters.
        int need = (b == 0 || b == '/') ? 3 : 1;
        // One character stays reserved for the terminating zero, and an escape is written whole or
        // not at all: capacity 4 holds one.
        if (length + need > capacity - 1) break;
        if (need == 3) {
            text[length++] = '/';
            text[length++] = kHex[b >> 4];
            text[length++] = kHex[b & 15];
        } else {
            text[length++] = (char)b;
        }
    }
    if (capacity > 0) text[length] = 0;
    if (consumed) *consumed = i;
    return length;
}
