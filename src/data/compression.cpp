// Compressed transfer files: their header, compressing a file into that form, and restoring a
// received file, decoded or copied as it is.
#include "data/compression.h"

#include <cstring>

#include "data/http_client.h"
#include "base/app_context.h"
#include "base/format_text.h"
#include "base/text_utils.h"
#include "storage/bundle_store.h"
#include "storage/host_files.h"

namespace {

// Passes at most `remaining` bytes of another input through.
struct CappedSource {
    LzReadFn read;
    void* source;
    // Counts down as bytes pass through; at 0 ReadCapped reports the end of the input even if the
    // source has more.
    uint32_t remaining;
};

int32_t ReadCapped(void* source, unsigned char* dest, int32_t capacity) {
    auto* s = static_cast<CappedSource*>(source);
    if (s->remaining == 0 || s->read == nullptr) return 0;
    // Compared as unsigned because remaining can exceed the int32_t range; when it is the smaller
    // of the two, it fits the cast back.
    if (static_cast<uint32_t>(capacity) > s->remaining) capacity = static_cast<int32_t>(s->remaining);
    int32_t got = s->read(s->source, dest, capacity);
    if (got <= 0) return 0;
    // A reader that reports more than it was asked for is held to the request, so the subtraction
    // below cannot wrap past zero.
    if (got > capacity) got = capacity;
    s->remaining -= static_cast<uint32_t>(got);
    return got;
}

}  // namespace

// Lays out the mark "lZ", the name from byte 2 on and the length at kTransferLengthOffset; bytes
// that nothing fills stay zero. RestoreTransferData depends on the same layout.
void MakeTransferHeader(unsigned char header[kTransferHeaderSize], const char* name, uint32_t length) {
    std::memset(header, 0, kTransferHeaderSize);
    header[0] = 'l';
    header[1] = 'Z';
    if (name != nullptr) {
        size_t n = std::strlen(name);
        // A longer name is cut to kTransferNameSize bytes without a terminator of its own; a
        // shorter one is followed by the zeros set above.
        std::memcpy(header + 2, name, n < kTransferNameSize ? n : kTransferNameSize);
    }
    for (int32_t i = 0; i < 4; i++) {
        // Lowest byte first, whatever the host's byte order: 0x1234 is stored as 34 12 00 00.
        header[kTransferLengthOffset + i] = static_cast<unsigned char>(length >> (8 * i));
    }
}

// Writes the header, then the encoded data. The length has to be known beforehand, because the
// header goes out first and is not revisited.
LzResult CompressTransferData(LzStreams* io, const char* name, uint32_t length) {
    unsigned char header[kTransferHeaderSize];
    MakeTransferHeader(header, name, length);
    // Created before the header is written, so running out of memory here leaves the sink
    // untouched.
    LzCoder* coder = LzCreateCoder();
    if (coder == nullptr) return LZ_NO_MEMORY;
    if (io->write(io->sink, header, kTransferHeaderSize) != 1) {
        LzFreeCoder(coder);
        return LZ_WRITE_FAILED;
    }
    // The coder reads until its input ends: end it at the declared length, so that a source
    // that grew meanwhile still matches its header.
    CappedSource capped{io->read, io->source, length};
    // A copy, so the capped reader replaces the source for this call only and the caller's record
    // keeps its own reader.
    LzStreams streams = *io;
    streams.read = ReadCapped;
    streams.source = &capped;
    // Bytes already waiting in the buffer would not have passed through ReadCapped, so the encoder
    // starts with an empty buffer.
    streams.inputFill = streams.inputPos = 0;
    streams.inputEnded = 0;
    uint32_t consumed = 0;
    LzResult rc = LzEncode(coder, &streams, &consumed);
    LzFreeCoder(coder);
    // With 1000 bytes declared and a source ending after 900, consumed is 900 and the result is a
    // cut stream. A read error ends the same way, since ReadCapped turns it into an end of input.
    if (rc == LZ_OK && consumed != length) return LZ_CUT_STREAM;  // the source shrank
    return rc;
}

