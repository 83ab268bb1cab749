// The one clock of play by time: every pane of the group follows one anchor, recorder time
// (ms since 1970 on the recorder's wall clock) against the monotonic clock, at one speed, paused
// or not. Only the UI thread sets it (start, pause, play, step, speed change, seek); every pane
// worker reads it and derives its own pane time line from it, so that no pane can move it: a
// pane behind drops pictures instead.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

#include "platform/win_types.h"

struct GroupAnchor {
    std::int64_t clockUs = 0;      // the monotonic clock at which recorder time `recorderMs` held
    std::int64_t recorderMs = 0;   // ms since 1970, recorder wall clock
    int exponent = 0;              // the group plays at 2 to this power
    bool paused = false;           // the clock stands at recorderMs
    std::uint64_t generation = 0;  // counts the anchors set

    // Recorder time at the clock time `atUs`.
    std::int64_t RecorderMsAt(std::int64_t atUs) const;
    // When recorder time `ms` is due (the anchor's clock time while paused and `ms` is past).
    std::int64_t DueAt(std::int64_t ms) const;
};

class GroupTimeline {
  public:
    // UI thread. Anchors the clock at recorder time `ms` now, keeping speed and pause.
    void Seek(std::int64_t ms);
    void Pause();
    void Play();
    // Paused, the clock moves to `ms` (a step).
    void StepTo(std::int64_t ms);
    void SetExponent(int exponent);
    // Any thread.
    GroupAnchor Get() const;
    std::int64_t NowMs() const;
    std::uint64_t Generation() const { return generation_; }

    // Where the panes report (the driver's window); null: nowhere.
    std::atomic<HWND> driverWindow{nullptr};

    // Per pane 0..8, what its worker holds: the recorder ms of the picture it waits to show
    // (the next picture), -1 when none. Written by the pane's video worker, read by the step.
    std::atomic<std::int64_t> nextPictureMs[9] = {{-1}, {-1}, {-1}, {-1}, {-1},
                                                  {-1}, {-1}, {-1}, {-1}};
    // Per pane 0..8: its worker waits at a protected picture for the video password. The
    // clock does not wait for such a pane; it joins the clock once the password is accepted.
    // Written by the pane's video worker, read by the driver.
    std::atomic<bool> awaitingPassword[9] = {};

  private:
    void SetLocked(std::int64_t ms, int exponent, bool paused);

    mutable std::mutex lock_;
    GroupAnchor anchor_;  // under lock_
    std::atomic<std::uint64_t> generation_{0};
};
