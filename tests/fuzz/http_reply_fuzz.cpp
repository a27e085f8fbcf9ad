// Feeds arbitrary reply bytes to the HTTP client's reply handling: the download read loop and its
// header stripping, and the streamed reads, in pieces whose sizes come from the input too.
// Layout of an input: byte 0 chooses the piece size (its low six bits), byte 1 the buffer size,
// the rest is the reply. With bit 7 of byte 0 set the reply also comes through a TLS session: a
// server on the other end of a socket pair sends it in records of the piece size and the client's
// TLS layer hands what it decrypts to the same reply handling.
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "data/http_client.h"
#include "data/http_reply.h"
#include "base/app_context.h"
#include "data/tls_channel.h"
#include "support/tls_loopback.h"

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

// The server end of a TLS session over a socket pair, run a step at a time from the client's
// waits: the handshake, then the reply in records of `piece` bytes, then the closing alert.
struct TlsPipe {
    SSL* server;
    int serverFd;
    const uint8_t* data;
    size_t size;
    size_t sent;
    int piece;
    bool accepted;
    bool closed;
    int idle;   // steps in a row in which neither side could move

    static int Step(void* user, int fd, short events)
    {
        TlsPipe* p = (TlsPipe*)user;
        bool moved = false;
        if (!p->accepted) {
            int rc = SSL_accept(p->server);
            if (rc == 1) p->accepted = moved = true;
            else if (SSL_get_error(p->server, rc) != SSL_ERROR_WANT_READ) return 0;
        }
        if (p->accepted && !p->closed) {
            if (p->sent < p->size) {
                size_t n = p->size - p->sent < (size_t)p->piece ? p->size - p->sent : (size_t)p->piece;
                int rc = SSL_write(p->server, p->data + p->sent, (int)n);
                if (rc > 0) {
                    p->sent += (size_t)rc;
                    moved = true;
                }
            } else {
                SSL_shutdown(p->server);
                shutdown(p->serverFd, SHUT_WR);
                p->closed = moved = true;
            }
        }
        pollfd ready = {fd, events, 0};
        if (poll(&ready, 1, 0) > 0) moved = true;
        p->idle = moved ? 0 : p->idle + 1;
        return p->idle < 3;
    }
};

struct TlsSide {
    SSL_CTX* server = nullptr;
    TlsConfig* client = nullptr;
};

// The server's certificate and the client's settings that trust it, made once.
const TlsSide& Tls()
{
    static TlsSide side = [] {
        TlsSide made;
        std::filesystem::path dir = std::filesystem::temp_directory_path() / "lumo_http_reply_fuzz";
        std::filesystem::create_directories(dir);
        if (!MakeTestCertificates(dir.string())) return made;
        made.server = SSL_CTX_new(TLS_server_method());
        SSL_CTX_use_certificate_file(made.server, (dir / "good.pem").c_str(), SSL_FILETYPE_PEM);
        SSL_CTX_use_PrivateKey_file(made.server, (dir / "good.key").c_str(), SSL_FILETYPE_PEM);
        char error[kTlsErrorSize];
        made.client = TlsCreateConfig((dir / "ca.pem").c_str(), error, sizeof error);
        return made;
    }();
    return side;
}

int ReceiveTls(void* user, char* buffer, int capacity) { return TlsReceive((TlsChannel*)user, buffer, capacity); }

// The reply through a TLS session into a download buffer and through streamed reads.
void ThroughTls(AppContext* ctx, const uint8_t* data, size_t size, int piece, int bufferSize)
{
    const TlsSide& side = Tls();
    Check(side.server && side.client);
    for (int streamed = 0; streamed < 2; streamed++) {
        int fds[2];
        Check(socketpair(AF_UNIX, SOCK_STREAM, 0, fds) == 0);
        SSL* server = SSL_new(side.server);
        SSL_set_fd(server, fds[1]);
        TlsPipe pipe{server, fds[1], data, size, 0, piece, false, false, 0};
        char error[kTlsErrorSize];
        // The server's socket never blocks: TlsConnect makes the client's non-blocking itself.
        Check(fcntl(fds[1], F_SETFL, fcntl(fds[1], F_GETFL, 0) | O_NONBLOCK) == 0);
        TlsChannel* channel = TlsConnect(side.client, fds[0], "localhost", TlsPipe::Step, &pipe, error, sizeof error);
        Check(channel != nullptr);
        HttpByteSource source{ReceiveTls, channel};
        if (!streamed) {
            std::vector<char> buffer((size_t)bufferSize);
            int length = HttpReceiveAll(source, buffer.data(), bufferSize);
            Check(length >= 0 && length < bufferSize);
            Check(pipe.sent >= (size_t)length);
            Check(std::memcmp(buffer.data(), data, (size_t)length) == 0);   // the bytes as they were sent
            HttpFinishDownload(ctx, buffer.data(), length);
        } else {
            ctx->data.http.headerSkipped = 0;
            ctx->data.http.carryStart = ctx->data.http.carryLength = 0;
            ctx->data.http.replyBytes = 0;
            std::vector<char> readBuffer((size_t)bufferSize + 1);
            int32_t contentLength = 0;
            for (int guard = 0; guard < 100000; guard++) {
                int n = HttpReadFrom(ctx, source, readBuffer.data(), bufferSize, &contentLength);
                Check(n >= -1 && n <= bufferSize);
                if (n <= 0) break;
                Check(readBuffer[(size_t)n] == 0);
            }
        }
        TlsClose(channel);
        SSL_free(server);
        ERR_clear_error();
        close(fds[0]);
        close(fds[1]);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2) return 0;
    int piece = 1 + data[0] % 64;
    bool tls = (data[0] & 0x80) != 0;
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

    if (tls) ThroughTls(ctx, data, size, piece, bufferSize);

    delete ctx;
    return 0;
}
