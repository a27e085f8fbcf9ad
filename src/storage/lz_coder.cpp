// The dictionary coder of compressed transfer files: match finding with a binary tree per first
// byte, an adaptive frequency model for literals and match lengths, a fixed model for positions,
// and a 17-bit arithmetic coder that sends its bits most significant first.
#include "storage/lz_coder.h"

#include <array>
#include <cstring>
#include <new>

namespace {

constexpr int32_t N = kLzRingSize;
constexpr int32_t F = kLzMaxMatch;
constexpr int32_t THRESHOLD = kLzMinMatch - 1;
constexpr int32_t NIL = N;                      // empty mark of the match tree
constexpr int32_t N_CHAR = kLzSymbolCount;
constexpr uint32_t Q1 = 0x8000;                 // quarter points of the 17-bit code range
constexpr uint32_t Q2 = 2 * Q1;
constexpr uint32_t Q3 = 3 * Q1;
constexpr uint32_t Q4 = 4 * Q1;
constexpr uint32_t CODE_BITS = 17;
constexpr uint32_t MAX_CUM = Q1 - 1;            // frequencies are halved when their total reaches it

// Cumulative frequencies of match positions: near positions are likelier than far ones.
// positionCum[i] is the total of the frequencies of positions i..N-1; positionCum[0] is 28568.
constexpr std::array<uint32_t, N + 1> MakePositionCum() {
    std::array<uint32_t, N + 1> cum{};
    cum[N] = 0;
    for (int32_t i = N; i >= 1; i--) cum[i - 1] = cum[i] + 10000 / (i + 200);
    return cum;
}
constexpr std::array<uint32_t, N + 1> positionCum = MakePositionCum();
static_assert(positionCum[0] == 28568);

// The position whose interval [positionCum[p + 1], positionCum[p]) holds x, for every x: one
// look-up instead of a search over 4096 positions.
constexpr uint32_t POSITION_TOTAL = 28568;
constexpr std::array<uint16_t, POSITION_TOTAL> MakePositionOf() {
    std::array<uint16_t, POSITION_TOTAL> of{};
    for (int32_t p = 0; p < N; p++) {
        for (uint32_t x = positionCum[p + 1]; x < positionCum[p]; x++) of[x] = static_cast<uint16_t>(p);
    }
    return of;
}
constexpr std::array<uint16_t, POSITION_TOTAL> positionOf = MakePositionOf();

}  // namespace

struct LzCoder {
    unsigned char ring[N + F - 1];   // dictionary; the last F - 1 bytes mirror its start
    int32_t left[N + 1];             // match tree: children and parents of string positions;
    int32_t right[N + 257];          // right[N + 1 + c] is the root of the tree of first byte c
    int32_t parent[N + 1];
    int32_t matchPosition;           // distance back to the longest match found by InsertNode
    int32_t matchLength;

    int32_t charToSym[N_CHAR];       // adaptive model: symbols ordered by falling frequency,
    int32_t symToChar[N_CHAR + 1];   // symbol 0 unused (frequency 0 is the search sentinel)
    uint32_t symFreq[N_CHAR + 1];
    uint32_t symCum[N_CHAR + 1];     // symCum[i] = total frequency of symbols above i

    uint32_t low;                    // arithmetic coder interval and, for decoding, code value
    uint32_t high;
    uint32_t value;
    int32_t pendingBits;             // opposite bits owed after the next settled bit

    uint32_t bitBuffer;              // encoding: bit packing, most significant bit first
    uint32_t bitMask;
    uint64_t bitReservoir;           // decoding: input bits not yet used (the low reservoirBits)
    int32_t reservoirBits;
    unsigned char out[kLzOutputBufferSize];
    int32_t outFill;
    uint32_t outTotal;               // bytes handed to the sink so far
    uint32_t progressTotal;          // decoding: the declared length, reported with each buffer
    int32_t writeFailed;
};

