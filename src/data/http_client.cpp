// HTTP client: configuration, the socket table, building and sending requests, downloads, streamed
// reads, the multipart upload of one file and the traffic logs. Reply parsing is in http_reply.cpp,
// the TLS sessions of "https://" servers in tls_channel.cpp.
#include "data/http_client.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "data/http_reply.h"
#include "data/tls_channel.h"
#include "base/app_context.h"
#include "base/format_text.h"
#include "base/text_utils.h"
#include "storage/bundle_store.h"
#include "storage/host_files.h"


const char kHttpHeaderBlock[] =
    "Accept: image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, application/x-shockwave-flash, */*\r\n"
    "Accept-Language: en-us\r\n"
    "User-Agent: LBrowDB\r\n"
    "Connection: Close\r\n"
    "Cache-Control: no-cache\r\n";
const char kHttpFormContentType[] = "Content-Type: application/x-www-form-urlencoded\r\n";
const char kHttpMultipartContentType[] =
    "Content-Type: multipart/form-data; boundary=-------------------------7d32511a3010c\r\n";

static const char kPartLine[] = "---------------------------7d32511a3010c\r\n";
static const char kClosingBoundary[] = "\r\n---------------------------7d32511a3010c--\r\n\r\n";
static const int kClosingCounted = 46;   // the Content-Length counts the closing boundary without its last CR LF
static const char kAsterisks[] = "**********************************************************************";

// ------------------------------------------------------------------------------------------------
// Logs

static int64_t MonotonicMs()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (int64_t)now.tv_sec * 1000 + now.tv_nsec / 1000000;
}

static void AppendToFile(const char* fileName, const char* data, size_t length)
{
    FILE* f = std::fopen(fileName, "ab");
    if (!f) return;
    std::fwrite(data, 1, length, f);
    std::fclose(f);
}

// Appends to a log that is kept below limit bytes: when the entry would pass it, the log becomes
// "<name>.1" (an older one is replaced) and a new log starts; an entry longer than the limit is
// cut to it.
static void AppendToCappedFile(const char* fileName, const char* data, size_t length, int64_t limit)
{
    if (limit > 0) {
        if ((int64_t)length > limit) length = (size_t)limit;
        struct stat st;
        if (stat(fileName, &st) == 0 && st.st_size > 0 && st.st_size + (int64_t)length > limit) {
            std::string old = std::string(fileName) + ".1";
            std::rename(fileName, old.c_str());
        }
    }
    AppendToFile(fileName, data, length);
}

// Writes asterisks over the value of every "name=" pair (at the start, or after '?' or '&') of the
// text; the value runs to '&', a space or the end of the line.
static void MaskField(std::string& text, const char* name, size_t nameLength)
{
    if (nameLength == 0) return;
    for (size_t at = 0; at + nameLength < text.size(); at++) {
        if (at > 0 && text[at - 1] != '&' && text[at - 1] != '?') continue;
        if (text[at + nameLength] != '=' || strncasecmp(text.c_str() + at, name, nameLength) != 0) continue;
        for (size_t i = at + nameLength + 1; i < text.size(); i++) {
            char c = text[i];
            if (c == '&' || c == ' ' || c == '\r' || c == '\n') break;
            text[i] = '*';
        }
    }
}

// Replaces with asterisks the values of "Cookie:" and "Set-Cookie:" lines, of the masked form fields
// (the PASSWORD fields of a submitted page) and, with maskPassword, of the form field "P" (the logon
// password), so the log holds no credential.
static void MaskSecrets(const HttpState& h, std::string& text, int maskPassword)
{
    static const char kCookie[] = "Cookie:";
    for (size_t at = text.find(kCookie); at != std::string::npos; at = text.find(kCookie, at + 1)) {
        size_t i = at + sizeof kCookie - 1;
        while (i < text.size() && text[i] == ' ') i++;
        for (; i < text.size() && text[i] != '\r' && text[i] != '\n'; i++) text[i] = '*';
    }
    for (const char* name = h.maskedFields; *name;) {
        const char* end = std::strchr(name, '\n');
        size_t length = end ? (size_t)(end - name) : std::strlen(name);
        MaskField(text, name, length);
        name += length + (end ? 1 : 0);
    }
    if (maskPassword) MaskField(text, "P", 1);
}

