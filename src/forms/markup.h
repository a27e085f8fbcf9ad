// Page markup: tag names, where a tag ends, and the attributes that a tag applies to the control
// it creates. The page text is scanned in place: the '>' of a tag, the '=' of each attribute and
// the closing quote of each value are overwritten with NUL.
#pragma once
#include <cstddef>
#include <cstdint>

struct AppContext;
struct Control;

constexpr int kTagEndSearchLimit = 32760;  // bytes searched for the '>' of one tag

// Tag code of the bytes after a '<' (prefix match ignoring case); 0 when no tag matches.
// end is the end of the page text.
int LookupTag(const char* afterLt, const char* end);

// Finds the '>' closing the tag that begins at tagStart (the '<'), searching from its third byte
// after the '<' and skipping quoted stretches. The '>' becomes NUL. Returns the length of the tag
// text from the '<', or -1 when none of the first kTagEndSearchLimit bytes ends it. When the page
// ends first, the tag runs to pageEnd and *endedPage is set.
int ScanTagEnd(char* tagStart, char* pageEnd, int* endedPage);

// Applies every attribute of the tag text (tagLength bytes from its '<') to the control, in order.
// X and Y move the flow cursor. Returns 1, or 0 on a syntax error.
int ScanAttributes(AppContext* ctx, Control* c, char* tagText, int tagLength, int* flowX, int* flowY);

// Looks the name up in the control's property lists, stores the raw value and runs the attribute's
// side effects. Returns 1 when the name named a property; *followUp tells whether that property
// asks for a relayout or redraw when changed.
int ApplyAttribute(AppContext* ctx, Control* c, const char* name, const char* raw, int* flowX, int* flowY,
                   int* followUp);

// Numbers as markup reads them: leading blanks, an optional sign, digits; anything else is 0.
int64_t ReadAttributeInteger(const char* text);
double ReadAttributeReal(const char* text);

// Copies at most limit bytes of source (length bytes, or up to its NUL), decoding '%' followed by
// two decimal digits as the byte of that hexadecimal value ("%00" ends the text) when decode is
// set; terminates the destination and returns the bytes written.
int DecodeAttributeSpan(char* destination, int limit, const char* source, size_t length, int decode);
int DecodeAttributeText(char* destination, int limit, const char* source, int decode);