namespace {

// ---- Input and output ------------------------------------------------------------------------

int32_t RefillAndRead(LzStreams* io) {
    if (!io->inputEnded && io->read != nullptr && io->input != nullptr && io->inputSize > 0) {
        int32_t got = io->read(io->source, io->input, io->inputSize);
        if (got > 0) {
            io->inputFill = got > io->inputSize ? io->inputSize : got;
            io->inputPos = 1;
            return io->input[0];
        }
        io->inputEnded = 1;
    }
    io->inputFill = 0;
    io->inputPos = 0;
    return -1;
}

inline int32_t NextByte(LzStreams* io) {
    if (io->inputPos < io->inputFill) return io->input[io->inputPos++];
    return RefillAndRead(io);
}

void FlushOutput(LzCoder* c, LzStreams* io) {
    if (c->outFill == 0) return;
    if (!c->writeFailed && io->write(io->sink, c->out, c->outFill) != 1) c->writeFailed = 1;
    c->outTotal += static_cast<uint32_t>(c->outFill);
    c->outFill = 0;
    if (c->progressTotal > 0 && io->progress != nullptr) {
        io->progress(io->progressUser, c->outTotal, c->progressTotal);
    }
}

inline void PutByte(LzCoder* c, LzStreams* io, unsigned char b) {
    c->out[c->outFill++] = b;
    if (c->outFill == kLzOutputBufferSize) FlushOutput(c, io);
}

inline void PutBit(LzCoder* c, LzStreams* io, uint32_t bit) {
    if (bit) c->bitBuffer |= c->bitMask;
    c->bitMask >>= 1;
    if (c->bitMask == 0) {
        PutByte(c, io, static_cast<unsigned char>(c->bitBuffer));
        c->bitBuffer = 0;
        c->bitMask = 128;
    }
}

// A settled bit followed by the opposite bits that were pending on it.
inline void SendBit(LzCoder* c, LzStreams* io, uint32_t bit) {
    PutBit(c, io, bit);
    for (; c->pendingBits > 0; c->pendingBits--) PutBit(c, io, !bit);
}

// The next n input bits (n at most 17), first bit highest; past the end of the input every bit
// is 1. Bytes are fetched only when their bits are needed.
inline uint32_t GetBits(LzCoder* c, LzStreams* io, int32_t n) {
    while (c->reservoirBits < n) {
        int32_t b = NextByte(io);
        if (b < 0) {
            b = 0xFF;
            io->bytesPastEnd++;
        }
        c->bitReservoir = (c->bitReservoir << 8) | static_cast<uint32_t>(b);
        c->reservoirBits += 8;
    }
    c->reservoirBits -= n;
    return static_cast<uint32_t>(c->bitReservoir >> c->reservoirBits) & ((1u << n) - 1);
}

// ---- Match tree ------------------------------------------------------------------------------

void InitTree(LzCoder* c) {
    for (int32_t i = N + 1; i <= N + 256; i++) c->right[i] = NIL;
    for (int32_t i = 0; i < N; i++) c->parent[i] = NIL;
}

// Inserts the string at r into its tree and leaves the longest earlier match in
// matchLength/matchPosition (the nearest one among equally long matches). A string equal to
// an existing one over the whole F bytes replaces that node.
void InsertNode(LzCoder* c, int32_t r) {
    const unsigned char* key = &c->ring[r];
    int32_t p = N + 1 + key[0];
    int cmp = 1;
    c->right[r] = c->left[r] = NIL;
    c->matchLength = 0;
    for (;;) {
        if (cmp >= 0) {
            if (c->right[p] != NIL) {
                p = c->right[p];
            } else {
                c->right[p] = r;
                c->parent[r] = p;
                return;
            }
        } else {
            if (c->left[p] != NIL) {
                p = c->left[p];
            } else {
                c->left[p] = r;
                c->parent[r] = p;
                return;
            }
        }
        const unsigned char* other = &c->ring[p];
        int32_t i = 1;
        for (; i < F; i++) {
            cmp = key[i] - other[i];
            if (cmp != 0) break;
        }
        if (i > THRESHOLD) {
            int32_t distance = (r - p) & (N - 1);
            if (i > c->matchLength) {
                c->matchPosition = distance;
                c->matchLength = i;
                if (i >= F) break;
            } else if (i == c->matchLength && distance < c->matchPosition) {
                c->matchPosition = distance;
            }
        }
    }
    // Full-length match: r takes p's place in the tree.
    c->parent[r] = c->parent[p];
    c->left[r] = c->left[p];
    c->right[r] = c->right[p];
    c->parent[c->left[p]] = r;
    c->parent[c->right[p]] = r;
    if (c->right[c->parent[p]] == p) {
        c->right[c->parent[p]] = r;
    } else {
        c->left[c->parent[p]] = r;
    }
    c->parent[p] = NIL;
}

void DeleteNode(LzCoder* c, int32_t p) {
    if (c->parent[p] == NIL) return;
    int32_t q;
    if (c->right[p] == NIL) {
        q = c->left[p];
    } else if (c->left[p] == NIL) {
        q = c->right[p];
    } else {
        q = c->left[p];
        if (c->right[q] != NIL) {
            do {
                q = c->right[q];
            } while (c->right[q] != NIL);
            c->right[c->parent[q]] = c->left[q];
            c->parent[c->left[q]] = c->parent[q];
            c->left[q] = c->left[p];
            c->parent[c->left[p]] = q;
        }
        c->right[q] = c->right[p];
        c->parent[c->right[p]] = q;
    }
    c->parent[q] = c->parent[p];
    if (c->right[c->parent[p]] == p) {
        c->right[c->parent[p]] = q;
    } else {
        c->left[c->parent[p]] = q;
    }
    c->parent[p] = NIL;
}

// ---- Model -----------------------------------------------------------------------------------

void StartModel(LzCoder* c) {
    c->symCum[N_CHAR] = 0;
    for (int32_t sym = N_CHAR; sym >= 1; sym--) {
        int32_t ch = sym - 1;
        c->charToSym[ch] = sym;
        c->symToChar[sym] = ch;
        c->symFreq[sym] = 1;
        c->symCum[sym - 1] = c->symCum[sym] + c->symFreq[sym];
    }
    c->symFreq[0] = 0;
}

void StartCoder(LzCoder* c) {
    c->low = 0;
    c->high = Q4;
    c->value = 0;
    c->pendingBits = 0;
    c->bitBuffer = 0;
    c->bitMask = 128;
    c->bitReservoir = 0;
    c->reservoirBits = 0;
    c->outFill = 0;
    c->outTotal = 0;
    c->progressTotal = 0;
    c->writeFailed = 0;
    // The dictionary starts as spaces; the rest is cleared so that equal inputs always give
    // equal streams.
    std::memset(c->ring, 0, sizeof c->ring);
    std::memset(c->ring, ' ', N - F);
}

void UpdateModel(LzCoder* c, int32_t sym) {
    if (c->symCum[0] >= MAX_CUM) {
        uint32_t total = 0;
        for (int32_t i = N_CHAR; i > 0; i--) {
            c->symCum[i] = total;
            c->symFreq[i] = (c->symFreq[i] + 1) >> 1;
            total += c->symFreq[i];
        }
        c->symCum[0] = total;
    }
    // Move the symbol ahead of every symbol of equal frequency, then count it.
    int32_t i = sym;
    while (c->symFreq[i] == c->symFreq[i - 1]) i--;
    if (i < sym) {
        int32_t chI = c->symToChar[i];
        int32_t chSym = c->symToChar[sym];
        c->symToChar[i] = chSym;
        c->symToChar[sym] = chI;
        c->charToSym[chI] = sym;
        c->charToSym[chSym] = i;
    }
    c->symFreq[i]++;
    for (int32_t k = 0; k < i; k++) c->symCum[k]++;
}

// ---- Encoding --------------------------------------------------------------------------------

// Narrows [low, high) to the sub-interval [cumLow, cumHigh) of total and sends the settled bits.
inline void EncodeInterval(LzCoder* c, LzStreams* io, uint32_t cumHigh, uint32_t cumLow,
                           uint32_t total) {
    uint32_t range = c->high - c->low;
    c->high = c->low + (range * cumHigh) / total;
    c->low += (range * cumLow) / total;
    for (;;) {
        if (c->high <= Q2) {
            SendBit(c, io, 0);
        } else if (c->low >= Q2) {
            SendBit(c, io, 1);
            c->low -= Q2;
            c->high -= Q2;
        } else if (c->low >= Q1 && c->high <= Q3) {
            c->pendingBits++;
            c->low -= Q1;
            c->high -= Q1;
        } else {
            break;
        }
        c->low += c->low;
        c->high += c->high;
    }
}

void EncodeChar(LzCoder* c, LzStreams* io, int32_t ch) {
    int32_t sym = c->charToSym[ch];
    EncodeInterval(c, io, c->symCum[sym - 1], c->symCum[sym], c->symCum[0]);
    UpdateModel(c, sym);
}

void EncodePosition(LzCoder* c, LzStreams* io, int32_t position) {
    EncodeInterval(c, io, positionCum[position], positionCum[position + 1], positionCum[0]);
}

void EncodeEnd(LzCoder* c, LzStreams* io) {
    c->pendingBits++;
    SendBit(c, io, c->low < Q1 ? 0 : 1);
    for (int32_t i = 0; i < 7; i++) PutBit(c, io, 0);  // completes the last byte
}

// ---- Decoding --------------------------------------------------------------------------------

// First index i of cum[first..first+count-1] with cum[i] <= x, for a falling table whose last
// entry is 0 (so there always is one). Branch-free: the halving steps do not depend on data.
template <typename T>
inline int32_t SearchFalling(const T* cum, int32_t first, int32_t count, uint32_t x) {
    const T* base = cum + first;
    while (count > 1) {
        int32_t half = count / 2;
        base = (base[half] > x) ? base + half : base;
        count -= half;
    }
    return static_cast<int32_t>(base - cum) + (*base > x ? 1 : 0);
}

// Symbol whose interval holds x: the first symbol i with symCum[i] <= x.
inline int32_t SearchSymbol(const LzCoder* c, uint32_t x) { return SearchFalling(c->symCum, 1, N_CHAR, x); }

// x is below the total whenever the code value lies in [low, high), which decoding keeps.
inline int32_t SearchPosition(uint32_t x) { return positionOf[x < POSITION_TOTAL ? x : POSITION_TOTAL - 1]; }

// Narrows the interval as EncodeInterval did and shifts in the bits the encoder sent. The code
// value always stays inside [low, high), whatever the input bits are.
//
// The encoder's renormalisation, step by step, is: while low and high - 1 agree in their top bit
// (bit 16), drop that bit; then, while low is in the second quarter and high - 1 in the third,
// drop bit 15 and keep bit 16. Each step shifts one input bit into the value. Both runs are
// counted from the bit patterns and done at once.
inline void DecodeInterval(LzCoder* c, LzStreams* io, uint32_t cumHigh, uint32_t cumLow,
                           uint32_t total) {
    constexpr uint32_t MASK17 = Q4 - 1;
    constexpr uint32_t MASK16 = Q2 - 1;
    uint32_t range = c->high - c->low;
    uint32_t top = c->low + (range * cumHigh) / total - 1;  // inclusive upper end
    uint32_t low = c->low + (range * cumLow) / total;
    uint32_t value = c->value;
    uint32_t differ = low ^ top;
    int32_t n = differ == 0 ? 17 : __builtin_clz(differ) - 15;  // leading equal bits of 17
    if (n > 0) {
        low = (low << n) & MASK17;
        top = ((top << n) | ((1u << n) - 1)) & MASK17;
        value = ((value << n) & MASK17) | GetBits(c, io, n);
    }
    // Now bit 16 of low is 0 and of top is 1. Count the leading positions from bit 15 down where
    // low has a 1 and top a 0.
    uint32_t straddle = (low & ~top) & MASK16;
    int32_t k = __builtin_clz(~(straddle << 16));
    if (k > 0) {
        low = (low << k) & MASK16;
        top = (((top << k) | ((1u << k) - 1)) & MASK16) | Q2;
        value = (value & Q2) | ((value << k) & MASK16) | GetBits(c, io, k);
    }
    c->low = low;
    c->high = top + 1;
    c->value = value;
}

int32_t DecodeChar(LzCoder* c, LzStreams* io) {
    uint32_t range = c->high - c->low;
    uint32_t total = c->symCum[0];
    int32_t sym = SearchSymbol(c, ((c->value - c->low + 1) * total - 1) / range);
    DecodeInterval(c, io, c->symCum[sym - 1], c->symCum[sym], total);
    int32_t ch = c->symToChar[sym];
    UpdateModel(c, sym);
    return ch;
}

int32_t DecodePosition(LzCoder* c, LzStreams* io) {
    uint32_t range = c->high - c->low;
    int32_t position = SearchPosition(((c->value - c->low + 1) * positionCum[0] - 1) / range);
    DecodeInterval(c, io, positionCum[position], positionCum[position + 1], positionCum[0]);
    return position;
}

// ---- Memory streams --------------------------------------------------------------------------

struct MemorySource {
    const unsigned char* data;
    uint32_t size;
    uint32_t pos;
};

int32_t ReadMemory(void* source, unsigned char* dest, int32_t capacity) {
    auto* m = static_cast<MemorySource*>(source);
    uint32_t n = m->size - m->pos;
    if (n > static_cast<uint32_t>(capacity)) n = static_cast<uint32_t>(capacity);
    if (n > 0) std::memcpy(dest, m->data + m->pos, n);
    m->pos += n;
    return static_cast<int32_t>(n);
}

int32_t AppendToVector(void* sink, const unsigned char* data, int32_t count) {
    auto* v = static_cast<std::vector<unsigned char>*>(sink);
    v->insert(v->end(), data, data + count);
    return 1;
}

}  // namespace

