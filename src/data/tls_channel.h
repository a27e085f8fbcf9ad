// TLS for the HTTP client: a session over a connected TCP socket, with the server's certificate
// checked against the system's trust store (and an optional file of extra authorities) and the
// server's host name (sent as SNI and matched against the certificate). Every wait for the socket
// goes through the caller's wait function, so the client's time-outs and its cancel hook hold for
// the handshake and for every read and write as they do for plain TCP.
//
// Results: 1 success, 0 failure; receives return the byte count, 0 when the peer closed, -1 on
// failure. Failures put a text for the user into the caller's error buffer.
#pragma once
#include <cstdint>

struct TlsConfig;    // verification settings shared by every connection
struct TlsChannel;   // one connection's session

// Waits until fd is ready for events (POLLIN or POLLOUT): 1 ready, 0 give up (time-out, cancel).
using TlsWaitFn = int (*)(void* user, int fd, short events);

constexpr int kTlsErrorSize = 256;
constexpr int kTlsHostSize = 128;

// Verification settings: the system's trust store, plus the certificates in caFile when it is not
// empty. The TLS library is loaded here (the file LUMO_TLS_LIBRARY names, when set). Null, with the
// reason in error, when the library or a file cannot be used. The settings must outlive every
// channel made with them.
TlsConfig* TlsCreateConfig(const char* caFile, char* error, int errorLength);
void TlsReleaseConfig(TlsConfig* config);

// Runs the handshake on the connected socket fd (made non-blocking for the session's life) for
// the server host. Returns the channel, or null with the reason in error: a certificate for
// another host, an expired one, one from an unknown authority, a handshake the server broke off,
// a time-out.
TlsChannel* TlsConnect(TlsConfig* config, int fd, const char* host, TlsWaitFn wait, void* user, char* error,
                       int errorLength);
// Sends all length bytes: length, or 0 on failure or time-out.
int TlsSend(TlsChannel* channel, const void* data, int length);
// One receive of at most capacity bytes: the count, 0 when the peer closed, -1 on failure or
// time-out. A peer that closes without the closing alert counts as closed: HTTP/1.0 replies end
// with the connection, and their own length checks catch a cut body.
int TlsReceive(TlsChannel* channel, void* buffer, int capacity);
// Ends the session (a closing alert when the socket takes it at once) and frees it; the socket
// itself stays open for the caller to close.
void TlsClose(TlsChannel* channel);
