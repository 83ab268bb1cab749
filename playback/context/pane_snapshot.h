// The hand-over of a pane's latest picture, with its texts, from the pane's video worker to
// the UI thread for a snapshot. The worker offers every picture it shows (also the picture it
// redraws while paused); a copy is made only while the UI asks for one.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

#include "media/video/picture_planes.h"
#include "playback/context/osd_text_item.h"
#include "playback/context/pane_wake.h"

// One decoded picture (planar 4:2:0: luma, Cr, Cb) and the texts shown over it.
struct PaneSnapshot {
    std::vector<std::uint8_t> picture;
    int width = 0;
    int height = 0;
    OsdTextSlots texts;

    bool Empty() const { return picture.empty(); }
};

class PaneSnapshotExchange {
  public:
    // Worker side, after a picture was shown: copies it when a snapshot is wanted. `texts` are
    // the texts shown over it. A picture size that is no picture size is not taken.
    void Offer(const PicturePlanes& picture, const OsdTextSlots& texts);

    // UI side: asks for the next offered picture and waits for it up to `timeoutMs`, keeping
    // the UI thread's events flowing. False (and `out` untouched) when no picture came.
    bool Take(PaneSnapshot* out, unsigned timeoutMs);
    // Gives up an open request (the worker ended): nothing will be copied for it.
    void Cancel();

    bool Wanted() const { return wanted_.load(); }
    // The wake of the worker that offers: signalled when a picture is asked for.
    void BindWake(PaneWake* wake) { wake_ = wake; }

  private:
    std::atomic<bool> wanted_{false};
    PaneWake* wake_ = nullptr;
    std::mutex lock_;
    std::condition_variable served_;
    std::uint64_t request_ = 0;    // under lock_: number of the latest request
    std::uint64_t servedFor_ = 0;  // under lock_: the request kept_ answers
    PaneSnapshot kept_;            // under lock_
};
