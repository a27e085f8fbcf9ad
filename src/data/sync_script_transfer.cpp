// Downloads and uploads for scripts, with the client's own configuration restored afterwards.
#include "data/sync_script_transfer.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "base/app_context.h"
#include "base/format_text.h"
#include "base/text_utils.h"
#include "data/compression.h"
#include "data/database.h"
#include "data/http_client.h"
#include "data/sync_transfer.h"
#include "graphics/framebuffer.h"
#include "graphics/screen_refresh.h"
#include "graphics/text.h"
#include "storage/bundle_store.h"

namespace {

// Moves files for scripts over the client's HTTP state, which is borrowed for the request and then
// put back. A download reads pieces from the connection into a Destination and commits it once the
// body is complete; the table variant sends that through "sync.tmp", decodes it and loads the
// result. Early returns rely on destructors: the unfinished output is dropped first, then the
// connection is closed and the configuration restored, because BorrowedAddress is declared first
// and so destroyed last.
constexpr int kPiece = 32768;

// Borrows the client for an absolute address; the destructor puts the configuration and the
// session cookie back on every way out.
struct BorrowedAddress {
    AppContext* ctx;
    int restore = 0;
    char cookie[sizeof HttpState::cookie];
    const char* path;

    BorrowedAddress(AppContext* c, const char* address) : ctx(c)
    {
        // Copied before HttpUseAddress runs, so it holds the client's own cookie whatever the
        // borrowed exchange leaves behind.
        std::memcpy(cookie, ctx->data.http.cookie, sizeof cookie);
        path = HttpUseAddress(ctx, address, &restore);
    }
    ~BorrowedAddress()
    {
        // Closed even when there is nothing to restore, and before the configuration changes back,
        // so no later request continues on this connection.
        HttpClose(ctx);
        if (!restore) return;
        HttpRestoreConfiguration(ctx);
        std::memcpy(ctx->data.http.cookie, cookie, sizeof cookie);
    }
};

// The status line at the bottom of the screen: a text and, when the total is known, a bar.
void StatusLine(AppContext* ctx, int quiet, const char* text, int64_t done = 0, int64_t total = 0)
{
    if (quiet || !ctx->graphics.framebuffer) return;
    int u = ctx->graphics.fontHeight > 0 ? ctx->graphics.fontHeight : 12;
    int width = ctx->graphics.framebufferWidth;
    int y = ctx->graphics.framebufferHeight - u;
    FillRect(ctx, 0, y, width, u, 0xFFFF);
    if (total > 0 && done <= total) {
        // The 64-bit product keeps large downloads from overflowing. With width 240, u 12 and 5000
        // of 20000 bytes done, the bar is 5000 * 228 / 20000 = 57 pixels.
        int bar = (int)(done * (int64_t)(width - u) / total);
        if (bar > 0) FillRect(ctx, u, y + u / 4, bar, u / 2, 0x841F);
    }
    SetDrawColour(ctx, 0);
    DrawText(ctx, 2, y, text, 0, width - 1, 0);
    RefreshRect(ctx, 0, y, width, u);
    PresentNow(ctx);
}

// Where the body goes: a bundle file written as a new version (dropped on failure), or a host
// file written beside the destination and renamed over it on success.
struct Destination {
    AppContext* ctx;
    int host;
    std::string name, part;
    int handle = -1;
    std::FILE* file = nullptr;

    int Open()
    {
        if (host) {
            // The part file lies in the destination's own directory, so the rename stays within
            // one file system and replaces the old file in one step.
            part = name + ".part";
            file = std::fopen(part.c_str(), "wb");
            return file != nullptr;
        }
        handle = OpenBundleFile(ctx, name.c_str(), kBundleOpenCreate);
        return handle >= 0;
    }
    int Write(const char* data, int n)
    {
        if (host) return std::fwrite(data, 1, (size_t)n, file) == (size_t)n;
        return WriteBundleFile(ctx, handle, data, n) == 1;
    }
    int Commit(int64_t size)
    {
        if (host) {
            int ok = std::fflush(file) == 0;
            // fclose stands first in the condition so that the file is closed even after a failed
            // flush. An error in either one prevents the rename.
            ok = std::fclose(file) == 0 && ok;
            file = nullptr;
            if (ok && std::rename(part.c_str(), name.c_str()) == 0) return 1;
            std::remove(part.c_str());
            return 0;
        }
        TruncateBundleFile(ctx, handle, (int32_t)size);
        int ok = CloseBundleFile(ctx, handle);
        // Cleared whether or not the close succeeded, so the destructor does not abandon a handle
        // that was already closed.
        handle = -1;
        return ok;
    }
    // Commit clears both file and handle, so this acts only when a transfer returned before
    // committing.
    ~Destination()
    {
        if (file) {
            std::fclose(file);
            std::remove(part.c_str());
        }
        if (handle >= 0) AbandonBundleFile(ctx, handle);
    }
};

}  // namespace

