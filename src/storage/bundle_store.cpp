// The bundle store: directory, chain table and data blocks inside one host file. Every number read
// from the file is checked before it is used as a size, an index or an offset, so a damaged bundle
// ends in an integrity fault instead of a stray read or an endless walk.
//
// Replacing a file never touches the version on disk. A write into a block of that version goes to
// a fresh copy of the block; a truncation only drops blocks from the open file's list. All handles
// of a file share that open version. It is published when a handle that changed the file is
// closed, or when the bundle is synced or closed; a process that ends otherwise (a kill, a fatal
// error) leaves the version on disk, since what it was writing may be unfinished. Publishing:
//   1. blocks of the old version whose chain word would have to change are copied;
//   2. the new data and the chain words of the new blocks are written and flushed to the disk;
//   3. an append links the old last block to the first new block, flushed (a chain longer than its
//      size is cut back when the bundle opens, so until step 4 the old version reads whole);
//   4. the directory entry (one write of L + 10 bytes) switches to the new version, flushed;
//   5. blocks of the old version the new one does not use are freed, and a kept last block gets
//      its end mark.
// Opening the bundle repairs what a kill between those steps leaves behind (see RepairLeftovers).
#include "storage/bundle_store.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/app_context.h"
#include "base/fatal_error.h"

namespace {

const char kSignature[8] = {'z', 'a', 'd', '-', 'z', 'a', 'd', 0};
const char kIntegrityMessage[] = "Storage integrity mismatch";
constexpr int kFixedLayoutNameLength = 20;  // version "0103"
constexpr int kFixedLayoutChainOffset = 6144;
constexpr int kFixedLayoutReservedBlocks = 3;
constexpr int kFixedLayoutDirectory = 200;
constexpr int kMaxCapacity = 32767;
constexpr int kDirectoryChunk = 64;  // entries fetched per host read while building the cache

// ---- little-endian fields ----
uint32_t Get32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | ((uint32_t)p[3] << 24); }
int16_t Get16(const uint8_t* p) { return (int16_t)(p[0] | (p[1] << 8)); }
void Put32(uint8_t* p, uint32_t v)
{
    p[0] = (uint8_t)v, p[1] = (uint8_t)(v >> 8), p[2] = (uint8_t)(v >> 16), p[3] = (uint8_t)(v >> 24);
}
void Put16(uint8_t* p, int16_t v) { p[0] = (uint8_t)v, p[1] = (uint8_t)((uint16_t)v >> 8); }

void* AllocZeroed(size_t count, size_t size)
{
    void* p = std::calloc(count ? count : 1, size);
    if (!p) FatalError("Out Of memory");
    return p;
}

// ---- host access: positioned reads and writes on the bundle descriptor ----
constexpr int kWriteBehind = 256 * 1024;
constexpr int kReadAhead = 64 * 1024;

