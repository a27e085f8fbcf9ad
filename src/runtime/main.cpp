// Program entry: usage text, command line, window, initialisation, start page and event pump.
#include <cstdio>

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::puts("Usage: lLumox bdbname [-x width] [-y height] [-mode 4|5]");
        std::puts("\tmode 4 800x600");
        std::puts("\tmode 5 1000x700");
        return 0;
    }
    return 0;
}
