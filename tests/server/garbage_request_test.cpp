// Requests of random bytes, and mutations of real ones, straight into the request handler: every
// one gets an answer, nothing crashes, and nothing a logon did not allow is stored.
#include <gtest/gtest.h>

#include <random>

#include "server_fixture.h"

namespace {

// Feeds 1200 altered requests to HandleRequest without a network and checks each reply, then
// counts the store's rows. A small set of real requests is cycled through, and mutate edits their
// parts at random; some rounds become uploads or carry a made-up cookie. The user and the
// application are set up first, so that the requests have something real to reach. No reply may
// set a cookie, and at the end the only user is the one made here.
TEST(ServerGarbageTest, RandomAndMutatedRequestsGetAnAnswerAndStoreNothing)
{
    std::string dir = MakeScratchDir("server_garbage");
    WriteTestApplication(dir + "/app");
    Store store;
    ServerSettings settings;
    settings.kdfOps = 1;
    settings.kdfMemory = 8 << 20;
    std::string message;
    ASSERT_TRUE(StoreOpen(&store, SqliteAddress(dir)) && StoreCreateSchema(&store));
    ASSERT_TRUE(PublishApplication(&store, settings, "shop", dir + "/app", &message)) << message;
    ASSERT_TRUE(SetUserPassword(&store, settings, "shop", "anna", "pw", &message));
    const char* seeds[][4] = {
        // method, path, query, body
        {"POST", "/shop/lsync.asp", "", "U=anna&P=wrong&A=L&D=LIN&LV=3.6&BV=0107&DB=SQLITE&D4S=x"},
        {"POST", "/shop/lsync.asp", "", "A=FL&D=1,home.frm%0D%0A2,orders%0D%0A"},
        {"GET", "/shop/lsync.asp", "A=DN&D=products", ""},
        {"GET", "/shop/lsync.asp", "A=DS&D=orders", ""},
        {"GET", "/shop/news.htm", "", ""},
        {"GET", "/shop/lupld.jsp", "A=M", ""},
    };
    // The fixed seed gives the same sequence on every run, so the round number printed by a
    // failure is enough to repeat it.
    std::mt19937 random(20261218);
    auto mutate = [&](std::string text) {
        int edits = 1 + (int)(random() % 4);
        for (int e = 0; e < edits; e++) {
            // The position may equal the length, which is valid for an insertion at the end;
            // erasing and overwriting therefore test it first.
            size_t at = text.empty() ? 0 : random() % (text.size() + 1);
            switch (random() % 4) {
            case 0: text.insert(at, 1, (char)(random() % 256)); break;
            case 1: if (at < text.size()) text.erase(at, 1 + random() % 8); break;
            // The literal holds 13 characters, so its closing zero byte is never picked.
            case 2: if (at < text.size()) text[at] = "%&=;,./\\\n\r\xfd\xfc'"[random() % 13]; break;
            // Inserting a copy of the text's own beginning repeats fields and can double the
            // length.
            default: text.insert(at, text.substr(0, random() % (text.size() + 1))); break;
            }
        }
        return text;
    };
    int refused = 0;
    for (int i = 0; i < 1200; i++) {
        const auto& seed = seeds[i % 6];
        ServerRequest request;
        request.method = seed[0];
        // The path is left intact in most rounds, so that the altered query and body get past the
        // choice of page.
        request.path = i % 7 == 0 ? mutate(seed[1]) : seed[1];
        request.query = mutate(seed[2]);
        request.body = mutate(seed[3]);
        request.cookie = i % 5 == 0 ? mutate("0123456789abcdef") : "";
        // These are the rounds 1, 5, 9 and so on. They are odd, while the logon seed falls on
        // multiples of 6, so no logon round is lost to an upload.
        if (i % 4 == 1) {
            request.upload = 1;
            request.path = "/shop/lupld.asp";
            request.uploadAction = mutate("U");
            request.uploadName = mutate("orders");
            request.uploadData = mutate(UploadText({{"id", "qty"}, {"a", "1"}}));
        }
        ServerReply reply;
        HandleRequest(&store, settings, request, &reply);
        // A redirect or a status that was never set fails here.
        ASSERT_TRUE(reply.status == 200 || (reply.status >= 400 && reply.status < 600)) << i;
        ASSERT_TRUE(reply.setCookie.empty()) << i << " logged on with " << request.body;
        refused += reply.body == "*ERRORInvalid Uid/Pwd.";
    }
    // The logon seed comes up 200 times. This bound shows that enough requests stayed whole to
    // reach the password check; without it the empty tables below could merely mean that nothing
    // was understood.
    EXPECT_GT(refused, 50);
    EXPECT_EQ(CountRows(&store, "app_rows"), 0);
    EXPECT_EQ(CountRows(&store, "uploads"), 0);
    EXPECT_EQ(CountRows(&store, "sessions"), 0);
    EXPECT_EQ(CountRows(&store, "users"), 1);
    StoreClose(&store);
}

}  // namespace
