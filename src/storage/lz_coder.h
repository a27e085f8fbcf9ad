// The bit-stream coder of compressed transfer files: a 4096-byte sliding dictionary whose
// literals, match lengths and match positions are sent through an adaptive arithmetic coder.
// Input comes in chunks through a caller-supplied buffer, output leaves in 500-byte pieces.
#pragma once
#include <cstdint>
#include <vector>

constexpr int32_t kLzRingSize = 4096;        // dictionary size; positions are taken modulo it
constexpr int32_t kLzMaxMatch = 60;          // longest match
constexpr int32_t kLzMinMatch = 3;           // shorter matches are sent as literals
constexpr int32_t kLzSymbolCount = 314;      // 256 literals + match lengths 3..60
constexpr int32_t kLzOutputBufferSize = 500;
// A stream may end up to a few bytes before the decoder stops reading (its last bits are the
// coder's look-ahead). A decoder that needs more than this many bytes past the end of its input
// was given a cut stream.
constexpr int32_t kLzMaxBytesPastEnd = 8;

// Supplies the next chunk of input: up to `capacity` bytes into `dest`; returns the count read,
// 0 at the end of the input.
using LzReadFn = int32_t (*)(void* source, unsigned char* dest, int32_t capacity);
// Takes `count` bytes of output; returns 1 when all were stored, 0 on failure.
using LzWriteFn = int32_t (*)(void* sink, const unsigned char* data, int32_t count);
// Told during decoding after every full output buffer: bytes produced so far of the total.
using LzProgressFn = void (*)(void* user, uint32_t done, uint32_t total);

// Where a coder reads from and writes to. The input buffer may already hold bytes
// (inputFill bytes, of which inputPos are consumed); it is refilled in chunks of inputSize.
struct LzStreams {
    LzReadFn read = nullptr;
    void* source = nullptr;
    unsigned char* input = nullptr;  // caller's chunk buffer
    int32_t inputSize = 0;
    int32_t inputFill = 0;
    int32_t inputPos = 0;
    int32_t inputEnded = 0;          // 1 once read returned 0
    int32_t bytesPastEnd = 0;        // bytes asked for after the end (each reads as 0xFF)
    LzWriteFn write = nullptr;
    void* sink = nullptr;
    LzProgressFn progress = nullptr;
    void* progressUser = nullptr;
};

// Results of LzEncode and LzDecode.
enum LzResult : int32_t {
    LZ_OK = 1,
    LZ_WRITE_FAILED = 0,  // the sink refused output
    LZ_CUT_STREAM = -1,   // the input ended long before the declared length was decoded
    LZ_NO_MEMORY = -2,    // the coder state could not be allocated
};

struct LzCoder;

// Coder state (dictionary, match tree, model, output buffer): about 60 KB. Null when out of memory.
LzCoder* LzCreateCoder();
void LzFreeCoder(LzCoder* coder);

// Next input byte through the chunk buffer, or -1 at the end of the input.
int32_t LzReadByte(LzStreams* io);

// Compresses the whole input into the sink; *consumed receives the number of input bytes.
LzResult LzEncode(LzCoder* coder, LzStreams* io, uint32_t* consumed);
// Decodes exactly `length` bytes into the sink (never more). Past the end of the input every bit
// reads as 1. Progress is reported as (0, length) before the first byte and after every buffer.
LzResult LzDecode(LzCoder* coder, LzStreams* io, uint32_t length);

// In-memory forms of the two, for callers that hold everything in memory.
LzResult LzEncodeMemory(const unsigned char* data, uint32_t size, std::vector<unsigned char>* out);
LzResult LzDecodeMemory(const unsigned char* stream, uint32_t size, uint32_t length,
                        std::vector<unsigned char>* out);
