// Form submission: the exact submission text with its escapes and limits, validation that stops a
// submission, sending to the server, and CANCEL on the runtime's own pages.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>

#include "data/http_client.h"
#include "forms/page_loader_fixture.h"
#include "forms/submit.h"
#include "support/standin_server.h"

namespace {

// Builds pages from markup, sets values and focus as a user would, and checks what a submission
// makes of them. The first two tests look at the text and the field checks without any server.
// SubmitToServer adds one whose reply holds a control named "done", so finding that name proves
// the reply became the page. The order is the same throughout: open, build, set values, focus the
// pressed control, then submit.
struct SubmissionCase {
    const char* id;
    const char* markup;
    std::vector<std::pair<const char*, const char*>> values;  // set after the build
    const char* focus;
    int capacity;
    const char* expected;
};

TEST_F(NavigationTest, SubmissionTextNamesEveryValueEscaped)
{
    // An unchecked CHECK still sends its name with an empty value, while a RADIO group sends just
    // the checked button's value. Links, buttons, labels and rules send nothing. Trailing spaces
    // are dropped but leading ones stay as "+". In text-8 the first pair makes 9 bytes and the
    // second would make 17, which reaches 27 - 10, so it is left out; with capacity 28 the limit
    // is 18 and it fits. The pair for s would still have fitted in text-8, so the first pair
    // refused ends the text.
    const SubmissionCase cases[] = {
        {"text-1", "<TEXT NAME='a'><CHECK NAME='c'><SUBMIT NAME='s' URL='http://h/p'>", {{"a", "x y"}}, "s", 1000,
         "http://h/p?a=x+y&c=&s="},
        {"text-2", "<TEXT NAME='a'><SUBMIT NAME='s'>", {{"a", "5% & 1+1=2?"}}, "s", 1000, "?a=5%25+%26+1%431%3D2%3F&s="},
        {"text-3", "<MULTILINE NAME='m'><SUBMIT NAME='s' URL='x.asp'>", {{"m", "one\ntwo\r\tthree"}}, "s", 1000,
         "x.asp?m=one%0Atwo%0D%09three&s="},
        {"text-4", "<TEXT NAME='a'><TEXT NAME='b'><SUBMIT NAME='s' URL='u'>", {{"a", "trail  "}, {"b", "  lead"}}, "s",
         1000, "u?a=trail&b=++lead&s="},
        {"text-5",
         "<RADIO NAME='r' VALUE='1'><RADIO NAME='r' VALUE='2' CHECKED='1'><CHECK NAME='c' VALUE='yes' CHECKED='1'>"
         "<LINK NAME='l' URL='!x'><BUTTON NAME='b'><LABEL NAME='lab' VALUE='v'><HR><SUBMIT NAME='s' URL='u'>",
         {}, "s", 1000, "u?r=2&c=yes&s="},
        {"text-6", "<LIST NAME='li' ITEMS='v1,One,v 2,Two'><HIDDEN NAME='h' VALUE='hid'><SUBMIT NAME='s'>",
         {{"li", "v 2"}}, "s", 1000, "?li=v+2&h=hid&s="},
        {"text-7", "<TEXT NAME='a' VALUE='1'><TEXT NAME='b'>", {}, "b", 1000, "?a=1&b="},
        // Limit: a pair that would bring the text to capacity - 10 bytes ends it.
        {"text-8", "<TEXT NAME='a' VALUE='12345'><TEXT NAME='b' VALUE='67890'><SUBMIT NAME='s' URL='u'>", {}, "s", 27,
         "u?a=12345"},
        {"text-9", "<TEXT NAME='a' VALUE='12345'><TEXT NAME='b' VALUE='67890'><SUBMIT NAME='s' URL='u'>", {}, "s", 28,
         "u?a=12345&b=67890"},
        {"text-10", "<CANCEL NAME='c'><TEXT NAME='a' VALUE='z'>", {}, "c", 1000, "?c=&a=z"},  // CANCEL takes no URL from markup,
    };
    Open("submission_text", {});
    for (const SubmissionCase& c : cases) {
        SCOPED_TRACE(c.id);
        // One context serves all cases, so the previous page has to go first; names such as "a"
        // and "s" come back in nearly every case.
        ResetPage(ctx);
        // The builder takes writable text, so the literal is copied together with its closing
        // zero.
        std::vector<char> text(c.markup, c.markup + std::strlen(c.markup) + 1);
        ASSERT_EQ(GuardedBuildPage(ctx, text.data(), "u", 0), kBuildDone);
        for (const auto& v : c.values) SetValue(v.first, v.second);
        Focus(c.focus);
        // As large as the biggest capacity in the table; a case with a larger one needs a larger
        // buffer.
        char out[1000];
        int length = BuildSubmissionText(ctx, out, c.capacity);
        EXPECT_STREQ(out, c.expected);
        EXPECT_EQ(length, (int)std::strlen(c.expected));
    }
}

TEST_F(NavigationTest, ValidationStopsTheSubmission)
{
    struct ValidateCase { const char* id; const char* value; int validate; const char* message; };
    // Rule 1 refuses blank text, and spaces and tabs count as blank. Rule 2 looks at the
    // characters and does not parse a number: "-1.5 -" passes, while a letter or a second point is
    // refused.
    const ValidateCase cases[] = {
        {"val-1", "", 1, "Error: Field Empty !"},
        {"val-2", "  \t ", 1, "Error: Field Empty !"},
        {"val-3", "x", 1, nullptr},
        {"val-4", "12a", 2, "Enter Numeric Field."},
        {"val-5", "-1.5 -", 2, nullptr},
        {"val-6", "1.2.3", 2, "Enter Numeric Field."},
        {"val-7", "", 3, "Error: Field Empty !"},
        {"val-8", "", 17, nullptr},  // only 1 to 9 validate
    };
    Open("validation", {{"config.ini", "?A?UID=a&PWD=&"}});
    LogOn();
    for (const ValidateCase& c : cases) {
        SCOPED_TRACE(c.id);
        ResetPage(ctx);
        std::string markup = "<TEXT NAME='ok' VALUE='1'><TEXT NAME='f' VALIDATE='" + std::to_string(c.validate) +
                             "'><SUBMIT NAME='s' URL='!next.frm'>";
        std::vector<char> text(markup.begin(), markup.end());
        text.push_back(0);
        ASSERT_EQ(GuardedBuildPage(ctx, text.data(), "!form.frm", 0), kBuildDone);
        SetValue("f", c.value);
        const char* message = ValidateField(ctx, Named("f"));
        EXPECT_STREQ(message ? message : "(none)", c.message ? c.message : "(none)");
        // A passing value would let the submission go on to load "!next.frm", so those cases end
        // here.
        if (!c.message) continue;
        Focus("s");
        testing::internal::CaptureStdout();
        // The result is 1 although the submission was stopped, so the checks below have to tell
        // the difference.
        EXPECT_EQ(SubmitForm(ctx), 1);
        std::string shown = testing::internal::GetCapturedStdout();
        EXPECT_NE(shown.find(std::string("Message: ") + c.message), std::string::npos) << shown;
        EXPECT_EQ(ctx->page.nav.pendingResult, 5);
        // Focus has moved from the button to the field that failed.
        EXPECT_EQ(ctx->page.focusControl, Named("f"));
        EXPECT_EQ(Names(), "ok,f,s");  // nothing was loaded
    }
}

// A logged-on user on a page built from markup, whose submissions go to a stand-in server.
class SubmitToServer : public NavigationTest {
protected:
    // Takes the markup by value because the builder needs writable text. The server starts after
    // Open, which makes its directory, and before HttpConfigure, which needs its port.
    void Start(const char* name, const char* basePath, std::string markup)
    {
        Open(name, {{"config.ini", "?A?UID=a&PWD=&"}});
        server = std::make_unique<StandinServer>(dir, R"([{"body": "Thanks <TEXT NAME='done'>"}])");
        ASSERT_TRUE(server->Running());
        HttpSetTimeout(ctx, 5000);
        HttpConfigure(ctx, "127.0.0.1", "", basePath, 0, server->Port());
        LogOn();
        ResetPage(ctx);
        ASSERT_EQ(GuardedBuildPage(ctx, markup.data(), "!form.frm", 0), kBuildDone);
    }
    std::unique_ptr<StandinServer> server;
};

TEST_F(SubmitToServer, SubmitSendsTheTextToTheServer)
{
    Start("submit_server", "lumoss", "<TEXT NAME='a'><MULTILINE NAME='m'><CHECK NAME='c'><SUBMIT NAME='s' URL='save.asp'>");
    SetValue("a", "x y");
    // A raw line break here would end the request line and turn the rest into a header of its own;
    // as %0A it stays inside the value.
    SetValue("m", "l1\nHost: evil");
    Focus("s");
    EXPECT_EQ(SubmitForm(ctx), 1);
    EXPECT_EQ(Names(), "done");
    ASSERT_EQ(server->Requests().size(), 1u);
    std::string request = server->Requests()[0];
    EXPECT_EQ(request.substr(0, request.find("\r\n")), "GET /lumoss/save.asp?a=x+y&m=l1%0AHost:+evil&c=&s= HTTP/1.0");
    EXPECT_EQ(request.find("\r\nHost: evil"), std::string::npos);
}

TEST_F(NavigationTest, CancelOnTheRuntimesOwnPagesGoesBack)
{
    Open("cancel", {{"config.ini", "?A?UID=a&PWD=&"}, {"a.frm", "Page A"}});
    LogOn();
    // The order matters: Page A must be in the history before the configuration page for CANCEL to
    // have somewhere to return to.
    FollowLink(ctx, "!a.frm");
    FollowLink(ctx, "?A");
    ASSERT_EQ(ctx->page.nav.localSubmit, 1);
    // The configuration page has no CANCEL of its own: add one as a script would print it.
    AddMarkupToPage(ctx, "<CANCEL NAME='no' URL='?A'>\n", -1, kPrintBuild);
    Focus("no");
    EXPECT_EQ(SubmitForm(ctx), 1);
    // Page A, not "?A", is shown, so the URL in the CANCEL markup was not followed.
    EXPECT_EQ(Text(), "Page A");
}

// A submission's PASSWORD values never reach the traffic log or the window title.
TEST_F(SubmitToServer, SubmittedPasswordsStayOutOfLogAndTitle)
{
    Start("submit_secret", "", "<TEXT NAME='user'><PASSWORD NAME='pass'><PASSWORD NAME='Pin'><SUBMIT NAME='s' URL='form2.asp'>");
    std::string log = dir + "/http.log";
    std::snprintf(ctx->data.http.logFileName, sizeof ctx->data.http.logFileName, "%s", log.c_str());
    HttpSetLogging(ctx, 1);
    SetValue("user", "bob");
    SetValue("pass", "Hunter2xyz");
    SetValue("Pin", "4711");
    Focus("s");
    EXPECT_EQ(SubmitForm(ctx), 1);
    EXPECT_EQ(Names(), "done");
    // The server gets the values; nobody else sees them.
    ASSERT_EQ(server->Requests().size(), 1u);
    EXPECT_NE(server->Requests()[0].find("?user=bob&pass=Hunter2xyz&Pin=4711&s="), std::string::npos);
    std::ifstream in(log, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Each masked character becomes one star, 10 for "Hunter2xyz" and 4 for "4711", while names
    // and ordinary values stay readable.
    EXPECT_NE(text.find("GET /form2.asp?user=bob&pass=**********&Pin=****&s= HTTP/1.0"), std::string::npos) << text;
    EXPECT_EQ(text.find("Hunter2xyz"), std::string::npos);
    EXPECT_EQ(text.find("4711"), std::string::npos);
    // The title shows the address without its query, so no submitted value appears there.
    EXPECT_STREQ(ctx->page.windowTitle, "Lumo Version 3.6 [form2.asp]");
    EXPECT_STREQ(ctx->data.http.maskedFields, "");   // only while the submission runs
}

}  // namespace
