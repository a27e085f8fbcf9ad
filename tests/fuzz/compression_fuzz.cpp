// Restores arbitrary bytes as a received file through a chunk buffer whose size the first byte
// chooses: nothing may crash, a compressed file may not produce more than its declared length,
// a plain file must come out unchanged. The bytes are also compressed and decoded again, which
// must give them back exactly.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "data/compression.h"

namespace {

struct Source {
    const uint8_t* data;
    size_t size;
    size_t pos;
};

int32_t ReadSource(void* source, unsigned char* dest, int32_t capacity) {
    auto* s = static_cast<Source*>(source);
    size_t n = s->size - s->pos;
    if (n > static_cast<size_t>(capacity)) n = static_cast<size_t>(capacity);
    std::memcpy(dest, s->data + s->pos, n);
    s->pos += n;
    return static_cast<int32_t>(n);
}

int32_t WriteSink(void* sink, const unsigned char* data, int32_t count) {
    if (count <= 0) std::abort();
    auto* out = static_cast<std::vector<unsigned char>*>(sink);
    out->insert(out->end(), data, data + count);
    return 1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    int32_t chunk = 1 + data[0] % 64;
    if (data[0] & 0x80) chunk *= 97;
    const uint8_t* file = data + 1;
    size_t fileSize = size - 1;

    std::vector<unsigned char> buffer(chunk);
    Source source{file, fileSize, 0};
    std::vector<unsigned char> out;
    LzStreams io;
    io.read = ReadSource;
    io.source = &source;
    io.input = buffer.data();
    io.inputSize = chunk;
    io.write = WriteSink;
    io.sink = &out;
    int32_t compressed = 0;
    uint32_t length = 0;
    LzResult rc = RestoreTransferData(&io, &compressed, &length);
    if (compressed) {
        if (out.size() > length) std::abort();
        if (rc == LZ_OK && out.size() != length) std::abort();
    } else if (rc != LZ_OK || out.size() != fileSize ||
               (fileSize > 0 && std::memcmp(out.data(), file, fileSize) != 0)) {
        std::abort();
    }

    std::vector<unsigned char> stream;
    std::vector<unsigned char> back;
    if (LzEncodeMemory(file, static_cast<uint32_t>(fileSize), &stream) != LZ_OK) std::abort();
    if (LzDecodeMemory(stream.data(), static_cast<uint32_t>(stream.size()),
                       static_cast<uint32_t>(fileSize), &back) != LZ_OK) {
        std::abort();
    }
    if (back.size() != fileSize || (fileSize > 0 && std::memcmp(back.data(), file, fileSize) != 0)) {
        std::abort();
    }
    return 0;
}
