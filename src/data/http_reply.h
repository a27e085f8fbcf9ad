// Reply handling of the HTTP client, apart from the socket: finding the status, the cookie and the
// Content-Length, stripping the header, and the read loops of a download and of a streamed read.
// Every function is bounded by the lengths it is given, so any bytes a peer sends are safe here;
// the fuzz target drives these functions from a plain buffer.
#pragma once
#include <cstdint>

struct AppContext;

// Where reply bytes come from: a socket slot, or any reader (tests, fuzzing).
struct HttpByteSource {
    int (*receive)(void* user, char* buffer, int capacity);  // count, 0 at the end, -1 failure
    void* user;
};

// Offset of the first occurrence of needle (needleLength bytes) in data, or -1.
int HttpFind(const char* data, int length, const char* needle, int needleLength);
// 1 when the reply holds "200 OK\r\n".
int HttpReplyIsOk(const char* data, int length);
// The decimal number after the first "Content-Length:" (spaces and tabs skipped); 0 when absent,
// not a number, or beyond 2147483647.
int32_t HttpContentLength(const char* data, int length);
// Stores the value of the first "Set-Cookie:" into cookie (capacity bytes, at least 1): the text
// from the 13th byte of the match up to ";", CR, LF or the end. Returns 1 when a cookie was found
// (cookie unchanged otherwise).
int HttpTakeCookie(const char* data, int length, char* cookie, int capacity);
// Cookie and Content-Length of a reply: updates the client's cookie and returns the length.
int32_t HttpScanReply(AppContext* ctx, const char* data, int length);
// Removes everything up to and including the first empty line by moving the rest to the front.
// Returns the number of bytes left, or -1 when there is no empty line (data unchanged).
int HttpStripHeader(char* data, int length);

// Reads until size - 1 bytes are held, the source ends or fails, and zero-terminates. Returns the
// count (size must be at least 1).
int HttpReceiveAll(const HttpByteSource& source, char* buffer, int size);
// The end of a download on a received reply of length bytes (zero-terminated): scans it, and for a
// "200 OK" reply strips the header (also in the terminating zero) and returns the Content-Length;
// otherwise logs the failure and returns 0 with the raw reply kept.
int32_t HttpFinishDownload(AppContext* ctx, char* buffer, int length);
// One streamed read into a buffer of size + 1 bytes: the first call of a connection (while
// ctx->data.http.headerSkipped is 0) collects and strips the header. Returns the body byte count,
// 0 at the end, -1 on failure or a reply without "200 OK".
int HttpReadFrom(AppContext* ctx, const HttpByteSource& source, char* buffer, int size, int32_t* contentLength);
