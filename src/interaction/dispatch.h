// Input dispatch entry points: keys and pointer events of the window reach the current page here.
// Results: 0 nothing to do, 1 refresh, 2 key not used, 7 quit; a pending result (2 SUBMIT,
// 3 LINK, 4 BUTTON, 5 submission without a page, 9 IMAGE) replaces the result when set.
#pragma once
#include "forms/notify.h"

struct AppContext;

int DispatchKey(AppContext* ctx, int code, int keyArgument, int synthetic);
// A character replayed by the journal: taken only by a focused text field.
int DispatchChar(AppContext* ctx, int character, int synthetic);
int DispatchPointerDown(AppContext* ctx, int x, int y);
int DispatchDoublePress(AppContext* ctx, int x, int y);
int DispatchPointerUp(AppContext* ctx, int x, int y);
int DispatchPointerDrag(AppContext* ctx, int x, int y);

// Hosts that deliver pointer motion without a button and the secondary button use these; the X11
// host delivers neither.
int DispatchHover(AppContext* ctx, int x, int y);
int DispatchSecondaryPress(AppContext* ctx, int x, int y);
int DispatchSecondaryRelease(AppContext* ctx, int x, int y);

// Sets controls of the current page from a query text "?name=value&name=value"; returns 1.
int SetFormData(AppContext* ctx, const char* query);

// Connects the painters of this subsystem (page scroll bars, text fields) to the page painter.
void InstallInteraction(AppContext* ctx);
