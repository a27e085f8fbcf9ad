// Scripts reading and writing the controls of a headless page through "#name" references: values
// and properties per control class, duplicate names, methods every control has, frames, and the
// errors with their numbers.
#include <cmath>
#include <string>

#include "base/text_utils.h"
#include "forms/form_objects.h"
#include "forms/properties.h"
#include "page_fixture.h"
#include "script/expression.h"
#include "script/interpreter.h"
#include "script/script_errors.h"
#include "script/script_hooks.h"
#include "script/variables.h"

namespace {

// Several tests count on exact details here. ITEMS is read as value and label pairs, so
// "a,Apple,b,Banana,2,Two" makes three items. The name qty occurs twice and r three times for the
// occurrence tests, qty holds one character for the selection limits, and short has room for just
// four characters.
const char* const kPage =
    "<LBASIC VALUE='end\n'>"
    "<TEXT NAME='qty' VALUE='1'><TEXT NAME='qty' VALUE='2'>"
    "<CHECK NAME='chk' CHECKED='1' VALUE='yes'><CHECK NAME='off'>"
    "<RADIO NAME='r' VALUE='1'><RADIO NAME='r' VALUE='2' CHECKED='1'><RADIO NAME='r' VALUE='2.5'>"
    "<LIST NAME='lst' ITEMS='a,Apple,b,Banana,2,Two'>"
    "<MULTILINE NAME='memo' VALUE='hello'>"
    "<FRAME NAME='dlg' OBJECTS='ok,' MODAL='1'><BUTTON NAME='ok' VALUE='OK'>"
    "<FRAME NAME='dlg2' OBJECTS='lbl,' MODAL='1'>"
    "<LABEL NAME='lbl' VALUE='x'><TEXT NAME='short' MAXLENGTH='4'>"
    "<SLIDER NAME='sl' MAX='50'><CALC NAME='calc' VALUE='1.5'><IMAGE NAME='img'><TITLE NAME='ttl'>";

// Gives each test a freshly built kPage with the script hooks in place. Tests write through script
// code with Run and then check the control directly with Named or Value, so a fault in script
// reads cannot hide one in script writes.
class FormObjects : public PageTest {
protected:
    void SetUp() override
    {
        PageTest::SetUp();
        InitScript(ctx.get());
        InstallFormObjectHooks(ctx.get());
        ASSERT_EQ(Build(kPage, "!objects.frm"), 1);
        ClearScriptError(ctx.get());
    }
    // Puts the page back to its markup in the middle of a test. Look controls up again with Named
    // afterwards rather than keeping pointers from the earlier build.
    void Rebuild()
    {
        Reset();
        ASSERT_EQ(Build(kPage, "!objects.frm"), 1);
        ClearScriptError(ctx.get());
    }
    void TearDown() override
    {
        ClearScriptError(ctx.get());
        PageTest::TearDown();
    }
    // Runs code at page level; returns the pending error (0 none) and clears it.
    int Run(const std::string& code)
    {
        // The added newline ends the last statement, so callers can pass a bare line such as "#chk
        // = 0".
        codes.push_back(code + "\n");
        RunScript(ctx.get(), codes.back().c_str(), RunCode);
        // The error number and text are copied out before ClearScriptError wipes them. A null text
        // becomes "", because a std::string cannot be assigned from a null pointer.
        int error = ctx->script.scriptError;
        lastMessage = ctx->script.scriptErrorText ? ctx->script.scriptErrorText : "";
        ClearScriptError(ctx.get());
        return error;
    }
    // Evaluates the expression by assigning it to the script variable x, so the property read goes
    // through the interpreter. A missing x gives NAN, which equals no number and so fails the
    // caller's comparison as well. After a failed Run, x may still hold the value of an earlier
    // call; the expectation on Run is what reports that.
    double Number(const std::string& expression)
    {
        EXPECT_EQ(Run("x = " + expression), 0) << expression << " " << lastMessage;
        ScriptValue* v = FindValue(ctx.get(), "x");
        return v ? (v->type == ValueInt ? v->integer : v->real) : NAN;
    }
    // The "?" for a missing variable or a null text keeps that case apart from an empty string,
    // which is a valid result, as for LutBind$.
    std::string Text(const std::string& expression)
    {
        EXPECT_EQ(Run("x$ = " + expression), 0) << expression << " " << lastMessage;
        ScriptValue* v = FindValue(ctx.get(), "x$");
        return v && v->text ? v->text : "?";
    }
    // n counts from 0 among the controls that share the name, so Named("qty", 1) is the second
    // qty.
    Control* Named(const char* name, int n = 0) { return FindNthControl(ctx.get(), name, n); }
    std::string Value(const char* name, int n = 0) { return ControlValueText(ctx.get(), Named(name, n)); }

