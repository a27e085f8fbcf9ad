// The "copy" statement: its parser and the bulk load behind it. The load prepares one INSERT with
// a parameter per column, reads the file in large blocks, splits each line in place and binds the
// fields straight from the block, so no value is ever pasted into SQL text.
#include "data/copy_statement.h"

#include <sqlite3.h>

#include <cstdio>
#include <cstring>
#include <strings.h>
#include <vector>

namespace {

// ---- Tokens of the statement text ----------------------------------------------------------

enum TokenKind { TokEnd, TokWord, TokQuotedName, TokString, TokDot, TokSemicolon, TokOther };

struct Token {
    TokenKind kind = TokEnd;
    std::string text;        // the word, or the name or string without quotes
    const char* start = "";  // where the token begins in the statement text
    const char* end = "";
};

bool IsWordStart(unsigned char c) { return c == '_' || (unsigned)((c | 0x20) - 'a') < 26u || c >= 0x80; }
bool IsWordChar(unsigned char c) { return IsWordStart(c) || (c >= '0' && c <= '9') || c == '$'; }

// Reads a quoted text that ends with `close`; a doubled closing quote stands for one quote.
bool ReadQuoted(const char*& p, char close, std::string* text)
{
    p++;
    for (;;) {
        if (*p == 0) return false;
        if (*p == close) {
            if (close != ']' && p[1] == close) {
                text->push_back(close);
                p += 2;
                continue;
            }
            p++;
            return true;
        }
        text->push_back(*p++);
    }
}

Token NextToken(const char*& p)
{
    Token t;
    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\f' || *p == '\v') p++;
    t.start = p;
    unsigned char c = (unsigned char)*p;
    if (c == 0) {
        t.kind = TokEnd;
    } else if (IsWordStart(c)) {
        while (IsWordChar((unsigned char)*p)) t.text.push_back(*p++);
        t.kind = TokWord;
    } else if (c == '\'' || c == '"' || c == '[' || c == '`') {
        char close = c == '[' ? ']' : (char)c;
        t.kind = ReadQuoted(p, close, &t.text) ? (c == '\'' ? TokString : TokQuotedName) : TokOther;
        if (t.kind == TokOther) p = t.start + std::strlen(t.start);
    } else if (c == '.') {
        p++;
        t.kind = TokDot;
    } else if (c == ';') {
        p++;
        t.kind = TokSemicolon;
    } else {
        p++;
        t.kind = TokOther;
    }
    t.end = p;
    return t;
}

bool IsWord(const Token& t, const char* word) { return t.kind == TokWord && strcasecmp(t.text.c_str(), word) == 0; }

// A table or file name: a bare word, a quoted name or a string.
bool IsName(const Token& t) { return t.kind == TokWord || t.kind == TokQuotedName || t.kind == TokString; }

int SyntaxError(const Token& t, std::string* message)
{
    if (t.kind == TokEnd) {
        *message = "incomplete input";
    } else {
        *message = "near \"";
        message->append(t.start, t.end - t.start);
        *message += "\": syntax error";
    }
    return 0;
}

std::string QuoteName(const std::string& name)
{
    std::string quoted = "\"";
    for (char c : name) {
        if (c == '"') quoted.push_back('"');
        quoted.push_back(c);
    }
    quoted.push_back('"');
    return quoted;
}

// ---- The load -------------------------------------------------------------------------------

struct Field {
    const char* text;
    int length;
    bool isNull;
};

const char* const kConflictWords[] = {"ABORT", "ROLLBACK", "FAIL", "IGNORE", "REPLACE"};  // ORDER CopyConflict

// Names of the columns an INSERT can fill, in table order; 0 with the engine's message.
int InsertableColumns(sqlite3* engine, const CopyStatement& copy, std::vector<std::string>* columns,
                      std::string* message)
{
    const char* sql = copy.schema.empty()
                          ? "SELECT name FROM pragma_table_xinfo(?1) WHERE hidden = 0 ORDER BY cid"
                          : "SELECT name FROM pragma_table_xinfo(?1, ?2) WHERE hidden = 0 ORDER BY cid";
    sqlite3_stmt* query = nullptr;
    if (sqlite3_prepare_v2(engine, sql, -1, &query, nullptr) != SQLITE_OK) {
        *message = sqlite3_errmsg(engine);
        return 0;
    }
    sqlite3_bind_text(query, 1, copy.table.c_str(), -1, SQLITE_STATIC);
    if (!copy.schema.empty()) sqlite3_bind_text(query, 2, copy.schema.c_str(), -1, SQLITE_STATIC);
    int rc;
    while ((rc = sqlite3_step(query)) == SQLITE_ROW) columns->push_back((const char*)sqlite3_column_text(query, 0));
    if (rc != SQLITE_DONE) *message = sqlite3_errmsg(engine);
    sqlite3_finalize(query);
    if (rc != SQLITE_DONE) return 0;
    if (columns->empty()) {
        *message = "no such table: ";
        if (!copy.schema.empty()) *message += copy.schema + ".";
        *message += copy.table;
        return 0;
    }
    return 1;
}

std::string BuildInsert(const CopyStatement& copy, const std::vector<std::string>& columns)
{
    std::string sql = "INSERT OR ";
    sql += kConflictWords[copy.conflict];
    sql += " INTO ";
    if (!copy.schema.empty()) sql += QuoteName(copy.schema) + ".";
    sql += QuoteName(copy.table) + " (";
    for (size_t k = 0; k < columns.size(); k++) sql += (k ? ", " : "") + QuoteName(columns[k]);
    sql += ") VALUES (";
    for (size_t k = 0; k < columns.size(); k++) sql += k ? ", ?" : "?";
    sql += ")";
    return sql;
}

char Unescape(char c)
{
    switch (c) {
    case 't': return '\t';
    case 'n': return '\n';
    case 'r': return '\r';
    default: return c;
    }
}

// Splits one line [p, end) into fields, unescaping in place. Returns the number of fields found
// (which may exceed `capacity`; fields beyond it are only checked for being empty).
int SplitLine(char* p, char* end, const std::string& delimiter, Field* fields, int capacity, bool* extraText)
{
    const char d0 = delimiter[0];
    const size_t dlen = delimiter.size();
    const char* dtext = delimiter.c_str();
    auto atDelimiter = [&](const char* q) {
        return *q == d0 && (dlen == 1 || ((size_t)(end - q) >= dlen && std::memcmp(q, dtext, dlen) == 0));
    };
    int count = 0;
    *extraText = false;
    for (;;) {
        Field f = {p, 0, false};
        if (p + 1 < end && p[0] == '\\' && p[1] == 'N' && (p + 2 == end || atDelimiter(p + 2))) {
            f.isNull = true;
            p += 2;
        } else {
            char* w = p;
            while (p < end) {
                char c = *p;
                if (c == '\\' && p + 1 < end) {
                    *w++ = Unescape(p[1]);
                    p += 2;
                    continue;
                }
                if (c == d0 && atDelimiter(p)) break;
                *w++ = c;
                p++;
            }
            f.length = (int)(w - f.text);
        }
        if (count < capacity) {
            fields[count] = f;
        } else if (f.isNull || f.length > 0) {
            *extraText = true;
        }
        count++;
        if (p >= end) return count;
        p += dlen;  // past the delimiter: another field follows, possibly empty
    }
}

// Position of the line feed that ends the record starting at `from`, skipping line feeds escaped
// by an odd number of backslashes; null when the block holds no complete record. *lines counts the
// line feeds passed.
char* FindRecordEnd(char* from, char* end, int* lines)
{
    char* scan = from;
    for (;;) {
        char* lf = (char*)std::memchr(scan, '\n', end - scan);
        if (!lf) return nullptr;
        (*lines)++;
        int slashes = 0;
        for (char* q = lf; q > from && q[-1] == '\\'; q--) slashes++;
        if ((slashes & 1) == 0) return lf;
        scan = lf + 1;
    }
}

int ExecSimple(sqlite3* engine, const char* sql) { return sqlite3_exec(engine, sql, nullptr, nullptr, nullptr); }

struct CopyFile {
    FILE* file = nullptr;
    ~CopyFile()
    {
        if (file) std::fclose(file);
    }
};

// The page cache of the connection grows for the load so that a large table and its indexes are
// not written out and read back page by page in the middle of the transaction; the previous size
// comes back afterwards. The memory is taken only as pages are actually used.
constexpr int64_t kCopyCacheKiB = 64 * 1024;

struct CacheSizeForLoad {
    sqlite3* engine = nullptr;
    int64_t previous = 0;
    bool changed = false;

