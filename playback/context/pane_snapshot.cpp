/*
 * Hands one copy of a picture and its texts to a caller that waits for it. Take numbers its
 * request, raises wanted_ and wakes the worker; the next usable Offer lowers the flag, copies
 * under lock_ and stamps the copy with the current number. Take accepts only its own number.
 */
#include "playback/context/pane_snapshot.h"

#include <chrono>

#include "media/video/ddraw_render_geometry.h"
#include "platform/ui_dispatch.h"

void PaneSnapshotExchange::Offer(const PicturePlanes& picture, const OsdTextSlots& texts) {
    // Returning before the flag is lowered leaves the request open for a later picture.
    if (picture.Empty() || !AcceptablePictureSize(picture.width, picture.height)) return;
    if (!wanted_.exchange(false)) return;
    {
        std::lock_guard<std::mutex> hold(lock_);
        kept_.picture.resize(picture.PackedBytes());
        picture.PackTo(kept_.picture.data());
        kept_.width = picture.width;
        kept_.height = picture.height;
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
    // Raised after the number is taken; otherwise an Offer could use up the flag, stamp the old
    // number and leave this wait unserved.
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
        // Checked after a slice, so a timeout of 0 still waits up to 10 ms.
        if (std::chrono::steady_clock::now() >= deadline) break;
        platform::DispatchPendingUiEvents();
    }
    wanted_ = false;
    return false;
}

void PaneSnapshotExchange::Cancel() {
    wanted_ = false;
}
