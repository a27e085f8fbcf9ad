// Text fields: editing over the 16-bit edit buffer, caret and selection, scrolling and wrapping.
#include "forms/text_field.h"
#include "base/key_codes.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <ctime>

#include "forms/control.h"
#include "forms/paint.h"
#include "graphics/font.h"
#include "graphics/framebuffer.h"
#include "graphics/text.h"
#include "base/app_context.h"
#include "base/format_text.h"
#include "base/text_utils.h"
#include "forms/repaint_marks.h"

namespace {


// The control's font for the duration of an edit, so that widths are measured as painted.
struct FontScope {
    AppContext* ctx;
    int previous;
    // The font in use is remembered before the new one is selected, and the destructor selects it
    // again. The key and pointer routines return from many places, so restoring by scope keeps the
    // caller's font intact on each of those paths.
    FontScope(AppContext* c, int font) : ctx(c), previous(c->graphics.currentFont) { SelectFont(c, font); }
    ~FontScope() { SelectFont(ctx, previous); }
};

// The range test comes before the cast to char, so codes from 128 up, accented letters among them,
// count as parts of words. Code 0 is excluded by hand because strchr also finds the string's own
// terminator.
bool IsDelimiter(uint16_t code)
{
    return code == ' ' || code == '\r' || code == '\n' || code == '\t' ||
           (code < 128 && std::strchr(";,+-<>/*%^=():\\", (char)code) && code != 0);
}

bool IsNumericField(const Control* c) { return (c->Validate & 2) != 0; }

int CodeWidth(AppContext* ctx, const Control* c, uint16_t code)
{
    return GlyphWidthMasked(ctx, code, c->Style, c->subtype == kFieldPassword, IsNumericField(c) ? 1 : 0);
}

// Covers the codes [from, to), and an empty or reversed range gives 0. Widths are those of the
// font selected at the moment, so callers hold a FontScope while measuring.
int SpanWidth(AppContext* ctx, const Control* c, const uint16_t* codes, int from, int to)
{
    int w = 0;
    for (int i = from; i < to; i++) w += CodeWidth(ctx, c, codes[i]);
    return w;
}

uint16_t* Buffer(const Control* c)
{
    EditExt* e = EditBufferOf(c);
    return e ? e->editBuffer : nullptr;
}

// Largest text length the buffer and MaxLength allow.
int Limit(const Control* c)
{
    // One slot of the buffer is kept for the terminator. With a capacity of 100 and a MaxLength of
    // 250 the result is 99; without a buffer it is 0, so nothing can be inserted.
    EditExt* e = EditBufferOf(c);
    int capacity = e ? e->editCapacity - 1 : 0;
    return std::max(0, std::min(c->MaxLength, capacity));
}

void Terminate(Control* c)
{
    // The clamp keeps the terminator inside the buffer even when textLength is out of range, since
    // Limit is at most capacity - 1.
    uint16_t* b = Buffer(c);
    if (b) b[std::clamp(c->textLength, 0, Limit(c))] = 0;
}

// A single-line caret is stored in two parts: scrollColumn is the first visible code and
// caretColumn the distance from it. Code that changes one must adjust the other, or the caret
// jumps in the text.
int CaretIndex(const Control* c) { return c->scrollColumn + c->caretColumn; }
// EndSel is inclusive, unlike the half-open ranges used elsewhere here. StartSel = EndSel = 3
// selects one code, and -1 in both means no selection.
bool HasSelection(const Control* c) { return c->StartSel >= 0 && c->EndSel >= c->StartSel; }
void ClearSelection(Control* c) { c->StartSel = c->EndSel = -1; }

// Removes codes [from, to) and closes the gap.
void RemoveCodes(Control* c, int from, int to)
{
    uint16_t* b = Buffer(c);
    // The start is clamped first and the end then against it, so a range outside the text becomes
    // empty instead of negative. Removing [1, 3) from six codes moves three codes down by two and
    // leaves a length of 4.
    from = std::clamp(from, 0, c->textLength);
    to = std::clamp(to, from, c->textLength);
    std::memmove(b + from, b + to, (size_t)(c->textLength - to) * sizeof(uint16_t));
    c->textLength -= to - from;
    Terminate(c);
}

// This scrolls only to the left, when the index lies before the first visible code. A caret beyond
// the right edge stays there until ScrollToCaret or the caller's own scrolling brings it in.
void SetSingleCaret(Control* c, int index)
{
    index = std::clamp(index, 0, c->textLength);
    if (index < c->scrollColumn) c->scrollColumn = index;
    c->caretColumn = index - c->scrollColumn;
}

void DeleteSingleSelection(Control* c)
{
    // The inclusive EndSel becomes an exclusive end, cut at the text length. The start is kept in
    // a local because ClearSelection wipes StartSel before the caret is placed there.
    int from = c->StartSel, to = std::min(c->EndSel + 1, c->textLength);
    RemoveCodes(c, from, to);
    ClearSelection(c);
    SetSingleCaret(c, from);
    if (c->textLength == 0) c->scrollColumn = c->caretColumn = 0;
}

int CaretOffset(AppContext* ctx, const Control* c)
{
    return SpanWidth(ctx, c, Buffer(c), c->scrollColumn, std::min(CaretIndex(c), c->textLength));
}

// Such a field shows its whole text, so it must not scroll. SingleLineKey keeps kStyleWideText up
// to date after an edit, and once that bit is set the field scrolls like a left-aligned one.
bool RightAlignedFits(const Control* c) { return (c->Style & kTextRightAligned) && !(c->Style & kStyleWideText); }

// Brings the caret back into the field after it moved right.
void ScrollToCaret(AppContext* ctx, Control* c)
{
    if (RightAlignedFits(c)) return;
    // At the end of the text the field scrolls one code at a time, just until the caret is inside
    // the width. In the middle it jumps by 4, so that typing there does not scroll at each key.
    if (CaretIndex(c) >= c->textLength) {
        while (c->caretColumn > 0 && CaretOffset(ctx, c) >= c->W) c->scrollColumn++, c->caretColumn--;
    } else if (CaretOffset(ctx, c) >= c->W) {
        int index = CaretIndex(c);
        c->scrollColumn = std::min(c->scrollColumn + 4, std::max(c->textLength - 1, 0));
        // The scroll position must not pass the caret, or caretColumn would turn negative. With
        // scrollColumn 2, caret index 12 and 20 codes, the field ends at scrollColumn 6 and
        // caretColumn 6.
        c->scrollColumn = std::min(c->scrollColumn, index);
        c->caretColumn = index - c->scrollColumn;
    }
}

// Caret moved left to index: scroll back by 4 codes when it left the visible part.
void MoveCaretLeftTo(Control* c, int index)
{
    // Going back 4 codes further than needed leaves some text visible before the caret. Index 9
    // with scrollColumn 10 gives scrollColumn 5 and caretColumn 4; near the start the scroll stops
    // at 0.
    if (index < c->scrollColumn) c->scrollColumn = std::max(index - 4, 0);
    c->caretColumn = index - c->scrollColumn;
}

// Skips the delimiters before the caret and then the word before them, ending on a word's first
// code. In "ab, cd" index 6 goes to 4, and index 4 goes to 0.
int WordLeft(const uint16_t* b, int index)
{
    while (index > 0 && IsDelimiter(b[index - 1])) index--;
    while (index > 0 && !IsDelimiter(b[index - 1])) index--;
    return index;
}
// The mirror of WordLeft: it leaves the current word and then the delimiters after it, so it also
// stops at the start of a word. In "ab, cd" index 0 goes to 4; the last word leads to length.
int WordRight(const uint16_t* b, int index, int length)
{
    while (index < length && !IsDelimiter(b[index])) index++;
    while (index < length && IsDelimiter(b[index])) index++;
    return index;
}

// Selection between the anchor and the caret (codes [min, max) selected).
void SelectBetween(Control* c, int anchor, int caret)
{
    // The anchor is stored even when nothing ends up selected, so that a drag can return to its
    // starting point and grow again from there. Anchor 7 and caret 3 give StartSel 3 and EndSel 6.
    c->selAnchor = anchor;
    if (anchor == caret) {
        ClearSelection(c);
        return;
    }
    c->StartSel = std::min(anchor, caret);
    c->EndSel = std::max(anchor, caret) - 1;
}

// The fixed end of the selection when the caret moves with Shift.
int SelectionAnchor(const Control* c, int caret)
{
    // The caret stands at one end of the selection, so the anchor is the other end. With codes 3
    // to 6 selected, a caret at 3 gives 7 and a caret at 7 gives 3. It must be asked before the
    // caret moves.
    if (!HasSelection(c)) return caret;
    return caret == c->StartSel ? c->EndSel + 1 : c->StartSel;
}

int InsertSingle(AppContext* ctx, Control* c, int key)
{
    // The selection goes before the index and the length are read, so that typing over selected
    // text also works in a field that is already full.
    if (HasSelection(c)) DeleteSingleSelection(c);
    uint16_t* b = Buffer(c);
    int index = CaretIndex(c);
    // A numeric field takes digits, a minus only at the very start and a single decimal point; the
    // loop drops a point when the text already holds one. Other keys are refused with 0.
    if (IsNumericField(c)) {
        bool digit = key >= '0' && key <= '9';
        bool minus = key == '-' && index == 0;
        bool point = key == '.';
        if (point)
            for (int i = 0; i < c->textLength; i++)
                if (b[i] == '.') point = false;
        if (!digit && !minus && !point) return 0;
    }
    int length = std::max(c->textLength, index) + 1;
    // The limit is tested before any code is moved, so a refused key writes nothing to the buffer.
    // With a limit of 10 the eleventh code is refused.
    if (length > Limit(c)) {
        c->textLength = std::min(c->textLength, Limit(c));
        return 0;
    }
    for (int i = c->textLength; i < index; i++) b[i] = ' ';
    // Moves the tail, from the caret to the end, up by one to open a slot. The terminator is not
    // moved along but written again by Terminate, after textLength has its new value.
    std::memmove(b + index + 1, b + index, (size_t)(length - 1 - index) * sizeof(uint16_t));
    b[index] = (uint16_t)key;
    c->textLength = length;
    Terminate(c);
    c->caretColumn++;
    ScrollToCaret(ctx, c);
    return 1;
}

void Backspace(AppContext* ctx, Control* c)
{
    // SingleLineKey calls this only with the caret after at least one code, so index - 1 is a
    // valid position.
    int index = CaretIndex(c);
    uint16_t* b = Buffer(c);
    RemoveCodes(c, index - 1, index);
    if (c->textLength == 0) {
        c->scrollColumn = c->caretColumn = 0;
        return;
    }
    if (c->scrollColumn == 0) {
        c->caretColumn = std::max(c->caretColumn - 1, 0);
        return;
    }
    // In a scrolled field the caret index has to drop by one, which can come from either part. If
    // there is room for one more code on the left the view scrolls back and the caret stays in
    // place on the screen; otherwise the caret itself moves.
    int first = CodeWidth(ctx, c, b[c->scrollColumn]);
    if (CaretOffset(ctx, c) < c->W - first)
        c->scrollColumn--;
    else
        c->caretColumn--;
    // A caret at the first visible column would become -1. The excess is moved to the scroll
    // position, so scrollColumn 5 and caretColumn 0 turn into 4 and 0.
    if (c->caretColumn < 0) c->scrollColumn += c->caretColumn, c->caretColumn = 0;
}

// First index from which the rest of the text fits in the field's width.
int EndScroll(AppContext* ctx, const Control* c)
{
    const uint16_t* b = Buffer(c);
    // Measures backwards from the end until the next code would exceed the width. Ten codes of 8
    // pixels in a field of 50 leave six visible, so the result is 4; an empty text gives 0.
    int width = 0, from = c->textLength;
    while (from > 0 && width + CodeWidth(ctx, c, b[from - 1]) <= c->W) width += CodeWidth(ctx, c, b[--from]);
    return from;
}

}  // namespace

