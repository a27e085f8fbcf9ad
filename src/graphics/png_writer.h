// Writes an RGB565 pixel area to a PNG file (screenshots, reference images).
#pragma once
#include <cstdint>

// Writes w x h pixels starting at pixels, rows stride pixels apart. Returns 1 or 0.
int WritePng565(const char* path, const uint16_t* pixels, int w, int h, int stride);
// Reads a PNG into RGB565 pixels (8-bit RGB or RGBA files); returns 1 or 0. *out is malloc'ed.
int ReadPng565(const char* path, uint16_t** out, int* w, int* h);
