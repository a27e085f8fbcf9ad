// Home, logon and configuration pages, the logon check and saving the configuration.
#include "forms/builtin_pages.h"

#include <cstring>
#include <initializer_list>
#include <string>

#include "data/form_escape.h"
#include "forms/config_file.h"
#include "forms/control.h"
#include "forms/page_loader.h"
#include "forms/show_message.h"
#include "graphics/framebuffer.h"
#include "base/app_context.h"
#include "base/format_text.h"
#include "base/text_utils.h"

// Puts the first bundle file of the list that exists into pageBuffer, else the generated text.
static int FillPageBuffer(AppContext* ctx, std::initializer_list<const char*> files, const std::string& generated)
{
    std::string text;
    int found = 0;
    for (const char* name : files)
        if (ReadBundleText(ctx, name, &text)) {
            found = 1;
            break;
        }
    if (!found) text = generated;
    if (!SetPageText(ctx, text.data(), (int)text.size())) return 0;
    return (int)text.size();
}

// A default text placed inside a double-quoted attribute value: a quote would end the value early,
// so it is written as the markup's "%22" escape.
static std::string AttributeText(const char* value)
{
    std::string out;
    for (const char* p = value; *p; p++) {
        if (*p == '"') out += "%22";
        else if (*p == '%') out += "%25";
        else out += *p;
    }
    return out;
}

int GenerateHomePage(AppContext* ctx)
{
    ApplyPageStyleFile(ctx, "home.css");
    return FillPageBuffer(ctx, {"home.frm", "home.txt"},
                          "\n     Welcome to Lumo "
                          "\n\n     <link Value=\"Full Sync\" W=\"80\" URL=\"?2\"/>"
                          "\n\n     <link Value=\"Configure\" W=\"80\" URL=\"?A\"/>");
}

int GenerateLogonPage(AppContext* ctx)
{
    const BuiltinPageSettings& d = ctx->page.nav.defaults;
    ApplyPageStyleFile(ctx, "!logon.css");
    ctx->page.nav.loggedOn = 0;
    std::string text = "\n    Welcome To Lumo \n\n";
    text += "Userid   <TEXT\tNAME=\"UID\"\tW=\"100\"\tVALUE=\"" + AttributeText(d.logonUserId) + "\">\n";
    text += "Password  <PASSWORD\tNAME=\"PWD\"\tW=\"100\"\tVALUE=\"" + AttributeText(d.logonPassword) + "\">\n";
    text += "                  <SUBMIT\tNAME=\"SUBMIT1\"\tVALUE=\"Logon\"\tURL=\"?L\"\tW=\"60\">\n";
    text += "\n";
    return FillPageBuffer(ctx, {"!logon.frm", "!logon.txt"}, text);
}

struct ConfigLine {
    const char* tag;
    int x, y, w, maxLength;  // maxLength 0: none written
    const char* name;
    const char* value;       // null: none written
    const char* rest;        // further attributes
};

