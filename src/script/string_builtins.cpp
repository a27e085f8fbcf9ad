// String builtins: lengths and characters, cutting and trimming, case, searching, replacing,
// splitting, number texts and format$. Results of string builtins go into the call's result
// buffer, which grows where a result is longer than the 1024 characters it starts with.
#include "script/string_builtins.h"

#include <cstdlib>
#include <cstring>

#include "base/app_context.h"
#include "base/format_text.h"
#include "base/text_utils.h"
#include "script/builtins.h"
#include "script/keyword_table.h"
#include "script/expression.h"
#include "script/script_errors.h"
#include "script/variables.h"
#include "storage/date_time.h"

// Text operations ----------------------------------------------------------------------------

int32_t FindText(std::string_view s, std::string_view what, int32_t start, int last)
{
    // A negative start searches from the beginning. A start equal to the length is allowed, but
    // there only an empty search text matches.
    if (start < 0) start = 0;
    if ((size_t)start > s.size()) return -1;
    size_t at = s.find(what, (size_t)start);
    if (at == std::string_view::npos) return -1;
    // Just the value 1 asks for the last match. For "aa" in "aaa" the first match is at 0, the
    // next search from 1 finds 1, and the one from 2 finds nothing, so the result is 1.
    if (last == 1) {
        // Search again from one byte after each match; the last match wins.
        for (size_t next = at + 1; next <= s.size(); next = at + 1) {
            size_t again = s.find(what, next);
            if (again == std::string_view::npos) break;
            at = again;
        }
    }
    return (int32_t)at;
}

int32_t CountOverlapping(std::string_view s, std::string_view find, int32_t limit)
{
    // An empty search text would match at every position, so it counts as no match.
    if (find.empty()) return 0;
    int32_t count = 0;
    // Moving on by one byte counts overlapping matches: "aa" occurs 3 times in "aaaa". The count
    // stops at limit.
    for (size_t at = s.find(find); at != std::string_view::npos && count < limit; at = s.find(find, at + 1))
        count++;
    return count;
}

int64_t CountReplacements(std::string_view s, std::string_view find)
{
    if (find.empty()) return 0;
    int64_t count = 0;
    // Moving on by the whole match counts what WriteReplaced will replace: 2 for "aa" in "aaaa".
    // Callers size buffers from this number, so both loops must step alike.
    for (size_t at = s.find(find); at != std::string_view::npos; at = s.find(find, at + find.size())) count++;
    return count;
}

// out needs room for the finished text and a terminator. When with is longer than find, out must
// be a separate buffer. find must not be empty, and neither find nor with may lie inside out,
// since they are read again while out is being written.
size_t WriteReplaced(std::string_view s, std::string_view find, std::string_view with, char* out)
{
    // Writing never overtakes reading when with is not longer than find, so out may be s.data().
    char* w = out;
    size_t from = 0;
    for (size_t at = s.find(find); at != std::string_view::npos; at = s.find(find, from)) {
        // memmove, because source and destination can overlap when the replacement is done in
        // place.
        memmove(w, s.data() + from, at - from);
        w += at - from;
        memcpy(w, with.data(), with.size());
        w += with.size();
        from = at + find.size();
    }
    // Copies the tail after the last match, or the whole text when there was none.
    memmove(w, s.data() + from, s.size() - from);
    w += s.size() - from;
    *w = 0;
    // The returned length does not include the terminator.
    return (size_t)(w - out);
}

int ReplaceAll(std::string_view s, std::string_view find, std::string_view with, std::string* out)
{
    int64_t count = CountReplacements(s, find);
    // With nothing to replace, out is left untouched and the caller goes on using s.
    if (count == 0) return 0;
    // One byte more than the result, for the terminator WriteReplaced adds; the second resize
    // drops it. Replacing "-" by "--" in "a-b-c" gives 5 + 2 * 1 + 1 = 8 bytes, then 7. s must not
    // view out, because resizing can move its storage.
    out->resize((size_t)((int64_t)s.size() + count * ((int64_t)with.size() - (int64_t)find.size())) + 1);
    out->resize(WriteReplaced(s, find, with, out->data()));
    return 1;
}