    explicit CacheSizeForLoad(sqlite3* e) : engine(e)
    {
        int64_t size = QueryInt("PRAGMA cache_size");
        int64_t pageSize = QueryInt("PRAGMA page_size");
        int64_t kib = size < 0 ? -size : size * pageSize / 1024;
        if (kib >= kCopyCacheKiB) return;
        previous = size;
        changed = ExecSimple(engine, ("PRAGMA cache_size = -" + std::to_string(kCopyCacheKiB)).c_str()) == SQLITE_OK;
    }
    ~CacheSizeForLoad()
    {
        if (changed) ExecSimple(engine, ("PRAGMA cache_size = " + std::to_string(previous)).c_str());
    }
    int64_t QueryInt(const char* sql)
    {
        sqlite3_stmt* s = nullptr;
        int64_t value = 0;
        if (sqlite3_prepare_v2(engine, sql, -1, &s, nullptr) == SQLITE_OK && sqlite3_step(s) == SQLITE_ROW)
            value = sqlite3_column_int64(s, 0);
        sqlite3_finalize(s);
        return value;
    }
};

struct InsertStatement {
    sqlite3_stmt* statement = nullptr;
    ~InsertStatement() { sqlite3_finalize(statement); }
};

}  // namespace

const char* SkipSqlSpace(const char* p)
{
    for (;;) {
        while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\f' || *p == '\v' || *p == ';') p++;
        if (p[0] == '-' && p[1] == '-') {
            while (*p && *p != '\n') p++;
        } else if (p[0] == '/' && p[1] == '*') {
            const char* close = std::strstr(p + 2, "*/");
            p = close ? close + 2 : p + std::strlen(p);
        } else {
            return p;
        }
    }
}

