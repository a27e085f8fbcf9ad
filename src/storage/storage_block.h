// StorageBlock: state of the bundle store (the open bundle, its directory cache, open files), the
// table of open host files and the host directory listing.
#pragma once
#include <dirent.h>

#include <cstdint>
#include <cstdio>

struct AppContext;
struct BundleFileRecord;  // bundle_store.h

constexpr int kHostFileSlots = 64;  // host files open at once; handles are 1..kHostFileSlots

struct StorageBlock {
    BundleFileRecord** openFiles = nullptr;  // handleCapacity slots; a null slot is free; index = handle
    int32_t directoryCapacity = 0;           // directory entries looked at, the header entry included
    int32_t handleCapacity = 0;              // slots of openFiles
    int32_t chainTableOffset = 0;            // byte offset of the chain table in the host file
    int32_t reservedBlocks = 0;              // first block that may be given to a file
    int32_t nameLength = 54;                 // L: bytes of the name field of a directory entry
    int32_t stamp = 0;                       // header bytes 16..19, kept and not interpreted
    int32_t lastTransferCount = 0;           // bytes moved by the last host read or write
    int32_t bundleFile = -1;                 // descriptor of the open bundle; -1 while none is open
    int32_t listingCursor = 0;               // next directory index for FindNextBundleFile
    char* listingPattern = nullptr;          // pattern of the running listing (at most 99 characters)
    int32_t* nameHashCache = nullptr;        // per entry: 0 end, -1 deleted, else the name's hash
    uint8_t* scratchBlock = nullptr;         // one block: zero filling and block padding

    // The chain table, read once when the bundle opens and written through on every change.
    int16_t* chainTable = nullptr;
    int32_t chainCapacity = 0;               // blocks the chain table can describe
    int32_t freeBlockHint = 0;               // no free block lies in [reservedBlocks, freeBlockHint)
    int64_t hostFileLength = 0;              // length of the bundle's host file (buffered bytes included)

    // Buffering of the host file: data writes collect in a write-behind buffer and changed chain
    // words are written together before the next directory read or publication; small data reads
    // are served from a read-ahead buffer. Directory entries are written only when a file's
    // changes are published.
    uint8_t* writeBuffer = nullptr;
    int64_t writeStart = 0;
    int32_t writeLength = 0;
    uint8_t* readBuffer = nullptr;
    int64_t readStart = 0;
    int32_t readLength = 0;
    int32_t chainDirtyLow = 0;               // chain words [low, high) differ from the disk
    int32_t chainDirtyHigh = 0;
    // Leftovers of an interrupted write are repaired when the bundle opens (the length cut back to
    // whole blocks, chains cut to their sizes, blocks that belong to no file freed). The check
    // opens without repairing; a bundle another handle holds locked is not repaired either.
    int32_t noRepair = 0;
    int32_t repairs = 0;                     // things the last open repaired
    int32_t barriers = 0;                    // flushes to the disk (fdatasync) so far

    // Counters of host access, read by tests and benchmarks.
    int64_t hostReads = 0;                   // host reads of any kind
    int64_t directoryReads = 0;              // host reads that fetched directory entries
    int64_t hostWrites = 0;                  // host writes of any kind

    // Crash tests: the process kills itself (SIGKILL) at host write number stopAtWrite, before
    // writing anything or, with stopHalfway, after that write's bytes up to its first page boundary
    // of the host file (a kill inside a write leaves whole pages of it written).
    int64_t stopAtWrite = 0;
    int32_t stopHalfway = 0;

    // Integrity faults normally end the process through FatalError. Tools and the fuzz target set
    // a handler instead; it is called with the message and the failing operation returns failure.
    void (*faultHandler)(AppContext* ctx, const char* message) = nullptr;
    const char* lastFault = nullptr;         // message of the last fault passed to the handler

    // Host paths are the script's own (absolute or relative to the current folder). A harness that
    // runs untrusted scripts (the script fuzz target) sets a check; a path it refuses (result 0) is
    // not opened, deleted or listed.
    int (*hostPathCheck)(AppContext* ctx, const char* path) = nullptr;
    FILE* hostFiles[kHostFileSlots] = {};    // open host files; handle h is slot h - 1
    int8_t hostFileLastOp[kHostFileSlots] = {};  // 1 read, 2 write: a switch needs a seek in between

    // The host directory listing (one at a time): the open directory, the directory part of the
    // pattern (ending with "/") and its name part.
    DIR* listingDir = nullptr;
    char listingFolder[512] = {};
    char listingNames[512] = {};
};