int HasChangeOrClickHandler(const Control* c)
{
    // The blank is part of the searched word, so a clause counts only when a space follows its
    // name. A control without handler text gives 0.
    return c->Handler && (FindNoCase(c->Handler, "onchange ") || FindNoCase(c->Handler, "onclick "));
}

// The key first becomes an edit or a caret move; the common tail then terminates the text, updates
// the wide-text style and decides who repaints. Fields of the other subtypes are left alone with
// 0.
int SingleLineKey(AppContext* ctx, Control* c, int key)
{
    uint16_t* b = Buffer(c);
    if (!b || (c->subtype != kFieldPlain && c->subtype != kFieldPassword && c->subtype != kFieldReadOnly)) return 0;
    FontScope font(ctx, c->Font);
    bool readOnly = c->subtype == kFieldReadOnly;
    int modifiers = ctx->interaction.modifiers;
    bool shift = (modifiers & 1) != 0, control = (modifiers & 2) != 0;
    // The combined Shift+arrow codes are split into the plain arrow and the shift flag, so the
    // cases below handle one form only.
    if (key == kKeyShiftLeft) key = kKeyLeft, shift = true;
    if (key == kKeyShiftRight) key = kKeyRight, shift = true;
    // The order matters: the scroll position is bounded by the corrected length, and the caret by
    // the corrected scroll position. Afterwards the caret index lies within 0..textLength, which
    // the editing helpers rely on.
    c->textLength = std::clamp(c->textLength, 0, Limit(c));
    c->scrollColumn = std::clamp(c->scrollColumn, 0, c->textLength);
    c->caretColumn = std::clamp(c->caretColumn, 0, c->textLength - c->scrollColumn);
    int index = CaretIndex(c);
    bool placeMark = true;
    if (key >= 32) {
        if (readOnly) return 0;
        // A refused code still asks the caller to repaint, because InsertSingle may already have
        // removed the selection.
        if (!InsertSingle(ctx, c, key)) return 1;
    } else {
        switch (key) {
        case kKeyBackspace:
            if (readOnly) return 0;
            if (HasSelection(c))
                DeleteSingleSelection(c);
            else if (index == 0)
                return 1;
            else
                Backspace(ctx, c);
            break;
        case kKeyDelete:
            if (readOnly) return 0;
            if (HasSelection(c))
                DeleteSingleSelection(c);
            else if (index < c->textLength)
                RemoveCodes(c, index, index + 1);
            break;
        case kKeyHome: {
            // Read before the caret is reset. With Shift the selection runs from 0 to the old
            // selection's end or to the code before the caret: a caret at 5 selects codes 0 to 4
            // with anchor 5. At index 0 the end is -1 and nothing is selected.
            int end = HasSelection(c) ? c->EndSel : index - 1;
            c->scrollColumn = c->caretColumn = 0;
            if (shift && end >= 0) {
                c->StartSel = 0;
                c->EndSel = end;
                c->selAnchor = end + 1;
            } else {
                ClearSelection(c);
            }
            break;
        }
        case kKeyEnd: {
            // With Shift the selection keeps its old start, or begins at the caret: caret 2 in six
            // codes selects 2 to 5. At the end of the text there is nothing to select, so the
            // selection is cleared.
            int start = HasSelection(c) ? c->StartSel : index;
            c->scrollColumn = EndScroll(ctx, c);
            c->caretColumn = c->textLength - c->scrollColumn;
            if (shift && start < c->textLength) {
                c->StartSel = start;
                c->EndSel = c->textLength - 1;
                c->selAnchor = start;
            } else {
                ClearSelection(c);
            }
            break;
        }
        case kKeyLeft: {
            // Without Shift the first arrow key only drops the selection; the caret stays where it
            // is and moves with the next key.
            if (HasSelection(c) && !shift) {
                ClearSelection(c);
                break;
            }
            int anchor = SelectionAnchor(c, index);
            int to = control ? WordLeft(b, index) : std::max(index - 1, 0);
            MoveCaretLeftTo(c, to);
            if (shift) SelectBetween(c, anchor, to);
            break;
        }
        case kKeyRight: {
            if (HasSelection(c) && !shift) {
                ClearSelection(c);
                break;
            }
            if (index >= c->textLength) return 1;
            int anchor = SelectionAnchor(c, index);
            int to = control ? WordRight(b, index, c->textLength) : index + 1;
            // The new column may lie beyond the right edge for a moment; ScrollToCaret then shares
            // the index out again between the scroll position and the column.
            c->caretColumn = to - c->scrollColumn;
            ScrollToCaret(ctx, c);
            if (shift) SelectBetween(c, anchor, to);
            break;
        }
        default:
            placeMark = false;
            break;
        }
    }
    c->textLength = std::min(c->textLength, Limit(c));
    Terminate(c);
    // The whole text is measured again because an edit may cross the field's width in either
    // direction. A text exactly as wide as the field still counts as fitting.
    if (c->Style & kTextRightAligned) {
        if (SpanWidth(ctx, c, b, 0, c->textLength) > c->W)
            c->Style |= kStyleWideText;
        else
            c->Style &= ~kStyleWideText;
    }
    if (placeMark) PlaceFocusMark(ctx, c);
    // With a change or click clause the repaint is left to the caller through the result 1;
    // otherwise the field marks itself here and returns 0.
    if (HasChangeOrClickHandler(c)) return 1;
    MarkControl(ctx, c);
    return 0;
}

