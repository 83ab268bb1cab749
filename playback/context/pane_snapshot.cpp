#include "playback/context/pane_snapshot.h"

#include <chrono>

#include "media/video/ddraw_render_geometry.h"
#include "platform/ui_dispatch.h"

void PaneSnapshotExchange::Offer(const std::uint8_t* picture, int width, int height,
                                 const OsdTextSlots& texts) {
    if (!picture || !AcceptablePictureSize(width, height)) return;
    if (!wanted_.exchange(false)) return;
    const std::size_t bytes = static_cast<std::size_t>(width) * height * 3 / 2;
    {
        std::lock_guard<std::mutex> hold(lock_);
        kept_.picture.assign(picture, picture + bytes);
        kept_.width = width;
        kept_.height = height;
        kept_.texts = texts;
        servedFor_ = request_;
    }
    served_.notify_all();
}

bool PaneSnapshotExchange::Take(PaneSnapshot* out, unsigned timeoutMs) {
    std::uint64_t mine;
    {
        std::lock_guard<std::mutex> hold(lock_);
        mine = ++request_;
    }
    wanted_ = true;
    if (wake_) wake_->Notify();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        {
            std::unique_lock<std::mutex> hold(lock_);
            // Short slices: the worker may be waiting for the UI thread (a sent message).
            served_.wait_for(hold, std::chrono::milliseconds(10),
                             [&] { return servedFor_ == mine; });
            if (servedFor_ == mine) {
                if (out) *out = std::move(kept_);
                kept_ = PaneSnapshot();
                return true;
            }
        }
        if (std::chrono::steady_clock::now() >= deadline) break;
        platform::DispatchPendingUiEvents();
    }
    wanted_ = false;
    return false;
}

void PaneSnapshotExchange::Cancel() {
    wanted_ = false;
}
