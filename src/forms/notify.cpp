// Notifications to the page's "Form_Notify" handler and the queue of messages they carry.
#include "forms/notify.h"

#include <cstdlib>
#include <cstring>

#include "base/app_context.h"
#include "base/text_utils.h"
#include "forms/page_services.h"

namespace {

// Returns null when the allocation fails; the caller must check and later free the copy.
char* CopyOwned(const char* text)
{
    size_t n = std::strlen(text);
    char* copy = (char*)std::malloc(n + 1);
    if (copy) std::memcpy(copy, text, n + 1);
    return copy;
}

void ReleaseMessage(QueuedMessage* m)
{
    // Freeing null does nothing, so a half-filled message can be released too.
    std::free(m->first);
    std::free(m->second);
    *m = QueuedMessage{};
}

// Removes the oldest message, moving the others up.
void DropOldest(NotifyQueue& in)
{
    // Needs at least one queued message, since the count is lowered without a test.
    ReleaseMessage(&in.messages[0]);
    for (int i = 1; i < in.messageCount; i++) in.messages[i - 1] = in.messages[i];
    // The loop's struct copies handed each text pointer to the slot before, so the last slot is
    // reset without freeing.
    in.messages[--in.messageCount] = QueuedMessage{};
}

}  // namespace

int RaiseNotify(AppContext* ctx, int code, int number, const char* first, const char* second)
{
    NotifyQueue& in = ctx->page.notes;
    if (first && second) {
        if (in.messageCount >= kMessageQueueCapacity) DropOldest(in);
        QueuedMessage& m = in.messages[in.messageCount];
        m.type = code;
        m.number = number;
        m.first = CopyOwned(first);
        m.second = CopyOwned(second);
        // A message counts only when both copies succeeded. Otherwise its slot is emptied, and the
        // handler still runs.
        if (m.first && m.second)
            in.messageCount++;
        else
            ReleaseMessage(&m);
    }
    in.notifySource = code;
    if (ctx->page.pageHasScript) RunPageEvent(ctx, "Form_Notify");
    in.notifySource = 0;
    return 1;
}

int TakeMessage(AppContext* ctx, int* type, int* number, char* first, int firstCapacity, char* second,
                int secondCapacity)
{
    NotifyQueue& in = ctx->page.notes;
    if (in.messageCount <= 0) return 0;
    // This refers to the slot itself, so the fields must be copied out before DropOldest frees the
    // texts. A null output is skipped, but the message is removed all the same.
    const QueuedMessage& m = in.messages[0];
    if (type) *type = m.type;
    if (number) *number = m.number;
    if (first && firstCapacity > 0) CopyText(first, firstCapacity, m.first);
    if (second && secondCapacity > 0) CopyText(second, secondCapacity, m.second);
    DropOldest(in);
    return 1;
}

void ClearMessageQueue(AppContext* ctx)
{
    NotifyQueue& in = ctx->page.notes;
    // Slots from messageCount up hold no texts, so releasing the counted ones is enough.
    for (int i = 0; i < in.messageCount; i++) ReleaseMessage(&in.messages[i]);
    in.messageCount = 0;
}