int HostRead(StorageBlock& s, int64_t offset, void* buffer, int length)
{
    int done = 0;
    s.hostReads++;
    while (done < length) {
        ssize_t n = pread(s.bundleFile, (uint8_t*)buffer + done, (size_t)(length - done), offset + done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += (int)n;
    }
    s.lastTransferCount = done;
    return done;
}

bool Overlaps(int64_t a, int64_t aLength, int64_t b, int64_t bLength) { return a < b + bLength && b < a + aLength; }

void Extend(StorageBlock& s, int64_t end)
{
    if (end > s.hostFileLength) s.hostFileLength = end;
}

// Crash tests stop the process at a chosen host write (see StorageBlock::stopAtWrite).
void StopIfDue(StorageBlock& s, int64_t offset, const void* data, int length)
{
    if (s.stopAtWrite <= 0 || s.hostWrites < s.stopAtWrite) return;
    // A kill inside a write leaves whole pages written (the kernel copies a page at a time).
    int64_t pageEnd = (offset / 4096 + 1) * 4096;
    if (s.stopHalfway && pageEnd < offset + length) {
        ssize_t ignored = pwrite(s.bundleFile, data, (size_t)(pageEnd - offset), offset);
        (void)ignored;
    }
    raise(SIGKILL);
}

// Writes straight to the host file (the read-ahead copy of those bytes is dropped).
int RawWrite(StorageBlock& s, int64_t offset, const void* data, int length)
{
    if (s.readLength && Overlaps(offset, length, s.readStart, s.readLength)) s.readLength = 0;
    s.hostWrites++;
    StopIfDue(s, offset, data, length);
    int done = 0;
    while (done < length) {
        ssize_t n = pwrite(s.bundleFile, (const uint8_t*)data + done, (size_t)(length - done), offset + done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += (int)n;
    }
    s.lastTransferCount = done;
    Extend(s, offset + done);
    return done == length;
}

// Everything written so far reaches the disk before anything written afterwards.
void Barrier(StorageBlock& s)
{
    s.barriers++;
    while (fdatasync(s.bundleFile) != 0 && errno == EINTR) {
    }
}

int FlushWriteBuffer(StorageBlock& s)
{
    if (s.writeLength == 0) return 1;
    int ok = RawWrite(s, s.writeStart, s.writeBuffer, s.writeLength);
    s.writeLength = 0;
    return ok;
}

// Data writes: collected while they continue (or overwrite) the buffered run of bytes.
int HostWrite(StorageBlock& s, int64_t offset, const void* data, int length)
{
    if (length <= 0) return 1;
    if (s.readLength && Overlaps(offset, length, s.readStart, s.readLength)) s.readLength = 0;
    int64_t end = s.writeStart + s.writeLength;
    if (s.writeLength && offset >= s.writeStart && offset <= end && offset + length - s.writeStart <= kWriteBehind) {
        std::memcpy(s.writeBuffer + (offset - s.writeStart), data, (size_t)length);
        if (offset + length > end) s.writeLength = (int32_t)(offset + length - s.writeStart);
        Extend(s, offset + length);
        s.lastTransferCount = length;
        return 1;
    }
    if (!FlushWriteBuffer(s)) return 0;
    if (length >= kWriteBehind) return RawWrite(s, offset, data, length);
    if (!s.writeBuffer) s.writeBuffer = (uint8_t*)AllocZeroed(kWriteBehind, 1);  // on first use
    std::memcpy(s.writeBuffer, data, (size_t)length);
    s.writeStart = offset;
    s.writeLength = length;
    Extend(s, offset + length);
    s.lastTransferCount = length;
    return 1;
}

// Data reads: small reads come from the read-ahead buffer, large ones straight from the file.
int DataRead(StorageBlock& s, int64_t offset, uint8_t* buffer, int length)
{
    int64_t reach = length > kReadAhead ? length : kReadAhead;
    if (s.writeLength && Overlaps(offset, reach, s.writeStart, s.writeLength)) FlushWriteBuffer(s);
    if (length >= kReadAhead) return HostRead(s, offset, buffer, length);
    if (!s.readBuffer) s.readBuffer = (uint8_t*)AllocZeroed(kReadAhead, 1);  // on first use
    if (!(s.readLength && offset >= s.readStart && offset + length <= s.readStart + s.readLength)) {
        s.readStart = offset;
        s.readLength = HostRead(s, offset, s.readBuffer, kReadAhead);
        if (s.readLength < length) {  // the file ends inside the range
            int n = s.readLength;
            std::memcpy(buffer, s.readBuffer, (size_t)n);
            return n;
        }
    }
    std::memcpy(buffer, s.readBuffer + (offset - s.readStart), (size_t)length);
    s.lastTransferCount = length;
    return length;
}

int EntrySize(const StorageBlock& s) { return s.nameLength + 10; }
int64_t EntryOffset(const StorageBlock& s, int index) { return (int64_t)index * EntrySize(s); }
int32_t BlocksFor(uint32_t size) { return (int32_t)((size + (uint64_t)kBundleBlockSize - 1) / kBundleBlockSize); }

void MarkChainDirty(StorageBlock& s, int block)
{
    if (s.chainDirtyLow >= s.chainDirtyHigh) {
        s.chainDirtyLow = block;
        s.chainDirtyHigh = block + 1;
    } else {
        if (block < s.chainDirtyLow) s.chainDirtyLow = block;
        if (block + 1 > s.chainDirtyHigh) s.chainDirtyHigh = block + 1;
    }
}

// The chain table in memory is what the disk holds (or will hold at the next sync): the chains of
// the published versions, the end marks (-1) of blocks taken by unpublished changes, 0 for free.
void SetChainWord(StorageBlock& s, int block, int16_t value)
{
    if (s.chainTable[block] != value) {
        s.chainTable[block] = value;
        MarkChainDirty(s, block);
    }
}

void FreeBlock(StorageBlock& s, int block)
{
    SetChainWord(s, block, 0);
    if (block < s.freeBlockHint) s.freeBlockHint = block;
}

// Writes the open file's directory entry (name, size, first block, revision) to the host file.
int WriteEntryNow(StorageBlock& s, const BundleOpenFile* f)
{
    uint8_t entry[kBundleMaxNameLength + 10] = {};
    int L = s.nameLength;
    std::memcpy(entry, f->name, (size_t)L);
    entry[L - 1] = 0;
    Put32(entry + L, f->size);
    Put16(entry + L + 4, f->blockCount > 0 ? f->blocks[0] : (int16_t)-1);
    Put32(entry + L + 6, f->revision);
    return RawWrite(s, EntryOffset(s, f->directoryIndex), entry, L + 10);
}

// Writes buffered data, then the changed chain words in one piece.
int SyncPending(StorageBlock& s)
{
    int ok = FlushWriteBuffer(s);
    if (s.chainDirtyLow < s.chainDirtyHigh) {
        int words = s.chainDirtyHigh - s.chainDirtyLow;
        auto* raw = (uint8_t*)AllocZeroed((size_t)words, 2);
        for (int i = 0; i < words; i++) Put16(raw + 2 * i, s.chainTable[s.chainDirtyLow + i]);
        ok &= RawWrite(s, s.chainTableOffset + 2 * (int64_t)s.chainDirtyLow, raw, 2 * words);
        std::free(raw);
        s.chainDirtyLow = s.chainDirtyHigh = 0;
    }
    return ok;
}

void EnsureSlots(int16_t** list, int32_t* slots, int needed)
{
    if (needed <= *slots) return;
    int grown = *slots * 2 > needed ? *slots * 2 : needed + 8;
    auto* p = (int16_t*)std::realloc(*list, sizeof(int16_t) * (size_t)grown);
    if (!p) FatalError("Out Of memory");
    *list = p;
    *slots = grown;
}

// Takes a free block (the lowest one) or appends a new block to the host file; the piece goes to
// the block's start (an appended block is padded with zero bytes). Returns the block or -1.
int AllocateBlock(StorageBlock& s, const void* piece, int pieceLength)
{
    int64_t fileBlocks = s.hostFileLength / kBundleBlockSize;
    int limit = (int)(fileBlocks < s.chainCapacity ? fileBlocks : s.chainCapacity);
    int start = s.freeBlockHint > s.reservedBlocks ? s.freeBlockHint : s.reservedBlocks;
    for (int b = start; b < limit; b++) {
        if (s.chainTable[b] != 0) continue;
        s.freeBlockHint = b + 1;
        SetChainWord(s, b, -1);
        const void* data = piece ? piece : s.scratchBlock;  // scratch holds zeros
        if (!HostWrite(s, (int64_t)b * kBundleBlockSize, data, pieceLength)) return -1;
        return b;
    }
    if (limit > s.freeBlockHint) s.freeBlockHint = limit;
    // Append: the host file must end on a block boundary and the chain table must have room.
    if (s.hostFileLength % kBundleBlockSize != 0) return -1;
    if (fileBlocks < s.reservedBlocks || fileBlocks >= s.chainCapacity) return -1;
    int block = (int)fileBlocks;
    uint8_t* pad = s.scratchBlock;
    uint8_t full[kBundleBlockSize];
    if (piece && pieceLength > 0) {
        std::memcpy(full, piece, (size_t)pieceLength);
        std::memset(full + pieceLength, 0, (size_t)(kBundleBlockSize - pieceLength));
        pad = full;
    }
    if (!HostWrite(s, (int64_t)block * kBundleBlockSize, pad, kBundleBlockSize)) return -1;
    SetChainWord(s, block, -1);
    return block;
}

int ValidHandle(const StorageBlock& s, int handle)
{
    return s.openFiles && handle >= 0 && handle < s.handleCapacity && s.openFiles[handle] != nullptr;
}

void FreeOpenFile(BundleOpenFile* f)
{
    if (!f) return;
    std::free(f->blocks);
    std::free(f->committed);
    std::free(f);
}

// Compares two names over at most maxLength characters without regard to case.
int SameName(const char* a, const char* b, int maxLength)
{
    for (int i = 0; i < maxLength; i++) {
        int ca = std::tolower((unsigned char)a[i]), cb = std::tolower((unsigned char)b[i]);
        if (ca != cb) return 0;
        if (ca == 0) return 1;
    }
    return 1;
}

// Reads directory entry `index` into a new open file: name, size, revision and the block list
// following the chain. Returns null (after a fault) when the entry contradicts the bundle.
BundleOpenFile* LoadOpenFile(AppContext* ctx, int index, const uint8_t* raw)
{
    StorageBlock& s = ctx->bundle;
    int L = s.nameLength;
    auto* f = (BundleOpenFile*)AllocZeroed(1, sizeof(BundleOpenFile));
    std::memcpy(f->name, raw, (size_t)L);
    f->name[L - 1] = 0;
    f->size = Get32(raw + L);
    int16_t first = Get16(raw + L + 4);
    f->revision = Get32(raw + L + 6);
    f->directoryIndex = index;
    uint64_t count = ((uint64_t)f->size + kBundleBlockSize - 1) / kBundleBlockSize;
    if (count > (uint64_t)s.chainCapacity) {
        FreeOpenFile(f);
        BundleFault(ctx, kIntegrityMessage);
        return nullptr;
    }
    f->blockCount = (int32_t)count;
    f->blockSlots = f->blockCount + 1;
    f->blocks = (int16_t*)AllocZeroed((size_t)f->blockSlots, sizeof(int16_t));
    int n = 0;
    int16_t block = first;
    while (block != -1) {
        // A block outside the data area, past the file, or more blocks than the size needs.
        bool bad = n >= f->blockCount || block < s.reservedBlocks || block >= s.chainCapacity ||
                   (int64_t)block * kBundleBlockSize >= s.hostFileLength;
        if (bad) {
            FreeOpenFile(f);
            BundleFault(ctx, kIntegrityMessage);
            return nullptr;
        }
        f->blocks[n++] = block;
        block = s.chainTable[block];
    }
    if (n != f->blockCount) {  // the chain ends before the size is covered
        FreeOpenFile(f);
        BundleFault(ctx, kIntegrityMessage);
        return nullptr;
    }
    f->blocks[n] = -1;
    return f;
}

// Fills one cache slot from a raw directory entry; returns 0 at the end of the directory.
int CacheEntry(StorageBlock& s, int index, const uint8_t* raw)
{
    if (raw[0] == 0) return 0;
    if (raw[0] == 0xFF) {
        s.nameHashCache[index] = -1;
        return 1;
    }
    char name[kBundleMaxNameLength + 1];
    std::memcpy(name, raw, (size_t)s.nameLength);
    name[s.nameLength - 1] = 0;
    s.nameHashCache[index] = BundleNameHash(name, s.nameLength - 1);
    return 1;
}

// Fills the name-hash cache from the directory: stops at the first free entry.
void BuildNameCache(AppContext* ctx)
{
    StorageBlock& s = ctx->bundle;
    SyncPending(s);
    s.nameHashCache = (int32_t*)AllocZeroed((size_t)s.directoryCapacity, sizeof(int32_t));
    int size = EntrySize(s);
    auto* chunk = (uint8_t*)AllocZeroed((size_t)kDirectoryChunk, (size_t)size);
    for (int index = 0; index < s.directoryCapacity; index += kDirectoryChunk) {
        int n = s.directoryCapacity - index < kDirectoryChunk ? s.directoryCapacity - index : kDirectoryChunk;
        int got = HostRead(s, EntryOffset(s, index), chunk, n * size);
        s.directoryReads++;
        if (got < n * size) std::memset(chunk + got, 0, (size_t)(n * size - got));  // short file: free entries
        for (int k = 0; k < n; k++)
            if (!CacheEntry(s, index + k, chunk + (size_t)k * size)) {
                std::free(chunk);
                return;
            }
    }
    std::free(chunk);
}

// Looks a name up through the cache. Returns the entry index and fills raw with the entry, or
// -1; *freeEntry receives the entry a new file would take (-1 when the directory is full).
int FindEntry(AppContext* ctx, const char* name, uint8_t* raw, int* freeEntry)
{
    StorageBlock& s = ctx->bundle;
    if (!s.nameHashCache) BuildNameCache(ctx);
    SyncPending(s);  // entries read below must be current
    int32_t hash = BundleNameHash(name, s.nameLength - 1);
    int size = EntrySize(s);
    *freeEntry = -1;
    // Entry 0 is the header: never a file.
    for (int index = 1; index < s.directoryCapacity; index++) {
        int32_t cached = s.nameHashCache[index];
        if (cached == -1) {
            if (*freeEntry < 0) *freeEntry = index;
            continue;
        }
        if (cached == 0) {
            if (*freeEntry < 0) *freeEntry = index;
            return -1;
        }
        if (cached != hash) continue;
        s.directoryReads++;
        if (HostRead(s, EntryOffset(s, index), raw, size) < size) continue;
        char stored[kBundleMaxNameLength + 1];
        std::memcpy(stored, raw, (size_t)s.nameLength);
        stored[s.nameLength - 1] = 0;
        if (SameName(stored, name, s.nameLength - 1)) return index;
    }
    return -1;
}

// The open file of that name, when a handle holds it.
BundleOpenFile* OpenFileNamed(StorageBlock& s, const char* name)
{
    for (int h = 0; h < s.handleCapacity; h++)
        if (s.openFiles[h] && SameName(s.openFiles[h]->file->name, name, s.nameLength - 1)) return s.openFiles[h]->file;
    return nullptr;
}

int ModeCreates(int mode)
{
    int base = mode & ~kBundleDeleteOnClose;
    return base == kBundleOpenCreate || base == kBundleOpenAlways;
}

// Before the first change since the last publication: remember the version on disk.
void BeginChange(BundleOpenFile* f)
{
    if (f->changed) return;
    EnsureSlots(&f->committed, &f->committedSlots, f->blockCount + 1);
    std::memcpy(f->committed, f->blocks, sizeof(int16_t) * (size_t)(f->blockCount + 1));
    f->committedCount = f->blockCount;
    f->committedSize = f->size;
    f->changed = 1;
}

// Block i of the open version is still the block of the version on disk.
bool Borrowed(const BundleOpenFile* f, int i)
{
    return f->changed && i < f->committedCount && f->blocks[i] == f->committed[i];
}

// A write into block i of the version on disk: the block's bytes of the open version with the
// piece laid over them go into a new block. Returns the new block or -1.
int CopyOnWrite(StorageBlock& s, const BundleOpenFile* f, int i, int offset, const uint8_t* piece, int length)
{
    uint8_t buffer[kBundleBlockSize];
    int64_t extent64 = (int64_t)f->size - (int64_t)i * kBundleBlockSize;
    int extent = (int)(extent64 < 0 ? 0 : extent64 > kBundleBlockSize ? kBundleBlockSize : extent64);
    int end = offset + length;
    if (offset > 0 || end < extent) {
        int got = DataRead(s, (int64_t)f->blocks[i] * kBundleBlockSize, buffer, extent);
        if (got < extent) std::memset(buffer + (got > 0 ? got : 0), 0, (size_t)(extent - (got > 0 ? got : 0)));
    }
    std::memcpy(buffer + offset, piece, (size_t)length);
    return AllocateBlock(s, buffer, end > extent ? end : extent);
}

// Publishes the open versions of files together (see the top of this file): each step is taken for
// every file before the one flush that ends it, so n files cost the flushes of one. Files without
// changes are passed over. Returns 0 when a file has no room for the copies it needs; that file's
// version on disk is then untouched and its changes stay pending, while the others are published.
int PublishTogether(AppContext* ctx, BundleOpenFile* const* files, int count)
{
    StorageBlock& s = ctx->bundle;
    int ok = 1;
    struct Pending {
        BundleOpenFile* f;
        bool append;
        std::vector<char> keep;
    };
    std::vector<Pending> pending;
    for (int k = 0; k < count; k++) {
        BundleOpenFile* f = files[k];
        if (!f->changed) continue;
        bool listed = false;
        for (const Pending& p : pending) listed |= p.f == f;
        if (listed) continue;
        int n = f->blockCount, c = f->committedCount;
        // An append: every block of the old version stays in place and new blocks follow.
        bool append = n > c && c > 0;
        for (int i = 0; append && i < c; i++) append = f->blocks[i] == f->committed[i];
        // Otherwise an old block can stay only where its chain word already names its successor in
        // the new version: a common tail of both chains (the last kept block may have to lose its
        // successors, which step 5 does).
        std::vector<char> keep((size_t)n + 1, 0);
        for (int i = n - 1; i >= 0; i--) keep[i] = Borrowed(f, i) && (append ? i < c : (i == n - 1 || keep[i + 1]));
        // 1. the copies of old blocks whose chain word changes
        bool copied = true;
        for (int i = 0; i < n && copied; i++) {
            if (!Borrowed(f, i) || keep[i]) continue;
            uint8_t buffer[kBundleBlockSize];
            int got = DataRead(s, (int64_t)f->blocks[i] * kBundleBlockSize, buffer, kBundleBlockSize);
            if (got < kBundleBlockSize) std::memset(buffer + (got > 0 ? got : 0), 0, (size_t)(kBundleBlockSize - (got > 0 ? got : 0)));
            int copy = AllocateBlock(s, buffer, kBundleBlockSize);
            if (copy < 0) copied = false;
            else f->blocks[i] = (int16_t)copy;
        }
        if (!copied) {
            ok = 0;
            continue;
        }
        pending.push_back({f, append, std::move(keep)});
    }
    if (pending.empty()) return ok;
    // 2. the new blocks and their chains
    for (const Pending& p : pending) {
        int n = p.f->blockCount;
        for (int i = 0; i < n; i++)
            if (!p.keep[i]) SetChainWord(s, p.f->blocks[i], i + 1 < n ? p.f->blocks[i + 1] : (int16_t)-1);
    }
    SyncPending(s);
    Barrier(s);
    // 3. the links from the old last blocks
    bool linked = false;
    for (const Pending& p : pending)
        if (p.append) {
            int c = p.f->committedCount;
            SetChainWord(s, p.f->blocks[c - 1], p.f->blocks[c]);
            linked = true;
        }
    if (linked) {
        SyncPending(s);
        Barrier(s);
    }
    // 4. the switches
    for (const Pending& p : pending) WriteEntryNow(s, p.f);
    Barrier(s);
    // 5. the end marks of kept last blocks, the old blocks no longer used
    for (const Pending& p : pending) {
        BundleOpenFile* f = p.f;
        int n = f->blockCount, c = f->committedCount;
        if (n > 0) SetChainWord(s, f->blocks[n - 1], -1);
        for (int i = 0; i < c; i++)
            if (!(i < n && p.keep[i])) FreeBlock(s, f->committed[i]);
        f->changed = 0;
        f->entryPending = 0;
    }
    SyncPending(s);
    return ok;
}

// Publishes the open version of one file; see PublishTogether.
int Publish(AppContext* ctx, BundleOpenFile* f) { return PublishTogether(ctx, &f, 1); }

// Drops the unpublished changes of a file: its own blocks go back to the free ones.
void Revert(AppContext* ctx, BundleOpenFile* f)
{
    StorageBlock& s = ctx->bundle;
    if (!f->changed) return;
    for (int i = 0; i < f->blockCount; i++)
        if (!Borrowed(f, i)) FreeBlock(s, f->blocks[i]);
    EnsureSlots(&f->blocks, &f->blockSlots, f->committedCount + 1);
    if (f->committedCount > 0) std::memcpy(f->blocks, f->committed, sizeof(int16_t) * (size_t)f->committedCount);
    f->blockCount = f->committedCount;
    f->blocks[f->blockCount] = -1;
    f->size = f->committedSize;
    f->changed = 0;
    if (f->entryPending) {
        if (f->handles > 0) f->changed = 1;  // other handles still hold the new (now empty) file
        else if (s.nameHashCache) s.nameHashCache[f->directoryIndex] = -1;  // its place stays a deleted entry
    }
}

// Removes a file: the entry is marked deleted (and flushed) before its blocks are freed.
void RemoveFile(AppContext* ctx, BundleOpenFile* f)
{
    StorageBlock& s = ctx->bundle;
    if (!f->entryPending) {
        uint8_t mark = 0xFF;
        FlushWriteBuffer(s);
        RawWrite(s, EntryOffset(s, f->directoryIndex), &mark, 1);
        Barrier(s);
    }
    if (s.nameHashCache) s.nameHashCache[f->directoryIndex] = -1;
    for (int i = 0; i < f->blockCount; i++) FreeBlock(s, f->blocks[i]);
    if (f->changed)
        for (int i = 0; i < f->committedCount; i++) FreeBlock(s, f->committed[i]);
    f->blockCount = f->committedCount = 0;
    f->blocks[0] = -1;
    f->size = 0;
    f->changed = 0;
    f->entryPending = 1;
    SyncPending(s);
}

int ListFrom(AppContext* ctx, int index, char* buffer, int length)
{
    StorageBlock& s = ctx->bundle;
    if (s.bundleFile < 0 || !s.listingPattern) return 0;
    BundleEntryInfo entry;
    for (; index < s.directoryCapacity; index++) {
        int state = ReadBundleEntry(ctx, index, &entry);
        if (state == 0) break;
        if (state < 0) continue;
        if (MatchWildcard(entry.name, s.listingPattern) != 0) continue;
        s.listingCursor = index + 1;
        if (buffer && length > 0) {
            int n = (int)std::strlen(entry.name);
            if (n > length - 1) n = length - 1;
            std::memcpy(buffer, entry.name, (size_t)n);
            buffer[n] = 0;
        }
        return 1;
    }
    s.listingCursor = index;
    return 0;
}

// Repairs what a kill in the middle of a publication leaves behind, and only that:
//   - a chain longer than its file's size needs, when the extra blocks belong to no file (an append
//     linked but not switched, or a switch whose end mark was not written): cut at the size;
//   - blocks marked in use that belong to no file (new blocks never switched to, old blocks not yet
//     freed, also past the end of the host file): freed;
//   - a host file that ends inside a block that belongs to no file: cut back to the block boundary.
// A directory or chain that is damaged otherwise is left as it is (opening that file reports it),
// and then nothing is repaired. Fills the name cache from the same read of the directory.
void RepairLeftovers(AppContext* ctx)
{
    StorageBlock& s = ctx->bundle;
    int size = EntrySize(s), L = s.nameLength;
    std::vector<uint8_t> directory((size_t)s.directoryCapacity * (size_t)size, 0);
    HostRead(s, 0, directory.data(), (int)directory.size());
    s.directoryReads++;
    s.nameHashCache = (int32_t*)AllocZeroed((size_t)s.directoryCapacity, sizeof(int32_t));
    for (int index = 0; index < s.directoryCapacity; index++)
        if (!CacheEntry(s, index, &directory[(size_t)index * size])) break;

    int64_t fileBlocks = (s.hostFileLength + kBundleBlockSize - 1) / kBundleBlockSize;
    std::vector<int32_t> owner((size_t)s.chainCapacity, 0);  // entry index; -1 a block to cut off
    std::vector<int> cutAfter;                               // last block a chain keeps
    bool damaged = false;
    for (int index = 1; index < s.directoryCapacity && !damaged; index++) {
        const uint8_t* raw = &directory[(size_t)index * size];
        if (raw[0] == 0) break;
        if (raw[0] == 0xFF) continue;
        uint64_t needed = ((uint64_t)Get32(raw + L) + kBundleBlockSize - 1) / kBundleBlockSize;
        int block = Get16(raw + L + 4), last = -1;
        uint64_t count = 0;
        while (block != -1 && count < needed && !damaged) {
            damaged = block < s.reservedBlocks || block >= s.chainCapacity || block >= fileBlocks || owner[block] != 0;
            if (damaged) break;
            owner[block] = index;
            count++;
            last = block;
            block = s.chainTable[block];
        }
        if (count < needed || (block != -1 && last < 0)) damaged = true;
        else if (block != -1) cutAfter.push_back(last);
    }
    // The blocks past a chain's size must belong to no file and end properly.
    for (size_t k = 0; k < cutAfter.size() && !damaged; k++) {
        int block = s.chainTable[cutAfter[k]];
        while (block != -1) {
            damaged = block < s.reservedBlocks || block >= s.chainCapacity || owner[block] != 0;
            if (damaged) break;
            owner[block] = -1;
            block = s.chainTable[block];
        }
    }
    if (damaged) return;
    for (int block : cutAfter) {
        SetChainWord(s, block, -1);
        s.repairs++;
    }
    for (int b = s.reservedBlocks; b < s.chainCapacity; b++)
        if (s.chainTable[b] != 0 && owner[b] <= 0) {
            FreeBlock(s, b);
            s.repairs++;
        }
    int64_t partial = s.hostFileLength % kBundleBlockSize;
    int64_t lastBlock = s.hostFileLength / kBundleBlockSize;
    if (partial && lastBlock >= s.reservedBlocks && (lastBlock >= s.chainCapacity || owner[lastBlock] <= 0) &&
        ftruncate(s.bundleFile, lastBlock * kBundleBlockSize) == 0) {
        s.hostFileLength = lastBlock * kBundleBlockSize;
        s.repairs++;
    }
    if (s.repairs) {
        SyncPending(s);
        Barrier(s);
    }
}

}  // namespace

void BundleFault(AppContext* ctx, const char* message)
{
    if (ctx && ctx->bundle.faultHandler) {
        ctx->bundle.lastFault = message;
        ctx->bundle.faultHandler(ctx, message);
        return;
    }
    FatalError(message);
}

// FNV-1a over the lower-cased name. The hash lives only in memory; a shift-and-xor hash is linear
// and makes names that differ in a few digits ("page12.htm", "page21.htm") collide, which would
// cost extra directory reads.
int32_t BundleNameHash(const char* name, int maxLength)
{
    uint32_t h = 2166136261u;
    for (int i = 0; i < maxLength && name[i]; i++) h = (h ^ (uint32_t)std::tolower((unsigned char)name[i])) * 16777619u;
    int32_t result = (int32_t)(h & 0x7FFFFFFF);
    return result == 0 ? 1 : result;  // 0 marks the end of the directory in the cache
}

int IsValidBundleName(const char* name)
{
    if (!name || !name[0]) return 0;
    for (const char* p = name; *p; p++) {
        unsigned char c = (unsigned char)*p;
        if (c < 128 && std::isalnum(c)) continue;
        if (std::strchr(" !$()-._~", c)) continue;
        return 0;
    }
    return 1;
}

int MatchWildcard(const char* name, const char* pattern)
{
    if (!name || !pattern) return 1;
    const char* n = name;
    for (const char* p = pattern; *p; p++) {
        if (*p == '*') {
            while (p[1] == '*') p++;
            if (p[1] == 0) return 0;
            if (p[1] == '?') continue;  // "*?" : the "?" takes the next character
            int c = std::tolower((unsigned char)p[1]);
            while (*n && std::tolower((unsigned char)*n) != c) n++;
            if (!*n) return 1;
            continue;
        }
        if (!*n) return 1;
        if (*p != '?' && std::tolower((unsigned char)*p) != std::tolower((unsigned char)*n)) return 1;
        n++;
    }
    return *n ? 1 : 0;
}

int OpenBundle(AppContext* ctx, const char* path, int capacity)
{
    StorageBlock& s = ctx->bundle;
    if (s.bundleFile >= 0) return 1;
    if (!path) return 0;
    if (capacity < 1) capacity = 1;
    if (capacity > kMaxCapacity) capacity = kMaxCapacity;
    int fd = open(path, O_RDWR | O_CLOEXEC);
    if (fd < 0) return 0;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return 0;
    }
    s.bundleFile = fd;
    s.hostFileLength = st.st_size;
    s.hostReads = s.directoryReads = s.hostWrites = 0;

    // The header entry: the name length at bytes 20..21 tells where the version field is.
    uint8_t header[kBundleMaxNameLength + 10] = {};
    HostRead(s, 0, header, (int)sizeof header);
    if (std::memcmp(header, kSignature, 8) != 0) {
        close(fd);
        s.bundleFile = -1;
        return -1;
    }
    int L = Get16(header + 20);
    if (L <= 0) L = kBundleDefaultNameLength;
    int chainOffset = 0, reserved = 0, directory = capacity;
    if (L >= kBundleMinNameLength && L <= kBundleMaxNameLength &&
        (std::memcmp(header + L + 6, "0107", 4) == 0 || std::memcmp(header + L + 6, "7010", 4) == 0)) {
        chainOffset = (int32_t)Get32(header + L);
        reserved = (int32_t)Get32(header + 12);
    } else if (std::memcmp(header + kFixedLayoutNameLength + 6, "0103", 4) == 0) {
        L = kFixedLayoutNameLength;
        chainOffset = kFixedLayoutChainOffset;
        reserved = kFixedLayoutReservedBlocks;
        directory = kFixedLayoutDirectory;
    } else {
        close(fd);
        s.bundleFile = -1;
        return -2;
    }
    // The geometry must hold together: the directory before the chain table, the chain table
    // inside the reserved blocks.
    int64_t reservedBytes = (int64_t)reserved * kBundleBlockSize;
    if (reserved < 1 || reserved >= kBundleMaxBlocks || chainOffset < 2 * (L + 10) || chainOffset >= reservedBytes) {
        close(fd);
        s.bundleFile = -1;
        return -2;
    }
    s.nameLength = L;
    s.chainTableOffset = chainOffset;
    s.reservedBlocks = reserved;
    s.stamp = (int32_t)Get32(header + 16);
    int fitting = chainOffset / (L + 10);
    s.directoryCapacity = directory < fitting ? directory : fitting;
    s.handleCapacity = capacity;
    int64_t words = (reservedBytes - chainOffset) / 2;
    s.chainCapacity = (int32_t)(words < kBundleMaxBlocks ? words : kBundleMaxBlocks);
    s.chainTable = (int16_t*)AllocZeroed((size_t)s.chainCapacity, sizeof(int16_t));
    auto* raw = (uint8_t*)AllocZeroed((size_t)s.chainCapacity, 2);
    HostRead(s, chainOffset, raw, 2 * s.chainCapacity);  // a short file leaves the rest free
    for (int b = 0; b < s.chainCapacity; b++) s.chainTable[b] = Get16(raw + 2 * b);
    std::free(raw);
    s.freeBlockHint = s.reservedBlocks;
    s.openFiles = (BundleFileRecord**)AllocZeroed((size_t)capacity, sizeof(BundleFileRecord*));
    s.listingPattern = (char*)AllocZeroed(kBundleListingPatternSize, 1);
    s.scratchBlock = (uint8_t*)AllocZeroed(kBundleBlockSize, 1);
    s.writeLength = s.readLength = 0;
    s.chainDirtyLow = s.chainDirtyHigh = 0;
    s.listingCursor = 0;
    s.repairs = 0;
    // One process at a time repairs: a bundle another handle holds is opened as it is.
    if (!s.noRepair && flock(fd, LOCK_EX | LOCK_NB) == 0) RepairLeftovers(ctx);
    return 1;
}