int64_t HttpTransfer(AppContext* ctx, const char* address, const char* post, const char* destination, int hostFile,
                     int quiet)
{
    BorrowedAddress borrowed(ctx, address);
    if (!borrowed.path) return -1;
    BundleLimitsAsFailures limits(ctx);
    Destination dest{ctx, hostFile, destination, ""};
    // An empty name or a destination that cannot be opened ends the call before any request is
    // sent.
    if (!destination[0] || !dest.Open()) return -2;
    StatusLine(ctx, quiet, "Opening....");
    HttpClose(ctx);
    int postLength = (int)std::strlen(post);
    if (!HttpOpen(ctx, postLength > 0, borrowed.path, postLength ? post : nullptr, postLength)) return -3;
    StatusLine(ctx, quiet, "Sending....");
    std::vector<char> piece(kPiece + 1);
    int64_t got = 0;
    int32_t length = 0;
    for (;;) {
        int n = HttpRead(ctx, piece.data(), kPiece, &length);
        if (n < 0) return -4;
        if (n == 0) break;
        // Drops bytes past the stated length: with length 1000, got 900 and n 300, only 100 are
        // kept.
        if (ctx->data.http.lengthStated && got + n > length) n = (int)(length - got);
        if (n > 0 && !dest.Write(piece.data(), n)) return -2;
        got += n;
        char text[40];
        FormatText(text, "Receiving %10d", (int)got);
        StatusLine(ctx, quiet, text, got, ctx->data.http.lengthStated ? length : 0);
        if (ctx->data.http.lengthStated && got >= length) break;
    }
    // Without a stated length this test is skipped, and the end of the data counts as the end of
    // the body.
    if (ctx->data.http.lengthStated && got != length) return -4;   // the body ended early
    if (!dest.Commit(got)) return -2;
    return got;
}

int64_t HttpTransferTable(AppContext* ctx, const char* address, const char* post, const char* table, int quiet)
{
    int64_t got = HttpTransfer(ctx, address, post, "sync.tmp", 0, quiet);
    if (got < 0) return got;
    StatusLine(ctx, quiet, "Copying....");
    std::vector<char> buffer(kPiece);
    // Both names are "sync.tmp", but the source is in the bundle and the result is a host file,
    // which the bulk load then reads.
    if (!DecodeNV(ctx, "sync.tmp", "sync.tmp", buffer.data(), (int32_t)buffer.size(), 0)) return -20;
    StatusLine(ctx, quiet, "Inserting....");
    // The load takes the table as a name, never as statement text.
    char error[256];
    if (!DbBulkLoad(ctx->data.databaseWorkspace, ctx->data.databaseConnection, 9, table, "sync.tmp", error,
                    sizeof error))
        return -21;
    return got;
}

int32_t HttpUploadForm(AppContext* ctx, const char* address, const char* fields, const char* source,
                       const char* fileField, int replyCapacity, int hostFile, std::string* reply)
{
    reply->clear();
    BorrowedAddress borrowed(ctx, address);
    if (!borrowed.path) return -1;
    if (replyCapacity < 1000) {
        *reply = "Buffer Too Small";
        return -10;
    }
    // The buffer starts zeroed, so the assignment below finds a terminator even if the upload
    // wrote nothing. The reply is passed on for failed uploads too.
    std::vector<char> work((size_t)replyCapacity);
    std::string field = std::string("F=") + fileField;
    int32_t rc = HttpUploadFile(ctx, borrowed.path, fields, field.c_str(), source, work.data(), replyCapacity, hostFile);
    reply->assign(work.data());
    return rc;
}
