// The generated configuration and logon pages, the first run without "config.ini", saving the
// configuration, logging on, and the refusals with their messages.
#include <cstring>

#include "data/http_client.h"
#include "forms/config_file.h"
#include "forms/page_loader_fixture.h"
#include "forms/submit.h"

namespace {

// XOR with a constant is its own inverse, so the same step hides and recovers a password: 's'
// (0x73) becomes 0xD6 and 0xD6 becomes 's'. The byte 0xA5 would turn into 0, which is why one of
// the refusal cases below uses a password holding it.
std::string Scrambled(const std::string& password)
{
    std::string s = password;
    for (char& c : s) c = (char)((unsigned char)c ^ 0xA5);
    return s;
}

// Gives "(none)" when the read fails, so a missing "config.ini" can't be mistaken for an empty one
// in a comparison.
std::string ConfigText(AppContext* ctx)
{
    std::string text;
    if (!ReadBundleText(ctx, "config.ini", &text)) return "(none)";
    return text;
}

class BuiltinPageTest : public NavigationTest {
protected:
    // Submits the page with the focus on the named button; returns what the message box showed.
    std::string SubmitWith(const char* button)
    {
        Focus(button);
        // The capture has to start before the submit, because the message texts are picked out of
        // what the submit prints to standard output.
        testing::internal::CaptureStdout();
        SubmitForm(ctx);
        std::string out = testing::internal::GetCapturedStdout();
        std::string shown;
        size_t at = 0;
        while ((at = out.find("Message: ", at)) != std::string::npos) {
            // "Message: " is 9 characters, so the text runs from at + 9 up to the line's end.
            // Without a closing newline, end is npos: substr then takes the rest and the next find
            // ends the loop. Several messages are joined without a separator, and an empty result
            // means none was shown.
            size_t end = out.find('\n', at);
            shown += out.substr(at + 9, end - at - 9);
            at = end;
        }
        return shown;
    }
};

TEST_F(BuiltinPageTest, GeneratedConfigurationPageHasItsControlsAndDefaults)
{
    Open("config_page", {});
    ASSERT_EQ(LoadPage(ctx, "?0"), 1);  // no "config.ini": the configuration page
    // nth counts from 0 among controls sharing a name: "Label2" 0 is the "UID" label and "Label2"
    // 8 is "ProxyIP". A maxLength of -1 marks a row whose MaxLength is not compared.
    struct Row { const char* name; int nth; int type; int x, y, w, maxLength; const char* value; int validate; };
    const Row rows[] = {
        {"Label1", 0, kTypeLabel, 3, 6, 128, 100, "Lumo Inital Settings", 0},
        {"link1", 0, kTypeLink, 120, 6, 80, -1, "Go Home", 0},
        {"Label2", 0, kTypeLabel, 9, 20, 80, 100, "UID", 0},
        {"UID", 0, kTypeText, 71, 20, 80, 100, "", 1},
        {"Label2", 1, kTypeLabel, 9, 40, 80, 100, "Old Pass", 0},
        {"OLD", 0, kTypeText, 71, 40, 80, 100, "", 0},
        {"PWD", 0, kTypeText, 71, 60, 80, 100, "", 1},
        {"CON", 0, kTypeText, 71, 80, 80, 100, "", 1},
        {"USRID", 0, kTypeText, 71, 100, 80, 100, "1", 0},
        {"IP", 0, kTypeText, 71, 120, 80, kConfigServerLength, "", 0},
        {"Port", 0, kTypeText, 71, 140, 30, 10, "80", 0},
        {"BP", 0, kTypeText, 71, 160, 80, 100, "lumoss", 0},
        {"UP", 0, kTypeCheck, 9, 180, 80, -1, "0", 0},
        {"LOG", 0, kTypeCheck, 80, 180, 80, -1, "0", 0},
        {"Label2", 8, kTypeLabel, 9, 200, 80, 100, "ProxyIP", 0},
        {"HN", 0, kTypeText, 71, 220, 80, 100, "Lumo", 0},
        {"s1", 0, kTypeSubmit, 20, 240, 80, -1, "Save", 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.name) + " " + std::to_string(r.nth));
        Control* c = FindNthControl(ctx, r.name, r.nth);
        ASSERT_NE(c, nullptr);
        // Only the low byte of type is compared with the kType constants; higher bits are left out
        // of the check.
        EXPECT_EQ(c->type & 0xFF, r.type);
        EXPECT_EQ(c->X, r.x);
        EXPECT_EQ(c->Y, r.y);
        EXPECT_EQ(c->W, r.w);
        if (r.maxLength >= 0) EXPECT_EQ(c->MaxLength, r.maxLength);
        EXPECT_STREQ(ControlValueText(ctx, c), r.value);
        EXPECT_EQ(c->Validate, r.validate);
    }
    EXPECT_EQ(Named("Label1")->Font, 5);
    // What ext points to depends on the control's type: a LinkExt for the link, but plain text for
    // the check box further down. A cast that doesn't match the type would read the wrong memory.
    EXPECT_STREQ(((LinkExt*)Named("link1")->ext)->URL, "?0");
    EXPECT_STREQ(Named("s1")->Handler, "?A");
    EXPECT_EQ(Named("OLD")->subtype, kFieldPassword);
    EXPECT_STREQ((const char*)Named("UP")->ext, "UseProxy");
}