int CloseBundle(AppContext* ctx)
{
    StorageBlock& s = ctx->bundle;
    if (s.openFiles) {
        // Closing publishes every file's changes and honours the delete-on-close mode.
        for (int h = 0; h < s.handleCapacity; h++) CloseBundleFile(ctx, h);
        std::free(s.openFiles);
    }
    if (s.bundleFile >= 0) SyncPending(s);
    std::free(s.nameHashCache);
    std::free(s.chainTable);
    std::free(s.listingPattern);
    std::free(s.scratchBlock);
    std::free(s.writeBuffer);
    std::free(s.readBuffer);
    s.writeBuffer = s.readBuffer = nullptr;
    s.writeLength = s.readLength = 0;
    s.openFiles = nullptr;
    s.nameHashCache = nullptr;
    s.chainTable = nullptr;
    s.listingPattern = nullptr;
    s.scratchBlock = nullptr;
    s.handleCapacity = s.directoryCapacity = s.chainCapacity = 0;
    if (s.bundleFile >= 0) close(s.bundleFile);
    s.bundleFile = -1;
    s.nameLength = kBundleDefaultNameLength;
    return 1;
}

int OpenBundleFile(AppContext* ctx, const char* name, int mode, uint32_t revision)
{
    StorageBlock& s = ctx->bundle;
    if (!IsValidBundleName(name) || !s.openFiles || s.bundleFile < 0) return -1;
    int slot = -1;
    for (int h = 0; h < s.handleCapacity; h++)
        if (!s.openFiles[h]) {
            slot = h;
            break;
        }
    if (slot < 0) {
        BundleFault(ctx, "Maximum number of open file handles reached");
        return -1;
    }
    // A file open already: the new handle shares its open version.
    BundleOpenFile* f = OpenFileNamed(s, name);
    if (!f) {
        uint8_t raw[kBundleMaxNameLength + 10];
        int freeEntry = -1;
        int index = FindEntry(ctx, name, raw, &freeEntry);
        if (index >= 0) {
            f = LoadOpenFile(ctx, index, raw);
            if (!f) return -1;
        } else {
            if (!ModeCreates(mode)) return -1;
            if (freeEntry < 0) {
                BundleFault(ctx, "Maximum number of files reached");
                return -1;
            }
            f = (BundleOpenFile*)AllocZeroed(1, sizeof(BundleOpenFile));
            int L = s.nameLength;
            std::strncpy(f->name, name, (size_t)(L - 1));
            f->name[L - 1] = 0;
            f->blockSlots = 8;
            f->blocks = (int16_t*)AllocZeroed((size_t)f->blockSlots, sizeof(int16_t));
            f->blocks[0] = -1;
            f->directoryIndex = freeEntry;
            f->revision = revision;
            f->changed = 1;
            f->entryPending = 1;
            // The new entry is written when the file is published; a deleted entry holds its place
            // (at the end of the directory the entry after it becomes the new end first).
            if (s.nameHashCache[freeEntry] == 0) {
                uint8_t zero = 0, mark = 0xFF;
                FlushWriteBuffer(s);
                if (freeEntry + 1 < s.directoryCapacity) RawWrite(s, EntryOffset(s, freeEntry + 1), &zero, 1);
                RawWrite(s, EntryOffset(s, freeEntry), &mark, 1);
            }
            s.nameHashCache[freeEntry] = BundleNameHash(f->name, L - 1);
        }
    }
    auto* rec = (BundleFileRecord*)AllocZeroed(1, sizeof(BundleFileRecord));
    rec->file = f;
    rec->mode = mode;
    rec->changedFile = f->handles == 0 && f->changed;  // the handle that creates the file
    f->handles++;
    if (mode & kBundleDeleteOnClose) f->deleteOnClose = 1;
    s.openFiles[slot] = rec;
    return slot;
}