LzCoder* LzCreateCoder() { return new (std::nothrow) LzCoder(); }

void LzFreeCoder(LzCoder* coder) { delete coder; }

int32_t LzReadByte(LzStreams* io) { return NextByte(io); }

LzResult LzEncode(LzCoder* c, LzStreams* io, uint32_t* consumed) {
    StartCoder(c);
    StartModel(c);
    InitTree(c);
    uint32_t count = 0;
    int32_t s = 0;
    int32_t r = N - F;
    int32_t len = 0;
    for (; len < F; len++) {
        int32_t b = NextByte(io);
        if (b < 0) break;
        c->ring[r + len] = static_cast<unsigned char>(b);
    }
    count = static_cast<uint32_t>(len);
    if (len > 0) {
        for (int32_t i = 1; i <= F; i++) InsertNode(c, r - i);
        InsertNode(c, r);
    }
    while (len > 0 && !c->writeFailed) {
        if (c->matchLength > len) c->matchLength = len;
        if (c->matchLength <= THRESHOLD) {
            c->matchLength = 1;
            EncodeChar(c, io, c->ring[r]);
        } else {
            EncodeChar(c, io, 255 - THRESHOLD + c->matchLength);
            EncodePosition(c, io, c->matchPosition - 1);
        }
        int32_t lastMatchLength = c->matchLength;
        int32_t i = 0;
        for (; i < lastMatchLength; i++) {
            int32_t b = NextByte(io);
            if (b < 0) break;
            count++;
            DeleteNode(c, s);
            c->ring[s] = static_cast<unsigned char>(b);
            if (s < F - 1) c->ring[s + N] = static_cast<unsigned char>(b);
            s = (s + 1) & (N - 1);
            r = (r + 1) & (N - 1);
            InsertNode(c, r);
        }
        // The input has ended: slide over the rest of the match without new bytes.
        for (; i < lastMatchLength; i++) {
            DeleteNode(c, s);
            s = (s + 1) & (N - 1);
            r = (r + 1) & (N - 1);
            if (--len) InsertNode(c, r);
        }
    }
    EncodeEnd(c, io);
    FlushOutput(c, io);
    if (consumed != nullptr) *consumed = count;
    return c->writeFailed ? LZ_WRITE_FAILED : LZ_OK;
}

