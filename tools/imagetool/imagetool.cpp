// Image tool for application authors: converts a PNG picture into the runtime's ".bin" image file
// (raw, palette or compressed), turns a ".bin" file back into a PNG, and describes one.
//
//   imagetool encode <input.png> <output.bin> [--kind raw|palette|compressed] [--transparent COLOUR]
//   imagetool decode <input.bin> <output.png>
//   imagetool info <input.bin>
//
// COLOUR is an RGB565 number (decimal, or hex after 0x) or #RRGGBB. The default kind is
// compressed; palette needs a picture of at most 255 colours.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "graphics/image.h"
#include "graphics/png_writer.h"

namespace {

// Converts pictures between PNG and the runtime's image files by way of an RGB565 pixel buffer.
// Encode reads its options first, then loads the PNG, encodes it in memory and writes the result.
// Decode serves both the decode and the info command: it reads the header, then either prints it
// or goes on to decode the pixels from the same source. The handlers return the exit code of the
// process: 0 for success, 1 for a failed operation and 2 for wrong usage.
int Usage()
{
    std::fprintf(stderr,
                 "usage: imagetool encode <input.png> <output.bin> [--kind raw|palette|compressed] "
                 "[--transparent COLOUR]\n"
                 "       imagetool decode <input.bin> <output.png>\n"
                 "       imagetool info <input.bin>\n");
    return 2;
}

// Returns 1 and sets the colour on success, 0 otherwise. For #RRGGBB the top 5, 6 and 5 bits of
// the channels are kept: #FF8000 gives 31, 32 and 0, which is 0xFC00.
int ParseColour(const char* text, int* colour)
{
    char* end = nullptr;
    if (text[0] == '#') {
        if (std::strlen(text) != 7) return 0;
        long rgb = std::strtol(text + 1, &end, 16);
        if (*end) return 0;
        *colour = (int)((((rgb >> 19) & 0x1F) << 11) | (((rgb >> 10) & 0x3F) << 5) | ((rgb >> 3) & 0x1F));
        return 1;
    }
    long value = std::strtol(text, &end, 0);
    // The test for empty text is needed because strtol reads it as 0 and leaves end at the
    // terminator, just as after a valid number.
    if (!*text || *end || value < 0 || value > 0xFFFF) return 0;
    *colour = (int)value;
    return 1;
}

int ReadFile(const char* path, std::vector<uint8_t>* bytes)
{
    std::FILE* f = std::fopen(path, "rb");
    if (!f) return 0;
    uint8_t buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes->insert(bytes->end(), buffer, buffer + n);
    std::fclose(f);
    return 1;
}

// Any value other than raw and palette is named compressed.
const char* KindName(int kind)
{
    return kind == kImageRaw ? "raw" : kind == kImagePalette ? "palette" : "compressed";
}

int Encode(int argc, char** argv)
{
    if (argc < 4) return Usage();
    // A separate flag tells whether a colour was given, because key 0 is itself a valid colour,
    // black.
    int kind = kImageCompressed, transparent = 0, key = 0;
    for (int i = 4; i < argc; i++) {
        if (!std::strcmp(argv[i], "--kind") && i + 1 < argc) {
            std::string k = argv[++i];
            if (k == "raw") kind = kImageRaw;
            else if (k == "palette") kind = kImagePalette;
            else if (k == "compressed") kind = kImageCompressed;
            else return Usage();
        } else if (!std::strcmp(argv[i], "--transparent") && i + 1 < argc) {
            if (!ParseColour(argv[++i], &key)) return Usage();
            transparent = 1;
        } else {
            return Usage();
        }
    }
    // Filled by ReadPng565 and released here with free, on the size error as well as after
    // encoding.
    uint16_t* pixels = nullptr;
    int w = 0, h = 0;
    if (!ReadPng565(argv[2], &pixels, &w, &h)) {
        std::fprintf(stderr, "imagetool: cannot read the PNG picture %s\n", argv[2]);
        return 1;
    }
    if (w > 0xFFFF || h > 0xFFFF) {
        std::free(pixels);
        std::fprintf(stderr, "imagetool: %s is larger than 65535 pixels\n", argv[2]);
        return 1;
    }
    // This is only a warning; the file is still written in the chosen kind.
    if (transparent && kind != kImageCompressed)
        std::fprintf(stderr, "imagetool: only compressed files carry a transparent colour; give TransCol in the page\n");
    std::vector<uint8_t> file;
    int ok = EncodeImageFile(kind, w, h, pixels, transparent, key, &file);
    // The encoded bytes are in file by now, so the pixels can go before the result is checked,
    // which covers both outcomes.
    std::free(pixels);
    if (!ok) {
        std::fprintf(stderr, "imagetool: the picture cannot be written as a %s image%s\n", KindName(kind),
                     kind == kImagePalette ? " (more than 255 colours)" : "");
        return 1;
    }
    std::FILE* f = std::fopen(argv[3], "wb");
    // The short-circuit keeps fwrite away from a null file, and the branch closes the file only if
    // it was opened.
    if (!f || std::fwrite(file.data(), 1, file.size(), f) != file.size()) {
        if (f) std::fclose(f);
        std::fprintf(stderr, "imagetool: cannot write %s\n", argv[3]);
        return 1;
    }
    std::fclose(f);
    std::printf("%s: %d x %d, %s, %zu bytes\n", argv[3], w, h, KindName(kind), file.size());
    return 0;
}

// With describeOnly set there is no output path, so one argument fewer is expected.
int Decode(int argc, char** argv, int describeOnly)
{
    if (argc != (describeOnly ? 3 : 4)) return Usage();
    std::vector<uint8_t> bytes;
    if (!ReadFile(argv[2], &bytes)) {
        std::fprintf(stderr, "imagetool: cannot read %s\n", argv[2]);
        return 1;
    }
    ImageSource src;
    SetMemoryImageSource(&src, bytes.data(), bytes.size());
    ImageHeader h;
    if (ReadImageHeader(&src, &h) != IMAGE_OK) {
        std::fprintf(stderr, "imagetool: %s is not an image file (header)\n", argv[2]);
        return 1;
    }
    if (describeOnly) {
        std::printf("%s: %d x %d, %s", argv[2], h.width, h.height, KindName(h.kind));
        if (h.kind == kImagePalette) std::printf(", %d colours", h.paletteSize);
        if (h.hasTransparent) std::printf(", transparent colour %d", h.transparentColour);
        std::printf("\n");
        return 0;
    }
    // Checked before the buffer is allocated. The product is formed in 64 bits because 65535 x
    // 65535 is about 4.29 billion, more than a 32-bit int holds.
    if ((int64_t)h.width * h.height > kMaxCachedImagePixels || h.width == 0 || h.height == 0) {
        std::fprintf(stderr, "imagetool: %s has %d x %d pixels, which cannot be decoded\n", argv[2], h.width, h.height);
        return 1;
    }
    // Pixels of a compressed file's transparent colour are skipped by the decoder: start from it.
    std::vector<uint16_t> pixels((size_t)h.width * h.height, (uint16_t)(h.hasTransparent ? h.transparentColour : 0));
    // DecodeImageRows takes these two as outputs, but they are not read afterwards; the buffer was
    // already prefilled from the header.
    int transparent = 0, key = 0;
    int rc = DecodeImageRows(&src, &h, pixels.data(), h.width, h.height, 0, 0, &transparent, &key);
    if (rc != IMAGE_OK) {
        std::fprintf(stderr, "imagetool: %s is cut short or damaged\n", argv[2]);
        return 1;
    }
    if (!WritePng565(argv[3], pixels.data(), h.width, h.height, h.width)) {
        std::fprintf(stderr, "imagetool: cannot write %s\n", argv[3]);
        return 1;
    }
    return 0;
}

}  // namespace

// Only the presence of a command is checked here; Encode and Decode check their own argument
// counts.
int main(int argc, char** argv)
{
    if (argc < 2) return Usage();
    if (!std::strcmp(argv[1], "encode")) return Encode(argc, argv);
    if (!std::strcmp(argv[1], "decode")) return Decode(argc, argv, 0);
    if (!std::strcmp(argv[1], "info")) return Decode(argc, argv, 1);
    return Usage();
}