namespace {

// Ends a handle; the open file goes when its last handle does.
int EndHandle(AppContext* ctx, int handle, bool publish)
{
    StorageBlock& s = ctx->bundle;
    BundleOpenFile* f = s.openFiles[handle]->file;
    bool changedFile = s.openFiles[handle]->changedFile;
    std::free(s.openFiles[handle]);
    s.openFiles[handle] = nullptr;
    f->handles--;
    int ok = 1;
    if (f->handles == 0 && f->deleteOnClose) RemoveFile(ctx, f);
    else if (publish && (changedFile || f->handles == 0)) ok = Publish(ctx, f);
    if (f->handles == 0) {
        Revert(ctx, f);  // changes that could not be published
        FreeOpenFile(f);
    }
    SyncPending(s);
    return ok;
}

}  // namespace

int CloseBundleFile(AppContext* ctx, int handle)
{
    if (!ValidHandle(ctx->bundle, handle)) return 1;
    return EndHandle(ctx, handle, true);
}

int CloseBundleFiles(AppContext* ctx, const int* handles, int count)
{
    StorageBlock& s = ctx->bundle;
    // The files their closing would publish (as EndHandle decides) are published first, together;
    // closing then finds nothing left to publish.
    std::vector<BundleOpenFile*> files;
    for (int k = 0; k < count; k++) {
        if (!ValidHandle(s, handles[k])) continue;
        const BundleFileRecord* rec = s.openFiles[handles[k]];
        BundleOpenFile* f = rec->file;
        bool last = f->handles == 1;
        if (!(last && f->deleteOnClose) && (rec->changedFile || last)) files.push_back(f);
    }
    int ok = PublishTogether(ctx, files.data(), (int)files.size());
    for (int k = 0; k < count; k++)
        if (ValidHandle(s, handles[k])) ok &= EndHandle(ctx, handles[k], true);
    return ok;
}

