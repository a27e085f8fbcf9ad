// Database and transfer builtins: statements and record sets, uploads and downloads of files and
// tables, blobs.
#include "data/data_builtins.h"

#include "script/keyword_table.h"

// Rows are added here as the builtins are written; each leaves the list below.
static const uint16_t kToCome[] = {
    KwDbExec, KwDbRowsMod, KwDbRsClose, KwDbRsFetch, KwDbRsFldCount, KwDbRsFldName, KwDbRsFldType,
    KwDbRsFldVal, KwDbRsIsEof, KwDbRsMoveNext, KwDbSetOption,
    KwLoadBlobFile, KwSaveBlobFile,
};

const ScriptBuiltinFamily DatabaseBuiltins = {"database and transfer", {}, kToCome};
