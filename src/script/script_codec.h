// Conversion between plain script text and the stored form, in which every keyword is a two-byte
// code (0x80 | id >> 8, id & 0xFF), optionally scrambled with the runtime's four-byte key.
#pragma once
#include <cstdint>
#include <string>

struct AppContext;

// Plain text -> stored form. Keywords are recognised as the tokenizer does in embedded scripts;
// string literals and comments are kept as written. With scramble, the result starts with a 0
// byte and the rest is XOR-ed with key (a space is put in front of the text, since the loader
// replaces the first byte by a space).
std::string EncodeStoredScript(AppContext* ctx, const std::string& plain, bool scramble, uint32_t key);
// Stored form (scrambled or not) -> plain text. Returns false when a code names no keyword.
bool DecodeStoredScript(AppContext* ctx, const std::string& stored, uint32_t key, std::string* plain);
