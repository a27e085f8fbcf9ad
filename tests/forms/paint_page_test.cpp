// Pages loaded from a bundle are painted in their styles: the defaults plus "global.css", and a
// page's own style file only while that page is shown.
#include "forms/paint.h"
#include "forms/styles.h"
#include "page_loader_fixture.h"

namespace {

class StyledPages : public NavigationTest {
protected:
    int Px(int x, int y) { return ctx->graphics.framebuffer[y * ctx->graphics.framebufferWidth + x]; }
};

TEST_F(StyledPages, OwnStyleFileLastsOnlyForItsPage)
{
    Open("styled_pages", {{"config.ini", "?A?UID=a&PWD=&"},
                          {"global.css", "148=2016\n"},
                          {"orders.frm", "<BUTTON X='300' Y='300' VALUE='Go'><TEXT NAME='t' X='40' Y='100'>"},
                          {"orders.css", "148=31\n1=#FF0000\n"},
                          {"plain.frm", "<BUTTON X='300' Y='300' VALUE='Go'><TEXT NAME='p' X='40' Y='100'>"},
                          {"broken.css", "148=#12\nnot a line\n"},
                          {"broken.frm", "<BUTTON X='300' Y='300' VALUE='Go'><TEXT NAME='b' X='40' Y='100'>"}});
    LoadGlobalStyles(ctx);
    LogOn();
    struct Step {
        const char* id;
        const char* address;
        int background;  // the screen after the page was shown
        int fieldFill;   // inside the TEXT field
    } steps[] = {
        {"own-file", "!orders.frm", 31, 0xF800},
        {"without", "!plain.frm", 2016, 0xFFFF},
        {"own-again", "!orders.frm", 31, 0xF800},
        {"malformed-own-file", "!broken.frm", 2016, 0xFFFF},
        {"after-malformed", "!plain.frm", 2016, 0xFFFF},
    };
    for (const Step& s : steps) {
        ASSERT_EQ(FollowLink(ctx, s.address), 1) << s.id;
        EXPECT_EQ(Px(600, 400), s.background) << s.id;
        EXPECT_EQ(Px(40 + 50, 100 + 7), s.fieldFill) << s.id;
    }
}

}  // namespace