int32_t TextToInteger(const char* text)
{
    // The prefix test stops at a terminator, so a lone "&" falls to the decimal path and gives 0.
    if (text[0] == '&' && (text[1] == 'H' || text[1] == 'h')) return (int32_t)ParseHex(text + 2);
    if (text[0] == '&' && (text[1] == 'B' || text[1] == 'b')) return (int32_t)ParseBinary(text + 2);
    // strtoll stops at the first character that is not part of the number, so "12abc" gives 12 and
    // text without digits gives 0.
    long long value = strtoll(text, nullptr, 10);
    // Values outside 32 bits are clamped instead of wrapped: "3000000000" gives 2147483647.
    if (value > INT32_MAX) return INT32_MAX;
    if (value < INT32_MIN) return INT32_MIN;
    return (int32_t)value;
}

void MidRange(int32_t length, int32_t start, int32_t count, int32_t* from, int32_t* kept)
{
    // start counts from 0. A start past the end falls back to the beginning, while one equal to
    // the length gives an empty range. With length 5, start 3 and count 9 keep 2 characters from
    // 3; start 7 takes them from 0.
    if (start < 0 || start > length) start = 0;
    if (count < 0) count = 0;
    // Comparing with the remaining length avoids adding start and count, which could overflow. It
    // relies on start having been corrected first.
    if (count > length - start) count = length - start;
    *from = start;
    *kept = count;
}

static const char* const kMonthLong[12] = {"January", "February", "March",     "April",   "May",      "June",
                                           "July",    "August",   "September", "October", "November", "December"};
