// The XML reader: documents mapped to their (path, data) node lists, limits, and the cursor of
// xmlfetch.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "script/xml_reader.h"

namespace {

// Nodes as "path" (no data) or "path=data".
std::vector<std::string> NodesOf(const std::string& document)
{
    XmlParser parser;
    XmlParseText(&parser, document.data(), document.size());
    std::vector<std::string> nodes;
    for (int k = 0; k < parser.count; k++) {
        int length = 0;
        std::string line(XmlNodePath(&parser, k, &length));
        EXPECT_EQ((int)line.size(), length);
        const char* data = XmlNodeData(&parser, k, &length);
        if (data) line += "=" + std::string(data, (size_t)length);
        nodes.push_back(line);
    }
    XmlClear(&parser);
    return nodes;
}

struct DocumentCase {
    const char* id;
    std::string document;
    std::vector<std::string> nodes;
};

TEST(XmlReader, DocumentsGiveTheirNodes)
{
    const DocumentCase cases[] = {
        {"xml-1.1", R"(<a><b x="1">t</b></a>)", {R"(\a)", R"(\a\b\)", R"(\a\b\x=1)", R"(\a\b=t)"}},
        {"xml-1.2", R"(<?xml version="1.0"?><r>v</r>)", {R"(\r=v)"}},
        {"xml-1.3", "<r/>", {}},  // no space before "/>": no node at all
        {"xml-1.4", "<r />", {R"(\r\)"}},
        {"xml-1.5", R"(<r a="1" b="two words"/>)", {R"(\r\)", R"(\r\a=1)", R"(\r\b=two words)"}},
        {"xml-1.6", "<r>lead<a>1</a>mid<b>2</b>tail</r>", {R"(\r)", R"(\r\a=1)", R"(\r\b=2)"}},
        {"xml-1.7", "<r> a &amp; b </r>", {R"(\r= a &amp; b )"}},  // entities and blanks kept
        {"xml-1.8", "<r></r>", {R"(\r=)"}},
        {"xml-1.9", "<a>x</b><c>y</c>", {R"(\a=x)", R"(\c=y)"}},  // closing names are not compared
        {"xml-1.10", "<r\n  a=\"1\"\n\tb=\"\">t</r>", {R"(\r\)", R"(\r\a=1)", R"(\r\b=)", R"(\r=t)"}},
        {"xml-1.11", "</x><r>a>b</r>", {R"(\r=a>b)"}},
        {"xml-1.12", "<a><b><c>1</c></b><d>2</d></a><e>3</e>",
         {R"(\a)", R"(\a\b)", R"(\a\b\c=1)", R"(\a\d=2)", R"(\e=3)"}},
        {"xml-1.13", R"(<a x="&lt;"><b/><c y="2"/></a>)", {R"(\a\)", R"(\a\x=&lt;)", R"(\a)", R"(\a\c\)", R"(\a\c\y=2)"}},
        {"xml-1.14", "", {}},
        {"xml-1.15", "just text", {}},
        // Sections: a comment runs to "-->", CDATA to "]]>", any other "<!" to its ">".
        {"xml-2.1", R"(<!DOCTYPE note SYSTEM "note.dtd"><note>hi</note>)", {R"(\note=hi)"}},
        {"xml-2.2", "<r><!-- a > b --><a>1</a></r>", {R"(\r)", R"(\r\a=1)"}},
        {"xml-2.3", "<!-- x -> y --><r>1</r>", {R"(\r=1)"}},
        {"xml-2.4", "<r><![CDATA[<a>not</a>]]><b>2</b></r>", {R"(\r)", R"(\r\b=2)"}},
        {"xml-2.5", "<!DOCTYPE r [<!ENTITY e \"x\">]><r>1</r>", {R"(\r=1)"}},
        {"xml-2.6", "<?pi a > b ?><r>1</r><!-- open", {R"(\r=1)"}},
        // Malformed documents end the list early; the nodes made until then remain.
        {"xml-3.1", "<r a=1>t</r>", {R"(\r\)"}},
        {"xml-3.2", "<r a=\"1>t</r>", {R"(\r\)"}},
        {"xml-3.3", "<r a='1'>t</r>", {R"(\r\)"}},
        {"xml-3.4", "<r>unterminated", {}},
        {"xml-3.5", "<a><b>1</b>", {R"(\a)", R"(\a\b=1)"}},
        {"xml-3.6", "<a><b>1</b><c", {R"(\a)", R"(\a\b=1)"}},
        {"xml-3.7", "<a/x>1</a>", {}},
        {"xml-3.8", std::string("<a>1\0</a>", 9), {}},  // a NUL ends the text
        {"xml-3.9", "<r a>t</r>", {R"(\r\)"}},
    };
    for (const DocumentCase& c : cases) EXPECT_EQ(NodesOf(c.document), c.nodes) << c.id;
}

TEST(XmlReader, NestingStopsBeyond255)
{
    auto nested = [](int depth) {
        std::string doc;
        for (int k = 0; k < depth; k++) doc += "<e><x>1</x>";
        for (int k = 0; k < depth; k++) doc += "</e>";
        return doc;
    };
    std::vector<std::string> ok = NodesOf(nested(kXmlDepthLimit - 1));  // the deepest <x> is at 255
    EXPECT_EQ(ok.size(), 2u * (kXmlDepthLimit - 1));
    std::vector<std::string> cut = NodesOf(nested(kXmlDepthLimit));
    EXPECT_EQ(cut.size(), 2u * kXmlDepthLimit - 1);  // the last <e> opens, its <x> would be at 256
    EXPECT_EQ(cut.back().size(), 2u * kXmlDepthLimit);
}

TEST(XmlReader, PathsAreCutAtTheLimit)
{
    std::string name(3000, 'n');
    std::vector<std::string> nodes = NodesOf("<" + name + " a=\"v\"><" + name + ">d</" + name + "></" + name + ">");
    ASSERT_EQ(nodes.size(), 4u);
    EXPECT_EQ(nodes[0].size(), (size_t)kXmlPathLimit);
    EXPECT_EQ(nodes[1], nodes[0].substr(0, kXmlPathLimit) + "=v");
    EXPECT_EQ(nodes[3], nodes[2].substr(0, kXmlPathLimit) + "=d");
    EXPECT_EQ(nodes[2].size(), (size_t)kXmlPathLimit);
}

// A walk: each step is a fetch (or gotofirst when path is null) and what it gives.
struct FetchStep {
    const char* id;
    const char* path;  // null: xmlgotofirst
    int exact;
    int result;
    const char* current;  // path and data of the current node afterwards
    int cursor;
};

void Walk(const std::string& document, const std::vector<FetchStep>& steps)
{
    XmlParser parser;
    XmlParseText(&parser, document.data(), document.size());
    for (const FetchStep& s : steps) {
        int result = s.path ? XmlFetch(&parser, s.path, s.exact) : XmlGotoFirst(&parser);
        EXPECT_EQ(result, s.result) << s.id;
        int length = 0;
        std::string current = XmlNodePath(&parser, parser.current, &length);
        if (const char* data = XmlNodeData(&parser, parser.current, &length)) current += "=" + std::string(data);
        EXPECT_EQ(current, s.current) << s.id;
        EXPECT_EQ(parser.cursor, s.cursor) << s.id;
    }
    XmlClear(&parser);
}

TEST(XmlReader, FetchByPath)
{
    Walk(R"(<a><b x="1">t</b><b>u</b></a>)",
         {
             {"f-1.1", nullptr, 0, 1, "", 0},
             {"f-1.2", R"(\a\b)", 0, 1, R"(\a\b\)", 2},  // a prefix also meets the attribute marker
             {"f-1.3", R"(\A\B)", 1, 1, R"(\a\b=t)", 4},
             {"f-1.4", R"(\a\b)", 1, 1, R"(\a\b=u)", 5},
             {"f-1.5", R"(\a\b)", 1, 0, R"(\a\b=u)", 4},  // no match: the cursor rests on the last node
             {"f-1.6", R"(\a\b)", 1, 1, R"(\a\b=u)", 5},
             {"f-1.7", R"(\a\b\X)", 0, 0, R"(\a\b=u)", 4},
             {"f-1.8", nullptr, 0, 1, R"(\a\b=u)", 0},
             {"f-1.9", R"(\a\b\x)", 1, 1, R"(\a\b\x=1)", 3},
         });
}

TEST(XmlReader, EmptyPathWalksEveryNodeOnce)
{
    Walk(R"(<a><b x="1">t</b></a>)",
         {
             {"w-1.1", nullptr, 0, 1, "", 0},
             {"w-1.2", "", 0, 1, R"(\a)", 1},
             {"w-1.3", "", 0, 1, R"(\a\b\)", 2},
             {"w-1.4", "", 0, 1, R"(\a\b\x=1)", 3},
             {"w-1.5", "", 0, 1, R"(\a\b=t)", 4},
             {"w-1.6", "", 0, 0, R"(\a\b=t)", 4},  // the end: no node, and no endless loop
             {"w-1.7", "", 0, 0, R"(\a\b=t)", 4},
         });
    Walk("<r/>", {
                     {"w-2.1", nullptr, 0, 0, "", 0},
                     {"w-2.2", "", 0, 0, "", 0},
                     {"w-2.3", R"(\r)", 0, 0, "", 0},
                 });
}

TEST(XmlReader, ParsingAgainReplacesTheNodes)
{
    XmlParser parser;
    parser.inUse = 1;
    const char first[] = "<a>1</a><b>2</b>";
    const char second[] = "<c>3</c>";
    EXPECT_EQ(XmlParseText(&parser, first, sizeof first - 1), 2);
    XmlFetch(&parser, "\\b", 1);
    EXPECT_EQ(XmlParseText(&parser, second, sizeof second - 1), 1);
    EXPECT_EQ(parser.inUse, 1);
    EXPECT_EQ(parser.current, -1);
    EXPECT_EQ(parser.cursor, 0);
    XmlClear(&parser);
    EXPECT_EQ(parser.inUse, 0);
    EXPECT_EQ(parser.count, 0);
}

}  // namespace