// Multi-line fields ------------------------------------------------------------------------------

void MultilineTextArea(AppContext* ctx, const Control* c, int* width, int* height)
{
    const MultilineExt* e = (const MultilineExt*)c->ext;
    int t = ctx->page.scrollBarSize;
    // Small fields are treated as at least 5 by 3 bar sizes. With bars of 16, a field of 60 by 30
    // counts as 80 by 48, and its vertical bar leaves 64 of the width. A wrapping field gives up
    // no height, as it needs no horizontal bar.
    int w = std::max(c->W, 5 * t), h = std::max(c->H, 3 * t);
    if (e && (e->ShowScroll & 1)) w -= t;
    if (e && (e->ShowScroll & 2) && !e->Wrap) h -= t;
    *width = w;
    *height = h;
}

namespace {

MultilineExt* Lines(const Control* c)
{
    // The tag is checked first because ext has this layout only for multi-line fields. Callers use
    // the null result to take the single-line path.
    return ClassOf(c).tagCode == kTagMultiline ? (MultilineExt*)c->ext : nullptr;
}

int VisibleLines(AppContext* ctx, const Control* c)
{
    int w, h;
    MultilineTextArea(ctx, c, &w, &h);
    // Only whole lines count, but at least one, so paging always moves. A height of 100 with a
    // font of 16 gives 6.
    return std::max(h / std::max(ctx->graphics.fontHeight, 1), 1);
}

// End (exclusive) of line i's codes, not counting its line feed.
int LineEnd(const Control* c, const MultilineExt* e, int line)
{
    const uint16_t* b = e->editBuffer;
    // Reading the start of the following line works for the last line too, because WrapLines
    // stores extra entries of textLength + 1 behind it. For "ab\ncd" the starts are 0, 3, 6 and
    // the ends 2 and 5. A wrapped line has no line feed to subtract.
    int end = std::min(e->lineStarts[line + 1], c->textLength);
    if (line + 1 < e->lineCount) {
        if (end > e->lineStarts[line] && b[end - 1] == '\n') end--;
    }
    return std::max(end, e->lineStarts[line]);
}

int LineOf(const MultilineExt* e, int index)
{
    // The last line whose start is not beyond the index wins, so an index exactly at a wrap point
    // belongs to the lower line. This relies on the starts being in ascending order.
    int line = 0;
    while (line + 1 < e->lineCount && e->lineStarts[line + 1] <= index) line++;
    return line;
}

int IndexAtX(AppContext* ctx, const Control* c, const MultilineExt* e, int line, int px)
{
    int i = e->lineStarts[line], end = LineEnd(c, e, line), x = 0;
    while (i < end) {
        int w = CodeWidth(ctx, c, e->editBuffer[i]);
        // The caret goes to the nearer side of a code. With codes 10 wide, px 14 gives the second
        // position and px 15 the third. A point left of the line gives its first index, one to the
        // right its end.
        if (x + w / 2 > px) break;
        x += w;
        i++;
    }
    return i;
}

int XOfIndex(AppContext* ctx, const Control* c, const MultilineExt* e, int index)
{
    int line = LineOf(e, index);
    return SpanWidth(ctx, c, e->editBuffer, e->lineStarts[line], std::min(index, LineEnd(c, e, line)));
}

void DeleteMultiSelection(Control* c, MultilineExt* e)
{
    int from = c->StartSel, to = std::min(c->EndSel + 1, c->textLength);
    uint16_t* b = e->editBuffer;
    std::memmove(b + from, b + to, (size_t)(c->textLength - to) * sizeof(uint16_t));
    c->textLength -= to - from;
    b[c->textLength] = 0;
    // In a multi-line field caretColumn holds the index in the whole text, not a column. The line
    // starts still describe the old text here, so callers run WrapLines afterwards.
    c->caretColumn = from;
    ClearSelection(c);
}

int MultiLimit(const Control* c, const MultilineExt* e)
{
    return std::max(0, std::min(c->MaxLength, e->editCapacity - 1));
}

void FollowCaret(AppContext* ctx, Control* c, MultilineExt* e)
{
    int areaW, areaH;
    MultilineTextArea(ctx, c, &areaW, &areaH);
    int fh = std::max(ctx->graphics.fontHeight, 1);
    if (c->caretColumn < 0) c->caretColumn = 0;
    if (e->pixelOffset < 0) e->pixelOffset = 0;
    // The caret's line is derived from lineStarts, so after an edit WrapLines must have run before
    // this function.
    e->cursorLine = std::clamp(LineOf(e, c->caretColumn), 0, std::max(e->lineCount - 1, 0));
    int visible = VisibleLines(ctx, c);
    if (e->cursorLine < e->topLine) e->topLine = e->cursorLine;
    if (e->topLine + visible >= e->lineCount) e->topLine = std::max(e->lineCount - visible, 0);
    if (e->cursorLine >= e->topLine + visible) e->topLine = e->cursorLine - visible + 1;
    int x = XOfIndex(ctx, c, e, c->caretColumn) - e->pixelOffset;
    int y = (e->cursorLine - e->topLine) * fh;
    if (y + fh > areaH && e->topLine < e->cursorLine) e->topLine++;
    int dw = ctx->graphics.digitWidth;
    // The caret is brought one digit width inside the edge it crossed. For a width of 100, a caret
    // at 120 and digits of 8, the offset grows by 28 and the caret lands at 92.
    if (x >= areaW) e->pixelOffset += x - areaW + dw;
    else if (x < 0) e->pixelOffset -= -x + dw;
    if (e->pixelOffset < 0) e->pixelOffset = 0;
}

}  // namespace

