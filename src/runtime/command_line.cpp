// Command-line options. Option names ignore case; each option with a value takes exactly the next
// argument, and a value option standing last is ignored. Integers are read like atol.
#include "runtime/command_line.h"

#include <cstdlib>

#include "base/text_utils.h"

void ParseCommandLine(int argc, const char* const* argv, CommandLine* out)
{
    *out = CommandLine();
    if (argc > 0 && argv[0]) CopyText(out->bundleName, sizeof out->bundleName, argv[0]);
    for (int i = 1; i < argc; i++) {
        const char* word = argv[i];
        if (word[0] != '-') {
            CopyText(out->bundleName, sizeof out->bundleName, word);
            out->hasBundle = 1;
            continue;
        }
        if (CompareNoCase(word, "-v") == 0) {
            out->verbosity++;
            continue;
        }
        int* target = nullptr;
        bool isDebug = CompareNoCase(word, "-debug") == 0;
        if (CompareNoCase(word, "-mode") == 0) target = &out->mode;
        else if (CompareNoCase(word, "-x") == 0) target = &out->x;
        else if (CompareNoCase(word, "-y") == 0) target = &out->y;
        else if (CompareNoCase(word, "-w") == 0) target = &out->w;
        else if (CompareNoCase(word, "-h") == 0) target = &out->h;
        if (!target && !isDebug) continue;  // unknown options are ignored
        if (i + 1 >= argc) break;           // a value option standing last has no value
        const char* value = argv[++i];
        if (isDebug)
            CopyText(out->debugName, sizeof out->debugName, value);
        else
            *target = (int)std::atol(value);
    }
}

void ApplyScreenSize(const CommandLine& cl, int* width, int* height)
{
    if (cl.x > 0) *width = cl.x;
    if (cl.y > 0) *height = cl.y;
    if (cl.mode == 4) *width = 800, *height = 600;
    if (cl.mode == 5) *width = 1000, *height = 700;
    if (cl.w > 0) *width = cl.w;
    if (cl.h > 0) *height = cl.h;
}
