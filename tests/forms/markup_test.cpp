// Markup scanning: tag names, tag ends, attribute syntax, value kinds and decoding, and the
// attributes with side effects.
#include <cstring>

#include "forms/markup.h"
#include "forms/properties.h"
#include "page_fixture.h"

namespace {

// These tests check how markup text becomes controls, from single scanning steps up to whole
// pages. The first groups call the lookup, tag-end, decoding and number functions directly on
// small buffers, with no page behind them. The fixture tests send whole pages through Build and
// then read the resulting controls, or the failure flag and excerpt, from the context. A failed
// page blocks later builds in the same context, so looping tests call Reset before each case. Most
// tests are tables whose id is printed with a failed check.
struct TagCase {
    const char* id;
    const char* text;  // bytes after '<'
    int code;
};

// A tag matches when the text starts with a table name, whatever its case: "frameset" gives the
// frame tag and "checkbox" the check tag. Text that ends before the name does is no match, so
// "TEX" and "TITL" find nothing. A leading space or slash also prevents a match.
TEST(TagLookup, NamesMatchAsPrefixesInTableOrder)
{
    const TagCase cases[] = {
        {"tag-1", "CHECK", kTagCheck},          {"tag-2", "text", kTagText},
        {"tag-3", "TEXTAREA", kTagText},        {"tag-4", "List", kTagList},
        {"tag-5", "RADIO", kTagRadio},          {"tag-6", "LINK", kTagLink},
        {"tag-7", "BUTTON", kTagButton},        {"tag-8", "SUBMIT", kTagSubmit},
        {"tag-9", "EGRID", kTagGrid},           {"tag-10", "LDO", kTagBridge},
        {"tag-11", "SLIDER", kTagSlider},       {"tag-12", "SPIN", kTagSpin},
        {"tag-13", "IMAGE", kTagImage},         {"tag-14", "HIDDEN", kTagHidden},
        {"tag-15", "LBASIC", kTagScript},       {"tag-16", "LABEL", kTagLabel},
        {"tag-17", "HRULE", kTagRule},          {"tag-18", "POLY", kTagPoly},
        {"tag-19", "PASSWORD", kTagPassword},   {"tag-20", "DATE", kTagDate},
        {"tag-21", "CALC", kTagCalc},           {"tag-22", "LUT", kTagLookup},
        {"tag-23", "SIGNATURE", kTagSignature}, {"tag-24", "READONLY", kTagReadOnly},
        {"tag-25", "MULTILINE", kTagMultiline}, {"tag-26", "GRID", kTagQuery},
        {"tag-27", "POPUP", kTagMessage},       {"tag-28", "CANCEL", kTagCancel},
        {"tag-29", "FRAME", kTagFrame},         {"tag-30", "FONT", kTagFont},
        {"tag-31", "F>", kTagFont},             {"tag-32", "TITLE", kTagTitle},
        {"tag-33", "B>", kTagNone},             {"tag-34", "/B>", kTagNone},
        {"tag-35", "!-- x -->", kTagNone},      {"tag-36", " b", kTagNone},
        {"tag-37", "TEX", kTagNone},            {"tag-38", "TITL", kTagNone},
        {"tag-39", "", kTagNone},               {"tag-40", "frameset", kTagFrame},
        {"tag-41", "Hr", kTagRule},             {"tag-42", "checkbox", kTagCheck},
    };
    for (const TagCase& c : cases) {
        // The lookup must not read past the end it is given: copy exactly the bytes into a
        // buffer of that size.
        std::vector<char> bytes(c.text, c.text + std::strlen(c.text));
        // For the empty text of tag-39 begin and end are equal, so the lookup has to compare them
        // before it reads a byte.
        EXPECT_EQ(LookupTag(bytes.data(), bytes.data() + bytes.size()), c.code) << c.id;
    }
}

struct EndCase {
    const char* id;
    const char* page;  // starts with '<'
    int length;        // -1: failure
    int endedPage;
};

// The length is the offset of the closing '>' from '<'. In end-1 the '>' stands at offset 14,
// after "<TEXT NAME='a'". A '>' between quotes does not count, and only the kind of quote that
// opened a stretch closes it, so the apostrophe in end-3 is plain text. Without a closing '>' the
// page end counts as the tag end, and the length is then the whole size, as in end-9, where the
// open quote swallows the '>'.
TEST(TagEnd, QuotedStretchesAndPageEnd)
{
    const EndCase cases[] = {
        {"end-1", "<TEXT NAME='a'>rest", 14, 0},
        {"end-2", "<TEXT VALUE='a>b'>x", 17, 0},
        {"end-3", "<TEXT VALUE=\"it's\">x", 18, 0},
        {"end-4", "<F>text>more", 7, 0},  // the search starts at the third byte after '<'
        {"end-5", "<TEXT NAME='a'", 14, 1},
        {"end-6", "<HR", 3, 1},
        {"end-7", "<F", 2, 1},
        {"end-8", "<TEXT\nNAME='a'\n>", 15, 0},
        {"end-9", "<TEXT VALUE='>", 14, 1},
    };
    for (const EndCase& c : cases) {
        std::string page = c.page;
        // Starting at -1 shows that the function sets the flag in both outcomes, not just at the
        // page end.
        int ended = -1;
        int length = ScanTagEnd(page.data(), page.data() + page.size(), &ended);
        EXPECT_EQ(length, c.length) << c.id;
        EXPECT_EQ(ended, c.endedPage) << c.id;
        // The scan overwrites the '>' with a NUL so that the tag text is terminated in place. At
        // the page end this check would prove nothing, because a std::string already holds a NUL
        // there.
        if (length > 0 && !ended) {
            EXPECT_EQ(page[length], 0) << c.id;
        }
    }
}

TEST(TagEnd, FailsWhenNoEndWithinTheSearchLimit)
{
    // With six bytes before the filler, the '>' lands at offset limit + 2. The search starts at
    // offset 3, so this is the last byte it may look at. The second page has four more filler
    // bytes and its '>' is out of reach.
    std::string shortEnough = "<TEXT " + std::string(kTagEndSearchLimit - 4, 'a') + ">";
    int ended = 0;
    EXPECT_GT(ScanTagEnd(shortEnough.data(), shortEnough.data() + shortEnough.size(), &ended), 0);
    std::string tooLong = "<TEXT " + std::string(kTagEndSearchLimit, 'a') + ">";
    EXPECT_EQ(ScanTagEnd(tooLong.data(), tooLong.data() + tooLong.size(), &ended), -1);
}

struct DecodeCase {
    const char* id;
    const char* raw;
    // Counts decoded bytes without the terminator: dec-10 reads six raw bytes to fill a limit of
    // 2, and the output needs room for one byte more than the limit.
    int limit;
    const char* decoded;
};

// Both characters after the percent sign must be 0 to 9, and the pair is then read as hex: %27 is
// 0x27, the apostrophe, while %3F stays as it is. A percent sign that starts no escape is kept and
// scanning goes on with the next byte, so "%%41" gives "%A". An escaped NUL ends the text, and the
// returned count stops there too.
TEST(AttributeText, PercentEscapesUseTwoDecimalDigitsReadAsHex)
{
    const DecodeCase cases[] = {
        {"dec-1", "it%27s", 100, "it's"},    {"dec-2", "100%", 100, "100%"},
        {"dec-3", "%3F", 100, "%3F"},        {"dec-4", "a%22b", 100, "a\"b"},
        {"dec-5", "a%20b", 100, "a b"},      {"dec-6", "%25", 100, "%"},
        {"dec-7", "ab%00cd", 100, "ab"},     {"dec-8", "%2", 100, "%2"},
        {"dec-9", "abcdef", 3, "abc"},       {"dec-10", "%41%42%43", 2, "AB"},
        {"dec-11", "%%41", 100, "%A"},       {"dec-12", "", 10, ""},
    };
    for (const DecodeCase& c : cases) {
        char out[128];
        // The filler leaves no zero byte in the buffer, so the terminator that the comparison
        // needs must come from the decoder.
        std::memset(out, 'x', sizeof out);
        int n = DecodeAttributeText(out, c.limit, c.raw, 1);
        EXPECT_STREQ(out, c.decoded) << c.id;
        EXPECT_EQ(n, (int)std::strlen(c.decoded)) << c.id;
    }
}

// Leading blanks and a sign are accepted, reading stops at the first character that does not fit,
// and text without a number gives 0. The integer reader therefore stops at the dot in "2.75" and
// gives 2.
TEST(AttributeNumbers, ReadLikeTheCLibrary)
{
    struct Case {
        const char* id;
        const char* text;
        int64_t integer;
        double real;
    } cases[] = {
        {"num-1", "63488", 63488, 63488.0}, {"num-2", "  -12x", -12, -12.0}, {"num-3", "+7", 7, 7.0},
        {"num-4", "abc", 0, 0.0},           {"num-5", "2.75", 2, 2.75},      {"num-6", "", 0, 0.0},
        {"num-7", "\t 5", 5, 5.0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ReadAttributeInteger(c.text), c.integer) << c.id;
        EXPECT_DOUBLE_EQ(ReadAttributeReal(c.text), c.real) << c.id;
    }
}

// Adds nothing to the base fixture; the test macro uses the class name as the suite name, so this
// keeps these tests in a group of their own.
class MarkupPage : public PageTest {};

// A value must follow the equals sign at once and be quoted, and a bare word is no attribute. The
// excerpt starts at the '<' of the bad tag, not at the page start. It is taken after the scan has
// written into the page: in err-5 the '=' , the closing quote of the good NAME attribute and the
// final '>' all show as blanks, while the opening quote is still there.
TEST_F(MarkupPage, AttributeSyntaxErrorsFailThePageWithTheTextNearTheTag)
{
    struct Case {
        const char* id;
        const char* page;
        const char* excerpt;
    } cases[] = {
        {"err-1", "ab<TEXT NAME= 'a'>", "<TEXT NAME  'a' "},
        {"err-2", "<TEXT NAME='a>\nnext", "<TEXT NAME 'a> next"},
        {"err-3", "<TEXT readonly>x", "<TEXT readonly x"},
        {"err-4", "ok <TEXT NAME=a>", "<TEXT NAME a "},
        {"err-5", "<TEXT NAME='a' VALUE>", "<TEXT NAME 'a  VALUE "},
    };
    for (const auto& c : cases) {
        Reset();
        EXPECT_EQ(Build(c.page), kBuildMarkupError) << c.id;
        EXPECT_EQ(ctx->page.buildFailed, 1) << c.id;
        EXPECT_EQ(ctx->page.firstControl, nullptr) << c.id;
        // NUL bytes written by the scan show as spaces, like every other byte of 0x20 or below.
        std::string excerpt = ctx->page.errorExcerpt;
        // Just the start is compared, since the excerpt runs on past the tag, as the x in err-3
        // shows.
        EXPECT_EQ(excerpt.substr(0, std::strlen(c.excerpt)), c.excerpt) << c.id;
        char text[300];
        TagErrorText(ctx.get(), text, sizeof text);
        // Searching backwards from position 0 can match at the very start and nowhere else, so
        // this is a starts-with test.
        EXPECT_EQ(std::string(text).rfind("Tag Error Near <TEXT", 0), 0u) << c.id;
    }
}

// The quote never closes, so the tag is bad, and the page is long enough to overflow the excerpt.
// The two bytes of the accented letter and the tab become three blanks, one for each byte, which
// is why the first z is the 17th character.
TEST_F(MarkupPage, ErrorExcerptIsAtMost255BytesAndBlanksControlAndHighBytes)
{
    std::string page = "<TEXT NAME='x\xc3\xa9\t" + std::string(400, 'z');
    EXPECT_EQ(Build(page), kBuildMarkupError);
    std::string excerpt = ctx->page.errorExcerpt;
    ASSERT_EQ(excerpt.size(), 255u);
    EXPECT_EQ(excerpt.substr(0, 17), "<TEXT NAME 'x   z");
    // A failed page refuses every later build.
    EXPECT_EQ(Build("<TEXT NAME='b'>"), kBuildMarkupError);
    EXPECT_EQ(ctx->page.firstControl, nullptr);
}

TEST_F(MarkupPage, TagEndBeyondTheLimitFailsThePage)
{
    std::string page = "x<TEXT VALUE='" + std::string(kTagEndSearchLimit + 10, 'v');
    EXPECT_EQ(Build(page), kBuildMarkupError);
    // The position is the offset of the '<' in the page, here behind the single x.
    EXPECT_EQ(ctx->page.errorPosition, 1);
}

struct ValueCase {
    const char* id;
    const char* page;
    const char* value;
};

// MAXLENGTH cuts the value whichever of the two attributes comes first, and zero or a negative
// number means no such cut. 65539 is 65536 + 3, so 16 bits keep 3. A repeated attribute replaces
// the earlier value, and an unknown attribute name is skipped without failing the page.
TEST_F(MarkupPage, ValuesAreDecodedAndCutToMaxLength)
{
    const ValueCase cases[] = {
        {"val-1", "<TEXT NAME='a' VALUE='it%27s' />", "it's"},
        {"val-2", "<TEXT VALUE='100%'>", "100%"},
        {"val-3", "<TEXT VALUE='%3F'>", "%3F"},
        {"val-4", "<TEXT MAXLENGTH='3' VALUE='abcdef'>", "abc"},
        {"val-5", "<TEXT VALUE='abcdef' MAXLENGTH='3'>", "abc"},
        {"val-6", "<TEXT MAXLENGTH='0' VALUE='abcdef'>", "abcdef"},
        {"val-7", "<TEXT MAXLENGTH='-4' VALUE='abcdef'>", "abcdef"},
        {"val-8", "<TEXT MAXLENGTH='65539' VALUE='abcdef'>", "abc"},  // cut to 16 bits: 3
        {"val-9", "<TEXT VALUE=\"a'b\">", "a'b"},
        {"val-10", "<TEXT VALUE='a' VALUE='b'>", "b"},
        {"val-11", "<TEXT NAME ='a'>", ""},  // "NAME " names no property
        {"val-12", "<TEXT\nVALUE='multi\nline'>", "multi\nline"},
    };
    for (const ValueCase& c : cases) {
        Reset();
        ASSERT_EQ(Build(c.page), kBuildDone) << c.id;
        ASSERT_NE(Nth(0), nullptr) << c.id;
        EXPECT_STREQ(Nth(0)->Value, c.value) << c.id;
    }
}

// Both texts have 400 bytes. The first control keeps the default limit of 255, while the second
// shows that MAXLENGTH can raise the limit as well as lower it.
TEST_F(MarkupPage, LongValueStopsAt255BytesUnlessMaxLengthAllowsMore)
{
    std::string v(400, 'q');
    ASSERT_EQ(Build("<TEXT VALUE='" + v + "'><TEXT MAXLENGTH='300' VALUE='" + v + "'>"), kBuildDone);
    EXPECT_EQ(std::strlen(Nth(0)->Value), 255u);
    EXPECT_EQ(std::strlen(Nth(1)->Value), 300u);
    EXPECT_EQ(Nth(1)->MaxLength, 300);
    EXPECT_EQ(Nth(1)->textLength, 300);  // the edit buffer follows the value
}

TEST_F(MarkupPage, ValueKindsReachTheirFields)
{
    ASSERT_EQ(Build("<SLIDER MIN='-2.5' MAX='7.25' VALUE='3.5' FG='63488' SNAP='4' NAME='s'>"
                    "<SPIN VALUE='99' MAX='10'>"
                    "<LINK URL='?00' NAME='home'>"
                    "<TEXT NAME='n234567890123456789012345678901234567890123456789XYZ' LUTBIND='b'>"),
              kBuildDone);
    // Nth counts in page order, and each cast of ext below is valid only for the tag at that
    // index: 0 slider, 1 spin, 2 link. Reordering the tags above means changing the casts too.
    Control* slider = Nth(0);
    SliderExt* s = (SliderExt*)slider->ext;
    EXPECT_DOUBLE_EQ(s->Min, -2.5);
    EXPECT_DOUBLE_EQ(s->Max, 7.25);
    EXPECT_DOUBLE_EQ(s->value, 3.5);
    EXPECT_EQ(s->Snap, 4);
    EXPECT_EQ(slider->FG, 63488);
    EXPECT_DOUBLE_EQ(((SpinExt*)Nth(1)->ext)->value, 0.0);  // above Max: back to Min
    EXPECT_STREQ(((LinkExt*)Nth(2)->ext)->URL, "?00");
    // The name in the page has 52 characters, so exactly the trailing XYZ is lost.
    EXPECT_EQ(std::strlen(Nth(3)->Name), 49u);  // capacity 50 including the terminator
    EXPECT_STREQ(Nth(3)->LutBind, "b");
}

// Items alternate value and label, and a last value without a label is dropped, so "solo" makes no
// item. The selection is looked up while ITEMS is read, against the VALUE known by then; with
// VALUE later, or with no match, row 0 stays selected. A second ITEMS replaces the first list:
// items-8 ends with 3 rows, not 4.
TEST_F(MarkupPage, ListItemsPairValuesWithLabelsAndSelectTheValue)
{
    struct Case {
        const char* id;
        const char* page;
        int count;
        int selected;
        const char* lastLabel;
    } cases[] = {
        {"items-1", "<LIST VALUE='2' ITEMS='1,One,2,Two,3'>", 2, 1, "Two"},
        {"items-2", "<LIST ITEMS='1,One,2,Two' VALUE='2'>", 2, 0, "Two"},  // VALUE after ITEMS
        {"items-3", "<LIST ITEMS='solo'>", 0, 0, nullptr},
        {"items-4", "<LIST ITEMS='a,b'>", 1, 0, "b"},
        {"items-5", "<LIST VALUE='x' ITEMS='a,A,b,B'>", 2, 0, "B"},
        {"items-6", "<LIST VALUE='' ITEMS=',empty,b,B'>", 2, 0, "B"},
        {"items-7", "<LIST ITEMS='v,it%27s'>", 1, 0, "it's"},
        {"items-8", "<LIST ITEMS='1,a' ITEMS='1,a,2,b,3,c'>", 3, 0, "c"},
    };
    for (const auto& c : cases) {
        Reset();
        ASSERT_EQ(Build(c.page), kBuildDone) << c.id;
        ListExt* e = (ListExt*)Nth(0)->ext;
        EXPECT_EQ(e->ItemCount, c.count) << c.id;
        EXPECT_EQ(e->SelIDX, c.selected) << c.id;
        EXPECT_EQ(e->rowsShown, c.count < e->PopHeight ? c.count : e->PopHeight) << c.id;
        // With no items the index below would be -1, so such a case carries no label.
        if (c.lastLabel) {
            EXPECT_STREQ(e->itemLabels[c.count - 1], c.lastLabel) << c.id;
        }
    }
}

// The widest label is in the second row while just one row is shown, so the width must come from
// the whole list and not from the visible part.
TEST_F(MarkupPage, ListDropDownWidthIsTheWidestLabel)
{
    ASSERT_EQ(Build("<LIST POPHEIGHT='1' ITEMS='1,ab,2,abcdef,3,abc'>"), kBuildDone);
    EXPECT_EQ(Nth(0)->textLength, Width("abcdef"));
    EXPECT_EQ(((ListExt*)Nth(0)->ext)->rowsShown, 1);
}

// A coordinate left without a partner is dropped, and the raw text still stays in Value.
// Coordinates wrap at 16 bits: 70000 - 65536 = 4464.
TEST_F(MarkupPage, PolygonCoordinatesArePairs)
{
    struct Case {
        const char* id;
        const char* coords;
        std::vector<int> xs, ys;
    } cases[] = {
        {"poly-1", "10,20,30,40", {10, 30}, {20, 40}},
        {"poly-2", "10,20,30", {10}, {20}},
        {"poly-3", "7", {}, {}},
        {"poly-4", "-5,6", {-5}, {6}},
        {"poly-5", "70000,1", {4464}, {1}},  // 16-bit coordinates
    };
    for (const auto& c : cases) {
        Reset();
        ASSERT_EQ(Build(std::string("<POLY COORDS='") + c.coords + "'>"), kBuildDone) << c.id;
        PolyExt* e = (PolyExt*)Nth(0)->ext;
        EXPECT_STREQ(Nth(0)->Value, c.coords) << c.id;
        ASSERT_EQ(e->pointCount, (int)c.xs.size()) << c.id;
        for (size_t i = 0; i < c.xs.size(); i++) {
            EXPECT_EQ(e->xs[i], c.xs[i]) << c.id << " point " << i;
            EXPECT_EQ(e->ys[i], c.ys[i]) << c.id << " point " << i;
        }
    }
}

// Without a percent sign the leading width and precision are kept and wrapped, so "8x" becomes
// "%8f" and "abc", which has neither, becomes "%f". With a percent sign the text must be one
// complete real-number format; another conversion or trailing text brings back the default
// "%10.2f".
TEST_F(MarkupPage, CalcFormatIsNormalised)
{
    struct Case {
        const char* id;
        const char* format;
        const char* normalised;
    } cases[] = {
        {"fmt-1", "10.2", "%10.2f"}, {"fmt-2", "8x", "%8f"},     {"fmt-3", "%5.1f", "%5.1f"},
        {"fmt-4", "%s", "%10.2f"},   {"fmt-5", "%8.3fs", "%10.2f"}, {"fmt-6", "abc", "%f"},
    };
    for (const auto& c : cases) {
        Reset();
        ASSERT_EQ(Build(std::string("<CALC FORMAT='") + c.format + "' VALUE='12.5'>"), kBuildDone) << c.id;
        CalcExt* e = (CalcExt*)Nth(0)->ext;
        EXPECT_STREQ(e->Format, c.normalised) << c.id;
        EXPECT_DOUBLE_EQ(e->value, 12.5) << c.id;
    }
    Reset();
    ASSERT_EQ(Build("<CALC>"), kBuildDone);
    EXPECT_STREQ(((CalcExt*)Nth(0)->ext)->Format, "%10.2f");
}

// Widths after '!' or in COLWIDTHS replace the computed ones from the left: surplus widths are
// ignored and columns without one keep theirs. COLWIDTHS works on existing columns, so it has no
// effect before COLNAMES. A single name without a delimiter makes no columns.
TEST_F(MarkupPage, GridColumnsFromNamesAndWidths)
{
    // Unit of the computed widths, which are (name length + 2) * bar: "Id" gives (2 + 2) * 14 =
    // 56. In cols-7 the comma is part of the name "bb,c", hence 6 units.
    const int bar = 14;
    struct Case {
        const char* id;
        const char* attributes;
        std::vector<int> widths;
    } cases[] = {
        {"cols-1", "COLNAMES='Id,Name,Qty'", {4 * bar, 6 * bar, 5 * bar}},
        {"cols-2", "COLNAMES='Id,Name!40,50'", {40, 50}},
        {"cols-3", "COLNAMES='Id,Name,Qty' COLWIDTHS='11,22,33,44'", {11, 22, 33}},
        {"cols-4", "COLNAMES='Id,Name,Qty' COLWIDTHS='11'", {11, 6 * bar, 5 * bar}},
        {"cols-5", "COLWIDTHS='11,22' COLNAMES='Id,Name'", {4 * bar, 6 * bar}},
        {"cols-6", "COLNAMES='Single'", {}},
        {"cols-7", "COLDELIM=';' COLNAMES='a;bb,c'", {3 * bar, 6 * bar}},
    };
    for (const auto& c : cases) {
        Reset();
        ASSERT_EQ(Build(std::string("<EGRID ") + c.attributes + ">"), kBuildDone) << c.id;
        GridExt* g = (GridExt*)Nth(0)->ext;
        ASSERT_EQ(g->columnCount, (int)c.widths.size()) << c.id;
        for (size_t i = 0; i < c.widths.size(); i++) EXPECT_EQ(g->colWidths[i], c.widths[i]) << c.id << " col " << i;
    }
}

// A negative row count falls back to the default, a huge one is cut to the maximum, and zero lines
// give 255. Row 119 is the last one that 120 rows allow.
TEST_F(MarkupPage, GridRowCapacityAndMultilineLineCapacity)
{
    ASSERT_EQ(Build("<EGRID MAXROWS='120' ROWHEIGHT='20'><EGRID MAXROWS='-3'><EGRID MAXROWS='99999999'>"
                    "<MULTILINE MAXLINES='40'><MULTILINE MAXLINES='0'>"),
              kBuildDone);
    GridExt* g = (GridExt*)Nth(0)->ext;
    EXPECT_EQ(g->MaxRows, 120);
    EXPECT_EQ(g->rows[119].height, 20);  // the finished grid sets every row height
    EXPECT_EQ(((GridExt*)Nth(1)->ext)->MaxRows, kDefaultGridRows);
    EXPECT_EQ(((GridExt*)Nth(2)->ext)->MaxRows, kMaxCapacitySetting);
    EXPECT_EQ(((MultilineExt*)Nth(3)->ext)->MaxLines, 40);
    EXPECT_EQ(((MultilineExt*)Nth(4)->ext)->MaxLines, 255);
}

TEST_F(MarkupPage, TransparentColourSwitchesTransparencyOn)
{
    ASSERT_EQ(Build("<IMAGE SRC='a.bin'><IMAGE SRC='b.bin' TRANSCOL='2016'>"), kBuildDone);
    EXPECT_EQ(((ImageExt*)Nth(0)->ext)->transparent, 0);
    EXPECT_EQ(((ImageExt*)Nth(1)->ext)->transparent, 1);
    EXPECT_EQ(((ImageExt*)Nth(1)->ext)->TransCol, 2016);
    EXPECT_STREQ(Nth(1)->Value, "b.bin");
}

// TAG and CURSOR are accepted without failing the page but leave their fields untouched, while
// HANDLER on the same tag is stored.
TEST_F(MarkupPage, SpecialPropertiesAreNotStoredFromMarkup)
{
    ASSERT_EQ(Build("<TEXT TAG='t' CURSOR='3' HANDLER='onclick call x'>"), kBuildDone);
    EXPECT_EQ(Nth(0)->Tag, nullptr);
    EXPECT_EQ(Nth(0)->caretColumn, 0);
    EXPECT_STREQ(Nth(0)->Handler, "onclick call x");
}

TEST_F(MarkupPage, ApplyReportsFollowUpMarks)
{
    ASSERT_EQ(Build("<TEXT>"), kBuildDone);
    // The mark starts at a value that neither call reports. It is written anew by each accepted
    // call, so the 1 from "hidden" does not survive the call for "style".
    int x = 0, y = 0, followUp = -1;
    EXPECT_EQ(ApplyAttribute(ctx.get(), Nth(0), "hidden", "1", &x, &y, &followUp), 1);
    EXPECT_EQ(followUp, 1);
    EXPECT_EQ(ApplyAttribute(ctx.get(), Nth(0), "style", "8", &x, &y, &followUp), 1);
    EXPECT_EQ(followUp, 0);
    EXPECT_EQ(ApplyAttribute(ctx.get(), Nth(0), "UID", "8", &x, &y, &followUp), 0);
    EXPECT_EQ(Nth(0)->Hidden, 1);
    EXPECT_EQ(Nth(0)->Style, 8);
}

}  // namespace

namespace {

class PageMemory : public PageTest {};

// No single grid is too large, as the last build shows; it is the sum of 60 that passes the
// budget. The excerpt names the tag being built when memory ran out, and its blanked closing quote
// shows that the attribute had already been split.
TEST_F(PageMemory, PageThatNeedsTooMuchMemoryFailsLikeABadTag)
{
    std::string page;
    for (int i = 0; i < 60; i++) page += "<EGRID MAXROWS='32767'>";
    EXPECT_EQ(Build(page), kBuildMarkupError);
    EXPECT_EQ(std::string(ctx->page.errorExcerpt).substr(0, 22), "<EGRID MAXROWS '32767 ");
    // The budget may be overshot, but by no more than 2 MiB.
    EXPECT_LE(ctx->page.pageBytes, kPageMemoryBudget + (2u << 20));
    Reset();
    // Reset has to bring the count back to zero, or the single grid below would start from a
    // used-up budget.
    EXPECT_EQ(ctx->page.pageBytes, 0u);
    EXPECT_EQ(Build("<EGRID MAXROWS='32767'>"), kBuildDone);
}

}  // namespace
