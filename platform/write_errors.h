#pragma once
// What the system said of the write that just failed. No state; call on the failing thread,
// right after the failed call, before anything else can set the error.

namespace platform {

// Whether the last failed write on this thread failed for lack of room (the disk or the
// user's quota is full).
bool lastWriteFailedForRoom();

}  // namespace platform
