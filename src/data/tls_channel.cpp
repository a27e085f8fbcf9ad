// TLS sessions over the client's sockets (OpenSSL). The socket is non-blocking during a session:
// whenever the library needs the socket to be readable or writable, the caller's wait function
// waits for it, which keeps the client's time-outs and its cancel hook in charge.
#include "data/tls_channel.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>

#include <cstdlib>
#include <cstring>

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include "base/format_text.h"
#include "base/text_utils.h"

// The settings, and the session of the last verified server for resuming it: a resumed session
// skips sending and checking the certificate again. It is only offered to the same host.
struct TlsConfig {
    SSL_CTX* context;
    SSL_SESSION* session;
    char sessionHost[kTlsHostSize];
};

struct TlsChannel {
    SSL* ssl;
    int fd;
    TlsWaitFn wait;
    void* user;
    char host[kTlsHostSize];
};

namespace {

// The library's wish after a call that did not complete: wait for the socket and return 1 to try
// again, or 0 when the call failed or the wait gave up.
int WaitForLibrary(TlsChannel* channel, int rc)
{
    switch (SSL_get_error(channel->ssl, rc)) {
    case SSL_ERROR_WANT_READ:
        return channel->wait(channel->user, channel->fd, POLLIN);
    case SSL_ERROR_WANT_WRITE:
        return channel->wait(channel->user, channel->fd, POLLOUT);
    default:
        return 0;
    }
}

// Keeps a session the server handed out on a verified connection (after the handshake, for TLS
// 1.3) in place of the one kept before.
int KeepSession(SSL* ssl, SSL_SESSION* session)
{
    auto* config = (TlsConfig*)SSL_CTX_get_app_data(SSL_get_SSL_CTX(ssl));
    auto* channel = (TlsChannel*)SSL_get_app_data(ssl);
    if (!config || !channel || SSL_get_verify_result(ssl) != X509_V_OK) return 0;
    SSL_SESSION_free(config->session);
    config->session = session;
    CopyText(config->sessionHost, (int)sizeof config->sessionHost, channel->host);
    return 1;   // the reference is kept
}

bool IsAddressLiteral(const char* host)
{
    unsigned char scratch[16];
    return inet_pton(AF_INET, host, scratch) == 1 || inet_pton(AF_INET6, host, scratch) == 1;
}

// The text for a refused certificate.
void DescribeVerifyFailure(long result, char* error, int errorLength)
{
    switch (result) {
    case X509_V_ERR_HOSTNAME_MISMATCH:
    case X509_V_ERR_IP_ADDRESS_MISMATCH:
        CopyText(error, errorLength, "TLS: the server's certificate is for another host name.");
        return;
    case X509_V_ERR_CERT_HAS_EXPIRED:
        CopyText(error, errorLength, "TLS: the server's certificate has expired.");
        return;
    case X509_V_ERR_CERT_NOT_YET_VALID:
        CopyText(error, errorLength, "TLS: the server's certificate is not valid yet.");
        return;
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
    case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE:
    case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
    case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
    case X509_V_ERR_CERT_UNTRUSTED:
        CopyText(error, errorLength, "TLS: the server's certificate comes from an unknown authority.");
        return;
    default:
        FormatText(error, (size_t)errorLength, "TLS: the server's certificate was refused (%s).",
                   X509_verify_cert_error_string(result));
        return;
    }
}

}  // namespace

TlsConfig* TlsCreateConfig(const char* caFile, char* error, int errorLength)
{
    SSL_CTX* context = SSL_CTX_new(TLS_client_method());
    if (!context) {
        CopyText(error, errorLength, "TLS: the TLS library could not be set up.");
        return nullptr;
    }
    SSL_CTX_set_min_proto_version(context, TLS1_2_VERSION);
    SSL_CTX_set_verify(context, SSL_VERIFY_PEER, nullptr);
    // Servers that end a reply by closing the connection without the closing alert are common;
    // the reply's own length checks decide whether it came whole.
    SSL_CTX_set_options(context, SSL_OP_IGNORE_UNEXPECTED_EOF);
    // Read what the socket holds in one go rather than record by record.
    SSL_CTX_set_read_ahead(context, 1);
    SSL_CTX_set_default_read_buffer_len(context, 64 * 1024);
    SSL_CTX_set_default_verify_paths(context);
    if (caFile && caFile[0] && SSL_CTX_load_verify_locations(context, caFile, nullptr) != 1) {
        ERR_clear_error();
        SSL_CTX_free(context);
        FormatText(error, (size_t)errorLength, "TLS: the CA file \"%s\" cannot be read.", caFile);
        return nullptr;
    }
    auto* config = (TlsConfig*)std::calloc(1, sizeof(TlsConfig));
    if (!config) {
        SSL_CTX_free(context);
        CopyText(error, errorLength, "TLS: out of memory.");
        return nullptr;
    }
    config->context = context;
    SSL_CTX_set_app_data(context, config);
    SSL_CTX_set_session_cache_mode(context, SSL_SESS_CACHE_CLIENT | SSL_SESS_CACHE_NO_INTERNAL_STORE);
    SSL_CTX_sess_set_new_cb(context, KeepSession);
    return config;
}

