// Input dispatch entry points: keys and pointer events of the window reach the current page here.
// Results: 0 nothing to do, 1 refresh, 2 key not used, 7 quit.
#pragma once

struct AppContext;

int DispatchKey(AppContext* ctx, int code, int keyArgument, int synthetic);
int DispatchPointerDown(AppContext* ctx, int x, int y);
int DispatchDoublePress(AppContext* ctx, int x, int y);
int DispatchPointerUp(AppContext* ctx, int x, int y);
int DispatchPointerDrag(AppContext* ctx, int x, int y);