TEST_F(BuiltinPageTest, FirstRunSavesTheConfigurationThenLogsOn)
{
    Open("first_run", {{"orders.frm", "Orders <TEXT NAME='id'>"}});
    // The load succeeds although the page asked for is not the one opened: without a configuration
    // the request ends on "?A", as the next check shows.
    ASSERT_EQ(LoadPage(ctx, "!orders.frm"), 1);
    ASSERT_STREQ(ctx->page.currentPageUrl, "?A");
    SetValue("UID", "Ann");
    SetValue("PWD", "s3cret");
    // PWD and CON must match for the save to go through. OLD is left empty, which is accepted here
    // because no password is stored yet.
    SetValue("CON", "s3cret");
    SetValue("IP", "10.0.0.5");
    SetValue("Port", "8080");
    SetValue("UP", "1");
    EXPECT_EQ(SubmitWith("s1"), "");
    // The keys come in a fixed order, and a key without a value is still written, as with PI. The
    // check box left alone is stored as empty (LOG=), not as the "0" its control shows.
    EXPECT_EQ(ConfigText(ctx),
              "?A?UID=Ann&PWD=" + Scrambled("s3cret") + "&USRID=1&IP=10.0.0.5&Port=8080&BP=lumoss&UP=1&PI=&HN=Lumo&LOG=&");
    // The saved values are in use at once, without another start. The base path gains a slash on
    // both sides, "lumoss" becoming "/lumoss/", and useProxy holds the character '1', not the
    // number.
    EXPECT_STREQ(ctx->data.http.serverHost, "10.0.0.5");
    EXPECT_EQ(ctx->data.http.port, 8080);
    EXPECT_STREQ(ctx->data.http.basePath, "/lumoss/");
    EXPECT_EQ(ctx->data.http.useProxy, '1');
    // The next page is the logon page, now that there is a configuration.
    EXPECT_STREQ(ctx->page.currentPageUrl, "?L");
    EXPECT_EQ(Names(), "UID,PWD,SUBMIT1");

    struct LogonCase { const char* id; const char* uid; const char* pwd; int loggedOn; const char* message; };
    // The cases run in order on one logon page, so the successful one must stay last. The user id
    // matches in either case ("ANN" for "Ann"), the password only exactly ("S3CRET" is refused).
    const LogonCase cases[] = {
        {"logon-1", "Ann", "S3CRET", 0, "Invalid Uid/Pwd."},
        {"logon-2", "Bob", "s3cret", 0, "Invalid Uid/Pwd."},
        {"logon-3", "Ann", "", 0, "Invalid Uid/Pwd."},
        {"logon-4", "ANN", "s3cret", 1, ""},
    };
    for (const LogonCase& c : cases) {
        SCOPED_TRACE(c.id);
        SetValue("UID", c.uid);
        SetValue("PWD", c.pwd);
        EXPECT_EQ(SubmitWith("SUBMIT1"), c.message);
        EXPECT_EQ(ctx->page.nav.loggedOn, c.loggedOn);
    }
    EXPECT_STREQ(CurrentHistoryEntry(ctx), "?00");
    EXPECT_EQ(Text(), "     Welcome to Lumo |     | |     | ");
    // A bundle page whose name holds "logon." logs the user off.
    LoadPage(ctx, "!mylogon.frm");
    EXPECT_EQ(ctx->page.nav.loggedOn, 0);
}

TEST_F(BuiltinPageTest, PasswordsWithEscapedCharactersLogOn)
{
    // These characters have a meaning of their own in form data or URLs. Scrambling keeps them
    // from splitting the stored line: '&' (0x26) is written as 0x83.
    const char* passwords[] = {"a b", "50%&+=?x", "tab\there"};
    int i = 0;
    for (const char* password : passwords) {
        SCOPED_TRACE(password);
        // The folder is numbered rather than named after the password, whose characters may not
        // suit a file name.
        Open(("escaped_" + std::to_string(i++)).c_str(), {{"config.ini", "?A?UID=ann&PWD=" + Scrambled(password) + "&"}});
        // With the configuration read first, "?0" gives the logon page with its SUBMIT1 button; in
        // a bundle without "config.ini" the same address gives the configuration page.
        ASSERT_EQ(LoadConfigurationAtStartup(ctx), 1);
        ASSERT_EQ(LoadPage(ctx, "?0"), 1);
        SetValue("UID", "ann");
        SetValue("PWD", password);
        EXPECT_EQ(SubmitWith("SUBMIT1"), "");
        EXPECT_EQ(ctx->page.nav.loggedOn, 1);
    }
}