// Decides by the first two bytes whether to decode or to copy. On return, compressed tells which
// path was taken, and length holds the declared size, or 0 for a plain file.
LzResult RestoreTransferData(LzStreams* io, int32_t* compressed, uint32_t* length) {
    unsigned char header[kTransferHeaderSize];
    int32_t n = 0;
    *compressed = 0;
    *length = 0;
    // A file of no or one byte ends this loop early and is then handled as plain.
    while (n < 2) {
        int32_t b = LzReadByte(io);
        if (b < 0) break;
        header[n++] = static_cast<unsigned char>(b);
    }
    // From here on the file counts as compressed: if it ends inside the header, that is a cut
    // stream and not a plain copy.
    if (n == 2 && header[0] == 'l' && header[1] == 'Z') {
        *compressed = 1;
        while (n < kTransferHeaderSize) {
            int32_t b = LzReadByte(io);
            if (b < 0) return LZ_CUT_STREAM;
            header[n++] = static_cast<unsigned char>(b);
        }
        uint32_t declared = 0;
        // Goes from the highest byte down, undoing MakeTransferHeader: 34 12 00 00 becomes 0x1234.
        for (int32_t i = 3; i >= 0; i--) declared = (declared << 8) | header[kTransferLengthOffset + i];
        *length = declared;
        // Nothing is left to decode, so success needs neither a coder nor a write.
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
        // Bytes can be waiting here from the LzReadByte calls above or from a caller that filled
        // the buffer beforehand, as DecodeNV does. They must go out before the next read
        // overwrites them.
        if (io->inputPos < io->inputFill) {
            if (io->write(io->sink, io->input + io->inputPos, io->inputFill - io->inputPos) != 1) {
                return LZ_WRITE_FAILED;
            }
            io->inputPos = io->inputFill;
        }
        // Tested only after the buffer has been emptied, so the last chunk is written before the
        // loop ends.
        if (io->inputEnded || io->read == nullptr || io->input == nullptr || io->inputSize <= 0) break;
        int32_t got = io->read(io->source, io->input, io->inputSize);
        if (got <= 0) break;
        // Keeps the fill within the buffer even if the reader reports more than its size.
        io->inputFill = got > io->inputSize ? io->inputSize : got;
        io->inputPos = 0;
    }
    io->inputEnded = 1;
    return LZ_OK;
}

// ---- Bundle and host files -------------------------------------------------------------------

namespace {

// One end of a transfer: a bundle file or a host file.
struct TransferFile {
    AppContext* ctx;
    int32_t handle;
    int32_t isHost;
    // Grows with successful writes only; after a transfer it is the size to which a bundle
    // destination is truncated.
    uint32_t written;
};

// End of file and read error both come back as 0. CompressTransferData can still notice an early
// end by its byte count.
int32_t ReadTransferFile(void* source, unsigned char* dest, int32_t capacity) {
    auto* f = static_cast<TransferFile*>(source);
    int32_t got = f->isHost ? ReadHostFile(f->ctx, f->handle, dest, capacity)
                            : ReadBundleFile(f->ctx, f->handle, dest, capacity);
    return got > 0 ? got : 0;
}

// WriteHostFile is checked against the byte count and WriteBundleFile against 1; both become the 1
// or 0 that the streams expect. A short host write is a failure and adds nothing to written.
int32_t WriteTransferFile(void* sink, const unsigned char* data, int32_t count) {
    auto* f = static_cast<TransferFile*>(sink);
    int32_t ok = f->isHost ? WriteHostFile(f->ctx, f->handle, data, count) == count
                           : WriteBundleFile(f->ctx, f->handle, data, count) == 1;
    if (ok) f->written += static_cast<uint32_t>(count);
    return ok ? 1 : 0;
}

void CloseTransferFile(TransferFile* f) {
    if (f->handle < 0) return;
    if (f->isHost) {
        CloseHostFile(f->ctx, f->handle);
    } else {
        CloseBundleFile(f->ctx, f->handle);
    }
    // Marks the end as closed, so a second close or abandon does nothing.
    f->handle = -1;
}

// Ends a failed transfer's output: a bundle file keeps the version it had before (a new one
// disappears), so a failure never leaves half a file behind in the bundle.
void AbandonTransferFile(TransferFile* f) {
    if (f->handle < 0) return;
    if (f->isHost) {
        CloseHostFile(f->ctx, f->handle);
    } else {
        AbandonBundleFile(f->ctx, f->handle);
    }
    f->handle = -1;
}

// Decoding progress for the synchronisation's window: a title when decoding starts, then the
// byte count after every output buffer.
void ReportDecodeProgress(void* user, uint32_t done, uint32_t total) {
    auto* ctx = static_cast<AppContext*>(user);
    if (ctx->data.transferProgress == nullptr) return;
    if (done == 0) {
        char text[40];
        // Rounds up to whole K: 1025 bytes give 2048 / 1024 = 2. The sum is made in 64 bits
        // because a total near the 32-bit limit would wrap.
        FormatText(text, "\nDecoding %d K", (static_cast<uint64_t>(total) + 1023) / 1024);
        ctx->data.transferProgress(ctx, text, 0, total);
    } else {
        ctx->data.transferProgress(ctx, nullptr, done, total);
    }
}

// The format must take exactly one text, the name; a message beyond 399 characters is cut.
void LogTransfer(AppContext* ctx, const char* format, const char* name) {
    char text[400];
    FormatText(text, format, name);
    HttpLog(ctx, text);
}

// A host destination is a plain file name in the current directory: no directory part.
int32_t IsPlainHostName(const char* name) {
    if (name == nullptr || name[0] == 0) return 0;
    // Both name directories without containing a separator, so the test below would let them
    // through.
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) return 0;
    return std::strchr(name, '/') == nullptr && std::strchr(name, '\\') == nullptr;
}

}  // namespace

