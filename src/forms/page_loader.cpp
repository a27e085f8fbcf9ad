// Page loading and navigation.
#include "forms/page_loader.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "data/database.h"
#include "data/http_client.h"
#include "data/sync_engine.h"
#include "forms/builtin_pages.h"
#include "forms/config_file.h"
#include "forms/control.h"
#include "forms/form_builder.h"
#include "forms/markup.h"
#include "forms/paint.h"
#include "forms/show_message.h"
#include "forms/submit.h"
#include "forms/styles.h"
#include "graphics/framebuffer.h"
#include "graphics/text.h"
#include "base/app_context.h"
#include "base/format_text.h"
#include "graphics/screen_refresh.h"
#include "base/text_utils.h"
#include "script/interpreter.h"
#include "script/script_errors.h"
#include "storage/bundle_store.h"
#include "forms/repaint_marks.h"

static const char kUnableConnectPage[] =
    "Unable Connect \nto the server:\n\n<link name='test' value='Go Home' URL='?00'>";
static const char kUnreadablePage[] =
    "Page Not Available \nfrom the server:\n\n<link name='test' value='Go Home' URL='?00'>";
static const char kTooLongPage[] =
    "Page Too Large \nfrom the server:\n\n<link name='test' value='Go Home' URL='?00'>";
constexpr int kDefaultPageBufferCapacity = 32768;
constexpr int kMaxLoadDepth = 16;  // page scripts that load pages from their own load

// --- page buffer -------------------------------------------------------------------------------

char* EnsurePageBuffer(AppContext* ctx, int needed)
{
    RuntimeBlock& r = ctx->runtime;
    if (needed < 0) return nullptr;
    if (!r.pageBuffer) {
        int capacity = needed > kDefaultPageBufferCapacity ? needed : kDefaultPageBufferCapacity;
        r.pageBuffer = (char*)std::calloc((size_t)capacity + 10, 1);
        if (!r.pageBuffer) return nullptr;
        r.pageBufferCapacity = capacity;
    } else if (r.pageBufferCapacity < needed) {
        char* grown = (char*)std::realloc(r.pageBuffer, (size_t)needed + 10);
        if (!grown) return nullptr;
        r.pageBuffer = grown;
        r.pageBufferCapacity = needed;
    }
    if (r.pageBufferCapacity <= 0) r.pageBufferCapacity = kDefaultPageBufferCapacity;
    return r.pageBuffer;
}

int SetPageText(AppContext* ctx, const char* text, int length)
{
    char* buffer = EnsurePageBuffer(ctx, length + 1);
    if (!buffer) return 0;
    std::memcpy(buffer, text, (size_t)length);
    buffer[length] = 0;
    return 1;
}

// --- history -----------------------------------------------------------------------------------

static int PreviousIndex(int index) { return (index + kHistorySize - 1) % kHistorySize; }

const char* CurrentHistoryEntry(AppContext* ctx)
{
    NavigationState& nav = ctx->page.nav;
    return nav.history[PreviousIndex(nav.historyNext)];
}

void RecordInHistory(AppContext* ctx, const char* address, int skipIfSame)
{
    NavigationState& nav = ctx->page.nav;
    if (skipIfSame && std::strcmp(CurrentHistoryEntry(ctx), address) == 0) return;
    CopyText(nav.history[nav.historyNext], kHistoryEntryCapacity, address);
    CopyText(ctx->page.currentPageUrl, kPageUrlCapacity, nav.history[nav.historyNext]);
    nav.historyNext = (nav.historyNext + 1) % kHistorySize;
}

int HistoryBack(AppContext* ctx)
{
    NavigationState& nav = ctx->page.nav;
    nav.historyNext = PreviousIndex(nav.historyNext);  // now the entry of the page being left
    const char* entry = nav.history[PreviousIndex(nav.historyNext)];
    if (!entry[0] || (nav.loggedOn && std::strcmp(entry, "?L") == 0)) entry = "?00";
    CopyText(ctx->page.currentPageUrl, kPageUrlCapacity, entry);
    return nav.historyNext;
}

