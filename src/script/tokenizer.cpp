// The tokenizer. Tokens of the page script are decoded once and kept in a per-offset cache, so a
// loop body that is read many times is cut into tokens only on its first pass; texts other than
// the page script (execcode code, computed names) are always decoded afresh.
#include "script/tokenizer.h"

#include <cstdlib>
#include <cstring>

#include "base/app_context.h"
#include "base/text_utils.h"
#include "script/keyword_table.h"
#include "script/script_errors.h"
#include "script/variables.h"

// Turns script text into tokens, one per NextToken call, and leaves the result in the shared
// s.token. NextToken tries the token it still holds, then the cache entry of the read position,
// then DecodeToken, whose result it stores for both. All three ways leave tokenStart at the
// token's first character and position just behind it, which is what lets PushBackToken step back.
// BeginReading has to come before reading a different text, since the held token is recognised by
// address alone.
constexpr int kTokenMaxLength = 1023;
// Counts the NUL, so texts of up to 15 characters stay inside the cache entry and need no
// allocation.
constexpr int kShortText = 16;
// The cache spends one entry per script byte. With 8-byte pointers an entry takes 64 bytes, so a
// script at this limit needs 512 MiB; longer ones are decoded on every read.
constexpr int32_t kMaxCachedScript = 8 * 1024 * 1024;

// Entry k describes the token found when reading starts at script offset k, blanks before it
// included. Zeroed memory is a valid empty entry. The entry owns longText, which FreeTokenCache
// releases.
struct TokenCacheEntry {
    int32_t kind;        // 0 = not cached
    int32_t id;
    uint32_t hash;
    int32_t integer;
    int32_t hasPoint;
    int32_t tokenStart;  // offsets into the page script
    int32_t next;
    int32_t lineStart;   // -1: the token does not move the line start
    int32_t length;
    char* longText;      // text of length >= kShortText
    char shortText[kShortText];
};

static const unsigned char kDelimiters[] = "%()*+,-/;<=>\\^";

// The test for 0 is needed because strchr also finds the terminating NUL of the list.
static bool IsDelimiter(int c) { return c != 0 && strchr((const char*)kDelimiters, c) != nullptr; }

// NUL counts as a separator, so the scanning loops that rely on this test stop at the end of the
// text too.
int IsSeparatorChar(int c)
{
    return c == 0 || c == '\t' || c == '\n' || c == '\r' || c == ' ' || c == ':' || c == '\'' || IsDelimiter(c);
}

int IsIdentifierStart(int c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '!' || c == '#' || c == '@' ||
           c == '{' || c == '}' || c == '~' || c == '\'';
}

// The state holds pointers into the text, not a copy, so the text must stay in place until
// RestoreReader.
ReaderState SaveReader(AppContext* ctx)
{
    ScriptBlock& s = ctx->script;
    return {s.sourceStart, s.position, s.tokenStart, s.lineStart, s.storedMode};
}

// The current token is not restored: after a look ahead s.token still holds the last token read,
// and the caller has to call NextToken to get the one at the restored position.
void RestoreReader(AppContext* ctx, const ReaderState& state)
{
    ScriptBlock& s = ctx->script;
    s.sourceStart = state.sourceStart;
    s.position = state.position;
    s.tokenStart = state.tokenStart;
    s.lineStart = state.lineStart;
    s.storedMode = state.storedMode;
}

void BeginReading(AppContext* ctx, const char* text)
{
    ScriptBlock& s = ctx->script;
    s.token.from = s.token.begin = nullptr;  // a new text may reuse the address of an old one
    s.sourceStart = s.position = s.tokenStart = s.lineStart = text;
}

void FreeTokenCache(AppContext* ctx)
{
    ScriptBlock& s = ctx->script;
    if (s.tokenCache) {
        // Runs up to and including tokenCacheLength, because the cache has one entry more than the
        // script has bytes.
        for (int32_t k = 0; k <= s.tokenCacheLength; k++) free(s.tokenCache[k].longText);
        free(s.tokenCache);
    }
    s.tokenCache = nullptr;
    s.tokenCacheScript = nullptr;
    s.tokenCacheLength = 0;
}

void InvalidateTokenCache(AppContext* ctx) { FreeTokenCache(ctx); }