void TlsReleaseConfig(TlsConfig* config)
{
    if (!config) return;
    SSL_SESSION_free(config->session);
    SSL_CTX_free(config->context);
    std::free(config);
}

TlsChannel* TlsConnect(TlsConfig* config, int fd, const char* host, TlsWaitFn wait, void* user, char* error,
                       int errorLength)
{
    if (!config || fd < 0 || !host || !host[0] || !wait) {
        CopyText(error, errorLength, "TLS: no server to talk to.");
        return nullptr;
    }
    // The handshake and the request go out as several small records in a row: without Nagle's
    // delay each leaves at once instead of waiting for the peer's delayed acknowledgement.
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    int flags = fcntl(fd, F_GETFL, 0);
    if (flags < 0 || fcntl(fd, F_SETFL, flags | O_NONBLOCK) < 0) {
        CopyText(error, errorLength, "TLS: the connection cannot be set up.");
        return nullptr;
    }
    ERR_clear_error();
    SSL* ssl = SSL_new(config->context);
    if (!ssl || SSL_set_fd(ssl, fd) != 1) {
        SSL_free(ssl);
        CopyText(error, errorLength, "TLS: the TLS library could not be set up.");
        return nullptr;
    }
    // An address is matched against the certificate's addresses; a name is sent as SNI and
    // matched against its names.
    bool address = IsAddressLiteral(host);
    int named = address ? X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl), host)
                        : SSL_set_tlsext_host_name(ssl, host) == 1 && SSL_set1_host(ssl, host) == 1;
    SSL_set_hostflags(ssl, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
    if (named != 1) {
        SSL_free(ssl);
        CopyText(error, errorLength, "TLS: the server's host name cannot be used.");
        return nullptr;
    }
    auto* channel = (TlsChannel*)std::calloc(1, sizeof(TlsChannel));
    if (!channel) {
        SSL_free(ssl);
        CopyText(error, errorLength, "TLS: out of memory.");
        return nullptr;
    }
    *channel = TlsChannel{ssl, fd, wait, user, {}};
    CopyText(channel->host, (int)sizeof channel->host, host);
    SSL_set_app_data(ssl, channel);
    if (config->session && std::strcmp(config->sessionHost, host) == 0) SSL_set_session(ssl, config->session);
    for (;;) {
        ERR_clear_error();
        int rc = SSL_connect(ssl);
        if (rc == 1) return channel;
        int kind = SSL_get_error(ssl, rc);
        if ((kind == SSL_ERROR_WANT_READ || kind == SSL_ERROR_WANT_WRITE)) {
            if (WaitForLibrary(channel, rc)) continue;
            CopyText(error, errorLength, "TLS: the server did not complete the handshake in time.");
        } else if (SSL_get_verify_result(ssl) != X509_V_OK) {
            DescribeVerifyFailure(SSL_get_verify_result(ssl), error, errorLength);
        } else {
            unsigned long code = ERR_peek_error();
            const char* reason = code ? ERR_reason_error_string(code) : nullptr;
            FormatText(error, (size_t)errorLength, "TLS: the handshake with the server failed (%s).",
                       reason ? reason : "connection closed");
        }
        ERR_clear_error();
        SSL_free(ssl);
        std::free(channel);
        return nullptr;
    }
}

int TlsSend(TlsChannel* channel, const void* data, int length)
{
    if (!channel || length < 0 || (!data && length > 0)) return 0;
    const char* p = (const char*)data;
    int sent = 0;
    while (sent < length) {
        ERR_clear_error();
        int rc = SSL_write(channel->ssl, p + sent, length - sent);
        if (rc > 0) {
            sent += rc;
            continue;
        }
        if (!WaitForLibrary(channel, rc)) return 0;
    }
    return length;
}

int TlsReceive(TlsChannel* channel, void* buffer, int capacity)
{
    if (!channel || !buffer || capacity <= 0) return -1;
    for (;;) {
        ERR_clear_error();
        int rc = SSL_read(channel->ssl, buffer, capacity);
        if (rc > 0) {
            // Records already received are handed out in the same call, up to the capacity.
            int total = rc;
            while (total < capacity && SSL_has_pending(channel->ssl)) {
                rc = SSL_read(channel->ssl, (char*)buffer + total, capacity - total);
                if (rc <= 0) break;
                total += rc;
            }
            ERR_clear_error();
            return total;
        }
        if (SSL_get_error(channel->ssl, rc) == SSL_ERROR_ZERO_RETURN) return 0;
        if (!WaitForLibrary(channel, rc)) return -1;
    }
}

void TlsClose(TlsChannel* channel)
{
    if (!channel) return;
    ERR_clear_error();
    SSL_shutdown(channel->ssl);   // one try: the socket is non-blocking and the reply is complete
    ERR_clear_error();
    SSL_free(channel->ssl);
    std::free(channel);
}
