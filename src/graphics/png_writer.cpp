// PNG output and input of RGB565 pixel areas through libpng. Colours are widened by repeating
// their top bits so that 0xFFFF becomes pure white and the way back is exact.
#include "graphics/png_writer.h"

#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

int WritePng565(const char* path, const uint16_t* pixels, int w, int h, int stride)
{
    if (w <= 0 || h <= 0) return 0;
    FILE* f = std::fopen(path, "wb");
    if (!f) return 0;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // libpng reports errors by jumping back to this setjmp, so a failure in the calls below also
    // ends in this branch, which releases the structures and closes the file.
    if (!png || !info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(f);
        return 0;
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, (png_uint_32)w, (png_uint_32)h, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    std::vector<png_byte> row((size_t)w * 3);
    for (int y = 0; y < h; y++) {
        // The stride counts pixels, not bytes, and may exceed w when the area is part of a wider
        // picture.
        const uint16_t* src = pixels + (size_t)y * (size_t)stride;
        for (int x = 0; x < w; x++) {
            uint16_t p = src[x];
            int r = (p >> 11) & 31, g = (p >> 5) & 63, b = p & 31;
            // A red of 16 becomes 128 + 4 = 132, and 132 >> 3 gives 16 again in ReadPng565.
            row[(size_t)x * 3 + 0] = (png_byte)((r << 3) | (r >> 2));
            row[(size_t)x * 3 + 1] = (png_byte)((g << 2) | (g >> 4));
            row[(size_t)x * 3 + 2] = (png_byte)((b << 3) | (b >> 2));
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
    return 1;
}

int ReadPng565(const char* path, uint16_t** out, int* w, int* h)
{
    png_image image = {};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path)) return 0;
    // Makes libpng convert grey, palette and 16-bit files to three bytes a pixel. It must be set
    // before PNG_IMAGE_SIZE, which computes the buffer size from it.
    image.format = PNG_FORMAT_RGB;
    std::vector<png_byte> rgb(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) {
        png_image_free(&image);
        return 0;
    }
    size_t count = (size_t)image.width * image.height;
    // The extra byte keeps the request above zero. On success the buffer passes to the caller, who
    // must release it with free; on failure the outputs are left unset.
    uint16_t* pixels = (uint16_t*)std::malloc(count * sizeof(uint16_t) + 1);
    if (!pixels) return 0;
    for (size_t k = 0; k < count; k++) {
        int r = rgb[k * 3], g = rgb[k * 3 + 1], b = rgb[k * 3 + 2];
        pixels[k] = (uint16_t)(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3));
    }
    *out = pixels;
    *w = (int)image.width;
    *h = (int)image.height;
    return 1;
}