// The cache entry for a read position, or null when the position is outside the page script or
// the cache cannot be used.
static TokenCacheEntry* CacheSlot(AppContext* ctx, const char* p)
{
    ScriptBlock& s = ctx->script;
    if (!s.script || p < s.script || p > s.script + s.scriptLength) return nullptr;
    if (s.sourceStart != s.script) return nullptr;
    // In stored mode words are not looked up as keywords, so the same bytes can give another
    // token. A cache filled in one mode is therefore bypassed in the other, not rebuilt.
    if (s.tokenCache && s.tokenCacheStored != s.storedMode) return nullptr;
    // Only address and length reveal a new script. A change in place that keeps both needs
    // InvalidateTokenCache.
    if (s.tokenCacheScript != s.script || s.tokenCacheLength != s.scriptLength) {
        FreeTokenCache(ctx);
        if (s.scriptLength > kMaxCachedScript) return nullptr;
        // The extra entry is for the end of the text at offset scriptLength.
        s.tokenCache = (TokenCacheEntry*)calloc((size_t)s.scriptLength + 1, sizeof(TokenCacheEntry));
        if (!s.tokenCache) return nullptr;
        s.tokenCacheScript = s.script;
        s.tokenCacheLength = s.scriptLength;
        s.tokenCacheStored = s.storedMode;
    }
    return &s.tokenCache[p - s.script];
}

static void SetEndOfText(ScriptBlock& s)
{
    s.token.kind = TokenEndOfText;
    s.token.id = KwEndOfText;
    s.token.entry = nullptr;
    s.token.text[0] = 0;
    s.token.length = 0;
}

// Raises a tokenizer error; the token becomes the end of the text so every reader stops.
static void TokenError(AppContext* ctx, int code)
{
    ScriptBlock& s = ctx->script;
    RaiseScriptError(ctx, code);
    SetEndOfText(s);
    // The reader stays in front of the offending text, so reading on meets the same error again
    // instead of skipping it.
    s.position = s.tokenStart;
}

