// The bundle store: directory, chain table and data blocks inside one host file, read and written
// in place. Every number read from the file is checked before it is used as a size, an index or an
// offset, so a damaged bundle ends in an integrity fault instead of a stray read or an endless walk.
#include "storage/bundle_store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>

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

// Writes straight to the host file (the read-ahead copy of those bytes is dropped).
int RawWrite(StorageBlock& s, int64_t offset, const void* data, int length)
{
    if (s.readLength && Overlaps(offset, length, s.readStart, s.readLength)) s.readLength = 0;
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

int SetChainWord(StorageBlock& s, int block, int16_t value)
{
    if (s.chainTable[block] != value) {
        s.chainTable[block] = value;
        MarkChainDirty(s, block);
    }
    return 1;
}

// Points the chain words of blocks[from..count-1] each at the next block, the last at -1.
void WriteChainWords(StorageBlock& s, const int16_t* blocks, int from, int count)
{
    for (int i = from; i < count; i++) SetChainWord(s, blocks[i], i + 1 < count ? blocks[i + 1] : (int16_t)-1);
}

void FreeBlock(StorageBlock& s, int block)
{
    SetChainWord(s, block, 0);
    if (block < s.freeBlockHint) s.freeBlockHint = block;
}

// Writes the record's directory entry (name, size, first block, revision) to the host file.
int WriteEntryNow(StorageBlock& s, BundleFileRecord* rec)
{
    uint8_t entry[kBundleMaxNameLength + 10] = {};
    int L = s.nameLength;
    std::memcpy(entry, rec->name, (size_t)L);
    entry[L - 1] = 0;
    Put32(entry + L, rec->size);
    Put16(entry + L + 4, rec->blockCount > 0 ? rec->blocks[0] : (int16_t)-1);
    Put32(entry + L + 6, rec->revision);
    rec->entryDirty = 0;
    return RawWrite(s, EntryOffset(s, rec->directoryIndex), entry, L + 10);
}

// After a change of size, blocks or revision: the entry and the chain words from list index
// `from` on (the first position whose successor may have changed) are due at the next sync.
void WriteEntryBack(StorageBlock& s, BundleFileRecord* rec, int from)
{
    if (from < 0) from = 0;
    WriteChainWords(s, rec->blocks, from, rec->blockCount);
    rec->entryDirty = 1;
    s.entriesDirty = 1;
}

// Writes buffered data, then the changed chain words in one piece, then the changed entries.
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
    if (s.entriesDirty && s.openFiles) {
        for (int h = 0; h < s.handleCapacity; h++)
            if (s.openFiles[h] && s.openFiles[h]->entryDirty) ok &= WriteEntryNow(s, s.openFiles[h]);
        s.entriesDirty = 0;
    }
    return ok;
}

// The bundle whose buffers the end of the process must write out (one bundle is open at a time
// in the runtime).
StorageBlock* bufferedBundle = nullptr;

void SyncAtExit()
{
    if (bufferedBundle && bufferedBundle->bundleFile >= 0) SyncPending(*bufferedBundle);
}