void HttpLogBytes(AppContext* ctx, const char* data, int length, int maskPassword)
{
    const HttpState& h = ctx->data.http;
    if (!h.logEnabled) return;
    char stamp[16];
    int n = FormatText(stamp, "%d:", (int32_t)MonotonicMs());
    std::string text;
    if (data && length > 0) text.assign(data, (size_t)length);
    MaskSecrets(h, text, maskPassword);
    std::string line(stamp, (size_t)n);
    line += text;
    AppendToCappedFile(h.logFileName, line.data(), line.size(), h.logLimit);
}

void HttpLog(AppContext* ctx, const char* text)
{
    HttpLogBytes(ctx, text, text ? (int)std::strlen(text) : 0, 0);
}

void ScriptLog(AppContext* ctx, const char* text)
{
    const HttpState& h = ctx->data.http;
    if (!h.logEnabled) return;
    std::string line(text ? text : "");
    if (h.scriptLogLimit > 0 && (int64_t)line.size() >= h.scriptLogLimit) line.resize((size_t)h.scriptLogLimit - 1);
    line += '\n';
    AppendToCappedFile(h.scriptLogFileName, line.data(), line.size(), h.scriptLogLimit);
}

// ------------------------------------------------------------------------------------------------
// Socket table

static int TimeoutOf(const HttpState& h) { return h.timeoutMs > 0 ? h.timeoutMs : kHttpDefaultTimeoutMs; }

static int ValidSlot(const HttpState& h, int slot)
{
    return slot >= 1 && slot <= kHttpSocketSlots && h.sockets[slot] >= 0;
}

// Waits until fd is ready for events, at most the wait time-out and never past the deadline of the
// open request. The wait is cut into slices; between them the wait hook may give the request up.
// Returns 1 ready, 0 timed out, cancelled or failed (HttpState::failure tells which).
static int WaitReady(AppContext* ctx, int fd, short events)
{
    HttpState& h = ctx->data.http;
    int64_t end = MonotonicMs() + TimeoutOf(h);
    if (h.deadlineMs > 0 && h.deadlineMs < end) end = h.deadlineMs;
    pollfd p = {fd, events, 0};
    for (;;) {
        if (ctx->runtime.quitRequested || (h.waitHook && !h.waitHook(ctx))) {
            h.failure = kHttpFailCancelled;
            return 0;
        }
        int64_t left = end - MonotonicMs();
        if (left <= 0) {
            h.failure = kHttpFailTimedOut;
            return 0;
        }
        int rc = poll(&p, 1, (int)(left < kHttpWaitSliceMs ? left : kHttpWaitSliceMs));
        if (rc > 0) return 1;
        if (rc < 0 && errno != EINTR) return 0;
    }
}

// Connects fd without waiting longer than the time-out; the socket is left blocking.
static int ConnectBounded(AppContext* ctx, int fd, const sockaddr* address, socklen_t length)
{
    int flags = fcntl(fd, F_GETFL, 0);
    if (flags < 0 || fcntl(fd, F_SETFL, flags | O_NONBLOCK) < 0) return 0;
    int rc = connect(fd, address, length);
    if (rc < 0 && errno == EINPROGRESS) {
        if (!WaitReady(ctx, fd, POLLOUT)) return 0;
        int error = 0;
        socklen_t size = sizeof error;
        if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) < 0 || error != 0) return 0;
        rc = 0;
    }
    if (rc < 0) return 0;
    return fcntl(fd, F_SETFL, flags) == 0;
}

