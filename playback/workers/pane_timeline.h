// A pane's video time line: where the video worker anchored its pacing (the clock time at
// which a picture of a given stamp was due, at the speed exponent of that time). The pane's
// audio worker queues its sound against the same anchor, so that picture and sound keep one
// clock. The anchor belongs to the run that set it: another run's worker never reads it.
#pragma once

#include <cstdint>
#include <mutex>

struct PlayRun;

struct TimelineAnchor {
    std::int64_t clockUs = 0;      // when the picture of `stamp` was due
    std::uint32_t stamp = 0;       // ms on the recording's time line
    int exponent = 0;              // the pane plays at 2 to this power
    std::uint64_t generation = 0;  // counts the anchors set in the run
    std::uint64_t seeks = 0;       // seeks the video worker had made when it set this anchor

    // ms on the recording's time line that are due at `clockUs` by this anchor.
    double StampAt(std::int64_t atUs) const;
    // When the stamp is due by this anchor.
    std::int64_t DueAt(std::uint32_t when) const;
};

class PaneTimeline {
  public:
    // Video worker at its start: the time line belongs to `run`, with no anchor yet.
    void Begin(const PlayRun* run);
    // A new anchor (start, seek, resume, speed change, a late picture).
    void Anchor(const PlayRun* run, std::int64_t clockUs, std::uint32_t stamp, int exponent);
    // No anchor until the next picture (pause, hold, the run's end).
    void Invalidate(const PlayRun* run);
    // The video worker performed a seek; its next anchor counts it.
    void NoteSeek(const PlayRun* run);
    // The video worker reached the end of the recording by itself: no anchor comes any more.
    void Finish(const PlayRun* run);
    bool Finished(const PlayRun* run) const;
    // The anchor of `run`: false when there is none (or the time line is another run's).
    bool Get(const PlayRun* run, TimelineAnchor* anchor) const;
    // Seeks made by the video worker of `run` so far.
    std::uint64_t Seeks(const PlayRun* run) const;

  private:
    mutable std::mutex lock_;
    const PlayRun* owner_ = nullptr;  // under lock_
    bool valid_ = false;              // under lock_
    TimelineAnchor anchor_;           // under lock_
    std::uint64_t seeks_ = 0;         // under lock_
    bool finished_ = false;           // under lock_
};

// The time line of pane 0..8.
PaneTimeline& GetPaneTimeline(int pane);