// One pass over the codes records where each line starts, either after a line feed or at a wrap
// point. Everything that maps an index to a line reads these starts, so this must follow each
// change of the text.
void WrapLines(AppContext* ctx, Control* c)
{
    MultilineExt* e = Lines(c);
    if (!e || !e->lineStarts || !e->editBuffer) return;
    FontScope font(ctx, c->Font);
    int areaW, areaH;
    MultilineTextArea(ctx, c, &areaW, &areaH);
    const uint16_t* b = e->editBuffer;
    int maxLines = std::max(e->MaxLines, 1);
    int32_t* starts = e->lineStarts;
    int count = 1, run = 0, widest = 0, lastSpace = -1;
    starts[0] = 0;
    int i = 0;
    while (i < c->textLength && count <= maxLines) {
        uint16_t code = b[i];
        if (code == '\n') {
            // The line feed stays with the line it ends, and the new line begins behind it. A feed
            // at the very end therefore opens an empty last line where the caret can stand.
            starts[count++] = i + 1;
            run = 0;
            lastSpace = -1;
            i++;
            continue;
        }
        int w = CodeWidth(ctx, c, code);
        run += w;
        widest = std::max(widest, run);
        // The line breaks while there is still room for one more code of this width. With codes of
        // 10 in an area of 100 and no space, index 8 starts the next line. Requiring i beyond the
        // line's start gives each line at least one code, so the loop advances even in a very
        // narrow area.
        if (e->Wrap && run + w >= areaW && i > starts[count - 1]) {
            // The break goes back to the last space of this line, which then begins the new line,
            // or falls on the current code when the line has no space.
            int next = lastSpace > starts[count - 1] ? lastSpace : i;
            starts[count++] = next;
            run = 0;
            lastSpace = -1;
            i = next + 1;
            continue;
        }
        if (code == ' ') lastSpace = i;
        i++;
    }
    count = std::min(count, maxLines);
    // Three closing entries follow the last line, so lineStarts needs room for MaxLines + 3. Their
    // value lies one beyond the text, so an index equal to textLength still belongs to the last
    // line. Text beyond the line limit also stays in that line.
    for (int k = 0; k < 3; k++) starts[count + k] = c->textLength + 1;
    e->lineCount = count;
    e->widestLine = widest;
    e->topLine = std::clamp(e->topLine, 0, count - 1);
    if (e->pixelOffset < 0 || c->textLength == 0) e->pixelOffset = 0;
}

