// State of the file, encoding and XML builtins, kept in ScriptBlock::files: the ten file slots
// with their read-ahead, and the five XML parsers with their node lists.
#pragma once
#include <cstdint>

constexpr int kFileSlotCount = 10;
constexpr int kFileReadAhead = 8192;
constexpr int kXmlParserCount = 5;

// One script file slot. A slot is open while handle >= 0; bundle handles come from the bundle
// store, host handles from the host file table.
struct FileSlot {
    int32_t handle = -1;
    int32_t host = 0;         // 1 a host file, 0 a bundle file
    int32_t writes = 0;       // opened for writing (modes 2 and 3)
    int32_t atEnd = 1;        // the end-of-file flag of feof
    char name[64] = {};       // bundle file name, for the one-writer rule
    uint64_t device = 0;      // host file identity, to find a copy's target among the slots
    uint64_t inode = 0;
    // Read-ahead: bytes [readPos, readLength) of readBuffer come next; the underlying file
    // position lies readLength - readPos bytes further on.
    uint8_t* readBuffer = nullptr;
    int32_t readPos = 0;
    int32_t readLength = 0;
};

// One node of a parsed document: offsets into the parser's text arena (each text ends in a NUL).
struct XmlNode {
    int32_t path;
    int32_t pathLength;
    int32_t data;             // -1: the node has no data
    int32_t dataLength;
};

struct XmlParser {
    int32_t inUse = 0;        // taken from xmlparse until xmlclose, even without nodes
    XmlNode* nodes = nullptr;
    int32_t count = 0;
    int32_t capacity = 0;
    char* arena = nullptr;    // paths and data texts
    int64_t arenaLength = 0;
    int64_t arenaCapacity = 0;
    int32_t cursor = 0;       // next node xmlfetch looks at
    int32_t current = -1;     // node of xpath$ / xvalue$; -1 none
};

struct FilesState {
    FileSlot slots[kFileSlotCount];
    XmlParser parsers[kXmlParserCount];
};
