// Reading and writing the bundle's "config.ini", password scrambling and the stored user id.
#include "forms/config_file.h"

#include <cstdlib>
#include <cstring>

#include "data/http_client.h"
#include "forms/control.h"
#include "base/app_context.h"
#include "base/text_utils.h"
#include "storage/bundle_store.h"

// Compares n bytes ignoring ASCII case; 0 when equal.
static int CompareNoCaseN(const char* a, const char* b, size_t n)
{
    for (size_t i = 0; i < n; i++) {
        int x = (unsigned char)a[i], y = (unsigned char)b[i];
        if (x >= 'a' && x <= 'z') x -= 32;
        if (y >= 'a' && y <= 'z') y -= 32;
        if (x != y) return x - y;
        // Both strings end here, so nothing after the NUL is read even when n is larger.
        if (!x) return 0;
    }
    return 0;
}

// The order must match ConfigSetting, because the enum values index this table directly. The empty
// entry 0 fills the gap left by indexes that start at 1, and ReadConfiguration loops from 1 for
// the same reason.
static const char* const kConfigKeys[kConfigSettingCount + 1] = {
    "", "UID", "PWD", "USRID", "IP", "Port", "BP", "UP", "PI", "HN", "LOG",
    "A", "B", "C", "D", "E", "F", "G", "H", "I", "J",
};

const char* ConfigKeyName(int index)
{
    return index >= 1 && index <= kConfigSettingCount ? kConfigKeys[index] : "";
}

int ConfigValueLimit(int index)
{
    return index == kConfigIp ? kConfigServerLength : kConfigValueLength;
}

int FindConfigValue(const char* text, const char* key, char* value, int capacity)
{
    if (capacity > 0) value[0] = 0;
    if (!text || !key || !key[0]) return 0;
    size_t keyLength = std::strlen(key);
    for (const char* p = text; *p; p++) {
        // An entry starts only after a separator, so in "UID=7&PWD=x" the key PWD is found and UID
        // is not.
        if (*p != '?' && *p != '&') continue;
        const char* name = p + 1;
        const char* eq = name;
        while (*eq && *eq != '=' && *eq != '&' && *eq != '?') eq++;
        // A name that meets another separator before its '=' is no entry. In "?A?UID=5" the first
        // '?' gives "A" and is passed over, and the second one gives UID with the value "5".
        if (*eq != '=' || (size_t)(eq - name) != keyLength) continue;
        if (CompareNoCaseN(name, key, keyLength) != 0) continue;
        const char* v = eq + 1;
        int n = 0;
        while (v[n] && v[n] != '&' && n < capacity - 1) {
            value[n] = v[n];
            n++;
        }
        if (capacity > 0) value[n] = 0;
        return 1;
    }
    return 0;
}

// An existing but empty file gives 1 with an empty out; 0 means that the file could not be opened,
// and out is then left untouched.
static int ReadOneBundleFile(AppContext* ctx, const char* name, std::string* out)
{
    int handle = OpenBundleFile(ctx, name, kBundleOpenRead);
    if (handle < 0) return 0;
    int32_t size = BundleFileSize(ctx, handle);
    out->assign(size > 0 ? (size_t)size : 0, '\0');
    int got = size > 0 ? ReadBundleFile(ctx, handle, out->data(), size) : 0;
    CloseBundleFile(ctx, handle);
    out->resize(got > 0 ? (size_t)got : 0);
    return 1;
}

int ReadBundleText(AppContext* ctx, const char* name, std::string* out)
{
    // One leading '!' is dropped, so "config.ini" and "!config.ini" lead to the same two tries in
    // the same order.
    const char* bare = name[0] == '!' ? name + 1 : name;
    std::string marked = std::string("!") + bare;
    if (ReadOneBundleFile(ctx, marked.c_str(), out)) return 1;
    return ReadOneBundleFile(ctx, bare, out);
}

int WriteBundleText(AppContext* ctx, const char* name, const char* text, int length)
{
    int handle = OpenBundleFile(ctx, name, kBundleOpenAlways);
    if (handle < 0) return 0;
    // The old contents are cut off before writing, so that a shorter text keeps no tail of the old
    // one. A length of 0 skips the write and still succeeds, with an empty file.
    int ok = TruncateBundleFile(ctx, handle, 0) == 0;
    SeekBundleFile(ctx, handle, 0, 0);
    if (ok && length > 0) ok = WriteBundleFile(ctx, handle, text, length) == 1;
    // Closing publishes the new text whole; a save that failed leaves the old file as it was.
    if (ok) ok = CloseBundleFile(ctx, handle);
    else AbandonBundleFile(ctx, handle);
    SyncBundle(ctx);
    return ok;
}

const char* ConfigFileWriteName(AppContext* ctx)
{
    // Reading prefers "!config.ini"; a save must land where the next read looks.
    int handle = OpenBundleFile(ctx, "!config.ini", kBundleOpenRead);
    if (handle < 0) return "config.ini";
    CloseBundleFile(ctx, handle);
    return "!config.ini";
}

int ConfigFileExists(AppContext* ctx)
{
    const char* names[] = {"!config.ini", "config.ini"};
    for (const char* name : names) {
        int handle = OpenBundleFile(ctx, name, kBundleOpenRead);
        if (handle >= 0) {
            CloseBundleFile(ctx, handle);
            return 1;
        }
    }
    return 0;
}

