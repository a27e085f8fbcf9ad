// Results of the input dispatch and of the control and overlay handlers it calls.
#pragma once

// Dispatch results.
enum DispatchResult : int {
    kDispatchNothing = 0,
    kDispatchRefresh = 1,
    kDispatchKeyUnused = 2,
    kDispatchQuit = 7,
};
// Pending results: what a press did, reported in place of the handler's result.
enum PendingResult : int {
    kPendingNone = 0,
    kPendingSubmit = 2,
    kPendingLink = 3,
    kPendingButton = 4,
    kPendingNoPage = 5,
    kPendingImage = 9,
};
