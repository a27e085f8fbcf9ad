// Random numbers, host commands, environment variables, plug-in loading and the fixed platform
// hooks.
#include "base/platform_services.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <ctime>

#include "base/library_loader.h"
#include "base/text_utils.h"

namespace {

// OS variable names that have no value on this platform; compared without regard to case.
const char* const kNoValueNames[] = {
    "*APPLIST", "*APPONTOP", "*CMDLINE", "*DEVINFO", "*KEYBOARDTYPE", "*EXEDIR",
    "*HDDSLNO", "*HDDVOLLABEL", "*PHNO", "*HWID", "*CURDIR",
};

}  // namespace

void SeedRandom() { std::srand((unsigned)std::time(nullptr)); }

int RandomNumber() { return std::rand(); }

int RunCommand(const char* command, int wait)
{
    if (!command) return 1;
    if (wait == -1) {
        int ignored = std::system(command);
        (void)ignored;
        return 1;
    }
    // Two forks: the middle process ends at once and is reaped here, the command runs in the
    // grandchild, which the system adopts, so nothing is left as a zombie.
    pid_t child = fork();
    if (child == 0) {
        if (fork() == 0) {
            execl("/bin/sh", "sh", "-c", command, (char*)nullptr);
            _exit(127);
        }
        _exit(0);
    }
    if (child > 0) waitpid(child, nullptr, 0);
    return 1;
}

int OsVariable(char* buffer, int length)
{
    if (!buffer || length <= 0) return 1;
    for (const char* name : kNoValueNames)
        if (CompareNoCase(buffer, name) == 0) return 1;
    const char* value = std::getenv(buffer);
    CopyText(buffer, length, value ? value : "");
    return 1;
}

void* LoadPluginLibrary(const char* path) { return LoadLibrary(path); }
void* PluginSymbol(void* library, const char* name) { return ResolveSymbol(library, name); }
void UnloadPluginLibrary(void* library) { UnloadLibrary(library); }


void PlatformRunStart(AppContext*) {}
void PlatformRunEnd(AppContext*) {}
void PlatformBusyStart(AppContext*) {}
void PlatformBusyEnd(AppContext*) {}
int KeyboardLayoutCapability(int) { return 1; }
int PlatformPlaySound(const char*) { return 0; }
int PlatformStartTimer(int) { return 0; }
int PlatformMessageListener(const char*) { return 0; }
int PlatformSendMessage(const char*, const char*) { return 0; }
int PlatformDecodeImage(const char*, uint16_t**, int*, int*) { return 0; }
int PlatformEncodeImage(const char*, const uint16_t*, int, int) { return 0; }
int PlatformSetOsVariable(const char*, const char*) { return 0; }
int PlatformFileAttributes(const char*, char*, int) { return 0; }
