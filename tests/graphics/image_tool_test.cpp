// The image tool: PNG pictures encoded into each kind of image file and decoded back unchanged,
// the transparent colour carried by compressed files, and the refusals.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "graphics/image.h"
#include "graphics/png_writer.h"
#include "support/test_context.h"

namespace {

// Runs the command-line image tool as a child process and judges it by its exit status and the
// files it leaves. Two PNG pictures are written first; the output of each accepted encoding is
// then read as bytes, its header checked, and decoded by the tool into a PNG that must match the
// source pixels. Refused encodings are judged by status alone.
int RunTool(const std::string& arguments)
{
    // The line goes through a shell, so an argument such as '#FF00FF' needs its quotes, or the
    // shell would take the rest for a comment.
    std::string command = std::string(LUMO_IMAGETOOL) + " " + arguments + " > /dev/null 2>&1";
    int status = std::system(command.c_str());
    // A tool ended by a signal gives -1, which no row expects.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::vector<uint8_t> ReadAll(const std::string& path)
{
    std::vector<uint8_t> bytes;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return bytes;
    // An int keeps EOF apart from the byte 0xFF.
    int c;
    while ((c = std::fgetc(f)) != EOF) bytes.push_back((uint8_t)c);
    std::fclose(f);
    return bytes;
}

TEST(ImageTool, RoundTripsAndRefusals)
{
    std::string dir = MakeScratchDir("imagetool");
    // 20 x 10 with 200 colours (fits a palette) and one with 300 (does not).
    std::vector<uint16_t> few(200), many(300);
    for (int i = 0; i < 200; i++) few[i] = (uint16_t)(i * 0x0123);
    // From i = 256 on the product passes 65535 and wraps, but 0x0101 is odd, so the 300 values
    // still all differ.
    for (int i = 0; i < 300; i++) many[i] = (uint16_t)(i * 0x0101);
    ASSERT_EQ(WritePng565((dir + "/few.png").c_str(), few.data(), 20, 10, 20), 1);
    ASSERT_EQ(WritePng565((dir + "/many.png").c_str(), many.data(), 30, 10, 30), 1);
    struct Case {
        const char* id;
        std::string arguments;
        // 1 stands for work that failed, 2 for arguments that were not understood.
        int status;
        int kind;  // of the written file, -1 when none is expected
        int transparent;
    } cases[] = {
        {"raw", "encode " + dir + "/few.png " + dir + "/raw.bin --kind raw", 0, kImageRaw, 0},
        {"palette", "encode " + dir + "/few.png " + dir + "/palette.bin --kind palette", 0, kImagePalette, 0},
        {"compressed-default", "encode " + dir + "/few.png " + dir + "/packed.bin --transparent '#FF00FF'", 0,
         kImageCompressed, 1},
        {"palette-too-many-colours", "encode " + dir + "/many.png " + dir + "/no.bin --kind palette", 1, -1, 0},
        {"missing-png", "encode " + dir + "/none.png " + dir + "/no.bin", 1, -1, 0},
        {"bad-colour", "encode " + dir + "/few.png " + dir + "/no.bin --transparent '#FF00'", 2, -1, 0},
        {"bad-kind", "encode " + dir + "/few.png " + dir + "/no.bin --kind jpeg", 2, -1, 0},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(RunTool(c.arguments), c.status) << c.id;
        if (c.kind < 0) continue;
        // The output path is what lies between ".png " and the next space, so the scratch path
        // must contain no spaces.
        std::string bin = c.arguments.substr(c.arguments.find(".png ") + 5);
        bin = bin.substr(0, bin.find(' '));
        std::vector<uint8_t> file = ReadAll(bin);
        ImageHeader h;
        ASSERT_EQ(ParseImageHeader(file.data(), (int)std::min<size_t>(file.size(), 12), &h), IMAGE_OK) << c.id;
        EXPECT_EQ(h.kind, c.kind) << c.id;
        EXPECT_EQ(h.hasTransparent, c.transparent) << c.id;
        if (c.transparent) {
            // Red and blue 255 become 31 each and green 0. The picture's highest value is 0xE235,
            // so no pixel has this colour.
            EXPECT_EQ(h.transparentColour, 0xF81F) << c.id;
        }
        ASSERT_EQ(RunTool("decode " + bin + " " + bin + ".png"), 0) << c.id;
        uint16_t* back = nullptr;
        int w = 0, hh = 0;
        ASSERT_EQ(ReadPng565((bin + ".png").c_str(), &back, &w, &hh), 1) << c.id;
        // The accepted rows all start from few.png, and comparing vectors checks the pixel count
        // too.
        EXPECT_EQ(std::vector<uint16_t>(back, back + w * hh), few) << c.id;
        std::free(back);
    }
    std::vector<uint8_t> cut = ReadAll(dir + "/raw.bin");
    std::FILE* f = std::fopen((dir + "/cut.bin").c_str(), "wb");
    // One byte less leaves the last pixel half there.
    std::fwrite(cut.data(), 1, cut.size() - 1, f);
    std::fclose(f);
    EXPECT_EQ(RunTool("decode " + dir + "/cut.bin " + dir + "/cut.png"), 1);
    EXPECT_EQ(RunTool("info " + dir + "/cut.bin"), 0);  // the header is whole
}

}  // namespace
