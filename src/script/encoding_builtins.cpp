// Encoding builtins: UTF-8 and UTF-16 arrays, the byte scramble.
#include "script/builtins.h"
#include "script/keyword_table.h"

// Rows are added here as the builtins are written; each leaves the list below.
static const uint16_t kToCome[] = {
    KwDecrypt, KwEncrypt, KwSetEncKey, KwToUnicode, KwToUtf8,
};

const ScriptBuiltinFamily EncodingBuiltins = {"encodings", {}, kToCome};