int GenerateConfigPage(AppContext* ctx)
{
    const BuiltinPageSettings& d = ctx->page.nav.defaults;
    ApplyPageStyleFile(ctx, "config.css");
    std::string uid = AttributeText(d.configUserId), pwd = AttributeText(d.configPassword),
                con = AttributeText(d.configConfirm), server = AttributeText(d.serverHost),
                proxy = AttributeText(d.proxyHost);
    const ConfigLine lines[] = {
        {"LABEL", 3, 6, 128, 100, "Label1", "Lumo Inital Settings", "FONT=\"5\""},
        {"LINK", 120, 6, 80, 0, "link1", "Go Home", "URL=\"?0\" FONT=\"5\""},
        {"LABEL", 9, 20, 80, 100, "Label2", "UID", ""},
        {"TEXT", 71, 20, 80, 100, "UID", uid.c_str(), "VALIDATE=\"1\""},
        {"LABEL", 9, 40, 80, 100, "Label2", "Old Pass", ""},
        {"PASSWORD", 71, 40, 80, 100, "OLD", "", ""},
        {"LABEL", 9, 60, 80, 100, "Label2", "New Pass", ""},
        {"PASSWORD", 71, 60, 80, 100, "PWD", pwd.c_str(), "VALIDATE=\"1\""},
        {"LABEL", 9, 80, 80, 100, "Label2", "Confirm", ""},
        {"PASSWORD", 71, 80, 80, 100, "CON", con.c_str(), "VALIDATE=\"1\""},
        {"LABEL", 9, 100, 80, 100, "Label2", "USRID", ""},
        {"TEXT", 71, 100, 80, 100, "USRID", "1", ""},
        {"LABEL", 9, 120, 80, 100, "Label2", "Gateway", ""},
        {"TEXT", 71, 120, 80, kConfigServerLength, "IP", server.c_str(), ""},
        {"LABEL", 9, 140, 80, 100, "Label2", "Port", ""},
        {"TEXT", 71, 140, 30, 10, "Port", "80", ""},
        {"LABEL", 9, 160, 80, 100, "Label2", "BasePath", ""},
        {"TEXT", 71, 160, 80, 100, "BP", "lumoss", ""},
        {"CHECK", 9, 180, 80, 0, "UP", nullptr, "LABEL=\"UseProxy\" CHECKED=\"0\""},
        {"CHECK", 80, 180, 80, 0, "LOG", nullptr, "LABEL=\"Log Http\" CHECKED=\"0\""},
        {"LABEL", 9, 200, 80, 100, "Label2", "ProxyIP", ""},
        {"TEXT", 71, 200, 80, 100, "PI", proxy.c_str(), ""},
        {"LABEL", 9, 220, 80, 100, "Label2", "HostName", ""},
        {"TEXT", 71, 220, 80, 100, "HN", "Lumo", ""},
        {"SUBMIT", 20, 240, 80, 0, "s1", "Save", "URL=\"?A\""},
    };
    std::string text;
    int uidNumber = 1;
    for (const ConfigLine& l : lines) {
        char head[160];
        FormatText(head, "<%s UID=\"%d\" X=\"%d\" Y=\"%d\" W=\"%d\"", l.tag, uidNumber++, l.x, l.y, l.w);
        text += head;
        if (l.maxLength) {
            FormatText(head, " MAXLENGTH=\"%d\"", l.maxLength);
            text += head;
        }
        text += " NAME=\"";
        text += l.name;
        text += '"';
        if (l.value) {
            text += " VALUE=\"";
            text += l.value;
            text += '"';
        }
        if (l.rest[0]) {
            text += ' ';
            text += l.rest;
        }
        text += ">\n";
    }
    return FillPageBuffer(ctx, {"!config.frm"}, text);
}

// Value of key in a submission text as the user typed it (the submission escaped it; the file
// holds it unescaped), cut to the kConfigValueLength bytes that reading the file keeps.
static std::string SubmittedValue(const char* submission, const char* key)
{
    char raw[1024];
    FindConfigValue(submission, key, raw, sizeof raw);
    char plain[1024];
    UnescapeFormValue(plain, sizeof plain, raw);
    plain[kConfigValueLength] = 0;
    return plain;
}

int LogonCheck(AppContext* ctx, const char* submission)
{
    NavigationState& nav = ctx->page.nav;
    std::string uid = SubmittedValue(submission, "UID");
    std::string pwd = SubmittedValue(submission, "PWD");
    ScramblePassword(ctx, pwd.data(), (int)pwd.size());
    if (CompareNoCase(uid.c_str(), nav.settings[kConfigUid]) != 0 || pwd != nav.settings[kConfigPwd]) {
        ShowMessage(ctx, "Invalid Uid/Pwd.");
        return 1;
    }
    nav.loggedOn = 1;
    ResetCaret(ctx);
    ResetPage(ctx);
    LoadPage(ctx, "?00");
    return 1;
}