    std::vector<std::string> codes;
    // Holds the message of the latest Run alone, so check it before running more code.
    std::string lastMessage;
};

// An occurrence index starts at 0, may be any expression, and falls back to the first control when
// left out. After the writes of 5 to qty[1] and 7 to qty[i] with i = 0, #qty[0 + 1]$ reads 5 and
// #QTY$ reads 7, as names ignore case. The {n$} form takes the name from a string.
TEST_F(FormObjects, DuplicateNamesAreReachedByOccurrence)
{
    EXPECT_EQ(Run("#qty[1]$ = \"5\""), 0);
    EXPECT_EQ(Value("qty", 0), "1");
    EXPECT_EQ(Value("qty", 1), "5");
    EXPECT_EQ(Run("i = 0\n#qty[i]$ = \"7\""), 0);
    EXPECT_EQ(Value("qty", 0), "7");
    EXPECT_EQ(Text("#qty[0 + 1]$"), "5");
    EXPECT_EQ(Text("#QTY$"), "7");
    EXPECT_EQ(Run("n$ = \"qty\"\n#{n$}$ = \"9\""), 0);
    EXPECT_EQ(Value("qty", 0), "9");
    // Two controls are named qty, so 0 and 1 are valid and 2 is the first index past them.
    EXPECT_EQ(Run("#qty[2]$ = \"x\""), kErrFormObjectNotFound);
}

TEST_F(FormObjects, ReadsPerControlClass)
{
    // Number reads of controls that hold text convert that text: #qty[1] gives 2 from VALUE='2',
    // and an empty Tag gives 0. #r names the first radio button but yields 2, the value of the
    // checked one in the group.
    struct Case {
        const char* id;
        const char* expression;
        double number;
    } numbers[] = {
        {"num-check-on", "#chk", 1},
        {"num-check-off", "#off", 0},
        {"num-check-prop", "#chk.Checked", 1},
        {"num-text", "#qty[1]", 2},
        {"num-radio", "#r", 2},
        {"num-list-idx", "#lst.SelIDX", 0},
        {"num-list-count", "#lst.ItemCount", 3},
        {"num-calc", "#calc", 1.5},
        {"num-slider-max", "#sl.Max", 50},
        {"num-x", "#lbl.X", -1},  // replaced below by the control's own X
        {"num-hidden-frame", "#dlg.Hidden", 1},
        {"num-frame-modal", "#dlg.MODAL", 1},
        {"num-multiline-wrap", "#memo.Wrap", 0},
        {"num-cursor", "#qty.Cursor", 0},
        {"num-tag-empty", "#qty.Tag", 0},
    };
    // The position of lbl comes from the page layout, so its expected value is filled in at run
    // time. The index 9 points at the num-x row; inserting a row above that one means changing the
    // index too, or another row's expectation is overwritten.
    numbers[9].number = Named("lbl")->X;
    for (const Case& c : numbers) EXPECT_EQ(Number(c.expression), c.number) << c.id;

    // Item indexes start at 0, so ItemValue$(1) is b and ItemLabel$(2) is Two. #lst$ gives the
    // value of the selected item, a, and not its label Apple.
    struct TextCase {
        const char* id;
        const char* expression;
        const char* text;
    } texts[] = {
        {"txt-text", "#qty$", "1"},
        {"txt-check", "#chk$", "yes"},
        {"txt-radio", "#r$", "2"},
        {"txt-list", "#lst$", "a"},
        {"txt-item-value", "#lst.ItemValue$(1)", "b"},
        {"txt-item-label", "#lst.ItemLabel$(2)", "Two"},
        {"txt-multiline", "#memo$", "hello"},
        {"txt-label", "#lbl$", "x"},
        {"txt-frame-objects", "#dlg.OBJECTS$", "ok,"},
        {"txt-lutbind", "#qty.LutBind$", ""},
    };
    for (const TextCase& c : texts) EXPECT_EQ(Text(c.expression), c.text) << c.id;
}

TEST_F(FormObjects, WritesPerControlClass)
{
    // A checked box reads back as its VALUE, yes, and an unchecked one as 0, whichever way it was
    // set. Numbers written to a text field are formatted with two decimals and padded to ten
    // characters, so 2.5 becomes six spaces and 2.50; in short, limited to four characters, 3
    // becomes 3.00 without padding. The radio rows look at occurrence 0 even after writing r[2],
    // since reading any member gives the group's choice.
    struct Case {
        const char* id;
        const char* code;
        const char* control;
        int occurrence;
        const char* value;  // value text afterwards
    } cases[] = {
        {"w-text", "#qty$ = \"abc\"", "qty", 0, "abc"},
        {"w-text-number", "#qty = 2.5", "qty", 0, "      2.50"},
        {"w-check-text-0", "#chk$ = \"0\"", "chk", 0, "0"},
        {"w-check-text-1", "#chk$ = \"1\"", "chk", 0, "yes"},
        {"w-check-number-0", "#chk = 0", "chk", 0, "0"},
        {"w-check-number-2", "#chk = 2", "chk", 0, "yes"},
        {"w-check-prop", "#chk.Checked = 0", "chk", 0, "0"},
        {"w-radio-text", "#r$ = \"1\"", "r", 0, "1"},
        {"w-radio-number", "#r = 2.5", "r", 0, "2.5"},
        {"w-radio-checked", "#r[2].Checked = 1", "r", 0, "2.5"},
        {"w-list-text", "#lst$ = \"b\"", "lst", 0, "b"},
        {"w-list-number", "#lst = 2", "lst", 0, "2"},
        {"w-list-idx", "#lst.SelIDX = 1", "lst", 0, "b"},
        {"w-multiline", "#memo$ = \"a line\"", "memo", 0, "a line"},
        {"w-short-number", "#short = 3", "short", 0, "3.00"},
        {"w-calc-number", "#calc = 4", "calc", 0, "      4.00"},
        {"w-label", "#lbl$ = \"shown\"", "lbl", 0, "shown"},
    };
    for (const Case& c : cases) {
        // Each row starts from the markup again; otherwise a box switched off by one row would
        // still be off when the next one starts.
        Rebuild();
        EXPECT_EQ(Run(c.code), 0) << c.id << " " << lastMessage;
        EXPECT_EQ(Value(c.control, c.occurrence), c.value) << c.id;
    }
}

TEST_F(FormObjects, PropertyWritesReachTheControl)
{
    // These writes all act on one page without a rebuild, so later checks see the effect of
    // earlier ones.
    EXPECT_EQ(Run("#qty.W = 77\n#qty.FG = 31\n#qty.Tag = 2.5\n#lbl.Tag$ = \"note\""), 0) << lastMessage;
    EXPECT_EQ(Named("qty")->W, 77);
    EXPECT_EQ(Named("qty")->FG, 31);
    // Tag holds text, so 2.5 is stored with three decimals and padded to ten characters. Reading
    // it back as a number below gives the whole number 2, not 2.5.
    EXPECT_EQ(std::string(Named("qty")->Tag), "     2.500");
    EXPECT_EQ(Number("#qty.Tag"), 2);
    EXPECT_EQ(Text("#lbl.Tag$"), "note");
    EXPECT_EQ(Run("#sl = 20"), 0);
    EXPECT_EQ(Number("#sl"), 20);
    EXPECT_EQ(Run("#memo.Wrap = 1"), 0);
    EXPECT_EQ(((MultilineExt*)Named("memo")->ext)->Wrap, 1);
    EXPECT_EQ(Run("#img.TransCol = 63488"), 0);
    // Writing the colour also switches the image's transparency flag on; the script does not set
    // it separately.
    EXPECT_EQ(((ImageExt*)Named("img")->ext)->transparent, 1);
    // The longer text has to come first: with four characters position 3 is valid, while 9 lies
    // beyond the end. The refused write must leave the cursor at 3.
    EXPECT_EQ(Run("#qty$ = \"abcd\"\n#qty.Cursor = 3"), 0) << lastMessage;
    EXPECT_EQ(Number("#qty.Cursor"), 3);
    EXPECT_EQ(Run("#qty.Cursor = 9"), kErrValueOutOfRange);
    EXPECT_EQ(Number("#qty.Cursor"), 3);
    EXPECT_EQ(Run("#ttl$ = \"My title\""), 0);
    // Writing a TITLE control also marks the page's title as set.
    EXPECT_EQ(ctx->page.titleSet, 1);
}

// The number in each id is the error number the row stands for. Some rows contrast with other
// tests: Name is given in the markup yet scripts cannot read it, H is refused although W can be
// written, and move exists for an image but not for a label.
TEST_F(FormObjects, ErrorsCarryTheirNumbers)
{
    struct Case {
        const char* id;
        const char* code;
        int error;
    } cases[] = {
        {"e23-read", "x = #nosuch", kErrFormObjectNotFound},
        {"e23-method", "#nosuch.show()", kErrFormObjectNotFound},
        {"e24-read", "x = #qty.Bogus", kErrFormPropertyNotFound},
        {"e24-write", "#qty.Bogus = 1", kErrFormPropertyNotFound},
        {"e24-markup-only", "x$ = #qty.Name$", kErrFormPropertyNotFound},
        {"e79-readonly", "#lst.ItemCount = 5", kErrPropertyReadOnly},
        {"e79-height", "#qty.H = 5", kErrPropertyReadOnly},
        {"e41-move-label", "#lbl.move(10, 10)", kErrMethodNotFound},
        {"e41-unknown", "#qty.frobnicate()", kErrMethodNotFound},
        {"e17-close", "#qty.paint(1", kErrCloseParenExpected},
        {"e16-open", "#qty.show", kErrOpenParenExpected},
        {"e42-selidx", "#lst.SelIDX = 3", kErrValueOutOfRange},
        {"e42-selidx-neg", "#lst.SelIDX = -1", kErrValueOutOfRange},
        {"e42-item", "x$ = #lst.ItemValue$(3)", kErrValueOutOfRange},
        {"e85-db", "@a.x = 1", kErrDatabaseFieldReadOnly},
        {"e64-brace", "#{\"qty\"$ = \"1\"", kErrCloseBraceExpected},
    };
    // The rows share one page, which works because each statement is expected to be refused and so
    // to change nothing the next row depends on.
    for (const Case& c : cases) EXPECT_EQ(Run(c.code), c.error) << c.id << " " << lastMessage;
    // Run again because lastMessage now belongs to the last row of the table. The message has to
    // contain the name that was not found.
    EXPECT_EQ(Run("#nosuch.show()"), kErrFormObjectNotFound);
    EXPECT_NE(lastMessage.find("nosuch"), std::string::npos) << lastMessage;
    // A failed write leaves the control as it was.
    EXPECT_EQ(((ListExt*)Named("lst")->ext)->SelIDX, 0);
}

// The rows build on each other, so their order matters. In sel-crossed, StartSel = 1 is accepted
// and gives 1,1; EndSel = 0 would then end before the start and is refused, which leaves 1,1. A
// position of -1 means no selection, and the end may equal the text length, here 1.
TEST_F(FormObjects, SelectionBoundsStayInsideTheText)
{
    Control* qty = Named("qty");  // "1": one character
    struct Case {
        const char* id;
        const char* code;
        int error;
        int start, end;  // afterwards
    } cases[] = {
        {"sel-far", "#qty.StartSel = 500", kErrValueOutOfRange, -1, -1},
        {"sel-far-end", "#qty.EndSel = 600", kErrValueOutOfRange, -1, -1},
        {"sel-below", "#qty.EndSel = -2", kErrValueOutOfRange, -1, -1},
        {"sel-ok", "#qty.EndSel = 1\n#qty.StartSel = 0", 0, 0, 1},
        {"sel-crossed", "#qty.StartSel = 1\n#qty.EndSel = 0", kErrValueOutOfRange, 1, 1},
        {"sel-none", "#qty.StartSel = -1\n#qty.EndSel = -1", 0, -1, -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Run(c.code), c.error) << c.id;
        EXPECT_EQ(qty->StartSel, c.start) << c.id;
        EXPECT_EQ(qty->EndSel, c.end) << c.id;
    }
}

TEST_F(FormObjects, ModalFramesKeepTheirStack)
{
    FormsBlock& page = ctx->page;
    EXPECT_EQ(page.openFrameCount, 0);
    EXPECT_EQ(Run("#dlg.show()"), 0);
    EXPECT_EQ(Run("#dlg.show()"), 0);  // never pushed twice
    ASSERT_EQ(page.openFrameCount, 1);
    // The frame's OBJECTS list names ok, so opening the frame shows that button and moves the
    // focus to it.
    EXPECT_EQ(page.focusControl, Named("ok"));  // only the frame's members take the focus
    EXPECT_EQ(Named("ok")->Hidden, 0);
    // Clearing Hidden opens a frame just as show() does, so dlg2 goes on the stack above dlg.
    EXPECT_EQ(Run("#dlg2.Hidden = 0"), 0);
    ASSERT_EQ(page.openFrameCount, 2);
    // Hiding the outer frame takes it out from under the inner one.
    EXPECT_EQ(Run("#dlg.Hidden = 1"), 0);
    ASSERT_EQ(page.openFrameCount, 1);
    // Removing an entry from below closes the gap: dlg, dlg2 becomes dlg2 alone at index 0. The
    // members of the closed frame are hidden with it, as the check on ok shows.
    EXPECT_EQ(page.openFrames[0], Named("dlg2"));
    EXPECT_EQ(Named("ok")->Hidden, 1);
    EXPECT_EQ(Run("#dlg2.MODAL = 1"), 0);  // hides it
    EXPECT_EQ(page.openFrameCount, 0);
    EXPECT_EQ(Named("dlg2")->Hidden, 1);
    // The page takes the focus again.
    ASSERT_NE(page.focusControl, nullptr);
    // Checked by whether the control can take the focus rather than by name, so the test does not
    // depend on which page control is chosen.
    EXPECT_EQ(FocusTest(ctx.get(), page.focusControl), 1);
}

TEST_F(FormObjects, SixteenOpenFramesAtMost)
{
    std::string page = "<LBASIC VALUE='end\n'>";
    // Makes 17 frames, f0 to f16, one more than can be open at once.
    for (int i = 0; i < 17; i++) page += "<FRAME NAME='f" + std::to_string(i) + "' MODAL='1'>";
    // Drops the page that SetUp built. Rebuild would not do here, as it builds kPage again.
    Reset();
    ASSERT_EQ(Build(page, "!frames.frm"), 1);
    for (int i = 0; i < 16; i++) EXPECT_EQ(Run("#f" + std::to_string(i) + ".show()"), 0) << i;
    EXPECT_EQ(Run("#f16.show()"), kErrTooManyFrames);
    // The refused frame must stay hidden and off the stack; a frame shown without an entry there
    // could not be closed in its turn.
    EXPECT_EQ(Named("f16")->Hidden, 1);
    EXPECT_EQ(ctx->page.openFrameCount, 16);
}

TEST_F(FormObjects, HidingTheFocusedControlMovesTheFocusOn)
{
    ctx->page.focusControl = Named("qty");
    EXPECT_EQ(Run("#qty.hide()"), 0);
    EXPECT_EQ(Named("qty")->Hidden, 1);
    EXPECT_NE(ctx->page.focusControl, Named("qty"));
    EXPECT_NE(ctx->page.focusControl, nullptr);
    // Asking for the focus on a hidden control raises no error. Where the focus is gets checked
    // after the control has been shown again.
    EXPECT_EQ(Run("#qty.setfocus()"), 0);
    EXPECT_EQ(Run("#qty.show()\n#qty.setfocus()"), 0);
    EXPECT_EQ(ctx->page.focusControl, Named("qty"));
}

// The move method accepts two or three arguments and leaves X and Y of the image control as they
// were. With one argument the parser still wants a comma, so the second is required.
TEST_F(FormObjects, ImageMoveKeepsThePosition)
{
    Control* img = Named("img");
    int x = img->X, y = img->Y;
    EXPECT_EQ(Run("#img.move(10, 10)\n#img.move(3, 4, 0)"), 0) << lastMessage;
    EXPECT_EQ(img->X, x);
    EXPECT_EQ(img->Y, y);
    EXPECT_EQ(Run("#img.move(10)"), kErrCommaExpected);
}

// Setting a frame's position shifts the controls in its OBJECTS list by the same distance: ok
// moves by +10 and -4 along with dlg, whatever its own position was.
TEST_F(FormObjects, FrameMovesItsMembers)
{
    Control* ok = Named("ok");
    int x = ok->X, y = ok->Y;
    EXPECT_EQ(Run("#dlg.X = #dlg.X + 10\n#dlg.Y = #dlg.Y - 4"), 0) << lastMessage;
    EXPECT_EQ(ok->X, x + 10);
    EXPECT_EQ(ok->Y, y - 4);
}

}  // namespace