int SocketConnect(AppContext* ctx, const char* host, int port)
{
    HttpState& h = ctx->data.http;
    int slot = 1;
    while (slot <= kHttpSocketSlots && h.sockets[slot] >= 0) slot++;
    if (slot > kHttpSocketSlots) {
        std::printf("max sockets reached\n");
        return 0;
    }
    char service[16];
    FormatText(service, "%d", port);
    addrinfo hints = {};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (!host || getaddrinfo(host, service, &hints, &found) != 0 || !found) {
        std::printf("socket connect failed\n");
        return 0;
    }
    int fd = socket(found->ai_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        freeaddrinfo(found);
        std::printf("unable to get socket\n");
        return 0;
    }
    int connected = ConnectBounded(ctx, fd, found->ai_addr, found->ai_addrlen);
    freeaddrinfo(found);
    if (!connected) {
        close(fd);
        std::printf("socket connect failed\n");
        return 0;
    }
    h.sockets[slot] = fd;
    return slot;
}

int SocketSend(AppContext* ctx, int slot, const void* data, int length)
{
    HttpState& h = ctx->data.http;
    if (!ValidSlot(h, slot) || length < 0 || (!data && length > 0)) return 0;
    if (h.tlsChannels[slot]) return TlsSend(h.tlsChannels[slot], data, length);
    int fd = h.sockets[slot];
    const char* p = (const char*)data;
    int sent = 0;
    while (sent < length) {
        if (!WaitReady(ctx, fd, POLLOUT)) return 0;
        ssize_t n = send(fd, p + sent, (size_t)(length - sent), MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN) continue;
            return 0;
        }
        sent += (int)n;
    }
    return length;
}

int SocketReceive(AppContext* ctx, int slot, void* buffer, int capacity)
{
    HttpState& h = ctx->data.http;
    if (!ValidSlot(h, slot) || !buffer || capacity <= 0) return -1;
    if (h.tlsChannels[slot]) return TlsReceive(h.tlsChannels[slot], buffer, capacity);
    int fd = h.sockets[slot];
    for (;;) {
        if (!WaitReady(ctx, fd, POLLIN)) return -1;
        ssize_t n = recv(fd, buffer, (size_t)capacity, 0);
        if (n >= 0) return (int)n;
        if (errno != EINTR && errno != EAGAIN) return -1;
    }
}

int SocketClose(AppContext* ctx, int slot)
{
    HttpState& h = ctx->data.http;
    if (ValidSlot(h, slot)) {
        TlsClose(h.tlsChannels[slot]);
        h.tlsChannels[slot] = nullptr;
        close(h.sockets[slot]);
        h.sockets[slot] = -1;
    }
    return 1;
}

void SocketCloseAll(AppContext* ctx)
{
    HttpState& h = ctx->data.http;
    for (int slot = 1; slot <= kHttpSocketSlots; slot++) SocketClose(ctx, slot);
    h.currentSlot = 0;
    TlsReleaseConfig(h.tlsConfig);
    h.tlsConfig = nullptr;
}

static int ReceiveFromSlot(void* user, char* buffer, int capacity)
{
    AppContext* ctx = (AppContext*)user;
    return SocketReceive(ctx, ctx->data.http.currentSlot, buffer, capacity);
}

static HttpByteSource CurrentConnection(AppContext* ctx) { return HttpByteSource{ReceiveFromSlot, ctx}; }

// ------------------------------------------------------------------------------------------------
// Configuration

static void ApplyConfiguration(HttpState& h, const char* serverHost, const char* proxyHost, const char* basePath,
                               char useProxy, int port, int addressPort = 0, int useTls = 0)
{
    h.contentTypeLine = kHttpFormContentType;
    CopyText(h.serverHost, (int)sizeof h.serverHost, serverHost ? serverHost : "");
    CopyText(h.proxyHost, (int)sizeof h.proxyHost, proxyHost ? proxyHost : "");
    CopyText(h.hostHeader, (int)sizeof h.hostHeader, h.serverHost[0] ? h.serverHost : ".");

    // "/" + path + "/", each slash only when missing, the whole within the field.
    const char* path = basePath ? basePath : "";
    int n = 0;
    if (path[0] != '/') h.basePath[n++] = '/';
    int room = (int)sizeof h.basePath - 2 - n;   // keep a byte for the closing "/" and the zero
    n += CopyText(h.basePath + n, room + 1, path);
    if (h.basePath[n - 1] != '/') h.basePath[n++] = '/';
    h.basePath[n] = 0;

    h.useProxy = (uint8_t)useProxy;
    h.port = (uint16_t)port;
    h.addressPort = (uint16_t)addressPort;
    h.useTls = useTls ? 1 : 0;
    h.cookie[0] = 0;
}