int EnsureBlockSlots(BundleFileRecord* rec, int needed)
{
    if (needed <= rec->blockSlots) return 1;
    int slots = rec->blockSlots * 2 > needed ? rec->blockSlots * 2 : needed + 8;
    auto* grown = (int16_t*)std::realloc(rec->blocks, sizeof(int16_t) * (size_t)slots);
    if (!grown) FatalError("Out Of memory");
    rec->blocks = grown;
    rec->blockSlots = slots;
    return 1;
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

void FreeRecord(BundleFileRecord* rec)
{
    if (!rec) return;
    std::free(rec->blocks);
    std::free(rec);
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

// Reads directory entry `index` into a new record: name, size, revision and the block list
// following the chain. Returns null (after a fault) when the entry contradicts the bundle.
BundleFileRecord* LoadRecord(AppContext* ctx, int index, const uint8_t* raw)
{
    StorageBlock& s = ctx->bundle;
    int L = s.nameLength;
    auto* rec = (BundleFileRecord*)AllocZeroed(1, sizeof(BundleFileRecord));
    std::memcpy(rec->name, raw, (size_t)L);
    rec->name[L - 1] = 0;
    rec->size = Get32(raw + L);
    int16_t first = Get16(raw + L + 4);
    rec->revision = Get32(raw + L + 6);
    rec->directoryIndex = index;
    uint64_t count = ((uint64_t)rec->size + kBundleBlockSize - 1) / kBundleBlockSize;
    if (count > (uint64_t)s.chainCapacity) {
        FreeRecord(rec);
        BundleFault(ctx, kIntegrityMessage);
        return nullptr;
    }
    rec->blockCount = (int32_t)count;
    rec->blockSlots = rec->blockCount + 1;
    rec->blocks = (int16_t*)AllocZeroed((size_t)rec->blockSlots, sizeof(int16_t));
    int n = 0;
    int16_t block = first;
    while (block != -1) {
        // A block outside the data area, past the file, or more blocks than the size needs.
        bool bad = n >= rec->blockCount || block < s.reservedBlocks || block >= s.chainCapacity ||
                   (int64_t)block * kBundleBlockSize >= s.hostFileLength;
        if (bad) {
            FreeRecord(rec);
            BundleFault(ctx, kIntegrityMessage);
            return nullptr;
        }
        rec->blocks[n++] = block;
        block = s.chainTable[block];
    }
    if (n != rec->blockCount) {  // the chain ends before the size is covered
        FreeRecord(rec);
        BundleFault(ctx, kIntegrityMessage);
        return nullptr;
    }
    rec->blocks[n] = -1;
    return rec;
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
        for (int k = 0; k < n; k++) {
            const uint8_t* raw = chunk + (size_t)k * size;
            if (raw[0] == 0) {
                std::free(chunk);
                return;
            }
            if (raw[0] == 0xFF) {
                s.nameHashCache[index + k] = -1;
            } else {
                char name[kBundleMaxNameLength + 1];
                std::memcpy(name, raw, (size_t)s.nameLength);
                name[s.nameLength - 1] = 0;
                s.nameHashCache[index + k] = BundleNameHash(name, s.nameLength - 1);
            }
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

int ModeCreates(int mode)
{
    int base = mode & ~kBundleDeleteOnClose;
    return base == kBundleOpenCreate || base == kBundleOpenAlways;
}

// Removes the file of an open record: blocks back to free, entry marked deleted.
void RemoveFile(AppContext* ctx, BundleFileRecord* rec)
{
    StorageBlock& s = ctx->bundle;
    uint8_t mark = 0xFF;
    if (s.nameHashCache) s.nameHashCache[rec->directoryIndex] = -1;
    rec->entryDirty = 0;
    RawWrite(s, EntryOffset(s, rec->directoryIndex), &mark, 1);
    for (int i = 0; i < rec->blockCount; i++) FreeBlock(s, rec->blocks[i]);
    rec->blockCount = 0;
    rec->blocks[0] = -1;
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
    s.hostReads = s.directoryReads = 0;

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
    s.entriesDirty = 0;
    s.listingCursor = 0;
    static bool exitHookInstalled = false;
    if (!exitHookInstalled) exitHookInstalled = std::atexit(SyncAtExit) == 0;
    bufferedBundle = &s;
    return 1;
}

int CloseBundle(AppContext* ctx)
{
    StorageBlock& s = ctx->bundle;
    if (s.bundleFile >= 0) SyncPending(s);
    if (s.openFiles) {
        // Closing honours the delete-on-close mode, so temporary files do not stay behind.
        for (int h = 0; h < s.handleCapacity; h++) CloseBundleFile(ctx, h);
        std::free(s.openFiles);
    }
    std::free(s.nameHashCache);
    std::free(s.chainTable);
    std::free(s.listingPattern);
    std::free(s.scratchBlock);
    std::free(s.writeBuffer);
    std::free(s.readBuffer);
    s.writeBuffer = s.readBuffer = nullptr;
    s.writeLength = s.readLength = 0;
    if (bufferedBundle == &s) bufferedBundle = nullptr;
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
    uint8_t raw[kBundleMaxNameLength + 10];
    int freeEntry = -1;
    int index = FindEntry(ctx, name, raw, &freeEntry);
    if (index >= 0) {
        BundleFileRecord* rec = LoadRecord(ctx, index, raw);
        if (!rec) return -1;
        rec->mode = mode;
        s.openFiles[slot] = rec;
        return slot;
    }
    if (!ModeCreates(mode)) return -1;
    if (freeEntry < 0) {
        BundleFault(ctx, "Maximum number of files reached");
        return -1;
    }
    auto* rec = (BundleFileRecord*)AllocZeroed(1, sizeof(BundleFileRecord));
    int L = s.nameLength;
    std::strncpy(rec->name, name, (size_t)(L - 1));
    rec->name[L - 1] = 0;
    rec->blockSlots = 8;
    rec->blocks = (int16_t*)AllocZeroed((size_t)rec->blockSlots, sizeof(int16_t));
    rec->blocks[0] = -1;
    rec->directoryIndex = freeEntry;
    rec->revision = revision;
    rec->mode = mode;
    bool wasEnd = s.nameHashCache[freeEntry] == 0;
    WriteEntryBack(s, rec, 0);
    // The entry after a former end of the directory becomes the new end.
    if (wasEnd && freeEntry + 1 < s.directoryCapacity) {
        uint8_t zero = 0;
        RawWrite(s, EntryOffset(s, freeEntry + 1), &zero, 1);
    }
    s.nameHashCache[freeEntry] = BundleNameHash(rec->name, L - 1);
    s.openFiles[slot] = rec;
    return slot;
}

int CloseBundleFile(AppContext* ctx, int handle)
{
    StorageBlock& s = ctx->bundle;
    if (!ValidHandle(s, handle)) return 1;
    BundleFileRecord* rec = s.openFiles[handle];
    if (rec->mode & kBundleDeleteOnClose) RemoveFile(ctx, rec);
    SyncPending(s);
    FreeRecord(rec);
    s.openFiles[handle] = nullptr;
    return 1;
}

int ReadBundleFile(AppContext* ctx, int handle, void* buffer, int length)
{
    StorageBlock& s = ctx->bundle;
    if (!ValidHandle(s, handle) || !buffer || length <= 0) return 0;
    BundleFileRecord* rec = s.openFiles[handle];
    if (rec->position >= rec->size) return 0;
    uint32_t want = rec->size - rec->position;
    if ((uint32_t)length < want) want = (uint32_t)length;
    uint32_t total = 0;
    while (total < want) {
        int k = (int)(rec->position / kBundleBlockSize);
        int offset = (int)(rec->position % kBundleBlockSize);
        if (k >= rec->blockCount) break;
        // Consecutive blocks are read in one host read.
        uint32_t span = (uint32_t)(kBundleBlockSize - offset);
        int last = k;
        while (span < want - total && last + 1 < rec->blockCount && rec->blocks[last + 1] == rec->blocks[last] + 1) {
            last++;
            span += kBundleBlockSize;
        }
        if (span > want - total) span = want - total;
        int got = DataRead(s, (int64_t)rec->blocks[k] * kBundleBlockSize + offset, (uint8_t*)buffer + total, (int)span);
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
    const uint8_t* bytes = (const uint8_t*)data;
    int64_t maxSize = (int64_t)s.chainCapacity * kBundleBlockSize;
    if ((int64_t)rec->position + length > maxSize) return 0;
    int firstNew = -1;
    bool sizeChanged = false;
    int result = 1;
    int done = 0;
    if (!data) std::memset(s.scratchBlock, 0, kBundleBlockSize);
    while (done < length) {
        int k = (int)(rec->position / kBundleBlockSize);
        int offset = (int)(rec->position % kBundleBlockSize);
        int piece = kBundleBlockSize - offset;
        if (piece > length - done) piece = length - done;
        if (k > rec->blockCount) {
            BundleFault(ctx, kIntegrityMessage);
            result = 0;
            break;
        }
        if (k == rec->blockCount) {
            EnsureBlockSlots(rec, rec->blockCount + 2);
            int block = AllocateBlock(s, bytes ? bytes + done : nullptr, piece);
            if (block < 0) {
                result = 0;
                break;
            }
            if (firstNew < 0) firstNew = k;
            rec->blocks[rec->blockCount++] = (int16_t)block;
            rec->blocks[rec->blockCount] = -1;
        } else {
            // Existing blocks: consecutive ones are written in one host write.
            int span = piece, last = k;
            if (bytes)
                while (span < length - done && last + 1 < rec->blockCount && rec->blocks[last + 1] == rec->blocks[last] + 1) {
                    last++;
                    span += kBundleBlockSize;
                }
            if (span > length - done) span = length - done;
            piece = span;
            int64_t at = (int64_t)rec->blocks[k] * kBundleBlockSize + offset;
            if (!HostWrite(s, at, bytes ? bytes + done : s.scratchBlock, piece)) {
                result = 0;
                break;
            }
        }
        done += piece;
        rec->position += (uint32_t)piece;
        if (rec->position > rec->size) {
            rec->size = rec->position;
            sizeChanged = true;
        }
    }
    if (sizeChanged || firstNew >= 0) {
        int from = firstNew >= 0 ? firstNew - 1 : rec->blockCount;
        WriteEntryBack(s, rec, from);
    }
    return result;
}

int SeekBundleFile(AppContext* ctx, int handle, int32_t offset, int whence)
{
    StorageBlock& s = ctx->bundle;
    if (!ValidHandle(s, handle)) return 0;
    BundleFileRecord* rec = s.openFiles[handle];
    int64_t target;
    switch (whence) {
        case 0: target = offset; break;
        case 1: target = (int64_t)rec->position + offset; break;
        case 2: target = (int64_t)rec->size + offset; break;
        default: return 0;
    }
    if (target < 0) target = 0;
    if (target > (int64_t)s.chainCapacity * kBundleBlockSize) return 0;
    if (target <= rec->size) {
        rec->position = (uint32_t)target;
        return 1;
    }
    rec->position = rec->size;
    return WriteBundleFile(ctx, handle, nullptr, (int)(target - rec->size));
}

int32_t TellBundleFile(AppContext* ctx, int handle)
{
    return ValidHandle(ctx->bundle, handle) ? (int32_t)ctx->bundle.openFiles[handle]->position : -1;
}

int32_t BundleFileSize(AppContext* ctx, int handle)
{
    return ValidHandle(ctx->bundle, handle) ? (int32_t)ctx->bundle.openFiles[handle]->size : -1;
}

int BundleFileAtEnd(AppContext* ctx, int handle)
{
    if (!ValidHandle(ctx->bundle, handle)) return 1;
    BundleFileRecord* rec = ctx->bundle.openFiles[handle];
    return rec->position >= rec->size ? 1 : 0;
}

int32_t TruncateBundleFile(AppContext* ctx, int handle, int32_t newSize)
{
    StorageBlock& s = ctx->bundle;
    if (!ValidHandle(s, handle)) return -1;
    BundleFileRecord* rec = s.openFiles[handle];
    if (newSize >= 0 && (uint32_t)newSize < rec->size) {
        int keep = BlocksFor((uint32_t)newSize);
        for (int i = keep; i < rec->blockCount; i++) FreeBlock(s, rec->blocks[i]);
        rec->blockCount = keep;
        rec->blocks[keep] = -1;
        rec->size = (uint32_t)newSize;
        if (rec->position > rec->size) rec->position = rec->size;
        WriteEntryBack(s, rec, keep - 1);
    }
    return (int32_t)rec->size;
}

uint32_t SetBundleFileRevision(AppContext* ctx, int handle, uint32_t value)
{
    StorageBlock& s = ctx->bundle;
    if (!ValidHandle(s, handle)) return value;
    BundleFileRecord* rec = s.openFiles[handle];
    rec->revision = value;
    WriteEntryBack(s, rec, rec->blockCount);
    return value;
}

uint32_t BundleFileRevision(AppContext* ctx, const char* name)
{
    StorageBlock& s = ctx->bundle;
    if (s.bundleFile < 0 || !IsValidBundleName(name)) return 0;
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
        if (s.openFiles[h] && SameName(s.openFiles[h]->name, name, s.nameLength - 1)) return 0;
    int handle = OpenBundleFile(ctx, name, kBundleOpenExisting);
    if (handle < 0) return 0;
    RemoveFile(ctx, s.openFiles[handle]);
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
    CloseBundleFile(ctx, to);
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
    return ctx->bundle.bundleFile >= 0 ? SyncPending(ctx->bundle) : 1;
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