int WriteBundleFiles(AppContext* ctx, const BundleFileContent* files, int count)
{
    std::vector<int> handles;
    int ok = 1;
    for (int k = 0; k < count && ok; k++) {
        int h = OpenBundleFile(ctx, files[k].name, kBundleOpenCreate);
        if (h < 0) {
            ok = 0;
            break;
        }
        handles.push_back(h);
        ok = WriteBundleFile(ctx, h, files[k].data, files[k].length) == 1 &&
             TruncateBundleFile(ctx, h, files[k].length) >= 0;
    }
    if (!ok) {
        for (int h : handles) AbandonBundleFile(ctx, h);
        return 0;
    }
    return CloseBundleFiles(ctx, handles.data(), (int)handles.size());
}

int AbandonBundleFile(AppContext* ctx, int handle)
{
    if (!ValidHandle(ctx->bundle, handle)) return 1;
    ctx->bundle.openFiles[handle]->file->handles--;  // Revert keeps a new file other handles still hold
    Revert(ctx, ctx->bundle.openFiles[handle]->file);
    ctx->bundle.openFiles[handle]->file->handles++;
    return EndHandle(ctx, handle, false);
}

int ReadBundleFile(AppContext* ctx, int handle, void* buffer, int length)
{
    StorageBlock& s = ctx->bundle;
    if (!ValidHandle(s, handle) || !buffer || length <= 0) return 0;
    BundleFileRecord* rec = s.openFiles[handle];
    BundleOpenFile* f = rec->file;
    if (rec->position >= f->size) return 0;
    uint32_t want = f->size - rec->position;
    if ((uint32_t)length < want) want = (uint32_t)length;
    uint32_t total = 0;
    while (total < want) {
        int k = (int)(rec->position / kBundleBlockSize);
        int offset = (int)(rec->position % kBundleBlockSize);
        if (k >= f->blockCount) break;
        // Consecutive blocks are read in one host read.
        uint32_t span = (uint32_t)(kBundleBlockSize - offset);
        int last = k;
        while (span < want - total && last + 1 < f->blockCount && f->blocks[last + 1] == f->blocks[last] + 1) {
            last++;
            span += kBundleBlockSize;
        }
        if (span > want - total) span = want - total;
        int got = DataRead(s, (int64_t)f->blocks[k] * kBundleBlockSize + offset, (uint8_t*)buffer + total, (int)span);
        rec->position += (uint32_t)got;
        total += (uint32_t)got;
        if (got < (int)span) break;
    }
    s.lastTransferCount = (int32_t)total;
    return (int)total;
}