// Value of the page's control of that name; *present tells whether there is one.
static std::string FieldValue(AppContext* ctx, const char* name, int* present)
{
    Control* c = FindControl(ctx, name);
    if (present) *present = c != nullptr;
    if (!c) return "";
    if (ClassIndexOf(c) == kTagCheck) return c->subtype ? "1" : "";
    return ControlValueText(ctx, c);
}

// 1 (after showing why) when the value of setting index cannot be stored as it stands: "&" or a
// line break would split the file's one line, and a value past the setting's limit would be read
// back cut short (and a later save of the page would then lose its tail).
static int RefuseSetting(AppContext* ctx, int index, const std::string& value, int checkCharacters)
{
    char message[120];
    if (checkCharacters && value.find_first_of("&\r\n", 0) != std::string::npos)
        FormatText(message, "The setting %s may not hold \"&\" or a line break.", ConfigKeyName(index));
    else if (value.size() > (size_t)ConfigValueLimit(index))
        FormatText(message, "The setting %s may hold at most %d bytes.", ConfigKeyName(index), ConfigValueLimit(index));
    else
        return 0;
    ShowMessage(ctx, message);
    return 1;
}

int SaveConfiguration(AppContext* ctx)
{
    NavigationState& nav = ctx->page.nav;
    ReadConfiguration(ctx, nullptr, 0, 1);
    int present = 0;
    std::string old = FieldValue(ctx, "OLD", &present);
    if (!present) return 0;
    std::string stored = nav.settings[kConfigPwd];
    ScramblePassword(ctx, stored.data(), (int)stored.size());
    if (stored != old) {
        ShowMessage(ctx, "Old Password Invalid.");
        return 0;
    }
    int hasPwd = 0, hasCon = 0;
    std::string pwd = FieldValue(ctx, "PWD", &hasPwd);
    std::string con = FieldValue(ctx, "CON", &hasCon);
    if (!hasPwd || !hasCon) return 0;
    if (pwd != con) {
        ShowMessage(ctx, "Password and Confirm Mismatch.");
        return 0;
    }
    if (!PasswordScrambleIsSafe(ctx, pwd.c_str())) {
        ShowMessage(ctx, "Password holds a character that cannot be stored; choose another password.");
        return 0;
    }
    if (RefuseSetting(ctx, kConfigPwd, pwd, 0)) return 0;
    std::string uid = FieldValue(ctx, "UID", nullptr);
    if (RefuseSetting(ctx, kConfigUid, uid, 1)) return 0;

    std::string text = "?A?UID=" + uid + "&PWD=";
    std::string scrambled = pwd;
    ScramblePassword(ctx, scrambled.data(), (int)scrambled.size());
    text += scrambled + "&";
    for (int i = kConfigUsrId; i <= kConfigSettingCount; i++) {
        int has = 0;
        std::string value = FieldValue(ctx, ConfigKeyName(i), &has);
        if (i >= kConfigSpareFirst && !has) continue;
        if (RefuseSetting(ctx, i, value, 1)) return 0;
        text += ConfigKeyName(i);
        text += '=';
        text += value;
        text += '&';
    }
    // The CA file is not on the page: the one the file names stays.
    if (ctx->data.http.caFile[0]) {
        text += kConfigCaKey;
        text += '=';
        text += ctx->data.http.caFile;
        text += '&';
    }
    // Cutting the line would drop the settings at its end; the file keeps what it had instead.
    if (text.size() > (size_t)kConfigTextLimit) {
        char message[120];
        FormatText(message, "The settings are too long to be stored (%d bytes at most).", kConfigTextLimit);
        ShowMessage(ctx, message);
        return 0;
    }
    if (!WriteBundleText(ctx, ConfigFileWriteName(ctx), text.data(), (int)text.size())) {
        ShowMessage(ctx, "The configuration could not be written.");
        return 0;
    }
    ReadConfiguration(ctx, nullptr, 0, 1);
    LoadPage(ctx, "?00");
    return 1;
}
