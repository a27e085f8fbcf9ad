// Host files through a table of stdio streams, and the host directory listing with wildcard
// names and attribute letters.
#include "storage/host_files.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstring>

#include "base/app_context.h"
#include "storage/bundle_store.h"

namespace {

// Values kept in hostFileLastOp for an open handle. 0 there means nothing was read or written
// since the open or the last SeekHostFile, so the next transfer needs no extra seek.
constexpr int kLastRead = 1, kLastWrite = 2;

// Handle 1 is slot 0. A null context, a handle out of range and a closed slot all give null, so
// callers need just one test.
FILE* StreamOf(AppContext* ctx, int handle)
{
    if (!ctx || handle < 1 || handle > kHostFileSlots) return nullptr;
    return ctx->bundle.hostFiles[handle - 1];
}

// A stream opened for update must see a seek between a read and a following write (and back).
void SwitchTo(AppContext* ctx, int handle, int op)
{
    int8_t& last = ctx->bundle.hostFileLastOp[handle - 1];
    // Moving by 0 from the current position keeps the place in the file while meeting the stdio
    // rule for update streams.
    if (last && last != op) std::fseek(ctx->bundle.hostFiles[handle - 1], 0, SEEK_CUR);
    last = (int8_t)op;
}

void CloseListing(StorageBlock& s)
{
    if (s.listingDir) closedir(s.listingDir);
    s.listingDir = nullptr;
}

// Writes at most five letters and the terminator, so out needs 6 bytes. A regular file with mode
// 0644 gives "rwN-"; when stat fails, only "-" is written.
int AttributeLetters(const char* path, char* out)
{
    struct stat st;
    int n = 0;
    if (stat(path, &st) == 0) {
        if (st.st_mode & S_IRUSR) out[n++] = 'r';
        if (st.st_mode & S_IWUSR) out[n++] = 'w';
        if (st.st_mode & S_IXUSR) out[n++] = 'x';
        if (!(st.st_mode & S_IRUSR)) out[n++] = 'R';
        if (S_ISDIR(st.st_mode)) out[n++] = 'D';
        if (S_ISCHR(st.st_mode)) out[n++] = 'c';
        if (S_ISBLK(st.st_mode)) out[n++] = 'b';
        if (S_ISLNK(st.st_mode)) out[n++] = 'l';
        if (S_ISREG(st.st_mode)) out[n++] = 'N';
        if (S_ISSOCK(st.st_mode)) out[n++] = 's';
        if (S_ISFIFO(st.st_mode)) out[n++] = 'f';
    }
    out[n++] = '-';
    out[n] = 0;
    return n;
}

}  // namespace

int HostPathAllowed(AppContext* ctx, const char* path)
{
    return !ctx->bundle.hostPathCheck || ctx->bundle.hostPathCheck(ctx, path);
}

int OpenHostFile(AppContext* ctx, const char* path, int mode)
{
    if (!ctx || !path || !HostPathAllowed(ctx, path)) return -1;
    int slot = -1;
    // The lowest empty slot is taken, so handle numbers are reused: with 1, 2 and 3 open, closing
    // 2 makes the next open return 2.
    for (int i = 0; i < kHostFileSlots; i++)
        if (!ctx->bundle.hostFiles[i]) {
            slot = i;
            break;
        }
    if (slot < 0) return -1;
    FILE* f = nullptr;
    switch (mode) {
        case 2: f = std::fopen(path, "wb"); break;
        case 3: f = std::fopen(path, "rb"); break;
        case 4:
            // "r+b" comes first because "w+b" would empty an existing file; it starts at offset 0,
            // hence the seek to the end.
            f = std::fopen(path, "r+b");
            if (!f) f = std::fopen(path, "w+b");
            if (f) std::fseek(f, 0, SEEK_END);
            break;
        default: return -1;
    }
    if (!f) return -1;
    ctx->bundle.hostFiles[slot] = f;
    ctx->bundle.hostFileLastOp[slot] = 0;
    return slot + 1;
}

int CloseHostFile(AppContext* ctx, int handle)
{
    if (FILE* f = StreamOf(ctx, handle)) {
        std::fclose(f);
        // Clearing the slot frees it for reuse and makes a second close of the same handle do
        // nothing.
        ctx->bundle.hostFiles[handle - 1] = nullptr;
        ctx->bundle.hostFileLastOp[handle - 1] = 0;
    }
    return 1;
}

int ReadHostFile(AppContext* ctx, int handle, void* buffer, int length)
{
    FILE* f = StreamOf(ctx, handle);
    if (!f || !buffer || length <= 0) return 0;
    SwitchTo(ctx, handle, kLastRead);
    return (int)std::fread(buffer, 1, (size_t)length, f);
}