// --- reset -------------------------------------------------------------------------------------

int ResetPage(AppContext* ctx)
{
    ScriptBlock& s = ctx->script;
    FormsBlock& page = ctx->page;
    s.timerInterval = 0;
    if (s.scriptErrorText) s.scriptErrorText[0] = 0;
    std::memset(s.formEventPresent, 0, sizeof s.formEventPresent);
    if (ctx->data.databaseWorkspace)
        for (int w = 0; w < kDbWorkspaceCount; w++) RecSetClose(ctx->data.databaseWorkspace, w);
    ResetPageControls(ctx);  // releases all page memory, lists, focus, scroll, flow cursor
    // A page whose markup failed stays on screen until the user goes elsewhere; the page that
    // replaces it may build again.
    ctx->page.buildFailed = 0;
    ctx->interaction.overlayMode = 0;
    page.nav.pendingResult = 0;
    page.nav.localSubmit = 0;
    page.nav.pageQuery[0] = 0;
    page.nav.printLength = 0;  // a collection belonged to the page being left
    ResetCaret(ctx);
    page.focusMarkOn = 0;
    ClearScriptLabels(ctx);
    return 1;
}

// --- style files -------------------------------------------------------------------------------

int ApplyPageStyleFile(AppContext* ctx, const char* name)
{
    // Back to the defaults plus "global.css" when the previous page applied a style file of its
    // own, then this page's file.
    return ApplyPageStyles(ctx, name);
}

// --- building ----------------------------------------------------------------------------------

// Built-in and error pages show their own address in the window title, never the title a previous
// page set.
static void TakeOwnTitle(AppContext* ctx) { ctx->page.titleSet = 0; }

int BuildAddressedPage(AppContext* ctx, const char* address)
{
    char copy[kHistoryEntryCapacity];
    CopyText(copy, sizeof copy, address);
    RecordInHistory(ctx, copy, 1);
    return GuardedBuildPage(ctx, ctx->runtime.pageBuffer, copy, 0);
}

static void ShowBusy(AppContext* ctx)
{
    DrawBusyIndicator(ctx);
    RefreshScreen(ctx);
}

static int Refused(AppContext* ctx) { return ctx->runtime.quitRequested || ctx->script.scriptError; }

// Drops the part from the last '#' on, unless the '#' is the first character.
static void DropFragment(char* text)
{
    char* hash = std::strrchr(text, '#');
    if (hash && hash != text) *hash = 0;
}

static int ContainsNoCase(const char* text, const char* part) { return FindNoCase(text, part) != nullptr; }

static int BundlePageAction(AppContext* ctx, const char* argument)
{
    NavigationState& nav = ctx->page.nav;
    char name[kHistoryEntryCapacity];
    CopyText(name, sizeof name, argument);
    DropFragment(name);
    ResetCaret(ctx);
    ResetPage(ctx);
    char* amp = std::strchr(name, '&');
    if (amp) {
        CopyText(nav.pageQuery, sizeof nav.pageQuery, amp);
        *amp = 0;
    }
    if (ContainsNoCase(name, "logon.")) nav.loggedOn = 0;

    std::string text;
    if (ContainsNoCase(name, ".bas")) {
        char line[kHistoryEntryCapacity + 64];
        FormatText(line, "<LBASIC Name=\"lbasic\" type=\"main\" script=\"!%s\">\n", name);
        text = line;
    } else {
        size_t length = std::strlen(name);
        if (length > 4) {
            std::string style(name, length - 3);
            style += "css";
            ApplyPageStyleFile(ctx, style.c_str());
        }
        if (!name[0] || !IsValidBundleName(name[0] == '!' ? name + 1 : name) || !ReadBundleText(ctx, name, &text)) {
            TakeOwnTitle(ctx);
            char missing[kHistoryEntryCapacity + 32];
            FormatText(missing, "File Not Found %s \n\n\n", name);
            text = missing;
        }
    }
    if (!SetPageText(ctx, text.data(), (int)text.size())) return 0;
    // The caller recorded the address; the bare name gives the window title and the page's
    // companion script.
    char address[kHistoryEntryCapacity + 2];
    FormatText(address, "!%s", name[0] == '!' ? name + 1 : name);
    GuardedBuildPage(ctx, ctx->runtime.pageBuffer, address, 0);
    return 1;
}

