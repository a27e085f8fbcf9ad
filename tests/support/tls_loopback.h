// TLS on loopback for tests and benchmarks: a test certificate authority with server certificates
// made at run time (a good one, one for another host, an expired one and one from an authority
// nobody trusts), and a TLS server thread that answers every request with one reply and records
// the request bytes it decrypted.
#pragma once
#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// Writes into dir: "ca.pem" (the test authority), and a certificate with its key per kind:
// "good" (localhost and 127.0.0.1), "otherhost" (elsewhere.test), "expired" (localhost, ended
// yesterday), "unknown" (localhost, signed by an authority that is not in ca.pem). Files are
// <kind>.pem and <kind>.key. Returns false when a file cannot be made.
bool MakeTestCertificates(const std::string& dir);

class TlsLoopbackServer {
public:
    // Serves the certificate and key of dir/<kind>.pem and .key on a free loopback port and
    // answers each request (read to its empty line and its Content-Length body) with reply.
    TlsLoopbackServer(const std::string& dir, const std::string& kind, std::string reply);
    ~TlsLoopbackServer();
    TlsLoopbackServer(const TlsLoopbackServer&) = delete;
    TlsLoopbackServer& operator=(const TlsLoopbackServer&) = delete;

    bool Running() const { return port_ > 0; }
    int Port() const { return port_; }
    // The decrypted bytes of every request answered so far.
    std::vector<std::string> Requests();
    // Handshakes that failed (the client refused the certificate or went away).
    int FailedHandshakes() const { return failed_; }
    // Handshakes that resumed an earlier session instead of sending the certificate again.
    int ResumedHandshakes() const { return resumed_; }

private:
    void Serve();
    void Answer(int fd);

    void* context_ = nullptr;   // SSL_CTX
    std::string reply_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<int> failed_{0};
    std::atomic<int> resumed_{0};
    std::mutex mutex_;
    std::vector<std::string> requests_;
    std::thread thread_;
};
