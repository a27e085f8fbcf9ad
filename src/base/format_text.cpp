// The text formatter: flags, width and precision, integer, hexadecimal, character, text and
// fixed-point conversions. Numbers are padded on the left with the pad character, which goes
// before a minus sign ("%05d" of -12 is "00-12"); no exponent form is ever written.
#include "base/format_text.h"

#include <cmath>
#include <cstring>

namespace {

// Turns a printf-like format and a list of typed arguments into bounded text. FormatTextArgs reads
// the format once from left to right; ArgReader hands out the arguments in that order, including
// those taken by '*', and Output receives the characters. Numbers are first built in a local
// buffer, reals by FixedPoint or GeneralPoint, and then padded. Output goes on counting past its
// capacity without storing, so the closing zero can be placed once at the end.
struct Output {
    char* dest;
    size_t capacity;
    size_t length = 0;
    void Put(char c)
    {
        if (length + 1 < capacity) dest[length] = c;
        length++;
    }
    void Put(const char* s, size_t n)
    {
        for (size_t k = 0; k < n; k++) Put(s[k]);
    }
};

// Never reads past count: a missing argument, or a text where a number is wanted, gives 0, and a
// number where a text is wanted gives an empty one. A mismatched argument is still used up.
struct ArgReader {
    const FormatArg* args;
    int count;
    int next = 0;
    const FormatArg* Take() { return next < count ? &args[next++] : nullptr; }
    int64_t TakeInt()
    {
        const FormatArg* a = Take();
        if (!a) return 0;
        if (a->kind == FormatArg::Int) return a->i;
        if (a->kind == FormatArg::Real) return std::isfinite(a->d) ? (int64_t)a->d : 0;
        return 0;
    }
    double TakeReal()
    {
        const FormatArg* a = Take();
        if (!a) return 0.0;
        if (a->kind == FormatArg::Real) return a->d;
        if (a->kind == FormatArg::Int) return (double)a->i;
        return 0.0;
    }
    const char* TakeText()
    {
        const FormatArg* a = Take();
        return a && a->kind == FormatArg::Text && a->s ? a->s : "";
    }
};

// Fixed-point digits of magnitude |value| with p fraction digits, as the formatter writes them:
// rounded by adding half a unit of the last place, digits taken one at a time from the value
// scaled into [1, 10), every digit from the seventeenth significant one on written as "0".
int FixedPoint(char* out, size_t size, double value, int p)
{
    size_t n = 0;
    auto put = [&](char c) {
        if (n + 1 < size) out[n++] = c;
    };
    if (std::isnan(value)) {
        for (const char* s = "NaN"; *s; s++) put(*s);
        out[n] = 0;
        return (int)n;
    }
    if (value < 0) {
        put('-');
        value = -value;
    }
    // Rounding comes before scaling so that a carry can add a digit: 9.5 with p = 0 becomes 10.0
    // and prints "10". The sign is already off, so halves move away from zero and -2.5 gives "-3".
    value += 0.5 * std::pow(10.0, -p);
    int exponent = 0, steps = 0;
    while (value >= 1e8 && steps <= 100) value /= 1e8, exponent += 8, steps++;
    while (value >= 10.0 && steps <= 100) value /= 10.0, exponent++, steps++;
    while (value < 1.0 && steps <= 100) value *= 10.0, exponent--, steps++;
    // Infinity stays infinite however often it is divided, so the step count ends the loop;
    // resetting n drops a minus already written.
    if (steps > 100) {
        n = 0;
        for (const char* s = "NaN"; *s; s++) put(*s);
        out[n] = 0;
        return (int)n;
    }
    int significant = 0;
    auto nextDigit = [&]() -> char {
        int digit = (int)value;
        if (digit > 9) digit = 9;
        value = (value - digit) * 10.0;
        return significant++ >= 16 ? '0' : (char)('0' + digit);
    };
    if (exponent < 0) {
        put('0');
    } else {
        // Digits past the fiftieth are taken but not written. Sign, 50 digits, point and at most
        // 127 fraction digits make 179 characters, which fit the caller's 200 bytes.
        int written = 0;
        for (int k = 0; k <= exponent; k++) {
            char c = nextDigit();
            if (written < 50) put(c), written++;
        }
    }
    put('.');
    int places = 0;
    // Zeros between the point and the first significant digit: 0.05 with p = 2 is scaled to 5.5
    // with exponent -2, so one zero and then the digit 5 give "0.05".
    for (int k = exponent; k < -1 && places < p; k++) put('0'), places++;
    while (places < p) put(nextDigit()), places++;
    if (n > 0 && out[n - 1] == '.') n--;
    out[n] = 0;
    return (int)n;
}

// The "g" conversion: integer digits, a point and fraction digits of the unrounded value, cut to
// precision + 1 characters, without a trailing point.
int GeneralPoint(char* out, size_t size, double value, int p)
{
    char digits[160];
    FixedPoint(digits, sizeof digits, std::trunc(value * 1e15) / 1e15, 17);
    const char* body = digits;
    size_t n = 0;
    if (*body == '-') {
        if (n + 1 < size) out[n++] = '-';
        body++;
    }
    // The limit counts the point but not the sign: with p = 6, -3.14159265 keeps seven characters
    // after the minus, "-3.14159".
    size_t keep = std::strlen(body);
    if (keep > (size_t)p + 1) keep = (size_t)p + 1;
    for (size_t k = 0; k < keep && n + 1 < size; k++) out[n++] = body[k];
    if (n > 0 && out[n - 1] == '.') n--;
    out[n] = 0;
    return (int)n;
}

// Moves the caller's format pointer past what it reads. Without digits the result is 0, so "%.f"
// means precision 0.
int ReadCount(const char*& f, ArgReader& args)
{
    if (*f == '*') {
        f++;
        return (int)args.TakeInt();
    }
    int value = 0;
    for (int k = 0; k < 4 && *f >= '0' && *f <= '9'; k++) value = value * 10 + (*f++ - '0');
    return value;
}

}  // namespace

