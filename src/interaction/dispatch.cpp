// Input dispatch. Until the page has controls that take input, every event is accepted and
// nothing needs repainting.
#include "interaction/dispatch.h"

#include "runtime/app_context.h"

int DispatchKey(AppContext* ctx, int code, int keyArgument, int synthetic) { return 0; }
int DispatchPointerDown(AppContext* ctx, int x, int y) { return 0; }
int DispatchDoublePress(AppContext* ctx, int x, int y) { return 0; }
int DispatchPointerUp(AppContext* ctx, int x, int y) { return 0; }
int DispatchPointerDrag(AppContext* ctx, int x, int y) { return 0; }