// Length of a leading "http://" (7) or "https://" (8), ignoring case; 0 without one.
static int SchemeLength(const char* text, int* tls)
{
    *tls = 0;
    if (strncasecmp(text, "http://", 7) == 0) return 7;
    if (strncasecmp(text, "https://", 8) == 0) {
        *tls = 1;
        return 8;
    }
    return 0;
}

// The port an "https://" address without its own port goes to: the configured one, unless that is
// the plain HTTP port (or none).
static int TlsPortFor(int configuredPort)
{
    return configuredPort == 80 || configuredPort <= 0 ? kHttpsDefaultPort : configuredPort;
}

// Applies the stored configuration. A server written with its scheme ("https://host:8443/")
// selects TLS and may name its port; a bare host name is used as it stands.
static void ApplyStoredConfiguration(HttpState& h)
{
    int tls = 0;
    int skip = SchemeLength(h.configServerHost, &tls);
    if (!skip) {
        ApplyConfiguration(h, h.configServerHost, h.configProxyHost, h.configBasePath, h.configUseProxy, h.configPort);
        return;
    }
    char host[sizeof h.serverHost];
    const char* start = h.configServerHost + skip;
    size_t n = std::strcspn(start, ":/");
    if (n >= sizeof host) n = sizeof host - 1;
    std::memcpy(host, start, n);
    host[n] = 0;
    int namedPort = start[n] == ':' ? std::atoi(start + n + 1) : 0;
    if (namedPort < 0 || namedPort > 65535) namedPort = 0;
    int port = namedPort ? namedPort : tls ? TlsPortFor(h.configPort) : h.configPort;
    if (h.configUseProxy)
        ApplyConfiguration(h, host, h.configProxyHost, h.configBasePath, h.configUseProxy, h.configPort, namedPort, tls);
    else
        ApplyConfiguration(h, host, h.configProxyHost, h.configBasePath, h.configUseProxy, port, 0, tls);
}

void HttpConfigure(AppContext* ctx, const char* serverHost, const char* proxyHost, const char* basePath,
                   char useProxy, int port)
{
    HttpState& h = ctx->data.http;
    CopyText(h.configServerHost, (int)sizeof h.configServerHost, serverHost ? serverHost : "");
    CopyText(h.configProxyHost, (int)sizeof h.configProxyHost, proxyHost ? proxyHost : "");
    CopyText(h.configBasePath, (int)sizeof h.configBasePath, basePath ? basePath : "");
    h.configUseProxy = useProxy;
    h.configPort = port;
    ApplyStoredConfiguration(h);
}

void HttpRestoreConfiguration(AppContext* ctx) { ApplyStoredConfiguration(ctx->data.http); }

void HttpSetCaFile(AppContext* ctx, const char* path)
{
    HttpState& h = ctx->data.http;
    CopyText(h.caFile, (int)sizeof h.caFile, path ? path : "");
}

void HttpSetLogging(AppContext* ctx, int on) { ctx->data.http.logEnabled = on ? 1 : 0; }

void HttpSetTimeout(AppContext* ctx, int milliseconds)
{
    ctx->data.http.timeoutMs = milliseconds > 0 ? milliseconds : kHttpDefaultTimeoutMs;
}

void HttpSetRequestTimeout(AppContext* ctx, int milliseconds)
{
    ctx->data.http.requestTimeoutMs = milliseconds > 0 ? milliseconds : kHttpDefaultRequestTimeoutMs;
}

void HttpSetMaskedFields(AppContext* ctx, const char* names)
{
    HttpState& h = ctx->data.http;
    CopyText(h.maskedFields, (int)sizeof h.maskedFields, names ? names : "");
}