// Decodes one token at the read position. Returns 1 when the token may be cached.
static int DecodeToken(AppContext* ctx)
{
    ScriptBlock& s = ctx->script;
    ScriptToken& t = s.token;
    const unsigned char* p = (const unsigned char*)s.position;
    t.text[0] = 0;
    t.kind = TokenNone;
    t.id = 0;
    t.entry = nullptr;
    while (*p == ' ' || *p == '\t') p++;
    s.tokenStart = (const char*)p;
    unsigned char c = *p;
    if (c == 0) {
        SetEndOfText(s);
        // The position stays on the NUL, so further reads keep returning the end of the text.
        s.position = (const char*)p;
        return 1;
    }
    if (c == '\n' || c == '\r' || c == ':') {
        t.kind = TokenEndOfLine;
        t.text[0] = '\n';
        t.text[1] = 0;
        p++;
        s.position = (const char*)p;
        // In a "\r\n" pair the position stops on the "\n", which comes out as a second end of
        // line, while lineStart already lies behind the pair.
        s.lineStart = (const char*)p + ((*p != 0 && *p < 0x20) ? 1 : 0);
        return 1;
    }
    // A comment is consumed with its line break, "\r\n" included, and gives a single end of line.
    // This has to precede the identifier branch, since IsIdentifierStart accepts the quote as
    // well.
    if (c == '\'') {
        while (*p && *p != '\n' && *p != '\r') p++;
        if (*p == '\r') p++;
        if (*p == '\n') p++;
        s.position = s.lineStart = (const char*)p;
        t.kind = TokenEndOfLine;
        t.text[0] = '\n';
        t.text[1] = 0;
        return 1;
    }
    // Delimiters come one character at a time: "<=" arrives as "<" and then "=", and the caller
    // has to combine them.
    if (IsDelimiter(c)) {
        t.kind = TokenDelimiter;
        t.text[0] = (char)c;
        t.text[1] = 0;
        s.position = (const char*)p + 1;
        return 1;
    }
    if (c & 0x80) {
        // A NUL second byte is part of the code only inside the known length of a stored text.
        bool inside = s.script && (const char*)p + 1 < s.script + s.scriptLength;
        unsigned char second = (p[1] != 0 || inside) ? p[1] : 0;
        // A stored keyword is two bytes, the first with its high bit set: 0x81 0x05 gives (1 << 8)
        // | 5 = 261.
        int id = ((c & 0x7F) << 8) | second;
        const KeywordEntry* entry = ((second != 0 || inside) && id <= kKeywordMaxStoredId) ? KeywordById(ctx, id) : nullptr;
        if (!entry) {
            TokenError(ctx, 3);
            return 0;
        }
        t.kind = TokenKeyword;
        t.id = id;
        t.entry = entry;
        t.text[0] = (char)second;
        t.text[1] = 0;
        s.position = (const char*)p + 2;
        return 1;
    }
    if (c == '"') {
        p++;
        int n = 0;
        while (*p && *p != '"') {
            int out;
            if (*p == '\\') {
                p++;
                // A backslash as the last character leaves the loop on the NUL and ends in the
                // unterminated literal error below.
                if (*p == 0) break;
                if (*p == 'x') {
                    p++;
                    const char* cursor = (const char*)p;
                    out = ParseHexByte(&cursor);
                    p = (const unsigned char*)cursor;
                } else {
                    // Any other escaped character stands for itself, which is how a quote or a
                    // backslash gets into a literal.
                    out = *p == 'r' ? '\r' : *p == 'n' ? '\n' : *p == 't' ? '\t' : *p;
                    p++;
                }
            } else {
                out = *p++;
            }
            // Checked before storing, so at most 1023 characters are written and index 1023
            // remains for the NUL.
            if (n >= kTokenMaxLength) {
                TokenError(ctx, 68);
                return 0;
            }
            t.text[n++] = (char)out;
        }
        if (*p != '"') {  // the text ended inside the literal
            TokenError(ctx, 28);
            return 0;
        }
        t.text[n] = 0;
        t.kind = TokenString;
        s.position = (const char*)p + 1;
        return 1;
    }
    if (c >= '0' && c <= '9') {
        int n = 0;
        // Only a separator ends a number, so "12.5" and also "12abc" are one token;
        // DeriveTokenValues takes the leading digits as the value.
        while (!IsSeparatorChar(*p)) {
            if (n >= kTokenMaxLength) {
                TokenError(ctx, 68);
                return 0;
            }
            t.text[n++] = (char)*p++;
        }
        t.text[n] = 0;
        t.kind = TokenNumber;
        s.position = (const char*)p;
        return 1;
    }
    if (IsIdentifierStart(c)) {
        int n = 0;
        int depth = 0;
        // Separators inside square brackets belong to the name, so "a[i + 1]" is one token, blanks
        // included. An unclosed bracket takes in everything up to the end of the text or the
        // length limit.
        while (*p && (depth != 0 || !IsSeparatorChar(*p))) {
            if (*p == '[') depth++;
            if (*p == ']') depth--;
            if (n >= kTokenMaxLength) {
                TokenError(ctx, 68);
                return 0;
            }
            t.text[n++] = (char)*p++;
        }
        t.text[n] = 0;
        s.position = (const char*)p;
        // In stored mode keywords arrive as the two-byte codes handled above, so a spelled-out
        // word is a name even if it matches a keyword.
        if (!s.storedMode) {
            const KeywordEntry* entry = FindKeyword(ctx, t.text);
            if (entry) {
                t.kind = TokenKeyword;
                t.id = entry->id;
                t.entry = entry;
                return 1;
            }
        }
        // The text has at least one character here, since no separator gets this far as a first
        // character; that makes the index n - 1 valid.
        if (t.text[0] == '!')
            t.kind = TokenLabelName;
        else
            t.kind = t.text[n - 1] == '$' ? TokenStringName : TokenNumericName;
        return 1;
    }
    // The value is rewritten as signed decimal text, so later code sees an ordinary number: &HFF
    // becomes "255", &HFFFFFFFF becomes "-1". Beyond 32 bits only the low 32 are kept, and a
    // prefix without digits gives "0".
    if (c == '&' && (p[1] == 'H' || p[1] == 'h' || p[1] == 'B' || p[1] == 'b')) {
        uint32_t base = (p[1] == 'H' || p[1] == 'h') ? 16 : 2;
        uint32_t value = 0;
        p += 2;
        while ((*p >= '0' && *p <= '9') || (*p >= 'a' && *p <= 'f') || (*p >= 'A' && *p <= 'F')) {
            value = value * base + (uint32_t)HexDigitValue(*p);
            p++;
        }
        char digits[16];
        int32_t v = (int32_t)value;
        int n = 0;
        // Negating as unsigned keeps the lowest value, -2147483648, well defined.
        uint32_t mag = v < 0 ? 0u - (uint32_t)v : (uint32_t)v;
        // Digits come out lowest first and are copied back in reverse; the loop runs at least once
        // so that 0 yields a digit.
        do {
            digits[n++] = (char)('0' + mag % 10);
            mag /= 10;
        } while (mag);
        int k = 0;
        if (v < 0) t.text[k++] = '-';
        while (n) t.text[k++] = digits[--n];
        t.text[k] = 0;
        t.kind = TokenNumber;
        s.position = (const char*)p;
        return 1;
    }
    TokenError(ctx, 28);
    return 0;
}

static void RememberToken(ScriptBlock& s, const char* from)
{
    ScriptToken& t = s.token;
    t.from = from;
    t.begin = s.tokenStart;
    t.next = s.position;
    t.lineAfter = s.lineStart;
    t.mode = s.storedMode;
}