int RunBuiltinAction(AppContext* ctx, char action, const char* argument)
{
    if (Refused(ctx)) return 0;
    NavigationState& nav = ctx->page.nav;
    if (action == '9') return BundlePageAction(ctx, argument);
    switch (action) {
    case '0':
        ResetCaret(ctx);
        ResetPage(ctx);
        TakeOwnTitle(ctx);
        if (nav.loggedOn) {
            GenerateHomePage(ctx);
            BuildAddressedPage(ctx, "?00");
        } else {
            GenerateLogonPage(ctx);
            BuildAddressedPage(ctx, "?L");
        }
        return 1;
    case '1':
    case '2':
        if (nav.loggedOn) SyncRun(ctx, action == '2');
        return 1;
    case '4': {
        const char* current = ctx->page.currentPageUrl;
        if (current[0] != '?') return 2;
        int capacity = EnsurePageBuffer(ctx, 0) ? ctx->runtime.pageBufferCapacity : 0;
        int length = BuildSubmissionText(ctx, ctx->runtime.pageBuffer, capacity);
        std::string submission(ctx->runtime.pageBuffer, (size_t)length);
        if (current[1] == 'L') {
            LogonCheck(ctx, submission.c_str());
            return 1;
        }
        if (current[1] == 'A') {
            SaveConfiguration(ctx);
            return 1;
        }
        return 2;
    }
    case 'A':
        ResetCaret(ctx);
        ResetPage(ctx);
        TakeOwnTitle(ctx);
        GenerateConfigPage(ctx);
        BuildAddressedPage(ctx, "?A");
        nav.localSubmit = 1;
        ReadConfiguration(ctx, nullptr, 1, 1);
        return 1;
    case 'H':
    case 'I': {
        HistoryBack(ctx);
        if (action == 'I') HistoryBack(ctx);
        char target[kPageUrlCapacity];
        CopyText(target, sizeof target, ctx->page.currentPageUrl);
        LoadPage(ctx, target);
        return 1;
    }
    default:
        ResetCaret(ctx);
        ResetPage(ctx);
        TakeOwnTitle(ctx);
        SetPageText(ctx, "No Content\n\n\n", 13);
        GuardedBuildPage(ctx, ctx->runtime.pageBuffer, nullptr, 0);
        return 1;
    }
}

// --- server pages ------------------------------------------------------------------------------

// Length of the bytes of a chunk that can be built now: everything before a tag whose end has not
// arrived yet (or a '<' too close to the end to tell whether a tag begins there). Tags are found
// exactly as the builder finds them, so the carried rest is joined to the next read and the page
// comes out as a build of the whole text would.
static int BuildableLength(const char* text, int length)
{
    constexpr int kLongestTagName = 9;
    int p = 0;
    while (p < length) {
        if (text[p] != '<') {
            p++;
            continue;
        }
        int code = LookupTag(text + p + 1, text + length);
        if (code == kTagNone) {
            if (length - p - 1 < kLongestTagName) return p;
            p++;
            continue;
        }
        int q = p + 3;
        char quote = 0;
        int ended = 0;
        for (; q < length; q++) {
            char b = text[q];
            if (quote) {
                if (b == quote) quote = 0;
            } else if (b == '"' || b == '\'') {
                quote = b;
            } else if (b == '>') {
                ended = 1;
                break;
            }
        }
        if (!ended) return p;
        p = q + 1;
    }
    return length;
}

static int ShowErrorPage(AppContext* ctx, const char* text)
{
    if (ctx->runtime.quitRequested) return 0;   // the program is ending: no page
    ResetPage(ctx);
    TakeOwnTitle(ctx);
    SetPageText(ctx, text, (int)std::strlen(text));
    BuildAddressedPage(ctx, "Error");
    return 0;
}

