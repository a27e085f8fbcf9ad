// Byte encodings used by the file and device builtins: Base64 and quoted-printable as streaming
// converters (fcopy feeds them block by block), the byte-escape form of binary data in strings,
// UTF-8 <-> UTF-16 conversions with surrogate pairs, and the one-byte text scramble.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

struct AppContext;

// ---- streaming converters ----

enum CodecKind : int32_t {
    kCodecBase64Encode = 1,  // RFC 2045 alphabet, "=" fill, CR LF after every 72 characters and at the end
    kCodecBase64Decode = 2,  // bytes up to 32 skipped, "=" ends the data, other strangers fail
    kCodecQpEncode = 3,      // every byte but 33..60 and 62..126 as "=XX", soft breaks at 70
    kCodecQpDecode = 4,      // "=XX", soft breaks removed, CR / LF / CR LF / LF CR become LF
};

struct CodecState {
    int32_t kind = 0;
    uint32_t bits = 0;       // Base64: pending bits; QP decode: value of a pending "=X"
    int32_t count = 0;       // Base64: pending input units; QP decode: pending bytes of an "=" run
    int32_t column = 0;      // encoders: characters on the current output line
    int32_t ended = 0;       // Base64 decode: "=" was met; the rest is ignored
    int32_t failed = 0;      // invalid input met
    uint8_t lastBreak = 0;   // QP decode: CR or LF just ended a line (its partner is swallowed)
    uint8_t softBreak = 0;   // QP decode: inside "=" [blanks] line break
    char pending[80] = {};   // QP decode: "=" and what followed it, not yet decided
};

// Mode words of fcopy ("ENCODE"/"BASE64"/"QP", any case, anywhere): the codec kind, or 0.
int CodecKindFromMode(const char* mode);
void CodecStart(CodecState* state, int kind);
// Converts n input bytes, appending the output to out. Returns 1, or 0 once the input was found
// invalid (Base64 decoding only).
int CodecRun(CodecState* state, const uint8_t* in, size_t n, std::string* out);
// Writes what the end of the input completes (fill characters, final line ends). Returns 1 or 0.
int CodecFinish(CodecState* state, std::string* out);
// Whole-buffer form of the above, for tests and small texts. Returns 1 or 0.
int CodecConvert(int kind, const std::string& in, std::string* out);

// ---- byte escapes: "/" and two hex digits stand for a byte a C string cannot carry ----

// Appends n bytes to out, writing NUL as "/00" and "/" as "/2F".
void EscapeBytes(const uint8_t* in, size_t n, std::string* out);
// Decodes text in place: "/" and two hex digits become that byte; any other "/" stays. Returns
// the number of bytes.
size_t UnescapeBytes(char* text, size_t length);

// ---- UTF-8 and UTF-16 ----

// Decodes UTF-8 into UTF-16 code units (characters above U+FFFF as surrogate pairs, never split)
// and writes a 0 after them: codes needs room for max + 1 units. Follows the text decoder of the
// graphics layer otherwise, including its raw mode. Returns the number of units.
int Utf8ToUnits(AppContext* ctx, const char* text, uint16_t* codes, int max);
// UTF-16 units (count of them, stopping early at a 0) to UTF-8: a surrogate pair becomes one
// four-byte character. Writes only whole characters that fit in capacity - 1 bytes, then a NUL.
// Returns the byte count.
int UnitsToUtf8(const int32_t* units, int count, char* out, int capacity);

// ---- text scramble of encrypt$ / decrypt$ ----

// XORs every byte with key, except bytes equal to key, which stay: the result never holds a 0
// and scrambling twice restores the text.
void ScrambleText(char* text, size_t length, uint8_t key);
