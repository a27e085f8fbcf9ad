// A page that arrives in pieces of arbitrary sizes (as a server page is read) must come out exactly
// as one build of the whole text: same text runs, same controls at the same places with the same
// values, same page extent. The first input byte chooses the piece sizes; the rest is the page.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "forms/control.h"
#include "forms/form_builder.h"
#include "forms/page_loader.h"
#include "graphics/font.h"
#include "base/app_context.h"
#include "script/script_errors.h"

static AppContext* FuzzContext()
{
    static AppContext* ctx = [] {
        AppContext* c = CreateAppContext();
        InstallBuiltinFonts(c);
        SelectFont(c, 3);
        c->script.stepLimit = 20000;
        EnsurePageBuffer(c, 0);
        return c;
    }();
    return ctx;
}

static void Fresh(AppContext* ctx)
{
    ResetPageControls(ctx);
    ClearScriptError(ctx);
    ctx->runtime.quitRequested = 0;
    ctx->page.buildFailed = 0;
    ctx->page.titleSet = 0;
}

static std::string Snapshot(AppContext* ctx)
{
    std::string out;
    char line[128];
    for (TextRun* r = ctx->page.firstRun; r; r = r->next) {
        std::snprintf(line, sizeof line, "run %d,%d %d %d [", r->x, r->y, r->Font, r->FG);
        out += line;
        out += r->text ? r->text : "";
        out += "]\n";
    }
    for (Control* c = ctx->page.firstControl; c; c = c->next) {
        std::snprintf(line, sizeof line, "ctl %d %d,%d %dx%d ", c->type, c->X, c->Y, c->W, c->H);
        out += line;
        out += c->Name;
        out += " [";
        out += ControlValueText(ctx, c);
        out += "]\n";
    }
    std::snprintf(line, sizeof line, "extent %dx%d", ctx->page.pageWidth, ctx->page.pageHeight);
    return out + line;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2) return 0;
    AppContext* ctx = FuzzContext();
    uint32_t seed = data[0] * 2654435761u + 1;
    // Tags are searched for their end over at most 32760 bytes, so a page shorter than that has
    // no tag the pieces could treat differently from the whole text.
    std::string page((const char*)data + 1, size - 1 > 30000 ? 30000 : size - 1);
    for (char& c : page)
        if (c == 0) c = ' ';

    Fresh(ctx);
    std::vector<char> whole(page.begin(), page.end());
    whole.push_back(0);
    int wholeResult = GuardedBuildPage(ctx, whole.data(), "fuzz.htm", 0);
    int wholeHasScript = ctx->page.pageHasScript;
    std::string expected = wholeResult == kBuildDone ? Snapshot(ctx) : "";

    Fresh(ctx);
    char* buffer = ctx->runtime.pageBuffer;
    size_t at = 0;
    int carried = 0;
    int failed = 0;
    while (!failed) {
        seed = seed * 1103515245u + 12345u;
        size_t piece = 1 + (seed >> 16) % 97;
        if (at + piece > page.size()) piece = page.size() - at;
        std::memcpy(buffer + carried, page.data() + at, piece);
        at += piece;
        int last = at >= page.size();
        carried = BuildPagePiece(ctx, carried + (int)piece, last, "fuzz.htm");
        if (carried < 0) failed = 1;
        if (last) break;
    }
    if (wholeResult == kBuildMarkupError) {
        if (!ctx->page.buildFailed) std::abort();  // the same markup error must stop the pieces
        return 0;
    }
    if (wholeResult != kBuildDone || wholeHasScript || ctx->page.pageHasScript) return 0;
    if (failed || Snapshot(ctx) != expected) {
        std::fprintf(stderr, "pieces differ from the whole build\n--- whole\n%s\n--- pieces\n%s\n", expected.c_str(),
                     Snapshot(ctx).c_str());
        std::abort();
    }
    return 0;
}
