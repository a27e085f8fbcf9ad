// Painting of the page into the pixel buffer: controls, text runs, the failed-build display and
// the focus mark.
#pragma once

struct AppContext;

// Paints the whole page (after loading, scrolling or script changes) and brings it to the window.
void PaintPage(AppContext* ctx);
