// The configuration file "config.ini" of the bundle: one line in query form
// "?A?UID=...&PWD=...&USRID=...&IP=...&Port=...&BP=...&UP=...&PI=...&HN=...&LOG=...&" with the
// spare keys A to J after it. Reading stores the settings in ctx->page.nav.settings, can fill the
// current page's fields and configure the HTTP client. Passwords are stored scrambled.
#pragma once
#include <string>

struct AppContext;

// Setting indexes (1..20).
enum ConfigSetting : int {
    kConfigUid = 1, kConfigPwd = 2, kConfigUsrId = 3, kConfigIp = 4, kConfigPort = 5, kConfigBasePath = 6,
    kConfigUseProxy = 7, kConfigProxy = 8, kConfigHostName = 9, kConfigLog = 10,
    kConfigSpareFirst = 11, kConfigSpareLast = 20,
};

// Key of the optional file of extra trusted authorities for "https://" servers, written after the
// twenty settings ("...&CA=/etc/lumo/ca.pem&"); builds that do not know it pass over it.
constexpr char kConfigCaKey[] = "CA";

// Key of a setting index ("UID", ..., "LOG", "A".."J"); "" outside 1..20.
const char* ConfigKeyName(int index);

// Bytes of a setting's value that reading the file keeps: the server address (IP) is kept whole up to
// kConfigServerLength, every other setting up to kConfigValueLength. A save refuses longer values,
// which would come back cut short.
int ConfigValueLimit(int index);

// Finds key in a query-form text: the name must follow a '?' or '&' and is compared without regard
// to case; the value runs to the next '&' or the end, cut to capacity - 1 bytes. Returns 1 when
// found (value filled), 0 otherwise (value emptied).
int FindConfigValue(const char* text, const char* key, char* value, int capacity);

// Reads a whole bundle file; a name is tried with a leading '!' and then without. Returns 1 and
// fills out, 0 when the bundle has neither.
int ReadBundleText(AppContext* ctx, const char* name, std::string* out);
// Replaces the contents of a bundle file (created when absent). Returns 1 on success.
int WriteBundleText(AppContext* ctx, const char* name, const char* text, int length);
// Name a save writes: "config.ini", or "!config.ini" when the bundle holds that name (reading
// looks there first, so a save elsewhere would never be read back).
const char* ConfigFileWriteName(AppContext* ctx);
// 1 when the bundle holds "!config.ini" or "config.ini".
int ConfigFileExists(AppContext* ctx);

// Reads text, or "config.ini" when text is null or empty, into the twenty settings. fillPage gives
// every control of the current page named like a key (except PWD) the stored value; configureHttp
// configures the HTTP client and its logging. Returns 1 when settings were read, 0 when there is
// no file (nothing changes then).
int ReadConfiguration(AppContext* ctx, const char* text, int fillPage, int configureHttp);

// Scrambles (or unscrambles: the same operation) length bytes in place with the scramble key.
void ScramblePassword(AppContext* ctx, char* text, int length);
// 1 when the scrambled form of password holds no NUL, '&', CR or LF byte, so that it survives a
// round trip through "config.ini".
int PasswordScrambleIsSafe(AppContext* ctx, const char* password);

// Replaces the USRID entry of "config.ini" with value, keeping every other entry, and reads the
// settings again (without configuring HTTP). Returns 1 when the file was written.
int StoreUserId(AppContext* ctx, const char* value);
