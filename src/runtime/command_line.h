// The command line: bundle file name, screen size options, verbosity and the debug name.
#pragma once

struct CommandLine {
    char bundleName[512] = "zad";  // last word not beginning with "-"
    int mode = 0;                  // -mode: 4 = 800x600, 5 = 1000x700
    int x = -1, y = -1;            // -x, -y (replaced by -mode 4 or 5)
    int w = -1, h = -1;            // -w, -h, applied after -mode
    int verbosity = 0;             // count of -v
    char debugName[20] = {};       // -debug value
    int hasBundle = 0;             // a bundle name was given
};

// Reads the options; argv[0] is the program's own name (it counts as a bundle word and is replaced
// by the first real one).
void ParseCommandLine(int argc, const char* const* argv, CommandLine* out);
// Screen size after the options: -x/-y, then -mode, then -w/-h.
void ApplyScreenSize(const CommandLine& cl, int* width, int* height);