int WriteBundleFile(AppContext* ctx, int handle, const void* data, int length)
{
    StorageBlock& s = ctx->bundle;
    if (!ValidHandle(s, handle) || length < 0) return 0;
    BundleFileRecord* rec = s.openFiles[handle];
    BundleOpenFile* f = rec->file;
    const uint8_t* bytes = (const uint8_t*)data;
    int64_t maxSize = (int64_t)s.chainCapacity * kBundleBlockSize;
    if ((int64_t)rec->position + length > maxSize) return 0;
    if (rec->position > f->size) {
        // Another handle cut the file below this handle's position: the gap becomes zero bytes.
        uint32_t target = rec->position;
        rec->position = f->size;
        if (!WriteBundleFile(ctx, handle, nullptr, (int)(target - f->size))) return 0;
    }
    if (length == 0) return 1;
    BeginChange(f);
    rec->changedFile = 1;
    int result = 1;
    int done = 0;
    if (!data) std::memset(s.scratchBlock, 0, kBundleBlockSize);
    while (done < length) {
        int k = (int)(rec->position / kBundleBlockSize);
        int offset = (int)(rec->position % kBundleBlockSize);
        int piece = kBundleBlockSize - offset;
        if (piece > length - done) piece = length - done;
        const uint8_t* source = bytes ? bytes + done : s.scratchBlock;
        if (k > f->blockCount) {
            BundleFault(ctx, kIntegrityMessage);
            result = 0;
            break;
        }
        if (k == f->blockCount) {
            EnsureSlots(&f->blocks, &f->blockSlots, f->blockCount + 2);
            int block = AllocateBlock(s, bytes ? source : nullptr, piece);
            if (block < 0) {
                result = 0;
                break;
            }
            f->blocks[f->blockCount++] = (int16_t)block;
            f->blocks[f->blockCount] = -1;
        } else if (Borrowed(f, k) && rec->position < f->committedSize) {
            // A block of the version on disk: the change goes to a copy of it.
            int block = CopyOnWrite(s, f, k, offset, source, piece);
            if (block < 0) {
                result = 0;
                break;
            }
            f->blocks[k] = (int16_t)block;
        } else {
            // A block of the open version only (or the unused end of the old last block):
            // consecutive ones are written in one host write.
            int span = piece, last = k;
            if (bytes)
                while (span < length - done && last + 1 < f->blockCount && f->blocks[last + 1] == f->blocks[last] + 1 &&
                       !Borrowed(f, last + 1)) {
                    last++;
                    span += kBundleBlockSize;
                }
            if (span > length - done) span = length - done;
            piece = span;
            int64_t at = (int64_t)f->blocks[k] * kBundleBlockSize + offset;
            if (!HostWrite(s, at, source, piece)) {
                result = 0;
                break;
            }
        }
        done += piece;
        rec->position += (uint32_t)piece;
        if (rec->position > f->size) f->size = rec->position;
    }
    return result;
}