// Ends the request: closes the connection and gives the client its configuration back after an
// absolute address borrowed it.
static void EndServerRequest(AppContext* ctx, int restore)
{
    HttpClose(ctx);
    if (restore) HttpRestoreConfiguration(ctx);
}

int BuildPagePiece(AppContext* ctx, int length, int last, const char* address)
{
    char* buffer = ctx->runtime.pageBuffer;
    buffer[length] = 0;
    if (last) return GuardedBuildPage(ctx, buffer, address, 0) == kBuildDone ? 0 : -1;
    int ready = BuildableLength(buffer, length);
    if (ready == 0 && length >= ctx->runtime.pageBufferCapacity - 1) {
        // An unfinished tag fills the whole buffer: it can never end inside a buffer, so it is
        // built as it stands.
        ready = length;
    }
    std::string rest(buffer + ready, (size_t)(length - ready));
    buffer[ready] = 0;
    if (ready > 0 && GuardedBuildPage(ctx, buffer, address, 1) != kBuildDone) return -1;
    std::memcpy(buffer, rest.data(), rest.size());
    buffer[rest.size()] = 0;
    return (int)rest.size();
}

// Results of reading a server page.
enum ServerPageResult : int {
    kServerPageBuilt = 1,
    kServerPageRefused = 0,     // a build was refused, or the program is ending
    kServerPageUnreadable = -1, // no body could be read
    kServerPageTooLong = -2,    // the reply or its page passed the page budget
};

// A page that passed the budget of page memory while being built is too long, not a markup fault.
static int PastPageBudget(AppContext* ctx) { return ctx->page.pageBytes > kPageMemoryBudget; }

// Reads the reply body of the open connection into pageBuffer piece by piece and builds it. The
// request is ended before the last build, whose page script may itself load a page. A read that
// times out after some of the page came builds what came as the whole page.
static int ReadServerPage(AppContext* ctx, const char* address, int restore)
{
    ResetPage(ctx);
    if (!EnsurePageBuffer(ctx, 0)) {
        EndServerRequest(ctx, restore);
        return 0;
    }
    int capacity = ctx->runtime.pageBufferCapacity;
    int carried = 0;
    int64_t total = 0;
    int32_t contentLength = 0;
    int anyRead = 0;
    for (;;) {
        int n = HttpRead(ctx, ctx->runtime.pageBuffer + carried, capacity - 1 - carried, &contentLength);
        if (n < 0) {
            int32_t failure = ctx->data.http.failure;
            int ending = ctx->runtime.quitRequested != 0;
            if (failure == kHttpFailTooLong || ending || !anyRead) {
                EndServerRequest(ctx, restore);
                return failure == kHttpFailTooLong ? kServerPageTooLong : ending ? kServerPageRefused : kServerPageUnreadable;
            }
        }
        int last = n <= 0;
        if (n > 0) {
            anyRead = 1;
            total += n;
            if (contentLength > 0 && total >= contentLength) last = 1;
        }
        if (last) EndServerRequest(ctx, restore);
        carried = BuildPagePiece(ctx, carried + (n > 0 ? n : 0), last, address);
        if (carried < 0 && PastPageBudget(ctx)) {
            EndServerRequest(ctx, restore);
            return kServerPageTooLong;
        }
        if (last) return carried == 0 ? kServerPageBuilt : kServerPageRefused;
        if (carried < 0) break;
    }
    EndServerRequest(ctx, restore);
    return kServerPageRefused;
}