TEST_F(BuiltinPageTest, SaveRefusalsLeaveTheFileUnchanged)
{
    // LOG is stored as "1" and UP as empty, so the loaded page shows one check box ticked and the
    // other not.
    const std::string stored = "?A?UID=ann&PWD=" + Scrambled("old") + "&USRID=3&IP=h&Port=80&BP=b&UP=&PI=&HN=&LOG=1&";
    struct SaveCase { const char* id; const char* old; const char* pwd; const char* con; const char* uid; const char* message; };
    // Each case breaks one rule and keeps the others: a wrong old password, a confirmation
    // differing only in case, a byte 0xA5 that would scramble to 0, an '&' that would end the UID
    // field early, and an empty required field.
    const SaveCase cases[] = {
        {"save-1", "wrong", "new", "new", "ann", "Old Password Invalid."},
        {"save-2", "old", "new", "neW", "ann", "Password and Confirm Mismatch."},
        {"save-3", "old", "ab\xC2\xA5", "ab\xC2\xA5", "ann",
         "Password holds a character that cannot be stored; choose another password."},
        {"save-4", "old", "new", "new", "a&b", "The setting UID may not hold \"&\" or a line break."},
        {"save-5", "old", "", "", "ann", "Error: Field Empty !"},
    };
    for (const SaveCase& c : cases) {
        SCOPED_TRACE(c.id);
        Open(c.id, {{"config.ini", stored}});
        LogOn();
        ASSERT_EQ(LoadPage(ctx, "?A"), 1);
        EXPECT_EQ(ctx->page.nav.localSubmit, 1);
        // The fields come filled from the file, the password excepted.
        EXPECT_STREQ(Named("UID")->Value, "ann");
        EXPECT_STREQ(Named("PWD")->Value, "");
        EXPECT_STREQ(ControlValueText(ctx, Named("LOG")), "1");
        EXPECT_STREQ(ControlValueText(ctx, Named("UP")), "0");
        SetValue("OLD", c.old);
        SetValue("PWD", c.pwd);
        SetValue("CON", c.con);
        SetValue("UID", c.uid);
        EXPECT_EQ(SubmitWith("s1"), c.message);
        // The message alone would not prove a refusal, so the file is compared byte for byte as
        // well.
        EXPECT_EQ(ConfigText(ctx), stored);
        EXPECT_STREQ(ctx->page.currentPageUrl, "?A");
    }
}

TEST_F(BuiltinPageTest, SpareKeysAreSavedOnlyForControlsOfThatName)
{
    // Under the name "!config.frm" this page takes the place of the generated one. It has controls
    // for just two of the spare keys, C and J.
    const std::string page =
        "<TEXT NAME='UID' VALUE='u'><PASSWORD NAME='OLD'><PASSWORD NAME='PWD' VALUE='p'>"
        "<PASSWORD NAME='CON' VALUE='p'><TEXT NAME='C' VALUE='spare'><CHECK NAME='J' CHECKED='1'>"
        "<SUBMIT NAME='go' URL='?A'>";
    Open("spare", {{"!config.frm", page}});
    LogOn();
    ASSERT_EQ(LoadPage(ctx, "?A"), 1);
    SetValue("PWD", "p");
    SetValue("CON", "p");
    EXPECT_EQ(SubmitWith("go"), "");
    // The fixed keys are written even where the page has no control for them, such as USRID and
    // IP, while of the spare keys only C and J appear.
    EXPECT_EQ(ConfigText(ctx), "?A?UID=u&PWD=" + Scrambled("p") + "&USRID=&IP=&Port=&BP=&UP=&PI=&HN=&LOG=&C=spare&J=1&");
    // The spare keys are indexed from A, so C is at offset 2.
    EXPECT_STREQ(ctx->page.nav.settings[kConfigSpareFirst + 2], "spare");
}

