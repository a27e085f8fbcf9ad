// FormsBlock: the current page: its controls, text runs, focus, layout cursor, build state and
// the colour items every new control takes its colours from.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

#include "forms/bridge_hooks.h"
#include "forms/data_grid_view.h"
#include "forms/calculator.h"
#include "forms/calendar.h"
#include "forms/lookup_list.h"
#include "forms/menu_state.h"
#include "forms/navigation.h"
#include "forms/notify.h"
#include "forms/overlay_class.h"
#include "forms/paint_slots.h"
#include "forms/repaint_marks.h"
#include "forms/signature_pad_state.h"
#include "forms/styles.h"

struct Control;

// A run of static page text.
struct TextRun {
    int32_t length;  // bytes
    int32_t x, y;    // page coordinates
    int32_t Style, Font;
    int32_t FG, BG, Brdr;
    char* text;  // length + 10 bytes; null when length is 0
    TextRun* next;
};

constexpr int kPendingTextLimit = 1020;     // a run is cut before a character at this length
constexpr int kPendingTextCapacity = 1032;  // room for the limit, a last character and the NUL
constexpr int kErrorExcerptLength = 255;
constexpr int kPageUrlCapacity = 1030;
constexpr int kWindowTitleCapacity = 256;
constexpr int kMaxOpenFrames = 16;
constexpr size_t kPageChunkSize = 64 * 1024;  // records of a page are carved from chunks this size
constexpr uint64_t kPageMemoryBudget = 64u << 20;  // a build that needs more fails like a bad tag

struct FormsBlock {
    Control* firstControl = nullptr;   // page order
    Control* lastControl = nullptr;
    Control* focusControl = nullptr;
    Control* previousFocus = nullptr;
    int32_t controlCount = 0;
    Control** controlsTopFirst = nullptr;  // controls in reverse page order, for hit tests
    int32_t controlsTopFirstCapacity = 0;
    TextRun* firstRun = nullptr;
    TextRun* lastRun = nullptr;
    int32_t focusMarkOn = 0;

    int32_t pageWidth = 0;  // page extent
    int32_t pageHeight = 0;
    int32_t scrollX = 0;
    int32_t scrollY = 0;
    int32_t layoutX = 0;  // flow cursor, kept between the chunks of one page
    int32_t layoutY = 0;

    // Layout state that runs on from one partial build (a chunk still arriving) to the next.
    int32_t continuing = 0;  // 1 after a partial build until the page is complete or reset
    int32_t lineHeight = 0;
    int32_t textStyle = 0, textFont = 0, textFG = 0, textBG = 0, textBrdr = 0;
    int32_t pendingLength = 0;
    char pendingText[kPendingTextCapacity] = {};

    int32_t pageHasScript = 0;
    int32_t pageHasTitle = 0;
    int32_t titleSet = 0;  // a TITLE value or a script set the window title
    int32_t buildFailed = 0;
    int32_t building = 0;
    int32_t errorPosition = 0;  // index of the '<' of the tag being built
    char errorExcerpt[kErrorExcerptLength + 1] = {};
    char currentPageUrl[kPageUrlCapacity] = {};
    char windowTitle[kWindowTitleCapacity] = {};  // last title given to the window

    int32_t signatureBoxWidth = 56;  // size given to SIGNATURE boxes
    int32_t signatureBoxHeight = 48;
    int32_t scrollBarSize = 14;

    Control* openFrames[kMaxOpenFrames] = {};  // stack of open modal frames, innermost last
    int32_t openFrameCount = 0;

    char* chunkCursor = nullptr;  // free part of the current page chunk
    size_t chunkRemaining = 0;
    uint64_t pageBytes = 0;  // bytes the page's records took from the tracked allocator
    uint32_t pageGeneration = 0;  // advanced by every page reset; callers compare it around scripts

    std::array<uint16_t, kStyleItemCount> styleItems = DefaultStyleItems();
    int32_t globalStylesCurrent = 0;  // the items are the defaults plus "global.css" and nothing else
    int32_t paintEventDepth = 0;      // "Form_Paint" is running: nested repaints do not raise it again

    PainterSlots painterSlots;
    RepaintMarks marks;  // what handlers changed and the next PaintMarked paints (forms/repaint_marks.h)
    BridgeHooks bridge;  // LDO controls and their plug-in objects (forms/bridge_hooks.h)
    OverlayTable overlays = {{nullptr, nullptr, nullptr, nullptr, nullptr, &dataGridOverlay, nullptr, nullptr,
                              &listDropDownOverlay, nullptr}};  // by overlay mode (forms/overlay_class.h)
    DataGridState dataGrid;  // the data grid view (forms/data_grid_view.h)
    NotifyQueue notes;  // messages waiting for "Form_Notify" (forms/notify.h); outlive the page

    NavigationState nav;  // logon state, history, configuration (forms/navigation.h)
    MenuBoxState menus;   // popup menu, message box, interface texts (forms/menu_state.h)
    SignaturePadState signaturePad;  // the signature pad (forms/signature_pad.h)
    // The pickers of DATE, LUT and CALC fields and their builtins (forms/calendar.h,
    // forms/lookup_list.h, forms/calculator.h).
    CalendarState calendar;
    LookupState lookup;
    CalculatorState calculator;
};
