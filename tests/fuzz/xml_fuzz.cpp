// Parses arbitrary bytes as an XML document, walks every node and fetches by the first node's
// path. Nothing may crash or read past the text; every node must keep the list's promises: a
// path that starts with a backslash and stays within the limit, data inside the text.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "script/xml_reader.h"

static void Check(bool ok)
{
    if (!ok) abort();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // An exactly sized copy, so that a read past the text is caught by the address checker.
    std::vector<char> text(data, data + size);
    XmlParser parser;
    parser.inUse = 1;
    int count = XmlParseText(&parser, text.data(), text.size());
    Check(count == parser.count);
    for (int k = 0; k < parser.count; k++) {
        int length = 0;
        const char* path = XmlNodePath(&parser, k, &length);
        Check(length >= 1 && length <= kXmlPathLimit && path[0] == '\\' && (int)strlen(path) == length);
        const char* value = XmlNodeData(&parser, k, &length);
        Check(!value || (int)strlen(value) == length);
        Check(!value || length <= (int)size);
    }
    XmlGotoFirst(&parser);
    int walked = 0;
    while (XmlFetch(&parser, "", 0)) walked++;
    Check(walked == parser.count);
    if (parser.count > 0) {
        int length = 0;
        std::vector<char> first(XmlNodePath(&parser, 0, &length), XmlNodePath(&parser, 0, &length) + length + 1);
        XmlGotoFirst(&parser);
        Check(XmlFetch(&parser, first.data(), 1) == 1 && parser.current == 0);
        while (XmlFetch(&parser, first.data(), 0)) Check(parser.cursor <= parser.count);
        Check(parser.cursor == parser.count - 1);
    }
    XmlClear(&parser);
    return 0;
}
