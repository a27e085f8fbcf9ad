// DATE: a field that holds a date as yyyymmdd, shows it as dd/mm/yy (or as its Format asks) and
// opens the calendar on Enter.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <ctime>

#include "forms/controls/class_support.h"
#include "forms/controls/text_field_parts.h"
#include "forms/calendar.h"
#include "forms/page_services.h"
#include "forms/paint.h"
#include "graphics/font.h"
#include "graphics/framebuffer.h"
#include "graphics/text.h"
#include "base/app_context.h"
#include "base/format_text.h"
#include "base/text_utils.h"
#include "forms/repaint_marks.h"

namespace {

constexpr int kDigitBlank = 11;
constexpr int kCalendarFont = 3;

const PropertyDef dateProperties[] = {
    H_READONLY,
    LUT_FIELDS,
    EXT_INT("LoadDefault", DateExt, LoadDefault, 0),
    EXT_INT("DatX", DateExt, DatX, 0),
    EXT_INT("DatY", DateExt, DatY, 0),
    EXT_ARR("Format", DateExt, Format, 50, 0),
    HANDLER,
    PROPERTIES_END,
};

void CreateDate(AppContext* ctx, Control* c, int fontHeight)
{
    (void)fontHeight;
    DateExt* e = NewExt<DateExt>(ctx, c);
    e->DatX = e->DatY = -1;
}

void FinishDate(AppContext* ctx, Control* c)
{
    // Two digits, a slash, two digits, a slash and four digits, in the widest digit.
    c->W = PageTextWidth(ctx, c->Font, c->Style, "99/99/9999") + 10;
    FinishField(ctx, c);
}

// An empty DATE with LoadDefault 1 shows (and holds) today's date.
void SettleDate(AppContext* ctx, Control* c)
{
    (void)ctx;
    DateExt* e = (DateExt*)c->ext;
    if (!e || e->LoadDefault != 1 || !c->Value || c->Value[0] || c->valueCapacity <= 8) return;
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    FormatText(c->Value, (size_t)c->valueCapacity, "%04d%02d%02d", local.tm_year + 1900, local.tm_mon + 1,
               local.tm_mday);
}

// DATE: yyyymmdd shown as dd/mm/yy (month first and the long year as Format asks); an empty
// value as blanks, any other text as it stands.
void PaintDateField(AppContext* ctx, Control* c, int x, int y, int focused)
{
    int flags = PaintFieldBox(ctx, c, x, y, focused, c->W, c->H, c->SelFG);
    const DateExt* e = (const DateExt*)c->ext;
    char format[64] = {};
    if (e) CopyText(format, sizeof format, e->Format);
    for (char* p = format; *p; p++) *p = (char)std::tolower((unsigned char)*p);
    bool monthFirst = std::strstr(format, "mm/dd/") != nullptr;
    bool longYear = std::strstr(format, "/yyyy") != nullptr;
    char shown[32];
    const char* v = c->Value ? c->Value : "";
    bool digits = std::strlen(v) == 8;
    for (int i = 0; digits && i < 8; i++) digits = v[i] >= '0' && v[i] <= '9';
    if (v[0] && !digits) {
        CopyText(shown, sizeof shown, v);
    } else if (digits) {
        char yyyy[5] = {v[0], v[1], v[2], v[3], 0}, mm[3] = {v[4], v[5], 0}, dd[3] = {v[6], v[7], 0};
        const char* year = longYear ? yyyy : yyyy + 2;
        FormatText(shown, "%s/%s/%s", monthFirst ? mm : dd, monthFirst ? dd : mm, year);
    } else {
        char blank[4] = {};
        int pos = 0;
        Utf8Encode(blank, kDigitBlank, &pos);
        FormatText(shown, "%s%s/%s%s/%s%s%s%s", blank, blank, blank, blank, blank, blank, blank, blank);
    }
    DrawTextRun(ctx, x, y, shown, flags, x + c->W, std::max(x, 0), 0, -1, -1, 0, 0, 0);
}

// Enter opens the calendar at the field's date, where the field asks for it.
int OpenDatePicker(AppContext* ctx, Control* c)
{
    const DateExt* e = (const DateExt*)c->ext;
    if (!e || !OpenCalendar(ctx, c->Value ? c->Value : "", e->DatX, e->DatY, kCalendarFont, 0)) return 0;
    MarkPage(ctx);
    return 0;
}

}  // namespace

extern const ControlClass dateClass = {
    .tag = "DATE", .tagCode = kTagDate, .type = kTypeText, .subtype = kFieldDate,
    .colourLayout = kColoursBlock, .styleBase = kStyleDate, .selBorderItem = kStyleSelBorderDate,
    .capabilities = kCapField | kCapFocus | kCapBlur | kCapChange, .flags = kPickerFieldFlags, .focus = kFocusStop,
    .properties = dateProperties,
    .create = CreateDate, .finish = FinishDate,
    .valueText = FieldValue, .setValueText = SetFieldValue, .submittedValue = SubmittedValueText,
    .key = FieldKey, .doublePress = FieldDoublePress,
    .settle = SettleDate, .paint = PaintDateField, .placeCaret = CaretOverLine,
    .openPicker = OpenDatePicker,
};
