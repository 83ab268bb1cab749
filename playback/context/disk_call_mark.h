// Marks a worker's call that may wait on the disk in its run's field (PlayRun's
// videoDiskCallUs or audioDiskCallUs) for as long as the call lasts.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>

class DiskCallMark {
  public:
    explicit DiskCallMark(std::atomic<std::int64_t>& field) : field_(field) {
        using namespace std::chrono;
        const std::int64_t now =
            duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
        field_ = now > 0 ? now : 1;
    }
    ~DiskCallMark() { field_ = 0; }
    DiskCallMark(const DiskCallMark&) = delete;
    DiskCallMark& operator=(const DiskCallMark&) = delete;

  private:
    std::atomic<std::int64_t>& field_;
};