// Keys that edit change the buffer and wrap it again; keys that move only compute moveTo. The
// common tail then sets the selection, scrolls to the caret and places the caret rectangle.
int MultiLineKey(AppContext* ctx, Control* c, int key)
{
    MultilineExt* e = Lines(c);
    if (!e || !e->editBuffer || !e->lineStarts) return 0;
    FontScope font(ctx, c->Font);
    uint16_t* b = e->editBuffer;
    int modifiers = ctx->interaction.modifiers;
    bool shift = (modifiers & 1) != 0, control = (modifiers & 2) != 0;
    switch (key) {
    case kKeyShiftUp: key = kKeyUp, shift = true; break;
    case kKeyShiftDown: key = kKeyDown, shift = true; break;
    case kKeyShiftLeft: key = kKeyLeft, shift = true; break;
    case kKeyShiftRight: key = kKeyRight, shift = true; break;
    default: break;
    }
    c->textLength = std::clamp(c->textLength, 0, MultiLimit(c, e));
    c->caretColumn = std::clamp(c->caretColumn, 0, c->textLength);
    int caret = c->caretColumn;
    // Anchor and line are taken from the old caret, before an edit or a move changes it.
    int anchor = SelectionAnchor(c, caret);
    int line = LineOf(e, caret);
    int visible = VisibleLines(ctx, c);
    int moveTo = -1;
    if (key >= 32 || key == kKeyEnter) {
        if (HasSelection(c)) DeleteMultiSelection(c, e);
        caret = c->caretColumn;
        bool refused = c->textLength >= MultiLimit(c, e);
        if (key == kKeyEnter && LineOf(e, caret) >= e->MaxLines - 1) refused = true;
        if (!refused) {
            std::memmove(b + caret + 1, b + caret, (size_t)(c->textLength - caret) * sizeof(uint16_t));
            // Enter is stored as a plain line feed, the only line break that WrapLines recognises.
            b[caret] = (uint16_t)(key == kKeyEnter ? '\n' : key);
            c->textLength++;
            b[c->textLength] = 0;
            c->caretColumn = caret + 1;
        }
        WrapLines(ctx, c);
        if (refused) return 0;
    } else {
        switch (key) {
        case kKeyBackspace:
        case kKeyDelete:
            if (HasSelection(c)) {
                DeleteMultiSelection(c, e);
            } else {
                // Both keys remove one code, the one before the caret or the one at it. Backspace
                // at the start gives -1 and Delete at the end gives textLength; the range test
                // lets both pass without a change.
                int at = key == kKeyBackspace ? caret - 1 : caret;
                if (at >= 0 && at < c->textLength) {
                    std::memmove(b + at, b + at + 1, (size_t)(c->textLength - at - 1) * sizeof(uint16_t));
                    c->textLength--;
                    b[c->textLength] = 0;
                    c->caretColumn = at;
                }
            }
            WrapLines(ctx, c);
            break;
        case kKeyPageUp:
        case kKeyPageDown: {
            int delta = key == kKeyPageUp ? -visible : visible;
            int target = std::clamp(line + delta, 0, e->lineCount - 1);
            int x = XOfIndex(ctx, c, e, caret);
            // The view moves by the same page as the caret, which keeps the caret's height in the
            // window. FollowCaret later corrects a topLine beyond the end.
            e->topLine = std::max(e->topLine + delta, 0);
            moveTo = IndexAtX(ctx, c, e, target, x);
            break;
        }
        case kKeyHome: moveTo = control ? 0 : e->lineStarts[line]; break;
        case kKeyEnd: moveTo = control ? c->textLength : LineEnd(c, e, line); break;
        case kKeyLeft: moveTo = control ? WordLeft(b, caret) : std::max(caret - 1, 0); break;
        case kKeyRight:
            moveTo = control ? WordRight(b, caret, c->textLength) : std::min(caret + 1, c->textLength);
            break;
        case kKeyUp:
        case kKeyDown: {
            int target = std::clamp(line + (key == kKeyUp ? -1 : 1), 0, e->lineCount - 1);
            // Moving up or down keeps the pixel position and not the column number, since the
            // codes differ in width. On the first or last line the caret stays where it is.
            moveTo = target == line ? caret : IndexAtX(ctx, c, e, target, XOfIndex(ctx, c, e, caret));
            break;
        }
        default: break;
        }
    }
    // A moveTo of -1 means that the key moved nothing, and the selection is left as it is.
    if (moveTo >= 0) {
        c->caretColumn = moveTo;
        if (shift)
            SelectBetween(c, anchor, moveTo);
        else
            ClearSelection(c);
    }
    FollowCaret(ctx, c, e);
    PlaceFocusMark(ctx, c);
    MarkControl(ctx, c);
    // The caret stands at its column, not at the line's start.
    int sx, sy;
    ControlScreenPosition(ctx, c, &sx, &sy);
    int fh = ctx->graphics.fontHeight;
    SetCaretRect(ctx, sx + XOfIndex(ctx, c, e, c->caretColumn) - e->pixelOffset, sy + (e->cursorLine - e->topLine) * fh,
                 2, fh);
    return 0;
}