// A server address the client keeps whole must come back whole through the page: shown in full,
// saved unchanged by a save that does not touch it, and read whole again.
TEST_F(BuiltinPageTest, ServerAddressKeepsItsWholeLengthThroughThePage)
{
    struct LengthCase { const char* id; int length; };
    // The address has a longer limit than the other settings. "one-past" is one byte more than
    // those may hold and must still survive, which fails if the address goes through a buffer of
    // the common size.
    const LengthCase cases[] = {
        {"short", 9}, {"settings-length", kConfigValueLength}, {"one-past", kConfigValueLength + 1},
        {"longest", kConfigServerLength},
    };
    for (const LengthCase& c : cases) {
        SCOPED_TRACE(c.id);
        std::string server = c.length < 12 ? std::string((size_t)c.length, 'h')
                                           : "https://" + std::string((size_t)c.length - 12, 'h') + ".net";
        ASSERT_EQ(server.size(), (size_t)c.length);
        const std::string stored = "?A?UID=ann&PWD=" + Scrambled("pw") + "&USRID=3&IP=" + server +
                                   "&Port=80&BP=b&UP=&PI=&HN=&LOG=&";
        Open(c.id, {{"config.ini", stored}});
        LogOn();
        // The second round loads what the first one saved, so a loss that shows only after a save
        // and a reload is caught too.
        for (int round = 0; round < 2; round++) {
            SCOPED_TRACE(round);
            ASSERT_EQ(LoadPage(ctx, "?A"), 1);
            EXPECT_EQ(std::string(ControlValueText(ctx, Named("IP"))), server);
            // The new password equals the old one, so a correct save rewrites exactly the stored
            // line.
            SetValue("OLD", "pw");
            SetValue("PWD", "pw");
            SetValue("CON", "pw");
            EXPECT_EQ(SubmitWith("s1"), "");
            EXPECT_EQ(ConfigText(ctx), stored);
            EXPECT_EQ(std::string(ctx->data.http.configServerHost), server);
        }
    }
}

// Values that reading the file would cut short, or a line past the file's limit, are refused with a
// message and the file stays as it was.
TEST_F(BuiltinPageTest, SettingsPastTheirLimitAreRefusedNotCut)
{
    const std::string stored = "?A?UID=ann&PWD=" + Scrambled("pw") + "&USRID=3&IP=h&Port=80&BP=b&UP=&PI=&HN=&LOG=&";
    // MAXLENGTH is above every limit tested, so that the control does not shorten a value before
    // the save can refuse it.
    std::string page =
        "<TEXT NAME='UID' MAXLENGTH='200'><PASSWORD NAME='OLD'><PASSWORD NAME='PWD' MAXLENGTH='200'>"
        "<PASSWORD NAME='CON' MAXLENGTH='200'><TEXT NAME='IP' MAXLENGTH='200'>";
    // Together with UID, PWD and IP these make 20 settings, the ten spare keys included, as many
    // as the "all" case needs to overfill the line.
    const char* const others[] = {"USRID", "Port", "BP", "UP", "PI", "HN", "LOG",
                                  "A", "B", "C", "D", "E", "F", "G", "H", "I", "J"};
    for (const char* name : others) page += std::string("<TEXT NAME='") + name + "' MAXLENGTH='200'>";
    page += "<SUBMIT NAME='go' URL='?A'>";
    const std::string at45(kConfigValueLength, 'v'), at46(kConfigValueLength + 1, 'v');
    struct RefusalCase { const char* id; const char* name; std::string value; const char* message; };
    // The last case keeps each value within its own limit: 19 values of 45 bytes and an address of
    // 99 make 954. The names, the '=' and '&' signs and the leading "?A?" add 81, giving 1035,
    // more than the 1023 allowed.
    const RefusalCase cases[] = {
        {"ip-past", "IP", std::string(kConfigServerLength + 1, 'h'), "The setting IP may hold at most 99 bytes."},
        {"bp-past", "BP", at46, "The setting BP may hold at most 45 bytes."},
        {"uid-past", "UID", at46, "The setting UID may hold at most 45 bytes."},
        {"pwd-past", "PWD", at46, "The setting PWD may hold at most 45 bytes."},
        {"line-past", "all", at45, "The settings are too long to be stored (1023 bytes at most)."},
    };
    for (const RefusalCase& c : cases) {
        SCOPED_TRACE(c.id);
        Open(c.id, {{"config.ini", stored}, {"!config.frm", page}});
        LogOn();
        ASSERT_EQ(LoadPage(ctx, "?A"), 1);
        SetValue("OLD", "pw");
        SetValue("PWD", "pw");
        SetValue("CON", "pw");
        SetValue("UID", "ann");
        if (std::string(c.name) == "all") {
            // Every setting at its own limit: the line passes the file's.
            SetValue("UID", c.value.c_str());
            SetValue("PWD", c.value.c_str());
            SetValue("CON", c.value.c_str());
            SetValue("IP", std::string(kConfigServerLength, 'h').c_str());
            for (const char* name : others) SetValue(name, c.value.c_str());
        } else {
            SetValue(c.name, c.value.c_str());
            // CON has to follow PWD, or the mismatch message could appear in place of the one
            // about length.
            if (std::string(c.name) == "PWD") SetValue("CON", c.value.c_str());
        }
        EXPECT_EQ(SubmitWith("go"), c.message);
        EXPECT_EQ(ConfigText(ctx), stored);
    }
}

}  // namespace
