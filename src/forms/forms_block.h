// FormsBlock: the current page: its controls, text runs, focus and styles.
#pragma once
#include <cstdint>

struct FormsBlock {
    int32_t placeholder = 0;
};
