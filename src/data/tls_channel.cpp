// TLS sessions over the client's sockets (OpenSSL). The socket is non-blocking during a session:
// whenever the library needs the socket to be readable or writable, the caller's wait function
// waits for it, which keeps the client's time-outs and its cancel hook in charge.
//
// The library is not linked to the program: it is loaded when the first settings are made, that is
// when an https address is first used, so a start that never talks TLS does not pay for loading
// and relocating it. The functions used here are resolved once per settings into a table; the
// headers only give their types and constants.
#include "data/tls_channel.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>

#include <cstdlib>
#include <cstring>

#include <openssl/err.h>
#include <openssl/opensslv.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include "base/format_text.h"
#include "base/library_loader.h"
#include "base/text_utils.h"

#define LUMO_TLS_STRINGIFY2(x) #x
#define LUMO_TLS_STRINGIFY(x) LUMO_TLS_STRINGIFY2(x)
const char* const kTlsLibraryName = "libssl.so." LUMO_TLS_STRINGIFY(OPENSSL_SHLIB_VERSION);

// Every library function this file calls. The crypto library's few come through the TLS library's
// handle, which searches the libraries it depends on.
#define LUMO_TLS_FUNCTIONS(F)                                                                          \
    F(TLS_client_method) F(SSL_CTX_new) F(SSL_CTX_free) F(SSL_CTX_ctrl) F(SSL_CTX_set_verify)           \
    F(SSL_CTX_set_options) F(SSL_CTX_set_default_read_buffer_len) F(SSL_CTX_set_default_verify_paths)   \
    F(SSL_CTX_load_verify_locations) F(SSL_new) F(SSL_free) F(SSL_ctrl) F(SSL_set_fd) F(SSL_get0_param) \
    F(SSL_set1_host) F(SSL_set_hostflags) F(SSL_set_session) F(SSL_get1_session) F(SSL_SESSION_free)    \
    F(SSL_SESSION_is_resumable) F(SSL_connect) F(SSL_get_error) F(SSL_get_verify_result) F(SSL_write)   \
    F(SSL_read) F(SSL_has_pending) F(SSL_shutdown) F(ERR_clear_error) F(ERR_peek_error)                 \
    F(ERR_reason_error_string) F(X509_verify_cert_error_string) F(X509_VERIFY_PARAM_set1_ip_asc)

struct TlsLibrary {
    void* handle;
#define LUMO_TLS_MEMBER(name) decltype(&::name) name;
    LUMO_TLS_FUNCTIONS(LUMO_TLS_MEMBER)
#undef LUMO_TLS_MEMBER
};

// The settings, and the session of the last verified server for resuming it: a resumed session
// skips sending and checking the certificate again. It is only offered to the same host.
struct TlsConfig {
    TlsLibrary lib;
    SSL_CTX* context;
    SSL_SESSION* session;
    char sessionHost[kTlsHostSize];
};

struct TlsChannel {
    TlsConfig* config;
    SSL* ssl;
    int fd;
    TlsWaitFn wait;
    void* user;
    char host[kTlsHostSize];
};

