// The synchronisation's progress window: the message log kept within its room and four lines,
// bars filled in proportion without overflow, the window's place and size per display level, and
// drawing at most every 50 ms unless the stage changes.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "base/app_context.h"
#include "data/sync_engine.h"
#include "forms/styles.h"
#include "forms/sync_progress.h"
#include "graphics/framebuffer.h"
#include "graphics/font.h"
#include "support/test_context.h"

namespace {

struct LogCase {
    const char* id;
    std::string before;
    std::string text;
    std::string after;
};

TEST(SyncProgressLog, KeepsItsRoomAndTheLastLines)
{
    const LogCase cases[] = {
        {"append", "Logging on", "\nUploading Changes...", "Logging on\nUploading Changes..."},
        {"three-feeds", "a\nb\nc", "\nd", "a\nb\nc\nd"},
        {"four-feeds", "a\nb\nc\nd", "\ne", "b\nc\nd\ne"},
        {"many-lines", "", "1\n2\n3\n4\n5\n6\n7", "4\n5\n6\n7"},
        {"full", std::string(290, 'x'), "0123456789AB", std::string(288, 'x') + "0123456789AB"},
        {"too-long", "keep", std::string(300, 'y'), "keep"},
    };
    for (const LogCase& c : cases) {
        SCOPED_TRACE(c.id);
        char log[kSyncLogCapacity + 1] = {};
        std::strcpy(log, c.before.c_str());
        AppendSyncLog(log, c.text.c_str());
        EXPECT_EQ(std::string(log), c.after);
        EXPECT_LE(std::strlen(log), (size_t)kSyncLogCapacity);
    }
}

TEST(SyncProgressBars, FillInProportionWithoutOverflow)
{
    struct Case {
        const char* id;
        int64_t done, total;
        int width, fill;
    } cases[] = {
        {"half", 50, 100, 200, 100},
        {"large", 3000000000LL, 4000000000LL, 500, 375},
        {"none", 0, 0, 200, 0},
        {"over", 150, 100, 200, 0},
        {"all", 7, 7, 190, 190},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(SyncBarFill(c.done, c.total, c.width), c.fill);
    }
}

int64_t fakeNow = 0;
int64_t FakeClock(AppContext*) { return fakeNow; }

TEST(SyncProgressWindow, PlacedPerLevelAndDrawnAtMostEvery50Ms)
{
    TestContext ctx = CreateTestContext();
    InstallBuiltinFonts(ctx.get());
    InstallSyncHooks(ctx.get());
    ctx->script.hooks.monotonicMs = FakeClock;
    for (int level = 1; level <= 3; level++) {
        ctx->data.sync.progress.displayLevel = level;
        SyncProgressGeometry g = SyncProgressLayout(ctx.get());
        EXPECT_EQ(g.width, 23 * g.charWidth);
        EXPECT_EQ(g.height, (level == 1 ? 3 : level == 2 ? 5 : 11) * g.unit);
        EXPECT_EQ(g.left, 640 / 2 - g.width / 2);
        EXPECT_EQ(g.top, 480 / 2 - g.height / 2);
    }
    SyncProgressState& p = ctx->data.sync.progress;
    fakeNow = 1000;
    SyncProgress(ctx.get(), kSyncStageLogon, "Logging on");
    EXPECT_EQ(p.draws, 1);
    EXPECT_EQ(p.shown, 1);
    // Counts and texts within 50 ms wait; a new stage is drawn at once.
    for (int i = 0; i < 100; i++) {
        fakeNow += 1;
        p.linesDone = i;
        SyncProgressRedraw(ctx.get());
    }
    EXPECT_EQ(p.draws, 3);   // at 1050 and 1100
    SyncProgress(ctx.get(), -1, "\ntext");
    EXPECT_EQ(p.draws, 3);
    SyncProgress(ctx.get(), kSyncStageUpload, nullptr);
    EXPECT_EQ(p.draws, 4);
    // The box is drawn in its colour items: a stage box filled, the window's border.
    SyncProgressGeometry g = SyncProgressLayout(ctx.get());
    uint16_t* fb = ctx->graphics.framebuffer;
    EXPECT_EQ(fb[(size_t)g.top * 640 + g.left], ctx->page.styleItems[115]);
    EXPECT_EQ(fb[(size_t)(g.top + g.unit + 2) * 640 + g.left + g.unit + 2], ctx->page.styleItems[114]);
}

// The whole window in the middle of a run: four stages done, the lines and bytes bars part filled
// and three lines in the message log. LUMO_UPDATE_REFERENCES=1 rewrites the picture.
TEST(SyncProgressWindow, LooksAsDrawnMidSync)
{
    TestContext ctx = CreateTestContext();
    InstallBuiltinFonts(ctx.get());
    InstallSyncHooks(ctx.get());
    FillRect(ctx.get(), 0, 0, 640, 480, ctx->page.styleItems[kStyleScreenBackground]);
    SyncProgressState& p = ctx->data.sync.progress;
    p.displayLevel = 3;
    p.stage = kSyncStageFiles;
    p.linesDone = 37;
    p.linesTotal = 100;
    p.bytesDone = 12000;
    p.bytesTotal = 48000;
    AppendSyncLog(p.log, "Logging on\nUploading Changes...\nReceiving files 3 of 8");
    DrawSyncProgress(ctx.get(), 1);
    SyncProgressGeometry g = SyncProgressLayout(ctx.get());
    EXPECT_EQ(CompareWithReference(ctx.get(), "forms/ref/sync_progress.png", g.left - 2, g.top - 2, g.width + 4,
                                   g.height + 4),
              "");
}

}  // namespace