int SeekBundleFile(AppContext* ctx, int handle, int32_t offset, int whence)
{
    StorageBlock& s = ctx->bundle;
    if (!ValidHandle(s, handle)) return 0;
    BundleFileRecord* rec = s.openFiles[handle];
    uint32_t size = rec->file->size;
    int64_t target;
    switch (whence) {
        case 0: target = offset; break;
        case 1: target = (int64_t)rec->position + offset; break;
        case 2: target = (int64_t)size + offset; break;
        default: return 0;
    }
    if (target < 0) target = 0;
    if (target > (int64_t)s.chainCapacity * kBundleBlockSize) return 0;
    if (target <= size) {
        rec->position = (uint32_t)target;
        return 1;
    }
    rec->position = size;
    return WriteBundleFile(ctx, handle, nullptr, (int)(target - size));
}

int32_t TellBundleFile(AppContext* ctx, int handle)
{
    return ValidHandle(ctx->bundle, handle) ? (int32_t)ctx->bundle.openFiles[handle]->position : -1;
}

int32_t BundleFileSize(AppContext* ctx, int handle)
{
    return ValidHandle(ctx->bundle, handle) ? (int32_t)ctx->bundle.openFiles[handle]->file->size : -1;
}

int BundleFileAtEnd(AppContext* ctx, int handle)
{
    if (!ValidHandle(ctx->bundle, handle)) return 1;
    BundleFileRecord* rec = ctx->bundle.openFiles[handle];
    return rec->position >= rec->file->size ? 1 : 0;
}

