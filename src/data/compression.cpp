// Compressed transfer files: their header, compressing a file into that form, and restoring a
// received file, decoded or copied as it is.
#include "data/compression.h"

#include <cstring>

namespace {

// Passes at most `remaining` bytes of another input through.
struct CappedSource {
    LzReadFn read;
    void* source;
    uint32_t remaining;
};

int32_t ReadCapped(void* source, unsigned char* dest, int32_t capacity) {
    auto* s = static_cast<CappedSource*>(source);
    if (s->remaining == 0 || s->read == nullptr) return 0;
    if (static_cast<uint32_t>(capacity) > s->remaining) capacity = static_cast<int32_t>(s->remaining);
    int32_t got = s->read(s->source, dest, capacity);
    if (got <= 0) return 0;
    if (got > capacity) got = capacity;
    s->remaining -= static_cast<uint32_t>(got);
    return got;
}

}  // namespace

void MakeTransferHeader(unsigned char header[kTransferHeaderSize], const char* name, uint32_t length) {
    std::memset(header, 0, kTransferHeaderSize);
    header[0] = 'l';
    header[1] = 'Z';
    if (name != nullptr) {
        size_t n = std::strlen(name);
        std::memcpy(header + 2, name, n < kTransferNameSize ? n : kTransferNameSize);
    }
    for (int32_t i = 0; i < 4; i++) {
        header[kTransferLengthOffset + i] = static_cast<unsigned char>(length >> (8 * i));
    }
}

LzResult CompressTransferData(LzStreams* io, const char* name, uint32_t length) {
    unsigned char header[kTransferHeaderSize];
    MakeTransferHeader(header, name, length);
    LzCoder* coder = LzCreateCoder();
    if (coder == nullptr) return LZ_NO_MEMORY;
    if (io->write(io->sink, header, kTransferHeaderSize) != 1) {
        LzFreeCoder(coder);
        return LZ_WRITE_FAILED;
    }
    // The coder reads until its input ends: end it at the declared length, so that a source
    // that grew meanwhile still matches its header.
    CappedSource capped{io->read, io->source, length};
    LzStreams streams = *io;
    streams.read = ReadCapped;
    streams.source = &capped;
    streams.inputFill = streams.inputPos = 0;
    streams.inputEnded = 0;
    uint32_t consumed = 0;
    LzResult rc = LzEncode(coder, &streams, &consumed);
    LzFreeCoder(coder);
    if (rc == LZ_OK && consumed != length) return LZ_CUT_STREAM;  // the source shrank
    return rc;
}

LzResult RestoreTransferData(LzStreams* io, int32_t* compressed, uint32_t* length) {
    unsigned char header[kTransferHeaderSize];
    int32_t n = 0;
    *compressed = 0;
    *length = 0;
    while (n < 2) {
        int32_t b = LzReadByte(io);
        if (b < 0) break;
        header[n++] = static_cast<unsigned char>(b);
    }
    if (n == 2 && header[0] == 'l' && header[1] == 'Z') {
        *compressed = 1;
        while (n < kTransferHeaderSize) {
            int32_t b = LzReadByte(io);
            if (b < 0) return LZ_CUT_STREAM;
            header[n++] = static_cast<unsigned char>(b);
        }
        uint32_t declared = 0;
        for (int32_t i = 3; i >= 0; i--) declared = (declared << 8) | header[kTransferLengthOffset + i];
        *length = declared;
        if (declared == 0) return LZ_OK;
        LzCoder* coder = LzCreateCoder();
        if (coder == nullptr) return LZ_NO_MEMORY;
        LzResult rc = LzDecode(coder, io, declared);
        LzFreeCoder(coder);
        return rc;
    }
    // A plain file: the bytes looked at, the rest of the buffer, then chunk after chunk.
    if (n > 0 && io->write(io->sink, header, n) != 1) return LZ_WRITE_FAILED;
    for (;;) {
        if (io->inputPos < io->inputFill) {
            if (io->write(io->sink, io->input + io->inputPos, io->inputFill - io->inputPos) != 1) {
                return LZ_WRITE_FAILED;
            }
            io->inputPos = io->inputFill;
        }
        if (io->inputEnded || io->read == nullptr || io->input == nullptr || io->inputSize <= 0) break;
        int32_t got = io->read(io->source, io->input, io->inputSize);
        if (got <= 0) break;
        io->inputFill = got > io->inputSize ? io->inputSize : got;
        io->inputPos = 0;
    }
    io->inputEnded = 1;
    return LZ_OK;
}
