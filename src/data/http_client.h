// HTTP client: HTTP/1.0 requests to the one configured server (or through a proxy), one request per
// TCP connection, one stored cookie, URL-encoded bodies or a multipart upload of one file, and a
// traffic log. Also owns the small socket table that the TCP device shares.
//
// A server written "https://host[:port]" (in the configuration or in an absolute address) is
// reached over TLS (data/tls_channel.h): the certificate is verified against the system's trust
// store and the optional CA file, and for the server's host name; through a proxy the connection
// is a CONNECT tunnel and the request inside it is the same as without the proxy. A refused
// certificate fails the request with a text in HttpState::failureText and in the log; there is no
// fall-back to plain text. Without its own port such an address uses the configured port, except
// that the plain HTTP port 80 (and none) become 443.
//
// Results: 1 success, 0 failure unless an operation says otherwise. Every socket wait is bounded
// by HttpState::timeoutMs, every request as a whole by HttpState::requestTimeoutMs, and a reply by
// its header and size limits, so a peer that stalls or floods can never hang the program or take
// its memory. While a socket waits, the wait hook is called every few milliseconds so the window
// can still end the program.
#pragma once
#include <cstdint>

#include "data/tls_channel.h"

struct AppContext;

constexpr int kHttpSocketSlots = 4;            // slots 1 to 4; slot 0 means "no connection"
constexpr int kHttpDefaultTimeoutMs = 30000;   // connect, send and receive time-out
constexpr int kHttpDefaultRequestTimeoutMs = 60000;   // one request from connect to the last byte
constexpr int kHttpHeaderLimit = 64 * 1024;    // a reply header longer than this fails the request
constexpr int64_t kHttpDefaultReplyLimit = 64 << 20;   // a streamed reply (a page): the page budget, header included
constexpr int64_t kHttpDefaultLogLimit = 1 << 20;      // "http.log" grows to this, then starts anew
constexpr int64_t kScriptLogDefaultLimit = 256 << 10;  // "script.log" grows to this, then starts anew
constexpr int kHttpWaitSliceMs = 20;           // the wait hook is called at least this often
constexpr int kHttpMaskedFieldsCapacity = 1024;
constexpr int kHttpsDefaultPort = 443;
constexpr int kHttpCaFileCapacity = 256;

// Why the last request ended early (HttpState::failure).
enum HttpFailure : int32_t {
    kHttpFailNone = 0,
    kHttpFailTimedOut = 1,    // a wait or the whole request ran out of time
    kHttpFailTooLong = 2,     // the header or the reply passed its limit
    kHttpFailCancelled = 3,   // the wait hook asked to stop (the program is ending)
};

extern const char kHttpHeaderBlock[];          // fixed header lines sent with every request
extern const char kHttpFormContentType[];      // "Content-Type: application/x-www-form-urlencoded\r\n"
extern const char kHttpMultipartContentType[]; // "Content-Type: multipart/form-data; boundary=...\r\n"

