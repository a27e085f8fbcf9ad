// The tokenizer: one current token at a time from the text being read, keywords by name or by
// stored two-byte code, one token of push-back.
#pragma once
#include "script/script_block.h"

struct AppContext;

void NextToken(AppContext* ctx);
// Restores the read position to the start of the current token.
void PushBackToken(AppContext* ctx);
// Skips to just after the end of the physical line.
void SkipPhysicalLine(AppContext* ctx);
// 1 for characters that end an identifier or number.
int IsSeparatorChar(int c);
// 1 for characters that may start an identifier.
int IsIdentifierStart(int c);
// Forgets every cached token (the page script changed).
void InvalidateTokenCache(AppContext* ctx);
void FreeTokenCache(AppContext* ctx);

// Where the reader stands; saved around nested runs and evaluations of other texts.
struct ReaderState {
    const char* sourceStart;
    const char* position;
    const char* tokenStart;
    const char* lineStart;
    int32_t storedMode;
};
ReaderState SaveReader(AppContext* ctx);
void RestoreReader(AppContext* ctx, const ReaderState& state);
// Starts reading text from its beginning.
void BeginReading(AppContext* ctx, const char* text);
