// Form submission: validation, the submission text and where it goes.
#include "forms/submit.h"

#include <cstring>
#include <string>

#include "data/form_escape.h"
#include "data/http_client.h"
#include "forms/control.h"
#include "forms/control_events.h"
#include "forms/page_loader.h"
#include "forms/show_message.h"
#include "base/app_context.h"
#include "base/text_utils.h"

// The buffer for one escaped value is this size plus one byte for the terminator.
constexpr int kEscapedValueLimit = 250;

// Validate is read as bits: 1 asks for a non-blank value, 2 for a numeric one, and 3 for both,
// with the blank test first. Values outside 1..9 switch checking off. The messages are string
// literals, so the caller must not free them.
const char* ValidateField(AppContext* ctx, Control* c)
{
    const bool list = ClassIndexOf(c) == kTagList;
    if (c->Hidden || c->Validate < 1 || c->Validate > 9) return nullptr;
    if (IsTextFamily(c)) {
        if (c->subtype == kFieldHidden || c->subtype == kFieldMultiline) return nullptr;
        // Text still being edited is moved into Value first; otherwise the checks below would see
        // the value from before the edit.
        if (HasEditBuffer(c)) EditBufferToValue(ctx, c);
    } else if (!list) {
        return nullptr;
    }
    const char* value = list ? ControlValueText(ctx, c) : (c->Value ? c->Value : "");
    if (c->Validate & 1) {
        // Read as unsigned so that bytes from 0x80 up count as content and not as blanks where
        // char is signed.
        const unsigned char* p = (const unsigned char*)value;
        while (*p && *p <= 0x20) p++;
        if (!*p) return "Error: Field Empty !";
    }
    if (c->Validate & 2) {
        int points = 0;
        for (const char* p = value; *p; p++) {
            // Only the first point is let through here; a second one falls to the next test and
            // fails, so "1.5" passes and "1.5.2" does not. An empty value passes unless bit 1 is
            // set too.
            if (*p == '.' && ++points == 1) continue;
            if (*p == ' ' || *p == '-' || (*p >= '0' && *p <= '9')) continue;
            return "Enter Numeric Field.";
        }
    }
    return nullptr;
}

int BuildSubmissionText(AppContext* ctx, char* text, int capacity)
{
    if (!text || capacity < 20) return 0;
    std::string out;
    Control* focus = ctx->page.focusControl;
    if (focus && HasClassFlag(focus, kClassSubmitButton) && focus->Handler && focus->Handler[0]) out = focus->Handler;
    out += '?';
    // Cuts a long URL to stay under the limit used for the pairs: with a capacity of 100 the text
    // is cut to 89 bytes.
    if ((int)out.size() >= capacity - 10) out.resize((size_t)(capacity - 11));
    int first = 1;
    for (Control* c = ctx->page.firstControl; c; c = c->next) {
        // The class says what a control sends: nothing (buttons, links, page items, a radio
        // that is off), an empty value (a check that is off) or its value without trailing blanks.
        const char* submitted = ControlSubmittedValue(ctx, c);
        if (!submitted) continue;
        std::string pair = first ? "" : "&";
        pair += c->Name;
        pair += '=';
        if (submitted[0]) {
            std::string value = submitted;
            // Blanks are trimmed from the raw value, before escaping can change how they are
            // written.
            size_t keep = value.size();
            while (keep > 0 && (unsigned char)value[keep - 1] <= 0x20) keep--;
            value.resize(keep);
            char escaped[kEscapedValueLimit + 1];
            EscapeFormValue(escaped, sizeof escaped, value.c_str());
            pair += escaped;
        }
        // Stops at the first pair that does not fit instead of trying shorter ones later, so the
        // text holds whole pairs in page order, without gaps.
        if ((int)(out.size() + pair.size()) >= capacity - 10) break;
        out += pair;
        first = 0;
    }
    // The text is at most capacity - 11 bytes here, which leaves room for the terminator.
    std::memcpy(text, out.data(), out.size());
    text[out.size()] = 0;
    return (int)out.size();
}

// Names of the page's PASSWORD fields, one per line: their values never reach the traffic log.
static std::string PasswordFieldNames(AppContext* ctx)
{
    std::string names;
    for (Control* c = ctx->page.firstControl; c; c = c->next) {
        // The hidden bit is masked out so that a hidden password field is listed too.
        if (!IsTextFamily(c) || (c->subtype & ~kFieldHidden) != kFieldPassword || !c->Name[0]) continue;
        if (!names.empty()) names += '\n';
        names += c->Name;
    }
    return names;
}

int SubmitForm(AppContext* ctx)
{
    NavigationState& nav = ctx->page.nav;
    Control* focus = ctx->page.focusControl;
    if (!focus) return 0;
    if (ClassIndexOf(focus) == kTagCancel) {
        // A cancel while not logged on does nothing and counts as handled. When logged on without
        // localSubmit it falls through and is validated and sent like a submit.
        if (!nav.loggedOn) return 1;
        if (nav.localSubmit) {
            HistoryBack(ctx);
            LoadPage(ctx, ctx->page.currentPageUrl);
            return 1;
        }
    }
    // The exits for a failed field and for a local submission replace this with 5; the branch that
    // loads a page does not set it again itself.
    nav.pendingResult = 2;
    for (Control* c = ctx->page.firstControl; c; c = c->next) {
        if (!HasClassFlag(c, kClassFormField)) continue;
        // Fields are checked in page order and the first failure ends the submission, with the
        // focus moved to that field.
        const char* message = ValidateField(ctx, c);
        if (!message) continue;
        ShowMessage(ctx, message);
        ChangeFocus(ctx, c);
        nav.pendingResult = 5;
        return 1;
    }
    if (!nav.localSubmit) {
        char* buffer = EnsurePageBuffer(ctx, 0);
        if (!buffer) return 0;
        int length = BuildSubmissionText(ctx, buffer, ctx->runtime.pageBufferCapacity);
        // The text was built in the page buffer, so it is copied out before LoadPage, which then
        // does not depend on that buffer staying unchanged.
        std::string address(buffer, (size_t)length);
        HttpSetMaskedFields(ctx, PasswordFieldNames(ctx).c_str());
        int loaded = LoadPage(ctx, address.c_str());
        // Cleared whatever the load returned, so the masked names apply to this request only.
        HttpSetMaskedFields(ctx, nullptr);
        return loaded;
    }
    int result = RunBuiltinAction(ctx, '4', "");
    // With 2 the previous page is loaded again; HistoryBack comes first because currentPageUrl is
    // read after it.
    if (result == 2) {
        HistoryBack(ctx);
        LoadPage(ctx, ctx->page.currentPageUrl);
    }
    if (result != 1) {
        nav.pendingResult = 5;
        return 0;
    }
    nav.pendingResult = 5;
    return 1;
}
