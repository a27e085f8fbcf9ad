// Base64 and quoted-printable converters that work block by block, byte escapes, UTF-8/UTF-16
// conversions and the text scramble.
#include "script/encodings.h"

#include <cstring>

#include "base/app_context.h"
#include "base/text_utils.h"
#include "graphics/text.h"

namespace {

// Converts byte streams and texts between encodings. A streaming conversion runs CodecStart, then
// CodecRun once for a block of input, then CodecFinish; CodecState carries the bits, pending bytes
// and line column that a block border cuts through, so blocks may be split anywhere. The
// converters write into a Sink, which gathers bytes and appends them to the caller's string when
// it is full or destroyed. The byte escapes, the UTF-8 and UTF-16 conversions and the scramble
// keep no state between calls.
constexpr char kBase64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
const char kHexDigits[] = "0123456789ABCDEF";
// A multiple of four, so a line holds 18 whole groups, made from 54 input bytes.
constexpr int kBase64LineLength = 72;
// Counts the characters before a soft break; with its "=" a line can reach 71.
constexpr int kQpLineLength = 70;

// Decoding classes of the Base64 alphabet: 0..63 a digit, the rest below.
constexpr int8_t kB64Invalid = -1, kB64Skip = -2, kB64End = -3;

// Built at compile time. It has 256 entries, so a byte can index it without a range test.
struct Base64Table {
    int8_t value[256];
    constexpr Base64Table() : value()
    {
        // The defaults come first; the alphabet and "=" then overwrite their own entries.
        for (int c = 0; c < 256; c++) value[c] = c <= 32 ? kB64Skip : kB64Invalid;
        for (int k = 0; k < 64; k++) value[(uint8_t)kBase64Alphabet[k]] = (int8_t)k;
        value[(uint8_t)'='] = kB64End;
    }
};
constexpr Base64Table kBase64Table;

// Gives -1 for a byte that is no hex digit, so callers test for >= 0. Both cases are accepted: "b"
// and "B" give 11.
int HexValue(uint8_t c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// "=" (61) is left out because it starts an escape. Blanks and line breaks are not literal either:
// a LF is written as "=0A".
bool QpLiteral(uint8_t c) { return (c >= 33 && c <= 60) || (c >= 62 && c <= 126); }

// Output collects in a local block and is appended to the string in pieces.
struct Sink {
    std::string* out;
    char block[8192];
    int used = 0;
    explicit Sink(std::string* o) : out(o) {}
    // The last bytes reach the string only here. Sinks are passed by reference, since a copy would
    // append the same bytes a second time.
    ~Sink() { Flush(); }
    void Flush()
    {
        out->append(block, (size_t)used);
        used = 0;
    }
    void Put(char c)
    {
        // Testing before the store keeps used within the block.
        if (used == (int)sizeof block) Flush();
        block[used++] = c;
    }
    void Put(const char* text, int n)
    {
        for (int k = 0; k < n; k++) Put(text[k]);
    }
};

// Masks the value to six bits itself, so callers may pass a shifted word with higher bits still
// set.
void Base64Char(CodecState* s, Sink& sink, int value)
{
    sink.Put(kBase64Alphabet[value & 63]);
    if (++s->column == kBase64LineLength) {
        sink.Put("\r\n", 2);
        s->column = 0;
    }
}

// Three bytes give 24 bits, cut into four digits: "Man" is 0x4D616E, which splits into 19, 22, 5
// and 46, hence "TWFu". One or two bytes left over stay in bits and count for the next block or
// CodecFinish.
void Base64Encode(CodecState* s, const uint8_t* in, size_t n, Sink& sink)
{
    for (size_t k = 0; k < n; k++) {
        s->bits = (s->bits << 8) | in[k];
        if (++s->count < 3) continue;
        // Whole groups start at a multiple of four characters, so a line ends only after one.
        uint32_t b = s->bits;
        char quad[4] = {kBase64Alphabet[(b >> 18) & 63], kBase64Alphabet[(b >> 12) & 63],
                        kBase64Alphabet[(b >> 6) & 63], kBase64Alphabet[b & 63]};
        sink.Put(quad, 4);
        s->column += 4;
        if (s->column >= kBase64LineLength) {
            sink.Put("\r\n", 2);
            s->column = 0;
        }
        s->bits = 0;
        s->count = 0;
    }
}

void Base64Decode(CodecState* s, const uint8_t* in, size_t n, Sink& sink)
{
    for (size_t k = 0; k < n && !s->ended; k++) {
        int v = kBase64Table.value[in[k]];
        if (v == kB64Skip) continue;
        if (v == kB64End) {
            // Kept in the state, so later blocks are ignored as well.
            s->ended = 1;
            break;
        }
        if (v == kB64Invalid) {
            // What was decoded before the bad byte is still appended to the output by the Sink.
            s->failed = 1;
            return;
        }
        s->bits = (s->bits << 6) | (uint32_t)v;
        if (++s->count < 4) continue;
        sink.Put((char)(s->bits >> 16));
        sink.Put((char)(s->bits >> 8));
        sink.Put((char)s->bits);
        s->bits = 0;
        s->count = 0;
    }
}

void QpEncode(CodecState* s, const uint8_t* in, size_t n, Sink& sink)
{
    for (size_t k = 0; k < n; k++) {
        uint8_t c = in[k];
        int width = QpLiteral(c) ? 1 : 3;
        // Tested before writing, so an "=XX" is not split between lines: at column 68 it would end
        // at 71 and goes to the next line, while a literal at column 69 still fits.
        if (s->column + width > kQpLineLength) {
            sink.Put("=\r\n", 3);
            s->column = 0;
        }
        if (width == 1) {
            sink.Put((char)c);
        } else {
            sink.Put('=');
            sink.Put(kHexDigits[c >> 4]);
            sink.Put(kHexDigits[c & 15]);
        }
        s->column += width;
    }
}

// Writes an undecided "=" run out unchanged.
void QpFlushPending(CodecState* s, Sink& sink)
{
    sink.Put(s->pending, s->count);
    s->count = 0;
}

void QpDecode(CodecState* s, const uint8_t* in, size_t n, Sink& sink)
{
    for (size_t k = 0; k < n; k++) {
        uint8_t c = in[k];
        if (s->lastBreak) {
            bool partner = (s->lastBreak == '\r' && c == '\n') || (s->lastBreak == '\n' && c == '\r');
            // Cleared before the partner is dropped, so CR LF CR LF gives two line ends and not
            // one.
            s->lastBreak = 0;
            if (partner) continue;
        }
        if (s->count > 0) {
            // An "=" run is pending: "=X", "=" followed by blanks, or just "=".
            bool blanks = s->count == 1 || s->pending[1] == ' ' || s->pending[1] == '\t';
            // "=41" passes through here with "4" and is completed below: 4 * 16 + 1 = 65, "A".
            if (s->count == 1 && HexValue(c) >= 0) {
                s->pending[s->count++] = (char)c;
                continue;
            }
            if (s->count == 2 && !blanks && HexValue(c) >= 0) {
                sink.Put((char)(HexValue((uint8_t)s->pending[1]) * 16 + HexValue(c)));
                s->count = 0;
                continue;
            }
            // The bound keeps the run inside pending. When it is full, the whole run is written
            // out as ordinary text.
            if (blanks && (c == ' ' || c == '\t') && s->count < (int)sizeof s->pending) {
                s->pending[s->count++] = (char)c;
                continue;
            }
            if (blanks && (c == '\r' || c == '\n')) {  // soft line break: nothing is written
                s->count = 0;
                s->lastBreak = c;
                continue;
            }
            // Not an escape after all: for "=4Z" the "=4" is written unchanged and "Z" is then
            // handled as a normal byte.
            QpFlushPending(s, sink);
        }
        if (c == '=') {
            s->pending[0] = '=';
            s->count = 1;
        } else if (c == '\r' || c == '\n') {
            sink.Put('\n');
            s->lastBreak = c;
        } else {
            sink.Put((char)c);
        }
    }
}

}  // namespace

int CodecKindFromMode(const char* mode)
{
    if (!mode) return 0;
    bool encode = FindNoCase(mode, "ENCODE") != nullptr;
    // Without "ENCODE" the kind is the decoder: "base64" alone decodes. The 0 for an unknown mode
    // makes CodecRun fail.
    if (FindNoCase(mode, "BASE64")) return encode ? kCodecBase64Encode : kCodecBase64Decode;
    if (FindNoCase(mode, "QP")) return encode ? kCodecQpEncode : kCodecQpDecode;
    return 0;
}

void CodecStart(CodecState* state, int kind)
{
    *state = CodecState();
    state->kind = kind;
}

int CodecRun(CodecState* state, const uint8_t* in, size_t n, std::string* out)
{
    // A failure is sticky: later blocks are refused until CodecStart resets the state.
    if (state->failed) return 0;
    Sink sink(out);
    switch (state->kind) {
    case kCodecBase64Encode: Base64Encode(state, in, n, sink); break;
    case kCodecBase64Decode: Base64Decode(state, in, n, sink); break;
    case kCodecQpEncode: QpEncode(state, in, n, sink); break;
    case kCodecQpDecode: QpDecode(state, in, n, sink); break;
    default: state->failed = 1; break;
    }
    return !state->failed;
}

int CodecFinish(CodecState* state, std::string* out)
{
    if (state->failed) return 0;
    Sink sink(out);
    switch (state->kind) {
    case kCodecBase64Encode:
        if (state->count > 0) {
            // Moves the leftover bytes to the top of a 24-bit group. "M" becomes 0x4D0000 and
            // gives "TQ=="; "Ma" becomes 0x4D6100 and gives "TWE=".
            uint32_t b = state->bits << (8 * (3 - state->count));
            Base64Char(state, sink, (int)(b >> 18));
            Base64Char(state, sink, (int)(b >> 12));
            if (state->count == 2)
                Base64Char(state, sink, (int)(b >> 6));
            else {
                sink.Put('=');
                state->column++;
            }
            sink.Put('=');
            state->column++;
        }
        sink.Put("\r\n", 2);  // the end of the data always ends a line, even an empty one
        break;
    case kCodecBase64Decode:
        // Two or three digits of a last group carry one or two bytes; a lone digit carries none.
        if (state->count == 2) sink.Put((char)(state->bits >> 4));
        if (state->count == 3) {
            sink.Put((char)(state->bits >> 10));
            sink.Put((char)(state->bits >> 2));
        }
        break;
    case kCodecQpEncode:
        // A soft break decodes to nothing, so ending the last line this way adds no byte to the
        // data.
        if (state->column > 0) sink.Put("=\r\n", 3);
        break;
    case kCodecQpDecode:
        QpFlushPending(state, sink);
        break;
    default: return 0;
    }
    // ended and lastBreak are not reset, so another conversion has to begin with CodecStart.
    state->column = 0;
    state->count = 0;
    return 1;
}

int CodecConvert(int kind, const std::string& in, std::string* out)
{
    CodecState state;
    CodecStart(&state, kind);
    // in must be another string than *out, since out is emptied before in is read.
    out->clear();
    if (!CodecRun(&state, (const uint8_t*)in.data(), in.size(), out)) return 0;
    return CodecFinish(&state, out);
}

void EscapeBytes(const uint8_t* in, size_t n, std::string* out)
{
    Sink sink(out);
    for (size_t k = 0; k < n; k++) {
        // "/" is escaped as well, or a literal "/41" would come back as "A"; it is written as
        // "/2F41".
        if (in[k] == 0)
            sink.Put("/00", 3);
        else if (in[k] == '/')
            sink.Put("/2F", 3);
        else
            sink.Put((char)in[k]);
    }
}

// Works in place because the write index does not pass the read index. A decoded byte is not
// looked at again, so "/2F41" gives "/41". No NUL is added: the caller must use the returned
// length.
size_t UnescapeBytes(char* text, size_t length)
{
    size_t w = 0;
    for (size_t r = 0; r < length; r++) {
        if (text[r] == '/' && r + 2 < length && HexValue((uint8_t)text[r + 1]) >= 0 &&
            HexValue((uint8_t)text[r + 2]) >= 0) {
            text[w++] = (char)(HexValue((uint8_t)text[r + 1]) * 16 + HexValue((uint8_t)text[r + 2]));
            r += 2;
        } else {
            text[w++] = text[r];
        }
    }
    return w;
}

int Utf8ToUnits(AppContext* ctx, const char* text, uint16_t* codes, int max)
{
    int n = 0;
    const char* p = text ? text : "";
    bool raw = ctx && ctx->graphics.rawTextMode;
    while (n < max && *p) {
        const uint8_t* u = (const uint8_t*)p;
        // The tests stop at the first byte that does not fit, so a text cut short by its NUL is
        // not read beyond it.
        if (!raw && u[0] >= 0xF0 && u[0] < 0xF5 && (u[1] & 0xC0) == 0x80 && (u[2] & 0xC0) == 0x80 &&
            (u[3] & 0xC0) == 0x80) {
            uint32_t code = ((u[0] & 7u) << 18) | ((u[1] & 0x3Fu) << 12) | ((u[2] & 0x3Fu) << 6) | (u[3] & 0x3Fu);
            // Overlong forms and codes above the Unicode range are left to DecodeUtf8Char.
            if (code >= 0x10000 && code <= 0x10FFFF) {
                if (n + 2 > max) break;  // a pair is never split
                // U+1F600 leaves 0xF600: the upper ten bits give 0xD83D, the lower ten 0xDE00.
                code -= 0x10000;
                codes[n++] = (uint16_t)(0xD800 | (code >> 10));
                codes[n++] = (uint16_t)(0xDC00 | (code & 0x3FF));
                p += 4;
                continue;
            }
        }
        int code = DecodeUtf8Char(ctx, &p);
        if (code == 0) break;
        codes[n++] = (uint16_t)code;
    }
    codes[n] = 0;
    return n;
}

int UnitsToUtf8(const int32_t* units, int count, char* out, int capacity)
{
    if (!out || capacity <= 0) return 0;
    int position = 0;
    for (int k = 0; k < count && units[k] != 0; k++) {
        // A negative element becomes a huge unsigned number and is replaced by U+FFFD below.
        uint32_t code = (uint32_t)units[k];
        if (code >= 0xD800 && code <= 0xDBFF && k + 1 < count && (uint32_t)units[k + 1] >= 0xDC00 &&
            (uint32_t)units[k + 1] <= 0xDFFF) {
            code = 0x10000 + ((code - 0xD800) << 10) + ((uint32_t)units[k + 1] - 0xDC00);
            k++;
        } else if (code > 0x10FFFF) {
            code = 0xFFFD;
        }
        int bytes = code < 0x80 ? 1 : code < 0x800 ? 2 : code < 0x10000 ? 3 : 4;
        // One byte is kept for the NUL, and a character that does not fit whole ends the output.
        if (position + bytes > capacity - 1) break;
        Utf8Encode(out, code, &position);
    }
    out[position] = 0;
    return position;
}

void ScrambleText(char* text, size_t length, uint8_t key)
{
    // With key 0x20, "A" (0x41) becomes "a" (0x61), and a second pass turns it back; a blank
    // equals the key and is left alone, as it would become 0 and end the string.
    for (size_t k = 0; k < length; k++)
        if ((uint8_t)text[k] != key) text[k] = (char)((uint8_t)text[k] ^ key);
}
