// AppContext: the single application context, one state block per subsystem. Every long-lived
// structure of the program hangs off it; it is created once at start-up and never copied.
#pragma once
#include "data/data_block.h"
#include "devices/devices_block.h"
#include "forms/forms_block.h"
#include "graphics/graphics_block.h"
#include "interaction/interaction_block.h"
#include "runtime/runtime_block.h"
#include "script/script_block.h"
#include "storage/storage_block.h"

struct AppContext {
    RuntimeBlock runtime;          // host: screen, quit request, allocation list, page buffer
    StorageBlock bundle;           // bundle store
    GraphicsBlock graphics;        // pixel buffer, caret, fonts
    FormsBlock page;               // controls of the current page, styles
    InteractionBlock interaction;  // overlays, focus routing, scrolling
    ScriptBlock script;            // interpreter
    DataBlock data;                // database, HTTP, synchronisation
    DevicesBlock devices;          // devices, libraries, object bridge

    AppContext() = default;
    ~AppContext() = default;
    AppContext(const AppContext&) = delete;
    AppContext& operator=(const AppContext&) = delete;
};

// Creates a context with every block at its defaults.
AppContext* CreateAppContext();
// Allocates the pixel buffer for the screen size and sets the framebuffer, view and initial sizes.
int CreateFramebuffer(AppContext* ctx);