// Pointer ---------------------------------------------------------------------------------------

namespace {

int SingleIndexAtX(AppContext* ctx, Control* c, int px)
{
    const uint16_t* b = Buffer(c);
    int sx, sy;
    ControlScreenPosition(ctx, c, &sx, &sy);
    // Counting starts at the first visible code, so a point left of the field gives scrollColumn.
    // The midpoint rule is that of IndexAtX.
    int offset = px - sx, x = 0, i = c->scrollColumn;
    while (i < c->textLength) {
        int w = CodeWidth(ctx, c, b[i]);
        if (x + w / 2 > offset) break;
        x += w;
        i++;
    }
    return i;
}

int MultiIndexAt(AppContext* ctx, Control* c, MultilineExt* e, int px, int py)
{
    int sx, sy;
    ControlScreenPosition(ctx, c, &sx, &sy);
    int fh = std::max(ctx->graphics.fontHeight, 1);
    // With topLine 3, a font height of 16 and a point 40 pixels below the field's top, the line is
    // 5. Points above or below the text are clamped to an existing line.
    int line = std::clamp(e->topLine + (py - sy) / fh, 0, std::max(e->lineCount - 1, 0));
    return IndexAtX(ctx, c, e, line, px - sx + e->pixelOffset);
}

}  // namespace

