// Server pages through the page loader: pages read from the stand-in server in pieces of every
// size come out exactly as one build of the whole text, a page larger than the page buffer, a reply
// without Content-Length, a refused page and a server that is down.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "data/http_client.h"
#include "graphics/framebuffer.h"
#include "forms/page_loader_fixture.h"
#include "support/standin_server.h"

namespace {

// A page text with everything a cut between two reads can fall into: tags with quoted '>' and
// spaces, multi-byte UTF-8 text, a '<' that starts no tag, runs longer than a text run holds.
std::string MakePage(int lines)
{
    std::string page = "<TITLE VALUE='Big page'>\n";
    for (int i = 0; i < lines; i++) {
        std::string n = std::to_string(i);
        page += "Line " + n + " caf\xC3\xA9 \xE2\x82\xAC" + n + " a < b ";
        page += "<TEXT NAME='t" + n + "' VALUE='v>" + n + "' W='60'>";
        page += "<F FG='" + std::to_string(i % 31) + "'>\xE2\x82\xAC\xE2\x82\xAC";
        page += "<LINK NAME='l" + n + "' VALUE='go " + n + "' URL='!p" + n + ".frm'>\n";
        if (i % 50 == 7) page += std::string(1500, 'x') + "\xC3\xA9" + std::string(700, 'y') + "\n";
    }
    page += "<CHECK NAME='last' LABEL='end'>done";
    return page;
}

int ClosedPort()
{
    int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(s, (sockaddr*)&a, sizeof a);
    socklen_t n = sizeof a;
    getsockname(s, (sockaddr*)&a, &n);
    close(s);
    return ntohs(a.sin_port);
}

class ServerPageTest : public NavigationTest {
protected:
    // The page as one build of the whole text would make it.
    std::string WholeBuild(const std::string& text, const char* address)
    {
        ResetPage(ctx);
        std::vector<char> copy(text.begin(), text.end());
        copy.push_back(0);
        EXPECT_EQ(GuardedBuildPage(ctx, copy.data(), address, 0), kBuildDone);
        return Snapshot();
    }
};

TEST_F(ServerPageTest, PiecesOfAnySizeBuildLikeTheWholeText)
{
    struct PieceCase {
        const char* id;
        int lines;
        int split;     // bytes per piece the server sends; 0: as the network delivers
        int length;    // 1: the reply has a Content-Length
    };
    const PieceCase cases[] = {
        {"srv-1", 400, 0, 1},  // more than the page buffer holds
        {"srv-2", 400, 0, 0},
        {"srv-3", 12, 7, 1},
        {"srv-4", 12, 13, 0},
        {"srv-5", 4, 3, 1},
        {"srv-6", 9, 64, 1},
    };
    for (const PieceCase& c : cases) {
        SCOPED_TRACE(c.id);
        Open(c.id, {{"config.ini", "?A?UID=a&PWD=&"}});
        std::string page = MakePage(c.lines);
        if (c.lines == 400) EXPECT_GT(page.size(), 32768u);
        std::string reply = "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n";
        if (c.length) reply += "Content-Length: " + std::to_string(page.size()) + "\r\n";
        reply += "\r\n" + page;
        std::ofstream(dir + "/page.reply", std::ios::binary) << reply;
        std::string replies = "[{\"reply_file\": \"page.reply\", \"split\": " + std::to_string(c.split) +
                              ", \"split_delay\": 0.0005}]";
        StandinServer server(dir, replies);
        ASSERT_TRUE(server.Running());
        HttpSetTimeout(ctx, 5000);
        HttpConfigure(ctx, "127.0.0.1", "", "lumoss", 0, server.Port());
        LogOn();
        ASSERT_EQ(FollowLink(ctx, "page.htm"), 1);
        std::string loaded = Snapshot();
        EXPECT_EQ(Names().substr(0, 7), ",t0,,l0");
        EXPECT_STREQ(CurrentHistoryEntry(ctx), "page.htm");
        EXPECT_EQ(loaded, WholeBuild(page, "page.htm"));
        ASSERT_EQ(server.Requests().size(), 1u);
        EXPECT_EQ(server.Requests()[0].substr(0, 30), "GET /lumoss/page.htm HTTP/1.0\r");
    }
}

TEST_F(ServerPageTest, PageFromTheFolderIsShownAndAbsoluteAddressesReachTheirHost)
{
    Open("srv_folder", {{"config.ini", "?A?UID=a&PWD=&"}});
    std::string root = dir + "/root";
    std::filesystem::create_directories(root + "/lumoss");
    std::ofstream(root + "/lumoss/start.htm") << "Server start <TEXT NAME='who' VALUE='me'>";
    std::ofstream(root + "/other.htm") << "Other <TEXT NAME='o'>";
    StandinServer server(dir, "", root);
    ASSERT_TRUE(server.Running());
    HttpSetTimeout(ctx, 5000);
    HttpConfigure(ctx, "127.0.0.1", "", "lumoss", 0, server.Port());
    LogOn();

    struct FolderCase { const char* id; std::string address; int result; const char* text; const char* names; };
    const FolderCase cases[] = {
        {"fold-1", "start.htm", 1, "Server start | ", "who"},
        {"fold-2", "start.htm?x=1", 1, "Server start | ", "who"},
        {"fold-3", "http://127.0.0.1:" + std::to_string(server.Port()) + "/other.htm", 1, "Other | ", "o"},
        {"fold-4", "absent.htm", 0, "Page Not Available |from the server:| ", "test"},
    };
    for (const FolderCase& c : cases) {
        SCOPED_TRACE(c.id);
        ClearScreen(ctx);
        EXPECT_EQ(FollowLink(ctx, c.address.c_str()), c.result);
        EXPECT_EQ(Text(), c.text);
        EXPECT_EQ(Names(), c.names);
        // The page was painted: its first line has dark text pixels.
        int dark = 0;
        const GraphicsBlock& g = ctx->graphics;
        for (int y = 0; y < 20; y++)
            for (int x = 0; x < 100; x++) dark += g.framebuffer[y * g.framebufferWidth + x] == 0;
        EXPECT_GT(dark, 20);
    }
    // The absolute address borrowed the client for one request only.
    EXPECT_STREQ(ctx->data.http.basePath, "/lumoss/");
}

TEST_F(ServerPageTest, ServerDownShowsUnableConnect)
{
    Open("srv_down", {{"config.ini", "?A?UID=a&PWD=&"}});
    HttpSetTimeout(ctx, 2000);
    HttpConfigure(ctx, "127.0.0.1", "", "lumoss", 0, ClosedPort());
    LogOn();
    FollowLink(ctx, "!first.frm");
    EXPECT_EQ(FollowLink(ctx, "page.htm"), 0);
    EXPECT_EQ(Text(), "Unable Connect |to the server:| ");
    EXPECT_STREQ(ctx->page.currentPageUrl, "Error");
    EXPECT_STREQ(CurrentHistoryEntry(ctx), "Error");
    Control* home = Named("test");
    ASSERT_NE(home, nullptr);
    EXPECT_STREQ(((LinkExt*)home->ext)->URL, "?00");
    EXPECT_STREQ(home->Value, "Go Home");
}

// Replies of hostile or slow servers as the page loader meets them: a body that follows its header
// later still shows the page; a reply past the page budget is an error page (the session goes on);
// a wait given up because the program ends builds nothing.
TEST_F(ServerPageTest, HostileRepliesEndInAPageOrAnErrorPage)
{
    Open("srv_hostile", {{"config.ini", "?A?UID=a&PWD=&"}, {"a.frm", "Page A <TEXT NAME='a'>"}});
    StandinServer server(dir, R"([
      {"match": "/late.htm ", "reply": "HTTP/1.0 200 OK\r\n\r\nLate <TEXT NAME='late'>", "split": 19, "split_delay": 0.3},
      {"match": "/endless.htm ", "reply": "HTTP/1.0 200 OK\r\n\r\n", "forever": "text without any tag "},
      {"match": "/big.htm ", "body": "<CHECK NAME='c'>", "body_repeat": 40000},
      {"match": "/silent.htm ", "stall": "forever"}
    ])");
    ASSERT_TRUE(server.Running());
    HttpSetTimeout(ctx, 5000);
    HttpConfigure(ctx, "127.0.0.1", "", "", 0, server.Port());
    ctx->data.http.replyLimit = 256 << 10;
    struct HostileCase { const char* id; const char* address; int result; const char* text; const char* names; const char* history; int ends; };
    const HostileCase cases[] = {
        {"host-1", "late.htm", 1, "Late | ", "late", "late.htm", 0},
        {"host-2", "endless.htm", 0, "Page Too Large |from the server:| ", "test", "Error", 0},
        {"host-3", "big.htm", 0, "Page Too Large |from the server:| ", "test", "Error", 0},
        {"host-4", "silent.htm", 0, "", "", "silent.htm", 1},
    };
    LogOn();
    for (const HostileCase& c : cases) {
        SCOPED_TRACE(c.id);
        ASSERT_EQ(FollowLink(ctx, "!a.frm"), 1);
        if (c.ends) {
            // The window's wait hook on F12: the program is ending, the request is given up.
            ctx->data.http.waitHook = [](AppContext* hooked) {
                hooked->runtime.quitRequested = 1;
                return 0;
            };
        }
        EXPECT_EQ(FollowLink(ctx, c.address), c.result);
        ctx->data.http.waitHook = nullptr;
        EXPECT_EQ(Text(), c.text);
        EXPECT_EQ(Names().substr(0, 4), c.names);
        EXPECT_STREQ(CurrentHistoryEntry(ctx), c.history);
        EXPECT_EQ(ctx->page.buildFailed, 0);
        EXPECT_LE(ctx->data.http.replyBytes, (256 << 10) + 65536);
        EXPECT_EQ(ctx->data.http.currentSlot, 0);
        ctx->runtime.quitRequested = 0;
    }
}

