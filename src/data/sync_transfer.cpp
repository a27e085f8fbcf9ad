// Exchanges of the synchronisation: whole replies, downloads through "sync.tmp", uploads.
#include "data/sync_transfer.h"

#include <sys/stat.h>

#include <cstring>
#include <vector>

#include "base/app_context.h"
#include "base/fatal_error.h"
#include "base/format_text.h"
#include "data/compression.h"
#include "data/form_escape.h"
#include "data/http_client.h"
#include "data/http_reply.h"
#include "data/sync_engine.h"
#include "storage/bundle_store.h"
#include "storage/host_files.h"

namespace {

// Carries the synchronisation's requests over the client's single HTTP connection. SyncExchange
// and SyncDownloadFile both read through ReadReply, which hands each piece to a callback that
// fills a string or a bundle file; uploads get their raw reply in one buffer and check it here. A
// reply is given to the caller only when its length matches the stated one. The bundle files
// "sync.tmp" and "sync.zip" are shared work files, so transfers must run one after another.
constexpr int kPiece = 32768;
// A reply that fills this room is refused by SyncUploadFile, since its end may be missing.
constexpr int kUploadReplyCapacity = 1 << 20;  // an upload's reply: command lines
const char kTempName[] = "sync.tmp";
const char kZipName[] = "sync.zip";

// Reads the reply of the open connection piece by piece into sink. Returns the body bytes, or -1
// when a read failed or the reply was not "200 OK"; *stated is the Content-Length (-1 when absent).
template <typename Sink>
int64_t ReadReply(AppContext* ctx, int64_t* stated, int* notFound, Sink sink)
{
    HttpState& h = ctx->data.http;
    std::vector<char> piece(kPiece + 1);
    int64_t total = 0;
    int32_t length = 0;
    *stated = -1;
    // Cleared so that the 404 test below cannot match text left by an earlier reply.
    h.carry[0] = 0;
    for (;;) {
        int n = HttpRead(ctx, piece.data(), kPiece, &length);
        if (n < 0) {
            // Until the header is skipped, carry holds the start of the reply; 12 is the length of
            // "HTTP/1.1 404".
            if (notFound && !h.headerSkipped) *notFound = std::strncmp(h.carry, "HTTP/1.1 404", 12) == 0;
            return -1;
        }
        // Set before the sink runs, because the download's sink reads it for the progress total.
        if (h.lengthStated) *stated = length;
        if (n == 0) break;
        if (*stated >= 0 && total + n > *stated) n = (int)(*stated - total);   // bytes past the body
        if (n > 0 && !sink(piece.data(), n)) return -1;
        total += n;
        // Stops at the stated length instead of waiting for the server to close the connection.
        if (*stated >= 0 && total >= *stated) break;
    }
    return total;
}

void LimitFault(AppContext* ctx, const char* message)
{
    // The two limits are recognised by their exact wording; a changed text in the store would make
    // them fatal again. Returning lets the store's call fail normally.
    if (std::strcmp(message, "Maximum number of files reached") == 0 ||
        std::strcmp(message, "Maximum number of open file handles reached") == 0) {
        HttpLog(ctx, "sync: ");
        HttpLog(ctx, message);
        HttpLog(ctx, "\n");
        return;
    }
    FatalError(message);
}

}  // namespace

BundleLimitsAsFailures::BundleLimitsAsFailures(AppContext* c) : ctx(c), previous(c->bundle.faultHandler)
{
    // A handler that is already set stays in charge, so a nested guard changes nothing and
    // restores the same pointer.
    if (!previous) ctx->bundle.faultHandler = LimitFault;
}

BundleLimitsAsFailures::~BundleLimitsAsFailures() { ctx->bundle.faultHandler = previous; }

std::string SyncEscaped(const char* value)
{
    if (!value) return "";
    // Room for three characters per byte, the longest escaped form, and the terminator: 5 bytes
    // get 16.
    std::vector<char> out(std::strlen(value) * 3 + 1);
    int n = EscapeFormValue(out.data(), (int)out.size(), value);
    return std::string(out.data(), (size_t)n);
}

int SyncExchange(AppContext* ctx, int post, const char* path, const std::string& requestBody, std::string* body,
                 int* notFound)
{
    body->clear();
    if (notFound) *notFound = 0;
    HttpClose(ctx);
    if (!HttpOpen(ctx, post, path, requestBody.data(), (int)requestBody.size())) {
        HttpClose(ctx);
        return kSyncExchangeNoConnection;
    }
    int64_t stated = -1;
    int64_t got = ReadReply(ctx, &stated, notFound, [&](const char* data, int n) {
        body->append(data, (size_t)n);
        return true;
    });
    HttpClose(ctx);
    // Without a stated length a cut reply cannot be told from a whole one: it counts as failed.
    if (got < 0 || stated < 0 || got != stated) {
        // Only replies that were read to their end are logged here. The body is emptied in every
        // failure, so no partial command lines reach the caller.
        if (got >= 0) HttpLog(ctx, stated < 0 ? "sync: reply without Content-Length\n" : "sync: reply cut short\n");
        body->clear();
        return kSyncExchangeFailed;
    }
    return kSyncExchangeOk;
}