LzResult LzDecode(LzCoder* c, LzStreams* io, uint32_t length) {
    StartCoder(c);
    if (length == 0) return LZ_OK;
    c->progressTotal = length;
    if (io->progress != nullptr) io->progress(io->progressUser, 0, length);
    c->value = GetBits(c, io, CODE_BITS);
    StartModel(c);
    int32_t r = N - F;
    uint32_t count = 0;
    while (count < length && !c->writeFailed) {
        if (io->bytesPastEnd > kLzMaxBytesPastEnd) break;
        int32_t ch = DecodeChar(c, io);
        if (ch < 256) {
            PutByte(c, io, static_cast<unsigned char>(ch));
            c->ring[r] = static_cast<unsigned char>(ch);
            r = (r + 1) & (N - 1);
            count++;
        } else {
            int32_t from = (r - DecodePosition(c, io) - 1) & (N - 1);
            uint32_t n = static_cast<uint32_t>(ch - 255 + THRESHOLD);
            if (n > length - count) n = length - count;  // a match never runs past the length
            for (uint32_t k = 0; k < n; k++) {
                unsigned char b = c->ring[(from + k) & (N - 1)];
                PutByte(c, io, b);
                c->ring[r] = b;
                r = (r + 1) & (N - 1);
            }
            count += n;
        }
    }
    FlushOutput(c, io);
    if (c->writeFailed) return LZ_WRITE_FAILED;
    return count < length ? LZ_CUT_STREAM : LZ_OK;
}

