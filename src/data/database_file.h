// The application database file: a standard SQLite 3 file that every SQLite tool opens, marked as
// this system's by the application id in its header. Files of the earlier format (the engine's
// image behind a 48-byte header text) are converted in place the first time they are opened.
#pragma once
#include <cstdint>

constexpr int32_t kDbApplicationId = 0x4C756D6F;  // "Lumo" in the header's application-id field

constexpr int kDbLegacyHeaderSize = 48;
extern const char kDbLegacyHeaderText[kDbLegacyHeaderSize];  // the text and its zero byte

// Readies the file before the engine opens it. A file that starts with the earlier format's header
// text is converted: its pending journal is rolled back, the image is copied without the header
// text into "<path>.convert", checked, marked and renamed over the original. A kill at any moment
// leaves either the old file or the converted one. Returns 1 when the file may be opened (also when
// it does not exist or is not of the earlier format), 0 with the reason in error.
int PrepareDatabaseFile(const char* path, char* error, int errorLength);

// Name of the engine file layer that reads files of the earlier format (registered on first use):
// for the main database file every offset is moved by the header size; journals and temporary
// files pass through unchanged.
const char* DbLegacyVfsName();