namespace {

TEST_F(FormObjects, ListItemsAddedAndRemovedByScripts)
{
    Control* lst = Named("lst");
    // The extension is fetched once and read through the whole test, so adding and removing items
    // must not replace the ListExt itself.
    ListExt* e = (ListExt*)lst->ext;
    EXPECT_EQ(Run("for i = 1 to 100\n#lst.additem(\"Label\", \"v\")\nnext\n"), 0) << lastMessage;
    // The three items from the markup plus 100 give 103, with indexes 0 to 102. The next item
    // added therefore gets index 103, which SelIDX then selects.
    EXPECT_EQ(e->ItemCount, 103);
    EXPECT_EQ(Text("#lst.ItemLabel$(102)"), "Label");
    EXPECT_EQ(Run("#lst.additem(\"Last\", \"z\")\n#lst.SelIDX = 103"), 0) << lastMessage;
    EXPECT_EQ(Value("lst"), "z");
    EXPECT_EQ(Run("#lst.removeitem(0)"), 0);
    EXPECT_EQ(e->ItemCount, 103);
    // Removing item 0 moves the others down by one, so z goes from index 103 to 102 and the
    // selection index has to follow. Index 103 is then one past the end, which is why removing it
    // fails below.
    EXPECT_EQ(Value("lst"), "z");  // the selection stays on its item
    EXPECT_EQ(Text("#lst.ItemValue$(0)"), "b");
    EXPECT_EQ(Run("#lst.removeitem(103)"), kErrValueOutOfRange);
    EXPECT_EQ(Run("#lst.removeall()"), 0);
    EXPECT_EQ(e->ItemCount, 0);
    EXPECT_EQ(Value("lst"), "");
    // Removed items' room is used again.
    uint64_t bytes = ctx->page.pageBytes;
    EXPECT_EQ(Run("for i = 1 to 100\n#lst.additem(\"Label\", \"v\")\nnext\n#lst.removeall()\n"), 0);
    EXPECT_EQ(Run("for i = 1 to 100\n#lst.additem(\"Label\", \"v\")\nnext\n"), 0);
    // The size was taken after the list had already held 104 items. Two more rounds of 100 fit
    // into that room, so any growth here would mean that removed items are not reused.
    EXPECT_EQ(ctx->page.pageBytes, bytes);
    EXPECT_EQ(e->ItemCount, 100);
    struct Case {
        const char* id;
        const char* code;
        int error;
    } errors[] = {
        {"remove-far", "#lst.removeitem(5000)", kErrValueOutOfRange},
        {"remove-neg", "#lst.removeitem(-1)", kErrValueOutOfRange},
        {"add-one-arg", "#lst.additem(\"x\")", kErrCommaExpected},
        {"removeall-text", "#qty.removeall()", kErrMethodNotFound},
    };
    // additem needs both label and value, and removeall belongs to lists, so a text field does not
    // know it.
    for (const Case& c : errors) EXPECT_EQ(Run(c.code), c.error) << c.id;
}

}  // namespace

