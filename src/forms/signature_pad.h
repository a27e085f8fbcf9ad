// The signature pad: a full-screen overlay (kOverlaySignature) in which the user draws a signature
// with the pointer for the focused SIGNATURE control; "Ok" (or Enter) stores it in the bundle as
// two monochrome files named after the control's value: "<value>.sig" (run-length coded) and the
// thumbnail "<value>_tn.sig" that the control shows on the form.
//
// Signature file: one mode byte, then for mode 0 pairs (pixel byte, count 1..250) in row-major
// order over the ink area ended by the pair (0, 0); for mode 1 the pixel bytes themselves, 28 a
// row. A pixel byte holds 8 pixels, the leftmost in bit 7, 1 for ink. Thumbnail file: 48 rows of
// 7 bytes, 1 bit a pixel, leftmost in bit 7.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "forms/signature_pad_state.h"

struct AppContext;

// The signature file of an ink area: mode 0 runs, or mode 1 raw bytes when the runs would pass
// 32668 bytes. A count is never 0, so only the end pair reads as (0, 0).
void EncodeSignature(const uint8_t* ink, std::vector<uint8_t>* out);
// The thumbnail of an ink area whose first row lies at screen row firstScreenY: the rows at
// screen rows divisible by 4, each pixel byte giving two bits (ink in its left and right halves).
void EncodeSignatureThumbnail(const uint8_t* ink, int firstScreenY, std::vector<uint8_t>* out);
// Fills the ink area from a signature file, never past its end or the file's. Returns 1 when the
// file was a signature, 0 when it was empty or of an unknown mode (the area is then blank).
int DecodeSignature(const uint8_t* data, size_t size, uint8_t* ink);

// The bundle names of a value's signature and thumbnail. The value is shortened so that both
// names fit the bundle's name length whole (they can then never meet in one entry). Returns 0
// when the names are not valid bundle names.
int SignatureFileNames(AppContext* ctx, const char* value, std::string* signature, std::string* thumbnail);

// Opens the pad for the focused SIGNATURE control (through the modal overlay loop). Returns 0.
int SignaturePadOpen(AppContext* ctx);
// Overlay handlers.
int SignatureKey(AppContext* ctx, int key);
int SignaturePress(AppContext* ctx, int x, int y);
int SignatureDrag(AppContext* ctx, int x, int y);
int SignatureRelease(AppContext* ctx, int x, int y);
// Writes both files for the focused SIGNATURE control. Returns 1, or 0 when a file could not be
// written (the earlier files then stay as they were as far as the bundle allows).
int SignatureSave(AppContext* ctx);
// Loads the stored signature of the focused control into the pad's ink. Returns 1 when there was one.
int SignatureLoadIntoPad(AppContext* ctx);
// Draws the stored thumbnail of value at (x, y) in a white frame outlined in borderColour.
void SignatureDrawThumbnail(AppContext* ctx, int x, int y, const char* value, int borderColour);

// Registers the pad's overlay row (start-up).
void RegisterSignaturePad(AppContext* ctx);