int IsCopyStatement(const char* text)
{
    const char* p = SkipSqlSpace(text);
    return strncasecmp(p, "copy", 4) == 0 && !IsWordChar((unsigned char)p[4]);
}

int ParseCopyStatement(const char* text, CopyStatement* out, const char** next, std::string* message)
{
    const char* p = SkipSqlSpace(text);
    *out = CopyStatement();
    Token t = NextToken(p);
    if (!IsWord(t, "copy")) return SyntaxError(t, message);
    t = NextToken(p);
    if (IsWord(t, "or")) {
        t = NextToken(p);
        int found = -1;
        for (int k = 0; k < 5; k++)
            if (IsWord(t, kConflictWords[k])) found = k;
        if (found < 0) return SyntaxError(t, message);
        out->conflict = (CopyConflict)found;
        t = NextToken(p);
    }
    if (!IsName(t)) return SyntaxError(t, message);
    out->table = t.text;
    t = NextToken(p);
    if (t.kind == TokDot) {
        out->schema = out->table;
        t = NextToken(p);
        if (!IsName(t)) return SyntaxError(t, message);
        out->table = t.text;
        t = NextToken(p);
    }
    if (!IsWord(t, "from")) return SyntaxError(t, message);
    t = NextToken(p);
    if (!IsName(t)) return SyntaxError(t, message);
    out->fileName = t.text;
    t = NextToken(p);
    if (IsWord(t, "using")) {
        t = NextToken(p);
        if (!IsWord(t, "delimiters")) return SyntaxError(t, message);
        t = NextToken(p);
        if (t.kind != TokString) return SyntaxError(t, message);
        if (t.text.empty()) {
            *message = "the copy delimiter is empty";
            return 0;
        }
        out->delimiter = t.text;
        t = NextToken(p);
    }
    if (t.kind != TokEnd && t.kind != TokSemicolon) return SyntaxError(t, message);
    *next = p;
    return 1;
}

