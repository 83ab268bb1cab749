// An event object with manual or automatic reset and a timed wait.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace platform {

class SyncEvent {
  public:
    static constexpr unsigned kInfinite = 0xFFFFFFFFu;

    explicit SyncEvent(bool manualReset = true, bool initiallySet = false)
        : manual_(manualReset), set_(initiallySet) {}
    SyncEvent(const SyncEvent&) = delete;
    SyncEvent& operator=(const SyncEvent&) = delete;

    void Set();
    void Reset();
    // True when the event was set within the time; an auto-reset event is reset by the wake.
    bool Wait(unsigned milliseconds = kInfinite);
    bool IsSet() const;

  private:
    mutable std::mutex mutex_;
    std::condition_variable cv_;
    const bool manual_;
    bool set_;
};

}  // namespace platform
