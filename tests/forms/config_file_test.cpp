// "config.ini": finding keys, the stored user id, and the password scramble that must never
// produce a byte the one-line file cannot hold.
#include "forms/config_file.h"
#include "forms/page_loader_fixture.h"

namespace {

TEST(ConfigFile, FindsKeysAfterQuestionMarkOrAmpersand)
{
    struct FindCase { const char* id; const char* text; const char* key; int found; const char* value; };
    const FindCase cases[] = {
        {"find-1", "?A?UID=ann&PWD=x&", "UID", 1, "ann"},
        {"find-2", "?A?UID=ann&PWD=x&", "uid", 1, "ann"},
        {"find-3", "UID=ann&PWD=x", "UID", 0, ""},      // no '?' or '&' before the very first key
        {"find-4", "?A?UID=ann&PWD=x", "PWD", 1, "x"},  // the value runs to the end
        {"find-5", "?A?XUID=1&UID=2&", "UID", 1, "2"},
        {"find-6", "?A?UID=&PWD=x&", "UID", 1, ""},
        {"find-7", "?A?IP=0123456789012345678901234567890123456789012345678&", "IP", 1,
         "012345678901234567890123456789012345678901234"},  // cut to 45 bytes
        {"find-8", "?A?PWD=x&", "UID", 0, ""},
    };
    for (const FindCase& c : cases) {
        SCOPED_TRACE(c.id);
        char value[46];
        EXPECT_EQ(FindConfigValue(c.text, c.key, value, sizeof value), c.found);
        EXPECT_STREQ(value, c.value);
    }
}

TEST_F(NavigationTest, StoreUserIdReplacesOnlyThatEntry)
{
    struct StoreCase { const char* id; const char* before; const char* after; };
    const StoreCase cases[] = {
        {"usrid-1", "?A?UID=ann&PWD=x&USRID=1&IP=h&Port=80&", "?A?UID=ann&PWD=x&IP=h&Port=80&USRID=42&"},
        {"usrid-2", "?A?UID=ann&PWD=x&", "?A?UID=ann&PWD=x&USRID=42&"},
        {"usrid-3", "?A?UID=a&usrid=9", "?A?UID=a&USRID=42&"},
        {"usrid-4", "?A?UID=a", "?A?UID=a&USRID=42&"},
    };
    for (const StoreCase& c : cases) {
        SCOPED_TRACE(c.id);
        Open(c.id, {{"config.ini", c.before}});
        EXPECT_EQ(StoreUserId(ctx, "42"), 1);
        std::string text;
        ASSERT_TRUE(ReadBundleText(ctx, "config.ini", &text));
        EXPECT_EQ(text, c.after);
        EXPECT_STREQ(ctx->page.nav.settings[kConfigUsrId], "42");
    }
    // A user id that would take the line past the file's limit is refused, not cut with the entries
    // after it.
    const std::string full = "?A?UID=ann&PWD=x&USRID=1&A=" + std::string(kConfigTextLimit - 40, 'a') + "&LOG=1&";
    Open("usrid-full", {{"config.ini", full}});
    EXPECT_EQ(StoreUserId(ctx, std::string(60, '7').c_str()), 0);
    std::string text;
    ASSERT_TRUE(ReadBundleText(ctx, "config.ini", &text));
    EXPECT_EQ(text, full);
}

TEST_F(NavigationTest, ScrambleOfPrintablePasswordsAlwaysFitsTheFile)
{
    Open("scramble", {});
    EXPECT_EQ(ctx->page.nav.defaults.scrambleKey[0] & 0x80, 0x80);
    for (int b = 0x20; b < 0x7F; b++) {
        char password[2] = {(char)b, 0};
        EXPECT_EQ(PasswordScrambleIsSafe(ctx, password), 1) << b;
    }
    // Scrambling twice gives the password back.
    char text[] = "Pass word!";
    ScramblePassword(ctx, text, 10);
    EXPECT_STRNE(text, "Pass word!");
    ScramblePassword(ctx, text, 10);
    EXPECT_STREQ(text, "Pass word!");
    // Bytes that would scramble into NUL, '&', CR or LF are refused.
    for (int bad : {0, (int)'&', (int)'\r', (int)'\n'}) {
        char password[3] = {'a', (char)(bad ^ 0xA5), 0};
        EXPECT_EQ(PasswordScrambleIsSafe(ctx, password), 0) << bad;
    }
    // The key is a setting: another key changes the stored form.
    ctx->page.nav.defaults.scrambleKey[0] = 0x81;
    char other[] = "a";
    ScramblePassword(ctx, other, 1);
    EXPECT_EQ((unsigned char)other[0], 'a' ^ 0x81);
}

TEST_F(NavigationTest, ReadingTheFileConfiguresTheClient)
{
    Open("config_read", {{"!config.ini", "?A?UID=u&PWD=&IP=example.test&Port=8081&BP=app&UP=1&PI=proxy.test&LOG=1&"}});
    EXPECT_EQ(LoadConfigurationAtStartup(ctx), 1);
    EXPECT_STREQ(ctx->data.http.serverHost, "example.test");
    EXPECT_STREQ(ctx->data.http.proxyHost, "proxy.test");
    EXPECT_STREQ(ctx->data.http.basePath, "/app/");
    EXPECT_EQ(ctx->data.http.port, 8081);
    EXPECT_EQ(ctx->data.http.useProxy, '1');
    EXPECT_EQ(ctx->data.http.logEnabled, 1);
    EXPECT_STREQ(ctx->page.nav.settings[kConfigUid], "u");
    // Without a file nothing changes.
    Open("config_none", {});
    EXPECT_EQ(LoadConfigurationAtStartup(ctx), 0);
    EXPECT_EQ(ctx->page.nav.settingsRead, 0);
}

}  // namespace
