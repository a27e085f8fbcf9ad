// The IMAGE control's painters over the image decoder.
#pragma once

struct AppContext;
struct Control;

// The IMAGE control: its picture at screen position (x, y), and the size of a hidden one taken
// from its file header when W or H is still 0.
void PaintImagePicture(AppContext* ctx, Control* c, int x, int y, int focused);
void MeasureImageControl(AppContext* ctx, Control* c, int x, int y, int focused);
// Drops the decoded copy an IMAGE keeps (when its source changes), so the next paint loads the
// file again.
void ReleaseKeptImage(AppContext* ctx, Control* c);
// Installs the two as the painting code's IMAGE painters.
void RegisterImagePainters(AppContext* ctx);
