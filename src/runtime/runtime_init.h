// Initialisation and release of the runtime: the sequence that opens the bundle, the database,
// styles, configuration and fonts; the start page; the orderly shutdown.
#pragma once

struct AppContext;

// Registers the builtin families of the folders above the interpreter (data, forms, interaction,
// devices); the interpreter registers its own. Called by InitRuntime and by test contexts.
void RegisterBuiltinFamilies(AppContext* ctx);
// 1 ready; 0 the bundle file cannot be opened; -1 (or -2) the bundle's signature or version is not
// recognised.
int InitRuntime(AppContext* ctx, const char* bundleFileName);
// Shows the page "?0" and refreshes the screen.
void ShowStartPage(AppContext* ctx);
// The orderly shutdown: prints "closing Lumo", reports a pending script error, releases everything
// and exits with status 0.
[[noreturn]] void ShutdownRuntime(AppContext* ctx);
// Frees everything the context owns, then the context.
void ReleaseContext(AppContext* ctx);
