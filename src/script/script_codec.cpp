// Stored-script encoding and decoding, walking the text with the tokenizer's character classes.
#include "script/script_codec.h"

#include <cctype>
#include <cstring>

#include "base/app_context.h"
#include "script/interpreter.h"
#include "script/keyword_table.h"
#include "script/tokenizer.h"

// Copies a string literal starting at text[k] (the opening quote) to out; returns the index after it.
static size_t CopyLiteral(const std::string& text, size_t k, std::string* out)
{
    // The opening quote is copied without a test, so k must be below text.size() on entry.
    out->push_back(text[k++]);
    while (k < text.size() && text[k] != '"') {
        // A backslash takes the character after it along, so an escaped quote does not end the
        // literal.
        if (text[k] == '\\' && k + 1 < text.size()) out->push_back(text[k++]);
        out->push_back(text[k++]);
    }
    // A literal with no closing quote runs to the end of the text, and no quote is added.
    if (k < text.size()) out->push_back(text[k++]);
    return k;
}

static size_t CopyComment(const std::string& text, size_t k, std::string* out)
{
    while (k < text.size() && text[k] != '\n' && text[k] != '\r') out->push_back(text[k++]);
    // The index returned is that of the line break itself, which the caller's loop then copies as
    // an ordinary character.
    return k;
}

std::string EncodeStoredScript(AppContext* ctx, const std::string& plain, bool scramble, uint32_t key)
{
    EnsureScriptInitialised(ctx);
    std::string out;
    if (scramble) out.push_back(' ');
    size_t k = 0;
    while (k < plain.size()) {
        unsigned char c = (unsigned char)plain[k];
        if (c == '"') {
            k = CopyLiteral(plain, k, &out);
        } else if (c == '\'') {
            k = CopyComment(plain, k, &out);
        } else if (c >= '0' && c <= '9') {
            while (k < plain.size() && !IsSeparatorChar((unsigned char)plain[k])) out.push_back(plain[k++]);
        } else if (c == '&' && k + 1 < plain.size() && strchr("HhBb", plain[k + 1])) {
            // The prefix and its hex digits are copied as one unit, so letters in a number such as
            // &HFF are not looked up as a keyword.
            out.push_back(plain[k++]);
            out.push_back(plain[k++]);
            while (k < plain.size() && isxdigit((unsigned char)plain[k])) out.push_back(plain[k++]);
        } else if (IsIdentifierStart(c)) {
            size_t start = k;
            int depth = 0;
            // Separators inside square brackets belong to the word; it ends at the first separator
            // met at depth 0.
            while (k < plain.size() && (depth != 0 || !IsSeparatorChar((unsigned char)plain[k]))) {
                if (plain[k] == '[') depth++;
                if (plain[k] == ']') depth--;
                k++;
            }
            std::string word = plain.substr(start, k - start);
            // A word of 1024 bytes or more skips the lookup and is copied as written.
            const KeywordEntry* entry = word.size() < 1024 ? FindKeyword(ctx, word.c_str()) : nullptr;
            if (entry) {
                // Id 300 (0x12C) is stored as the bytes 0x81 0x2C; the set top bit is what the
                // decoder recognises a code by.
                out.push_back((char)(0x80 | (entry->id >> 8)));
                out.push_back((char)(entry->id & 0xFF));
                if (entry->id == KwRem) k = CopyComment(plain, k, &out);
            } else {
                out += word;
            }
        } else {
            out.push_back((char)c);
            k++;
        }
    }
    if (scramble) {
        // Both directions scramble the whole buffer from byte 0, so each byte meets the key at the
        // same position. The marker has to be written afterwards.
        ScrambleBytes((uint8_t*)out.data(), out.size(), key);
        out[0] = 0;
    }
    return out;
}

bool DecodeStoredScript(AppContext* ctx, const std::string& stored, uint32_t key, std::string* plain)
{
    EnsureScriptInitialised(ctx);
    // The copy is taken before plain is cleared, so stored and plain may be the same string.
    std::string text = stored;
    if (!text.empty() && text[0] == 0) {
        ScrambleBytes((uint8_t*)text.data(), text.size(), key);
        text[0] = ' ';
    }
    plain->clear();
    size_t k = 0;
    while (k < text.size()) {
        unsigned char c = (unsigned char)text[k];
        if (c == '"') {
            k = CopyLiteral(text, k, plain);
        } else if (c == '\'') {
            k = CopyComment(text, k, plain);
        } else if (c & 0x80) {
            // A lead byte with nothing after it fails; plain then holds what was decoded up to
            // there.
            if (k + 1 >= text.size()) return false;
            int id = ((c & 0x7F) << 8) | (unsigned char)text[k + 1];
            const KeywordEntry* entry = id <= kKeywordMaxStoredId ? KeywordById(ctx, id) : nullptr;
            if (!entry) return false;
            // Where two names share an id the first spelling in the table is written.
            for (const KeywordEntry& e : KeywordTable)
                if (e.id == id) {
                    entry = &e;
                    break;
                }
            *plain += entry->name;
            k += 2;
            // Without this space the name and the following byte would read as one word.
            if (k < text.size() && !IsSeparatorChar((unsigned char)text[k])) plain->push_back(' ');
            // The rest of a remark is raw text, so its bytes above 0x7F must not be read as codes.
            if (id == KwRem) k = CopyComment(text, k, plain);
        } else if (IsIdentifierStart(c) || (c >= '0' && c <= '9')) {
            // Identifiers may hold bytes above 0x7F; copy up to the next separator.
            while (k < text.size() && !IsSeparatorChar((unsigned char)text[k])) plain->push_back(text[k++]);
        } else {
            plain->push_back((char)c);
            k++;
        }
    }
    return true;
}
