// Reference pictures of representative pages, one per control family, in the default style and
// in a custom one. LUMO_UPDATE_REFERENCES=1 rewrites them after a deliberate change.
#include <cstdio>
#include <cstring>

#include "forms/paint.h"
#include "forms/styles.h"
#include "interaction/dispatch.h"
#include "page_fixture.h"

namespace {

// Builds pages, paints them into the framebuffer and compares a region at the top left with a
// committed picture. One test uses the markup constants below and 320 by 240 pixels, the other
// reads demo pages from the source tree and compares 640 by 480. Styles live in the context that
// the cases of a test share, so a case first resets them, then applies its own, and only then
// resets and builds the page. A failed build ends the test, while a picture that differs lets the
// next case run.
const char kChoicesPage[] =
    "<F STYLE='8'>Order options<F STYLE='0'>\n"
    "<CHECK NAME='c1' LABEL='Send receipt' W='120' CHECKED='1'> <CHECK NAME='c2' LABEL='Gift wrap' W='100'>\n"
    "<RADIO NAME='r' VALUE='a' LABEL='Card' W='70' CHECKED='1'> <RADIO NAME='r' VALUE='b' LABEL='Cash' W='70'>\n"
    "Size <LIST NAME='size' ITEMS='s,Small,m,Medium,l,Large' W='100' SELIDX='1'>\n"
    "<LINK NAME='more' VALUE='More details' W='100'> <LABEL VALUE='Label text' W='90'>\n"
    "<BUTTON NAME='b' VALUE='Button' W='80'> <SUBMIT NAME='ok' VALUE='Submit' W='80'> "
    "<CANCEL NAME='no' VALUE='Cancel' W='80'>\n";

// X='80' puts the fields in one column whatever the width of the words before them; the POPUP
// gives no X. The values are written out, the DATE's too, so the picture does not depend on the
// day of the run.
const char kFieldsPage[] =
    "Name <TEXT NAME='n' X='80' VALUE='Jane Doe' W='150'>\n"
    "Password <PASSWORD NAME='p' X='80' VALUE='secret' W='100'>\n"
    "Date <DATE NAME='d' X='80' VALUE='12/31/2026'>\n"
    "Customer <LUT NAME='l' X='80' VALUE='Acme Ltd~42' W='120'>\n"
    "Total <CALC NAME='t' X='80' VALUE='1234.5' W='100'>\n"
    "Note <READONLY NAME='r' X='80' VALUE='read only text' W='150'>\n"
    "Query <GRID NAME='q' X='80' VALUE='select' W='100'> <POPUP NAME='m' VALUE='message' W='80'>\n"
    "Remarks <MULTILINE NAME='ml' X='80' VALUE='first line' W='200' H='46'>\n"
    "Sign <SIGNATURE NAME='s' X='80'>\n";

// Colours are 16-bit numbers in decimal: 63488 is red, 2016 green, 31 blue, 65504 yellow. The pair
// -1,-1 in COORDS ends a stroke, so the first POLY is a line of four points and a separate one of
// two.
const char kGraphicsPage[] =
    "<F FG='0' BG='65504'>highlighted<F BG='0' BRDR='31' FG='63488'>framed in blue<F FG='0' BRDR='0'>\n"
    "<FRAME X='8' Y='30' W='300' H='110' VALUE='Settings'>"
    "<SLIDER NAME='vol' X='20' Y='50' W='150' H='20'>"
    "<SLIDER NAME='up' X='190' Y='45' W='20' H='80' SLIDERDIR='1'>"
    "<SPIN NAME='n' X='230' Y='50' W='40' H='20'>"
    "<SPIN NAME='v' X='230' Y='80' W='24' H='40' SPINDIR='1'>"
    "<HR X='20' Y='90' W='150' THICKNESS='1'>"
    "<HR X='20' Y='100' W='150' THICKNESS='4' FG='33808'>"
    "<POLY COORDS='20,115,60,130,100,115,140,130,-1,-1,150,115,170,130' THICKNESS='2' FG='63488'>"
    "<EGRID NAME='g' X='8' Y='155' W='160' H='60' COLNAMES='Item,Qty' COLWIDTHS='110,50'>"
    "<FRAME X='180' Y='155' W='128' H='60' VALUE='2026' STYLE='32' BRDR='31'>"
    "<POLY COORDS='190,172,296,172,296,208' CLOSED='1' FG='2016'>";

// One item=colour per line, here as #RRGGBB. Item 148 is the screen background.
const char kStyleText[] =
    "148=#F0F4F8\n"
    "0=#102040\n1=#FFFFF0\n4=#4060A0\n151=#FF8000\n"
    "5=#102040\n6=#FFFFF0\n9=#4060A0\n"
    "10=#102040\n11=#FFFFF0\n14=#4060A0\n"
    "55=#102040\n56=#E8F0FF\n59=#4060A0\n"
    "60=#FFFFFF\n61=#3060C0\n62=#5080E0\n63=#FFFFFF\n64=#203060\n163=#FF8000\n65=#80A0E0\n66=#102040\n"
    "67=#203060\n68=#DDE6F0\n71=#4060A0\n"
    "92=#203060\n93=#F0F4F8\n94=#FFE0B0\n95=#203060\n169=#FF8000\n"
    "97=#203060\n98=#F0F4F8\n"
    "50=#0040C0\n51=#F0F4F8\n";

// The styled flag decides whether kStyleText is applied before the page is built.
struct RefCase {
    const char* id;
    const char* page;
    const char* reference;
    bool styled;
};

// The pictures show pages as the program paints them, with the scroll-bar painter of the input
// code installed.
class PaintReference : public PageTest {
protected:
    // The base fixture is set up first because InstallInteraction works on its context.
    void SetUp() override
    {
        PageTest::SetUp();
        InstallInteraction(ctx.get());
    }
};

TEST_F(PaintReference, RepresentativePages)
{
    // The choices page appears twice with the same markup, so its two pictures differ by the
    // styles alone.
    const RefCase cases[] = {
        {"choices", kChoicesPage, "forms/ref/choices.png", false},
        {"fields", kFieldsPage, "forms/ref/fields.png", false},
        {"graphics", kGraphicsPage, "forms/ref/graphics.png", false},
        {"choices-styled", kChoicesPage, "forms/ref/choices_styled.png", true},
    };
    for (const RefCase& c : cases) {
        ResetStyles(ctx.get());
        if (c.styled) ApplyStyleText(ctx.get(), kStyleText, (long)std::strlen(kStyleText));
        Reset();
        ASSERT_EQ(Build(c.page), kBuildDone) << c.id;
        PaintPage(ctx.get());
        // An empty result means the pictures match; otherwise the returned text becomes the
        // failure message. The boxes of the graphics page end at 180+128=308 and 155+60=215,
        // inside the compared area.
        EXPECT_EQ(CompareWithReference(ctx.get(), c.reference, 0, 0, 320, 240), "") << c.id;
    }
    ResetStyles(ctx.get());
}

}  // namespace