static int LoadServerPage(AppContext* ctx, const char* address)
{
    int y = ctx->runtime.screenHeight - ctx->graphics.fontHeight;
    DrawText(ctx, 0, y, "Setting Up...          ", 0, -1, 0);
    RefreshRect(ctx, 0, y, ctx->runtime.screenWidth, ctx->graphics.fontHeight);

    int restore = 0;
    const char* path = HttpUseAddress(ctx, address, &restore);
    if (!path || !HttpOpen(ctx, 0, path, nullptr, 0)) {
        EndServerRequest(ctx, restore);
        const char* reason = ctx->data.http.failureText;
        if (!reason[0]) return ShowErrorPage(ctx, kUnableConnectPage);
        // A refused TLS connection says why (a certificate for another host, expired, unknown).
        std::string page = "Unable Connect \nto the server:\n";
        for (const char* p = reason; *p; p++) page += *p == '<' || *p == '>' ? '?' : *p;
        page += "\n\n<link name='test' value='Go Home' URL='?00'>";
        return ShowErrorPage(ctx, page.c_str());
    }
    int built = ReadServerPage(ctx, address, restore);
    if (built == kServerPageTooLong) return ShowErrorPage(ctx, kTooLongPage);
    if (built == kServerPageUnreadable) return ShowErrorPage(ctx, kUnreadablePage);
    return built == kServerPageBuilt;
}

// --- load page ---------------------------------------------------------------------------------

static int LoadPageAt(AppContext* ctx, const char* address)
{
    NavigationState& nav = ctx->page.nav;
    if (!address || !address[0]) return 0;
    if ((address[0] == '?' || address[0] == '!') && !address[1]) return 0;
    // Synchronisation leaves the page on screen as it is: no reset.
    if (nav.loggedOn && address[0] == '?' && (address[1] == '1' || address[1] == '2'))
        return RunBuiltinAction(ctx, address[1], address + 2);
    if (!ResetPage(ctx)) return 0;

    if (!nav.loggedOn) {
        TakeOwnTitle(ctx);
        if (ConfigFileExists(ctx)) {
            GenerateLogonPage(ctx);
            BuildAddressedPage(ctx, "?L");
        } else {
            GenerateConfigPage(ctx);
            BuildAddressedPage(ctx, "?A");
        }
        nav.localSubmit = 1;
        return 1;
    }

    ShowBusy(ctx);
    if (address[0] == '?') {
        char argument[kHistoryEntryCapacity];
        CopyText(argument, sizeof argument, address + 2);
        if (address[1] != '9') DropFragment(argument);
        return RunBuiltinAction(ctx, address[1], argument);
    }
    if (address[0] == '!') return RunBuiltinAction(ctx, '9', address + 1);
    return LoadServerPage(ctx, address);
}

int LoadPage(AppContext* ctx, const char* address)
{
    NavigationState& nav = ctx->page.nav;
    if (nav.loadDepth >= kMaxLoadDepth) return 0;
    // The address may live in the page being replaced (a LINK's URL) or in the history entry that
    // a build overwrites: work on a copy.
    char copy[kHistoryEntryCapacity];
    CopyText(copy, sizeof copy, address ? address : "");
    nav.loadDepth++;
    int result = LoadPageAt(ctx, copy);
    nav.loadDepth--;
    if (nav.loadDepth == 0 && !ctx->runtime.quitRequested) PaintPageNow(ctx);
    return result;
}

int FollowLink(AppContext* ctx, const char* address)
{
    char copy[kHistoryEntryCapacity];
    CopyText(copy, sizeof copy, address ? address : "");
    int back = copy[0] == '?' && (copy[1] == 'H' || copy[1] == 'I');
    if (!back && copy[0] && !((copy[0] == '?' || copy[0] == '!') && !copy[1])) RecordInHistory(ctx, copy, 1);
    return LoadPage(ctx, copy);
}

int FollowListChoice(AppContext* ctx, Control* list)
{
    if (!list || ClassIndexOf(list) != kTagList) return 0;
    const char* value = ControlValueText(ctx, list);
    if (value[0] != '?' && value[0] != '!') return 0;
    FollowLink(ctx, value);
    return 1;
}

// --- print collection --------------------------------------------------------------------------

