// Colour items of the page styles: the built-in defaults and the six-item class blocks that new
// controls copy their colours from.
#pragma once
#include <array>
#include <cstdint>

struct AppContext;

constexpr int kStyleItemCount = 193;

constexpr std::array<uint16_t, kStyleItemCount> DefaultStyleItems()
{
    std::array<uint16_t, kStyleItemCount> s{};
    // Five-item class blocks: FG, BG, SelBG, SelFG, Brdr.
    auto block = [&s](int first, uint16_t fg, uint16_t bg, uint16_t selBg, uint16_t selFg, uint16_t brdr) {
        s[first] = fg; s[first + 1] = bg; s[first + 2] = selBg; s[first + 3] = selFg; s[first + 4] = brdr;
    };
    for (int first : {0, 5, 10, 15, 30, 35, 40, 45, 55, 77, 82}) block(first, 0x0000, 0xffff, 0xdefb, 0x0000, 0xad55);
    block(20, 0x0000, 0xf7be, 0xdefb, 0x0000, 0xad55);  // LUT
    block(25, 0x0000, 0xffff, 0xffff, 0x0000, 0xad55);  // SIGNATURE
    block(50, 0x0000, 0xffff, 0xdefb, 0x0000, 0xffff);  // LINK
    block(60, 0x0000, 0xdefb, 0xdefb, 0x0000, 0xad55);  // buttons
    s[65] = 0xffff; s[66] = 0x0000;                     // button bevel
    block(67, 0x0000, 0xffff, 0xdefb, 0x0000, 0xffff);  // LABEL
    block(72, 0x0000, 0xef7d, 0xdefb, 0x0000, 0xad55);  // READONLY
    block(87, 0x0000, 0xffff, 0xffff, 0xffff, 0x9cd3);  // FRAME
    block(92, 0x0000, 0xffff, 0xffff, 0x0000, 0xffff);  // CHECK
    block(97, 0x0000, 0xffff, 0xffff, 0x0000, 0xffff);  // RADIO
    const uint16_t rest[][2] = {
        {102, 0xef7d}, {103, 0xce79}, {104, 0x8c51}, {105, 0x0000}, {174, 0x0000},
        {106, 0x0000}, {107, 0xdefb}, {108, 0x630c}, {109, 0x738e}, {110, 0xa514}, {111, 0xffff},
        {112, 0x0000}, {113, 0xffff}, {114, 0xdefb}, {115, 0xad55}, {116, 0xef7d},
        {117, 0x0000}, {118, 0xdefb}, {119, 0x52aa}, {120, 0xffff},
        {121, 0x0000}, {122, 0xf79e}, {123, 0x0001}, {124, 0x0001},
        {125, 0xce79}, {126, 0xef7d}, {127, 0xef7d}, {128, 0xef7d},
        {133, 0xb596}, {134, 0xef7d}, {135, 0xffff}, {171, 0x73ae}, {172, 0x0000}, {173, 0xffff},
        {191, 0x0002}, {192, 0x1082},
        {136, 0xef7d}, {137, 0x0000}, {138, 0xef7d}, {139, 0x0000}, {140, 0xdefb}, {141, 0x0000},
        {142, 0x9cd3}, {143, 0xffff},
        {144, 0xef7d}, {145, 0xce79}, {146, 0x8c51}, {147, 0x0000},
        {148, 0xffff}, {149, 0xffff}, {150, 0x0014}, {175, 0x0000}, {176, 0xffff},
        {177, 0x0000}, {178, 0xdefb}, {179, 0xad55}, {180, 0xffff}, {181, 0xffff}, {182, 0xffff},
        {183, 0x0000}, {184, 0xdefb}, {185, 0xad55}, {186, 0xffff}, {187, 0xffff}, {188, 0xffff},
        {189, 0x0000}, {190, 0xad55},
    };
    for (const auto& r : rest) s[r[0]] = r[1];
    // SelBrdr items 151..170 in the order TEXT, PASSWORD, DATE, CALC, LUT, SIGNATURE, MULTILINE,
    // GRID, POPUP, EGRID, LINK, LIST, BUTTON, LABEL, READONLY, IMAGE, HR, FRAME, CHECK, RADIO.
    const uint16_t selBorders[20] = {0xad55, 0xad55, 0xad55, 0xad55, 0xad55, 0xad55, 0xad55,
                                     0xad55, 0xad55, 0xad55, 0xffff, 0xad55, 0xad55, 0xffff,
                                     0xad55, 0xad55, 0xad55, 0x9cd3, 0xffff, 0xffff};
    for (int i = 0; i < 20; i++) s[151 + i] = selBorders[i];
    return s;
}