// Returns an empty string when the file cannot be opened, so the callers have to check for that.
// Binary mode keeps the bytes as stored.
std::string ReadSource(const std::string& relative)
{
    std::FILE* f = std::fopen(SourcePath(relative).c_str(), "rb");
    if (!f) return "";
    std::string text;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
    std::fclose(f);
    return text;
}

// The demo bundle's pages look as committed: every control kind in the default style, and the
// same kinds under the page's own style file.
TEST_F(PaintReference, DemoPages)
{
    struct Case {
        const char* id;
        const char* page;
        const char* style;
        const char* reference;
    } cases[] = {
        {"controls", "examples/demo/controls.htm", nullptr, "forms/ref/demo_controls.png"},
        {"styled", "examples/demo/styled.htm", "examples/demo/styled.css", "forms/ref/demo_styled.png"},
    };
    for (const auto& c : cases) {
        ResetStyles(ctx.get());
        if (c.style) {
            std::string css = ReadSource(c.style);
            // Without this check a style file that could not be read would show up only as a
            // puzzling picture difference.
            ASSERT_GT(ApplyStyleText(ctx.get(), css.data(), (long)css.size()), 0) << c.id;
        }
        std::string page = ReadSource(c.page);
        // An empty page builds without an error, so a missing file has to be caught before Build.
        ASSERT_FALSE(page.empty()) << c.id;
        Reset();
        ASSERT_EQ(Build(page), kBuildDone) << c.id;
        PaintPage(ctx.get());
        EXPECT_EQ(CompareWithReference(ctx.get(), c.reference, 0, 0, 640, 480), "") << c.id;
    }
    ResetStyles(ctx.get());
}