// Client state (ctx->data.http).
struct HttpState {
    char serverHost[100] = {};          // host name or dotted address of the server
    char proxyHost[100] = {};           // proxy host
    char hostHeader[50] = ".";          // value of the "Host: " header
    char basePath[512] = "/";           // put before relative paths; begins and ends with "/"
    char cookie[512] = {};              // the one stored cookie ("name=value"), empty at start
    uint8_t useProxy = 0;               // non-zero: connect to the proxy, send absolute URIs
    uint16_t port = 80;                 // port of the server and of the proxy
    uint16_t addressPort = 0;           // through a proxy: the port an absolute address named, 0 none
    uint8_t useTls = 0;                 // the server is reached over TLS ("https://")
    uint16_t headerSkipped = 0;         // the current connection's reply header has been stripped
    uint8_t lengthStated = 0;           // the current connection's reply header has a Content-Length
    int32_t currentSlot = 0;            // socket slot of the open request, 0 when none
    const char* contentTypeLine = kHttpFormContentType;  // Content-Type line of the next request
    int32_t logEnabled = 0;             // 1: traffic goes to the log file
    int32_t timeoutMs = kHttpDefaultTimeoutMs;  // bound of every connect, send and receive wait
    int32_t requestTimeoutMs = kHttpDefaultRequestTimeoutMs;  // bound of one whole request
    int64_t deadlineMs = 0;             // monotonic time the open request must end by, 0 none
    int64_t replyLimit = kHttpDefaultReplyLimit;  // bytes a streamed reply may bring
    int64_t replyBytes = 0;             // bytes received for the open request
    int32_t failure = kHttpFailNone;    // why the last request ended early
    // Called while a socket waits, at least every kHttpWaitSliceMs: returns 1 to go on waiting, 0 to
    // give the request up. The event pump installs one that watches the window for F12 and F1.
    int (*waitHook)(AppContext* ctx) = nullptr;
    int32_t sockets[kHttpSocketSlots + 1] = {-1, -1, -1, -1, -1};  // descriptor per slot, -1 free
    TlsChannel* tlsChannels[kHttpSocketSlots + 1] = {};   // the TLS session over a slot's socket, or null

    // TLS verification: the CA file named by the configuration ("" none: the system's trust store
    // only), and the settings made from it on the first TLS connection (kept until shutdown or
    // until the CA file changes).
    char caFile[kHttpCaFileCapacity] = {};
    TlsConfig* tlsConfig = nullptr;
    char tlsConfigCaFile[kHttpCaFileCapacity] = {};
    // Why the last HttpOpen failed when the TLS layer or the proxy's tunnel refused it; "" otherwise.
    char failureText[kTlsErrorSize] = {};

    // The configuration last given to HttpConfigure; HttpUseAddress borrows the client for one
    // request to another host and HttpRestoreConfiguration puts this back.
    char configServerHost[100] = {};
    char configProxyHost[100] = {};
    char configBasePath[512] = {};
    char configUseProxy = 0;
    int32_t configPort = 80;

    char logFileName[256] = "http.log";      // traffic log, relative to the current directory
    char scriptLogFileName[256] = "script.log";
    int64_t logLimit = kHttpDefaultLogLimit;  // the traffic log moves to "<name>.1" past this size
    int64_t scriptLogLimit = kScriptLogDefaultLimit;  // so does the command log past this one
    // Names of form fields whose values never reach the log, one per line (the PASSWORD fields of
    // the page being submitted); matched without regard to case.
    char maskedFields[kHttpMaskedFieldsCapacity] = {};

    // The bytes of a reply that came with its header and were not handed out yet.
    char carry[kHttpHeaderLimit] = {};
    int32_t carryStart = 0;
    int32_t carryLength = 0;
};

// --- configuration -----------------------------------------------------------------------------

// Sets server, proxy, base path, use-proxy character and port; empties the cookie and restores the
// URL-encoded content type. The values are remembered for HttpRestoreConfiguration.
void HttpConfigure(AppContext* ctx, const char* serverHost, const char* proxyHost, const char* basePath,
                   char useProxy, int port);
void HttpSetLogging(AppContext* ctx, int on);
// Bound of every connect, send and receive wait in milliseconds (values below 1 use the default).
void HttpSetTimeout(AppContext* ctx, int milliseconds);
// Bound of one whole request, from the connect to the last byte read (values below 1: default).
void HttpSetRequestTimeout(AppContext* ctx, int milliseconds);
// Form fields whose values are written as asterisks wherever a request is logged: names separated
// by line feeds, or null/"" for none.
void HttpSetMaskedFields(AppContext* ctx, const char* names);
// Extra trusted authorities for TLS: a file of PEM certificates, or null/"" for none.
void HttpSetCaFile(AppContext* ctx, const char* path);
// For an address holding "http://" or "https://" (the latter over TLS): configures the
// client for that host (and its ":port", else the configured port) and returns the path part,
// which begins with "/"; *restore becomes 1 and the caller calls HttpRestoreConfiguration after
// the request. Any other address is returned unchanged (*restore 0). Returns null when the
// absolute address has no "/" after its host or its host or port is unusable.
const char* HttpUseAddress(AppContext* ctx, const char* address, int* restore);
void HttpRestoreConfiguration(AppContext* ctx);

