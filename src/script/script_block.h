// ScriptBlock: interpreter state: the pending error and the program being run.
#pragma once
#include <cstdint>

struct ScriptBlock {
    int32_t scriptError = 0;            // pending interpreter error code; 0 = none
    char* scriptErrorText = nullptr;    // extra text of the pending error
    int32_t timerInterval = 0;          // script timer interval in ms; 0 = inactive
};