int RunCopy(sqlite3* engine, const CopyStatement& copy, int64_t* rows, std::string* message)
{
    *rows = 0;
    std::vector<std::string> columns;
    if (!InsertableColumns(engine, copy, &columns, message)) return 0;
    InsertStatement insert;
    std::string sql = BuildInsert(copy, columns);
    if (sqlite3_prepare_v2(engine, sql.c_str(), (int)sql.size(), &insert.statement, nullptr) != SQLITE_OK) {
        *message = sqlite3_errmsg(engine);
        return 0;
    }
    CopyFile input;
    input.file = std::fopen(copy.fileName.c_str(), "rb");
    if (!input.file) {
        *message = "unable to open file: " + copy.fileName;
        return 0;
    }
    CacheSizeForLoad cache(engine);
    if (ExecSimple(engine, "SAVEPOINT lumo_copy") != SQLITE_OK) {
        *message = sqlite3_errmsg(engine);
        return 0;
    }

    const int columnCount = (int)columns.size();
    std::vector<Field> fields(columnCount);
    std::vector<char> block(1 << 20);
    size_t start = 0, filled = 0;  // unread records are block[start, filled)
    bool atEof = false;
    int line = 0;         // line feeds consumed so far
    int64_t stored = 0;
    bool failed = false;
    bool keepRows = false;  // on failure: keep what was stored (or fail) instead of undoing it

    while (!failed) {
        char* base = block.data();
        int linesBefore = line;
        char* recordEnd = FindRecordEnd(base + start, base + filled, &line);
        char* next;
        if (recordEnd) {
            next = recordEnd + 1;
        } else if (!atEof) {
            line = linesBefore;
            // Move the partial record to the front, grow the block when it is full, read more.
            std::memmove(base, base + start, filled - start);
            filled -= start;
            start = 0;
            if (filled == block.size()) block.resize(block.size() * 2);
            size_t got = std::fread(block.data() + filled, 1, block.size() - filled, input.file);
            if (got == 0) {
                if (std::ferror(input.file)) {
                    *message = "unable to read file: " + copy.fileName;
                    failed = true;
                }
                atEof = true;
            }
            filled += got;
            continue;
        } else if (start < filled) {
            recordEnd = base + filled;  // the last line has no line feed
            next = recordEnd;
            line++;
        } else {
            break;
        }
        char* record = base + start;
        start = next - base;
        if (recordEnd > record && recordEnd[-1] == '\r') {  // a CR LF line end
            int slashes = 0;
            for (char* q = recordEnd - 1; q > record && q[-1] == '\\'; q--) slashes++;
            if ((slashes & 1) == 0) recordEnd--;
        }
        if (recordEnd == record) continue;  // blank lines carry no row

        bool extraText = false;
        int found = SplitLine(record, recordEnd, copy.delimiter, fields.data(), columnCount, &extraText);
        if (extraText) {
            char text[256];
            std::snprintf(text, sizeof text, "line %d of %s has %d values, table %s has %d columns", line,
                          copy.fileName.c_str(), found, copy.table.c_str(), columnCount);
            *message = text;
            failed = true;
            break;
        }
        sqlite3_stmt* s = insert.statement;
        for (int k = 0; k < columnCount; k++) {
            if (k >= found || fields[k].isNull) {
                sqlite3_bind_null(s, k + 1);
            } else {
                sqlite3_bind_text(s, k + 1, fields[k].text, fields[k].length, SQLITE_STATIC);
            }
        }
        int rc = sqlite3_step(s);
        if (rc == SQLITE_DONE) {
            stored += sqlite3_changes(engine);
            sqlite3_reset(s);
            continue;
        }
        *message = sqlite3_errmsg(engine);
        keepRows = copy.conflict == CopyFail && (rc & 0xff) == SQLITE_CONSTRAINT;
        sqlite3_reset(s);
        failed = true;
    }
    sqlite3_clear_bindings(insert.statement);

    if (sqlite3_get_autocommit(engine)) {  // "or rollback" already ended the whole transaction
        return failed ? 0 : 1;
    }
    if (failed && !keepRows) {
        ExecSimple(engine, "ROLLBACK TO lumo_copy");
        ExecSimple(engine, "RELEASE lumo_copy");
        return 0;
    }
    if (ExecSimple(engine, "RELEASE lumo_copy") != SQLITE_OK) {
        if (!failed) *message = sqlite3_errmsg(engine);
        ExecSimple(engine, "ROLLBACK TO lumo_copy");
        ExecSimple(engine, "RELEASE lumo_copy");
        return 0;
    }
    *rows = stored;
    return failed ? 0 : 1;
}
