// HTTP client figures: reply handling from memory, and whole exchanges with a loopback server
// thread (a 32 KB page into the page buffer, a 1 MB body through streamed reads), the same 1 MB
// over HTTPS, and a logon round trip (connect, handshake, request, reply) over HTTPS and plain
// HTTP. The HTTPS server uses a test authority and certificate made at start (P-256 keys).
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "data/http_client.h"
#include "data/http_reply.h"
#include "base/app_context.h"
#include "support/tls_loopback.h"

namespace {

// Measures the HTTP client against replies prepared in advance, first from memory and then from
// loopback servers with and without TLS. MakeReply builds such a reply with a Content-Length that
// matches its body. A network benchmark starts its server first, points a new AppContext at the
// server's port and runs the exchanges. It releases the context before the server goes out of
// scope. The plain and TLS variants share their timed loops, so the difference between them is the
// cost of TLS.
std::string MakeReply(size_t bodySize)
{
    std::string body(bodySize, 'x');
    return "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\nSet-Cookie: SID=abc; path=/\r\nContent-Length: " +
           std::to_string(bodySize) + "\r\n\r\n" + body;
}

// Stands in for a socket: Receive hands out the reply piece by piece and moves at forward. The
// text is only pointed to, so it must outlive this object.
struct MemoryReply {
    const std::string* reply;
    size_t at;
    static int Receive(void* user, char* buffer, int capacity)
    {
        MemoryReply* m = (MemoryReply*)user;
        // After the last byte n is 0, which tells the receiver that the stream has ended. The
        // 32,096-byte reply comes as 21 pieces of 1,460 bytes and one of 1,436.
        size_t n = std::min(m->reply->size() - m->at, (size_t)std::min(capacity, 1460));   // one segment at a time
        std::memcpy(buffer, m->reply->data() + m->at, n);
        m->at += n;
        return (int)n;
    }
};

void BM_ReplyFromMemory(benchmark::State& state)
{
    AppContext* ctx = new AppContext();
    std::string reply = MakeReply(32000);
    std::vector<char> buffer(32768);
    for (auto _ : state) {
        // A new object for each iteration starts again at offset 0.
        MemoryReply m{&reply, 0};
        int length = HttpReceiveAll(HttpByteSource{MemoryReply::Receive, &m}, buffer.data(), (int)buffer.size());
        benchmark::DoNotOptimize(HttpFinishDownload(ctx, buffer.data(), length));
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)reply.size());
    delete ctx;
}
BENCHMARK(BM_ReplyFromMemory);