// --- requests ----------------------------------------------------------------------------------

// Connects and sends one request (GET, or POST when post is non-zero) with the body of bodyLength
// bytes. Returns 1 when request and body were sent, 0 otherwise (the caller then calls HttpClose).
int HttpOpen(AppContext* ctx, int post, const char* path, const char* body, int bodyLength);
// Reads the next piece of the reply of the connection HttpOpen made: at most size bytes into a
// buffer of size + 1 bytes (a zero byte follows the data). The first call reads the whole reply
// header (at most kHttpHeaderLimit bytes) and stores the Content-Length value in *contentLength
// (may be null); when no body byte came with the header, it waits for the body unless the header
// says "Content-Length: 0". Returns the number of body bytes, 0 when the peer has closed, -1 on a
// failed, timed-out or cancelled read, a reply without "200 OK", or a reply past the reply limit
// (HttpState::failure tells which).
int HttpRead(AppContext* ctx, char* buffer, int size, int32_t* contentLength);
// Closes the current connection. Returns 1.
int HttpClose(AppContext* ctx);
// One whole exchange into memory: the reply (at most size - 1 bytes, zero-terminated) with its
// header stripped when the status is "200 OK". Returns the Content-Length value (0 when absent or
// on failure); a reply without "200 OK" stays raw in the buffer and gives 0. A null response
// buffer sends the request only and returns 1. The Content-Length value is the server's claim:
// the body in the buffer may be shorter (check its text length).
int32_t HttpDownload(AppContext* ctx, int post, const char* path, const char* body, int bodyLength,
                     char* response, int size);
// Multipart upload of one file (a host file when hostFile is 1, else a bundle file) with the form
// fields "name=value&..." and the file fields. The reply is left in the work buffer. Returns 1 when
// the server answered "200 OK", 0 otherwise, -2 when the source cannot be opened, -3 when the
// request could not be sent.
int HttpUploadFile(AppContext* ctx, const char* path, const char* formFields, const char* fileFields,
                   const char* sourceName, char* work, int workLength, int hostFile);

// --- logs --------------------------------------------------------------------------------------

// Appends "<milliseconds>:<text>" to the traffic log when logging is on.
void HttpLog(AppContext* ctx, const char* text);
// Appends "<milliseconds>:" and length bytes; cookie values, the values of the masked fields and,
// when maskPassword is set, the value of a form field "P" are written as asterisks. A log that
// would pass logLimit is first renamed "<name>.1" (replacing an older one) and a new one started;
// one entry is cut to logLimit bytes.
void HttpLogBytes(AppContext* ctx, const char* data, int length, int maskPassword);
// Appends "<text>\n" to the synchronisation command log when logging is on. The log is capped as the
// traffic log is, at scriptLogLimit: the older lines move to "<name>.1", so the newest lines are
// always whole in one of the two files; a line longer than the limit is cut and still ends the line.
void ScriptLog(AppContext* ctx, const char* text);

// --- socket table (shared with the TCP device) -------------------------------------------------

// Connects to host:port in the first free slot; returns the slot (1 to 4) or 0.
int SocketConnect(AppContext* ctx, const char* host, int port);
// Sends all length bytes; returns length, or 0 on failure or time-out.
int SocketSend(AppContext* ctx, int slot, const void* data, int length);
// One receive of at most capacity bytes; returns the count, 0 when the peer closed, -1 on failure
// or time-out.
int SocketReceive(AppContext* ctx, int slot, void* buffer, int capacity);
// Closes the slot's socket and its TLS session (a free or invalid slot is ignored). Returns 1.
int SocketClose(AppContext* ctx, int slot);
// Closes every open socket and releases the TLS settings (shutdown).
void SocketCloseAll(AppContext* ctx);
