// Property tables walked class by class: names, kinds, capacities and marks; every entry reached
// by name in any letter case; every entry stored where it is read back; script access by marks.
#include <cstring>
#include <map>
#include <string>

#include "forms/markup.h"
#include "forms/properties.h"
#include "page_fixture.h"

namespace {

// "Name:kind[capacity][marks]": kind i integer, c colour, r real, t text; marks R read-only,
// M markup only, S special, F follow-up.
std::string Signature(const PropertyDef* list)
{
    // Turns a table into one line that can be compared whole, so a changed order, kind, capacity
    // or mark shows up as a text difference.
    std::string s;
    // A table has no count; an entry with a null name ends it, and the other walks in these tests
    // stop the same way.
    for (int i = 0; list[i].name; i++) {
        const PropertyDef& p = list[i];
        if (!s.empty()) s += ", ";
        s += p.name;
        s += ':';
        // Whatever is not integer, colour or real falls through to t, so an unknown kind would
        // also be shown as text.
        s += p.kind == kKindInteger ? 'i' : p.kind == kKindColour ? 'c' : p.kind == kKindReal ? 'r' : 't';
        // Capacity 0 adds no number and a negative one is written as 255, so "Handler:t" has no
        // fixed size while "LutBind:t50" has 50 bytes with the terminator.
        if (p.kind == kKindText && p.capacity != 0) s += std::to_string(p.capacity < 0 ? 255 : p.capacity);
        if (p.marks & kMarkReadOnly) s += 'R';
        if (p.marks & kMarkMarkupOnly) s += 'M';
        if (p.marks & kMarkSpecial) s += 'S';
        if (p.marks & kMarkFollowUp) s += 'F';
    }
    return s;
}

// The expected strings fix the order of the entries as well as their contents, so a property that
// is added, moved or marked differently needs its line here changed too.
TEST(PropertyTables, EveryClassListsItsPropertiesWithKindsAndMarks)
{
    EXPECT_EQ(Signature(CommonProperties()),
              "Name:t50M, MaxLength:iMS, Value:t255MF, X:iF, Y:iF, W:i, Scrollable:iF, Hidden:iF, Disabled:iF, "
              "Tag:tS, Style:i, FG:c, BG:c, Brdr:c, SelFG:c, SelBG:c, SelBrdr:c, Font:i, Validate:i");
    // Keyed by class code and without the common properties, which are compared once above. An
    // empty string means that the class adds nothing of its own.
    const std::map<int, std::string> expected = {
        {kTagCheck, "H:iR, Checked:i, Label:t, Handler:tM"},
        {kTagText, "H:iR, StartSel:i, EndSel:i, LutBind:t50, LutSrcField:t50, Handler:t, Cursor:iS"},
        {kTagList, "H:iR, Items:tMS, ItemCount:iR, SelIDX:iF, PopHeight:i, ShowScroll:i, ItemValue:tS, "
                   "ItemLabel:tS, PopSelBG:c, PopSelFG:c, Handler:t"},
        {kTagRadio, "H:iR, Checked:iF, Label:t, Handler:t"},
        {kTagLink, "H:iR, URL:t1029, Handler:t"},
        {kTagButton, "H:iR, BtnLtCol:c, BtnDkCol:c, Handler:t"},
        {kTagSubmit, "H:iR, BtnLtCol:c, BtnDkCol:c, URL:t"},
        {kTagGrid, "H:i, SelRow:iF, SelCol:iF, CurCol:iF, ScrollX:iF, CurRow:iS, ScrollY:iS, FldWidth:iS, "
                   "FldHeight:iS, CellStyle:iS, CellFont:iS, CellValign:iS, CellWrap:iS, CellEd:iS, CellX:iS, "
                   "CellY:iS, HdrFont:i, HdrStyle:i, VAlign:i, Wrap:i, ed:i, ShowScroll:i, HdrHeight:iF, "
                   "RowHeight:iF, RowCount:i, MaxRows:iS, HdrCol:c, HdrBG:c, RowSelCol:c, ColSelCol:c, "
                   "RowSepCol:c, ColSepCol:c, OddRowFG:c, OddRowBG:c, EvenRowFG:c, EvenROWBG:c, HdrBrdrCol:c, "
                   "HdrBrdrLtCol:c, CellFG:cS, CellBG:cS, SQL:tF, ColDelim:t2, ColNames:t255F, ColWidths:tMS, "
                   "Handler:t"},
        {kTagBridge, "H:i, ProgId:t255F, Handler:t"},
        {kTagSlider, "H:i, SliderDir:i, SliderType:i, Snap:i, Min:r, Max:r"},
        {kTagSpin, "H:i, SpinDir:i, SpinType:i, SpinClicked:i, Snap:i, Min:r, Max:r"},
        {kTagImage, "H:i, focussable:i, Cache:i, DestW:i, DestH:i, ScaleOnLoad:i, ROFF:i, GOFF:i, BOFF:i, "
                    "RSCALE:i, GSCALE:i, BSCALE:i, HUE:i, SAT:i, TransCol:cF, SRC:t255F, Handler:t"},
        {kTagHidden, "LutBind:t50, LutSrcField:t50"},
        {kTagScript, "Script:t255F"},
        {kTagLabel, "H:iR, LutBind:t50, LutSrcField:t50"},
        {kTagRule, "H:iR, Thickness:i"},
        {kTagPoly, "Coords:t255F, Thickness:i, Closed:i"},
        {kTagPassword, "H:iR, LutBind:t50, LutSrcField:t50, StartSel:i, EndSel:i, Handler:t"},
        {kTagDate, "H:iR, LutBind:t50, LutSrcField:t50, LoadDefault:i, DatX:i, DatY:i, Format:t50, Handler:t"},
        {kTagLookup, "H:iR, SaveSearch:iR, LutX:i, LutY:i, LutW:i, LutH:i, ShowScroll:i, MaxRows:i, "
                     "ShowButtons:i, Label:t50, ShowField:t50, IDField:t50, TableName:t50, IDXName:t50, "
                     "LutSearchStr:t50, Handler:t"},
        {kTagSignature, "H:iR, SignX:i, SignY:i, Handler:t"},
        {kTagReadOnly, "H:iR, LutBind:t50, LutSrcField:t50, StartSel:i, EndSel:i, Handler:t"},
        {kTagMultiline, "H:i, LutBind:t50, LutSrcField:t50, StartSel:i, EndSel:i, Wrap:iF, ShowScroll:i, "
                        "MaxLines:iRF, Handler:t"},
        {kTagQuery, "H:iR, SQL:t"},
        {kTagMessage, "H:iR, MESSAGE:t"},
        {kTagCancel, "H:iR, BtnLtCol:c, BtnDkCol:c"},
        {kTagCalc, "H:iR, LutBind:t50, LutSrcField:t50, CalX:i, CalY:i, Format:t50F, Handler:t"},
        {kTagFrame, "H:i, OBJECTS:t, MODAL:iF"},
        {kTagFont, ""},
        {kTagTitle, ""},
    };
    for (int code = 1; code < kTagCount; code++) {
        auto it = expected.find(code);
        // A class code without a row here stops the test, so a new class cannot slip through
        // unlisted.
        ASSERT_NE(it, expected.end()) << "class " << code;
        EXPECT_EQ(Signature(ClassProperties(code)), it->second) << "class " << code;
    }
    // Codes outside the range still have to give a list that can be walked: Signature reads its
    // first entry without a null check.
    EXPECT_EQ(Signature(ClassProperties(0)), "");
    EXPECT_EQ(Signature(ClassProperties(99)), "");
}

// The tag as written in markup, indexed by class code. Slot 0 is a filler, as the loops start at
// 1. The order has to follow the codes; a swapped pair fails the ClassIndexOf check in the first
// walk.
const char* const tagNames[kTagCount] = {
    "",       "CHECK",     "TEXT",     "LIST",      "RADIO",    "LINK",      "BUTTON", "SUBMIT",
    "EGRID",  "LDO",       "SLIDER",   "SPIN",      "IMAGE",    "HIDDEN",    "LBASIC", "LABEL",
    "HR",     "POLY",      "PASSWORD", "DATE",      "LUT",      "SIGNATURE", "READONLY", "MULTILINE",
    "GRID",   "POPUP",     "CANCEL",   "CALC",      "FRAME",    "F",         "TITLE",
};

// Size of the record behind Control::ext for a class. Classes without one give 0, so a table entry
// that claims to live in an extension there fails the bounds check, since its offset plus size is
// above 0.
size_t ExtensionSize(int code)
{
    switch (code) {
    case kTagList: return sizeof(ListExt);
    case kTagLink: return sizeof(LinkExt);
    case kTagButton: case kTagSubmit: case kTagCancel: return sizeof(ButtonExt);
    case kTagGrid: return sizeof(GridExt);
    case kTagBridge: return sizeof(BridgeExt);
    case kTagSlider: return sizeof(SliderExt);
    case kTagSpin: return sizeof(SpinExt);
    case kTagImage: return sizeof(ImageExt);
    case kTagPoly: return sizeof(PolyExt);
    case kTagDate: return sizeof(DateExt);
    case kTagLookup: return sizeof(LookupExt);
    case kTagSignature: return sizeof(SignatureExt);
    case kTagMultiline: return sizeof(MultilineExt);
    case kTagCalc: return sizeof(CalcExt);
    case kTagFrame: return sizeof(FrameExt);
    default: return 0;
    }
}

std::string Lower(const char* s)
{
    std::string out = s;
    // The cast to unsigned char is needed because tolower is undefined for negative values other
    // than EOF, which a plain char can hold.
    for (char& c : out) c = (char)std::tolower((unsigned char)c);
    return out;
}

class PropertyWalk : public PageTest {};

TEST_F(PropertyWalk, EveryEntryIsFoundByNameInAnyCaseAndFitsItsRecord)
{
    for (int code = 1; code < kTagCount; code++) {
        // Drops the previous class's controls, so that Nth(0) is the one built next.
        Reset();
        ASSERT_EQ(Build(std::string("<") + tagNames[code] + " NAME='c'>"), kBuildDone) << tagNames[code];
        Control* c = Nth(0);
        ASSERT_EQ(ClassIndexOf(c), code) << tagNames[code];
        for (const PropertyDef* list : {CommonProperties(), ClassProperties(code)}) {
            for (int i = 0; list[i].name; i++) {
                const PropertyDef& p = list[i];
                std::string where = std::string(tagNames[code]) + "." + p.name;
                EXPECT_LE(std::strlen(p.name), 15u) << where;
                // Compares addresses, not contents: a second entry of the same name and kind in
                // the common or class table would be hidden by the first and fail here.
                EXPECT_EQ(FindProperty(code, Lower(p.name).c_str(), p.kind), &p) << where;
                // Kinds are bits in a mask. With the entry's own bit removed nothing may be found,
                // so a name cannot stand for two kinds within one class.
                EXPECT_EQ(FindProperty(code, p.name, kKindAny & ~p.kind), nullptr) << where;
                if (p.place == kInExtension) {
                    // Bytes the entry takes up in the record: a text held by pointer needs just
                    // the pointer, while a text stored in place needs its full capacity.
                    size_t size = p.store == kStoreReal ? sizeof(double)
                                  : p.store == kStoreInt32 ? sizeof(int32_t)
                                  : p.store == kStoreTextPointer ? sizeof(char*)
                                                                 : (size_t)p.capacity;
                    // The end of the field must lie within the record: an int32 at offset 8 needs
                    // a record of at least 12 bytes.
                    EXPECT_LE(p.offset + size, ExtensionSize(code)) << where;
                    EXPECT_NE(c->ext, nullptr) << where;
                }
            }
        }
    }
}

// Stores a distinct value through every entry from markup, then reads every entry back: an entry
// that writes somewhere else, or two entries sharing a field by mistake, show up as a mismatch.
TEST_F(PropertyWalk, MarkupStoresWhereScriptsRead)
{
    for (int code = 1; code < kTagCount; code++) {
        Reset();
        ASSERT_EQ(Build(std::string("<") + tagNames[code] + ">"), kBuildDone) << tagNames[code];
        Control* c = Nth(0);
        std::vector<std::pair<const PropertyDef*, std::string>> written;
        int n = 0;
        for (const PropertyDef* list : {CommonProperties(), ClassProperties(code)}) {
            for (int i = 0; list[i].name; i++, n++) {
                const PropertyDef& p = list[i];
                // Special entries are not plain stores, so the round trip leaves them out. The
                // loop header still counts them in n, which keeps the values tied to table
                // positions.
                if (p.marks & kMarkSpecial) continue;
                // The position makes the value distinct: Name at 0 gets "%f0" and X at 3 gets
                // "103". A real gets a fraction as well, so storing it as an integer would be
                // noticed.
                std::string value = p.kind == kKindText ? "%f" + std::to_string(n) : std::to_string(100 + n);
                if (p.kind == kKindReal) value += ".5";
                int x = 0, y = 0, followUp = 0;
                // Read-only entries such as H are written here too and must be accepted, as that
                // mark binds scripts and not markup.
                EXPECT_EQ(ApplyAttribute(ctx.get(), c, p.name, value.c_str(), &x, &y, &followUp), 1) << p.name;
                EXPECT_EQ(followUp, (p.marks & kMarkFollowUp) ? 1 : 0) << p.name;
                written.emplace_back(&p, value);
            }
        }
        // Reading starts after the last write, so an entry overwritten by a later one is caught as
        // well.
        for (auto& [p, value] : written) {
            std::string where = std::string(tagNames[code]) + "." + p->name;
            if (p->marks & kMarkMarkupOnly) continue;  // read through the control itself below
            if (p->kind == kKindText) {
                // Larger than the biggest capacity in the tables, the 1029 of URL, so the buffer
                // itself does not cut a value.
                char text[1100];
                ASSERT_EQ(GetPropertyText(ctx.get(), c, p->name, text, sizeof text), kPropertyDone) << where;
                std::string stored = value;
                // One byte of a fixed capacity goes to the terminator. ColDelim with capacity 2
                // keeps one character, so just "%" is expected back.
                if (p->capacity > 0 && (int)stored.size() > p->capacity - 1) stored.resize(p->capacity - 1);
                EXPECT_EQ(std::string(text), stored) << where;
            } else {
                double number = 0;
                int kind = 0;
                ASSERT_EQ(GetPropertyNumber(ctx.get(), c, p->name, &number, &kind), kPropertyDone) << where;
                EXPECT_DOUBLE_EQ(number, std::stod(value)) << where;
                EXPECT_EQ(kind, p->kind) << where;
            }
        }
        // Name is closed to scripts and was skipped above, so it is read from the control. It also
        // shows that the later writes left it alone.
        EXPECT_STREQ(c->Name, "%f0") << tagNames[code];
    }
}

TEST_F(PropertyWalk, ScriptAccessFollowsTheMarks)
{
    for (int code = 1; code < kTagCount; code++) {
        Reset();
        ASSERT_EQ(Build(std::string("<") + tagNames[code] + ">"), kBuildDone) << tagNames[code];
        Control* c = Nth(0);
        for (const PropertyDef* list : {CommonProperties(), ClassProperties(code)}) {
            for (int i = 0; list[i].name; i++) {
                const PropertyDef& p = list[i];
                std::string where = std::string(tagNames[code]) + "." + p.name;
                // Markup-only outranks special: MaxLength has both marks and must look to a script
                // as if it did not exist.
                int expectedGet = (p.marks & kMarkMarkupOnly) ? kPropertyNotFound
                                  : (p.marks & kMarkSpecial)  ? kPropertySpecial
                                                              : kPropertyDone;
                // Read-only matters once reading is allowed; otherwise a set is refused with the
                // same result as a get.
                int expectedSet = expectedGet == kPropertyDone && (p.marks & kMarkReadOnly) ? kPropertyReadOnly
                                                                                             : expectedGet;
                // Starts at a value that is neither 0 nor 1, so a successful set that does not
                // fill it in fails the check below.
                int followUp = -1;
                if (p.kind == kKindText) {
                    char text[64];
                    EXPECT_EQ(GetPropertyText(ctx.get(), c, p.name, text, sizeof text), expectedGet) << where;
                    EXPECT_EQ(SetPropertyText(ctx.get(), c, p.name, "5", &followUp), expectedSet) << where;
                } else {
                    double number;
                    int kind;
                    EXPECT_EQ(GetPropertyNumber(ctx.get(), c, p.name, &number, &kind), expectedGet) << where;
                    EXPECT_EQ(SetPropertyNumber(ctx.get(), c, p.name, 5, &followUp), expectedSet) << where;
                }
                // The follow-up flag is checked for a set that went through; after a refusal its
                // value is left open.
                if (expectedSet == kPropertyDone) {
                    EXPECT_EQ(followUp, (p.marks & kMarkFollowUp) ? 1 : 0) << where;
                }
            }
        }
        double number;
        // An unknown name and a known name asked for as the wrong kind give the same answer, so a
        // script cannot tell them apart by the result.
        EXPECT_EQ(GetPropertyNumber(ctx.get(), c, "NoSuchProperty", &number, nullptr), kPropertyNotFound);
        EXPECT_EQ(GetPropertyNumber(ctx.get(), c, "Name", &number, nullptr), kPropertyNotFound);  // wrong kind
    }
}

TEST_F(PropertyWalk, ScriptTextSetIsCutToFixedCapacityAndGrowsOtherwise)
{
    // Two controls, so Nth(0) is the text field and Nth(1) the frame.
    ASSERT_EQ(Build("<TEXT><FRAME>"), kBuildDone);
    std::string longText(600, 'k');
    int followUp;
    ASSERT_EQ(SetPropertyText(ctx.get(), Nth(0), "LutBind", longText.c_str(), &followUp), kPropertyDone);
    // LutBind has a fixed 50 bytes, so 49 of the 600 characters stay and the terminator takes the
    // last byte.
    EXPECT_EQ(std::strlen(Nth(0)->LutBind), 49u);
    ASSERT_EQ(SetPropertyText(ctx.get(), Nth(0), "Handler", longText.c_str(), &followUp), kPropertyDone);
    // Handler has no fixed capacity and has to grow to hold the full 600 characters.
    EXPECT_EQ(std::string(Nth(0)->Handler), longText);
    ASSERT_EQ(SetPropertyText(ctx.get(), Nth(1), "OBJECTS", "a,b", &followUp), kPropertyDone);
    // OBJECTS lives in the frame's extension record, so this also covers a growing text outside
    // the common part of the control.
    EXPECT_STREQ(((FrameExt*)Nth(1)->ext)->OBJECTS, "a,b");
    // Scripts store texts as given: no %-decoding.
    ASSERT_EQ(SetPropertyText(ctx.get(), Nth(0), "LutBind", "a%20b", &followUp), kPropertyDone);
    EXPECT_STREQ(Nth(0)->LutBind, "a%20b");
}

}  // namespace