void PlaceCaretFromPointer(AppContext* ctx, Control* c, int x, int y)
{
    FontScope font(ctx, c->Font);
    bool shift = (ctx->interaction.modifiers & 1) != 0;
    if (MultilineExt* e = Lines(c)) {
        if (!e->lineStarts) return;
        int caret = c->caretColumn;
        int index = MultiIndexAt(ctx, c, e, x, y);
        if (shift)
            SelectBetween(c, SelectionAnchor(c, caret), index);
        else
            ClearSelection(c), c->selAnchor = index;
        // The caret is replaced only after SelectionAnchor has seen the old one. Without Shift the
        // pressed index has become selAnchor, the point from which DragSelection extends.
        c->caretColumn = index;
        FollowCaret(ctx, c, e);
        return;
    }
    if (!Buffer(c)) return;
    int caret = CaretIndex(c);
    int index = SingleIndexAtX(ctx, c, x);
    if (shift)
        SelectBetween(c, SelectionAnchor(c, caret), index);
    else
        ClearSelection(c), c->selAnchor = index;
    SetSingleCaret(c, index);
}

int DragSelection(AppContext* ctx, Control* c, int x, int y)
{
    FontScope font(ctx, c->Font);
    if (MultilineExt* e = Lines(c)) {
        if (!e->lineStarts) return 0;
        int index = MultiIndexAt(ctx, c, e, x, y);
        SelectBetween(c, c->selAnchor < 0 ? c->caretColumn : c->selAnchor, index);
        c->caretColumn = index;
        FollowCaret(ctx, c, e);
        MarkControl(ctx, c);
        return 0;
    }
    if (!Buffer(c)) return 0;
    int anchor = c->selAnchor < 0 ? CaretIndex(c) : c->selAnchor;
    int sx, sy;
    ControlScreenPosition(ctx, c, &sx, &sy);
    int index = SingleIndexAtX(ctx, c, x);
    SetSingleCaret(c, index);
    // While the pointer is right of the field each call scrolls on by up to 10 codes, so a drag
    // can reach text that is not yet visible. The loop ends earlier once the caret is at the end
    // of the text.
    for (int step = 0; step < 10 && x > sx + c->W && CaretIndex(c) < c->textLength; step++) {
        c->scrollColumn++;
        index = SingleIndexAtX(ctx, c, x);
        SetSingleCaret(c, index);
    }
    SelectBetween(c, anchor, index);
    MarkControl(ctx, c);
    return 0;
}