int FormatTextArgs(char* destination, size_t capacity, const char* format, const FormatArg* list, int count)
{
    Output out{destination, capacity};
    ArgReader args{list, count};
    const char* f = format ? format : "";
    while (*f) {
        if (*f != '%') {
            out.Put(*f++);
            continue;
        }
        f++;
        if (*f == '%') {
            out.Put('%');
            f++;
            continue;
        }
        bool leftJustify = false;
        char pad = ' ';
        if (*f == '-') leftJustify = true, f++;
        if (*f == '+') f++;
        if (*f == '0') pad = '0', f++;
        if (*f == ' ') pad = ' ', f++;
        int width = ReadCount(f, args);
        int precision = -1;
        if (*f == '.') {
            f++;
            precision = ReadCount(f, args);
        }
        // Width and precision are small numbers; anything beyond 127 is not supported.
        if (width > 127) width = 127;
        // A negative width from '*' counts as none. A negative precision stays negative and acts
        // as if it were not given.
        if (width < 0) width = 0;
        if (precision > 127) precision = 127;
        char letter = *f;
        // A format that ends inside a conversion writes nothing for it.
        if (!letter) break;
        f++;
        if (letter == 'l' && (*f == 'd' || *f == 'i' || *f == 'u' || *f == 'x' || *f == 'X')) letter = *f++;

        char number[200];
        int length = 0;
        switch (letter) {
        case 'c': {
            out.Put((char)args.TakeInt());
            continue;
        }
        case 's': {
            const char* text = args.TakeText();
            size_t n = std::strlen(text);
            // The precision cuts the text before padding is worked out: "%5.2s" of "abc" gives
            // three spaces and "ab".
            if (precision >= 0 && (size_t)precision < n) n = (size_t)precision;
            if (!leftJustify)
                for (int k = (int)n; k < width; k++) out.Put(pad);
            out.Put(text, n);
            if (leftJustify)
                for (int k = (int)n; k < width; k++) out.Put(' ');
            continue;
        }
        case 'x':
        case 'X': {
            // Only the low 32 bits are shown, so -1 gives "ffffffff"; both letters write
            // lower-case digits.
            uint32_t v = (uint32_t)args.TakeInt();
            char reversed[16];
            int k = 0;
            do {
                reversed[k++] = "0123456789abcdef"[v & 15];
                v >>= 4;
            } while (v);
            while (k) number[length++] = reversed[--k];
            break;
        }
        case 'e':
        case 'E':
        case 'f':
            length = FixedPoint(number, sizeof number, args.TakeReal(), precision < 0 ? 0 : precision);
            break;
        case 'g':
        case 'G':
            length = GeneralPoint(number, sizeof number, args.TakeReal(), precision < 0 ? 6 : precision);
            break;
        default: {
            int32_t v = (int32_t)args.TakeInt();
            // Held in 64 bits because the negation of -2147483648 does not fit in 32.
            int64_t magnitude = v;
            if (magnitude < 0) number[length++] = '-', magnitude = -magnitude;
            char reversed[16];
            int k = 0;
            do {
                reversed[k++] = (char)('0' + magnitude % 10);
                magnitude /= 10;
            } while (magnitude);
            while (k) number[length++] = reversed[--k];
            break;
        }
        }
        for (int k = length; k < width; k++) out.Put(pad);
        out.Put(number, (size_t)length);
    }
    // Cut text still ends in a zero, and the result is the length stored, not the length wanted as
    // with snprintf.
    if (capacity > 0) destination[out.length < capacity ? out.length : capacity - 1] = 0;
    return (int)(out.length < capacity ? out.length : (capacity ? capacity - 1 : 0));
}

// Works in place: "10.2" becomes "%10.2f", and anything after the leading digits and points is
// cut, so "8.2 kg" becomes "%8.2f".
void NumberFormatToPrintf(char* format, size_t capacity)
{
    if (!format || capacity < 4) return;
    size_t length = strnlen(format, capacity - 1);
    format[length] = 0;
    if (format[0] != '%') {
        // Leaves room for the three bytes added: the percent sign, the 'f' and the closing zero.
        if (length + 3 > capacity) length = capacity - 3;
        std::memmove(format + 1, format, length);
        format[0] = '%';
        format[length + 1] = 0;
        char* c = format + 1;
        while (*c && ((*c >= '0' && *c <= '9') || *c == '.')) c++;
        c[0] = 'f';
        c[1] = 0;
        return;
    }
    // A text conversion would print a number as an empty text, so a format containing an 's' gives
    // way to a fixed numeric one.
    if (std::strchr(format, 's')) {
        const char fallback[] = "%10.2f";
        if (capacity >= sizeof fallback) std::memcpy(format, fallback, sizeof fallback);
    }
}
