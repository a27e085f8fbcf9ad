// Pixel images driven by scripts: capture, putimage in every mode (the whole screen checked after
// two moves), tile maps, the guards against header words that lie about an element's size,
// saving as BMP and capture from an image file.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "graphics/image.h"
#include "script/interpreter.h"
#include "script/variables.h"
#include "storage/bundle_store.h"
#include "support/bundle_fixture.h"
#include "support/test_context.h"

namespace {

// Runs short scripts against a 64 x 48 screen and compares the result pixel by pixel with one
// computed in C++. Screen owns the context and the script state, whose variables live on between
// runs, so a sprite captured into s$ by one script can be used by the next. Most tests paint and
// capture first, paint the backdrop over that, run the script in question and then look for
// differing pixels. The saving tests check the file that was written, on the host or in a bundle.
constexpr int kW = 64, kH = 48;

// Two positions could only share a value if they lay 131 columns apart, so on this screen each
// pixel has its own. The highest, at (63, 47), is 0x19C9, well below the sprite's 0xF800 to
// 0xF80F, so sprite and backdrop cannot be confused.
uint16_t Backdrop(int x, int y) { return (uint16_t)(x * 7 + y * 131 + 3); }
uint16_t Sprite(int x, int y) { return (uint16_t)(0xF800 | (y * 4 + x)); }

struct Screen {
    TestContext ctx = CreateTestContext(kW, kH);
    // Filled from ctx, so it has to be declared after it. The destructor's body shuts the script
    // down while the context still exists, as members are destroyed only afterwards.
    AppContext* c = ctx.get();
    Screen() { InitScript(c); }
    ~Screen() { ShutdownScript(c); }
    uint16_t& At(int x, int y) { return c->graphics.framebuffer[y * kW + x]; }
    void PaintBackdrop()
    {
        for (int y = 0; y < kH; y++)
            for (int x = 0; x < kW; x++) At(x, y) = Backdrop(x, y);
    }
    // Runs script lines; returns the error number (0 none).
    int Run(const std::string& text)
    {
        std::vector<char> buffer(text.begin(), text.end());
        // The interpreter gets a writable copy of the text, followed by eight zero bytes.
        buffer.resize(text.size() + 8, 0);
        RunScript(c, buffer.data(), RunMain);
        return c->script.scriptError;
    }
    int Int(const char* name)
    {
        ScriptValue* v = FindValue(c, name);
        // A variable the script never set gives a value no test expects, so a missing result
        // cannot pass for 0.
        return v ? v->integer : -12345;
    }
    // The 4 x 4 sprite captured into s$ from the screen, the backdrop painted again after.
    void CaptureSprite()
    {
        for (int y = 0; y < 4; y++)
            for (int x = 0; x < 4; x++) At(x, y) = Sprite(x, y);
        ASSERT_EQ(Run("cap = getimage(s$, 0, 0, 4, 4)\n"), 0);
        ASSERT_EQ(Int("cap"), 1);
        PaintBackdrop();
    }
};

struct Place {
    int x, y;
};

// The first differing pixel against the backdrop with the sprite at the places (key: pixels of
// that value are not drawn), or "".
std::string Differs(Screen& s, const std::vector<Place>& places, int key = -1)
{
    for (int y = 0; y < kH; y++)
        for (int x = 0; x < kW; x++) {
            uint16_t want = Backdrop(x, y);
            // A later place overwrites an earlier one, as later draws do. A place may lie partly
            // off the screen: at (-2, -2) only the sprite's lower right 2 x 2 pixels count. The
            // default key of -1 equals no pixel, so nothing is left out.
            for (const Place& p : places)
                if (x >= p.x && x < p.x + 4 && y >= p.y && y < p.y + 4 && Sprite(x - p.x, y - p.y) != key)
                    want = Sprite(x - p.x, y - p.y);
            if (s.At(x, y) != want) {
                char text[96];
                std::snprintf(text, sizeof text, "pixel (%d, %d) is %04X, expected %04X", x, y, s.At(x, y), want);
                return text;
            }
        }
    return "";
}

TEST(PixelImageBuiltins, PutImageModesAfterTwoMoves)
{
    struct Step {
        int mode, x, y;
    };
    struct Case {
        const char* id;
        std::vector<Step> steps;
        // Where copies of the sprite must be left after both steps; an empty list asks for the
        // bare backdrop. In put-4 the places (10, 10) and (12, 11) share 2 x 3 pixels, so the old
        // background must go back before the new draw or it would rub part of it out. In put-12
        // mode 5 has saved nothing, so mode 2 has nothing to put back and the first copy stays.
        std::vector<Place> shown;
    } cases[] = {
        {"put-1 mode 0 only records", {{0, 10, 10}, {0, 30, 12}}, {}},
        {"put-2 mode 1 saves and draws, leaves both", {{1, 10, 10}, {1, 30, 12}}, {{10, 10}, {30, 12}}},
        {"put-3 mode 2 moves without a trace", {{2, 10, 10}, {2, 30, 12}}, {{30, 12}}},
        {"put-4 mode 2 moves onto itself", {{2, 10, 10}, {2, 12, 11}}, {{12, 11}}},
        {"put-5 mode 2 partly off the screen", {{2, 62, 46}, {2, -2, -2}}, {{-2, -2}}},
        {"put-6 mode 5 draws only", {{5, 10, 10}, {5, 30, 12}}, {{10, 10}, {30, 12}}},
        {"put-7 mode 3 with nothing saved draws nothing", {{3, 10, 10}, {3, 30, 12}}, {}},
        {"put-8 mode 6 with nothing saved draws nothing", {{6, 10, 10}, {6, 30, 12}}, {}},
        {"put-9 mode 3 restores what mode 1 covered", {{1, 10, 10}, {3, 30, 12}}, {}},
        {"put-10 mode 6 restores what mode 1 covered", {{1, 10, 10}, {6, 0, 0}}, {}},
        {"put-11 mode 4 saves, 5 draws, 3 restores", {{4, 10, 10}, {5, 10, 10}, {3, 0, 0}}, {}},
        {"put-12 mode 2 after mode 5 keeps the first", {{5, 10, 10}, {2, 30, 12}}, {{10, 10}, {30, 12}}},
    };
    for (const Case& k : cases) {
        // A new screen and a new capture for each row, as the saved background and position stay
        // with s$ and would carry over.
        Screen s;
        s.CaptureSprite();
        std::ostringstream script;
        for (const Step& st : k.steps)
            script << "r = putimage(s$, " << st.x << ", " << st.y << ", " << st.mode << ", 1)\n";
        EXPECT_EQ(s.Run(script.str()), 0) << k.id;
        // r holds the result of the last call, which is 1 even where the mode had nothing to draw.
        EXPECT_EQ(s.Int("r"), 1) << k.id;
        EXPECT_EQ(Differs(s, k.shown), "") << k.id;
    }
}

TEST(PixelImageBuiltins, PutImageTransparentAndPositionWords)
{
    Screen s;
    s.CaptureSprite();
    // This is 0xF805, found only at (1, 1) in the sprite, so exactly one screen pixel, (21, 6),
    // must still show the backdrop.
    int key = Sprite(1, 1);
    std::string script = "r = putimage(s$, 20, 5, 2, 0, 1, " + std::to_string(key) +
                         ")\nx = getpiximage(s$, 0, 2)\ny = getpiximage(s$, 0, 3)\n"
                         "bx = getpiximage(s$, 0, 4)\nby = getpiximage(s$, 0, 5)\n";
    ASSERT_EQ(s.Run(script), 0);
    EXPECT_EQ(Differs(s, {{20, 5}}, key), "");
    // Words 2 and 3 of element 0 hold the place of the last putimage; words 4 and 5 hold the place
    // of the background that mode 2 saved, here the same.
    EXPECT_EQ(s.Int("x"), 20);
    EXPECT_EQ(s.Int("y"), 5);
    EXPECT_EQ(s.Int("bx"), 20);
    EXPECT_EQ(s.Int("by"), 5);
}

// Scripts that break the rules get their error (or refusal) and leave the screen alone.
TEST(PixelImageBuiltins, GuardsTable)
{
    struct Case {
        const char* id;
        const char* script;  // after s$ holds the 4 x 4 sprite
        // Scripts can rewrite the width and height words, so these have to be checked against the
        // real size of the element before pixels are touched. A width of 200 on the 4 x 4 sprite
        // claims 800 pixels where 16 are held, and gives error 20. An element that is no image
        // gives 58, an index outside the array 82.
        int error;
        // Requests with impossible sizes are refused with 0 and raise no error. 30000 x 30000
        // passes the limit of 32767 a side but not the one on memory, and 65536 x 65536 tiles
        // would wrap to 0 in a 32-bit count. Guard-13 gives 1: a map value without a tile is
        // skipped, not refused.
        int result;  // value of r (rows with an error do not look)
    } cases[] = {
        {"guard-1 element 0 claims more pixels than it holds", "z = setpiximage(s$, 0, 200, 0)\nr = putimage(s$, 1, 1, 1, 0)\n", 20, 0},
        {"guard-2 height word rewritten", "z = setpiximage(s$, 0, 32767, 1)\nr = putimage(s$, 1, 1, 2, 0)\n", 20, 0},
        {"guard-3 negative width word", "z = setpiximage(s$, 0, -4, 0)\nr = putimage(s$, 1, 1, 5, 0)\n", 20, 0},
        {"guard-4 transimage of a tile whose words lie", "z = setpiximage(s$, 1, 90, 1)\nr = transimage(s$, 3, 1)\n", 20, 0},
        {"guard-5 saveimage of a tile whose words lie", "z = setpiximage(s$, 1, 90, 0)\nr = saveimage(s$, \"x.bmp\", 1)\n", 20, 0},
        {"guard-6 putimage index past the end", "r = putimage(s$, 1, 1, 1, 0, 2)\n", 82, 0},
        {"guard-7 putimage negative index", "r = putimage(s$, 1, 1, 1, 0, -1)\n", 82, 0},
        {"guard-8 one element is no image", "dims u$(1)\nr = putimage(u$, 1, 1, 1, 0)\n", 58, 0},
        {"guard-9 puttiles refuses width 0", "z = setpiximage(s$, 0, 0, 0)\ndim m(2, 2)\nm(0, 0) = 1\nr = puttiles(s$, m, 0, 0, 0, 0)\n", 0, 0},
        {"guard-10 puttiles refuses height 0", "z = setpiximage(s$, 0, 0, 1)\ndim m(2, 2)\nm(0, 0) = 1\nr = puttiles(s$, m, 0, 0, 0, 0)\n", 0, 0},
        {"guard-11 puttiles needs a 2-D map", "dim m(4)\nr = puttiles(s$, m, 0, 0, 0, 0)\n", 81, 0},
        {"guard-12 puttiles needs an integer map", "dimf m(2, 2)\nr = puttiles(s$, m, 0, 0, 0, 0)\n", 59, 0},
        {"guard-13 puttiles map value past the tiles", "dim m(1, 1)\nm(0, 0) = 7\nr = puttiles(s$, m, 0, 0, 0, 0)\n", 0, 1},
        {"guard-14 getimage width 0", "r = getimage(t$, 0, 0, 0, 4)\n", 0, 0},
        {"guard-15 getimage negative height", "r = getimage(t$, 0, 0, 4, -1)\n", 0, 0},
        {"guard-16 getimage above 32767", "r = getimage(t$, 0, 0, 32768, 1)\n", 0, 0},
        {"guard-17 getimage too large to hold", "r = getimage(t$, 0, 0, 30000, 30000)\n", 0, 0},
        {"guard-18 getimage overflowing tile count", "r = getimage(t$, 0, 0, 4, 4, 65536, 65536)\n", 0, 0},
        {"guard-19 getimage of a missing file", "r = getimage(t$, 0, 0, 4, 4, 1, 1, \"none.bin\", -1, 0, 0, 0)\n", 0, 0},
        {"guard-20 getpiximage outside the tile", "r = getpiximage(s$, 1, 4, 0)\n", 0, 0},
        {"guard-21 getpiximage word past the element", "r = getpiximage(s$, 1, 100000)\n", 0, 0},
        {"guard-22 setpiximage outside", "r = setpiximage(s$, 1, 5, -1, 0)\n", 0, 0},
        {"guard-23 transimage with a bad header in element 0", "dim u$(2, 4)\nr = transimage(u$, 1)\n", 58, 0},
        {"guard-24 crashing of an image without header", "dim u$(2, 4)\nr = crashing(s$, u$)\n", 58, 0},
        {"guard-25 copyimage into smaller elements", "dim u$(2, 4)\nr = copyimage(s$, u$)\n", 0, -1},
        {"guard-26 saveimage index past the end", "r = saveimage(s$, \"x.bmp\", 1, 1, 9)\n", 82, 0},
        {"guard-27 saveimage other formats", "r = saveimage(s$, \"x.png\", 1)\n", 0, 0},
        {"guard-28 playsound needs its third argument", "r = playsound(1, 0)\n", 19, 0},
        {"guard-29 playsound plays nothing", "r = playsound(1, 0, \"ding.wav\")\nr2 = playsound(0, 0, v$)\n", 0, 0},
    };
    for (const Case& k : cases) {
        // Several rows damage the header words of s$, so none may inherit the sprite of the row
        // before.
        Screen s;
        s.CaptureSprite();
        EXPECT_EQ(s.Run(k.script), k.error) << k.id;
        if (!k.error) {
            EXPECT_EQ(s.Int("r"), k.result) << k.id;
        }
        // No places are given, so the whole screen must be bare backdrop, also after the rows that
        // end without an error.
        EXPECT_EQ(Differs(s, {}), "") << k.id;
    }
}

TEST(PixelImageBuiltins, PutTilesLaysOutTheMap)
{
    struct Case {
        const char* id;
        int ox, oy, sx, sy;
    } cases[] = {
        {"tiles-1 at the origin", 0, 0, 0, 0},
        {"tiles-2 map offset inside a tile", 5, 3, 0, 0},
        {"tiles-3 screen offset", 0, 0, 7, 9},
        {"tiles-4 map offset past the first column", 21, 9, 2, 1},
        {"tiles-5 negative map offset leaves room before the map", -13, -6, 0, 0},
    };
    // With tiles of 8 x 6 the map covers 40 x 18 pixels, less than the screen, so the area beyond
    // its right and lower edges is checked too.
    const int rows = 3, cols = 5;
    // Counts 0, 1, 2, 3 over and over, row after row; row 1, column 1 is 6 % 4 = 2. The same
    // function fills the script's map and predicts the screen.
    auto cell = [](int r, int c) { return (r * cols + c) % 4; };  // 0 draws nothing
    for (const Case& k : cases) {
        Screen s;
        // Tiles 1..3 of 8 x 6 in one colour each, captured from the screen.
        for (int t = 1; t <= 3; t++)
            for (int y = 0; y < 6; y++)
                for (int x = 0; x < 8; x++) s.At((t - 1) * 8 + x, y) = (uint16_t)(0x1111 * t);
        // Three columns and one row of tiles go into elements 1 to 3, so a map value is the index
        // of its element.
        ASSERT_EQ(s.Run("r = getimage(s$, 0, 0, 8, 6, 3, 1)\n"), 0);
        s.PaintBackdrop();
        std::ostringstream script;
        script << "dim m(" << rows << ", " << cols << ")\n";
        for (int r = 0; r < rows; r++)
            for (int c = 0; c < cols; c++) script << "m(" << r << ", " << c << ") = " << cell(r, c) << "\n";
        script << "r = puttiles(s$, m, " << k.ox << ", " << k.oy << ", " << k.sx << ", " << k.sy << ")\n";
        ASSERT_EQ(s.Run(script.str()), 0) << k.id;
        EXPECT_EQ(s.Int("r"), 1) << k.id;
        // Stops after three wrong pixels, as one shifted tile would otherwise report dozens.
        int bad = 0;
        for (int y = 0; y < kH && bad < 3; y++)
            for (int x = 0; x < kW && bad < 3; x++) {
                // Map pixel under the screen pixel, by floor division.
                int mx = x - k.sx + k.ox, my = y - k.sy + k.oy;
                uint16_t want = Backdrop(x, y);
                // Drawing starts with the tile under the map offset, so pixels left of or above
                // it show the backdrop; so do cells outside the map and cells of value 0.
                int minX = k.ox >= 0 ? k.ox - k.ox % 8 : 0, minY = k.oy >= 0 ? k.oy - k.oy % 6 : 0;
                if (mx >= minX && my >= minY && mx < cols * 8 && my < rows * 6) {
                    // Both values are at least 0 here, so plain division finds the cell. In
                    // tiles-2 the screen pixel (10, 10) is map pixel (15, 13), which is row 2,
                    // column 1, value 3 and colour 0x3333.
                    int t = cell(my / 6, mx / 8);
                    if (t) want = (uint16_t)(0x1111 * t);
                }
                if (s.At(x, y) != want) {
                    ADD_FAILURE() << k.id << ": pixel (" << x << ", " << y << ") is " << s.At(x, y) << ", expected " << want;
                    bad++;
                }
            }
    }
}

std::string ReadFile(const std::string& path)
{
    // A file that cannot be opened comes back as an empty string, which then fails the comparison.
    std::ifstream in(path, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
}

TEST(PixelImageBuiltins, SaveImageWritesAStandardBmp)
{
    Screen s;
    const uint16_t pixels[2][3] = {{0xF800, 0x07E0, 0x001F}, {0xFFFF, 0x0000, 0x8410}};
    for (int y = 0; y < 2; y++)
        for (int x = 0; x < 3; x++) s.At(x, y) = pixels[y][x];
    std::string dir = MakeScratchDir("pixel_image_bmp");
    // The upper-case ending shows that the format is chosen without regard to case.
    std::string path = dir + "/tile.BMP";
    ASSERT_EQ(s.Run("r = getimage(s$, 0, 0, 3, 2)\nr = saveimage(s$, \"" + path + "\", 1)\n"), 0);
    EXPECT_EQ(s.Int("r"), 1);
    // Three pixels of three bytes make 9, padded to 12 so that a row is a multiple of four; 54
    // bytes of headers and two rows give 78. Channels are widened with zero low bits, so white is
    // F8 FC F8 and not FF FF FF.
    const unsigned char expected[78] = {
        'B', 'M', 78, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0,  // file header
        40, 0, 0, 0, 3, 0, 0, 0, 2, 0, 0, 0, 1, 0, 24, 0, 0, 0, 0, 0, 24, 0, 0, 0,
        0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // information header
        // bottom row first: white, black, grey; blue, green, red bytes; 3 zero bytes of padding
        0xF8, 0xFC, 0xF8, 0, 0, 0, 0x80, 0x80, 0x80, 0, 0, 0,
        0, 0, 0xF8, 0, 0xFC, 0, 0xF8, 0, 0, 0, 0, 0,
    };
    EXPECT_EQ(ReadFile(path), std::string((const char*)expected, sizeof expected));
    // A standard viewer opens it.
    std::string command = "identify -format '%m %w %h' '" + path + "' 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    // Zero-filled and read one byte short, so the text is terminated when it is printed as a
    // string.
    char out[128] = {};
    size_t n = fread(out, 1, sizeof out - 1, pipe);
    int status = pclose(pipe);
    EXPECT_EQ(status, 0) << out;
    EXPECT_EQ(std::string(out, n), "BMP3 3 2");
}

TEST(PixelImageBuiltins, SaveImageIntoTheBundleAndCaptureFromAnImageFile)
{
    // A raw 6 x 4 image whose pixel (x, y) is 0x100 * y + x, and a transparent pixel value.
    std::string raw = {6, 0, 4, 0, 0, 0};
    for (int y = 0; y < 4; y++)
        for (int x = 0; x < 6; x++) {
            // At most 0x305, with the row in the high byte and the column in the low one, so a
            // wrong pixel tells where it came from. The file stores the low byte first.
            int p = 0x100 * y + x;
            raw.push_back((char)(p & 0xFF));
            raw.push_back((char)(p >> 8));
        }
    std::string dir = MakeScratchDir("pixel_image_bundle");
    std::string bundle = dir + "/app.zad";
    ASSERT_TRUE(MakeFixtureBundle({{"pic.bin", raw}}, bundle));
    Screen s;
    ASSERT_EQ(OpenBundle(s.c, bundle.c_str(), 50), 1);
    // Tiles of 3 x 2 in 2 columns and 2 rows; w 0 and h 0 take the rest of the picture.
    ASSERT_EQ(s.Run("r = getimage(s$, 0, 0, 3, 2, 2, 2, \"pic.bin\", -1, 0, 0, 0)\n"
                    "a = getpiximage(s$, 4, 2, 1)\nb = getpiximage(s$, 2, 0, 0)\nn = ubound(s$) + 1\n"
                    "r2 = getimage(t$, 1, 1, 0, 0, 1, 1, \"!pic.bin\", -1, 1, 12, 8)\n"
                    "tw = getpiximage(t$, 0, 0)\nth = getpiximage(t$, 0, 1)\nc = getpiximage(t$, 1, 0, 0)\n"
                    "r3 = saveimage(s$, \"tile.bmp\", 0, 0, 4)\n"),
              0);
    EXPECT_EQ(s.Int("r"), 1);
    // Pixel (2, 1) of that tile is source (5, 3), hence 0x305.
    EXPECT_EQ(s.Int("a"), 0x300 + 5);  // tile 4 = row 1, column 1: source (3..5, 2..3)
    EXPECT_EQ(s.Int("b"), 3);          // tile 2 starts at source x 3
    EXPECT_EQ(s.Int("r2"), 1);
    EXPECT_EQ(s.Int("tw"), 11);  // scaled to 12 x 8, then width 0 = 12 - 1
    EXPECT_EQ(s.Int("th"), 7);
    EXPECT_EQ(s.Int("c"), 0x000);  // scaled pixel (1, 1) comes from source (0, 0)
    EXPECT_EQ(s.Int("r3"), 1);
    int handle = OpenBundleFile(s.c, "tile.bmp", kBundleOpenRead);
    ASSERT_GE(handle, 0);
    // Tile 4 is 3 x 2, so its rows are 9 bytes padded to 12. A third argument of 0 sends the file
    // into the bundle, where the test before used 1 for a host path.
    EXPECT_EQ(BundleFileSize(s.c, handle), 54 + 2 * 12);
    // The file is closed while its bundle is still open.
    CloseBundleFile(s.c, handle);
    CloseBundle(s.c);
}

}  // namespace
