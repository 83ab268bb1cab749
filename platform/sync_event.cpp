/*
 * Guards a flag with a mutex and a condition variable; a successful Wait on an auto-reset event
 * lowers the flag under the lock, so one Set releases at most one waiter.
 */
#include "platform/sync_event.h"

#include <chrono>

namespace platform {

void SyncEvent::Set() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        set_ = true;
    }
    if (manual_)
        cv_.notify_all();
    else
        cv_.notify_one();
}

void SyncEvent::Reset() {
    std::lock_guard<std::mutex> lock(mutex_);
    set_ = false;
}

bool SyncEvent::Wait(unsigned milliseconds) {
    std::unique_lock<std::mutex> lock(mutex_);
    // Tested before sleeping, so an earlier Set is not missed.
    auto ready = [this] { return set_; };
    if (milliseconds == kInfinite) {
        cv_.wait(lock, ready);
    } else if (!cv_.wait_for(lock, std::chrono::milliseconds(milliseconds), ready)) {
        return false;
    }
    if (!manual_) set_ = false;
    return true;
}

bool SyncEvent::IsSet() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return set_;
}

}  // namespace platform
