// File builtins: the ten file slots over bundle and host files, listing, copying and deleting.
#include "script/builtins.h"
#include "script/keyword_table.h"

// Rows are added here as the builtins are written; each leaves the list below.
static const uint16_t kToCome[] = {
    KwFAttr, KwFClose, KwFCopy, KwFDelete, KwFEof, KwFList, KwFOpen, KwFRead, KwFReadBin, KwFReadLn,
    KwFSeek, KwFSize, KwFTell, KwFWrite, KwFWriteBin,
};

const ScriptBuiltinFamily FileBuiltins = {"files", {}, kToCome};
