// XML reader: one pass over the text with an explicit stack of path lengths, nodes appended to a
// flat list whose texts live in one arena.
#include "script/xml_reader.h"

#include <strings.h>

#include <cstdlib>
#include <cstring>

namespace {

// State of one pass. XmlParseText zeroes it and moves "at" from one '<' to the next. ReadElement
// extends "path" for the element it reads; closing tags shorten it again through "pathLengths".
// AddNode writes the results to "parser". "path" carries no terminator, so only "pathLength" tells
// where it ends. "outOfMemory" separates failed allocation from malformed text, since both end the
// pass through the same false return.
struct Scan {
    const char* text;
    size_t length;
    size_t at;
    XmlParser* parser;
    char path[kXmlPathLimit + 1];
    int pathLength;
    int pathLengths[kXmlDepthLimit + 2];  // path length of each open element; [0] the document
    int depth;                            // open elements whose children are being read
    bool outOfMemory;
};

// Makes room for extra arena bytes and one more node. AddNode calls it before writing anything, so
// a failure leaves the list as it was.
bool Reserve(XmlParser* p, int64_t extra)
{
    if (p->arenaLength + extra > p->arenaCapacity) {
        int64_t capacity = p->arenaCapacity ? p->arenaCapacity : 4096;
        while (capacity < p->arenaLength + extra) capacity *= 2;
        // Nodes keep 32-bit offsets into the arena. Doubling from 4096 therefore stops at
        // 1073741824 bytes, as the next step would pass INT32_MAX.
        if (capacity > INT32_MAX) return false;
        // The result goes into a separate pointer first: when realloc fails, the old block still
        // belongs to the parser and its nodes stay readable.
        char* grown = (char*)realloc(p->arena, (size_t)capacity);
        if (!grown) return false;
        p->arena = grown;
        p->arenaCapacity = capacity;
    }
    if (p->count == p->capacity) {
        int capacity = p->capacity ? p->capacity * 2 : 64;
        XmlNode* grown = (XmlNode*)realloc(p->nodes, (size_t)capacity * sizeof(XmlNode));
        if (!grown) return false;
        p->nodes = grown;
        p->capacity = capacity;
    }
    return true;
}

// Appends text and a terminating zero without checking room, so Reserve must come first. It
// returns an offset because a later realloc may move the arena.
int32_t Store(XmlParser* p, const char* text, size_t length)
{
    int32_t at = (int32_t)p->arenaLength;
    memcpy(p->arena + at, text, length);
    p->arena[at + (int64_t)length] = 0;
    p->arenaLength += (int64_t)length + 1;
    return at;
}

// Adds a node with the current path plus suffix (cut to the path limit) and optional data.
bool AddNode(Scan& s, const char* suffix, size_t suffixLength, const char* data, size_t dataLength)
{
    size_t room = (size_t)(kXmlPathLimit - s.pathLength);
    if (suffixLength > room) suffixLength = room;
    XmlParser* p = s.parser;
    // The 2 covers both terminators. Path "\a\b" with suffix "\x" and data "1" takes 4 + 2 + 1 + 2
    // = 9 bytes.
    if (!Reserve(p, (int64_t)s.pathLength + (int64_t)suffixLength + (int64_t)(data ? dataLength : 0) + 2)) {
        s.outOfMemory = true;
        return false;
    }
    XmlNode& node = p->nodes[p->count++];
    node.path = (int32_t)p->arenaLength;
    node.pathLength = s.pathLength + (int)suffixLength;
    // The current path goes in without a terminator, so the suffix stored directly behind it
    // completes one string that starts at node.path.
    memcpy(p->arena + p->arenaLength, s.path, (size_t)s.pathLength);
    p->arenaLength += s.pathLength;
    Store(p, suffix, suffixLength);
    // Offset -1 means no data. Empty text between a start and an end tag has a valid offset and
    // length 0 instead.
    node.data = data ? Store(p, data, dataLength) : -1;
    node.dataLength = data ? (int32_t)dataLength : 0;
    return true;
}

// Appends "\" and name to the current path, cut at the limit.
void PushName(Scan& s, const char* name, size_t length)
{
    // A path already at the limit gets neither backslash nor name. The caller remembers the old
    // length and restores it to drop the name again.
    if (s.pathLength < kXmlPathLimit) s.path[s.pathLength++] = '\\';
    size_t room = (size_t)(kXmlPathLimit - s.pathLength);
    if (length > room) length = room;
    memcpy(s.path + s.pathLength, name, length);
    s.pathLength += (int)length;
}

bool StartsWith(const Scan& s, size_t at, const char* word)
{
    // The length test comes first so that memcmp stays inside the text, which need not end with a
    // zero.
    size_t n = strlen(word);
    return at + n <= s.length && memcmp(s.text + at, word, n) == 0;
}

// Position after the first occurrence of end at or after from, or s.length when there is none.
size_t After(const Scan& s, size_t from, const char* end)
{
    size_t n = strlen(end);
    for (size_t k = from; k + n <= s.length; k++) {
        const void* hit = memchr(s.text + k, end[0], s.length - k);
        if (!hit) break;
        // Jumps to the next candidate for the first character of end; when the full comparison
        // fails there, the loop goes on one character later.
        k = (size_t)((const char*)hit - s.text);
        if (k + n <= s.length && memcmp(s.text + k, end, n) == 0) return k + n;
    }
    // An unterminated section or tag uses up the rest of the text, which ends the main loop.
    return s.length;
}

size_t NextOpen(const Scan& s, size_t from)
{
    // Without this test the unsigned subtraction below would wrap around.
    if (from >= s.length) return s.length;
    const void* hit = memchr(s.text + from, '<', s.length - from);
    return hit ? (size_t)((const char*)hit - s.text) : s.length;
}

// Passes over a "<?", "<!--", "<![CDATA[" or "<!" section starting at s.at.
void SkipSection(Scan& s)
{
    // The specific openers are tested before the plain "<!" form, which stops at the first '>'.
    // Each search starts behind its opener, so the dashes of "<!-->" do not count as the end of
    // that comment.
    if (StartsWith(s, s.at, "<?"))
        s.at = After(s, s.at + 2, "?>");
    else if (StartsWith(s, s.at, "<!--"))
        s.at = After(s, s.at + 4, "-->");
    else if (StartsWith(s, s.at, "<![CDATA["))
        s.at = After(s, s.at + 9, "]]>");
    else
        s.at = After(s, s.at + 2, ">");
}

// Covers the space and all control characters. The unsigned cast keeps bytes from 0x80 up, as in
// UTF-8 names, from counting as blank.
bool IsBlank(char c) { return (unsigned char)c < '!'; }

// Reads the start tag at s.at and what it opens. Returns false when the parse ends here.
bool ReadElement(Scan& s)
{
    if (s.depth + 1 > kXmlDepthLimit) return false;
    size_t k = s.at + 1;
    size_t nameStart = k;
    while (k < s.length && !IsBlank(s.text[k]) && s.text[k] != '>' && s.text[k] != '/') k++;
    if (k >= s.length) return false;
    // Restored when the element ends within this call. An element with children keeps its longer
    // path until its closing tag is met in XmlParseText.
    int parentLength = s.pathLength;
    PushName(s, s.text + nameStart, k - nameStart);
    // Expects k on the '/' and continues behind the '>'. The depth is untouched because the
    // element was never pushed.
    auto closeEmpty = [&]() {
        s.pathLength = parentLength;
        s.at = k + 2;
        return true;
    };
    if (IsBlank(s.text[k])) {
        // Written as soon as a blank follows the name, even if no attribute comes: "<b />" gives
        // "\b\", while "<b/>" gives no node.
        if (!AddNode(s, "\\", 1, nullptr, 0)) return false;
        for (;;) {
            while (k < s.length && IsBlank(s.text[k])) k++;
            if (k >= s.length) return false;
            if (s.text[k] == '>') break;
            if (s.text[k] == '/' && k + 1 < s.length && s.text[k + 1] == '>') return closeEmpty();
            size_t attrStart = k;
            while (k < s.length && !IsBlank(s.text[k]) && s.text[k] != '=' && s.text[k] != '>') k++;
            // An attribute must be a non-empty name followed directly by '=' and a double quote.
            // Blanks around '=' or single quotes end the parse.
            if (k == attrStart || k + 1 >= s.length || s.text[k] != '=' || s.text[k + 1] != '"') return false;
            size_t valueStart = k + 2;
            // Only the closing quote ends a value, so it may contain '<' and '>'.
            const void* quote = memchr(s.text + valueStart, '"', s.length - valueStart);
            if (!quote) return false;
            size_t valueEnd = (size_t)((const char*)quote - s.text);
            char attr[kXmlPathLimit + 1];
            size_t attrLength = k - attrStart;
            // Leaves one character for the backslash; AddNode then cuts further to what the
            // current path leaves free.
            if (attrLength > kXmlPathLimit - 1) attrLength = kXmlPathLimit - 1;
            attr[0] = '\\';
            memcpy(attr + 1, s.text + attrStart, attrLength);
            if (!AddNode(s, attr, attrLength + 1, s.text + valueStart, valueEnd - valueStart)) return false;
            k = valueEnd + 1;
        }
    } else if (s.text[k] == '/') {
        if (k + 1 < s.length && s.text[k + 1] == '>') return closeEmpty();
        return false;
    }
    // s.text[k] is the '>' of the start tag: text content or children follow.
    size_t contentStart = k + 1;
    size_t open = NextOpen(s, contentStart);
    if (open >= s.length) return false;
    // Text running straight up to a closing tag becomes the data, and that tag is consumed here
    // without comparing its name.
    if (open + 1 < s.length && s.text[open + 1] == '/') {
        if (!AddNode(s, "", 0, s.text + contentStart, open - contentStart)) return false;
        s.pathLength = parentLength;
        s.at = After(s, open + 2, ">");
        return true;
    }
    if (!AddNode(s, "", 0, nullptr, 0)) return false;
    // Any other '<' means children or a section. Text before it is not stored, and "at" stays on
    // the '<' so that the main loop handles it.
    s.pathLengths[++s.depth] = s.pathLength;
    s.at = open;
    return true;
}

}  // namespace