namespace {

// Loads the TLS library (LUMO_TLS_LIBRARY names another file, for deployments that keep their own
// build) and resolves the table. 0 with the reason in error when the library or one of its
// functions is missing.
int LoadTlsLibrary(TlsLibrary* lib, char* error, int errorLength)
{
    const char* override = std::getenv("LUMO_TLS_LIBRARY");
    const char* name = override && override[0] ? override : kTlsLibraryName;
    *lib = TlsLibrary{};
    lib->handle = LoadLibrary(name);
    if (!lib->handle) {
        FormatText(error, (size_t)errorLength, "TLS: the TLS library (%s) cannot be loaded.", name);
        return 0;
    }
    const char* missing = nullptr;
#define LUMO_TLS_RESOLVE(fn)                                                  \
    lib->fn = reinterpret_cast<decltype(lib->fn)>(ResolveSymbol(lib->handle, #fn)); \
    if (!lib->fn && !missing) missing = #fn;
    LUMO_TLS_FUNCTIONS(LUMO_TLS_RESOLVE)
#undef LUMO_TLS_RESOLVE
    if (missing) {
        FormatText(error, (size_t)errorLength, "TLS: the TLS library (%s) lacks %s.", name, missing);
        UnloadLibrary(lib->handle);
        *lib = TlsLibrary{};
        return 0;
    }
    return 1;
}

// The library's wish after a call that did not complete: wait for the socket and return 1 to try
// again, or 0 when the call failed or the wait gave up.
int WaitForLibrary(TlsChannel* channel, int rc)
{
    switch (channel->config->lib.SSL_get_error(channel->ssl, rc)) {
    case SSL_ERROR_WANT_READ:
        return channel->wait(channel->user, channel->fd, POLLIN);
    case SSL_ERROR_WANT_WRITE:
        return channel->wait(channel->user, channel->fd, POLLOUT);
    default:
        return 0;
    }
}

// Keeps the session of a verified connection that can be resumed in place of the one kept before.
// Taken when the connection ends, it carries the last ticket the server handed out (TLS 1.3 sends
// them after the handshake, and the reply's reads take them in).
void KeepSession(TlsChannel* channel)
{
    TlsConfig* config = channel->config;
    const TlsLibrary& lib = config->lib;
    if (lib.SSL_get_verify_result(channel->ssl) != X509_V_OK) return;
    SSL_SESSION* session = lib.SSL_get1_session(channel->ssl);
    if (!session) return;
    if (session == config->session || !lib.SSL_SESSION_is_resumable(session)) {
        lib.SSL_SESSION_free(session);
        return;
    }
    lib.SSL_SESSION_free(config->session);
    config->session = session;
    CopyText(config->sessionHost, (int)sizeof config->sessionHost, channel->host);
}

bool IsAddressLiteral(const char* host)
{
    unsigned char scratch[16];
    return inet_pton(AF_INET, host, scratch) == 1 || inet_pton(AF_INET6, host, scratch) == 1;
}

// The text for a refused certificate.
void DescribeVerifyFailure(const TlsLibrary& lib, long result, char* error, int errorLength)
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
                   lib.X509_verify_cert_error_string(result));
        return;
    }
}

}  // namespace

TlsConfig* TlsCreateConfig(const char* caFile, char* error, int errorLength)
{
    TlsLibrary lib;
    if (!LoadTlsLibrary(&lib, error, errorLength)) return nullptr;
    SSL_CTX* context = lib.SSL_CTX_new(lib.TLS_client_method());
    if (!context) {
        UnloadLibrary(lib.handle);
        CopyText(error, errorLength, "TLS: the TLS library could not be set up.");
        return nullptr;
    }
    lib.SSL_CTX_ctrl(context, SSL_CTRL_SET_MIN_PROTO_VERSION, TLS1_2_VERSION, nullptr);
    lib.SSL_CTX_set_verify(context, SSL_VERIFY_PEER, nullptr);
    // Servers that end a reply by closing the connection without the closing alert are common;
    // the reply's own length checks decide whether it came whole.
    lib.SSL_CTX_set_options(context, SSL_OP_IGNORE_UNEXPECTED_EOF);
    // Read what the socket holds in one go rather than record by record.
    lib.SSL_CTX_ctrl(context, SSL_CTRL_SET_READ_AHEAD, 1, nullptr);
    lib.SSL_CTX_set_default_read_buffer_len(context, 64 * 1024);
    lib.SSL_CTX_set_default_verify_paths(context);
    if (caFile && caFile[0] && lib.SSL_CTX_load_verify_locations(context, caFile, nullptr) != 1) {
        lib.ERR_clear_error();
        lib.SSL_CTX_free(context);
        UnloadLibrary(lib.handle);
        FormatText(error, (size_t)errorLength, "TLS: the CA file \"%s\" cannot be read.", caFile);
        return nullptr;
    }
    auto* config = (TlsConfig*)std::calloc(1, sizeof(TlsConfig));
    if (!config) {
        lib.SSL_CTX_free(context);
        UnloadLibrary(lib.handle);
        CopyText(error, errorLength, "TLS: out of memory.");
        return nullptr;
    }
    config->lib = lib;
    config->context = context;
    // Sessions are kept by KeepSession, not in the library's own store.
    lib.SSL_CTX_ctrl(context, SSL_CTRL_SET_SESS_CACHE_MODE, SSL_SESS_CACHE_CLIENT | SSL_SESS_CACHE_NO_INTERNAL_STORE,
                     nullptr);
    return config;
}

void TlsReleaseConfig(TlsConfig* config)
{
    if (!config) return;
    config->lib.SSL_SESSION_free(config->session);
    config->lib.SSL_CTX_free(config->context);
    UnloadLibrary(config->lib.handle);
    std::free(config);
}

