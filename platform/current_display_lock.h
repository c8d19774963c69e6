#pragma once
// Holds, for a scope, the window system's connection of the OpenGL context current on the
// calling thread, where one connection is shared by threads (X11). A request that waits for
// the server's answer (the window's size, the copy of a part of the back buffer) then keeps
// the main thread's event wait asleep on the lock: without it, that wait sees the answer
// unread on the connection and spins until this thread reads it, taking a core from the
// downloads. Nothing where no such connection exists or no context is current.

namespace platform {

class CurrentDisplayLock {
public:
    CurrentDisplayLock();
    ~CurrentDisplayLock();

    CurrentDisplayLock(const CurrentDisplayLock&) = delete;
    CurrentDisplayLock& operator=(const CurrentDisplayLock&) = delete;

private:
    void* display_ = nullptr;
};

}  // namespace platform