// Compresses a bundle or host file into a bundle file and returns 1 on success, otherwise 0. The
// caller's buffer serves only as the input window, so its size sets how much is read at a time,
// not how large a file may be.
int32_t EncodeNV(AppContext* ctx, const char* source, const char* destination, char* buffer,
                 int32_t bufferSize, int32_t sourceIsHost) {
    if (source == nullptr || destination == nullptr || buffer == nullptr || bufferSize <= 0) return 0;
    // Names that match without regard to case count as one bundle file, which is left as it is and
    // reported as done.
    if (!sourceIsHost && CompareNoCase(source, destination) == 0) return 1;
    // Opened before the source, so each failure from here on has to abandon it to bring back the
    // earlier version.
    TransferFile dest{ctx, OpenBundleFile(ctx, destination, kBundleOpenCreate), 0, 0};
    if (dest.handle < 0) {
        LogTransfer(ctx, "EncodeNV: unable to open dest file %s\n", destination);
        return 0;
    }
    TransferFile src{ctx, -1, sourceIsHost ? 1 : 0, 0};
    src.handle = sourceIsHost ? OpenHostFile(ctx, source, 3) : OpenBundleFile(ctx, source, kBundleOpenRead);
    if (src.handle < 0) {
        LogTransfer(ctx, sourceIsHost ? "EncodeNV: unable to open source file%s\n"
                                      : "EncodeNV: unable to open source file %s\n", source);
        AbandonTransferFile(&dest);
        return 0;
    }
    int32_t size = sourceIsHost ? HostFileSize(ctx, src.handle) : BundleFileSize(ctx, src.handle);
    // An empty source is refused along with a failed size query, so this path never writes a
    // header that declares 0 bytes.
    if (size <= 0) {
        LogTransfer(ctx, "EncodeNV: source file %s size is zero \n", source);
        CloseTransferFile(&src);
        AbandonTransferFile(&dest);
        return 0;
    }
    LzStreams io;
    io.read = ReadTransferFile;
    io.source = &src;
    io.input = reinterpret_cast<unsigned char*>(buffer);
    io.inputSize = bufferSize;
    io.write = WriteTransferFile;
    io.sink = &dest;
    // The size measured above becomes the declared length. A source that grows is cut there; one
    // that shrinks gives LZ_CUT_STREAM, logged below as changed while reading.
    LzResult rc = CompressTransferData(&io, source, static_cast<uint32_t>(size));
    if (rc == LZ_OK) {
        // The destination may have held a longer file before.
        TruncateBundleFile(ctx, dest.handle, static_cast<int32_t>(dest.written));
    } else if (rc == LZ_NO_MEMORY) {
        LogTransfer(ctx, "EncodeNV: not enough memory for %s\n", source);
    } else if (rc == LZ_WRITE_FAILED) {
        LogTransfer(ctx, "EncodeNV: unable to write dest file %s\n", destination);
    } else {
        LogTransfer(ctx, "EncodeNV: source file %s changed while reading\n", source);
    }
    CloseTransferFile(&src);
    if (rc == LZ_OK)
        CloseTransferFile(&dest);
    else
        AbandonTransferFile(&dest);
    return rc == LZ_OK ? 1 : 0;
}

