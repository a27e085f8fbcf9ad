// Test certificates made with the OpenSSL library (P-256 keys, so they are quick to make and to
// use) and a loopback TLS server thread.
#include "support/tls_loopback.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <cstdlib>

namespace {

// Makes certificate files and serves them over TLS on loopback. MakeTestCertificates creates two
// self-signed authorities and has WriteServer issue four server certificates from them, stopping
// at the first failure. TlsLoopbackServer loads one of those pairs by its kind, so the files must
// exist before it is constructed. Its single thread then takes connections one after another,
// giving one reply on each. The thread shares the request list under mutex_ and the counters and
// stop flag as atomics; port_ is set before the thread starts and stays 0 if setup fails.
constexpr long kDay = 24L * 3600;

EVP_PKEY* NewKey() { return EVP_EC_gen("P-256"); }

bool AddExtension(X509* cert, X509* issuer, int nid, const char* value)
{
    X509V3_CTX v3;
    X509V3_set_ctx_nodb(&v3);
    // The context tells OpenSSL which certificates "hash" and "keyid" refer to; a self-signed
    // certificate acts as its own issuer.
    X509V3_set_ctx(&v3, issuer ? issuer : cert, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &v3, nid, value);
    if (!ext) return false;
    bool ok = X509_add_ext(cert, ext, -1) == 1;
    // X509_add_ext stores a copy, so this one is freed whether or not it was added.
    X509_EXTENSION_free(ext);
    return ok;
}

// A certificate for key named cn, valid from `from` to `to` seconds from now, signed by the
// issuer (itself when null). san: subject alternative names, or null for an authority.
X509* MakeCertificate(EVP_PKEY* key, const char* cn, X509* issuer, EVP_PKEY* issuerKey, long from, long to,
                      const char* san)
{
    // Shared by all certificates made in the process, so no two from one issuer carry the same
    // serial number. The first one gets 1001.
    static long serial = 1000;
    X509* cert = X509_new();
    // The version field counts from zero: 2 means X.509 version 3, which extensions require.
    X509_set_version(cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert), ++serial);
    X509_gmtime_adj(X509_getm_notBefore(cert), from);
    X509_gmtime_adj(X509_getm_notAfter(cert), to);
    X509_set_pubkey(cert, key);
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, (const unsigned char*)cn, -1, -1, 0);
    X509_set_issuer_name(cert, issuer ? X509_get_subject_name(issuer) : name);
    // Must come after X509_set_pubkey, because "hash" is computed from the certificate's public
    // key.
    bool ok = AddExtension(cert, issuer, NID_subject_key_identifier, "hash");
    if (san) {
        // "keyid:always" fails unless the issuer has a subject key identifier, which the
        // authorities receive from the call above.
        ok = ok && AddExtension(cert, issuer, NID_basic_constraints, "CA:FALSE") &&
             AddExtension(cert, issuer, NID_subject_alt_name, san) &&
             AddExtension(cert, issuer, NID_ext_key_usage, "serverAuth") &&
             AddExtension(cert, issuer, NID_authority_key_identifier, "keyid:always");
    } else {
        ok = ok && AddExtension(cert, issuer, NID_basic_constraints, "critical,CA:TRUE") &&
             AddExtension(cert, issuer, NID_key_usage, "critical,keyCertSign,cRLSign");
    }
    // Signing comes last because the signature covers every field and extension set before it.
    // X509_sign returns the signature size, or 0 on failure.
    if (!ok || X509_sign(cert, issuer ? issuerKey : key, EVP_sha256()) <= 0) {
        X509_free(cert);
        return nullptr;
    }
    return cert;
}

bool WritePem(const std::string& path, X509* cert, EVP_PKEY* key)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    // A non-null cert selects the certificate and key is ignored; otherwise the private key is
    // written without encryption, so it loads without a password.
    bool ok = cert ? PEM_write_X509(f, cert) == 1 : PEM_write_PrivateKey(f, key, nullptr, nullptr, 0, nullptr, nullptr) == 1;
    std::fclose(f);
    return ok;
}

bool WriteServer(const std::string& dir, const char* kind, X509* issuer, EVP_PKEY* issuerKey, long from, long to,
                 const char* san)
{
    EVP_PKEY* key = NewKey();
    X509* cert = key ? MakeCertificate(key, "localhost", issuer, issuerKey, from, to, san) : nullptr;
    bool ok = cert && WritePem(dir + "/" + kind + ".pem", cert, nullptr) && WritePem(dir + "/" + kind + ".key", nullptr, key);
    // Both free functions accept null, so success and failure share this path.
    X509_free(cert);
    EVP_PKEY_free(key);
    return ok;
}

}  // namespace

bool MakeTestCertificates(const std::string& dir)
{
    EVP_PKEY* caKey = NewKey();
    EVP_PKEY* strangerKey = NewKey();
    X509* ca = MakeCertificate(caKey, "Lumo Test Authority", nullptr, nullptr, -kDay, 30 * kDay, nullptr);
    X509* stranger = MakeCertificate(strangerKey, "Stranger Authority", nullptr, nullptr, -kDay, 30 * kDay, nullptr);
    const char* local = "DNS:localhost,IP:127.0.0.1";
    // The && chain skips the remaining files after a failure but still reaches the frees below.
    // "expired" is valid from ten days ago to one day ago, so it differs from "good" only in its
    // dates, apart from key and serial.
    bool ok = ca && stranger && WritePem(dir + "/ca.pem", ca, nullptr) &&
              WriteServer(dir, "good", ca, caKey, -kDay, 30 * kDay, local) &&
              WriteServer(dir, "otherhost", ca, caKey, -kDay, 30 * kDay, "DNS:elsewhere.test") &&
              WriteServer(dir, "expired", ca, caKey, -10 * kDay, -kDay, local) &&
              WriteServer(dir, "unknown", stranger, strangerKey, -kDay, 30 * kDay, local);
    X509_free(ca);
    X509_free(stranger);
    EVP_PKEY_free(caKey);
    EVP_PKEY_free(strangerKey);
    return ok;
}

