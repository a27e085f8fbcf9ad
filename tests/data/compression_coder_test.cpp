// The bit-stream coder on its own: exact round trips, chunking that never changes the stream,
// cut streams, and the declared length as a hard limit.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "storage/lz_coder.h"

namespace {

using Bytes = std::vector<unsigned char>;

Bytes TextData(size_t size) {
    static const char* words[] = {"customer", "order", "the", "quantity", "price", "\r\n",
                                  "delivered", "2024-01-31", "north", "warehouse", ";", " "};
    std::mt19937 rng(7);
    Bytes out;
    while (out.size() < size) {
        const char* w = words[rng() % 12];
        out.insert(out.end(), w, w + std::strlen(w));
        out.push_back(' ');
    }
    out.resize(size);
    return out;
}

Bytes RandomData(size_t size, uint32_t seed) {
    std::mt19937 rng(seed);
    Bytes out(size);
    for (auto& b : out) b = static_cast<unsigned char>(rng());
    return out;
}

// Binary records: small integers, repeated structure, some noise.
Bytes BinaryData(size_t size) {
    std::mt19937 rng(11);
    Bytes out;
    uint32_t id = 1000;
    while (out.size() < size) {
        uint32_t rec[4] = {id++, static_cast<uint32_t>(rng() % 500), 0, 0xFFFF0000u};
        const auto* p = reinterpret_cast<const unsigned char*>(rec);
        out.insert(out.end(), p, p + sizeof rec);
    }
    out.resize(size);
    return out;
}

struct ChunkedSource {
    const Bytes* data;
    size_t pos = 0;
};

int32_t ReadChunk(void* source, unsigned char* dest, int32_t capacity) {
    auto* s = static_cast<ChunkedSource*>(source);
    size_t n = std::min(static_cast<size_t>(capacity), s->data->size() - s->pos);
    std::memcpy(dest, s->data->data() + s->pos, n);
    s->pos += n;
    return static_cast<int32_t>(n);
}

int32_t Append(void* sink, const unsigned char* data, int32_t count) {
    auto* v = static_cast<Bytes*>(sink);
    EXPECT_LE(count, kLzOutputBufferSize);
    v->insert(v->end(), data, data + count);
    return 1;
}

// Encodes or decodes through a chunk buffer of exactly `chunk` bytes (heap-allocated so that a
// read past it is caught).
LzResult RunChunked(bool encode, const Bytes& input, int32_t chunk, uint32_t length, Bytes* out) {
    LzCoder* coder = LzCreateCoder();
    std::vector<unsigned char> buffer(chunk);
    ChunkedSource source{&input};
    LzStreams io;
    io.read = ReadChunk;
    io.source = &source;
    io.input = buffer.data();
    io.inputSize = chunk;
    io.write = Append;
    io.sink = out;
    uint32_t consumed = 0;
    LzResult rc = encode ? LzEncode(coder, &io, &consumed) : LzDecode(coder, &io, length);
    if (encode) {
        EXPECT_EQ(consumed, input.size());
    }
    LzFreeCoder(coder);
    return rc;
}

struct RoundTripCase {
    const char* id;
    Bytes data;
};

TEST(LzCoder, RoundTripsAreExact) {
    const RoundTripCase cases[] = {
        {"one-byte", Bytes{'x'}},
        {"one-zero-byte", Bytes{0}},
        {"one-space", Bytes{' '}},
        {"two-bytes", Bytes{'a', 'b'}},
        {"text-59", TextData(59)},
        {"text-60", TextData(60)},
        {"text-61", TextData(61)},
        {"text-4095", TextData(4095)},
        {"text-4097", TextData(4097)},
        {"text-300k", TextData(300000)},
        {"binary-100k", BinaryData(100000)},
        {"equal-1", Bytes(1, 0xAA)},
        {"equal-61", Bytes(61, 0)},
        {"equal-1m", Bytes(1 << 20, 'z')},
        {"spaces-10k", Bytes(10000, ' ')},
        {"random-1k", RandomData(1000, 1)},
        {"random-200k", RandomData(200000, 2)},
        {"all-byte-values", [] {
             Bytes b;
             for (int r = 0; r < 40; r++)
                 for (int i = 0; i < 256; i++) b.push_back(static_cast<unsigned char>(i * r));
             return b;
         }()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        Bytes stream;
        ASSERT_EQ(LzEncodeMemory(c.data.data(), c.data.size(), &stream), LZ_OK);
        Bytes back;
        ASSERT_EQ(LzDecodeMemory(stream.data(), stream.size(), c.data.size(), &back), LZ_OK);
        EXPECT_TRUE(back == c.data) << "decoded " << back.size() << " bytes";
    }
}

TEST(LzCoder, OneLiteralGivesTheWorkedOutStream) {
    // "x" is symbol 121 of 314 in the fresh model: the interval [80563, 80980) of [0, 131072).
    // Renormalising sends 1 0 0 1 1 1 and leaves one pending bit with low = 22912 < 0x8000;
    // the end sends 0 and the two pending 1 bits, then seven 0 bits complete the byte:
    // 1001 1101 1000 0000.
    const unsigned char x = 'x';
    Bytes stream;
    ASSERT_EQ(LzEncodeMemory(&x, 1, &stream), LZ_OK);
    EXPECT_EQ(stream, (Bytes{0x9D, 0x80}));
    Bytes back;
    ASSERT_EQ(LzDecodeMemory(stream.data(), stream.size(), 1, &back), LZ_OK);
    EXPECT_EQ(back, Bytes{'x'});
}

TEST(LzCoder, LargeMixedFileRoundTrips) {
    // Several megabytes mixing every kind of content, so the model halves its frequencies many
    // times and the dictionary wraps around often.
    Bytes data = TextData(1500000);
    Bytes bin = BinaryData(1000000);
    Bytes rnd = RandomData(600000, 3);
    data.insert(data.end(), bin.begin(), bin.end());
    data.insert(data.end(), 300000, 0);
    data.insert(data.end(), rnd.begin(), rnd.end());
    Bytes stream;
    ASSERT_EQ(LzEncodeMemory(data.data(), data.size(), &stream), LZ_OK);
    Bytes back;
    ASSERT_EQ(LzDecodeMemory(stream.data(), stream.size(), data.size(), &back), LZ_OK);
    EXPECT_TRUE(back == data);
}

TEST(LzCoder, CompressesRedundantDataAndBarelyGrowsRandomData) {
    struct Case {
        const char* id;
        Bytes data;
        double maxRatio;  // compressed size / original size
    } cases[] = {
        {"equal-1m", Bytes(1 << 20, 'z'), 0.025}  /* ~9.3 bits per 60-byte match */,
        {"text-300k", TextData(300000), 0.45},
        {"random-200k", RandomData(200000, 4), 1.02},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        Bytes stream;
        ASSERT_EQ(LzEncodeMemory(c.data.data(), c.data.size(), &stream), LZ_OK);
        EXPECT_LT(static_cast<double>(stream.size()), c.maxRatio * c.data.size());
    }
}

TEST(LzCoder, ChunkSizeNeverChangesTheStream) {
    Bytes data = TextData(70000);
    Bytes reference;
    ASSERT_EQ(LzEncodeMemory(data.data(), data.size(), &reference), LZ_OK);
    const int32_t chunks[] = {1, 2, 3, 26, 59, 60, 61, 500, 4096, 65536, 1 << 20};
    for (int32_t chunk : chunks) {
        SCOPED_TRACE(chunk);
        Bytes stream;
        ASSERT_EQ(RunChunked(true, data, chunk, 0, &stream), LZ_OK);
        EXPECT_TRUE(stream == reference);
        Bytes back;
        ASSERT_EQ(RunChunked(false, reference, chunk, data.size(), &back), LZ_OK);
        EXPECT_TRUE(back == data);
    }
}

TEST(LzCoder, ReusedCoderGivesTheSameStream) {
    // A coder reused after a different input must not carry anything over.
    Bytes first = RandomData(5000, 9);
    Bytes second = TextData(30);
    Bytes fresh;
    ASSERT_EQ(LzEncodeMemory(second.data(), second.size(), &fresh), LZ_OK);
    LzCoder* coder = LzCreateCoder();
    for (const Bytes* input : {&first, &second}) {  // NOLINT
        Bytes stream;
        ChunkedSource source{input};
        unsigned char buffer[64];
        LzStreams io;
        io.read = ReadChunk;
        io.source = &source;
        io.input = buffer;
        io.inputSize = sizeof buffer;
        io.write = Append;
        io.sink = &stream;
        ASSERT_EQ(LzEncode(coder, &io, nullptr), LZ_OK);
        if (input == &second) {
            EXPECT_TRUE(stream == fresh);
        }
    }
    LzFreeCoder(coder);
}

TEST(LzCoder, BitsPastTheEndReadAsOnes) {
    Bytes data = TextData(20000);
    Bytes stream;
    ASSERT_EQ(LzEncodeMemory(data.data(), data.size(), &stream), LZ_OK);
    struct Case {
        const char* id;
        size_t cut;  // bytes removed from the end of the stream
    } cases[] = {{"cut-1", 1}, {"cut-3", 3}, {"cut-100", 100}, {"cut-all-but-5", stream.size() - 5}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        // Exactly sized copies: a read past the end of the input would be caught.
        Bytes cut(stream.begin(), stream.end() - c.cut);
        Bytes padded = cut;
        padded.insert(padded.end(), kLzMaxBytesPastEnd, 0xFF);
        Bytes fromCut;
        LzResult rcCut = LzDecodeMemory(cut.data(), cut.size(), data.size(), &fromCut);
        Bytes fromPadded;
        LzDecodeMemory(padded.data(), padded.size(), data.size(), &fromPadded);
        // The cut stream decodes as if it went on with 1 bits, as far as it is decoded.
        ASSERT_LE(fromCut.size(), fromPadded.size());
        EXPECT_TRUE(std::equal(fromCut.begin(), fromCut.end(), fromPadded.begin()));
        EXPECT_LE(fromCut.size(), data.size());
        if (c.cut >= 100) {
            EXPECT_EQ(rcCut, LZ_CUT_STREAM);
            EXPECT_LT(fromCut.size(), data.size());
        }
    }
}

TEST(LzCoder, DeclaredLengthIsAHardLimit) {
    // A stream of long matches decoded with shorter declared lengths: every length is honoured
    // exactly, even when it ends in the middle of a match.
    Bytes data(3000, 'q');
    Bytes stream;
    ASSERT_EQ(LzEncodeMemory(data.data(), data.size(), &stream), LZ_OK);
    const uint32_t lengths[] = {1, 2, 30, 61, 499, 500, 501, 2999};
    for (uint32_t length : lengths) {
        SCOPED_TRACE(length);
        Bytes back;
        ASSERT_EQ(LzDecodeMemory(stream.data(), stream.size(), length, &back), LZ_OK);
        EXPECT_TRUE(back == Bytes(length, 'q'));
    }
}

TEST(LzCoder, EmptyStreamsAndZeroLengths) {
    Bytes back;
    EXPECT_EQ(LzDecodeMemory(nullptr, 0, 0, &back), LZ_OK);
    EXPECT_TRUE(back.empty());
    // No input at all but a declared length: the decoder gives up instead of inventing data.
    EXPECT_EQ(LzDecodeMemory(nullptr, 0, 1000000, &back), LZ_CUT_STREAM);
    EXPECT_LT(back.size(), 1000u);
}

TEST(LzCoder, ProgressIsReportedEveryOutputBuffer) {
    Bytes data = TextData(1700);
    Bytes stream;
    ASSERT_EQ(LzEncodeMemory(data.data(), data.size(), &stream), LZ_OK);
    std::vector<uint32_t> reports;
    LzCoder* coder = LzCreateCoder();
    Bytes back;
    LzStreams io;
    io.input = stream.data();
    io.inputSize = io.inputFill = static_cast<int32_t>(stream.size());
    io.inputEnded = 1;
    io.write = Append;
    io.sink = &back;
    io.progress = [](void* user, uint32_t done, uint32_t total) {
        EXPECT_EQ(total, 1700u);
        static_cast<std::vector<uint32_t>*>(user)->push_back(done);
    };
    io.progressUser = &reports;
    ASSERT_EQ(LzDecode(coder, &io, data.size()), LZ_OK);
    LzFreeCoder(coder);
    EXPECT_EQ(reports, (std::vector<uint32_t>{0, 500, 1000, 1500, 1700}));
}

TEST(LzCoder, RefusedOutputStopsTheCoder) {
    Bytes data = RandomData(20000, 5);
    int calls = 0;
    LzCoder* coder = LzCreateCoder();
    for (bool encode : {true, false}) {
        SCOPED_TRACE(encode ? "encode" : "decode");
        Bytes input = data;
        if (!encode) {
            input.clear();
            LzEncodeMemory(data.data(), data.size(), &input);
        }
        ChunkedSource source{&input};
        unsigned char buffer[256];
        calls = 0;
        LzStreams io;
        io.read = ReadChunk;
        io.source = &source;
        io.input = buffer;
        io.inputSize = sizeof buffer;
        io.sink = &calls;
        io.write = [](void* sink, const unsigned char*, int32_t) -> int32_t {
            return ++*static_cast<int*>(sink) < 3 ? 1 : 0;
        };
        LzResult rc = encode ? LzEncode(coder, &io, nullptr) : LzDecode(coder, &io, data.size());
        EXPECT_EQ(rc, LZ_WRITE_FAILED);
        EXPECT_EQ(calls, 3);
    }
    LzFreeCoder(coder);
}

}  // namespace