int WriteHostFile(AppContext* ctx, int handle, const void* data, int length)
{
    FILE* f = StreamOf(ctx, handle);
    if (!f || !data || length <= 0) return 0;
    SwitchTo(ctx, handle, kLastWrite);
    return (int)std::fwrite(data, 1, (size_t)length, f);
}

int SeekHostFile(AppContext* ctx, int handle, int32_t offset, int whence)
{
    FILE* f = StreamOf(ctx, handle);
    if (!f) return 0;
    // Any whence other than 1 or 2 counts from the start of the file.
    int origin = whence == 1 ? SEEK_CUR : whence == 2 ? SEEK_END : SEEK_SET;
    std::fseek(f, offset, origin);
    // This seek already separates a read from a write, so SwitchTo need not add another.
    ctx->bundle.hostFileLastOp[handle - 1] = 0;
    return 1;
}

int32_t TellHostFile(AppContext* ctx, int handle)
{
    FILE* f = StreamOf(ctx, handle);
    if (!f) return -1;
    off_t pos = ftello(f);
    // Positions beyond the 32-bit range are reported as INT32_MAX; a failed ftello stays -1.
    return pos > INT32_MAX ? INT32_MAX : (int32_t)pos;
}


int32_t HostFileSize(AppContext* ctx, int handle)
{
    FILE* f = StreamOf(ctx, handle);
    if (!f) return -1;
    // Bytes still in the stdio buffer are unknown to fstat, so they are written out first.
    std::fflush(f);
    struct stat st;
    if (fstat(fileno(f), &st) != 0) return -1;
    return st.st_size > INT32_MAX ? INT32_MAX : (int32_t)st.st_size;
}

int DeleteHostFile(AppContext* ctx, const char* path)
{
    // A null path counts as done. The result of std::remove is not passed on, so 0 comes only from
    // a refused path.
    if (!path) return 1;
    if (!HostPathAllowed(ctx, path)) return 0;
    std::remove(path);
    return 1;
}

void CloseAllHostFiles(AppContext* ctx)
{
    for (int h = 1; h <= kHostFileSlots; h++) CloseHostFile(ctx, h);
    CloseListing(ctx->bundle);
}

int FindFirstHostFile(AppContext* ctx, const char* pattern, char* buffer, int length, int withAttributes)
{
    StorageBlock& s = ctx->bundle;
    // The earlier listing ends even if the new pattern is refused; FindNextHostFile then returns
    // 0.
    CloseListing(s);
    if (!pattern || !HostPathAllowed(ctx, pattern)) return 0;
    char path[512];
    std::strncpy(path, pattern, sizeof path - 1);
    path[sizeof path - 1] = 0;
    for (char* p = path; *p; p++)
        if (*p == '\\') *p = '/';
    char* slash = std::strrchr(path, '/');
    if (!slash) return 0;
    std::strncpy(s.listingNames, slash + 1, sizeof s.listingNames - 1);
    s.listingNames[sizeof s.listingNames - 1] = 0;
    if (!s.listingNames[0]) std::strcpy(s.listingNames, "*");
    slash[1] = 0;
    std::strcpy(s.listingFolder, path);
    s.listingDir = opendir(s.listingFolder);
    if (!s.listingDir) {
        std::printf("ff: opendir(%s) failed\n", s.listingFolder);
        return 0;
    }
    return FindNextHostFile(ctx, buffer, length, withAttributes);
}

int FindNextHostFile(AppContext* ctx, char* buffer, int length, int withAttributes)
{
    StorageBlock& s = ctx->bundle;
    if (!s.listingDir) return 0;
    while (struct dirent* entry = readdir(s.listingDir)) {
        // MatchWildcard returns 0 for a match. Entries come in readdir order, unsorted.
        if (MatchWildcard(entry->d_name, s.listingNames) != 0) continue;
        char text[600];
        int n = 0;
        if (withAttributes) {
            char full[1024];
            std::snprintf(full, sizeof full, "%s%s", s.listingFolder, entry->d_name);
            n = AttributeLetters(full, text);
        }
        // The name starts at n, over the terminator of the letters, as in "rwN-a.txt"; without
        // attributes n is 0.
        std::snprintf(text + n, sizeof text - (size_t)n, "%s", entry->d_name);
        if (buffer && length > 0) {
            std::strncpy(buffer, text, (size_t)length - 1);
            // strncpy adds no terminator when the text fills the space, so a long name is cut to
            // length - 1 characters.
            buffer[length - 1] = 0;
        }
        // The directory stays open, so the next call goes on from the following entry.
        return 1;
    }
    // Once the entries run out, the null listingDir makes further calls return 0 until a new
    // FindFirstHostFile.
    CloseListing(s);
    return 0;
}