int XmlParseText(XmlParser* parser, const char* text, size_t length)
{
    // XmlClear resets the whole record, so the use mark is carried across. The old arena is freed
    // before text is read; text must not point into it.
    int keepUse = parser->inUse;
    XmlClear(parser);
    parser->inUse = keepUse;
    if (!text) return 0;
    const void* nul = memchr(text, 0, length);
    if (nul) length = (size_t)((const char*)nul - text);
    // The zeroed memory is the starting state: position 0, depth 0 and an empty document path in
    // pathLengths[0].
    Scan* s = (Scan*)calloc(1, sizeof(Scan));
    if (!s) return -1;
    s->text = text;
    s->length = length;
    s->parser = parser;
    for (;;) {
        s->at = NextOpen(*s, s->at);
        // Also ends the pass when no '<' is left, because NextOpen then returns the length.
        if (s->at + 1 >= s->length) break;
        char next = s->text[s->at + 1];
        if (next == '?' || next == '!') {
            SkipSection(*s);
        } else if (next == '/') {
            // A closing tag ends the open element (its name is not compared); one outside any
            // element is passed over.
            s->at = After(*s, s->at + 2, ">");
            // pathLengths[0] stays 0, so a surplus closing tag leaves the path empty.
            if (s->depth > 0) s->depth--;
            s->pathLength = s->pathLengths[s->depth];
        } else if (!ReadElement(*s)) {
            break;
        }
    }
    // Malformed text still returns the number of nodes collected before the parse stopped.
    int result = s->outOfMemory ? -1 : parser->count;
    free(s);
    return result;
}

