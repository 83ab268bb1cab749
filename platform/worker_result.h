// Work that may wait on a disk, run beside the UI thread: each run on a thread of its own, its
// result handed to a window's message handler by a posted message. Only the latest run counts:
// a new run or Forget() leaves an earlier one to end by itself, and what it returns then is
// dropped. Nothing waits for a run, not even the owner's destruction: a run keeps its own
// state (what its work captured, its result) until it ends, and a message to a window that
// went first is dropped with its result. The owner lives on the UI thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

#include "platform/window_messages.h"

namespace platform {

template <typename Result>
class WorkerResult {
  public:
    // Results come to `window`'s handler as `message`: wParam the run's ticket, lParam its
    // result. The handler gives both to Take.
    WorkerResult(HWND window, UINT message) : window_(window), message_(message) {}
    WorkerResult(const WorkerResult&) = delete;
    WorkerResult& operator=(const WorkerResult&) = delete;

    // Starts `work` on a thread of its own; false when no thread could be had (then nothing
    // runs). `work` must not touch the owner or any widget.
    bool Start(std::function<Result()> work) {
        const WPARAM ticket = ++ticket_;
        running_ = false;
        const HWND window = window_;
        const UINT message = message_;
        try {
            std::thread([work = std::move(work), window, message, ticket]() mutable {
                auto* result = new Result(work());
                work = nullptr;  // its captures go before the result is told
                PostMessage(window, message, ticket, reinterpret_cast<LPARAM>(result),
                            [result] { delete result; });
            }).detach();
        } catch (const std::system_error&) {
            return false;
        }
        running_ = true;
        return true;
    }

    // The result the message carries when it is that of the latest run, else nothing; frees
    // what the message carried either way. Call it in every path of the message's handler.
    std::optional<Result> Take(WPARAM ticket, LPARAM lParam) {
        std::unique_ptr<Result> result(reinterpret_cast<Result*>(lParam));
        if (!result || ticket != ticket_ || !running_) return std::nullopt;
        running_ = false;
        return std::move(*result);
    }

    // A run has started whose result has not come yet.
    bool Running() const { return running_; }

    // Leaves the running run, if any: its result is dropped when it comes.
    void Forget() {
        ++ticket_;
        running_ = false;
    }

  private:
    HWND window_;
    UINT message_;
    WPARAM ticket_ = 0;
    bool running_ = false;
};

}  // namespace platform
