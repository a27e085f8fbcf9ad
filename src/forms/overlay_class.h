// Overlays: the full-screen pieces that capture input while open (the popup menu, an open LIST
// drop-down, and the lookup list, signature pad, data grid, calendar and calculator to come).
// Each is one OverlayClass row registered in the context for its overlay mode; the dispatch sends
// the mode's input to it and the page painter paints it over the backdrop of its mode.
#pragma once
#include <cstdint>

struct AppContext;

// Overlay modes (InteractionBlock::overlayMode).
enum OverlayModeValue : int {
    kOverlayNone = 0,
    kOverlayMenu = 2,
    kOverlayLookup = 3,
    kOverlaySignature = 4,
    kOverlayDataGrid = 5,
    kOverlayCalendar = 7,
    kOverlayDropDown = 8,
    kOverlayCalculator = 9,
    kOverlayModeCount = 10,
};

// What of the page is painted under the overlay of a mode.
enum OverlayBackdrop : int8_t {
    kBackdropBare = 0,      // text runs, page bars and keyboard, no controls; the overlay paints itself
    kBackdropPage = 1,      // the page with its bars, controls painted again, then the overlay (menu)
    kBackdropAlone = 2,     // nothing: the overlay covers the screen (data grid)
    kBackdropText = 3,      // the text runs only (signature pad)
    kBackdropControls = 4,  // controls and text runs, no bars; the window is redrawn after
    kBackdropControlsKeyboard = 5,  // the same with the on-screen keyboard over it (lookup list)
};
// Backdrop of a mode (modes without an overlay of their own: bare).
int OverlayBackdropOf(int mode);

// Input handlers, painter and close of one overlay. A missing handler ignores the event (result 0).
struct OverlayClass {
    const char* name = {};
    int32_t mode = {};              // OverlayModeValue it is opened with
    int (*key)(AppContext* ctx, int key, int keyArgument, int synthetic) = {};
    int (*press)(AppContext* ctx, int x, int y) = {};
    int (*drag)(AppContext* ctx, int x, int y, int pressX, int pressY) = {};
    int (*release)(AppContext* ctx, int x, int y) = {};
    int (*doublePress)(AppContext* ctx, int x, int y) = {};
    // Paints the overlay over its backdrop (a bare backdrop: after the page, by the dispatch).
    void (*paint)(AppContext* ctx) = {};
    void (*close)(AppContext* ctx) = {};
};

extern const OverlayClass listDropDownOverlay;  // forms/controls/list.cpp
// The modal message box (forms/message_box.cpp): not a mode of its own, it opens over the page or
// over any overlay and takes the keys and presses before them while it is open.
extern const OverlayClass messageBoxOverlay;

// The overlays of the context by mode; the LIST drop-down is there from the start.
struct OverlayTable {
    const OverlayClass* byMode[kOverlayModeCount] = {};
    const OverlayClass* box = &messageBoxOverlay;  // served while a message box is open
};

// Registers the overlay for its mode (replacing the one there); null rows are ignored.
void RegisterOverlay(AppContext* ctx, const OverlayClass* overlay);
// The overlay of a mode, or null.
const OverlayClass* OverlayOf(AppContext* ctx, int mode);

// Whether an overlay may open now: no overlay and no message box is open and no script waits in
// a modal overlay loop. The script timer runs inside modal loops, so without this a timer handler
// could open an overlay inside the one it interrupted and free that one's state.
int OverlayMayOpen(AppContext* ctx);

// Opens the overlay of the mode for a script builtin (its state already set up by the caller),
// paints it and runs the modal pump until the overlay leaves the mode (its handlers set the mode
// back to none when it closes) or the program quits; the page is painted again after. The script
// timer does not run while it waits. Returns -1 without opening when OverlayMayOpen refuses, 1
// after the overlay closed, 0 when no pump is installed (headless: the overlay stays open for the
// caller's tests to drive through the dispatch).
int RunOverlayModal(AppContext* ctx, int mode);
