// The form builder: one pass over the page text, text runs and controls in lines, the page's
// script, initial focus and window title.
#include "forms/form_builder.h"

#include <cstring>
#include <string>

#include "forms/control.h"
#include "forms/control_events.h"
#include "forms/markup.h"
#include "forms/page_services.h"
#include "base/allocator.h"
#include "base/app_context.h"
#include "base/format_text.h"
#include "graphics/screen_refresh.h"
#include "base/text_utils.h"

static const char* const kProductTitle = "Lumo Version 3.6";

// FormsBlock::building while markup a script adds is built (1 for a page).
constexpr int32_t kBuildingAddedMarkup = 2;

void ResetPageControls(AppContext* ctx)
{
    FormsBlock& page = ctx->page;
    if (page.bridge.pageReleased) page.bridge.pageReleased(ctx);
    lFreeAll(ctx);
    page.firstControl = page.lastControl = nullptr;
    page.focusControl = page.previousFocus = nullptr;
    page.controlCount = 0;
    page.controlsTopFirst = nullptr;
    page.controlsTopFirstCapacity = 0;
    page.firstRun = page.lastRun = nullptr;
    page.focusMarkOn = 0;
    page.pageWidth = page.pageHeight = 0;
    page.scrollX = page.scrollY = 0;
    page.layoutX = page.layoutY = 0;
    page.continuing = 0;
    page.pendingLength = 0;
    page.pageHasScript = 0;
    page.pageHasTitle = 0;
    page.openFrameCount = 0;
    page.signatureBoxWidth = 56;
    page.signatureBoxHeight = 48;
    page.pageBytes = 0;
    page.chunkCursor = nullptr;
    page.chunkRemaining = 0;
    page.pageGeneration++;
    ClearMarks(ctx);
}

// The window title of a page without a TITLE of its own: the product line and the page's address.
// A submission's address carries the form's values, passwords among them: only the part before
// its query is shown.
static void ShowAddressInTitle(AppContext* ctx)
{
    FormsBlock& page = ctx->page;
    char address[kPageUrlCapacity];
    CopyText(address, sizeof address, page.currentPageUrl);
    if (char* query = address[0] ? std::strchr(address + 1, '?') : nullptr) *query = 0;
    FormatText(page.windowTitle, "%s [%s]", kProductTitle, address);
    SetWindowTitle(ctx, page.windowTitle);
}

void RebuildControlsTopFirst(AppContext* ctx)
{
    FormsBlock& page = ctx->page;
    if (page.controlCount > page.controlsTopFirstCapacity) {
        // One array per page, resized in place: a page that arrives in pieces (or grows by print)
        // keeps a single array, counted in page memory once at its current size, as a page built
        // at once does. Fresh arrays for every piece would cost page memory quadratically.
        size_t bytes = (size_t)page.controlCount * sizeof(Control*);
        page.controlsTopFirst = (Control**)lRealloc(ctx, page.controlsTopFirst, bytes);
        page.pageBytes += bytes - (size_t)page.controlsTopFirstCapacity * sizeof(Control*);
        page.controlsTopFirstCapacity = page.controlCount;
    }
    int i = page.controlCount;
    for (Control* c = page.firstControl; c && i > 0; c = c->next) page.controlsTopFirst[--i] = c;
}

int CompanionScriptName(const char* url, char* name, int capacity)
{
    if (!url || capacity <= 0) return 0;
    const char* base = nullptr;
    if (url[0] == '?' && url[1] == '0') return CopyText(name, capacity, "home.bas"), 1;
    if (url[0] == '?' && (url[1] == 'L' || url[1] == 'l')) return CopyText(name, capacity, "logon.bas"), 1;
    if (url[0] == '?' && url[1] == '9') base = url + 2;
    if (url[0] == '!') base = url + 1;
    if (!base || !base[0]) return 0;
    char stem[101];
    CopyText(stem, sizeof stem, base);
    if (char* dot = std::strchr(stem, '.')) {
        *dot = 0;
        FormatText(name, (size_t)capacity, "%s.bas", stem);
    } else {
        CopyText(name, capacity, stem);
    }
    return 1;
}

