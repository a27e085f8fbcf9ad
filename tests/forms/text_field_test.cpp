// Text fields edited through the key dispatch: typing, special keys, selection, the numeric rule,
// the length limit, scrolling past the field's edge, multi-line wrapping and the painter.
#include <cstring>

#include "forms/submit.h"
#include "forms/text_field.h"
#include "interaction/input_fixture.h"

namespace {

// One row of the editing table: the field to build, the keys sent to it, and the text, caret and
// selection they must leave behind.
struct EditCase {
    // Becomes the last part of the test's name, so it must be unique in the table and hold only
    // letters, digits and underscores.
    const char* id;
    const char* field;  // attributes of the TEXT tag after NAME, X, Y
    std::vector<Press> keys;
    const char* text;   // expected text
    int caret;          // expected caret index
    // Both ends are inclusive indices, and -1, -1 means no selection. Equal ends mean one selected
    // code: 0, 0 selects just the first.
    int startSel, endSel;
};

// InputTest also serves plain TEST_F tests, so the parameter comes in through WithParamInterface.
// TestWithParam would bring in a second testing::Test base.
class TextEditing : public InputTest, public ::testing::WithParamInterface<EditCase> {};

TEST_P(TextEditing, KeysChangeTextCaretAndSelection)
{
    const EditCase& tc = GetParam();
    Show(std::string("<TEXT NAME='t' X='10' Y='10' ") + tc.field + ">", "t");
    Keys(tc.keys);
    Control* t = Named("t");
    EXPECT_EQ(Text(t), tc.text);
    EXPECT_EQ(Caret(t), tc.caret);
    EXPECT_EQ(t->StartSel, tc.startSel);
    EXPECT_EQ(t->EndSel, tc.endSel);
}

// Turns each byte into one key press and adds kShift only for the letters A to Z: "Ab c" gives a
// shifted 'A', then 'b', ' ' and 'c' without modifiers.
std::vector<Press> Chars(const char* text)
{
    std::vector<Press> keys;
    // The cast keeps bytes above 127 from turning into negative key codes where char is signed.
    for (const char* p = text; *p; p++) keys.push_back({(unsigned char)*p, *p >= 'A' && *p <= 'Z' ? kShift : 0});
    return keys;
}
// Lets a row join special keys with typed text. The left operand is taken by value, so appending
// changes only the copy. A bare braced list cannot be an operand, which is why such rows spell out
// std::vector<Press>.
std::vector<Press> operator+(std::vector<Press> a, const std::vector<Press>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Some rows pin down less obvious rules. In shift_right_then_type, kShiftRight selects without a
// modifier, so "ab" is selected and X replaces both letters. In left_clears_selection, the plain
// kLeft only drops the selection and the caret stays at 5. In control_word_right the stops are 4
// and 8, so a comma ends a word as a space does. In numeric_refuses, "1-2.3.4a" loses the '-' that
// is not at the start, the second point and the letter, leaving "12.34".
const EditCase kEditCases[] = {
    {"typing", "W='200'", Chars("Ab c"), "Ab c", 4, -1, -1},
    {"insert_in_middle", "W='200' VALUE='held'", std::vector<Press>{{kHome}, {kRight}} + Chars("x"), "hxeld", 2, -1, -1},
    {"backspace", "W='200' VALUE='hello'", {{kHome}, {kRight}, {kRight}, {kBackspace}}, "hllo", 1, -1, -1},
    {"backspace_at_start", "W='200' VALUE='hi'", {{kHome}, {kBackspace}}, "hi", 0, -1, -1},
    {"delete", "W='200' VALUE='hello'", {{kHome}, {kDelete}, {kEnd}, {kDelete}}, "ello", 4, -1, -1},
    {"emptied", "W='200' VALUE='ab'", {{kEnd}, {kBackspace}, {kBackspace}, {kBackspace}}, "", 0, -1, -1},
    {"shift_home", "W='200' VALUE='abcdef'", {{kHome}, {kRight}, {kRight}, {kRight}, {kHome, kShift}}, "abcdef", 0, 0, 2},
    {"shift_end", "W='200' VALUE='abcdef'", {{kHome}, {kRight}, {kEnd, kShift}}, "abcdef", 6, 1, 5},
    {"shift_right_then_type", "W='200' VALUE='abcdef'",
     std::vector<Press>{{kHome}, {kShiftRight}, {kRight, kShift}} + Chars("X"), "Xcdef", 1, -1, -1},
    {"shift_left_shrinks", "W='200' VALUE='abcdef'", {{kHome}, {kRight, kShift}, {kRight, kShift}, {kLeft, kShift}},
     "abcdef", 1, 0, 0},
    {"left_clears_selection", "W='200' VALUE='abcdef'", {{kEnd}, {kLeft, kShift}, {kLeft}}, "abcdef", 5, -1, -1},
    {"delete_selection", "W='200' VALUE='abcdef'", {{kHome}, {kRight}, {kRight, kShift}, {kRight, kShift}, {kDelete}},
     "adef", 1, -1, -1},
    {"control_word_right", "W='200' VALUE='one two,three'", {{kHome}, {kRight, kControl}, {kRight, kControl}},
     "one two,three", 8, -1, -1},
    {"control_word_left", "W='200' VALUE='one two three'", {{kEnd}, {kLeft, kControl}, {kLeft, kControl}},
     "one two three", 4, -1, -1},
    {"max_length_full", "W='200' MAXLENGTH='5' VALUE='abcde'", std::vector<Press>{{kEnd}} + Chars("xy"), "abcde", 5, -1, -1},
    {"max_length_reached", "W='200' MAXLENGTH='3'", Chars("abcdef"), "abc", 3, -1, -1},
    {"numeric_accepts", "W='200' VALIDATE='2'", Chars("-1.5"), "-1.5", 4, -1, -1},
    {"numeric_refuses", "W='200' VALIDATE='2'", Chars("1-2.3.4a"), "12.34", 5, -1, -1},
    {"readonly", "W='200' VALUE='fixed'", {}, "fixed", 0, -1, -1},
    {"right_at_end", "W='200' VALUE='ab'", {{kEnd}, {kRight}}, "ab", 2, -1, -1},
};

// A parameterised suite runs only the rows instantiated here. The lambda replaces the default
// numeric suffix with the row's id, so a failure names its case.
INSTANTIATE_TEST_SUITE_P(Cases, TextEditing, ::testing::ValuesIn(kEditCases),
                         [](const auto& info) { return std::string(info.param.id); });

TEST_F(InputTest, ReadOnlyFieldIgnoresTypingAndDeleting)
{
    Show("<READONLY NAME='r' X='10' Y='10' W='200' VALUE='fixed'>", "r");
    Type("xy");
    // Backspace at index 0 changes nothing even in an editable field, so kEnd is sent ahead of it.
    Keys({{kEnd}, {kBackspace}, {kDelete}});
    EXPECT_EQ(Text(Named("r")), "fixed");
}

TEST_F(InputTest, PasswordFieldKeepsTheTypedText)
{
    Show("<PASSWORD NAME='p' X='10' Y='10' W='200'>", "p");
    Type("Secret1");
    EXPECT_EQ(Text(Named("p")), "Secret1");
}

// A field 40 pixels wide holds about five codes of the 14-pixel font.
TEST_F(InputTest, TypingPastTheRightEdgeScrolls)
{
    Show("<TEXT NAME='t' X='10' Y='10' W='40'>", "t");
    Type("abcdefghijkl");
    Control* t = Named("t");
    EXPECT_GT(t->scrollColumn, 0) << "typing at the end scrolls one code at a time";
    EXPECT_EQ(Caret(t), 12);

    // In the middle of a long text the view jumps by 4 codes when the caret passes the edge.
    Show("<TEXT NAME='t' X='10' Y='10' W='40' VALUE='abcdefghijklmnop'>", "t");
    // The second Show sets up another page, so the control is looked up again instead of using the
    // pointer from the first.
    t = Named("t");
    Key(kHome);
    // Taken after kHome, so the loop below measures a single jump: it stops at the first change of
    // scrollColumn. The limit of 16 on the caret ends it if the view never scrolls, and the check
    // for 4 then fails instead of the test hanging.
    int before = t->scrollColumn;
    while (t->scrollColumn == before && Caret(t) < 16) Type("x");
    EXPECT_EQ(t->scrollColumn - before, 4);
    // The caret still has text after it, which sets this case apart from scrolling at the end of
    // the text, one code at a time.
    EXPECT_LT(Caret(t), (int)Text(t).size());
}

TEST_F(InputTest, HomeShowsTheStartAgain)
{
    Show("<TEXT NAME='t' X='10' Y='10' W='40' VALUE='abcdefghijklmnop'>", "t");
    Control* t = Named("t");
    Key(kEnd);
    // Proves that the view had moved; otherwise the zero expected after kHome would show nothing.
    EXPECT_GT(t->scrollColumn, 0);
    Key(kHome);
    EXPECT_EQ(t->scrollColumn, 0);
    EXPECT_EQ(t->caretColumn, 0);
}

// One row of the line-breaking table. The size of starts is also the expected line count, and each
// entry is an index into the whole text, with a line feed counted as one code.
struct WrapCase {
    const char* id;
    const char* attributes;
    const char* typed;       // '\r' stands for Enter
    std::vector<int> starts; // expected line starts
};

class MultilineWrap : public InputTest, public ::testing::WithParamInterface<WrapCase> {};

// W 100 gives a text area of 86 pixels (the vertical bar takes 14).
TEST_P(MultilineWrap, LinesFollowTheText)
{
    const WrapCase& tc = GetParam();
    Show(std::string("<MULTILINE NAME='m' X='10' Y='10' W='100' H='80' ") + tc.attributes + ">", "m");
    for (const char* p = tc.typed; *p; p++) Key(*p == '\r' ? kEnter : (unsigned char)*p);
    Control* m = Named("m");
    // The ext pointer may be read as MultilineExt only because the control was made from a
    // MULTILINE tag.
    const MultilineExt* e = (const MultilineExt*)m->ext;
    std::string got;
    for (int i = 0; i < e->lineCount; i++) got += std::to_string(e->lineStarts[i]) + " ";
    // A wrong count must end the test here, since the loop below reads lineStarts by the expected
    // size. The collected starts go into the message to show where the lines really broke.
    ASSERT_EQ(e->lineCount, (int)tc.starts.size()) << got << " width of a: " << Width("a");
    for (size_t i = 0; i < tc.starts.size(); i++) EXPECT_EQ(e->lineStarts[i], tc.starts[i]) << "line " << i;
}

// In line_feeds the text is "ab", feed, "cd", feed, feed, "e"; the feeds sit at 2, 5 and 6, so
// lines start at 0, 3, 6 and 7, the third being empty. In wraps_at_last_space the second line
// starts at 9, which is the space itself and not the 'c' after it. In max_lines_refuses_enter the
// third Enter adds no line, so the starts stay 0, 2 and 4.
const WrapCase kWrapCases[] = {
    {"line_feeds", "", "ab\rcd\r\re", {0, 3, 6, 7}},
    {"no_wrap_keeps_one_line", "", "aaaa bbbb cccc dddd", {0}},
    {"wraps_at_last_space", "WRAP='1'", "aaaa bbbb cccc dddd", {0, 9}},
    // 'a' is 7 pixels wide: a line ends where 12 codes reach 84 and one more would pass 86; the
    // code at the break starts the next line without being counted in it.
    {"wraps_inside_a_word", "WRAP='1'", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", {0, 11, 23}},
    {"max_lines_refuses_enter", "MAXLINES='3'", "a\rb\rc\rd", {0, 2, 4}},
};

INSTANTIATE_TEST_SUITE_P(Cases, MultilineWrap, ::testing::ValuesIn(kWrapCases),
                         [](const auto& info) { return std::string(info.param.id); });

TEST_F(InputTest, MultilineCaretMovesByLines)
{
    Show("<MULTILINE NAME='m' X='10' Y='10' W='100' H='80'>", "m");
    for (const char* p = "abc\rde\rfghi"; *p; p++) Key(*p == '\r' ? kEnter : (unsigned char)*p);
    Control* m = Named("m");
    const MultilineExt* e = (const MultilineExt*)m->ext;
    // Despite its name, caretColumn counts from the start of the whole text: "abc" and its feed
    // take 0 to 3, "de" and its feed 4 to 6, and "fghi" 7 to 10, so the caret after the last
    // letter is at 11.
    EXPECT_EQ(m->caretColumn, 11);
    EXPECT_EQ(e->cursorLine, 2);
    Key(kUp);
    EXPECT_EQ(e->cursorLine, 1);
    EXPECT_EQ(m->caretColumn, 6) << "the line is shorter: the caret stops at its end";
    // In a multi-line field plain kHome goes to the start of the caret's line, here 4; with
    // kControl, as at the end of this test, it goes to the start of the text.
    Key(kHome);
    EXPECT_EQ(m->caretColumn, 4);
    Key(kEnd, kShift);
    EXPECT_EQ(m->StartSel, 4);
    EXPECT_EQ(m->EndSel, 5);
    // With a selection, Backspace removes just the selected "de". The feed before it survives,
    // leaving an empty middle line.
    Key(kBackspace);
    EXPECT_EQ(Text(m), "abc\n\nfghi");
    Key(kHome, kControl);
    EXPECT_EQ(m->caretColumn, 0);
}

TEST_F(InputTest, MultilineScrollsToKeepTheCaretVisible)
{
    // 42 pixels show three lines of the 14-pixel font.
    Show("<MULTILINE NAME='m' X='10' Y='10' W='100' H='42' SHOWSCROLL='0'>", "m");
    // Each round adds a letter and a line feed, so the caret ends on the empty seventh line, index
    // 6.
    for (int i = 0; i < 6; i++) {
        Key('a' + i);
        Key(kEnter);
    }
    Control* m = Named("m");
    const MultilineExt* e = (const MultilineExt*)m->ext;
    EXPECT_EQ(e->cursorLine, 6);
    EXPECT_GT(e->topLine, 0);
    EXPECT_LE(e->cursorLine - e->topLine, 2);
    Key(kHome, kControl);
    EXPECT_EQ(e->topLine, 0);
}

// One row of the validation table. Here the field text includes the tag's own name, so rows can
// cover different classes, and each must use NAME='v' for the lookup to find it.
struct ValidationCase {
    const char* id;
    const char* field;
    const char* message;  // nullptr: passes
};

class Validation : public InputTest, public ::testing::WithParamInterface<ValidationCase> {};

TEST_P(Validation, MessagesOfTheValidateBits)
{
    const ValidationCase& tc = GetParam();
    Show(std::string("<") + tc.field + ">");
    const char* message = ValidateField(ctx.get(), Named("v"));
    // A null message means the field passes, so the two outcomes need different checks: contents
    // when a message is expected, the pointer itself when none is.
    if (tc.message)
        EXPECT_STREQ(message, tc.message);
    else
        EXPECT_EQ(message, nullptr);
}

// Bit 1 demands something other than spaces, and bit 2 demands a number. The numeric check is
// looser than the typing rule: '1-2 .5' passes with its inner minus and space, though typing would
// refuse that minus. A second point or a letter fails. Hidden and multi-line fields pass even when
// empty and required.
const ValidationCase kValidationCases[] = {
    {"required_empty", "TEXT NAME='v' VALIDATE='1'", "Error: Field Empty !"},
    {"required_spaces", "TEXT NAME='v' VALIDATE='1' VALUE='   '", "Error: Field Empty !"},
    {"required_filled", "TEXT NAME='v' VALIDATE='1' VALUE='x'", nullptr},
    {"numeric_letters", "TEXT NAME='v' VALIDATE='2' VALUE='12a'", "Enter Numeric Field."},
    {"numeric_two_points", "TEXT NAME='v' VALIDATE='2' VALUE='1.2.3'", "Enter Numeric Field."},
    {"numeric_minus_anywhere", "TEXT NAME='v' VALIDATE='2' VALUE='1-2 .5'", nullptr},
    {"hidden_passes", "HIDDEN NAME='v' VALIDATE='1'", nullptr},
    {"multiline_passes", "MULTILINE NAME='v' VALIDATE='1'", nullptr},
    {"out_of_range_passes", "TEXT NAME='v' VALIDATE='10'", nullptr},
};

INSTANTIATE_TEST_SUITE_P(Cases, Validation, ::testing::ValuesIn(kValidationCases),
                         [](const auto& info) { return std::string(info.param.id); });

TEST_F(InputTest, TypedTextIsWhatValidationSees)
{
    Show("<TEXT NAME='v' X='10' Y='10' W='200' VALIDATE='2'>", "v");
    Type("12");
    EXPECT_EQ(ValidateField(ctx.get(), Named("v")), nullptr);
    // Reads Value directly, showing that typed keys reach the control's own value while the field
    // is still being edited.
    EXPECT_STREQ(Named("v")->Value, "12");
}

// Colours given to fields of different classes so that only their text differs.
const char* const kPlainColours = "FG='0' BG='65535' BRDR='0'";

struct DateCase {
    const char* id;
    const char* format;
    const char* shown;  // as typed into a plain field of the same font, for comparison
};

class DateDisplay : public InputTest, public ::testing::WithParamInterface<DateCase> {};

// The DATE field and a plain field holding the expected text paint the same pixels.
TEST_P(DateDisplay, ShowsTheDateInItsFormat)
{
    const DateCase& tc = GetParam();
    // Both fields share X, W, font and colours and differ only in Y, 10 against 40, so equal text
    // must give equal pixels at a distance of 30 rows.
    Show(std::string("<DATE NAME='d' X='10' Y='10' W='120' VALUE='20051231' FORMAT='") + tc.format +
         "' " + kPlainColours + "><TEXT NAME='t' X='10' Y='40' W='120' VALUE='" + tc.shown + "' " + kPlainColours + ">");
    // A focused field is painted in its selection colours, which would spoil the comparison, so
    // focus is dropped before the page is painted again.
    ctx->page.focusControl = nullptr;
    PaintPage(ctx.get());
    // Covers the 14 pixel rows of the font over the full field width of 120.
    for (int y = 0; y < 14; y++)
        for (int x = 0; x < 120; x++) ASSERT_EQ(Px(10 + x, 10 + y), Px(10 + x, 40 + y)) << x << "," << y;
}

// The stored value is year, month, day without separators: 20051231 becomes 12/31/2005 or, with
// the day first and a two-digit year, 31/12/05.
const DateCase kDateCases[] = {
    {"month_first_long_year", "mm/dd/yyyy", "12/31/2005"},
    {"day_first_short_year", "dd/mm/yy", "31/12/05"},
};

INSTANTIATE_TEST_SUITE_P(Cases, DateDisplay, ::testing::ValuesIn(kDateCases),
                         [](const auto& info) { return std::string(info.param.id); });

TEST_F(InputTest, LookupFieldShowsTheTextBeforeTheKey)
{
    // The value holds the shown text and the key, split by '~'; only "Smith" may be painted, not
    // "~17".
    Show(std::string("<LUT NAME='l' X='10' Y='10' W='120' VALUE='Smith~17' ") + kPlainColours +
         "><TEXT NAME='t' X='10' Y='40' W='120' VALUE='Smith' " + kPlainColours + ">");
    ctx->page.focusControl = nullptr;
    PaintPage(ctx.get());
    for (int y = 0; y < 14; y++)
        for (int x = 0; x < 120; x++) ASSERT_EQ(Px(10 + x, 10 + y), Px(10 + x, 40 + y)) << x << "," << y;
}

TEST_F(InputTest, PasswordPaintsStars)
{
    // Neither tag sets colours, so the match also depends on both classes having the same
    // defaults.
    Show("<PASSWORD NAME='p' X='10' Y='10' W='120' VALUE='abc'><TEXT NAME='t' X='10' Y='40' W='120' VALUE='***'>");
    ctx->page.focusControl = nullptr;
    PaintPage(ctx.get());
    for (int y = 0; y < 14; y++)
        for (int x = 0; x < 120; x++) ASSERT_EQ(Px(10 + x, 10 + y), Px(10 + x, 40 + y)) << x << "," << y;
}

TEST_F(InputTest, FocusedFieldIsFramedInItsSelectionColours)
{
    Show("<TEXT NAME='a' X='20' Y='20' W='80' SELBRDR='63488' SELBG='31' BRDR='2016' BG='65535'>"
         "<TEXT NAME='b' X='20' Y='60' W='80' SELBRDR='63488' SELBG='31' BRDR='2016' BG='65535'>",
         "a");
    // The colours are 16-bit 5-6-5 values: 63488 is 0xF800, 31 is 0x001F, 2016 is 0x07E0 and 65535
    // is 0xFFFF. The border lies one pixel outside the field, so the corner of a field at 20,20 is
    // read at 19,19. The first two checks read the focused field, the last two the other one.
    EXPECT_EQ(Px(19, 19), 0xF800);
    EXPECT_EQ(Px(50, 30), 0x001F);
    EXPECT_EQ(Px(19, 59), 0x07E0);
    EXPECT_EQ(Px(90, 70), 0xFFFF);
}

TEST_F(InputTest, SelectedTextAndScriptCaret)
{
    Show("<TEXT NAME='t' X='10' Y='10' W='200' VALUE='abcdef'>", "t");
    Keys({{kHome}, {kRight}, {kRight, kShift}, {kRight, kShift}});
    char buffer[16];
    // The selection covers indices 1 and 2, and the result is the number of codes copied.
    EXPECT_EQ(SelectedText(ctx.get(), Named("t"), buffer, sizeof buffer), 2);
    EXPECT_STREQ(buffer, "bc");
    // Index 7 lies past the six codes of the text, so it is refused with -1 and the caret stays.
    // The next call succeeds and returns the previous index, still 3 from the key presses.
    EXPECT_EQ(SetCaretIndex(ctx.get(), Named("t"), 7), -1);
    EXPECT_EQ(SetCaretIndex(ctx.get(), Named("t"), 5), 3);
    EXPECT_EQ(Caret(Named("t")), 5);
}

}  // namespace

namespace {

// One row of the repaint table: a page, the control that gets the focus, and the keys whose own
// drawing is put to the test.
struct RepaintCase {
    const char* id;
    const char* page;
    const char* focus;
    std::vector<Press> keys;
};

class IncrementalRepaint : public InputTest, public ::testing::WithParamInterface<RepaintCase> {};

// What a key repaints by itself leaves the screen exactly as a full repaint of the page would.
TEST_P(IncrementalRepaint, MatchesAFullRepaint)
{
    const RepaintCase& tc = GetParam();
    Show(tc.page, tc.focus);
    Keys(tc.keys);
    const GraphicsBlock& g = ctx->graphics;
    // PaintPage draws into the same framebuffer, so the pixels left by the keys must be copied
    // first.
    std::vector<uint16_t> after(g.framebuffer, g.framebuffer + g.framebufferWidth * g.framebufferHeight);
    PaintPage(ctx.get());
    // Compares the whole screen, not just the control, so stray drawing outside its bounds is
    // caught too. The message turns the index back into x and y.
    for (int i = 0; i < g.framebufferWidth * g.framebufferHeight; i++)
        ASSERT_EQ(after[i], g.framebuffer[i]) << "pixel " << i % g.framebufferWidth << "," << i / g.framebufferWidth;
}

// The rows pick keys that redraw in different ways: scrolling_field moves the view to the end and
// back, selection and multiline leave a highlight, backspace has to erase old text, and the last
// three change controls that are not text fields.
const RepaintCase kRepaintCases[] = {
    {"typing", "<TEXT NAME='t' X='10' Y='10' W='100' VALUE='ab'>", "t", {{kEnd}, {'c'}, {'d'}}},
    {"scrolling_field", "<TEXT NAME='t' X='10' Y='10' W='40' VALUE='abcdefghijkl'>", "t", {{kEnd}, {'x'}, {kHome}}},
    {"selection", "<TEXT NAME='t' X='10' Y='10' W='100' VALUE='abcdef'>", "t", {{kEnd}, {kHome, kShift}}},
    {"backspace", "<TEXT NAME='t' X='10' Y='10' W='100' VALUE='abcdef'>", "t", {{kEnd}, {kBackspace}, {kBackspace}}},
    {"multiline", "<MULTILINE NAME='m' X='10' Y='10' W='100' H='60' WRAP='1'>", "m",
     {{'a'}, {' '}, {'b'}, {kEnter}, {'c'}, {kLeft, kShift}}},
    {"check", "<CHECK NAME='c' X='10' Y='10' W='80' LABEL='Box'>", "c", {{' '}}},
    {"slider", "<SLIDER NAME='s' X='10' Y='10' W='100' H='20'>", "s", {{kRight}, {kPageUp}}},
    {"spin", "<SPIN NAME='s' X='10' Y='10' W='40' H='20'>", "s", {{kRight}}},
};

INSTANTIATE_TEST_SUITE_P(Cases, IncrementalRepaint, ::testing::ValuesIn(kRepaintCases),
                         [](const auto& info) { return std::string(info.param.id); });

}  // namespace
