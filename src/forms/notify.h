// Notifications to the page's "Form_Notify" handler and the queue of messages they carry.
#pragma once
#include <cstdint>

struct AppContext;

// A message waiting for the script (oldest first); the texts are owned (malloc'ed).
struct QueuedMessage {
    int32_t type = 0, number = 0;
    char* first = nullptr;
    char* second = nullptr;
};
constexpr int kMessageQueueCapacity = 255;

struct NotifyQueue {
    QueuedMessage messages[kMessageQueueCapacity];
    int32_t messageCount = 0;
    int32_t notifySource = 0;  // code of the notification being delivered, 0 outside one
};

// Delivers a notification to the page's "Form_Notify" handler; with both texts given a message is
// queued first (when 255 are waiting, the oldest makes room).
int RaiseNotify(AppContext* ctx, int code, int number, const char* first, const char* second);
// Takes the oldest queued message: 1 with its fields copied (texts cut to their capacities), 0 when
// none waits.
int TakeMessage(AppContext* ctx, int* type, int* number, char* first, int firstCapacity, char* second,
                int secondCapacity);
// Releases every queued message (at the end of the program).
void ClearMessageQueue(AppContext* ctx);
