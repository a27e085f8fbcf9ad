// Form submission: validation, the submission text and where it goes.
#include "forms/submit.h"

#include <cstring>
#include <string>

#include "data/form_escape.h"
#include "forms/control.h"
#include "forms/control_events.h"
#include "forms/page_loader.h"
#include "forms/show_message.h"
#include "base/app_context.h"
#include "base/text_utils.h"

constexpr int kEscapedValueLimit = 250;

const char* ValidateField(AppContext* ctx, Control* c)
{
    int type = c->type & 0xFF;
    if (c->Hidden || c->Validate < 1 || c->Validate > 9) return nullptr;
    if (type == kTypeText) {
        if (c->subtype == kFieldHidden || c->subtype == kFieldMultiline) return nullptr;
        if (HasEditBuffer(c)) EditBufferToValue(ctx, c);
    } else if (type != kTypeList) {
        return nullptr;
    }
    const char* value = type == kTypeList ? ControlValueText(ctx, c) : (c->Value ? c->Value : "");
    if (c->Validate & 1) {
        const unsigned char* p = (const unsigned char*)value;
        while (*p && *p <= 0x20) p++;
        if (!*p) return "Error: Field Empty !";
    }
    if (c->Validate & 2) {
        int points = 0;
        for (const char* p = value; *p; p++) {
            if (*p == '.' && ++points == 1) continue;
            if (*p == ' ' || *p == '-' || (*p >= '0' && *p <= '9')) continue;
            return "Enter Numeric Field.";
        }
    }
    return nullptr;
}

// Controls whose values a submission never sends.
static int SendsNoValue(const Control* c)
{
    switch (c->type & 0xFF) {
    case kTypeLink: case kTypeButton: case kTypeGrid: case kTypeBridge: case kTypeImage: case kTypeScript:
    case kTypeLabel: case kTypeRule: case kTypePoly: case kTypeFrame: case kTypeFontTag: case kTypeTitle:
        return 1;
    case kTypeRadio:
        return c->subtype == 0;
    default:
        return 0;
    }
}

int BuildSubmissionText(AppContext* ctx, char* text, int capacity)
{
    if (!text || capacity < 20) return 0;
    std::string out;
    Control* focus = ctx->page.focusControl;
    if (focus && (focus->type & 0xFF) == kTypeSubmit && focus->Handler && focus->Handler[0]) out = focus->Handler;
    out += '?';
    if ((int)out.size() >= capacity - 10) out.resize((size_t)(capacity - 11));
    int first = 1;
    for (Control* c = ctx->page.firstControl; c; c = c->next) {
        if (SendsNoValue(c)) continue;
        std::string pair = first ? "" : "&";
        pair += c->Name;
        pair += '=';
        if ((c->type & 0xFF) != kTypeCheck || c->subtype) {
            std::string value = ControlValueText(ctx, c);
            size_t keep = value.size();
            while (keep > 0 && (unsigned char)value[keep - 1] <= 0x20) keep--;
            value.resize(keep);
            char escaped[kEscapedValueLimit + 1];
            EscapeFormValue(escaped, sizeof escaped, value.c_str());
            pair += escaped;
        }
        if ((int)(out.size() + pair.size()) >= capacity - 10) break;
        out += pair;
        first = 0;
    }
    std::memcpy(text, out.data(), out.size());
    text[out.size()] = 0;
    return (int)out.size();
}

int SubmitForm(AppContext* ctx)
{
    NavigationState& nav = ctx->page.nav;
    Control* focus = ctx->page.focusControl;
    if (!focus) return 0;
    if ((focus->type & 0xFF) == kTypeSubmit && focus->subtype == kCancelSubtype) {
        if (!nav.loggedOn) return 1;
        if (nav.localSubmit) {
            HistoryBack(ctx);
            LoadPage(ctx, ctx->page.currentPageUrl);
            return 1;
        }
    }
    nav.pendingResult = 2;
    for (Control* c = ctx->page.firstControl; c; c = c->next) {
        int type = c->type & 0xFF;
        if (type < kTypeCheck || type > kTypeSpin) continue;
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
        std::string address(buffer, (size_t)length);
        return LoadPage(ctx, address.c_str());
    }
    int result = RunBuiltinAction(ctx, '4', "");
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