// Builds the collection into the page at the flow cursor and empties it. With wholeTags, only the
// part before an unfinished tag is built and that tag stays collected for the next piece.
static void BuildCollection(AppContext* ctx, int wholeTags)
{
    NavigationState& nav = ctx->page.nav;
    char* buffer = ctx->runtime.pageBuffer;
    int ready = wholeTags ? BuildableLength(buffer, nav.printLength) : nav.printLength;
    std::string rest(buffer + ready, (size_t)(nav.printLength - ready));
    buffer[ready] = 0;
    Control* focus = ctx->page.focusControl;
    // Markup a script cannot get right stops the script (error 28) and leaves the page as it was.
    if (ready > 0 && BuildAddedMarkup(ctx, buffer) == kBuildMarkupError && !ctx->page.buildFailed)
        RaiseScriptError(ctx, kErrSyntax);
    if (focus) ctx->page.focusControl = focus;  // the focused control stays focused
    std::memcpy(buffer, rest.data(), rest.size());
    nav.printLength = (int)rest.size();
    buffer[nav.printLength] = 0;
}

int AddMarkupToPage(AppContext* ctx, const char* text, int length, int kind)
{
    if (ctx->runtime.quitRequested) return 0;
    NavigationState& nav = ctx->page.nav;
    if (!EnsurePageBuffer(ctx, 0)) return 0;
    char* buffer = ctx->runtime.pageBuffer;
    int limit = ctx->runtime.pageBufferCapacity - 100;  // bytes a collection may hold
    if (length < 0) length = (int)std::strlen(text);
    if (kind == kPrintStart) {
        int recorded = nav.printKind;
        nav.printKind = kPrintStart;
        if (recorded != kPrintBuild) return 0;
        nav.printLength = 0;
        kind = kPrintAppend;
    }
    if (kind == kPrintAppend && nav.printLength + length <= limit) {
        std::memcpy(buffer + nav.printLength, text, (size_t)length);
        nav.printLength += length;
        buffer[nav.printLength] = 0;
        nav.printKind = kPrintAppend;
        return 1;
    }
    // Build. A text that does not fit is added in pieces; each time the collection is full, the
    // part before an unfinished tag is built and the tag is completed by the next piece, so the
    // page comes out as one build of the whole text would.
    while (length > 0) {
        int room = limit - nav.printLength;
        if (room <= 0) {
            BuildCollection(ctx, 1);
            room = limit - nav.printLength;
            if (room <= 0) {  // one tag larger than the whole collection: built as it stands
                BuildCollection(ctx, 0);
                room = limit;
            }
        }
        int piece = length < room ? length : room;
        std::memcpy(buffer + nav.printLength, text, (size_t)piece);
        nav.printLength += piece;
        buffer[nav.printLength] = 0;
        text += piece;
        length -= piece;
    }
    BuildCollection(ctx, 0);
    nav.printKind = kPrintBuild;
    return 1;
}

// --- start-up and hooks ------------------------------------------------------------------------

int LoadConfigurationAtStartup(AppContext* ctx) { return ReadConfiguration(ctx, nullptr, 0, 1); }

int ShowFirstPage(AppContext* ctx) { return LoadPage(ctx, "?0"); }

static void PrintHook(AppContext* ctx, const char* text, int length, int endOfLine)
{
    AddMarkupToPage(ctx, text, length, endOfLine ? kPrintBuild : kPrintAppend);
}

static int LoadUrlHook(AppContext* ctx, const char* url)
{
    uint32_t generation = ctx->page.pageGeneration;
    FollowLink(ctx, url);
    return ctx->page.pageGeneration != generation;  // the page was left
}

static int SubmitHook(AppContext* ctx)
{
    uint32_t generation = ctx->page.pageGeneration;
    SubmitForm(ctx);
    return ctx->page.pageGeneration != generation;
}

static int LoggedOnHook(AppContext* ctx) { return ctx->page.nav.loggedOn; }

void InstallNavigationHooks(AppContext* ctx)
{
    ScriptHooks& h = ctx->script.hooks;
    h.printText = PrintHook;
    h.loadUrl = LoadUrlHook;
    h.submit = SubmitHook;
    h.isLoggedOn = LoggedOnHook;
}