const char* HttpUseAddress(AppContext* ctx, const char* address, int* restore)
{
    HttpState& h = ctx->data.http;
    if (restore) *restore = 0;
    if (!address) return nullptr;
    const char* scheme = std::strstr(address, "http://");
    int schemeLength = 7;
    if (!scheme) {
        scheme = std::strstr(address, "https://");
        schemeLength = 8;
    }
    int tls = scheme && schemeLength == 8;
    if (!scheme) return address;
    const char* hostStart = scheme + schemeLength;
    const char* path = std::strchr(hostStart, '/');
    if (!path) return nullptr;

    const char* hostEnd = path;
    const char* colon = (const char*)std::memchr(hostStart, ':', (size_t)(path - hostStart));
    int port = tls ? TlsPortFor(h.configPort) : h.configPort;
    int namedPort = 0;
    if (colon) {
        hostEnd = colon;
        if (colon + 1 < path) {
            port = 0;
            for (const char* p = colon + 1; p < path; p++) {
                if (*p < '0' || *p > '9') return nullptr;
                port = port * 10 + (*p - '0');
                if (port > 65535) return nullptr;
            }
            namedPort = port;
        }
    }
    int hostLength = (int)(hostEnd - hostStart);
    if (hostLength < 1 || hostLength >= (int)sizeof h.serverHost) return nullptr;
    char host[sizeof h.serverHost];
    for (int i = 0; i < hostLength; i++) {
        if ((unsigned char)hostStart[i] < 0x21 || hostStart[i] == 0x7F) return nullptr;   // would break the request
        host[i] = hostStart[i];
    }
    host[hostLength] = 0;
    // Through a proxy the connection goes to the proxy's own port and the address keeps the port it
    // named; without one the connection goes to that port.
    if (h.configUseProxy)
        ApplyConfiguration(h, host, h.configProxyHost, h.configBasePath, h.configUseProxy, h.configPort, namedPort, tls);
    else
        ApplyConfiguration(h, host, h.configProxyHost, h.configBasePath, h.configUseProxy, port, 0, tls);
    if (restore) *restore = 1;
    return path;
}

// ------------------------------------------------------------------------------------------------
// Requests

// Appends text to a buffer whose room was computed beforehand.
struct RequestText {
    char* data;
    int length;
    void Add(const char* text) { Add(text, (int)std::strlen(text)); }
    void Add(const char* text, int n)
    {
        std::memcpy(data + length, text, (size_t)n);
        length += n;
    }
};

// Control bytes, spaces and DEL in a path would end the request line early or add header lines:
// they are sent in their %XX form, everything else as it stands.
static int PathByteNeedsEscape(unsigned char c) { return c < 0x21 || c == 0x7F; }

static void AddPath(RequestText& out, const char* path)
{
    static const char kHex[] = "0123456789ABCDEF";
    for (const unsigned char* p = (const unsigned char*)path; *p; p++) {
        if (PathByteNeedsEscape(*p)) {
            char escaped[3] = {'%', kHex[*p >> 4], kHex[*p & 15]};
            out.Add(escaped, 3);
        } else {
            out.Add((const char*)p, 1);
        }
    }
}

static int WaitForTls(void* user, int fd, short events) { return WaitReady((AppContext*)user, fd, events); }

// Records why a TLS connection failed, for the page and the log.
static void FailTls(AppContext* ctx, const char* text)
{
    HttpState& h = ctx->data.http;
    if (text != h.failureText) CopyText(h.failureText, (int)sizeof h.failureText, text);
    std::string line = std::string("HttpOpen: ") + h.failureText + " (" + h.serverHost + ")\n";
    HttpLog(ctx, line.c_str());
}