// Restores a bundle file into the bundle or the host's current directory and returns 1 on success,
// otherwise 0. Sources that were never compressed are accepted too and copied byte for byte.
int32_t DecodeNV(AppContext* ctx, const char* source, const char* destination, char* buffer,
                 int32_t bufferSize, int32_t destinationIsBundle) {
    if (source == nullptr || destination == nullptr || buffer == nullptr || bufferSize <= 0) return 0;
    if (destinationIsBundle && CompareNoCase(source, destination) == 0) return 1;
    TransferFile src{ctx, OpenBundleFile(ctx, source, kBundleOpenRead), 0, 0};
    if (src.handle < 0) {
        LogTransfer(ctx, "DecodeNV: unable to open source file%s\n", source);
        return 0;
    }
    // Worked out once for both uses below: a name with a directory part is neither deleted nor
    // opened, and ends in the "unable to open dest file" message.
    int32_t hostNameOk = destinationIsBundle || IsPlainHostName(destination);
    // This first read tests for an empty source before the destination is opened, and its bytes
    // stay in the buffer as the start of the stream.
    int32_t got = ReadTransferFile(&src, reinterpret_cast<unsigned char*>(buffer), bufferSize);
    // An empty source removes the destination, yet the call still returns 0. A failed first read
    // lands here as well, since ReadTransferFile gives 0 for both.
    if (got == 0) {
        if (destinationIsBundle) {
            DeleteBundleFile(ctx, destination);
        } else if (hostNameOk) {
            DeleteHostFile(ctx, destination);
        }
        CloseTransferFile(&src);
        LogTransfer(ctx, "DecodeNV: File%s is empty\n", source);
        return 0;
    }
    TransferFile dest{ctx, -1, destinationIsBundle ? 0 : 1, 0};
    if (destinationIsBundle) {
        // The bundle replaces the file whole when it is closed; until then its old version stays.
        dest.handle = OpenBundleFile(ctx, destination, kBundleOpenCreate);
    } else if (hostNameOk) {
        dest.handle = OpenHostFile(ctx, destination, 2);
    }
    if (dest.handle < 0) {
        LogTransfer(ctx, "DecodeNV: unable to open dest file%s\n", destination);
        CloseTransferFile(&src);
        return 0;
    }
    LzStreams io;
    io.read = ReadTransferFile;
    io.source = &src;
    io.input = reinterpret_cast<unsigned char*>(buffer);
    io.inputSize = bufferSize;
    // Hands over the bytes from the first read; without this the start of the file, header
    // included, would be skipped.
    io.inputFill = got;
    io.write = WriteTransferFile;
    io.sink = &dest;
    io.progress = ReportDecodeProgress;
    io.progressUser = ctx;
    int32_t compressed = 0;
    uint32_t length = 0;
    LzResult rc = RestoreTransferData(&io, &compressed, &length);
    if (rc == LZ_CUT_STREAM) {
        LogTransfer(ctx, "DecodeNV: File%s is cut short\n", source);
    } else if (rc == LZ_WRITE_FAILED) {
        LogTransfer(ctx, "DecodeNV: unable to write dest file%s\n", destination);
    } else if (rc == LZ_NO_MEMORY) {
        LogTransfer(ctx, "DecodeNV: not enough memory for %s\n", source);
    }
    // The destination may have held a longer file before.
    if (rc == LZ_OK && destinationIsBundle) {
        TruncateBundleFile(ctx, dest.handle, static_cast<int32_t>(dest.written));
    }
    CloseTransferFile(&src);
    // Only a bundle destination can return to its earlier version; a host file is simply closed,
    // whatever the result.
    if (rc == LZ_OK || !destinationIsBundle)
        CloseTransferFile(&dest);
    else
        AbandonTransferFile(&dest);
    return rc == LZ_OK ? 1 : 0;
}