TlsChannel* TlsConnect(TlsConfig* config, int fd, const char* host, TlsWaitFn wait, void* user, char* error,
                       int errorLength)
{
    if (!config || fd < 0 || !host || !host[0] || !wait) {
        CopyText(error, errorLength, "TLS: no server to talk to.");
        return nullptr;
    }
    const TlsLibrary& lib = config->lib;
    // The handshake and the request go out as several small records in a row: without Nagle's
    // delay each leaves at once instead of waiting for the peer's delayed acknowledgement.
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    int flags = fcntl(fd, F_GETFL, 0);
    if (flags < 0 || fcntl(fd, F_SETFL, flags | O_NONBLOCK) < 0) {
        CopyText(error, errorLength, "TLS: the connection cannot be set up.");
        return nullptr;
    }
    lib.ERR_clear_error();
    SSL* ssl = lib.SSL_new(config->context);
    if (!ssl || lib.SSL_set_fd(ssl, fd) != 1) {
        lib.SSL_free(ssl);
        CopyText(error, errorLength, "TLS: the TLS library could not be set up.");
        return nullptr;
    }
    // An address is matched against the certificate's addresses; a name is sent as SNI and
    // matched against its names.
    bool address = IsAddressLiteral(host);
    int named = address ? lib.X509_VERIFY_PARAM_set1_ip_asc(lib.SSL_get0_param(ssl), host)
                        : lib.SSL_ctrl(ssl, SSL_CTRL_SET_TLSEXT_HOSTNAME, TLSEXT_NAMETYPE_host_name, (void*)host) == 1
                              && lib.SSL_set1_host(ssl, host) == 1;
    lib.SSL_set_hostflags(ssl, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
    if (named != 1) {
        lib.SSL_free(ssl);
        CopyText(error, errorLength, "TLS: the server's host name cannot be used.");
        return nullptr;
    }
    auto* channel = (TlsChannel*)std::calloc(1, sizeof(TlsChannel));
    if (!channel) {
        lib.SSL_free(ssl);
        CopyText(error, errorLength, "TLS: out of memory.");
        return nullptr;
    }
    *channel = TlsChannel{config, ssl, fd, wait, user, {}};
    CopyText(channel->host, (int)sizeof channel->host, host);
    if (config->session && std::strcmp(config->sessionHost, host) == 0) lib.SSL_set_session(ssl, config->session);
    for (;;) {
        lib.ERR_clear_error();
        int rc = lib.SSL_connect(ssl);
        if (rc == 1) {
            KeepSession(channel);
            return channel;
        }
        int kind = lib.SSL_get_error(ssl, rc);
        if ((kind == SSL_ERROR_WANT_READ || kind == SSL_ERROR_WANT_WRITE)) {
            if (WaitForLibrary(channel, rc)) continue;
            CopyText(error, errorLength, "TLS: the server did not complete the handshake in time.");
        } else if (lib.SSL_get_verify_result(ssl) != X509_V_OK) {
            DescribeVerifyFailure(lib, lib.SSL_get_verify_result(ssl), error, errorLength);
        } else {
            unsigned long code = lib.ERR_peek_error();
            const char* reason = code ? lib.ERR_reason_error_string(code) : nullptr;
            FormatText(error, (size_t)errorLength, "TLS: the handshake with the server failed (%s).",
                       reason ? reason : "connection closed");
        }
        lib.ERR_clear_error();
        lib.SSL_free(ssl);
        std::free(channel);
        return nullptr;
    }
}

int TlsSend(TlsChannel* channel, const void* data, int length)
{
    if (!channel || length < 0 || (!data && length > 0)) return 0;
    const TlsLibrary& lib = channel->config->lib;
    const char* p = (const char*)data;
    int sent = 0;
    while (sent < length) {
        lib.ERR_clear_error();
        int rc = lib.SSL_write(channel->ssl, p + sent, length - sent);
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
    const TlsLibrary& lib = channel->config->lib;
    for (;;) {
        lib.ERR_clear_error();
        int rc = lib.SSL_read(channel->ssl, buffer, capacity);
        if (rc > 0) {
            // Records already received are handed out in the same call, up to the capacity.
            int total = rc;
            while (total < capacity && lib.SSL_has_pending(channel->ssl)) {
                rc = lib.SSL_read(channel->ssl, (char*)buffer + total, capacity - total);
                if (rc <= 0) break;
                total += rc;
            }
            lib.ERR_clear_error();
            return total;
        }
        if (lib.SSL_get_error(channel->ssl, rc) == SSL_ERROR_ZERO_RETURN) return 0;
        if (!WaitForLibrary(channel, rc)) return -1;
    }
}

void TlsClose(TlsChannel* channel)
{
    if (!channel) return;
    const TlsLibrary& lib = channel->config->lib;
    KeepSession(channel);
    lib.ERR_clear_error();
    lib.SSL_shutdown(channel->ssl);   // one try: the socket is non-blocking and the reply is complete
    lib.ERR_clear_error();
    lib.SSL_free(channel->ssl);
    std::free(channel);
}