// Asks the proxy on the current connection for a tunnel to the server: "CONNECT host:port" and a
// reply whose status is 200. The reply is read to its empty line and no further.
static int OpenTunnel(AppContext* ctx, int port)
{
    HttpState& h = ctx->data.http;
    for (const unsigned char* p = (const unsigned char*)h.serverHost; *p; p++) {
        if (*p < 0x21 || *p == 0x7F) {   // would end the request line or add header lines
            FailTls(ctx, "The server's host name cannot be used.");
            return 0;
        }
    }
    char target[sizeof h.serverHost + 8];
    FormatText(target, "%s:%d", h.serverHost, port);
    std::string request = std::string("CONNECT ") + target + " HTTP/1.0\r\nHost: " + target +
                          "\r\nUser-Agent: LBrowDB\r\n\r\n";
    HttpLogBytes(ctx, request.data(), (int)request.size(), 0);
    if (SocketSend(ctx, h.currentSlot, request.data(), (int)request.size()) != (int)request.size()) {
        FailTls(ctx, "The proxy did not take the request for a tunnel.");
        return 0;
    }
    std::string reply;
    char byte;
    while (reply.size() < 8192 && reply.find("\r\n\r\n") == std::string::npos) {
        if (SocketReceive(ctx, h.currentSlot, &byte, 1) != 1) break;
        reply += byte;
    }
    HttpLogBytes(ctx, reply.data(), (int)reply.size(), 0);
    size_t space = reply.find(' ');
    if (reply.compare(0, 5, "HTTP/") != 0 || space == std::string::npos || reply.compare(space + 1, 3, "200") != 0 ||
        reply.find("\r\n\r\n") == std::string::npos) {
        FailTls(ctx, "The proxy refused the tunnel to the server.");
        return 0;
    }
    return 1;
}

// Puts a TLS session over the connection just made (through the proxy's tunnel when one is used).
static int StartTls(AppContext* ctx)
{
    HttpState& h = ctx->data.http;
    if (h.useProxy && !OpenTunnel(ctx, h.addressPort ? h.addressPort : kHttpsDefaultPort)) return 0;
    if (h.tlsConfig && std::strcmp(h.tlsConfigCaFile, h.caFile) != 0) {
        TlsReleaseConfig(h.tlsConfig);
        h.tlsConfig = nullptr;
    }
    if (!h.tlsConfig) {
        h.tlsConfig = TlsCreateConfig(h.caFile, h.failureText, (int)sizeof h.failureText);
        if (!h.tlsConfig) {
            FailTls(ctx, h.failureText);
            return 0;
        }
        CopyText(h.tlsConfigCaFile, (int)sizeof h.tlsConfigCaFile, h.caFile);
    }
    int slot = h.currentSlot;
    h.tlsChannels[slot] =
        TlsConnect(h.tlsConfig, h.sockets[slot], h.serverHost, WaitForTls, ctx, h.failureText, (int)sizeof h.failureText);
    if (!h.tlsChannels[slot]) {
        FailTls(ctx, h.failureText);
        return 0;
    }
    return 1;
}

