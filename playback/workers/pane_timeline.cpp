/*
 * Holds each pane's mapping from frame stamps to the monotonic clock, tied to the run that owns
 * it. Begin hands the time line to a run; after that, changes from another run are ignored and its
 * reads get the empty answer, so a worker left over from an earlier run cannot disturb the new
 * one. Changes are made under the lock and signalled after it is released.
 */
#include "playback/workers/pane_timeline.h"

#include <cmath>

#include "media/stream/key_frame_index.h"
#include "playback/context/play_channel.h"

namespace {

// The pane's workers wait on their run's wake for the time line to change.
void Signal(const PlayRun* run) {
    if (run && run->wake) run->wake->Notify();
}

}  // namespace

double TimelineAnchor::StampAt(std::int64_t atUs) const {
    return stamp + (atUs - clockUs) / 1000.0 * Pow2(exponent);
}

// Both stamps become doubles before the subtraction, so an earlier one gives a negative distance:
// at exponent 0, stamp 900 against an anchor at 1000 is due 100000 us before clockUs.
std::int64_t TimelineAnchor::DueAt(std::uint32_t when) const {
    const double distanceMs = static_cast<double>(when) - static_cast<double>(stamp);
    return clockUs + static_cast<std::int64_t>(std::llround(distanceMs * 1000.0 / Pow2(exponent)));
}

void PaneTimeline::Begin(const PlayRun* run) {
    std::lock_guard<std::mutex> hold(lock_);
    owner_ = run;
    valid_ = false;
    anchor_ = TimelineAnchor{};
    seeks_ = 0;
    finished_ = false;
}

void PaneTimeline::Anchor(const PlayRun* run, std::int64_t clockUs, std::uint32_t stamp,
                          int exponent) {
    const bool changed = [&] {
        std::lock_guard<std::mutex> hold(lock_);
        if (owner_ != run) return false;
        anchor_.clockUs = clockUs;
        anchor_.stamp = stamp;
        anchor_.exponent = exponent;
        ++anchor_.generation;
        // Records which seek this anchor follows, so a reader can compare it with Seeks() and tell
        // a fresh anchor from one set before the seek.
        anchor_.seeks = seeks_;
        valid_ = true;
        return true;
    }();
    if (changed) Signal(run);
}

void PaneTimeline::Invalidate(const PlayRun* run) {
    {
        std::lock_guard<std::mutex> hold(lock_);
        if (owner_ != run) return;
        valid_ = false;
    }
    Signal(run);
}

// Counting the seek and dropping the anchor under one lock means no reader sees the new count with
// the old anchor still valid.
void PaneTimeline::NoteSeek(const PlayRun* run) {
    const bool changed = [&] {
        std::lock_guard<std::mutex> hold(lock_);
        if (owner_ != run) return false;
        ++seeks_;
        valid_ = false;
        return true;
    }();
    if (changed) Signal(run);
}

void PaneTimeline::Finish(const PlayRun* run) {
    const bool changed = [&] {
        std::lock_guard<std::mutex> hold(lock_);
        if (owner_ != run) return false;
        valid_ = false;
        finished_ = true;
        return true;
    }();
    if (changed) Signal(run);
}

bool PaneTimeline::Finished(const PlayRun* run) const {
    std::lock_guard<std::mutex> hold(lock_);
    return owner_ == run && finished_;
}

// On false, *anchor is left untouched.
bool PaneTimeline::Get(const PlayRun* run, TimelineAnchor* anchor) const {
    std::lock_guard<std::mutex> hold(lock_);
    if (owner_ != run || !valid_) return false;
    *anchor = anchor_;
    return true;
}

std::uint64_t PaneTimeline::Seeks(const PlayRun* run) const {
    std::lock_guard<std::mutex> hold(lock_);
    return owner_ == run ? seeks_ : 0;
}

PaneTimeline& GetPaneTimeline(int pane) {
    // Created on first use and never deleted, so references stay valid for workers still running
    // at exit. A pane out of range gets the time line of pane 0.
    static PaneTimeline* const timelines = new PaneTimeline[kPaneCount];
    return timelines[pane >= 0 && pane < kPaneCount ? pane : 0];
}
