// XML builtins over the five parsers: xmlparse, xmlparsefile, xmlgotofirst, xmlfetch, xpath$,
// xvalue$, xmlclose.
#include <cstring>
#include <string>

#include "base/app_context.h"
#include "script/builtins.h"
#include "script/builtins_files.h"
#include "script/expression.h"
#include "script/file_slots.h"
#include "script/script_errors.h"
#include "script/variables.h"
#include "script/xml_reader.h"

namespace {

// The parser numbered p, or null after error 80.
XmlParser* ParserOf(AppContext* ctx, int32_t p)
{
    // Only the range is tested, not whether the parser is taken. The pointer given back leads into
    // the context's own array, so callers must not free it.
    if (p < 0 || p >= kXmlParserCount) {
        RaiseScriptError(ctx, 80);
        return nullptr;
    }
    return &ctx->script.files.parsers[p];
}

// Parses into the first free parser, which stays taken until xmlclose. -1 after error 77.
int32_t ParseIntoFreeParser(AppContext* ctx, const char* text, size_t length)
{
    for (int32_t p = 0; p < kXmlParserCount; p++) {
        XmlParser& parser = ctx->script.files.parsers[p];
        if (parser.inUse) continue;
        // The parser is claimed before its text is parsed, and p is handed out without regard to
        // what XmlParseText returns, so the script has to close it in any case.
        parser.inUse = 1;
        XmlParseText(&parser, text, length);
        return p;
    }
    RaiseScriptError(ctx, 77);
    return -1;
}

int32_t BuiltinXmlparse(AppContext* ctx, int)
{
    ScriptValue text;
    text.type = ValueString;
    if (GetLBasicParams(ctx, "s", &text) < 0) return -1;
    // The temporary is released after the parse, because it may own the characters being read.
    int32_t p = ParseIntoFreeParser(ctx, text.text, strlen(text.text));
    FreeTemporary(&text);
    return p;
}

int32_t BuiltinXmlparsefile(AppContext* ctx, int)
{
    ScriptValue name;
    name.type = ValueString;
    int32_t where = 0;
    if (GetLBasicParams(ctx, "si", &name, &where) < 0) return -1;
    std::string content;
    // A value of where other than 1 counts as 0.
    int read = ReadWholeFile(ctx, name.text, where == 1 ? 1 : 0, &content);
    FreeTemporary(&name);
    if (!read) return -1;
    // content ends with this function, so nothing the parser keeps may point into it.
    return ParseIntoFreeParser(ctx, content.data(), content.size());
}

int32_t BuiltinXmlgotofirst(AppContext* ctx, int)
{
    int32_t p = 0;
    if (GetLBasicParams(ctx, "i", &p) < 0) return 0;
    XmlParser* parser = ParserOf(ctx, p);
    return parser ? XmlGotoFirst(parser) : 0;
}

int32_t BuiltinXmlfetch(AppContext* ctx, int)
{
    int32_t p = 0, exact = 0;
    ScriptValue path;
    path.type = ValueString;
    if (GetLBasicParams(ctx, "i si", &p, &path, &exact) < 0) return 0;
    XmlParser* parser = ParserOf(ctx, p);
    // Only the number 1 asks for an exact match; 2 counts as not exact.
    int found = parser ? XmlFetch(parser, path.text, exact == 1) : 0;
    // Reached for a bad parser number too, so path is released either way.
    FreeTemporary(&path);
    return found;
}

void BuiltinXpath(AppContext* ctx, int, ScriptValue* result)
{
    int32_t p = 0;
    if (GetLBasicParams(ctx, "i", &p) < 0) return;
    XmlParser* parser = ParserOf(ctx, p);
    if (!parser) return;
    int length = 0;
    const char* path = XmlNodePath(parser, parser->current, &length);
    // A long path is cut to leave room for the NUL: with a capacity of 256, a path of 300 bytes
    // gives 255 bytes and the NUL at index 255.
    if (length > result->capacity - 1) length = result->capacity - 1;
    memcpy(result->text, path, (size_t)length);
    result->text[length] = 0;
}

void BuiltinXvalue(AppContext* ctx, int, ScriptValue* result)
{
    int32_t p = 0;
    if (GetLBasicParams(ctx, "i", &p) < 0) return;
    XmlParser* parser = ParserOf(ctx, p);
    if (!parser) return;
    int length = 0;
    const char* data = XmlNodeData(parser, parser->current, &length);
    // Null data becomes the empty string. The full length is handed on here, where xpath$ cuts to
    // the buffer it was given.
    AssignString(ctx, result, data ? data : "", length);
}

int32_t BuiltinXmlclose(AppContext* ctx, int)
{
    int32_t p = 0;
    if (GetLBasicParams(ctx, "i", &p) < 0) return 0;
    XmlParser* parser = ParserOf(ctx, p);
    if (!parser) return 0;
    // Read before XmlClear, which empties the parser.
    int hadNodes = parser->count > 0 ? 1 : 0;
    XmlClear(parser);
    return hadNodes;
}

// The columns are the id and the integer, floating and string handlers; xpath$ and xvalue$ fill
// the string slot.
const ScriptBuiltinDef kDefs[] = {
    {175, BuiltinXmlparse, nullptr, nullptr},      {176, BuiltinXmlparsefile, nullptr, nullptr},
    {178, BuiltinXmlgotofirst, nullptr, nullptr},  {179, BuiltinXmlfetch, nullptr, nullptr},
    {180, nullptr, nullptr, BuiltinXpath},         {181, nullptr, nullptr, BuiltinXvalue},
    {177, BuiltinXmlclose, nullptr, nullptr},
};

}  // namespace

const ScriptBuiltinTable XmlBuiltins = {kDefs, (int)(sizeof kDefs / sizeof kDefs[0])};
