// XML builtins over the five parsers: xmlparse, xmlparsefile, xmlgotofirst, xmlfetch, xpath$,
// xvalue$, xmlclose.
#include <cstring>
#include <string>

#include "base/app_context.h"
#include "script/builtins.h"
#include "script/expression.h"
#include "script/file_slots.h"
#include "script/keyword_table.h"
#include "script/script_errors.h"
#include "script/variables.h"
#include "script/xml_reader.h"

namespace {

// The parser numbered p, or null after error 80.
XmlParser* ParserOf(AppContext* ctx, int32_t p)
{
    if (p < 0 || p >= kXmlParserCount) {
        RaiseScriptError(ctx, kErrInvalidHandle);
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
        parser.inUse = 1;
        XmlParseText(&parser, text, length);
        return p;
    }
    RaiseScriptError(ctx, kErrTooManyParsers);
    return -1;
}

int32_t BuiltinXmlparse(AppContext* ctx, const ScriptBuiltinRow& row)
{
    ScriptValue text;
    text.type = ValueString;
    if (GetLBasicParams(ctx, row.signature, &text) < 0) return -1;
    int32_t p = ParseIntoFreeParser(ctx, text.text, strlen(text.text));
    FreeTemporary(&text);
    return p;
}

int32_t BuiltinXmlparsefile(AppContext* ctx, const ScriptBuiltinRow& row)
{
    ScriptValue name;
    name.type = ValueString;
    int32_t where = 0;
    if (GetLBasicParams(ctx, row.signature, &name, &where) < 0) return -1;
    std::string content;
    int read = ReadWholeFile(ctx, name.text, where == 1 ? 1 : 0, &content);
    FreeTemporary(&name);
    if (!read) return -1;
    return ParseIntoFreeParser(ctx, content.data(), content.size());
}

int32_t BuiltinXmlgotofirst(AppContext* ctx, const ScriptBuiltinRow& row)
{
    int32_t p = 0;
    if (GetLBasicParams(ctx, row.signature, &p) < 0) return 0;
    XmlParser* parser = ParserOf(ctx, p);
    return parser ? XmlGotoFirst(parser) : 0;
}

int32_t BuiltinXmlfetch(AppContext* ctx, const ScriptBuiltinRow& row)
{
    int32_t p = 0, exact = 0;
    ScriptValue path;
    path.type = ValueString;
    if (GetLBasicParams(ctx, row.signature, &p, &path, &exact) < 0) return 0;
    XmlParser* parser = ParserOf(ctx, p);
    int found = parser ? XmlFetch(parser, path.text, exact == 1) : 0;
    FreeTemporary(&path);
    return found;
}

void BuiltinXpath(AppContext* ctx, const ScriptBuiltinRow& row, ScriptValue* result)
{
    int32_t p = 0;
    if (GetLBasicParams(ctx, row.signature, &p) < 0) return;
    XmlParser* parser = ParserOf(ctx, p);
    if (!parser) return;
    int length = 0;
    const char* path = XmlNodePath(parser, parser->current, &length);
    if (length > result->capacity - 1) length = result->capacity - 1;
    memcpy(result->text, path, (size_t)length);
    result->text[length] = 0;
}

void BuiltinXvalue(AppContext* ctx, const ScriptBuiltinRow& row, ScriptValue* result)
{
    int32_t p = 0;
    if (GetLBasicParams(ctx, row.signature, &p) < 0) return;
    XmlParser* parser = ParserOf(ctx, p);
    if (!parser) return;
    int length = 0;
    const char* data = XmlNodeData(parser, parser->current, &length);
    AssignString(ctx, result, data ? data : "", length);
}

int32_t BuiltinXmlclose(AppContext* ctx, const ScriptBuiltinRow& row)
{
    int32_t p = 0;
    if (GetLBasicParams(ctx, row.signature, &p) < 0) return 0;
    XmlParser* parser = ParserOf(ctx, p);
    if (!parser) return 0;
    int hadNodes = parser->count > 0 ? 1 : 0;
    XmlClear(parser);
    return hadNodes;
}

const ScriptBuiltinRow kRows[] = {
    {KwXmlParse, "s", BuiltinXmlparse},          {KwXmlParseFile, "si", BuiltinXmlparsefile},
    {KwXmlGotoFirst, "i", BuiltinXmlgotofirst},  {KwXmlFetch, "i si", BuiltinXmlfetch},
    {KwXPath, "i", BuiltinXpath},                {KwXValue, "i", BuiltinXvalue},
    {KwXmlClose, "i", BuiltinXmlclose},
};

}  // namespace

const ScriptBuiltinFamily XmlBuiltins = {"XML", kRows};
