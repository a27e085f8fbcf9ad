// The end of the process on an unrecoverable condition: the message goes to "err.txt" with the
// date and time so the user (or support) can see why the application closed.
#include "base/fatal_error.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>


void FatalError(const char* message)
{
    if (FILE* f = std::fopen("err.txt", "w")) {
        std::time_t now = std::time(nullptr);
        std::tm local = {};
        localtime_r(&now, &local);
        std::fprintf(f, "%04d%02d%02d : %02d%02d%02d : ", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                     local.tm_hour, local.tm_min, local.tm_sec);
        std::fputs(message ? message : "", f);
        std::fclose(f);
    }
    std::fflush(stdout);
    std::exit(0);
}