// A page that arrives in many pieces takes no more page memory than the same page built at once:
// the pieces share one hit-test array instead of leaving an outgrown one behind per piece.
TEST_F(ServerPageTest, PageInPiecesTakesNoMorePageMemoryThanAtOnce)
{
    Open("srv_pieces_memory", {{"config.ini", "?A?UID=a&PWD=&"}});
    std::string page;
    for (int i = 0; i < 30000; i++) page += "<CHECK NAME='c" + std::to_string(i) + "'>" + (i % 40 == 39 ? "\n" : "");
    ASSERT_GT(page.size(), 18u * 32768u);   // some twenty pieces of the page buffer
    std::ofstream(dir + "/big.reply", std::ios::binary)
        << "HTTP/1.0 200 OK\r\nContent-Length: " << page.size() << "\r\n\r\n" << page;
    StandinServer server(dir, R"([{"reply_file": "big.reply"}])");
    ASSERT_TRUE(server.Running());
    HttpSetTimeout(ctx, 5000);
    HttpConfigure(ctx, "127.0.0.1", "", "", 0, server.Port());
    LogOn();
    ASSERT_EQ(FollowLink(ctx, "big.htm"), 1);
    ASSERT_EQ(ctx->page.controlCount, 30000);
    uint64_t inPieces = ctx->page.pageBytes;
    std::string loaded = Snapshot();

    EXPECT_EQ(WholeBuild(page, "big.htm"), loaded);
    ASSERT_EQ(ctx->page.controlCount, 30000);
    EXPECT_LE(inPieces, ctx->page.pageBytes);
    EXPECT_EQ(ctx->page.controlsTopFirst[0], ctx->page.lastControl);
}

}  // namespace
