// DevicesBlock: serial and TCP devices opened by scripts, script libraries, the object bridge.
#pragma once
#include <cstdint>

struct AppContext;

constexpr int kDeviceSlots = 10;
constexpr int kLibrarySlots = 10;
constexpr int kDeviceErrorCapacity = 32;

// The operations of one device slot; an empty slot has no open operation.
struct DeviceOps {
    int (*open)(AppContext* ctx, const char* first, const char* second) = nullptr;    // 1 opened, 0 failed
    int (*close)(AppContext* ctx, const char* text) = nullptr;                        // 1 or the device's result
    int (*write)(AppContext* ctx, const uint8_t* bytes, int length, const char* text) = nullptr;  // bytes written
    int (*read)(AppContext* ctx, uint8_t* buffer, int capacity, const char* text) = nullptr;      // bytes, <= 0 none
};

struct BridgeObject;

struct DevicesBlock {
    DeviceOps table[kDeviceSlots] = {};
    char deviceError[kDeviceErrorCapacity] = {};  // deverror$: set by the last device builtin

    int32_t serialFd = -1;  // the one serial port, -1 while none is open
    int32_t tcpSlot = 0;    // socket slot of the TCP device (1 to 4), 0 while none is open
    // Waits of the devices: a write that the line cannot take at once is completed within
    // writeTimeoutMs; a TCP read waits at most readTimeoutMs for data.
    int32_t writeTimeoutMs = 2000;
    int32_t readTimeoutMs = 200;

    void* libraries[kLibrarySlots] = {};  // script libraries (loadlib), null when the slot is free

    // Object-bridge objects of the page, newest first. callDepth counts calls into plug-ins that
    // are running; objects released meanwhile are only marked and destroyed when the outermost
    // call returns.
    BridgeObject* bridgeObjects = nullptr;
    int32_t callDepth = 0;
};
