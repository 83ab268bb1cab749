/*
 * Converts between recorder time and the monotonic clock through one anchor. Each setter replaces
 * the whole anchor under the lock, then wakes the panes once the lock is released, so a woken
 * worker can read the new anchor at once.
 */
#include "playback/workers/group_timeline.h"

#include <cmath>

#include "media/stream/key_frame_index.h"
#include "playback/context/play_channel.h"
#include "playback/workers/play_clock.h"

namespace {

// Every pane may follow this clock: their waits look at the new anchor.
void WakePanes() {
    for (const auto& channel : g_playChannels)
        if (channel) channel->wake->Notify();
}

}  // namespace

// While paused the clock argument is ignored. With exponent 1, 500000 us after the anchor gives
// 500 ms * 2, so recorderMs + 1000.
std::int64_t GroupAnchor::RecorderMsAt(std::int64_t atUs) const {
    if (paused) return recorderMs;
    return recorderMs + std::llround((atUs - clockUs) / 1000.0 * Pow2(exponent));
}

// Inverse of the running case above: at exponent 1, a time 1000 ms past recorderMs is due 500000
// us after clockUs.
std::int64_t GroupAnchor::DueAt(std::int64_t ms) const {
    return clockUs + std::llround((ms - recorderMs) * 1000.0 / Pow2(exponent));
}

// The caller holds lock_.
void GroupTimeline::SetLocked(std::int64_t ms, int exponent, bool paused) {
    anchor_.clockUs = PlayClockUs();
    anchor_.recorderMs = ms;
    anchor_.exponent = exponent;
    anchor_.paused = paused;
    anchor_.generation = ++generation_;
}

void GroupTimeline::Seek(std::int64_t ms) {
    {
        std::lock_guard<std::mutex> hold(lock_);
        SetLocked(ms, anchor_.exponent, anchor_.paused);
    }
    WakePanes();
}

// Freezes the clock at the recorder time reached by now; a second pause neither moves the anchor
// nor wakes the panes.
void GroupTimeline::Pause() {
    {
        std::lock_guard<std::mutex> hold(lock_);
        if (anchor_.paused) return;
        SetLocked(anchor_.RecorderMsAt(PlayClockUs()), anchor_.exponent, true);
    }
    WakePanes();
}

void GroupTimeline::Play() {
    {
        std::lock_guard<std::mutex> hold(lock_);
        if (!anchor_.paused) return;
        // Re-anchoring at the present clock keeps the time spent paused from counting as played.
        SetLocked(anchor_.recorderMs, anchor_.exponent, false);
    }
    WakePanes();
}

void GroupTimeline::StepTo(std::int64_t ms) {
    {
        std::lock_guard<std::mutex> hold(lock_);
        SetLocked(ms, anchor_.exponent, true);
    }
    WakePanes();
}

void GroupTimeline::SetExponent(int exponent) {
    {
        std::lock_guard<std::mutex> hold(lock_);
        // The position is worked out with the old exponent before the new one is stored; otherwise
        // the time already played would be rescaled and the clock would jump.
        SetLocked(anchor_.RecorderMsAt(PlayClockUs()), exponent, anchor_.paused);
    }
    WakePanes();
}

GroupAnchor GroupTimeline::Get() const {
    std::lock_guard<std::mutex> hold(lock_);
    return anchor_;
}

std::int64_t GroupTimeline::NowMs() const {
    return Get().RecorderMsAt(PlayClockUs());
}
