// The initialisation sequence, the start page and the orderly shutdown. Each subsystem is called
// through its own interface, in the order the runtime depends on.
#include "runtime/runtime_init.h"

#include <sys/shm.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "data/app_database.h"
#include "data/data_builtins.h"
#include "data/http_client.h"
#include "devices/device_builtins.h"
#include "devices/device_table.h"
#include "devices/object_bridge.h"
#include "devices/script_library.h"
#include "forms/signature_pad.h"
#include "forms/form_builder.h"
#include "forms/form_builtins.h"
#include "forms/form_objects.h"
#include "forms/picker_builtins.h"
#include "forms/ui_builtins.h"
#include "forms/page_loader.h"
#include "forms/styles.h"
#include "forms/popup_menu.h"
#include "forms/sync_progress.h"
#include "data/sync_engine.h"
#include "graphics/font.h"
#include "graphics/framebuffer.h"
#include "forms/image_paint.h"
#include "graphics/image.h"
#include "base/format_text.h"
#include "script/interpreter.h"
#include "script/script_errors.h"
#include "base/allocator.h"
#include "interaction/keyboard_builtins.h"
#include "interaction/dispatch.h"
#include "graphics/screen_refresh.h"
#include "base/app_context.h"
#include "forms/grid_builtins.h"
#include "interaction/input_builtins.h"
#include "interaction/journal.h"
#include "interaction/journal_builtins.h"
#include "runtime/presentation.h"
#include "base/text_utils.h"
#include "storage/bundle_store.h"
#include "storage/host_files.h"

// Brings the runtime up, shows the first page and takes everything down again. InitRuntime
// prepares buffers, devices, the interpreter and the hooks before it opens the bundle, and loads
// styles, configuration, fonts and icons only once that has succeeded. ShowStartPage relies on
// that work being complete. ReleaseContext serves both main's own exits and ShutdownRuntime, which
// reports a pending script error first and then ends the process.
void RegisterBuiltinFamilies(AppContext* ctx)
{
    static const ScriptBuiltinFamily* const kFamilies[] = {
        &DatabaseBuiltins, &FormObjectBuiltins, &UiBuiltins,     &KeyboardBuiltins, &InputBuiltins,
        &DeviceBuiltins,   &LibraryBuiltins,    &JournalBuiltins, &TransferBuiltins, &GridBuiltins,
        &PickerBuiltins,
    };
    for (const ScriptBuiltinFamily* family : kFamilies) RegisterBuiltinFamily(ctx, family);
    InstallDatabaseFieldHook(ctx);
}

int InitRuntime(AppContext* ctx, const char* bundleFileName)
{
    RuntimeBlock& r = ctx->runtime;
    std::srand((unsigned)std::time(nullptr));
    r.pageState = 0;
    ResetStyles(ctx);
    // Filled only while empty, so a device type set earlier is kept.
    if (r.deviceType[0] == 0) CopyText(r.deviceType, sizeof r.deviceType, "LIN");
    // The allocation is 10 bytes larger than the capacity recorded below. The null test keeps a
    // buffer that already exists.
    if (!r.pageBuffer) r.pageBuffer = (char*)std::calloc(32778, 1);
    r.pageBufferCapacity = 32768;
    if (!ctx->data.databaseName) ctx->data.databaseName = (char*)std::calloc(60, 1);
    char name[251];
    // A null or empty name falls back to "zad".
    CopyText(name, sizeof name, bundleFileName && bundleFileName[0] ? bundleFileName : "zad");
    CopyText(r.bundleFileName, sizeof r.bundleFileName, name);
    InitDevices(ctx);
    InitScript(ctx);
    RegisterBuiltinFamilies(ctx);
    InstallNavigationHooks(ctx);
    InstallFormObjectHooks(ctx);
    InstallSyncHooks(ctx);
    ctx->interaction.hooks.synchronise = [](AppContext* c) { SyncRun(c, 0); };
    InstallInteraction(ctx);
    InstallJournal(ctx);
    InstallObjectBridge(ctx);
    // The built-in fonts go in before the loop below tries the numbered font files.
    InstallBuiltinFonts(ctx);
    InitMenus(ctx);
    InstallPickers(ctx);
    RegisterImagePainters(ctx);
    RegisterSignaturePad(ctx);
    int opened = OpenBundle(ctx, name, 200);
    // The result is passed on because main tells the cases apart: 0 is reported as a missing file,
    // a negative value as a version mismatch. What has been set up by now stays in place, and the
    // caller must release it with ReleaseContext.
    if (opened != 1) return opened;
    BootstrapDatabase(ctx, name);
    LoadGlobalStyles(ctx);
    LoadConfigurationAtStartup(ctx);
    // Tries f0.fnt to f19.fnt. A slot whose file does not load is passed over and does not fail
    // the start.
    for (int slot = 0; slot < 20; slot++) {
        char fontName[16];
        FormatText(fontName, "f%d.fnt", slot);
        if (LoadFont(ctx, fontName, slot) == 1 && slot == ctx->graphics.currentFont) {
            // Reselect so that the context's font metrics come from the loaded file.
            SelectFont(ctx, 0);
            SelectFont(ctx, slot);
        }
    }
    LoadIconStrips(ctx);
    return 1;
}

void ShowStartPage(AppContext* ctx)
{
    SelectFont(ctx, 3);
    ResetCaret(ctx);
    ResetPageControls(ctx);
    ShowFirstPage(ctx);
    RefreshScreen(ctx);
}

void ReleaseContext(AppContext* ctx)
{
    RuntimeBlock& r = ctx->runtime;
    UnloadScriptLibraries(ctx);
    BridgeDestroyAll(ctx);
    // The interpreter is shut down while the context's buffers, files and bundle still exist;
    // those are released further down.
    ShutdownScript(ctx);
    ClearMessageQueue(ctx);
    ResetPageControls(ctx);
    std::free(r.pageBuffer);
    // The context is still handed to the calls below, so freed pointers are cleared rather than
    // left dangling.
    r.pageBuffer = nullptr;
    std::free(ctx->data.databaseName);
    ctx->data.databaseName = nullptr;
    lFreeAll(ctx);
    CloseDevices(ctx);
    SocketCloseAll(ctx);
    CloseAppDatabase(ctx);
    CloseAllHostFiles(ctx);
    CloseBundle(ctx);
    FreeAllFonts(ctx);
    FreeSymbols(ctx);
    // This frees an owned conversion buffer and clears the ownership flag, so the
    // PresentationState destructor, run by the delete below, does not free it a second time.
    ReleasePresentation(ctx);
    // An RGB565 window's pixel buffer may be its shared-memory image: detached, not freed.
    if (ctx->runtime.x11.framebufferShared) shmdt(ctx->graphics.framebuffer);
    else std::free(ctx->graphics.framebuffer);
    // The context must not be used after this; callers such as main's Leave return straight away.
    delete ctx;
}

void ShutdownRuntime(AppContext* ctx)
{
    std::puts("closing Lumo");
    // Must come before ReleaseContext, which shuts the interpreter down and deletes the context
    // that the report needs.
    ReportPendingScriptError(ctx);
    ReleaseContext(ctx);
    std::fflush(stdout);
    // Control does not return to the caller, so main's own release of the context is not reached
    // and it is freed only once.
    std::exit(0);
}
