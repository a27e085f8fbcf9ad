// Built-in colour items of the page styles.
#include "forms/styles.h"

#include "runtime/app_context.h"

void ResetStyles(AppContext* ctx) { ctx->page.styleItems = DefaultStyleItems(); }
