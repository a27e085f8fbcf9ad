// DevicesBlock: serial and TCP devices opened by scripts, script libraries, the object bridge.
#pragma once
#include <cstdint>

struct DevicesBlock {
    int32_t placeholder = 0;
};