int TagErrorText(AppContext* ctx, char* text, int capacity)
{
    return FormatText(text, (size_t)capacity, "Tag Error Near %s", ctx->page.errorExcerpt);
}

// Builder state for one pass; the cursor and the text attributes live in the page block so that
// the chunks of one page continue where the previous chunk stopped.
struct Builder {
    AppContext* ctx;
    FormsBlock& page;
    int fontHeight;
};

static void FlushPending(Builder& b)
{
    FormsBlock& page = b.page;
    if (page.pendingLength == 0) return;
    page.pendingText[page.pendingLength] = 0;
    TextRun* run = (TextRun*)PageAlloc(b.ctx, sizeof(TextRun) + (size_t)page.pendingLength + 10);
    run->length = page.pendingLength;
    run->x = page.layoutX;
    run->y = page.layoutY;
    run->Style = page.textStyle;
    run->Font = page.textFont;
    run->FG = page.textFG;
    run->BG = page.textBG;
    run->Brdr = page.textBrdr;
    run->text = (char*)(run + 1);
    std::memcpy(run->text, page.pendingText, (size_t)page.pendingLength + 1);
    if (page.lastRun)
        page.lastRun->next = run;
    else
        page.firstRun = run;
    page.lastRun = run;
    page.layoutX = SaturatedAdd(page.layoutX, PageTextWidth(b.ctx, page.textFont, page.textStyle, run->text));
    if (page.pageWidth < page.layoutX) page.pageWidth = SaturatedAdd(page.layoutX, 10);
    page.pendingLength = 0;
}

static void NewLine(Builder& b, int advance)
{
    FormsBlock& page = b.page;
    FlushPending(b);
    page.layoutY = SaturatedAdd(page.layoutY, advance);
    page.lineHeight = b.fontHeight + 4;
    page.layoutX = 0;
    if (page.pageHeight < page.layoutY) page.pageHeight = SaturatedAdd(page.layoutY, b.fontHeight);
}

static void FailBuild(Builder& b, const char* text, const char* end)
{
    FormsBlock& page = b.page;
    const char* from = text + page.errorPosition;
    int n = 0;
    for (; n < kErrorExcerptLength && from + n < end; n++) {
        unsigned char c = (unsigned char)from[n];
        page.errorExcerpt[n] = (c <= 0x20 || c >= 0x80) ? ' ' : (char)c;
    }
    page.errorExcerpt[n] = 0;
}

// Builds one tag at p (its '<'); returns the position where the scan continues, or null on error.
static char* BuildTag(Builder& b, int code, char* text, char* p, char* end)
{
    FormsBlock& page = b.page;
    FlushPending(b);
    page.errorPosition = (int)(p - text);
    int endedPage = 0;
    int length = ScanTagEnd(p, end, &endedPage);
    if (length < 0) return nullptr;
    // A script that adds a script tag would reset the interpreter under its own feet.
    if (code == kTagScript && page.building == kBuildingAddedMarkup) return nullptr;
    if (code == kTagScript) ResetPageScript(b.ctx);
    Control* c = CreateControlForTag(b.ctx, code, page.layoutX, page.layoutY);
    if (!c) return nullptr;
    if (code == kTagScript) page.pageHasScript = 1;
    if (!ScanAttributes(b.ctx, c, p, length, &page.layoutX, &page.layoutY)) return nullptr;
    FinishControl(b.ctx, c);
    if (page.pageBytes > kPageMemoryBudget) return nullptr;  // a page cannot take all memory
    if (code == kTagTitle) page.pageHasTitle = 1;
    page.layoutX = SaturatedAdd(page.layoutX, c->W);
    if (page.pageWidth < page.layoutX) page.pageWidth = SaturatedAdd(page.layoutX, 10);
    if (c->H > page.lineHeight) page.lineHeight = SaturatedAdd(c->H, 4);
    if (code == kTagFont) {
        page.textStyle = c->Style;
        page.textFont = c->Font;
        page.textFG = c->FG;
        page.textBG = c->BG;
        page.textBrdr = c->Brdr;
    }
    if (endedPage) return end;
    char* after = p + length;  // the NUL that replaced the '>'
    if (HasClassFlag(c, kClassFormField)) {
        *after = ' ';  // a space follows such a control in the text flow
        return after;
    }
    return after + 1;
}