int HttpOpen(AppContext* ctx, int post, const char* path, const char* body, int bodyLength)
{
    HttpState& h = ctx->data.http;
    if (!path) path = "";
    if (h.currentSlot) HttpClose(ctx);   // one request at a time: never leak a slot
    h.headerSkipped = 0;
    h.carryStart = h.carryLength = 0;
    h.replyBytes = 0;
    h.failure = kHttpFailNone;
    h.failureText[0] = 0;
    h.deadlineMs = MonotonicMs() + (h.requestTimeoutMs > 0 ? h.requestTimeoutMs : kHttpDefaultRequestTimeoutMs);
    h.currentSlot = SocketConnect(ctx, h.useProxy ? h.proxyHost : h.serverHost, h.port);
    if (!h.currentSlot) {
        HttpLog(ctx, "HttpOpen: Connect to server failed");
        return 0;
    }
    if (h.useTls && !StartTls(ctx)) {
        HttpClose(ctx);
        return 0;
    }

    size_t room = 16 + std::strlen(h.serverHost) + 8 + std::strlen(h.basePath) + 3 * std::strlen(path) + 16
                  + sizeof kHttpHeaderBlock + std::strlen(h.contentTypeLine) + 8 + std::strlen(h.hostHeader)
                  + 32 + 12 + std::strlen(h.cookie) + 8;
    char* data = (char*)std::malloc(room);
    if (!data) {
        HttpLog(ctx, "Memory allocation failed \r\n");
        HttpClose(ctx);
        return 0;
    }
    RequestText request{data, 0};
    request.Add(post ? "POST " : "GET ");
    if (h.useProxy && !h.useTls) {   // inside a tunnel the request is the one sent without a proxy
        request.Add("http://");
        request.Add(h.serverHost);
        if (h.addressPort) {
            char port[12];
            request.Add(port, FormatText(port, ":%d", (int)h.addressPort));
        }
    }
    if (path[0] != '/') request.Add(h.basePath);
    AddPath(request, path);
    request.Add(" HTTP/1.0\r\n");
    request.Add(kHttpHeaderBlock);
    request.Add(h.contentTypeLine);
    request.Add("Host: ");
    request.Add(h.hostHeader);
    request.Add("\r\n");
    if (bodyLength > 0) {
        char line[40];
        request.Add(line, FormatText(line, "Content-Length: %d\r\n", bodyLength));
    }
    if (h.cookie[0]) {
        request.Add("Cookie: ");
        request.Add(h.cookie);
        request.Add("\r\n");
    }
    request.Add("\r\n");

    HttpLogBytes(ctx, request.data, request.length, 0);
    int sent = SocketSend(ctx, h.currentSlot, request.data, request.length);
    std::free(data);
    if (!sent) return 0;
    if (bodyLength > 0 && body) {
        HttpLogBytes(ctx, body, bodyLength, 1);
        // A body that did not go out leaves the server waiting for it: report the request as failed.
        if (!SocketSend(ctx, h.currentSlot, body, bodyLength)) return 0;
    }
    return 1;
}

int HttpClose(AppContext* ctx)
{
    HttpState& h = ctx->data.http;
    SocketClose(ctx, h.currentSlot);
    h.currentSlot = 0;
    h.deadlineMs = 0;
    h.carryStart = h.carryLength = 0;
    return 1;
}

int HttpRead(AppContext* ctx, char* buffer, int size, int32_t* contentLength)
{
    if (!ctx->data.http.currentSlot) return -1;
    return HttpReadFrom(ctx, CurrentConnection(ctx), buffer, size, contentLength);
}

static void LogReceivedStart(AppContext* ctx)
{
    char line[100];
    FormatText(line, "\nRCVD: %s\n", kAsterisks);
    HttpLog(ctx, line);
}

static void LogReceivedEnd(AppContext* ctx)
{
    char line[100];
    FormatText(line, "\n%s\n", kAsterisks);
    HttpLog(ctx, line);
}

int32_t HttpDownload(AppContext* ctx, int post, const char* path, const char* body, int bodyLength,
                     char* response, int size)
{
    if (!HttpOpen(ctx, post, path, body, bodyLength)) {
        HttpLog(ctx, "HttpDownload: failed\n");
        HttpClose(ctx);
        if (response && size > 0) response[0] = 0;
        return 0;
    }
    if (!response || size < 1) {
        HttpClose(ctx);
        return 1;
    }
    LogReceivedStart(ctx);
    int length = HttpReceiveAll(CurrentConnection(ctx), response, size);
    HttpLogBytes(ctx, response, length, 0);
    LogReceivedEnd(ctx);
    HttpClose(ctx);
    return HttpFinishDownload(ctx, response, length);
}

// ------------------------------------------------------------------------------------------------
// Multipart upload

// The file being uploaded: a host file handle or a bundle file handle.
struct UploadSource {
    int hostFile;
    int handle;
    int64_t size;
};

static int OpenUploadSource(AppContext* ctx, const char* name, int hostFile, UploadSource* source)
{
    source->hostFile = hostFile == 1;
    source->size = 0;
    source->handle = !name ? -1 : source->hostFile ? OpenHostFile(ctx, name, 3) : OpenBundleFile(ctx, name, kBundleOpenRead);
    if (source->handle < 0) return 0;
    source->size = source->hostFile ? HostFileSize(ctx, source->handle) : BundleFileSize(ctx, source->handle);
    if (source->size < 0) source->size = 0;
    return 1;
}

