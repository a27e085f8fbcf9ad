// The small XML reader behind the xml builtins. A document becomes a flat list of nodes in
// document order; a node is a path of element and attribute names joined by backslashes and an
// optional data text:
//   <a><b x="1">t</b></a>   gives   \a   \a\b\   \a\b\x = "1"   \a\b = "t"
// An element with attributes first gives its path with a trailing backslash (no data), then one
// node per attribute; an element holding only text gives its path with that text; an element
// with children gives its path without data before them. Entities are kept as written, text is
// not trimmed, and a malformed document ends the list early.
#pragma once
#include <cstddef>
#include <cstdint>

#include "script/files_state.h"

constexpr int kXmlPathLimit = 2048;   // characters of a path; longer names are cut
constexpr int kXmlDepthLimit = 255;   // a deeper element ends the parse

// Replaces the parser's nodes with those of text (length bytes; a NUL ends it early). Returns
// the node count, or -1 when memory ran out (the nodes made until then remain).
int XmlParseText(XmlParser* parser, const char* text, size_t length);
// Frees the nodes and marks the parser free.
void XmlClear(XmlParser* parser);

// Cursor to the first node: 1, or 0 when there is none.
int XmlGotoFirst(XmlParser* parser);
// Empty path: the node under the cursor becomes current and the cursor moves on (0 at the end).
// Otherwise the first node from the cursor whose path equals (exact) or begins with path, without
// regard to case; the cursor moves past it. No match: 0, the cursor rests on the last node.
int XmlFetch(XmlParser* parser, const char* path, int exact);
// Path and data of node index; the data is null for a node without data.
const char* XmlNodePath(const XmlParser* parser, int index, int* length);
const char* XmlNodeData(const XmlParser* parser, int index, int* length);