namespace {

// A class of its own, standing in for the classes that plug their methods and properties in
// (editable grid, object bridge): it records what reached it.
std::string classLog;

// Returns 1 when the call was handled, 0 when reading its arguments failed and left an error, and
// -1 for a name it does not know, which the script then sees as an unknown method.
int FakeMethod(AppContext* ctx, Control*, const char* name)
{
    if (CompareNoCase(name, "addrow") == 0) {
        ScriptValue row;
        row.type = ValueString;
        // Each letter of the format needs one pointer of the matching type after it: s fills a
        // ScriptValue and i an int32_t.
        if (ReadMethodArguments(ctx, "s", &row) < 0) return 0;
        classLog += std::string("addrow ") + row.text + ";";
        // The text has already been added to classLog; row.text must not be used after this.
        FreeTemporary(&row);
        return 1;
    }
    if (CompareNoCase(name, "fldwidth") == 0) {
        int32_t i = 0;
        double w = 0;
        // The order follows the script text: for fldwidth(2) = 40 the first call reads the 2 in
        // brackets and the second the 40 after the equals sign. If the first fails, the second is
        // skipped and the first error stays.
        if (ReadMethodArguments(ctx, "i", &i) < 0 || !ReadAssignedNumber(ctx, &w)) return 0;
        classLog += "fldwidth " + std::to_string(i) + "=" + std::to_string((int)w) + ";";
        return 1;
    }
    if (CompareNoCase(name, "CellFG") == 0) {
        int32_t r = 0, col = 0;
        double v = 0;
        // This variant takes the error to raise when the closing bracket is missing, so "CellFG(1,
        // 3 = 4" reports kErrCommaExpected instead of the usual kErrCloseParenExpected.
        if (ReadMethodArgumentsClosedBy(ctx, kErrCommaExpected, "ii", &r, &col) < 0 || !ReadAssignedNumber(ctx, &v))
            return 0;
        classLog += "cellfg " + std::to_string(r) + "," + std::to_string(col) + "=" + std::to_string((int)v) + ";";
        return 1;
    }
    // An indexed value write such as #lbl$(0, 1) = "x" arrives as a method named "$".
    if (std::string(name) == "$") {
        int32_t r = 0, col = 0;
        ScriptValue text;
        if (ReadMethodArguments(ctx, "ii", &r, &col) < 0 || !ReadAssignedText(ctx, &text)) return 0;
        classLog += "cell$ " + std::to_string(r) + "," + std::to_string(col) + "=" + text.text + ";";
        FreeTemporary(&text);
        return 1;
    }
    return -1;
}

// Uses the same results as FakeMethod: 1, 0 or -1. An empty name with wantText set stands for the
// control's own value, so #lbl$(2, 5) comes here and takes its row and column from the brackets.
int FakeGet(AppContext* ctx, Control*, const char* name, ScriptValue* out, int wantText)
{
    if (name[0] == 0 && wantText) {
        int32_t r = 0, col = 0;
        if (ReadMethodArguments(ctx, "ii", &r, &col) < 0) return 0;
        std::string text = "cell " + std::to_string(r) + "," + std::to_string(col);
        return SetTemporaryText(ctx, out, text.c_str(), (int32_t)text.size());
    }
    if (CompareNoCase(name, "Remote") == 0) {
        out->type = ValueInt;
        out->integer = 42;
        return 1;
    }
    return -1;
}

// Called for two purposes, told apart by previous. Null means a script writes a property that the
// class may own; otherwise a common property such as X has changed and previous points to its old
// value. That test has to come first, or the change of X would end in the -1 for unknown names.
int FakeSet(AppContext*, Control*, const char* name, const ScriptValue* value, const double* previous)
{
    if (previous) {
        classLog += std::string("changed ") + name + " from " + std::to_string((int)*previous) + ";";
        return 1;
    }
    if (CompareNoCase(name, "Remote") != 0) return -1;
    classLog += "remote=" + std::to_string((int)FormValueNumber(value)) + ";";
    return 1;
}

TEST_F(FormObjects, ClassesPlugInMethodsAndProperties)
{
    // Works on a copy so that the ordinary label class stays unchanged. It is static because the
    // control keeps a pointer to it, and the page outlives the test body until TearDown.
    static ControlClass fake = ClassOfTag(kTagLabel);
    fake.method = FakeMethod;
    fake.getProperty = FakeGet;
    fake.setProperty = FakeSet;
    Named("lbl")->cls = &fake;
    // Read before the script sets X to 12, because the log reports the old position.
    int x = Named("lbl")->X;
    classLog.clear();
    EXPECT_EQ(Run("#lbl.addrow(\"a,b\")\n#lbl.fldwidth(2) = 40\n#lbl.CellFG(1, 3) = 31\n#lbl$(0, 1) = \"x\""), 0)
        << lastMessage;
    EXPECT_EQ(Run("#lbl.Remote = 7\n#lbl.X = 12"), 0) << lastMessage;
    EXPECT_EQ(classLog, "addrow a,b;fldwidth 2=40;cellfg 1,3=31;cell$ 0,1=x;remote=7;changed X from " +
                            std::to_string(x) + ";");
    // The getter answers 42 although 7 was written above, which shows that the read reaches the
    // class and not a stored copy of the value.
    EXPECT_EQ(Number("#lbl.Remote"), 42);
    EXPECT_EQ(Text("#lbl$(2, 5)"), "cell 2,5");
    EXPECT_EQ(Text("#lbl$"), "x");  // without arguments, the value
    struct Case {
        const char* id;
        const char* code;
        int error;
    } cases[] = {
        {"equals-missing", "#lbl.fldwidth(2) 40", kErrEqualsExpected},
        {"close-19", "#lbl.CellFG(1, 3 = 4", kErrCommaExpected},
        {"unknown-method", "#lbl.nothing()", kErrMethodNotFound},
        {"unknown-property", "#lbl.Nothing = 1", kErrFormPropertyNotFound},
        {"unknown-read", "x = #lbl.Nothing", kErrFormPropertyNotFound},
    };
    for (const Case& c : cases) EXPECT_EQ(Run(c.code), c.error) << c.id;
}

}  // namespace
