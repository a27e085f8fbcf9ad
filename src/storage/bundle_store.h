// The bundle store: one host file used as a small file system of its own. A header, a directory
// of named files, a chain table with one word per block and data blocks of 3072 bytes. Files are
// opened by name (compared without regard to case) and used through small integer handles.
//
// Results: 1 success, 0 failure; handles are slot numbers or -1. A bundle whose directory or
// chains contradict each other ends in FatalError("Storage integrity mismatch") (or, with a
// fault handler installed in ctx->bundle, in a failed operation).
#pragma once
#include <cstdint>

#include "storage/storage_block.h"

struct AppContext;

constexpr int kBundleBlockSize = 3072;
constexpr int kBundleDefaultNameLength = 54;
constexpr int kBundleMaxNameLength = 56;     // largest name field a bundle may declare
constexpr int kBundleMinNameLength = 22;     // the header fields must fit into the header's name field
constexpr int kBundleMaxBlocks = 32768;      // block numbers are signed 16-bit values
constexpr int kBundleListingPatternSize = 100;

// Open modes; kBundleDeleteOnClose may be added to any of them.
constexpr int kBundleOpenExisting = 0;
constexpr int kBundleOpenCreate = 2;
constexpr int kBundleOpenRead = 3;
constexpr int kBundleOpenAlways = 4;
constexpr int kBundleDeleteOnClose = 0x20;

// One open file as every handle of it sees it. Changes go to blocks of their own (never into the
// blocks of the version on disk) and are published at once when a handle that changed the file is
// closed (or its last handle) or the bundle is synced: until then the directory entry and the chain on disk still
// describe the committed version, so a process that is killed leaves each file old or new, whole.
struct BundleOpenFile {
    char name[kBundleMaxNameLength + 1];  // NUL-terminated
    int32_t directoryIndex;
    int32_t handles;         // handles open on this file
    uint32_t size;
    uint32_t revision;
    int16_t* blocks;         // block numbers, ending with -1
    int32_t blockSlots;      // room in blocks (including the end mark)
    int32_t blockCount;      // ceil(size / 3072)
    // The version on disk while `changed`: its blocks (in file order), count and size.
    int16_t* committed;
    int32_t committedSlots;
    int32_t committedCount;
    uint32_t committedSize;
    int32_t changed;         // the file differs from its directory entry and chain on disk
    int32_t entryPending;    // a new file: a deleted entry holds its place until it is published
    int32_t deleteOnClose;   // removed when its last handle closes
};

// One handle.
struct BundleFileRecord {
    BundleOpenFile* file;
    uint32_t position;
    int32_t mode;
    int32_t changedFile;     // this handle changed the file: closing it publishes the changes
};

// 1 opened (or already open); 0 the host file cannot be opened for reading and writing;
// -1 the signature does not match; -2 the version or the layout is not recognised.
// capacity is the number of directory entries looked at and the number of handles. Opening
// repairs what a killed write left behind (see RepairLeftovers in bundle_store.cpp) unless
// ctx->bundle.noRepair is set or another handle holds the bundle.
int OpenBundle(AppContext* ctx, const char* path, int capacity);
// Closes every open file, frees the caches and closes the host file. Returns 1.
int CloseBundle(AppContext* ctx);
// Publishes the changes of every open file (as closing it would) and writes everything buffered.
// Returns 0 when a change could not be published (no room for its copies); it stays pending.
int SyncBundle(AppContext* ctx);

int OpenBundleFile(AppContext* ctx, const char* name, int mode, uint32_t revision = 0);
// Publishes the file's changes when they are not yet on disk (see BundleOpenFile). Returns 1; 0
// when the changes could not be published (the bundle keeps the file's previous version).
int CloseBundleFile(AppContext* ctx, int handle);
// Closes the handles as CloseBundleFile does, publishing the files' changes together: their data
// reaches the disk under one flush and their directory entries switch under another, so saving
// several files costs the flushes of one. Returns 1 when every file was published.
int CloseBundleFiles(AppContext* ctx, const int* handles, int count);
// Replaces the contents of the files (each created when absent) and publishes them together
// (CloseBundleFiles). When one cannot be opened or written, none is changed. Returns 1 when all
// were published.
struct BundleFileContent {
    const char* name;
    const void* data;
    int length;
};
int WriteBundleFiles(AppContext* ctx, const BundleFileContent* files, int count);
// Closes a handle and drops the file's unpublished changes: the file keeps its version on disk
// (a new file that was never published disappears).
int AbandonBundleFile(AppContext* ctx, int handle);
int ReadBundleFile(AppContext* ctx, int handle, void* buffer, int length);
// data may be null: length zero bytes are written.
int WriteBundleFile(AppContext* ctx, int handle, const void* data, int length);
// whence 0 from the start, 1 from the position, 2 from the end. Moving past the end fills the
// gap with zero bytes. A position before the start becomes 0.
int SeekBundleFile(AppContext* ctx, int handle, int32_t offset, int whence);
int32_t TellBundleFile(AppContext* ctx, int handle);   // -1 for an invalid handle
int32_t BundleFileSize(AppContext* ctx, int handle);   // -1 for an invalid handle
int BundleFileAtEnd(AppContext* ctx, int handle);      // 1 when position >= size (and for an invalid handle)
int32_t TruncateBundleFile(AppContext* ctx, int handle, int32_t newSize);
uint32_t SetBundleFileRevision(AppContext* ctx, int handle, uint32_t value);
uint32_t BundleFileRevision(AppContext* ctx, const char* name);
int DeleteBundleFile(AppContext* ctx, const char* name);
int CopyBundleFile(AppContext* ctx, const char* source, const char* target, void* buffer, int bufferLength);
int FindFirstBundleFile(AppContext* ctx, const char* pattern, char* buffer, int length);
int FindNextBundleFile(AppContext* ctx, char* buffer, int length);

// 0 when the name matches the pattern ("?" one character, "*" any run; no regard to case), else 1.
int MatchWildcard(const char* name, const char* pattern);
// 1 when every character is a letter, a digit, or one of  space ! $ ( ) - . _ ~  and the name is not empty.
int IsValidBundleName(const char* name);
// The directory cache's hash of a name (at most maxLength characters).
int32_t BundleNameHash(const char* name, int maxLength);

// Raw directory entry, for tools that inspect a bundle.
struct BundleEntryInfo {
    char name[kBundleMaxNameLength + 1];
    uint32_t size;
    int32_t firstBlock;   // -1 for none
    uint32_t revision;
};
// Reads entry index (0 is the header). 1 a live entry, -1 a deleted entry, 0 the end of the
// directory or an index beyond the capacity.
int ReadBundleEntry(AppContext* ctx, int index, BundleEntryInfo* entry);
// Ends an operation on a contradiction found in the bundle: FatalError, or the fault handler.
void BundleFault(AppContext* ctx, const char* message);