TlsLoopbackServer::TlsLoopbackServer(const std::string& dir, const std::string& kind, std::string reply)
    : reply_(std::move(reply))
{
    SSL_CTX* context = SSL_CTX_new(TLS_server_method());
    if (!context) return;
    context_ = context;
    if (SSL_CTX_use_certificate_file(context, (dir + "/" + kind + ".pem").c_str(), SSL_FILETYPE_PEM) != 1 ||
        SSL_CTX_use_PrivateKey_file(context, (dir + "/" + kind + ".key").c_str(), SSL_FILETYPE_PEM) != 1)
        return;
    // SOCK_CLOEXEC keeps programs started by the test from inheriting the listener and holding the
    // port open.
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (bind(listener_, (sockaddr*)&address, sizeof address) != 0 || listen(listener_, 16) != 0 ||
        getsockname(listener_, (sockaddr*)&address, &size) != 0)
        return;
    port_ = ntohs(address.sin_port);
    // Started last, since Serve uses the listener and the context prepared above.
    thread_ = std::thread([this] { Serve(); });
}

TlsLoopbackServer::~TlsLoopbackServer()
{
    // The order matters: the flag is set first, then shutdown wakes a blocked accept, then the
    // thread is joined. The context is freed only after that, because Answer may still be using
    // it.
    stop_ = true;
    if (listener_ >= 0) {
        shutdown(listener_, SHUT_RDWR);
        close(listener_);
    }
    if (thread_.joinable()) thread_.join();
    SSL_CTX_free((SSL_CTX*)context_);
}

std::vector<std::string> TlsLoopbackServer::Requests()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
}

void TlsLoopbackServer::Serve()
{
    while (!stop_) {
        int fd = accept(listener_, nullptr, nullptr);
        if (fd < 0) return;
        // A client that goes silent would otherwise block the only serving thread, and with it the
        // destructor's join. Each receive gives up after 5 seconds.
        timeval limit = {5, 0};
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        Answer(fd);
        close(fd);
    }
}

void TlsLoopbackServer::Answer(int fd)
{
    SSL* ssl = SSL_new((SSL_CTX*)context_);
    // Records leave through a write buffer, flushed at the end of each handshake flight and of the
    // reply: a long reply goes out in a few large sends as a plain server's single send does, not
    // one send per 16 KB record.
    BIO* out = BIO_new(BIO_f_buffer());
    BIO_set_write_buffer_size(out, 256 * 1024);
    BIO_push(out, BIO_new_socket(fd, BIO_NOCLOSE));
    // The SSL object takes over both BIO chains, so SSL_free releases them. BIO_NOCLOSE leaves the
    // descriptor open for Serve to close.
    SSL_set_bio(ssl, BIO_new_socket(fd, BIO_NOCLOSE), out);
    if (SSL_accept(ssl) != 1) {
        failed_++;
        // OpenSSL's error queue belongs to the thread, so errors left here could be mistaken for
        // those of the next connection.
        ERR_clear_error();
        SSL_free(ssl);
        return;
    }
    if (SSL_session_reused(ssl)) resumed_++;
    std::string request;
    char piece[16384];
    size_t need = std::string::npos;
    // The total size is unknown until the empty line arrives. If that is found at 96 and the
    // header says "Content-Length: 20", need becomes 96 + 4 + 20 = 120.
    while (need == std::string::npos || request.size() < need) {
        int n = SSL_read(ssl, piece, sizeof piece);
        if (n <= 0) break;
        request.append(piece, (size_t)n);
        size_t end = request.find("\r\n\r\n");
        if (end != std::string::npos && need == std::string::npos) {
            size_t at = request.find("Content-Length: ");
            // The match must lie before the empty line, so the same text in a body does not count.
            // 16 is the length of "Content-Length: ", and a missing or negative length means no
            // body.
            long body = at != std::string::npos && at < end ? std::atol(request.c_str() + at + 16) : 0;
            need = end + 4 + (size_t)(body > 0 ? body : 0);
        }
    }
    {
        // Recorded before the reply is sent, so a client holding the reply will find its request
        // in Requests(). A request cut off by a timeout or disconnect is recorded as far as it
        // came.
        std::lock_guard<std::mutex> lock(mutex_);
        requests_.push_back(request);
    }
    for (size_t sent = 0; sent < reply_.size();) {
        int n = SSL_write(ssl, reply_.data() + sent, (int)(reply_.size() - sent));
        if (n <= 0) break;
        sent += (size_t)n;
    }
    BIO_flush(out);
    // Sends the TLS closing message, which lets the client tell a finished reply from a truncated
    // one.
    SSL_shutdown(ssl);
    ERR_clear_error();
    SSL_free(ssl);
}