int64_t SyncDownloadFile(AppContext* ctx, const char* name, uint32_t stamp)
{
    DeleteBundleFile(ctx, kTempName);
    SyncProgress(ctx, kSyncStageFiles, "\nDownloading...");
    std::string path = std::string(ctx->data.syncScriptName) + "?A=DN&D=" + SyncEscaped(name);
    // The dot alone decides: "prices.dat" is stored as a bundle file, "prices" is treated as a
    // table. The name is checked before a connection is opened.
    int isFile = std::strchr(name, '.') != nullptr;
    if (isFile && !IsValidBundleName(name)) return -1;
    HttpClose(ctx);
    if (!HttpOpen(ctx, 0, path.c_str(), nullptr, 0)) {
        HttpClose(ctx);
        return -1;
    }
    int handle = OpenBundleFile(ctx, kTempName, kBundleOpenCreate);
    if (handle < 0) {
        HttpClose(ctx);
        return -1;
    }
    SyncProgressState& p = ctx->data.sync.progress;
    p.bytesDone = 0;
    p.bytesTotal = 0;
    int64_t stated = -1;
    int64_t got = ReadReply(ctx, &stated, nullptr, [&](const char* data, int n) {
        // A failed write makes ReadReply return -1, which drops the whole download.
        if (WriteBundleFile(ctx, handle, data, n) != 1) return false;
        p.bytesDone += n;
        if (stated >= p.bytesDone) p.bytesTotal = stated;
        SyncProgressRedraw(ctx);
        return true;
    });
    HttpClose(ctx);
    // An empty body fails even when its stated length is 0. Unlike SyncExchange, this accepts a
    // reply without a stated length.
    int whole = got > 0 && (stated < 0 || got == stated);
    if (!whole || !CloseBundleFile(ctx, handle)) {
        // whole is still true here only when the close itself failed; that handle is used up and
        // must not be abandoned as well.
        if (whole) handle = -1;
        if (handle >= 0) AbandonBundleFile(ctx, handle);
        HttpLog(ctx, got == 0 ? "sync: empty download\n" : "sync: download failed or cut short\n");
        return -1;
    }
    SyncProgress(ctx, -1, "Done");
    std::vector<char> buffer(kPiece);
    if (isFile) {
        if (!DecodeNV(ctx, kTempName, name, buffer.data(), (int32_t)buffer.size(), 1)) return -1;
        int file = OpenBundleFile(ctx, name, kBundleOpenExisting);
        if (file < 0) return -1;
        // The stamp is set only after decoding succeeded, so a failed decode leaves the old stamp,
        // and the next file list still reports the old version.
        SetBundleFileRevision(ctx, file, stamp);
        if (!CloseBundleFile(ctx, file)) return -1;
    } else if (!DecodeNV(ctx, kTempName, kTempName, buffer.data(), (int32_t)buffer.size(), 0)) {
        return -1;
    }
    return got;
}

int SyncUploadFile(AppContext* ctx, const char* uploadName, const char* fileName, int hostFile, std::string* reply)
{
    reply->clear();
    if (std::strlen(uploadName) > 90) {
        ScriptLog(ctx, "**Error : file name is larger than 100");
        return 0;
    }
    // The longest accepted name needs 6 + 90 + 1 = 97 bytes, which fits.
    char text[120];
    FormatText(text, "\nSend:%s", uploadName);
    SyncProgress(ctx, -1, text);
    int64_t size = -1;
    if (hostFile) {
        struct stat st;
        if (stat(fileName, &st) != 0 || !S_ISREG(st.st_mode)) {
            ScriptLog(ctx, "***Error : not a regular file");
            return 0;
        }
        size = st.st_size;
    } else {
        // Opened only to learn the size for the compression test, and closed again before the
        // upload.
        int handle = OpenBundleFile(ctx, fileName, kBundleOpenRead);
        if (handle < 0) return 0;
        size = BundleFileSize(ctx, handle);
        CloseBundleFile(ctx, handle);
    }
    // The field value ends up in a quoted header parameter: quotes and line ends cannot go there.
    std::string field = std::string("F=") + (hostFile ? uploadName : fileName);
    if (field.find_first_of("\"\r\n&") != std::string::npos) {
        ScriptLog(ctx, "***Error : upload name not allowed");
        return 0;
    }
    std::vector<char> work(kUploadReplyCapacity);
    const char* source = fileName;
    int sourceIsHost = hostFile;
    int threshold = ctx->script.osSettings.compressMinSize;
    // A threshold of 0 or less turns compression off. With 1000, a file of 1000 bytes goes as it
    // is and one of 1001 is compressed.
    if (threshold > 0 && size > threshold) {
        DeleteBundleFile(ctx, kZipName);
        // A file that cannot be compressed goes as it is.
        if (EncodeNV(ctx, fileName, kZipName, work.data(), kPiece, hostFile)) {
            source = kZipName;
            // The compressed copy lies in the bundle even when the original is a host file. The
            // form field keeps the original name.
            sourceIsHost = 0;
        }
    }
    int rc = HttpUploadFile(ctx, ctx->data.uploadScriptName, "A=U", field.c_str(), source, work.data(),
                            (int)work.size(), sourceIsHost);
    if (rc <= 0) return 0;
    // The reply is raw: check that it is whole before its commands may run.
    int length = (int)std::strlen(work.data());
    // The stated length has to be read before HttpStripHeader, which removes the header from the
    // same buffer.
    int32_t stated = HttpContentLength(work.data(), length);
    int hasLength = HttpFind(work.data(), length, "Content-Length:", 15) >= 0;
    int rest = HttpStripHeader(work.data(), length);
    // With 500 bytes stated and 480 left after the header, the upload counts as failed. A zero
    // byte inside the reply also shortens the measured length and fails here.
    if (rest < 0 || !hasLength || rest != stated || length >= (int)work.size() - 1) {
        HttpLog(ctx, "sync: upload reply cut short\n");
        return 0;
    }
    reply->assign(work.data(), (size_t)rest);
    return 1;
}
