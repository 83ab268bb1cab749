// Play by time's reads of the index, each gathered in one call so that it runs on a worker
// while the window goes on: the start's (its disk, the range clipped to the recordings and the
// first window of recordings) and the fetch of a later window during play. No widgets; any
// thread.
#pragma once

#include <cstdint>

#include "browse/search/time_play_plan.h"

// The recordings are asked of the index for this much recorder time ahead of the clock.
constexpr std::uint32_t kTimePlayWindowSeconds = 3600;

// A window of recordings: those overlapping [from, to) seconds, per channel.
struct TimePlayWindow {
    std::uint32_t from = 0, to = 0;
    ChannelRecordings found;
    bool none = false;  // asked from the next recording on, and there is none
};

// The window from second `from`, at most kTimePlayWindowSeconds long and ending at the range's
// end (`rangeEnd` included). With `fromNextRecording` it begins at the first recording at or
// after `from` instead, however far ahead.
TimePlayWindow FetchTimePlayWindow(const TimePlayCriteria& criteria, int disk, std::uint32_t from,
                                   std::uint32_t rangeEnd, bool fromNextRecording);

// What a start of play by time over [from, to] reads: disk `disk` (-1: the first disk with a
// recording in the range), the range clipped to its recordings, the first window.
struct TimePlayStartPlan {
    int disk = -1;  // -1: nothing overlaps, nothing to play
    std::uint32_t rangeStart = 0, rangeEnd = 0;
    TimePlayWindow window;
};
TimePlayStartPlan PlanTimePlayStart(const TimePlayCriteria& criteria, int disk, std::uint32_t from,
                                    std::uint32_t to);

// What a cut of a range marked during play by time reads: the last play's source, its disk
// (asked of the index) or the lists it was given.
struct TimePlayCutSource {
    TimePlayCriteria criteria;
    int disk = -1;            // -1: the lists
    ChannelRecordings lists;  // the lists a play from lists was given
};

// The recordings of `source` that may overlap [fromMs, toMs]: channels ascending, each
// recording once.
std::vector<RecordingEntry> CutSourceRecordings(const TimePlayCutSource& source,
                                                std::uint64_t fromMs, std::uint64_t toMs);
