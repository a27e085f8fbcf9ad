// The signature pad driven through the input dispatch: opening it on a SIGNATURE control, drawing,
// the buttons, saving into the bundle (files compared with golden copies), loading again, the
// thumbnail on the form and the faults it must not have.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "forms/signature_pad.h"
#include "graphics/framebuffer.h"
#include "interaction/input_fixture.h"
#include "storage/bundle_store.h"
#include "support/bundle_fixture.h"
#include "support/test_context.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Fixture that gives each test an open bundle and a registered pad. Tests call OpenPad first, then
// draw with Stroke or press with Button, which take their positions from the live pad state, and
// finally look at the ink, the screen or the files read back with ReadFile.
class SignaturePadTest : public InputTest {
protected:
    void SetUp() override
    {
        // The base set-up comes first because the registration and the bundle below work on ctx.
        InputTest::SetUp();
        RegisterSignaturePad(ctx.get());
        // The test's name is part of the directory name, so signatures saved by one test are not
        // loaded by another.
        std::string dir = MakeScratchDir(std::string("signature_") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        bundle = dir + "/app.zad";
        ASSERT_TRUE(MakeFixtureBundle({{"readme.txt", "x"}}, bundle));
        ASSERT_EQ(OpenBundle(ctx.get(), bundle.c_str(), 200), 1);
    }
    void TearDown() override
    {
        // Closing the bundle still needs ctx, so it comes before the base class is torn down.
        CloseBundle(ctx.get());
        InputTest::TearDown();
    }
    // A page with one SIGNATURE control (focused) and opens the pad on it with Enter.
    void OpenPad(const std::string& attributes = "NAME='sig' VALUE='cust1'")
    {
        Show("<SIGNATURE X='40' Y='40' " + attributes + "><TEXT NAME='t' X='10' Y='120' W='80'>", "sig");
        Key(kEnter);
        // Overlay mode 4 is the open pad. A failed ASSERT leaves only this helper, and the calling
        // test carries on.
        ASSERT_EQ(ctx->interaction.overlayMode, 4);
    }
    // Returns the live state, not a copy: values read before a key or click may differ afterwards,
    // so a test that compares ink must copy it.
    const SignaturePadState& Pad() { return ctx->page.signaturePad; }
    // The ink area lies 8 pixels inside the pad, which leaves 240 - 2 * 8 = 224 pixels across.
    // With the pad at left 200, ink x 20 is screen x 228.
    int InkX(int x) { return Pad().left + 8 + x; }
    int InkY(int y) { return Pad().top + 8 + y; }
    // A stroke through the points (ink-area coordinates).
    void Stroke(const std::vector<std::pair<int, int>>& points)
    {
        DispatchPointerDown(ctx.get(), InkX(points[0].first), InkY(points[0].second));
        // Repeats the first point as a drag, so a stroke of a single point, such as the dot in
        // DrawFixedSignature, also sends one drag. points must not be empty.
        for (auto [x, y] : points) DispatchPointerDrag(ctx.get(), InkX(x), InkY(y));
        DispatchPointerUp(ctx.get(), InkX(points.back().first), InkY(points.back().second));
    }
    // Presses a button of the pad (0 Ok, 1 Cancel, 2 Clear).
    int Button(int k)
    {
        // Aims one text line and 2 pixels above the lower edge of the 240 pixel high pad, and 10
        // pixels in from the button's left side.
        int y = Pad().top + 240 - Pad().lineHeight - 2;
        return Click(Pad().buttonX[k] + 10, y);
    }
    bool ReadFile(const std::string& name, Bytes* out)
    {
        int handle = OpenBundleFile(ctx.get(), name.c_str(), kBundleOpenRead);
        // A negative handle means the file could not be opened. The tests use this false result to
        // show that nothing was saved.
        if (handle < 0) return false;
        out->resize((size_t)BundleFileSize(ctx.get(), handle));
        ReadBundleFile(ctx.get(), handle, out->data(), (int)out->size());
        CloseBundleFile(ctx.get(), handle);
        return true;
    }
    // A fixed drawing: a zigzag, a dot and a stroke that leaves the ink area on two sides.
    void DrawFixedSignature()
    {
        Stroke({{10, 150}, {40, 40}, {70, 150}, {100, 40}, {130, 150}});
        Stroke({{160, 90}});
        // The last point (260, 230) is beyond both the 224 pixel width and the 192 pixel height of
        // the ink area.
        Stroke({{150, 120}, {200, 170}, {260, 230}});
    }
    // Reads the pixel as a signed number: white, 0xFFFF, becomes -1 and black is 0, so neither
    // counts, while 1 to 0x7FFF do. A background such as 2016 would therefore count as ink too.
    bool IsInk(int x, int y) { return (int16_t)Px(x, y) > 0; }
    std::string bundle;
};

Bytes Golden(const std::string& name)
{
    // Binary mode keeps the bytes unchanged on platforms that translate line ends. A file that
    // cannot be opened gives an empty result, which then differs from the saved signature.
    std::ifstream in(SourcePath("tests/forms/ref/" + name), std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    std::string s = all.str();
    return Bytes(s.begin(), s.end());
}


TEST_F(SignaturePadTest, SavesTheGoldenFilesAndShowsTheThumbnail)
{
    OpenPad();
    DrawFixedSignature();
    EXPECT_EQ(CompareWithReference(ctx.get(), "forms/ref/signature_pad.png", Pad().left, Pad().top, 243, 243), "");
    Key(kEnter);
    EXPECT_EQ(ctx->interaction.overlayMode, 0);
    Bytes sig, thumb;
    ASSERT_TRUE(ReadFile("cust1.sig", &sig));
    ASSERT_TRUE(ReadFile("cust1_tn.sig", &thumb));
    // With the variable set, the saved files replace the golden ones before the comparison, so
    // such a run compares the files with themselves and proves nothing about the encoding.
    if (getenv("LUMO_UPDATE_REFERENCES")) {
        std::ofstream(SourcePath("tests/forms/ref/signature_cust1.sig"), std::ios::binary).write((const char*)sig.data(), (std::streamsize)sig.size());
        std::ofstream(SourcePath("tests/forms/ref/signature_cust1_tn.sig"), std::ios::binary).write((const char*)thumb.data(), (std::streamsize)thumb.size());
    }
    EXPECT_EQ(sig, Golden("signature_cust1.sig"));
    EXPECT_EQ(thumb, Golden("signature_cust1_tn.sig"));
    // The form shows the thumbnail in the control's place.
    Control* c = Named("sig");
    int x, y;
    ControlScreenPosition(ctx.get(), c, &x, &y);
    PaintPage(ctx.get());
    // The thumbnail is a quarter of the ink area each way, 224 / 4 = 56 by 192 / 4 = 48. A margin
    // of 4 on every side makes the compared picture 64 by 56.
    EXPECT_EQ(CompareWithReference(ctx.get(), "forms/ref/signature_field.png", x - 4, y - 4, 64, 56), "");
}

TEST_F(SignaturePadTest, OpeningAgainLoadsTheStoredSignature)
{
    OpenPad();
    DrawFixedSignature();
    // Copied before Enter, because the second OpenPad works on the same ink array.
    Bytes drawn(Pad().ink, Pad().ink + kSignatureInkBytes);
    Key(kEnter);
    OpenPad();
    EXPECT_EQ(Bytes(Pad().ink, Pad().ink + kSignatureInkBytes), drawn);
    // What the pad shows is what was saved.
    for (int r = 0; r < kSignatureInkHeight; r++)
        for (int b = 0; b < kSignatureRowBytes; b++)
            ASSERT_EQ(ReadPixelBits(ctx.get(), InkX(8 * b), InkY(r)), drawn[r * kSignatureRowBytes + b]) << r << "," << b;
}

TEST_F(SignaturePadTest, ButtonsAndKeysTable)
{
    struct Case {
        const char* id;
        int action;  // 0 Ok, 1 Cancel, 2 Clear (buttons); 10 Enter, 11 Escape, 12 another key
        int modeAfter;
        bool saved;
        bool inkLeft;
    } cases[] = {
        {"pad-1 Ok saves and closes", 0, 0, true, true},
        {"pad-2 Cancel closes without saving", 1, 0, false, true},
        {"pad-3 Clear empties and stays open", 2, 4, false, false},
        {"pad-4 Enter saves", 10, 0, true, true},
        {"pad-5 Escape does not save", 11, 0, false, true},
        {"pad-6 other keys do nothing", 12, 4, false, true},
    };
    for (const Case& c : cases) {
        // Opening loads a stored signature, so a file left by an earlier case would bring in its
        // ink and would also make an unsaved case look saved.
        DeleteBundleFile(ctx.get(), "cust1.sig");
        OpenPad();
        Stroke({{20, 20}, {60, 60}});
        if (c.action < 10)
            Button(c.action);
        else
            Key(c.action == 10 ? (int)kEnter : c.action == 11 ? (int)kEscape : 'a');
        EXPECT_EQ(ctx->interaction.overlayMode, c.modeAfter) << c.id;
        Bytes sig;
        EXPECT_EQ(ReadFile("cust1.sig", &sig), c.saved) << c.id;
        bool any = false;
        // The ink array can still be read after the pad has closed, so this check also covers the
        // cases that save or cancel.
        for (uint8_t b : Pad().ink) any = any || b;
        EXPECT_EQ(any, c.inkLeft) << c.id;
        // Clear and the other key leave the pad open; Escape closes it without saving, so the next
        // case can open it again.
        if (ctx->interaction.overlayMode) Key(kEscape);
    }
}

TEST_F(SignaturePadTest, CancelKeepsTheStoredFiles)
{
    OpenPad();
    Stroke({{20, 20}, {60, 60}});
    Key(kEnter);
    Bytes before, after;
    ASSERT_TRUE(ReadFile("cust1.sig", &before));
    OpenPad();
    // Clear and a different stroke make the ink differ from the stored file, so a Cancel that
    // saved would be noticed.
    Button(2);  // Clear
    Stroke({{100, 100}, {120, 30}});
    Button(1);  // Cancel
    ASSERT_TRUE(ReadFile("cust1.sig", &after));
    EXPECT_EQ(after, before);
}

TEST_F(SignaturePadTest, StrokesStayInTheInkArea)
{
    struct Case {
        const char* id;
        std::vector<std::pair<int, int>> points;  // ink-area coordinates
        int inkX, inkY;                           // a pixel that must be ink
    } cases[] = {
        {"edge-1 past the right edge", {{200, 50}, {400, 50}}, 222, 50},
        {"edge-2 past the bottom", {{50, 150}, {50, 260}}, 50, 190},
        {"edge-3 above the top", {{80, 50}, {80, -50}}, 80, 0},
        {"edge-4 left of the area", {{50, 90}, {-70, 90}}, 0, 90},
    };
    for (const Case& c : cases) {
        OpenPad();
        Button(2);
        Stroke(c.points);
        EXPECT_TRUE(IsInk(InkX(c.inkX), InkY(c.inkY))) << c.id;
        // Nothing outside the ink area was drawn with ink.
        for (int y = Pad().top; y < Pad().top + 240; y++)
            for (int x = Pad().left; x < Pad().left + 240; x++) {
                bool inside = x >= InkX(0) && x < InkX(224) && y >= InkY(0) && y < InkY(192);
                // IsInk accepts many colours, which the pad's frame and buttons may use as well,
                // so only the value 1 is reported here. The failure does not end the loop, so
                // every stray pixel is listed.
                if (!inside && IsInk(x, y) && Px(x, y) == 1) ADD_FAILURE() << c.id << " ink at " << x << "," << y;
            }
        Key(kEscape);
    }
    // A stroke that starts outside the area is ignored until it enters.
    OpenPad();
    Button(2);
    DispatchPointerDown(ctx.get(), InkX(-20), InkY(50));
    // The drag stays at the same outside point, 20 pixels left of the ink, so the stroke never
    // enters and the array must remain blank.
    DispatchPointerDrag(ctx.get(), InkX(-20), InkY(50));
    bool any = false;
    for (uint8_t b : Pad().ink) any = any || b;
    EXPECT_FALSE(any);
}

TEST_F(SignaturePadTest, ColouredBackgroundSavesNoInk)
{
    // 2016 is 0x07E0, a positive 16-bit value like that of ink. Saving without a stroke shows that
    // the background is not taken for drawing.
    OpenPad("NAME='sig' VALUE='green' BG='2016'");
    Key(kEnter);
    Bytes sig;
    ASSERT_TRUE(ReadFile("green.sig", &sig));
    Bytes blank(kSignatureInkBytes, 0), expected;
    EncodeSignature(blank.data(), &expected);
    EXPECT_EQ(sig, expected);
}

TEST_F(SignaturePadTest, NamesTable)
{
    struct Case {
        const char* id;
        std::string value;
        bool saves;
        std::string stem;  // of the files written
    } cases[] = {
        {"name-1 plain", "order17", true, "order17"},
        {"name-2 long value is shortened for both names", std::string(60, 'k'), true, std::string(46, 'k')},
        {"name-3 a value that is no bundle name", "a/b", false, ""},
    };
    for (const Case& c : cases) {
        OpenPad("NAME='sig' VALUE='" + c.value + "'");
        Stroke({{20, 20}, {60, 60}});
        ::testing::internal::CaptureStdout();
        Key(kEnter);
        // Fetching the text also ends the capture, so it is done in every case, before the branch,
        // and the next case can start its own.
        std::string told = ::testing::internal::GetCapturedStdout();
        if (c.saves) {
            EXPECT_EQ(ctx->interaction.overlayMode, 0) << c.id;
            Bytes sig, thumb;
            EXPECT_TRUE(ReadFile(c.stem + ".sig", &sig)) << c.id;
            EXPECT_TRUE(ReadFile(c.stem + "_tn.sig", &thumb)) << c.id;
            EXPECT_EQ(thumb.size(), (size_t)kSignatureThumbBytes) << c.id;
            EXPECT_EQ(sig[0], 0) << c.id;
        } else {
            // The user is told and the drawing is kept.
            EXPECT_EQ(told, "Message: The signature could not be saved.\n") << c.id;
            EXPECT_EQ(ctx->interaction.overlayMode, 4) << c.id;
            // The stroke starts at (20, 20), which is in byte 20 / 8 = 2 of row 20: index 2 + 20 *
            // 28 = 562.
            EXPECT_NE(Pad().ink[20 / 8 + 20 * kSignatureRowBytes], 0) << c.id;
            // Takes the message box away before Escape is sent, so that the key is left for the
            // pad.
            ctx->interaction.messageBoxOpen = 0;
            Key(kEscape);
        }
    }
}

// Without SignX and SignY the 240 pixel pad is centred on the 640 by 480 screen: (640 - 240) / 2 =
// 200 and (480 - 240) / 2 = 120. Each coordinate is chosen on its own, so pos-3 keeps the centred
// top.
TEST_F(SignaturePadTest, PadPositionFromTheControl)
{
    struct Case {
        const char* id;
        std::string attributes;
        int left, top;
    } cases[] = {
        {"pos-1 centred", "NAME='sig' VALUE='a'", 200, 120},
        {"pos-2 given", "NAME='sig' VALUE='a' SignX='10' SignY='20'", 10, 20},
        {"pos-3 only x given", "NAME='sig' VALUE='a' SignX='30'", 30, 120},
    };
    for (const Case& c : cases) {
        OpenPad(c.attributes);
        EXPECT_EQ(Pad().left, c.left) << c.id;
        EXPECT_EQ(Pad().top, c.top) << c.id;
        Key(kEscape);
    }
}

}  // namespace