// Fills the fields derived from the token text (name hash, number value).
static void DeriveTokenValues(ScriptToken& t)
{
    t.length = (int32_t)strlen(t.text);
    t.hash = 0;
    t.integer = 0;
    t.hasPoint = 0;
    if (t.kind == TokenNumericName || t.kind == TokenStringName || t.kind == TokenLabelName) t.hash = ScriptNameHash(t.text);
    if (t.kind == TokenNumber) {
        // Conversion stops at the point, so "12.5" gives 12 with hasPoint set. Values beyond 32
        // bits wrap: "4294967295" gives -1.
        t.integer = (int32_t)(uint32_t)strtoll(t.text, nullptr, 10);
        t.hasPoint = strchr(t.text, '.') != nullptr;
    }
}

void NextToken(AppContext* ctx)
{
    ScriptBlock& s = ctx->script;
    ScriptToken& t = s.token;
    // A quit request looks like the end of the text to every reader. Forgetting the held token
    // keeps it from being mistaken for the one at this position.
    if (ctx->runtime.quitRequested) {
        s.tokenStart = s.position;
        SetEndOfText(s);
        t.from = t.begin = nullptr;
        return;
    }
    // The held token serves two positions: where its read began, before any blanks, and its first
    // character, where PushBackToken returns to. For "  x" read from offset 0 these are 0 and 2.
    if ((s.position == t.begin || s.position == t.from) && t.begin && t.mode == s.storedMode && t.kind != TokenNone) {
        s.tokenStart = t.begin;
        s.position = t.next;
        if (t.kind == TokenEndOfLine) s.lineStart = t.lineAfter;
        return;
    }
    const char* from = s.position;
    t.from = t.begin = nullptr;
    TokenCacheEntry* slot = CacheSlot(ctx, s.position);
    if (slot && slot->kind) {
        t.kind = slot->kind;
        t.id = slot->id;
        t.hash = slot->hash;
        t.integer = slot->integer;
        t.hasPoint = slot->hasPoint;
        // The cache keeps only the id; the keyword entry is looked up again on each hit.
        t.entry = slot->kind == TokenKeyword ? KeywordById(ctx, slot->id) : nullptr;
        if (slot->longText)
            memcpy(t.text, slot->longText, (size_t)slot->length + 1);
        else
            memcpy(t.text, slot->shortText, kShortText);  // fixed size: two moves, no call
        t.length = slot->length;
        s.tokenStart = s.script + slot->tokenStart;
        s.position = s.script + slot->next;
        if (slot->lineStart >= 0) s.lineStart = s.script + slot->lineStart;
        RememberToken(s, from);
        return;
    }
    // After an error nothing is remembered or cached, so a repeated read decodes again and raises
    // the error again.
    if (!DecodeToken(ctx)) return;
    DeriveTokenValues(t);
    RememberToken(s, from);
    if (!slot) return;
    int32_t length = t.length;
    slot->id = t.id;
    slot->hash = t.hash;
    slot->integer = t.integer;
    slot->hasPoint = t.hasPoint;
    slot->tokenStart = (int32_t)(s.tokenStart - s.script);
    slot->next = (int32_t)(s.position - s.script);
    slot->lineStart = t.kind == TokenEndOfLine ? (int32_t)(s.lineStart - s.script) : -1;
    slot->length = length;
    if (length >= kShortText) {
        slot->longText = (char*)malloc((size_t)length + 1);
        // The kind is still 0 here, so without memory the entry simply counts as empty and the
        // token is decoded again next time.
        if (!slot->longText) return;
        memcpy(slot->longText, t.text, (size_t)length + 1);
    } else {
        memcpy(slot->shortText, t.text, (size_t)length + 1);
    }
    // Set last, because a nonzero kind declares the whole entry filled.
    slot->kind = t.kind;
}

// Goes back one token only, and lineStart keeps its value. s.token is left intact, so the next
// NextToken normally returns it without decoding.
void PushBackToken(AppContext* ctx)
{
    ScriptBlock& s = ctx->script;
    s.position = s.tokenStart;
}

// Works on raw characters, so a ":" or a quote does not end the skip. It stops behind the line
// break, taking "\r\n" as one, or on the final NUL.
void SkipPhysicalLine(AppContext* ctx)
{
    ScriptBlock& s = ctx->script;
    const char* p = s.position;
    while (*p && *p != '\n' && *p != '\r') p++;
    if (*p == '\r') p++;
    if (*p == '\n') p++;
    s.position = s.lineStart = p;
}
