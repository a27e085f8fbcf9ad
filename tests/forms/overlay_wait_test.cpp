// The modal wait of overlays opened by scripts: one overlay at a time, the wait ends when the
// overlay closes itself or the program quits, and the page is the page again afterwards.
#include <gtest/gtest.h>

#include "forms/message_box.h"
#include "forms/overlay_class.h"
#include "forms/page_fixture.h"
#include "forms/ui_builtins.h"

namespace {

int paints = 0;
int closes = 0;
int nestedResult = 0;
int stepsLeft = 0;

const OverlayClass fakeOverlay = {
    .name = "fake",
    .mode = kOverlayCalendar,
    .key = [](AppContext* ctx, int, int, int) {
        ctx->interaction.overlayMode = kOverlayNone;  // any key closes it
        return 1;
    },
    .paint = [](AppContext*) { paints++; },
    .close = [](AppContext*) { closes++; },
};

// One pump step: tries to open a second overlay from inside the wait (as a timer handler could),
// then either sends a key to the open overlay or asks the program to end.
int Step(AppContext* ctx)
{
    nestedResult = RunOverlayModal(ctx, kOverlayCalculator);
    EXPECT_EQ(0, OverlayMayOpen(ctx));
    EXPECT_EQ(0, ServiceScriptTimer(ctx));
    if (--stepsLeft > 0) return 1;
    if (stepsLeft == 0) {
        const OverlayClass* o = OverlayOf(ctx, ctx->interaction.overlayMode);
        return o && o->key ? (o->key(ctx, 13, 0, 0), 1) : 0;
    }
    ctx->runtime.quitRequested = 1;
    return 1;
}

class OverlayWaitTest : public PageTest {
protected:
    void SetUp() override
    {
        PageTest::SetUp();
        paints = closes = nestedResult = 0;
        RegisterOverlay(ctx.get(), &fakeOverlay);
        SetModalPump(ctx.get(), Step);
    }
};

TEST_F(OverlayWaitTest, WaitsUntilTheOverlayClosesAndRefusesASecondOne)
{
    stepsLeft = 3;
    EXPECT_EQ(1, OverlayMayOpen(ctx.get()));
    EXPECT_EQ(1, RunOverlayModal(ctx.get(), kOverlayCalendar));
    EXPECT_EQ(-1, nestedResult);
    EXPECT_EQ(kOverlayNone, ctx->interaction.overlayMode);
    EXPECT_GE(paints, 1);
    EXPECT_EQ(0, closes);  // it closed itself
    EXPECT_EQ(0, ctx->page.menus.modalWaits);
    EXPECT_EQ(1, OverlayMayOpen(ctx.get()));
}

TEST_F(OverlayWaitTest, AQuitEndsTheWaitAndClosesTheOverlay)
{
    stepsLeft = -1;
    EXPECT_EQ(1, RunOverlayModal(ctx.get(), kOverlayCalendar));
    EXPECT_EQ(1, closes);
    EXPECT_EQ(kOverlayNone, ctx->interaction.overlayMode);
    EXPECT_EQ(0, ctx->page.menus.modalWaits);
}

TEST_F(OverlayWaitTest, NothingOpensOverAnotherOverlayOrAMessageBox)
{
    ctx->interaction.overlayMode = kOverlayMenu;
    EXPECT_EQ(-1, RunOverlayModal(ctx.get(), kOverlayCalendar));
    EXPECT_EQ(kOverlayMenu, ctx->interaction.overlayMode);
    ctx->interaction.overlayMode = kOverlayNone;
    ctx->interaction.messageBoxOpen = 1;
    EXPECT_EQ(-1, RunOverlayModal(ctx.get(), kOverlayCalendar));
    EXPECT_EQ(kOverlayNone, ctx->interaction.overlayMode);
    ctx->interaction.messageBoxOpen = 0;
    EXPECT_EQ(-1, RunOverlayModal(ctx.get(), kOverlayModeCount));
    EXPECT_EQ(0, paints);
}

}  // namespace