int ReadConfiguration(AppContext* ctx, const char* text, int fillPage, int configureHttp)
{
    NavigationState& nav = ctx->page.nav;
    std::string file;
    if (!text || !text[0]) {
        // Returning before the loop below keeps the earlier settings when there is no file. The
        // string file must live as long as text, which points into it.
        if (!ReadBundleText(ctx, "!config.ini", &file)) return 0;
        text = file.c_str();
    }
    // A key absent from the text empties its setting, so no value of an earlier reading survives.
    for (int i = 1; i <= kConfigSettingCount; i++)
        FindConfigValue(text, kConfigKeys[i], nav.settings[i], kConfigValueLength + 1);
    nav.settingsRead = 1;
    // The server is read whole, as the client keeps it: an "https://" address with a long host name
    // passes the length the settings keep, and the page must show (and save back) all of it.
    static_assert(sizeof ctx->data.http.configServerHost == kConfigServerLength + 1);
    char server[kConfigServerLength + 1];
    FindConfigValue(text, kConfigKeys[kConfigIp], server, (int)sizeof server);

    if (fillPage) {
        for (Control* c = ctx->page.firstControl; c; c = c->next) {
            for (int i = 1; i <= kConfigSettingCount; i++) {
                if (i == kConfigPwd || CompareNoCase(c->Name, kConfigKeys[i]) != 0) continue;
                const char* value = i == kConfigIp ? server : nav.settings[i];
                // A check box without a stored value is given "0" instead of an empty text.
                if (ClassOf(c).tagCode == kTagCheck && !value[0]) value = "0";
                SetControlValueText(ctx, c, value);
                break;
            }
        }
    }
    if (configureHttp) {
        char caFile[kHttpCaFileCapacity];
        FindConfigValue(text, kConfigCaKey, caFile, (int)sizeof caFile);
        HttpSetCaFile(ctx, caFile);
        HttpConfigure(ctx, server, nav.settings[kConfigProxy], nav.settings[kConfigBasePath],
                      nav.settings[kConfigUseProxy][0], std::atoi(nav.settings[kConfigPort]));
        // Only a LOG value starting with '1' acts here; other values leave the logging state as it
        // is.
        if (nav.settings[kConfigLog][0] == '1') HttpSetLogging(ctx, 1);
    }
    return 1;
}

// XOR with the same key byte twice restores the text: with key 0x10, 'A' (0x41) becomes 0x51 and
// then 0x41 again. The length is passed in because a byte equal to the key turns into 0, which
// would end a C string early.
void ScramblePassword(AppContext* ctx, char* text, int length)
{
    uint8_t key = ctx->page.nav.defaults.scrambleKey[0];
    for (int i = 0; i < length; i++) text[i] = (char)((uint8_t)text[i] ^ key);
}

int PasswordScrambleIsSafe(AppContext* ctx, const char* password)
{
    uint8_t key = ctx->page.nav.defaults.scrambleKey[0];
    for (const unsigned char* p = (const unsigned char*)password; *p; p++) {
        // The test is on the scrambled byte, so which characters are refused depends on the key:
        // with key 0x07, '!' (0x21) becomes 0x26, which is '&' and would end the entry.
        uint8_t b = (uint8_t)(*p ^ key);
        if (b == 0 || b == '&' || b == '\r' || b == '\n') return 0;
    }
    return 1;
}

int StoreUserId(AppContext* ctx, const char* value)
{
    std::string text;
    // The result is not needed: without a file the text stays empty, and the entry added below
    // becomes the whole contents.
    ReadBundleText(ctx, "!config.ini", &text);
    // Remove the existing entry up to (not including) the '&' that ends it.
    for (size_t i = 0; i + 6 <= text.size(); i++) {
        if (CompareNoCaseN(text.c_str() + i, "USRID=", 6) != 0) continue;
        // The match must begin an entry, so the tail of a longer key such as "XUSRID=" is not
        // taken for it.
        if (i > 0 && text[i - 1] != '&' && text[i - 1] != '?') continue;
        size_t end = text.find('&', i);
        if (end == std::string::npos) end = text.size();
        // For example "?A?UID=1&USRID=7&IP=h&" becomes "?A?UID=1&&IP=h&", then "?A?UID=1&IP=h&"
        // once the doubled '&' is gone. With the value 9 the text finally ends in "IP=h&USRID=9&".
        text.erase(i, end - i);
        // The '&' that ended the entry now follows the one before it; drop the doubled one.
        if (i > 0 && i < text.size() && text[i] == '&' && text[i - 1] == '&') text.erase(i, 1);
        break;
    }
    if (!text.empty() && text.back() == '&')
        text += "USRID=";
    else
        text += "&USRID=";
    text += value;
    text += '&';
    if (text.size() > (size_t)kConfigTextLimit) text.resize(kConfigTextLimit);
    int written = WriteBundleText(ctx, ConfigFileWriteName(ctx), text.data(), (int)text.size());
    // Reading back makes the settings in memory match the file, also after a failed write. With
    // both flags 0 the page's fields and the HTTP client stay as they are.
    ReadConfiguration(ctx, nullptr, 0, 0);
    return written;
}
