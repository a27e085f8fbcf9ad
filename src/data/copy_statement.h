// The "copy" statement: loads a text file into a table, one row per line.
//   copy [or ROLLBACK|ABORT|FAIL|IGNORE|REPLACE] [schema.]table from 'file' [using delimiters 'text']
// File format: columns separated by the delimiter (a tab by default); a backslash escapes the next
// character ("\t", "\n", "\r" stand for tab, line feed and carriage return, a backslash before a
// line end continues the value on the next line, before any other character it stands for that
// character); a field of exactly "\N" is NULL. Fewer fields than columns leave the rest NULL.
#pragma once
#include <cstdint>
#include <string>

struct sqlite3;

enum CopyConflict { CopyAbort, CopyRollback, CopyFail, CopyIgnore, CopyReplace };

struct CopyStatement {
    CopyConflict conflict = CopyAbort;
    std::string schema;             // empty: the engine's usual table look-up
    std::string table;
    std::string fileName;
    std::string delimiter = "\t";
};

// 1 when the text (after blanks and comments) begins with the word "copy".
int IsCopyStatement(const char* text);

// Reads a copy statement starting at text. 1 with the parts and *next just after the statement (and
// its ";"); 0 with an engine-style syntax message.
int ParseCopyStatement(const char* text, CopyStatement* out, const char** next, std::string* message);

// Runs the load in one transaction (a savepoint inside an open transaction). 1 on success with the
// number of rows stored in *rows; 0 with the message. On failure nothing of this load is kept,
// except with "or fail", which keeps the rows before the failing one, and "or rollback", which
// also rolls back the enclosing transaction.
int RunCopy(sqlite3* engine, const CopyStatement& copy, int64_t* rows, std::string* message);

// Skips blanks, ";" and SQL comments.
const char* SkipSqlSpace(const char* text);
