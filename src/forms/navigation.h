// Navigation state of the forms layer: logon state, the page history ring, the query text of the
// current bundle page, the print collection and the configuration settings read from "config.ini".
// Lives in FormsBlock::nav.
#pragma once
#include <cstdint>

constexpr int kHistorySize = 30;
constexpr int kHistoryEntryCapacity = 1030;  // same as a page address
constexpr int kConfigSettingCount = 20;      // settings 1..20; slot 0 unused
constexpr int kConfigValueLength = 45;       // bytes kept of a value read from the file
constexpr int kConfigServerLength = 99;      // bytes kept of the server address (IP), which the
                                             // client reads whole: "https://" and a long host name
constexpr int kConfigTextLimit = 1023;       // bytes written to the file at most
constexpr int kDefaultTextCapacity = 100;

// Kind of the last print request (print collection).
enum PrintKind : int32_t {
    kPrintBuild = 0,
    kPrintStart = 1,
    kPrintAppend = 2,
};

// Settings of the runtime used by the built-in pages. The scramble key's first byte is combined
// with every password byte; its top bit is set so that a printable ASCII password can never
// scramble into NUL, "&", CR or LF, which would break the one-line "config.ini".
struct BuiltinPageSettings {
    uint8_t scrambleKey[7] = {0xA5, 0x4C, 0x75, 0x6D, 0x6F, 0x33, 0x36};
    char logonUserId[kDefaultTextCapacity] = {};
    char logonPassword[kDefaultTextCapacity] = {};
    char configUserId[kDefaultTextCapacity] = {};
    char configPassword[kDefaultTextCapacity] = {};
    char configConfirm[kDefaultTextCapacity] = {};
    char serverHost[kDefaultTextCapacity] = {};
    char proxyHost[kDefaultTextCapacity] = {};
};

struct NavigationState {
    int32_t loggedOn = 0;     // a user has logged on since start-up
    int32_t localSubmit = 0;  // the page on screen submits to the runtime itself (logon, configuration)
    int32_t pendingResult = 0;  // 2 while a submission runs, 5 when it ended without a new page
    int32_t loadDepth = 0;      // page loads in progress (a page script may load another page)

    char history[kHistorySize][kHistoryEntryCapacity] = {};
    int32_t historyNext = 0;  // entry the next recording writes

    char pageQuery[kHistoryEntryCapacity] = {};  // "&..." of the current bundle page, or empty

    int32_t printKind = kPrintBuild;  // kind of the last print request
    int32_t printLength = 0;          // bytes collected in pageBuffer

    // Configuration settings 1..20 (UID, PWD, USRID, IP, Port, BP, UP, PI, HN, LOG, A..J).
    char settings[kConfigSettingCount + 1][kConfigValueLength + 1] = {};
    int32_t settingsRead = 0;  // 1 once a "config.ini" has been read

    BuiltinPageSettings defaults;
};
