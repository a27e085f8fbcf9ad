// Tracked allocation list: every block handed out is remembered in a singly linked list so that
// a page change can release all page memory in one sweep.
#include "base/allocator.h"

#include <cstdlib>
#include <cstring>

#include "base/app_context.h"
#include "base/fatal_error.h"

// Pairs each malloc block with a list node, appended in constant time through the tail kept in
// ctx->runtime; lRealloc and lFree search from the head by address. A block must be released
// through this list, since a plain free would leave a node that lFreeAll frees again. Running out
// of memory ends the process, so callers never receive null.
void* lMalloc(AppContext* ctx, size_t size)
{
    RuntimeBlock& r = ctx->runtime;
    void* block = std::malloc(size + 1);
    AllocNode* node = (AllocNode*)std::malloc(sizeof(AllocNode));
    if (!block || !node) {
        std::free(block);
        std::free(node);
        FatalError("Out Of memory");
    }
    std::memset(block, 0, size);
    node->block = block;
    node->next = nullptr;
    if (r.allocListTail)
        r.allocListTail->next = node;
    else
        r.allocListHead = node;
    r.allocListTail = node;
    return block;
}

void* lRealloc(AppContext* ctx, void* block, size_t size)
{
    if (!block) return lMalloc(ctx, size);
    // The node keeps its place in the list and only its address changes; the caller must drop the
    // old pointer.
    for (AllocNode* node = ctx->runtime.allocListHead; node; node = node->next) {
        if (node->block != block) continue;
        void* resized = std::realloc(block, size + 1);
        if (!resized) FatalError("Out Of memory");
        node->block = resized;
        return resized;
    }
    FatalError("lRealloc Failed.");
}

void lFree(AppContext* ctx, void* block)
{
    RuntimeBlock& r = ctx->runtime;
    AllocNode* previous = nullptr;
    AllocNode* node = r.allocListHead;
    while (node && node->block != block) {
        previous = node;
        node = node->next;
    }
    if (!node) FatalError("lFree:Missig lMalloc");
    // When the last node goes, the tail steps back to its predecessor, or to null if the list is
    // now empty.
    if (node == r.allocListTail) r.allocListTail = node->next ? node->next : previous;
    if (previous)
        previous->next = node->next;
    else
        r.allocListHead = node->next;
    std::free(node->block);
    std::free(node);
}

int lFreeAll(AppContext* ctx)
{
    RuntimeBlock& r = ctx->runtime;
    AllocNode* node = r.allocListHead;
    while (node) {
        AllocNode* next = node->next;
        std::free(node->block);
        std::free(node);
        node = next;
    }
    // Without this reset the next lMalloc would append to a freed node.
    r.allocListHead = r.allocListTail = nullptr;
    return 1;
}