// A loopback server that answers every connection with the same reply after reading the request.
class LoopbackServer {
public:
    explicit LoopbackServer(std::string reply) : reply_(std::move(reply))
    {
        listener_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address = {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // The port is still 0 here, so the system picks a free one, and getsockname below finds
        // out which.
        bind(listener_, (sockaddr*)&address, sizeof address);
        // Listening starts before the thread does, so a client that connects at once is queued
        // until accept runs.
        listen(listener_, 16);
        socklen_t size = sizeof address;
        getsockname(listener_, (sockaddr*)&address, &size);
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { Serve(); });
    }
    // The order matters: the flag is set first, then shutdown wakes a thread blocked in accept,
    // and only then can join return.
    ~LoopbackServer()
    {
        stop_ = true;
        shutdown(listener_, SHUT_RDWR);
        close(listener_);
        thread_.join();
    }
    int Port() const { return port_; }

private:
    // Serves one connection at a time until accept fails or stop_ is set. The request is not
    // interpreted, so each path and method gets the same reply.
    void Serve()
    {
        while (!stop_) {
            int fd = accept(listener_, nullptr, nullptr);
            if (fd < 0) return;
            std::string request;
            char piece[4096];
            // Searches all the text received so far, because the blank line that ends the header
            // may be split between two reads. A body after it is not waited for.
            while (request.find("\r\n\r\n") == std::string::npos) {
                ssize_t n = recv(fd, piece, sizeof piece, 0);
                if (n <= 0) break;
                request.append(piece, (size_t)n);
            }
            // MSG_NOSIGNAL turns a client that has already gone into an error result; otherwise
            // SIGPIPE would end the process.
            send(fd, reply_.data(), reply_.size(), MSG_NOSIGNAL);
            // Closing after each reply means that each download has to open a new connection.
            close(fd);
        }
    }
    std::string reply_;
    int listener_ = -1;
    int port_ = 0;
    // Atomic because the destructor sets it while the server thread reads it.
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

void BM_DownloadPage(benchmark::State& state)
{
    LoopbackServer server(MakeReply(32000));
    AppContext* ctx = new AppContext();
    HttpConfigure(ctx, "127.0.0.1", "", "lumoss", 0, server.Port());
    std::vector<char> buffer(32768);
    for (auto _ : state)
        benchmark::DoNotOptimize(HttpDownload(ctx, 0, "page.htm", nullptr, 0, buffer.data(), (int)buffer.size()));
    delete ctx;
}
BENCHMARK(BM_DownloadPage)->Unit(benchmark::kMicrosecond);

// Streams one 1 MB body from the configured server.
void StreamOneMegabyte(benchmark::State& state, AppContext* ctx)
{
    std::vector<char> buffer(32768 + 1);
    for (auto _ : state) {
        HttpOpen(ctx, 0, "file.bin", nullptr, 0);
        int32_t length = 0;
        int64_t total = 0;
        int n;
        while ((n = HttpRead(ctx, buffer.data(), 32768, &length)) > 0) total += n;
        HttpClose(ctx);
        // The read loop stops on an error just as it does at the end of the body, so only the
        // total of 1,048,576 bytes shows that the transfer was complete.
        if (total != (1 << 20)) state.SkipWithError("short body");
    }
    state.SetBytesProcessed((int64_t)state.iterations() << 20);
}

void BM_StreamedRead1MB(benchmark::State& state)
{
    LoopbackServer server(MakeReply(1 << 20));
    AppContext* ctx = new AppContext();
    HttpConfigure(ctx, "127.0.0.1", "", "lumoss", 0, server.Port());
    StreamOneMegabyte(state, ctx);
    delete ctx;
}
BENCHMARK(BM_StreamedRead1MB)->Unit(benchmark::kMillisecond);

// The test authority and certificates, made once.
const std::string& CertificateDir()
{
    static std::string dir = [] {
        std::filesystem::path p = std::filesystem::temp_directory_path() / "lumo_http_bench";
        std::filesystem::create_directories(p);
        // An empty path records the failure; the TLS benchmarks test for it and skip before they
        // start a server.
        return MakeTestCertificates(p.string()) ? p.string() : std::string();
    }();
    return dir;
}

// A client context for https://localhost:port trusting the test authority.
AppContext* TlsClient(int port)
{
    AppContext* ctx = new AppContext();
    HttpSetCaFile(ctx, (CertificateDir() + "/ca.pem").c_str());
    // The server's port is part of the URL, so it has to take precedence over the 80 passed as the
    // last argument.
    HttpConfigure(ctx, ("https://localhost:" + std::to_string(port)).c_str(), "", "lumoss", 0, 80);
    return ctx;
}

// The sockets are closed first, because SocketCloseAll still needs the context.
void ReleaseClient(AppContext* ctx)
{
    SocketCloseAll(ctx);
    delete ctx;
}

void BM_StreamedRead1MBTls(benchmark::State& state)
{
    if (CertificateDir().empty()) {
        state.SkipWithError("test certificates could not be made");
        return;
    }
    TlsLoopbackServer server(CertificateDir(), "good", MakeReply(1 << 20));
    AppContext* ctx = TlsClient(server.Port());
    StreamOneMegabyte(state, ctx);
    ReleaseClient(ctx);
}
BENCHMARK(BM_StreamedRead1MBTls)->Unit(benchmark::kMillisecond);

// Content-Length is the length of "Login Success", 13, which LogonRoundTrips also expects as its
// result; change all three together.
const char kLogonReply[] = "HTTP/1.0 200 OK\r\nSet-Cookie: SID=abc; path=/\r\nContent-Length: 13\r\n\r\nLogin Success";

// One logon exchange: a new connection (with its handshake over TLS), the POST and the reply.
void LogonRoundTrips(benchmark::State& state, AppContext* ctx)
{
    // Large enough for the header and body together, 81 bytes.
    char reply[256];
    const char body[] = "A=L&U=user&P=secret&D=device";
    // HttpDownload returns the length of the body alone, so any value but 13 means the exchange
    // failed. The size passed for the request leaves out the terminating zero.
    for (auto _ : state)
        if (HttpDownload(ctx, 1, "lsync.asp", body, (int)sizeof body - 1, reply, sizeof reply) != 13)
            state.SkipWithError("logon failed");
}

void BM_LogonRoundTripTls(benchmark::State& state)
{
    if (CertificateDir().empty()) {
        state.SkipWithError("test certificates could not be made");
        return;
    }
    TlsLoopbackServer server(CertificateDir(), "good", kLogonReply);
    AppContext* ctx = TlsClient(server.Port());
    LogonRoundTrips(state, ctx);
    ReleaseClient(ctx);
}
BENCHMARK(BM_LogonRoundTripTls)->Unit(benchmark::kMillisecond);

// The same exchange without a handshake, as the baseline for BM_LogonRoundTripTls.
void BM_LogonRoundTripPlain(benchmark::State& state)
{
    LoopbackServer server(kLogonReply);
    AppContext* ctx = new AppContext();
    HttpConfigure(ctx, "127.0.0.1", "", "lumoss", 0, server.Port());
    LogonRoundTrips(state, ctx);
    delete ctx;
}
BENCHMARK(BM_LogonRoundTripPlain)->Unit(benchmark::kMillisecond);

}  // namespace
