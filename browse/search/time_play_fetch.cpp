#include "browse/search/time_play_fetch.h"

#include <algorithm>

TimePlayWindow FetchTimePlayWindow(const TimePlayCriteria& criteria, int disk, std::uint32_t from,
                                   std::uint32_t rangeEnd, bool fromNextRecording) {
    TimePlayWindow window;
    const std::uint32_t end = static_cast<std::uint32_t>(
        std::min<std::uint64_t>(std::uint64_t{rangeEnd} + 1, 0xFFFFFFFFu));
    if (fromNextRecording) {
        const std::int64_t next = FirstRecordingSecond(criteria, disk, from, end);
        if (next < 0) {
            window.none = true;
            return window;
        }
        from = static_cast<std::uint32_t>(next);
    }
    window.from = from;
    window.to = static_cast<std::uint32_t>(
        std::min<std::uint64_t>(std::uint64_t{from} + kTimePlayWindowSeconds, end));
    window.found = FindTimePlayRecordings(criteria, disk, window.from, window.to);
    return window;
}

TimePlayStartPlan PlanTimePlayStart(const TimePlayCriteria& criteria, int disk, std::uint32_t from,
                                    std::uint32_t to) {
    TimePlayStartPlan plan;
    if (to < from) return plan;
    const std::uint32_t end = to < 0xFFFFFFFFu ? to + 1 : to;
    const int chosen = disk >= 0 ? disk : FirstDiskWithRecordings(criteria, from, end);
    if (chosen < 0) return plan;
    // The range is clipped to the recordings: one that begins long before its first recording
    // (the page's default of the first of the year) starts where that recording does, and
    // one that ends after the last recording ends with it.
    const std::int64_t first = FirstRecordingSecond(criteria, chosen, from, end);
    const std::int64_t last = LastRecordingEnd(criteria, chosen, from, end);
    if (first < 0 || last < first) return plan;
    plan.disk = chosen;
    plan.rangeStart = static_cast<std::uint32_t>(first);
    plan.rangeEnd = static_cast<std::uint32_t>(std::min<std::int64_t>(to, last));
    plan.window = FetchTimePlayWindow(criteria, chosen, plan.rangeStart, plan.rangeEnd, false);
    return plan;
}
