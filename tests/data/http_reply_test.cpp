// Reply handling without a socket: status, Content-Length, cookie, header stripping, and the read
// loops fed from scripted pieces (split headers, failures, binary bytes).
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "data/http_client.h"
#include "data/http_reply.h"
#include "base/app_context.h"

namespace {

using namespace std::string_literals;

// Hands out the pieces one receive at a time (a piece larger than the capacity is split); the
// piece at failAt gives -1 instead.
struct Pieces {
    std::vector<std::string> pieces;
    // The default of -1 equals no index, so no receive fails.
    int failAt = -1;
    size_t index = 0;
    size_t offset = 0;

    // Follows the contract the read loops rely on: a positive count for bytes delivered, 0 at the
    // end, -1 for failure. A failure does not advance the index, so each later call fails too. An
    // empty piece also returns 0 and therefore looks like the end.
    static int Receive(void* user, char* buffer, int capacity)
    {
        Pieces* p = (Pieces*)user;
        // Checked before failAt, so a failAt at or past the number of pieces has no effect.
        if (p->index >= p->pieces.size()) return 0;
        if ((int)p->index == p->failAt) return -1;
        const std::string& piece = p->pieces[p->index];
        int n = (int)std::min(piece.size() - p->offset, (size_t)capacity);
        std::memcpy(buffer, piece.data() + p->offset, (size_t)n);
        p->offset += (size_t)n;
        // The next piece starts only once this one is used up; a receive does not join two pieces,
        // which keeps the split points exact.
        if (p->offset == piece.size()) {
            p->index++;
            p->offset = 0;
        }
        return n;
    }
    // The source holds a pointer to this object, so the object must stay alive and in place while
    // it is read.
    HttpByteSource Source() { return HttpByteSource{Receive, this}; }
};

struct ScanCase {
    const char* id;
    // A std::string, not a C string, because scan-3.1 has zero bytes inside the reply.
    std::string reply;
    int ok;                // holds "200 OK\r\n"
    int32_t length;        // Content-Length value
    // Null marks the overlong cookie, for which only the stored length is checked.
    const char* cookie;    // stored cookie afterwards (the cookie starts as "old=1")
    const char* body;      // after stripping; null: no empty line
};

// Longer than the 511 characters that are kept of a cookie. It must be defined before kScanCases,
// whose initializer uses it.
const std::string kLongValue(600, 'v');

// The length is 0 when the line is absent, not a number or too large for 32 bits. Header names
// match by exact case, a cookie ends at the semicolon, and the first of two Set-Cookie lines wins.
// A cookie cut off by the end of the data is still stored, as "X" in scan-2.1.
const ScanCase kScanCases[] = {
    {"scan-1.1", "HTTP/1.0 200 OK\r\nContent-Length: 5\r\nSet-Cookie: SID=ab; path=/\r\n\r\nhello", 1, 5, "SID=ab", "hello"},
    {"scan-1.2", "HTTP/1.0 200 OK\r\n\r\nbody without length", 1, 0, "old=1", "body without length"},
    {"scan-1.3", "HTTP/1.1 404 Not Found\r\nContent-Length: 9\r\n\r\nNot Found", 0, 9, "old=1", "Not Found"},
    {"scan-1.4", "HTTP/1.0 200 OK\r\nContent-Length: 3\r\n", 1, 3, "old=1", nullptr},
    {"scan-1.5", "HTTP/1.0 200 OK\r\nContent-Length: abc\r\n\r\n", 1, 0, "old=1", ""},
    {"scan-1.6", "HTTP/1.0 200 OK\r\nContent-Length: 99999999999\r\n\r\n", 1, 0, "old=1", ""},
    {"scan-1.7", "HTTP/1.0 200 OK\r\nContent-Length:12\r\n\r\n", 1, 12, "old=1", ""},
    {"scan-1.8", "HTTP/1.0 200 OK\r\ncontent-length: 5\r\nset-cookie: a=b\r\n\r\nhello", 1, 0, "old=1", "hello"},
    {"scan-1.9", "HTTP/1.0 200 OKAY\r\n\r\n", 0, 0, "old=1", ""},
    {"scan-2.1", "HTTP/1.0 200 OK\r\nSet-Cookie: X", 1, 0, "X", nullptr},
    {"scan-2.2", "HTTP/1.0 200 OK\r\nSet-Cookie:", 1, 0, "", nullptr},
    {"scan-2.3", "Set-Cookie: A=1\r\nSet-Cookie: B=2\r\n\r\n", 0, 0, "A=1", ""},
    {"scan-2.4", "Set-Cookie: " + kLongValue + "\r\n\r\n", 0, 0, nullptr, ""},
    {"scan-2.5", "Set-Cookie:Z=9\r\n\r\n", 0, 0, "=9", ""},   // the byte after the colon is always skipped
    {"scan-3.1", "HTTP/1.0 200 OK\r\n\0\0Content-Length: 3\r\n\r\n\0bc"s, 1, 3, "old=1", "\0bc"},
    {"scan-3.2", "", 0, 0, "old=1", nullptr},
    {"scan-3.3", "\r\n\r\n", 0, 0, "old=1", ""},
};

TEST(HttpReply, ScanAndStrip)
{
    for (const ScanCase& c : kScanCases) {
        SCOPED_TRACE(c.id);
        // A new context for each case keeps one case's cookie out of the next.
        AppContext* ctx = new AppContext();
        // The preset value shows whether the scan replaced the cookie or left it alone.
        std::strcpy(ctx->data.http.cookie, "old=1");
        std::string data = c.reply;
        int length = (int)data.size();
        EXPECT_EQ(HttpReplyIsOk(data.data(), length), c.ok);
        EXPECT_EQ(HttpScanReply(ctx, data.data(), length), c.length);
        if (c.cookie) {
            EXPECT_STREQ(ctx->data.http.cookie, c.cookie);
        } else {
            EXPECT_EQ(std::strlen(ctx->data.http.cookie), 511u);
        }
        // Stripping comes last because it moves the body to the front of the same buffer, over the
        // header that the two calls above read.
        int rest = HttpStripHeader(data.data(), length);
        if (c.body) {
            // The body of scan-3.1 starts with a zero byte, so strlen would give 0 instead of 3.
            size_t bodyLength = c.id == "scan-3.1"s ? 3 : std::strlen(c.body);
            ASSERT_EQ(rest, (int)bodyLength);
            EXPECT_EQ(std::string(data.data(), bodyLength), std::string(c.body, bodyLength));
        } else {
            EXPECT_EQ(rest, -1);
            // Without an empty line the data must stay as it was.
            EXPECT_EQ(data, c.reply);
        }
        delete ctx;
    }
}

struct DownloadCase {
    const char* id;
    std::vector<std::string> pieces;
    int failAt;
    int size;              // response buffer
    // This is the announced Content-Length, not the number of bytes that arrived; it is 0 when
    // there is no such line or the status is not 200 OK.
    int32_t result;
    std::string buffer;    // text left in the buffer
};

// In finish-1.4 the buffer of 43 takes 42 bytes; the header uses 39 of them, so "012" is left
// while the result is still 10. A reply without 200 OK, or without the empty line, stays in the
// buffer with its header.
const DownloadCase kDownloadCases[] = {
    {"finish-1.1", {"HTTP/1.0 200 OK\r\nContent-Length: 4\r\n\r\n", "ab", "cd"}, -1, 100, 4, "abcd"},
    {"finish-1.2", {"HTTP/1.0 200 OK\r\n\r\nabcd"}, -1, 100, 0, "abcd"},
    {"finish-1.3", {"HTTP/1.0 500 Oops\r\nContent-Length: 2\r\n\r\nno"}, -1, 100, 0, "HTTP/1.0 500 Oops\r\nContent-Length: 2\r\n\r\nno"},
    {"finish-1.4", {"HTTP/1.0 200 OK\r\nContent-Length: 10\r\n\r\n0123456789"}, -1, 43, 10, "012"},   // cut at size - 1
    {"finish-1.5", {"HTTP/1.0 200 OK\r\nContent-Length: 2\r\n\r\nab", "late"}, 1, 100, 2, "ab"},   // failure ends the read
    {"finish-1.6", {"HTTP/1.0 200 OK\r\nContent-Length: 2\r\n"}, -1, 100, 2, "HTTP/1.0 200 OK\r\nContent-Length: 2\r\n"},
    {"finish-1.7", {}, -1, 100, 0, ""},
    {"finish-1.8", {"HTTP/1.0 200 OK\r\n\r\nab"}, -1, 1, 0, ""},
};

TEST(HttpReply, DownloadFromPieces)
{
    for (const DownloadCase& c : kDownloadCases) {
        SCOPED_TRACE(c.id);
        AppContext* ctx = new AppContext();
        Pieces source{c.pieces, c.failAt};
        // The buffer starts without any zero byte, so the comparison as a C string below works
        // only if the calls write the terminator themselves.
        std::vector<char> buffer((size_t)c.size, 'X');
        int length = HttpReceiveAll(source.Source(), buffer.data(), c.size);
        // The length must stay below the size to leave a place for the terminator.
        ASSERT_LT(length, c.size);
        EXPECT_EQ(HttpFinishDownload(ctx, buffer.data(), length), c.result);
        EXPECT_EQ(std::string(buffer.data()), c.buffer);
        delete ctx;
    }
}

struct StreamCase {
    const char* id;
    std::vector<std::string> pieces;
    int failAt;
    int size;                        // read size (the buffer has one byte more)
    // An empty string stands for the read that returns 0, the end of the body.
    std::vector<std::string> reads;  // body of each read until the end; "-1" for a failed read
    int32_t contentLength;
};

// A read that gets only header bytes must not return 0, since the caller would take that for the
// end; it receives again, as in stream-1.2. In stream-1.4 the header is exactly 39 bytes and fills
// the whole read, so the body comes from the next receive. A reply that ends before its empty line
// is handed out as it stands, but no reply at all is a failure.
const StreamCase kStreamCases[] = {
    {"stream-1.1", {"HTTP/1.0 200 OK\r\nContent-Length: 6\r\n\r\nabcdef"}, -1, 100, {"abcdef", ""}, 6},
    {"stream-1.2", {"HTTP/1.0 200 OK\r\nContent-Length: 6\r\n\r\n", "abc", "def"}, -1, 100, {"abc", "def", ""}, 6},   // reread
    {"stream-1.3", {"HTTP/1.0 2", "00 OK\r\nContent-", "Length: 4\r\n", "\r\nbody"}, -1, 100, {"body", ""}, 4},
    {"stream-1.4", {"HTTP/1.0 200 OK\r\nContent-Length: 10\r\n\r\n0123456789"}, -1, 39, {"0123456789", ""}, 10},   // header fills the read
    {"stream-1.5", {"HTTP/1.0 403 Forbidden\r\n\r\nno"}, -1, 100, {"-1"}, 0},
    {"stream-1.6", {"HTTP/1.0 200 OK\r\nContent-Length: 3\r\n"}, -1, 100, {"HTTP/1.0 200 OK\r\nContent-Length: 3\r\n", ""}, 3},
    {"stream-1.7", {"HTTP/1.0 200 OK\r\n", "Content-Length: 3\r\n"}, 1, 100, {"-1"}, 0},
    {"stream-1.8", {"HTTP/1.0 200 OK\r\nContent-Length: 3\r\n\r\n", "abc"}, 1, 100, {"-1"}, 3},
    {"stream-1.9", {"HTTP/1.0 200 OK\r\nContent-Length: 0\r\n\r\n"}, -1, 100, {""}, 0},
    {"stream-2.1", {}, -1, 100, {"-1"}, 0},
    {"stream-2.2", {"HTTP/1.0 200 OK\r\nContent-Length: 5\r\n\r\nab", "cde"}, 1, 100, {"ab", "-1"}, 5},
};

TEST(HttpReply, StreamedReads)
{
    for (const StreamCase& c : kStreamCases) {
        SCOPED_TRACE(c.id);
        AppContext* ctx = new AppContext();
        Pieces source{c.pieces, c.failAt};
        std::vector<char> buffer((size_t)c.size + 1, 'X');
        // No case expects -7, so a length that was never set shows up.
        int32_t contentLength = -7;
        size_t step = 0;
        for (; step < c.reads.size(); step++) {
            int n = HttpReadFrom(ctx, source.Source(), buffer.data(), c.size, &contentLength);
            if (c.reads[step] == "-1") {
                EXPECT_EQ(n, -1) << "read " << step;
                break;
            }
            ASSERT_GE(n, 0) << "read " << step;
            ASSERT_LE(n, c.size);
            EXPECT_EQ(buffer[(size_t)n], 0);
            EXPECT_EQ(std::string(buffer.data(), (size_t)n), c.reads[step]) << "read " << step;
            if (n == 0) break;
        }
        // Both breaks leave step on the last expected read. An early end gives a smaller value,
        // and a body that goes on too long lets the loop run out, which makes step one too large.
        EXPECT_EQ(step + 1, c.reads.size());
        // When the first read fails and the case lists 0, the length is left unchecked. In
        // stream-1.8 the header had arrived before the failure, so its 3 is checked.
        if (c.contentLength || c.reads[0] != "-1") {
            EXPECT_EQ(contentLength, c.contentLength);
        }
        delete ctx;
    }
}

// A reply cut short at every offset: the download keeps what came, never more, and only a reply
// whose header is complete counts.
TEST(HttpReply, CutAtEveryOffset)
{
    const std::string reply = "HTTP/1.0 200 OK\r\nSet-Cookie: S=1\r\nContent-Length: 5\r\n\r\nhello";
    // The header ends at offset 55 and the status line at 17. A cut at 57 therefore gives the
    // result 5 with the text "he".
    const size_t headerEnd = reply.find("\r\n\r\n") + 4;
    const size_t statusEnd = reply.find("200 OK\r\n") + 8;
    // Includes the empty reply, whose single empty piece reads as the end, and the uncut one.
    for (size_t cut = 0; cut <= reply.size(); cut++) {
        SCOPED_TRACE("cut at " + std::to_string(cut));
        AppContext* ctx = new AppContext();
        Pieces source{{reply.substr(0, cut)}};
        char buffer[200];
        int length = HttpReceiveAll(source.Source(), buffer, sizeof buffer);
        int32_t result = HttpFinishDownload(ctx, buffer, length);
        if (cut >= headerEnd) {
            EXPECT_EQ(result, 5);
            EXPECT_EQ(std::string(buffer), reply.substr(headerEnd, cut - headerEnd));
        } else {
            EXPECT_EQ(std::string(buffer), reply.substr(0, cut));
            // From here to the end of the header the result is left open, because the
            // Content-Length line may already have arrived.
            if (cut < statusEnd) {
                EXPECT_EQ(result, 0);
            }
        }
        delete ctx;
    }
}

// The same reply split into two pieces at every offset reads back the same body.
TEST(HttpReply, SplitAtEveryOffset)
{
    const std::string reply = "HTTP/1.0 200 OK\r\nSet-Cookie: S=1\r\nContent-Length: 5\r\n\r\nhello";
    // Starts at 1 and stops before the full size so that both pieces hold bytes; an empty one
    // would end the read early.
    for (size_t split = 1; split < reply.size(); split++) {
        SCOPED_TRACE("split at " + std::to_string(split));
        AppContext* ctx = new AppContext();
        Pieces source{{reply.substr(0, split), reply.substr(split)}};
        char buffer[101];
        std::string body;
        int32_t contentLength = -1;
        int n;
        while ((n = HttpReadFrom(ctx, source.Source(), buffer, 100, &contentLength)) > 0) body.append(buffer, (size_t)n);
        EXPECT_EQ(n, 0);
        EXPECT_EQ(body, "hello");
        EXPECT_EQ(contentLength, 5);
        // Some splits fall inside the Set-Cookie line, so the value must be taken from the joined
        // header and not from single pieces.
        EXPECT_STREQ(ctx->data.http.cookie, "S=1");
        delete ctx;
    }
}

}  // namespace