void SelectAllText(AppContext* ctx, Control* c)
{
    if (!IsTextFamily(c)) return;
    int length = c->textLength;
    // Without an edit buffer the text exists only in Value, so its length in bytes decides the
    // range.
    if (!HasEditBuffer(c)) length = c->Value ? (int)std::strlen(c->Value) : 0;
    if (length <= 0) {
        ClearSelection(c);
    } else {
        c->StartSel = 0;
        c->EndSel = length - 1;
        c->selAnchor = 0;
    }
    if (MultilineExt* e = Lines(c)) {
        c->caretColumn = c->textLength;
        FollowCaret(ctx, c, e);
    } else if (Buffer(c)) {
        FontScope font(ctx, c->Font);
        c->scrollColumn = EndScroll(ctx, c);
        c->caretColumn = c->textLength - c->scrollColumn;
    }
    MarkControl(ctx, c);
}

int SetCaretIndex(AppContext* ctx, Control* c, int index)
{
    if (!IsTextFamily(c) || c->subtype != kFieldPlain || !Buffer(c)) return -1;
    if (index < 0 || index > c->textLength) return -1;
    FontScope font(ctx, c->Font);
    int old = CaretIndex(c);
    // A text that fits is shown from its start. Otherwise a caret to the right of the scroll
    // position gets up to 4 codes of context before it: index 12 with scrollColumn 3 gives
    // scrollColumn 8 and caretColumn 4. Nothing is marked for painting here.
    if (SpanWidth(ctx, c, Buffer(c), 0, c->textLength) <= c->W)
        c->scrollColumn = 0;
    else if (index > c->scrollColumn)
        c->scrollColumn = std::max(index - 4, 0);
    else
        c->scrollColumn = index;
    c->caretColumn = index - c->scrollColumn;
    return old;
}

int SelectedText(AppContext* ctx, Control* c, char* buffer, int size)
{
    if (size <= 0) return 0;
    buffer[0] = 0;
    if (!Buffer(c) || c->subtype == kFieldPassword || !HasSelection(c)) return 0;
    const uint16_t* b = Buffer(c);
    int n = 0;
    // The selection may reach beyond the text or the caller's buffer, and the copy stops at
    // whichever ends first. A size of 5 takes at most four codes plus the terminator.
    for (int i = c->StartSel; i <= c->EndSel && i < c->textLength && n < size - 1; i++) buffer[n++] = (char)b[i];
    buffer[n] = 0;
    return n;
}

int MultilineLineEnd(const Control* c, int line)
{
    // For another kind of control the result is 0. The line must exist, as its start and the one
    // after it are read without a check.
    const MultilineExt* e = Lines(c);
    return e ? LineEnd(c, e, line) : 0;
}

void CodesToText(const uint16_t* codes, int from, int to, char* text, int capacity)
{
    uint16_t part[kDefaultMaxLength + 12];
    int n = 0;
    // The codes go through a local array because the conversion is given no length and needs a
    // terminated text. Ranges longer than kDefaultMaxLength + 11 codes are cut there.
    for (int i = from; i < to && n < (int)std::size(part) - 1; i++) part[n++] = codes[i];
    part[n] = 0;
    Utf16ToUtf8(text, part, capacity);
}

void ClearTextFields(AppContext* ctx)
{
    for (Control* c = ctx->page.firstControl; c; c = c->next) {
        int tag = ClassOf(c).tagCode;
        if (tag != kTagText && tag != kTagPassword && tag != kTagDate && tag != kTagMultiline) continue;
        StoreValue(ctx, c, "", 0);
        c->textLength = c->scrollColumn = c->caretColumn = 0;
        c->StartSel = c->EndSel = -1;
        // Wrapping comes after textLength is 0, so that the field falls back to one empty line
        // with topLine and pixelOffset at 0. With the old starts the caret's line would be looked
        // up in text that is gone.
        if (tag == kTagMultiline) WrapLines(ctx, c);
    }
}
