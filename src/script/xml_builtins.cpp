// XML builtins: the five parsers, their node lists and the cursor.
#include "script/builtins.h"
#include "script/keyword_table.h"

// Rows are added here as the builtins are written; each leaves the list below.
static const uint16_t kToCome[] = {
    KwXmlClose, KwXmlFetch, KwXmlGotoFirst, KwXmlParse, KwXmlParseFile, KwXPath, KwXValue,
};

const ScriptBuiltinFamily XmlBuiltins = {"XML", {}, kToCome};
