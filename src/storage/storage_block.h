// StorageBlock: state of the bundle store (the open bundle, its directory cache, open files).
#pragma once
#include <cstdint>

struct StorageBlock {
    int32_t bundleFile = -1;  // host file handle of the open bundle; -1 while none is open
};
