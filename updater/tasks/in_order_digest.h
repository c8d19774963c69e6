#pragma once
// The SHA-256 of a file that two threads build out of order, fed from the bytes as they are
// written or copied, so the file is never read back. Bytes that arrive before their turn are
// held in memory until every byte before them is hashed.
//
// Bound: at most kHeldBytes are held, whatever the file size. A producer reserves room for a
// stretch before it makes it (before its transfer starts, so a transfer never stalls inside
// its callback) and waits while the room is taken; the stretch that is next in the file needs
// no room and never waits, so the thread that holds the oldest unhashed byte always goes on.
//
// Threads: any. reserve() may wait; add(), release() and abandon() never do. Every stretch
// added lies within the one reserved for it, stretches never overlap, and each byte of the
// file is added once.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>

#include "net/sha256.h"

namespace updater::tasks {

class InOrderDigest {
public:
    // Two pieces' worth of ranges: the thread ahead rarely waits for the one behind.
    static constexpr std::uint64_t kHeldBytes = 16 * 1024 * 1024;

    // One producer's reservation; its own, on its thread.
    struct Room {
        std::uint64_t left = 0;  // reserved bytes not yet added
    };

    // Room for bytes [offset, offset + size), size at most kHeldBytes. Waits while they are not
    // next and the room is taken. False once abandoned.
    bool reserve(std::uint64_t offset, std::uint64_t size, Room& room);

    // Bytes of the reserved stretch, in order: hashed now when they are next, else held.
    void add(Room& room, std::uint64_t offset, const char* data, std::size_t size);

    // Gives back what the stretch did not use (it ended short, or failed).
    void release(Room& room);

    // Wakes every waiter for good: the file will not be finished.
    void abandon();

    // Once every producer is done: the bytes hashed in order from the start, and their digest.
    std::uint64_t hashedBytes();
    std::string finishHex();

private:
    void drainHeld();  // with lock_

    std::mutex lock_;
    std::condition_variable changed_;
    net::Sha256 digest_;                         // of the first hashed_ bytes; guarded by lock_
    std::uint64_t hashed_ = 0;                   // guarded by lock_
    std::map<std::uint64_t, std::string> held_;  // by offset; guarded by lock_
    std::uint64_t heldBytes_ = 0;                // guarded by lock_
    std::uint64_t reserved_ = 0;                 // reserved, not yet added; guarded by lock_
    bool abandoned_ = false;                     // guarded by lock_
};

}  // namespace updater::tasks
