// A context with an 800 x 600 pixel buffer, the built-in fonts and font 3 selected: the screen the
// drawing, menu and picker benchmarks work on.
#pragma once
#include "base/app_context.h"
#include "graphics/font.h"
#include "graphics/framebuffer.h"

inline AppContext* NewBenchScreen()
{
    AppContext* c = CreateAppContext();
    c->runtime.screenWidth = 800;
    c->runtime.screenHeight = 600;
    CreateFramebuffer(c);
    InstallBuiltinFonts(c);
    SelectFont(c, 3);
    return c;
}