static const char* const kMonthShort[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
static const char* const kDayLong[7] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
static const char* const kDayShort[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};

const char* MonthName(int month, int longForm)
{
    // Months count from 1, while WeekdayName below counts days from 0 for Sunday; both give an
    // empty text outside their range.
    if (month < 1 || month > 12) return "";
    return longForm ? kMonthLong[month - 1] : kMonthShort[month - 1];
}

const char* WeekdayName(int day, int longForm)
{
    if (day < 0 || day > 6) return "";
    return longForm ? kDayLong[day] : kDayShort[day];
}

// format$: the first 25 characters of fmt, in lower case, choose the output:
//   "time"             n as hh:mm:ss
//   "date" + digit     n (yyyymmdd) in one of eight date patterns; empty for a month outside 1..12
//   'x' first/second   n as hexadecimal
//   otherwise          a number pattern ("10.2" is "%10.2f") applied to n
void FormatValueText(const char* fmt, double n, char* out, int capacity)
{
    char key[26];
    int length = 0;
    // Lower case serves the choice of output; where fmt itself is used further down, it keeps its
    // original case.
    for (; length < 25 && fmt[length]; length++) {
        char c = fmt[length];
        key[length] = c >= 'A' && c <= 'Z' ? (char)(c - 'A' + 'a') : c;
    }
    key[length] = 0;
    if (strncmp(key, "time", 4) == 0) {
        // The number is read as hhmmss digits, not as seconds: 93005 gives "09:30:05".
        int32_t t = TruncateToInt(n);
        FormatText(out, (size_t)capacity, "%02d:%02d:%02d", t / 10000, t / 100 % 100, t % 100);
        return;
    }
    // "date" without a digit after it does not match here and goes on to the tests below.
    if (strncmp(key, "date", 4) == 0 && key[4] >= '0' && key[4] <= '9') {
        int32_t date = TruncateToInt(n);
        // 20240315 splits into day 15, month 3 and year 2024.
        int day = date % 100, month = date / 100 % 100, year = date / 10000;
        if (month < 1 || month > 12) {
            out[0] = 0;
            return;
        }
        // Computed for each pattern but used by 4 and 5, with the long name for 5.
        const char* wd = WeekdayName(Weekday(date), key[4] == '5');
        switch (key[4]) {
        case '0': FormatText(out, (size_t)capacity, "%02d/%02d/%04d", month, day, year); return;
        case '1': FormatText(out, (size_t)capacity, "%02d/%02d/%04d", day, month, year); return;
        case '2': FormatText(out, (size_t)capacity, "%s %02d, %04d", MonthName(month, 0), day, year); return;
        case '3': FormatText(out, (size_t)capacity, "%s %02d, %04d", MonthName(month, 1), day, year); return;
        case '4':
            FormatText(out, (size_t)capacity, "%s, %s %02d, %04d", wd, MonthName(month, 0), day, year);
            return;
        case '5':
            FormatText(out, (size_t)capacity, "%s, %s %02d, %04d", wd, MonthName(month, 1), day, year);
            return;
        case '6': FormatText(out, (size_t)capacity, "%02d %s %04d", day, MonthName(month, 0), year); return;
        case '7': FormatText(out, (size_t)capacity, "%02d %s %04d", day, MonthName(month, 1), year); return;
        // "date8" and "date9" have no pattern, so the format text itself becomes the output.
        default: CopyText(out, capacity, fmt); return;
        }
    }
    if (key[0] == 'x' || (key[0] && key[1] == 'x')) {
        // The value is cut to an integer first and written without prefix or padding: 255.7 gives
        // "ff".
        FormatText(out, (size_t)capacity, "%x", TruncateToInt(n));
        return;
    }
    char pattern[40];
    CopyText(pattern, sizeof pattern, key[0] ? fmt : "");
    // Cuts the pattern to the characters examined above, at most 25, so the rest of a longer
    // format has no effect.
    pattern[length < (int)sizeof pattern - 1 ? length : (int)sizeof pattern - 1] = 0;
    NumberFormatToPrintf(pattern, sizeof pattern);
    FormatText(out, (size_t)capacity, pattern, n);
}

// Builtins ------------------------------------------------------------------------------------

// A string record for an "s" argument.
static ScriptValue StringArgument()
{
    ScriptValue v;
    v.type = ValueString;
    return v;
}

// len, asc and atol: a number from one text.
static int32_t BuiltinTextNumber(AppContext* ctx, const ScriptBuiltinRow& row)
{
    ScriptValue s = StringArgument();
    if (GetLBasicParams(ctx, row.signature, &s) < 0) return 0;
    // asc goes through signed char, so bytes above 127 come out negative: 0xE9 gives -23. An empty
    // text gives 0, its terminator.
    int32_t value = row.id == KwLen   ? (int32_t)strlen(s.text)
                    : row.id == KwAsc ? (int32_t)(signed char)s.text[0]
                                      : TextToInteger(s.text);
    // Released after the value is computed, because s.text is read until then.
    FreeTemporary(&s);
    return value;
}

static double BuiltinAtof(AppContext* ctx, const ScriptBuiltinRow& row)
{
    ScriptValue s = StringArgument();
    if (GetLBasicParams(ctx, row.signature, &s) < 0) return 0;
    // Text that does not start with a number gives 0.
    double value = atof(s.text);
    FreeTemporary(&s);
    return value;
}

static int32_t BuiltinFind(AppContext* ctx, const ScriptBuiltinRow& row)
{
    ScriptValue s = StringArgument(), what = StringArgument();
    int32_t start = 0, last = 0;
    // A failed argument list returns -1, the same as no match. With start and last at 0, FindText
    // returns the first match from the beginning.
    if (GetLBasicParams(ctx, row.signature, &s, &what, &start, &last) < 0) return -1;
    int32_t at = FindText(s.text, what.text, start, last);
    FreeTemporary(&s);
    FreeTemporary(&what);
    return at;
}

static int32_t BuiltinReplace(AppContext* ctx, const ScriptBuiltinRow& row)
{
    ScriptValue* var = nullptr;
    ScriptValue find = StringArgument(), with = StringArgument();
    if (GetLBasicParams(ctx, row.signature, &var, &find, &with) < 0) return 0;
    // A variable without a text buffer is treated as empty, so nothing is found and the null
    // pointer is not written to.
    std::string_view text = var->text ? std::string_view(var->text) : std::string_view();
    std::string_view what = find.text, by = with.text;
    // This overlapping count, capped at 1000000, is the builtin's result, while the sizes use the
    // number of real replacements. Replacing "aa" in "aaaa" returns 3 although two replacements
    // are made.
    int32_t count = CountOverlapping(text, what, 1000000);
    int64_t replacements = count > 0 ? CountReplacements(text, what) : 0;
    int64_t length = (int64_t)text.size() + replacements * ((int64_t)by.size() - (int64_t)what.size());
    if (replacements == 0) {
    } else if (by.size() <= what.size()) {
        // The result is no longer than the text, so it is rewritten in the variable's own buffer
        // and its capacity stays valid.
        WriteReplaced(text, what, by, var->text);
    } else if (length + 1 > kScriptMaxBlock) {
        // Code 69 is kErrNoMemoryForDim. The variable keeps its old text.
        RaiseScriptError(ctx, 69);
    } else {
        // A new buffer, never smaller than the old one.
        int64_t capacity = length + 1 > var->capacity ? length + 1 : var->capacity;
        char* buffer = (char*)malloc((size_t)capacity);
        if (!buffer) {
            RaiseScriptError(ctx, 69);
        } else {
            // text still views the old buffer, so that buffer can be freed only after this call.
            WriteReplaced(text, what, by, buffer);
            // A shared buffer does not belong to this variable and must not be freed. The new one
            // does, so the storage changes to owned and later code will release it.
            if (var->storage != StorageShared) free(var->text);
            if (var->storage == StorageShared) var->storage = StorageOwned;
            var->text = buffer;
            var->capacity = (int32_t)capacity;
        }
    }
    FreeTemporary(&find);
    FreeTemporary(&with);
    return ctx->script.scriptError ? 0 : count;
}

// split: the pieces become the elements of a new one-dimensional string array. Each element holds
// 1024 characters, a longer piece an element as long as itself. When the elements would take more
// than 32 MB that way, each element is only as long as its piece, so that a large text split into
// many small pieces costs memory in proportion to the text (assignments still grow an element).
static int32_t BuiltinSplit(AppContext* ctx, const ScriptBuiltinRow& row)
{
    ScriptValue* arr = nullptr;
    ScriptValue s = StringArgument(), delim = StringArgument();
    if (GetLBasicParams(ctx, row.signature, &arr, &s, &delim) < 0) return 0;
    // Just the first character of the delimiter text cuts. An empty delimiter leaves the whole
    // text as one piece.
    char cut = delim.text[0];
    const char* text = s.text;
    size_t length = strlen(text);
    // There is one piece more than there are delimiters: "a,b,,c" gives 4, the third of them
    // empty. Empty text gives one empty piece.
    int64_t count = 1;
    if (cut)
        for (const char* p = (const char*)memchr(text, cut, length); p;
             p = (const char*)memchr(p + 1, cut, length - (size_t)(p + 1 - text)))
            count++;
    int32_t result = 0;
    // Tested before the array is touched, so this error leaves its old contents in place.
    if (count * (int64_t)sizeof(char*) > kScriptMaxBlock) {
        RaiseScriptError(ctx, 69);
    } else {
        // Read before FreeValue and put back after it, so a persistent array stays persistent.
        int32_t storage = arr->storage == StoragePersistent ? StoragePersistent : StorageOwned;
        FreeValue(arr);
        arr->storage = storage;
        ScriptArray* a = AttachArray(arr);
        arr->type = ValueStringArray;
        bool ok = a != nullptr;
        if (ok) {
            // Zeroed tables matter for cleanup: if an element cannot be allocated, the ones not
            // yet built are null when FreeValue runs.
            a->strings = (char**)calloc((size_t)count, sizeof(char*));
            a->capacities = (int32_t*)calloc((size_t)count, sizeof(int32_t));
            a->count = (int32_t)count;
            a->dims[0] = (int32_t)count;
            ok = a->strings && a->capacities;
        }
        const bool roomy = count * (kStringDefaultLength + 1) <= kScriptMaxBlock;
        const char* piece = text;
        for (int64_t k = 0; ok && k < count; k++) {
            const char* end = cut ? (const char*)memchr(piece, cut, length - (size_t)(piece - text)) : nullptr;
            // The last piece has no delimiter after it and ends with the text.
            if (!end) end = text + length;
            int64_t pieceLength = end - piece;
            int64_t capacity = pieceLength + 1;
            if (roomy && capacity < kStringDefaultLength + 1) capacity = kStringDefaultLength + 1;
            char* element = (char*)malloc((size_t)capacity);
            if (!element) {
                ok = false;
                break;
            }
            memcpy(element, piece, (size_t)pieceLength);
            element[pieceLength] = 0;
            a->strings[k] = element;
            a->capacities[k] = (int32_t)capacity;
            // After the last piece this points beyond the terminator, but the count ends the loop
            // before it is read.
            piece = end + 1;
        }
        if (ok) {
            result = (int32_t)count;
        } else {
            // Leave an empty one-element array rather than a half-built one.
            FreeValue(arr);
            int32_t one = 1;
            arr->storage = storage;
            // The storage kind is restored before the array is declared again, as in the normal
            // path.
            DeclareValue(ctx, arr, ValueStringArray, &one, 1, kStringDefaultLength + 1);
            RaiseScriptError(ctx, 69);
        }
    }
    FreeTemporary(&s);
    FreeTemporary(&delim);
    return result;
}

// strexpand(var$[, n]): a string variable's capacity (n = 0), or sets it to hold n characters;
// for a string array enlarges every element below n characters.
static int32_t BuiltinStrExpand(AppContext* ctx, const ScriptBuiltinRow& row)
{
    ScriptValue* v = nullptr;
    int32_t n = 0;
    if (GetLBasicParams(ctx, row.signature, &v, &n) < 0) return 0;
    // The check is needed because the code below uses either text or the element table, depending
    // on the type.
    if (v->type != ValueString && v->type != ValueStringArray) {
        RaiseScriptError(ctx, 15);
        return 0;
    }
    if (n < 0) return 0;
    if ((int64_t)n + 1 > kScriptMaxBlock) {
        RaiseScriptError(ctx, 69);
        return 0;
    }
    if (v->type == ValueString) {
        // The capacity counts the terminator: asking for 100 characters stores and returns 101.
        if (n == 0) return v->capacity;
        char* buffer = (char*)malloc((size_t)n + 1);
        if (!buffer) {
            RaiseScriptError(ctx, 69);
            return 0;
        }
        // A smaller n shortens the text to n characters; strnlen also limits how far the old
        // buffer is read.
        size_t keep = v->text ? strnlen(v->text, (size_t)n) : 0;
        if (keep) memcpy(buffer, v->text, keep);
        buffer[keep] = 0;
        // As in BuiltinReplace, a shared buffer is left alone and the variable becomes the owner
        // of its new one.
        if (v->storage != StorageShared) free(v->text);
        if (v->storage == StorageShared) v->storage = StorageOwned;
        v->text = buffer;
        v->capacity = n + 1;
        return n + 1;
    }
    if (n == 0) return 0;
    for (int32_t k = 0; k < ArrayCount(v); k++) {
        ScriptArray* a = v->array;
        // Array elements are enlarged but not cut, unlike a single string.
        if (a->capacities[k] >= n + 1) continue;
        char* buffer = (char*)realloc(a->strings[k], (size_t)n + 1);
        // A failed realloc leaves this element as it was; elements before it keep their new size.
        if (!buffer) {
            RaiseScriptError(ctx, 69);
            return 0;
        }
        a->strings[k] = buffer;
        a->capacities[k] = n + 1;
    }
    return n + 1;
}

// String results ----------------------------------------------------------------------------

static void BuiltinChr(AppContext* ctx, const ScriptBuiltinRow& row, ScriptValue* result)
{
    int32_t n = 0;
    if (GetLBasicParams(ctx, row.signature, &n) < 0) return;
    // The low byte is used, so 321 gives "A" (65). 0 gives an empty text.
    result->text[0] = (char)(n & 0xFF);
    result->text[1] = 0;
}

static void BuiltinSpace(AppContext* ctx, const ScriptBuiltinRow& row, ScriptValue* result)
{
    int32_t n = 0;
    if (GetLBasicParams(ctx, row.signature, &n) < 0) return;
    // A negative count, or one that leaves no room for the terminator, yields a single space
    // instead of an error.
    if (n < 0 || n >= result->capacity) n = 1;
    memset(result->text, ' ', (size_t)n);
    result->text[n] = 0;
}

static void BuiltinLeftRight(AppContext* ctx, const ScriptBuiltinRow& row, ScriptValue* result)
{
    int32_t n = 0;
    if (GetLBasicParams(ctx, row.signature, &n) < 0) return;
    // The text argument has no variable of its own here: the signature's "l" stands for it, and it
    // is found in the result buffer. The other handlers with an "l" work on it in place the same
    // way.
    int32_t length = (int32_t)strlen(result->text);
    // A count of 0 or less returns the whole text, as does one that reaches its length.
    if (n <= 0 || n >= length) return;
    // For "hello" and 2, "lo" is moved to the front and the next line cuts there. The ranges can
    // overlap, hence memmove.
    if (row.id == KwRight) memmove(result->text, result->text + length - n, (size_t)n);
    result->text[n] = 0;
}

static void BuiltinMid(AppContext* ctx, const ScriptBuiltinRow& row, ScriptValue* result)
{
    int32_t start = 0, count = 0;
    if (GetLBasicParams(ctx, row.signature, &start, &count) < 0) return;
    int32_t from = 0, kept = 0;
    // MidRange brings start and count inside the text, so the move below needs no further checks:
    // "hello" with 1 and 3 gives "ell".
    MidRange((int32_t)strlen(result->text), start, count, &from, &kept);
    memmove(result->text, result->text + from, (size_t)kept);
    result->text[kept] = 0;
}

static void BuiltinTrim(AppContext* ctx, const ScriptBuiltinRow& row, ScriptValue* result)
{
    // The signature holds the text alone, so no variables are passed. Trimming cannot lengthen it,
    // and the buffer needs no size check.
    if (GetLBasicParams(ctx, row.signature) < 0) return;
    if (row.id == KwLTrim)
        TrimLeft(result->text);
    else if (row.id == KwRTrim)
        TrimRight(result->text);
    else
        TrimBoth(result->text);
}

static void BuiltinCase(AppContext* ctx, const ScriptBuiltinRow& row, ScriptValue* result)
{
    if (GetLBasicParams(ctx, row.signature) < 0) return;
    if (row.id == KwUCase)
        ToUpperText(result->text);
    else
        ToLowerText(result->text);
}

static void BuiltinRepl(AppContext* ctx, const ScriptBuiltinRow& row, ScriptValue* result)
{
    ScriptValue find = StringArgument(), with = StringArgument();
    if (GetLBasicParams(ctx, row.signature, &find, &with) < 0) return;
    // These views point into the result buffer and the two arguments, so all three must stay alive
    // until the replacement is written.
    std::string_view text = result->text, what = find.text, by = with.text;
    int64_t replacements = CountReplacements(text, what);
    int64_t length = (int64_t)text.size() + replacements * ((int64_t)by.size() - (int64_t)what.size());
    if (replacements == 0) {
    } else if (by.size() <= what.size()) {
        // A replacement no longer than the search text fits in place.
        WriteReplaced(text, what, by, result->text);
    } else if (length + kAccumulatorBytes > kScriptMaxBlock) {
        RaiseScriptError(ctx, 69);
    } else {
        // Built straight into a new result buffer sized as the accumulator grows its own.
        char* buffer = (char*)malloc((size_t)(length + kAccumulatorBytes));
        if (!buffer) {
            RaiseScriptError(ctx, 69);
        } else {
            // The source is still the old result buffer, which is freed just after.
            WriteReplaced(text, what, by, buffer);
            free(result->text);
            result->text = buffer;
            // The recorded capacity is 10 bytes below the allocated size, so code that respects it
            // stays clear of the buffer's end.
            result->capacity = (int32_t)(length + kAccumulatorBytes - 10);
        }
    }
    FreeTemporary(&find);
    FreeTemporary(&with);
}

static void BuiltinFtoa(AppContext* ctx, const ScriptBuiltinRow& row, ScriptValue* result)
{
    double n = 0;
    if (GetLBasicParams(ctx, row.signature, &n) < 0) return;
    // Two decimals whatever the value: 2.5 gives "2.50".
    FormatText(result->text, (size_t)result->capacity, "%.2f", n);
}

static void BuiltinFormat(AppContext* ctx, const ScriptBuiltinRow& row, ScriptValue* result)
{
    double n = 0;
    if (GetLBasicParams(ctx, row.signature, &n) < 0) return;
    char fmt[26];
    // The result buffer holds the format text and also receives the output, so the format is
    // copied out first. 26 bytes hold the 25 characters FormatValueText examines.
    CopyText(fmt, sizeof fmt, result->text);
    FormatValueText(fmt, n, result->text, result->capacity);
}

// db_error$: the interpreter's custom message, where the database builtins leave the engine's
// last message.
static void BuiltinDbError(AppContext* ctx, const ScriptBuiltinRow&, ScriptValue* result)
{
    // A null message buffer gives an empty text.
    const char* text = ctx->script.scriptErrorText ? ctx->script.scriptErrorText : "";
    SetTemporaryText(ctx, result, text, (int32_t)strlen(text));
}

// The row has no signature, so the "l" is given here. The handler itself computes nothing from the
// argument.
static void BuiltinPowerEnum(AppContext* ctx, const ScriptBuiltinRow&, ScriptValue*) { GetLBasicParams(ctx, "l"); }

static const ScriptBuiltinRow kRows[] = {
    {KwLen, "s", BuiltinTextNumber},
    {KwAsc, "s", BuiltinTextNumber},
    {KwAtol, "s", BuiltinTextNumber},
    {KwAtof, "s", BuiltinAtof},
    {KwFind, "ss ii", BuiltinFind},
    {KwReplace, "hss", BuiltinReplace},
    {KwSplit, "ass", BuiltinSplit},
    {KwStrExpand, "g i", BuiltinStrExpand},
    {KwChr, "i", BuiltinChr},
    {KwSpace, "i", BuiltinSpace},
    {KwLeft, "li", BuiltinLeftRight},
    {KwRight, "li", BuiltinLeftRight},
    {KwMid, "lii", BuiltinMid},
    {KwLTrim, "l", BuiltinTrim},
    {KwRTrim, "l", BuiltinTrim},
    {KwTrim, "l", BuiltinTrim},
    {KwUCase, "l", BuiltinCase},
    {KwLCase, "l", BuiltinCase},
    {KwRepl, "lss", BuiltinRepl},
    {KwFToA, "n", BuiltinFtoa},
    {KwFormat, "ln", BuiltinFormat},
    {KwDbError, nullptr, BuiltinDbError},
    {KwPowerEnum, nullptr, BuiltinPowerEnum},
};

// The handlers and rows are local to this unit; the family is the name through which they are
// reached.
const ScriptBuiltinFamily StringBuiltins = {"strings", kRows};