// First items of the class blocks (FG, BG, SelBG, SelFG, Brdr; SLIDER and SPIN six items in their
// own order) and of the SelBrdr items.
constexpr int kStyleText = 0, kStylePassword = 5, kStyleDate = 10, kStyleCalc = 15, kStyleLookup = 20,
              kStyleSignature = 25, kStyleMultiline = 30, kStyleQuery = 35, kStyleMessage = 40, kStyleEditGrid = 45,
              kStyleLink = 50, kStyleList = 55, kStyleButton = 60, kStyleLabel = 67, kStyleReadOnly = 72,
              kStyleImage = 77, kStyleRule = 82, kStyleFrame = 87, kStyleCheck = 92, kStyleRadio = 97,
              kStyleSlider = 177, kStyleSpin = 183;
// SelBrdr items in the order TEXT, PASSWORD, DATE, CALC, LUT, SIGNATURE, MULTILINE, GRID, POPUP,
// EGRID, LINK, LIST, BUTTON, LABEL, READONLY, IMAGE, HR, FRAME, CHECK, RADIO.
constexpr int kStyleSelBorderText = 151, kStyleSelBorderPassword = 152, kStyleSelBorderDate = 153,
              kStyleSelBorderCalc = 154, kStyleSelBorderLookup = 155, kStyleSelBorderSignature = 156,
              kStyleSelBorderMultiline = 157, kStyleSelBorderQuery = 158, kStyleSelBorderMessage = 159,
              kStyleSelBorderEditGrid = 160, kStyleSelBorderLink = 161, kStyleSelBorderList = 162,
              kStyleSelBorderButton = 163, kStyleSelBorderLabel = 164, kStyleSelBorderReadOnly = 165,
              kStyleSelBorderImage = 166, kStyleSelBorderRule = 167, kStyleSelBorderFrame = 168,
              kStyleSelBorderCheck = 169, kStyleSelBorderRadio = 170;
constexpr int kStyleScreenBackground = 148;  // the page background
// Scroll bars: track, thumb and arrow-box face, their inner and outer shadows, the arrows.
constexpr int kStyleBarTrack = 102, kStyleBarFace = 103, kStyleBarInnerShadow = 104, kStyleBarOuterShadow = 105,
              kStyleBarChevron = 174;

// Style items used by the builder outside the class blocks.
constexpr int kStyleButtonLight = 65;
constexpr int kStyleButtonDark = 66;
constexpr int kStyleGridHeader = 117;  // HdrCol, HdrBG, HdrBrdrCol, HdrBrdrLtCol
constexpr int kStyleGridRows = 125;    // RowSelCol .. EvenROWBG
constexpr int kStylePopSelFG = 149;
constexpr int kStylePopSelBG = 150;
constexpr int kStylePolyFG = 175;
constexpr int kStylePolyBG = 176;

// Sets every item to its built-in default.
void ResetStyles(AppContext* ctx);

// Keeps the screen background and the bevel colours of the drawing primitives in step with the
// items 148, 65 and 66.
void SyncScreenColours(AppContext* ctx);

// Applies one line of a style file ("item=value", without its line feed). Returns 1 when an item
// was set: the line begins with a digit, its number is 0..192, it has an '=' and the value is
// "#RRGGBB" or a decimal number (its low 16 bits are stored).
int ApplyStyleLine(AppContext* ctx, const char* line, int length);
// Applies the lines of a style text; a last line without a line feed is ignored. Returns the
// number of items set.
int ApplyStyleText(AppContext* ctx, const char* text, long length);
// Reads the bundle file (a leading '!' is tried with and without) and applies its lines without
// resetting the items first. 1 when the file was read, 0 when there is no such file.
int LoadStyleFile(AppContext* ctx, const char* name);
// The defaults plus "global.css"; marks the global styles current.
void LoadGlobalStyles(AppContext* ctx);
// Page loading: back to the defaults plus "global.css" unless they are current, then the page's
// own file; when that was read the global styles are no longer current. Returns LoadStyleFile's
// result for the page's file.
int ApplyPageStyles(AppContext* ctx, const char* name);
// Stores a colour in an item (0..192; others are ignored, result 0). With apply 1 every control of
// the page whose class takes the item gets the colour in the matching field at once.
int SetStyleItem(AppContext* ctx, int item, int colour, int apply);
