// What a keystroke in a text field sends to the window: the field, not the page.
#include <gtest/gtest.h>

#include <vector>

#include "graphics/screen_refresh.h"
#include "interaction/input_fixture.h"
#include "runtime/presentation.h"

namespace {

// Types into one of two text fields and checks which window rectangles are copied as a result. The
// fixture points sent at its own copies vector, and Record, installed as the window blit, adds
// each rectangle there. Each case presents the whole page first and discards those copies, so what
// remains comes from the keystrokes.
std::vector<MarkedRect>* sent = nullptr;
void Record(AppContext*, int x, int y, int w, int h) { sent->push_back({x, y, w, h}); }

class FieldUpdate : public InputTest {
protected:
    std::vector<MarkedRect> copies;
    void SetUp() override
    {
        InputTest::SetUp();
        sent = &copies;
    }
    void TearDown() override
    {
        // Record writes through sent without a check, so a blit may reach it only while the
        // fixture's vector is set.
        sent = nullptr;
        InputTest::TearDown();
    }
};

TEST_F(FieldUpdate, AKeystrokeSendsOnlyTheFieldItChanged)
{
    struct Case {
        const char* id;
        const char* field;
        const char* keys;
    } cases[] = {
        {"first-field", "a", "d"},
        {"lower-field", "b", "q"},
        {"several-keys", "b", "hello"},
    };
    for (const Case& c : cases) {
        Show("<TEXT NAME='a' VALUE='abc' W='120'><BR><BR><TEXT NAME='b' VALUE='xyz' W='160'><BR><BR>Text below", c.field);
        ASSERT_EQ(SetUpPresentation(ctx.get(), FORMAT_XRGB8888), 1) << c.id;
        ctx->runtime.presentation.windowBlit = Record;
        // Read as microseconds this is about 12.7 days, so a wait limit of that size cannot run
        // out during the test.
        ctx->graphics.marks.maxWaitMicros = 1LL << 40;
        PresentMarks(ctx.get());  // the page as shown
        copies.clear();
        // Taken after the first presentation, so that the page's own conversion stays out of the
        // difference checked below.
        long convertedBefore = ctx->runtime.presentation.pixelsConverted;
        for (const char* k = c.keys; *k; k++) {
            Type(std::string(1, *k));
            PresentMarks(ctx.get());  // the pump presents after every event
        }
        Control* field = Named(c.field);
        int fx, fy;
        ControlScreenPosition(ctx.get(), field, &fx, &fy);
        ASSERT_FALSE(copies.empty()) << c.id;
        long pixels = 0;
        for (const MarkedRect& r : copies) {
            pixels += (long)r.w * r.h;
            // Inside the field and its focus frame.
            EXPECT_GE(r.x, fx - 3) << c.id;
            EXPECT_GE(r.y, fy - 3) << c.id;
            EXPECT_LE(r.x + r.w, fx + field->W + 3) << c.id;
            EXPECT_LE(r.y + r.h, fy + field->H + 3) << c.id;
        }
        // Converting more than is copied would fail here even if the copied rectangles stayed
        // inside the field.
        EXPECT_EQ(ctx->runtime.presentation.pixelsConverted - convertedBefore, pixels) << c.id;
        ReleasePresentation(ctx.get());
    }
}

}  // namespace
