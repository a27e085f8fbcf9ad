// Presentation of the pixel buffer: conversion into the window's format and copies to the window.
// The window itself is reached through the blit and title callbacks the X11 layer installs; without
// a window (tests, headless use) refreshes convert and count but copy nothing.
#pragma once
#include "runtime/pixel_convert.h"

struct AppContext;

struct PresentationState {
    WindowFormatKind format = FORMAT_NATIVE565;
    GreyTables grey = {};
    void* conversionBuffer = nullptr;  // window-format pixels; null when the image is the pixel buffer
    int blitBusy = 0;                  // a copy to the window is in progress
    long blitCount = 0;                // copies requested (diagnostics and tests)
    void (*windowBlit)(int x, int y, int w, int h) = nullptr;
    void (*windowTitle)(const char* text) = nullptr;
};

// The process-wide presentation state (host state, outside the application context).
PresentationState& Presentation();

// Chooses the window format and allocates the conversion buffer for the screen size. Depths 4 and 8
// build the grey tables first. Returns 1, or 0 when the buffer cannot be allocated.
int SetUpPresentation(AppContext* ctx, WindowFormatKind format);
void ReleasePresentation();

void RefreshScreen(AppContext* ctx);
void RefreshRect(AppContext* ctx, int x, int y, int w, int h);
void Blit(int x, int y, int w, int h);
void BlinkCaret(AppContext* ctx);
void SetWindowTitle(const char* text);
