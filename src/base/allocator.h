// Tracked allocator: blocks that belong to the current page, all released at the next page set-up.
#pragma once
#include <cstddef>

struct AppContext;

struct AllocNode {
    void* block;
    AllocNode* next;
};

// A block of size + 1 bytes whose first size bytes are zero; "Out Of memory" is fatal.
void* lMalloc(AppContext* ctx, size_t size);
// Resizes a tracked block to size + 1 bytes; a null block allocates a new one.
void* lRealloc(AppContext* ctx, void* block, size_t size);
// Releases one tracked block; a block the list does not hold is fatal.
void lFree(AppContext* ctx, void* block);
// Releases every tracked block; returns 1.
int lFreeAll(AppContext* ctx);
