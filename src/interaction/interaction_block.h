// InteractionBlock: input routing state: overlay mode, scrolling, pending results.
#pragma once
#include <cstdint>

struct InteractionBlock {
    int32_t overlayMode = 0;  // 0 none, 2 popup menu, 3 lookup list, 4 signature, 5 data grid, 7 calendar, 8 drop-down, 9 calculator
};
