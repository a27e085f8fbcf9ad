// The application database file: the engine's own file image behind a 48-byte header text of this
// system. A file that does not start with the header text is refused as "not a database" (and
// never written to); a stock engine refuses our files for the same reason.
#pragma once

constexpr int kDbHeaderSize = 48;
extern const char kDbHeaderText[kDbHeaderSize];  // the text and its zero byte

// Name of the engine file layer that adds and checks the header (registered on first use).
const char* DbFileVfsName();
