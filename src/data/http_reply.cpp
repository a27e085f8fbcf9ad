// Reply handling of the HTTP client: status, cookie, Content-Length, header stripping and the read
// loops. Works on byte counts, never on the terminating zero, so binary replies are handled too.
#include "data/http_reply.h"

#include <cstring>

#include "data/http_client.h"
#include "base/app_context.h"

static const char kOkStatus[] = "200 OK\r\n";
static const char kEmptyLine[] = "\r\n\r\n";
static const char kSetCookie[] = "Set-Cookie:";
static const char kContentLength[] = "Content-Length:";

int HttpFind(const char* data, int length, const char* needle, int needleLength)
{
    if (!data || length <= 0 || needleLength <= 0 || needleLength > length) return -1;
    const void* hit = memmem(data, (size_t)length, needle, (size_t)needleLength);
    return hit ? (int)((const char*)hit - data) : -1;
}

int HttpReplyIsOk(const char* data, int length)
{
    return HttpFind(data, length, kOkStatus, (int)sizeof kOkStatus - 1) >= 0;
}

int32_t HttpContentLength(const char* data, int length)
{
    int at = HttpFind(data, length, kContentLength, (int)sizeof kContentLength - 1);
    if (at < 0) return 0;
    int i = at + (int)sizeof kContentLength - 1;
    while (i < length && (data[i] == ' ' || data[i] == '\t')) i++;
    int64_t value = 0;
    int digits = 0;
    for (; i < length && data[i] >= '0' && data[i] <= '9'; i++, digits++) {
        value = value * 10 + (data[i] - '0');
        if (value > INT32_MAX) return 0;   // no sane body is this long: treat as absent
    }
    return digits ? (int32_t)value : 0;
}

int HttpTakeCookie(const char* data, int length, char* cookie, int capacity)
{
    int at = HttpFind(data, length, kSetCookie, (int)sizeof kSetCookie - 1);
    if (at < 0 || capacity < 1) return 0;
    int i = at + (int)sizeof kSetCookie;   // the header name and the one byte after it
    int n = 0;
    while (i < length && data[i] != ';' && data[i] != '\r' && data[i] != '\n' && data[i] != '\0'
           && n < capacity - 1)
        cookie[n++] = data[i++];
    cookie[n] = 0;
    return 1;
}

int32_t HttpScanReply(AppContext* ctx, const char* data, int length)
{
    HttpState& h = ctx->data.http;
    HttpTakeCookie(data, length, h.cookie, (int)sizeof h.cookie);
    return HttpContentLength(data, length);
}

int HttpStripHeader(char* data, int length)
{
    int at = HttpFind(data, length, kEmptyLine, (int)sizeof kEmptyLine - 1);
    if (at < 0) return -1;
    int start = at + (int)sizeof kEmptyLine - 1;
    int rest = length - start;
    memmove(data, data + start, (size_t)rest);
    return rest;
}

int HttpReceiveAll(const HttpByteSource& source, char* buffer, int size)
{
    if (!buffer || size < 1) return 0;
    int held = 0;
    while (held < size - 1) {
        int n = source.receive(source.user, buffer + held, size - 1 - held);
        if (n <= 0) break;
        if (n > size - 1 - held) n = size - 1 - held;   // a reader may never overfill the buffer
        held += n;
    }
    buffer[held] = 0;
    return held;
}

int32_t HttpFinishDownload(AppContext* ctx, char* buffer, int length)
{
    int32_t contentLength = HttpScanReply(ctx, buffer, length);
    if (!HttpReplyIsOk(buffer, length)) {
        HttpLog(ctx, "HttpDownload: Skip header: failed\n");
        return 0;
    }
    int rest = HttpStripHeader(buffer, length);
    if (rest >= 0) buffer[rest] = 0;
    return contentLength;
}

// One receive, clamped to the capacity asked for and counted against the reply limit.
static int ReceiveOnce(AppContext* ctx, const HttpByteSource& source, char* buffer, int capacity)
{
    HttpState& h = ctx->data.http;
    int n = source.receive(source.user, buffer, capacity);
    if (n > capacity) n = capacity;
    if (n < 0) return -1;
    h.replyBytes += n;
    if (h.replyBytes > h.replyLimit) {
        h.failure = kHttpFailTooLong;
        return -1;
    }
    return n;
}

// Reads the reply header of a new connection into the carry: until its empty line is in, the peer
// stops sending, or the header limit is passed (failure). Returns the bytes held, -1 on failure.
static int ReceiveHeader(AppContext* ctx, const HttpByteSource& source)
{
    HttpState& h = ctx->data.http;
    int held = 0;
    for (;;) {
        int n = ReceiveOnce(ctx, source, h.carry + held, kHttpHeaderLimit - held);
        if (n < 0) return -1;
        if (n == 0) return held;
        int from = held > 3 ? held - 3 : 0;
        held += n;
        if (HttpFind(h.carry + from, held - from, kEmptyLine, (int)sizeof kEmptyLine - 1) >= 0) return held;
        if (held >= kHttpHeaderLimit) {
            h.failure = kHttpFailTooLong;
            return -1;
        }
    }
}

int HttpReadFrom(AppContext* ctx, const HttpByteSource& source, char* buffer, int size, int32_t* contentLength)
{
    HttpState& h = ctx->data.http;
    if (!buffer || size < 1) return -1;
    if (!h.headerSkipped) {
        h.carryStart = h.carryLength = 0;
        int held = ReceiveHeader(ctx, source);
        if (held < 0) return -1;
        HttpLog(ctx, "HttpRead:\r\n");
        HttpLogBytes(ctx, h.carry, held, 0);
        int32_t length = HttpScanReply(ctx, h.carry, held);
        if (contentLength) *contentLength = length;
        if (!HttpReplyIsOk(h.carry, held)) return -1;
        int at = HttpFind(h.carry, held, kEmptyLine, (int)sizeof kEmptyLine - 1);
        h.carryStart = at < 0 ? 0 : at + (int)sizeof kEmptyLine - 1;   // no empty line: all is body
        h.carryLength = held - h.carryStart;
        h.headerSkipped = 1;
        h.lengthStated = HttpFind(h.carry, h.carryStart, kContentLength, (int)sizeof kContentLength - 1) >= 0;
        int saysEmpty = length == 0 && h.lengthStated;
        if (h.carryLength == 0) {
            if (saysEmpty) {
                buffer[0] = 0;
                return 0;
            }
            // The header came alone: the body follows in later packets (or the peer closes).
            HttpLog(ctx, "**Rereading\n");
        }
    }
    if (h.carryLength > 0) {
        int n = h.carryLength < size ? h.carryLength : size;
        std::memcpy(buffer, h.carry + h.carryStart, (size_t)n);
        buffer[n] = 0;
        h.carryStart += n;
        h.carryLength -= n;
        return n;
    }
    int n = ReceiveOnce(ctx, source, buffer, size);
    if (n < 0) return -1;
    buffer[n] = 0;
    HttpLog(ctx, "HttpRead:\r\n");
    HttpLogBytes(ctx, buffer, n, 0);
    return n;
}
