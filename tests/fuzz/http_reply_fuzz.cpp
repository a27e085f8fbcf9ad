// Feeds arbitrary reply bytes to the HTTP client's reply handling: the download read loop and its
// header stripping, and the streamed reads, in pieces whose sizes come from the input too.
// Layout of an input: byte 0 chooses the piece size, byte 1 the buffer size, the rest is the reply.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "data/http_client.h"
#include "data/http_reply.h"
#include "base/app_context.h"

namespace {

struct Feed {
    const uint8_t* data;
    size_t size;
    size_t at;
    int piece;

    static int Receive(void* user, char* buffer, int capacity)
    {
        Feed* f = (Feed*)user;
        if (f->at >= f->size) return 0;
        size_t n = f->size - f->at;
        if (n > (size_t)f->piece) n = (size_t)f->piece;
        if (n > (size_t)capacity) n = (size_t)capacity;
        std::memcpy(buffer, f->data + f->at, n);
        f->at += n;
        return (int)n;
    }
};

void Check(bool condition)
{
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2) return 0;
    int piece = 1 + data[0] % 64;
    int bufferSize = 1 + data[1] * 4;
    data += 2;
    size -= 2;

    AppContext* ctx = new AppContext();

    // A download into a buffer of exactly bufferSize bytes (ASan sees any write past it).
    Feed whole{data, size, 0, piece};
    std::vector<char> buffer((size_t)bufferSize);
    int length = HttpReceiveAll(HttpByteSource{Feed::Receive, &whole}, buffer.data(), bufferSize);
    Check(length >= 0 && length < bufferSize);
    HttpFinishDownload(ctx, buffer.data(), length);
    Check(std::strlen(buffer.data()) < (size_t)bufferSize);
    Check(std::strlen(ctx->data.http.cookie) < sizeof ctx->data.http.cookie);

    // Streamed reads into a buffer of bufferSize + 1 bytes until the end or a failure.
    Feed stream{data, size, 0, piece};
    std::vector<char> readBuffer((size_t)bufferSize + 1);
    int32_t contentLength = 0;
    for (int guard = 0; guard < 100000; guard++) {
        int n = HttpReadFrom(ctx, HttpByteSource{Feed::Receive, &stream}, readBuffer.data(), bufferSize, &contentLength);
        Check(n >= -1 && n <= bufferSize);
        if (n <= 0) break;
        Check(readBuffer[(size_t)n] == 0);
    }
    Check(contentLength >= 0);

    delete ctx;
    return 0;
}