int32_t TruncateBundleFile(AppContext* ctx, int handle, int32_t newSize)
{
    StorageBlock& s = ctx->bundle;
    if (!ValidHandle(s, handle)) return -1;
    BundleFileRecord* rec = s.openFiles[handle];
    BundleOpenFile* f = rec->file;
    if (newSize >= 0 && (uint32_t)newSize < f->size) {
        BeginChange(f);
        rec->changedFile = 1;
        int keep = BlocksFor((uint32_t)newSize);
        // Blocks of the open version only are free again; those of the version on disk stay
        // until the new version is published.
        for (int i = keep; i < f->blockCount; i++)
            if (!Borrowed(f, i)) FreeBlock(s, f->blocks[i]);
        f->blockCount = keep;
        f->blocks[keep] = -1;
        f->size = (uint32_t)newSize;
        if (rec->position > f->size) rec->position = f->size;
    }
    return (int32_t)f->size;
}

uint32_t SetBundleFileRevision(AppContext* ctx, int handle, uint32_t value)
{
    StorageBlock& s = ctx->bundle;
    if (!ValidHandle(s, handle)) return value;
    BundleOpenFile* f = s.openFiles[handle]->file;
    BeginChange(f);
    s.openFiles[handle]->changedFile = 1;
    f->revision = value;
    return value;
}

uint32_t BundleFileRevision(AppContext* ctx, const char* name)
{
    StorageBlock& s = ctx->bundle;
    if (s.bundleFile < 0 || !IsValidBundleName(name)) return 0;
    if (s.openFiles)
        if (BundleOpenFile* f = OpenFileNamed(s, name)) return f->revision;
    uint8_t raw[kBundleMaxNameLength + 10];
    int freeEntry;
    int index = FindEntry(ctx, name, raw, &freeEntry);
    return index >= 0 ? Get32(raw + s.nameLength + 6) : 0;
}

int DeleteBundleFile(AppContext* ctx, const char* name)
{
    StorageBlock& s = ctx->bundle;
    if (!s.openFiles || !name) return 0;
    for (int h = 0; h < s.handleCapacity; h++)
        if (s.openFiles[h] && SameName(s.openFiles[h]->file->name, name, s.nameLength - 1)) return 0;
    int handle = OpenBundleFile(ctx, name, kBundleOpenExisting);
    if (handle < 0) return 0;
    s.openFiles[handle]->file->deleteOnClose = 1;
    CloseBundleFile(ctx, handle);
    return 1;
}

int CopyBundleFile(AppContext* ctx, const char* source, const char* target, void* buffer, int bufferLength)
{
    if (!source || !target) return 0;
    if (SameName(source, target, ctx->bundle.nameLength - 1)) return 1;
    if (!buffer || bufferLength <= 0) return 0;
    int from = OpenBundleFile(ctx, source, kBundleOpenRead);
    if (from < 0) return 0;
    int to = OpenBundleFile(ctx, target, kBundleOpenCreate);
    if (to < 0) {
        CloseBundleFile(ctx, from);
        return 0;
    }
    SeekBundleFile(ctx, from, 0, 0);
    SeekBundleFile(ctx, to, 0, 0);
    int32_t total = 0;
    int ok = 1;
    for (;;) {
        int n = ReadBundleFile(ctx, from, buffer, bufferLength);
        if (n <= 0) break;
        if (!WriteBundleFile(ctx, to, buffer, n)) {
            ok = 0;
            break;
        }
        total += n;
    }
    TruncateBundleFile(ctx, to, total);
    CloseBundleFile(ctx, from);
    // A copy that did not fit leaves the target as it was.
    if (ok) ok = CloseBundleFile(ctx, to);
    else AbandonBundleFile(ctx, to);
    return ok;
}

int FindFirstBundleFile(AppContext* ctx, const char* pattern, char* buffer, int length)
{
    StorageBlock& s = ctx->bundle;
    if (!s.listingPattern || !pattern) return 0;
    std::strncpy(s.listingPattern, pattern, kBundleListingPatternSize - 1);
    s.listingPattern[kBundleListingPatternSize - 1] = 0;
    return ListFrom(ctx, 0, buffer, length);
}

int SyncBundle(AppContext* ctx)
{
    StorageBlock& s = ctx->bundle;
    if (s.bundleFile < 0) return 1;
    std::vector<BundleOpenFile*> changed;
    if (s.openFiles)
        for (int h = 0; h < s.handleCapacity; h++)
            if (s.openFiles[h] && s.openFiles[h]->file->changed) changed.push_back(s.openFiles[h]->file);
    int ok = PublishTogether(ctx, changed.data(), (int)changed.size());
    ok &= SyncPending(s);
    return ok;
}

int FindNextBundleFile(AppContext* ctx, char* buffer, int length)
{
    return ListFrom(ctx, ctx->bundle.listingCursor, buffer, length);
}

int ReadBundleEntry(AppContext* ctx, int index, BundleEntryInfo* entry)
{
    StorageBlock& s = ctx->bundle;
    if (s.bundleFile < 0 || index < 0 || index >= s.directoryCapacity) return 0;
    uint8_t raw[kBundleMaxNameLength + 10] = {};
    int size = EntrySize(s);
    SyncPending(s);
    s.directoryReads++;
    if (HostRead(s, EntryOffset(s, index), raw, size) < 1) return 0;
    if (raw[0] == 0) return 0;
    std::memset(entry, 0, sizeof *entry);
    std::memcpy(entry->name, raw, (size_t)s.nameLength);
    entry->name[s.nameLength - 1] = 0;
    entry->size = Get32(raw + s.nameLength);
    entry->firstBlock = Get16(raw + s.nameLength + 4);
    entry->revision = Get32(raw + s.nameLength + 6);
    return raw[0] == 0xFF ? -1 : 1;
}