static int ReadUploadSource(AppContext* ctx, UploadSource* source, char* buffer, int length)
{
    return source->hostFile ? ReadHostFile(ctx, source->handle, buffer, length)
                            : ReadBundleFile(ctx, source->handle, buffer, length);
}

static void CloseUploadSource(AppContext* ctx, UploadSource* source)
{
    if (source->handle < 0) return;
    if (source->hostFile) CloseHostFile(ctx, source->handle);
    else CloseBundleFile(ctx, source->handle);
    source->handle = -1;
}

// Adds one part header per "name=value" pair of fields; file parts carry the value as file name.
// A name of 100 characters or more ends the list.
static void AddParts(std::string& preamble, const char* fields, int fileParts)
{
    const char* p = fields ? fields : "";
    while (*p) {
        const char* end = std::strchr(p, '&');
        if (!end) end = p + std::strlen(p);
        const char* equals = (const char*)std::memchr(p, '=', (size_t)(end - p));
        const char* nameEnd = equals ? equals : end;
        if (nameEnd - p >= 100) break;
        preamble += kPartLine;
        preamble += "Content-Disposition: form-data; name=\"";
        preamble.append(p, (size_t)(nameEnd - p));
        const char* value = equals ? equals + 1 : end;
        if (fileParts) {
            preamble += "\"; filename=\"";
            preamble.append(value, (size_t)(end - value));
            preamble += "\"\r\n";
        } else {
            preamble += "\"\r\n\r\n";
            preamble.append(value, (size_t)(end - value));
            preamble += "\r\n";
        }
        p = *end ? end + 1 : end;
    }
}

// Sends bytes on the current connection and logs them; 1 when all went out.
static int SendLogged(AppContext* ctx, const char* data, int length)
{
    HttpLogBytes(ctx, data, length, 0);
    return SocketSend(ctx, ctx->data.http.currentSlot, data, length) == length;
}

int HttpUploadFile(AppContext* ctx, const char* path, const char* formFields, const char* fileFields,
                   const char* sourceName, char* work, int workLength, int hostFile)
{
    HttpState& h = ctx->data.http;
    if (!work || workLength < 2) return -3;   // no room to pass the file through
    UploadSource source;
    if (!OpenUploadSource(ctx, sourceName, hostFile, &source)) {
        static const char kUnable[] = "Unable to open source file ";
        if (workLength > 100) CopyText(work, workLength - 10, kUnable);
        HttpLog(ctx, kUnable);
        HttpLog(ctx, sourceName ? sourceName : "");
        return -2;
    }

    std::string preamble;
    AddParts(preamble, formFields, 0);
    AddParts(preamble, fileFields, 1);
    preamble += "Content-Type: text/plain\r\n\r\n";

    int64_t total = source.size + (int64_t)preamble.size() + kClosingCounted;
    int opened = 0;
    if (total <= INT32_MAX) {
        h.contentTypeLine = kHttpMultipartContentType;
        opened = HttpOpen(ctx, 1, path, nullptr, (int)total);
        h.contentTypeLine = kHttpFormContentType;
    }
    int sent = opened && SendLogged(ctx, preamble.data(), (int)preamble.size());
    for (int64_t left = source.size; sent && left > 0;) {
        int piece = (int)(left < workLength - 1 ? left : workLength - 1);
        int n = ReadUploadSource(ctx, &source, work, piece);
        if (n <= 0) {
            sent = 0;   // the file shrank or failed: the body would not match its length
            break;
        }
        sent = SendLogged(ctx, work, n);
        left -= n;
    }
    if (sent) sent = SendLogged(ctx, kClosingBoundary, (int)sizeof kClosingBoundary - 1);
    if (!sent) {
        work[0] = 0;
        HttpClose(ctx);
        CloseUploadSource(ctx, &source);
        return -3;
    }

    LogReceivedStart(ctx);
    int length = HttpReceiveAll(CurrentConnection(ctx), work, workLength);
    HttpLogBytes(ctx, work, length, 0);
    LogReceivedEnd(ctx);
    HttpClose(ctx);
    CloseUploadSource(ctx, &source);
    return HttpReplyIsOk(work, length) ? 1 : 0;
}