static void AttachCompanionScript(Builder& b, const char* url)
{
    char name[120];
    if (!CompanionScriptName(url, name, sizeof name)) return;
    if (!PageBundleHasFile(b.ctx, name)) {
        size_t n = std::strlen(name);
        if (n < 3) return;
        std::memcpy(name + n - 3, "lbx", 3);
        if (!PageBundleHasFile(b.ctx, name)) return;
    }
    Control* c = CreateControl(b.ctx, kTypeScript, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    b.page.pageHasScript = 1;
    ResetPageScript(b.ctx);
    CopyText(c->Name, sizeof c->Name, "LBasic");
    ScriptExt* e = (ScriptExt*)c->ext;
    FormatText(e->fileName, "!%s", name);
    PageLoadScriptFile(b.ctx, c, e->fileName);
}

int BuildPage(AppContext* ctx, char* pageText, const char* url, int partial)
{
    if (ctx->runtime.quitRequested || ctx->script.scriptError) return kBuildStopped;
    FormsBlock& page = ctx->page;
    Builder b{ctx, page, PageFontHeight(ctx)};
    if (!page.continuing) {
        page.lineHeight = b.fontHeight + 4;
        page.textStyle = 0;
        page.textFont = ctx->graphics.currentFont;
        page.textFG = page.textBG = page.textBrdr = 0;
        page.pendingLength = 0;
    }
    if (url) CopyText(page.currentPageUrl, sizeof page.currentPageUrl, url);

    char* p = pageText;
    char* end = pageText + std::strlen(pageText);
    while (p < end) {
        char byte = *p;
        if (byte == '<') {
            int code = LookupTag(p + 1, end);
            if (code == kTagNone) {
                *p = ' ';  // not a tag: the '<' shows as a space and the rest as text
                continue;
            }
            char* next = BuildTag(b, code, pageText, p, end);
            if (!next) {
                FailBuild(b, pageText, end);
                return kBuildMarkupError;
            }
            p = next;
            continue;
        }
        if (byte == '\n') {
            NewLine(b, page.lineHeight);
            p++;
            continue;
        }
        if (page.pendingLength < kPendingTextLimit) {
            // A stretch of plain text below the run limit is copied in one piece.
            char* stop = p;
            size_t room = (size_t)(kPendingTextLimit - page.pendingLength);
            char* limit = (size_t)(end - p) < room ? end : p + room;
            while (stop < limit && *stop != '<' && *stop != '\n') stop++;
            std::memcpy(page.pendingText + page.pendingLength, p, (size_t)(stop - p));
            page.pendingLength += (int)(stop - p);
            p = stop;
            continue;
        }
        unsigned char u = (unsigned char)byte;
        int startsCharacter = u < 0x80 || (u & 0xC0) == 0xC0;
        // Runs are cut before a character at the limit; a stray run of continuation bytes is cut
        // when the buffer is full.
        if ((startsCharacter && page.pendingLength >= kPendingTextLimit) ||
            page.pendingLength >= kPendingTextCapacity - 4)
            NewLine(b, page.lineHeight);
        page.pendingText[page.pendingLength++] = byte;
        p++;
    }

    if (!partial) NewLine(b, b.fontHeight + 4);

    // Initial focus: the first control that can take it.
    if (!partial || !page.focusControl) {
        page.focusControl = nullptr;
        for (Control* c = page.firstControl; c; c = c->next)
            if (FocusTest(ctx, c) == 1) {
                page.focusControl = c;
                break;
            }
        page.focusMarkOn = page.focusControl != nullptr;
    }

    if (!partial) {
        page.continuing = 0;
        if (!page.pageHasScript) AttachCompanionScript(b, url);
        for (Control* c = page.firstControl; c; c = c->next)
            if (ClassOf(c).tagCode == kTagFrame) ApplyFrameMembership(ctx, c, 0, 0);
        if (page.pageHasScript) {
            Control* script = page.firstControl;
            while (script && ClassOf(script).tagCode != kTagScript) script = script->next;
            uint32_t generation = page.pageGeneration;
            int run = RunPageMain(ctx, script);
            if (run == 0 || ctx->script.scriptError) return kBuildStopped;
            if (run == 2 || page.pageGeneration != generation) return kBuildDone;
            RaiseFormEvent(ctx, "Form_Load");
            if (ctx->script.scriptError) return kBuildStopped;
            if (page.pageGeneration != generation) return kBuildDone;
        }
    } else {
        page.continuing = 1;
    }

    if (!page.pageHasTitle && !page.titleSet && page.currentPageUrl[0]) ShowAddressInTitle(ctx);

    if (page.pageWidth < page.layoutX) page.pageWidth = SaturatedAdd(page.layoutX, 10);
    // The unfinished last line counts once the page is complete; a chunk's cursor may still move
    // back up before its line ends.
    if (!partial && page.pageHeight < page.layoutY) page.pageHeight = SaturatedAdd(page.layoutY, b.fontHeight + 4);
    RebuildControlsTopFirst(ctx);
    return kBuildDone;
}

int GuardedBuildPage(AppContext* ctx, char* pageText, const char* url, int partial)
{
    FormsBlock& page = ctx->page;
    if (page.buildFailed) return kBuildMarkupError;
    page.building = 1;
    int result = BuildPage(ctx, pageText, url, partial);
    page.building = 0;
    if (result == kBuildMarkupError) {
        if (!page.pageHasTitle) ShowAddressInTitle(ctx);   // the failed page's address, not the previous page's
        page.buildFailed = 1;
        page.firstControl = page.lastControl = nullptr;
        page.focusControl = page.previousFocus = nullptr;
        page.controlCount = 0;
        page.focusMarkOn = 0;
    }
    return result;
}

int BuildAddedMarkup(AppContext* ctx, char* text)
{
    FormsBlock& page = ctx->page;
    if (page.buildFailed) return kBuildMarkupError;
    // What the build may change, so that a tag it cannot read takes nothing of it back.
    Control* lastControl = page.lastControl;
    TextRun* lastRun = page.lastRun;
    Control* focus = page.focusControl;
    Control* previousFocus = page.previousFocus;
    int32_t controlCount = page.controlCount, focusMarkOn = page.focusMarkOn;
    int32_t layoutX = page.layoutX, layoutY = page.layoutY, lineHeight = page.lineHeight;
    int32_t pageWidth = page.pageWidth, pageHeight = page.pageHeight, continuing = page.continuing;
    int32_t textStyle = page.textStyle, textFont = page.textFont, textFG = page.textFG, textBG = page.textBG,
            textBrdr = page.textBrdr;
    int32_t hasScript = page.pageHasScript, hasTitle = page.pageHasTitle, titleSet = page.titleSet;
    std::string pending(page.pendingText, (size_t)page.pendingLength);

    page.building = kBuildingAddedMarkup;
    int result = BuildPage(ctx, text, nullptr, 1);
    page.building = 0;
    if (result != kBuildMarkupError) return result;

    if (lastControl)
        lastControl->next = nullptr;
    else
        page.firstControl = nullptr;
    page.lastControl = lastControl;
    if (lastRun)
        lastRun->next = nullptr;
    else
        page.firstRun = nullptr;
    page.lastRun = lastRun;
    page.focusControl = focus;
    page.previousFocus = previousFocus;
    page.controlCount = controlCount;
    page.focusMarkOn = focusMarkOn;
    page.layoutX = layoutX;
    page.layoutY = layoutY;
    page.lineHeight = lineHeight;
    page.pageWidth = pageWidth;
    page.pageHeight = pageHeight;
    page.continuing = continuing;
    page.textStyle = textStyle;
    page.textFont = textFont;
    page.textFG = textFG;
    page.textBG = textBG;
    page.textBrdr = textBrdr;
    page.pageHasScript = hasScript;
    page.pageHasTitle = hasTitle;
    page.titleSet = titleSet;
    std::memcpy(page.pendingText, pending.data(), pending.size());
    page.pendingLength = (int32_t)pending.size();
    page.pendingText[page.pendingLength] = 0;
    RebuildControlsTopFirst(ctx);
    return kBuildMarkupError;
}