LzResult LzEncodeMemory(const unsigned char* data, uint32_t size, std::vector<unsigned char>* out) {
    LzCoder* coder = LzCreateCoder();
    if (coder == nullptr) return LZ_NO_MEMORY;
    unsigned char chunk[4096];
    MemorySource source{data, size, 0};
    LzStreams io;
    io.read = ReadMemory;
    io.source = &source;
    io.input = chunk;
    io.inputSize = sizeof chunk;
    io.write = AppendToVector;
    io.sink = out;
    LzResult rc = LzEncode(coder, &io, nullptr);
    LzFreeCoder(coder);
    return rc;
}

LzResult LzDecodeMemory(const unsigned char* stream, uint32_t size, uint32_t length,
                        std::vector<unsigned char>* out) {
    LzCoder* coder = LzCreateCoder();
    if (coder == nullptr) return LZ_NO_MEMORY;
    // The stream is read in place: the whole of it is the first (and only) chunk.
    LzStreams io;
    io.input = const_cast<unsigned char*>(stream);
    io.inputSize = static_cast<int32_t>(size);
    io.inputFill = static_cast<int32_t>(size);
    io.inputEnded = 1;
    io.write = AppendToVector;
    io.sink = out;
    LzResult rc = LzDecode(coder, &io, length);
    LzFreeCoder(coder);
    return rc;
}