void XmlClear(XmlParser* parser)
{
    free(parser->nodes);
    free(parser->arena);
    *parser = XmlParser();
}

int XmlGotoFirst(XmlParser* parser)
{
    // Only the cursor moves; "current" keeps its node until the next successful fetch.
    parser->cursor = 0;
    return parser->count > 0 ? 1 : 0;
}

int XmlFetch(XmlParser* parser, const char* path, int exact)
{
    if (!path || !path[0]) {
        if (parser->cursor >= parser->count) return 0;
        parser->current = parser->cursor++;
        return 1;
    }
    size_t length = strlen(path);
    for (int k = parser->cursor < 0 ? 0 : parser->cursor; k < parser->count; k++) {
        const XmlNode& node = parser->nodes[k];
        // A prefix is compared by characters, not by whole names: "\a\b" also finds "\a\bc" and
        // "\a\b\x" unless exact is set.
        if ((size_t)node.pathLength < length || (exact && (size_t)node.pathLength != length)) continue;
        if (strncasecmp(parser->arena + node.path, path, length) != 0) continue;
        parser->current = k;
        parser->cursor = k + 1;
        return 1;
    }
    // With 4 nodes a miss leaves the cursor at 3, so the next fetch looks at node 3 again.
    // "current" is not changed.
    if (parser->count > 0) parser->cursor = parser->count - 1;
    return 0;
}

const char* XmlNodePath(const XmlParser* parser, int index, int* length)
{
    if (index < 0 || index >= parser->count) {
        *length = 0;
        // An index out of range gives an empty string, not null. Other results point into the
        // arena and end with the next parse or clear.
        return "";
    }
    *length = parser->nodes[index].pathLength;
    return parser->arena + parser->nodes[index].path;
}

const char* XmlNodeData(const XmlParser* parser, int index, int* length)
{
    *length = 0;
    // Null covers both a bad index and a node without data; an empty text returns a pointer with
    // length 0.
    if (index < 0 || index >= parser->count || parser->nodes[index].data < 0) return nullptr;
    *length = parser->nodes[index].dataLength;
    return parser->arena + parser->nodes[index].data;
}
