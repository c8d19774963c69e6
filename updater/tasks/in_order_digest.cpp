/*
 * Turns stretches of a file that arrive in any order into one running digest. A producer passes
 * the same Room through reserve(), add() and release(); bytes that start at hashed_ go straight
 * into the digest, others wait in held_ until drainHeld() reaches them. Whatever can end a wait is
 * followed by notify_all() once the lock is dropped, as the waiters test different offsets.
 */
#include "updater/tasks/in_order_digest.h"

#include <algorithm>
#include <utility>

namespace updater::tasks {

bool InOrderDigest::reserve(std::uint64_t offset, std::uint64_t size, Room& room) {
    std::unique_lock<std::mutex> guard(lock_);
    changed_.wait(guard, [&] {
        // With 10 MiB held and 4 MiB reserved, a request for 2 MiB passes at exactly 16 and one
        // for 3 MiB waits.
        return abandoned_ || offset == hashed_ || heldBytes_ + reserved_ + size <= kHeldBytes;
    });
    if (abandoned_)
        return false;
    // Bytes that are next are hashed as they come and take no room.
    room.left = offset == hashed_ ? 0 : size;
    reserved_ += room.left;
    return true;
}

void InOrderDigest::add(Room& room, std::uint64_t offset, const char* data, std::size_t size) {
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (offset == hashed_) {
            digest_.update(data, size);
            hashed_ += size;
            drainHeld();
        } else {
            held_.emplace(offset, std::string(data, size));
            heldBytes_ += size;
        }
        const std::uint64_t used = std::min<std::uint64_t>(room.left, size);
        room.left -= used;
        reserved_ -= used;
    }
    changed_.notify_all();
}

void InOrderDigest::drainHeld() {
    // One new piece may free several: with hashed_ at 100, pieces 100 to 150 and 150 to 180 both
    // go. The erase comes last because bytes refers into the entry.
    while (!held_.empty() && held_.begin()->first == hashed_) {
        const std::string& bytes = held_.begin()->second;
        digest_.update(bytes.data(), bytes.size());
        hashed_ += bytes.size();
        heldBytes_ -= bytes.size();
        held_.erase(held_.begin());
    }
}

void InOrderDigest::release(Room& room) {
    {
        std::lock_guard<std::mutex> guard(lock_);
        reserved_ -= room.left;
        room.left = 0;
    }
    changed_.notify_all();
}

void InOrderDigest::abandon() {
    {
        std::lock_guard<std::mutex> guard(lock_);
        abandoned_ = true;
    }
    changed_.notify_all();
}

std::uint64_t InOrderDigest::hashedBytes() {
    std::lock_guard<std::mutex> guard(lock_);
    return hashed_;
}

std::string InOrderDigest::finishHex() {
    std::lock_guard<std::mutex> guard(lock_);
    return digest_.finishHex();
}

}  // namespace updater::tasks
