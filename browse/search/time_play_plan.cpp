/*
 * Asks a disk's recording index which recordings overlap a span of recorder seconds, and turns the
 * answer into per-channel lists, the first and last recorded seconds, or the first disk with a
 * match. These reads share one search with a fixed number of slots that drops unusable records, so
 * its callers index by disk and channel without checking again. Since a full answer may be
 * incomplete, the functions that look for the first and last second repeat the search over a
 * shrinking span. Choosing a recording and merging events work only on the lists passed in. No
 * state is kept between calls.
 */
#include "browse/search/time_play_plan.h"

#include <algorithm>
#include <limits>
#include <memory>

#include "browse/search/search_results.h"

namespace {

constexpr int kSlots = 8000;

// `full`, when given, tells whether the index filled every slot (it may have left some out).
std::vector<index_result> SearchDisk(const TimePlayCriteria& criteria, int disk, std::uint32_t from,
                                     std::uint32_t to, bool* full = nullptr) {
    std::vector<index_result> found;
    if (full) *full = false;
    // A disk outside the roots gives an empty list, so a caller that gets a record back may index
    // the roots with `disk`.
    if (disk < 0 || disk >= static_cast<int>(criteria.roots.size()) || to <= from) return found;
    index_query query{};
    query.channel_mask = criteria.channelMask;
    query.event_mask = criteria.eventMask;
    query.lock_filter = criteria.lockFilter;
    query.start = from;
    query.end = to;
    // make_unique zeroes the slots, so one the index never wrote has `valid` 0 and is skipped
    // below.
    auto slots = std::make_unique<index_result[]>(kSlots);
    int count = index_search_all(&criteria.roots[static_cast<std::size_t>(disk)], 1, &query,
                                 slots.get(), kSlots);
    // A count outside 0..kSlots is taken as a full answer: every slot is looked at, and
    // LastRecordingEnd searches on. Fullness is judged before the filter below, so it does not
    // depend on how many records are kept.
    if (count < 0 || count > kSlots) count = kSlots;
    if (full) *full = count == kSlots;
    // The clamp keeps channel - 1 within the kTimePlayChannels lists whatever the setting holds.
    const int channels = std::clamp(criteria.maxChannels, 0, kTimePlayChannels);
    for (int i = 0; i < count; ++i) {
        const index_result& r = slots[static_cast<std::size_t>(i)];
        if (r.valid == 0 || r.channel < 1 || r.channel > channels || r.end <= r.start) continue;
        // Ends are exclusive: for [100, 200), recordings 50..100 and 200..250 are left out,
        // 199..250 stays. FirstRecordingSecond needs start < `to` for its span to shrink.
        if (r.end <= from || r.start >= to) continue;
        found.push_back(r);
    }
    return found;
}

}  // namespace

bool SameRecording(const RecordingEntry& a, const RecordingEntry& b) {
    return a.path == b.path && a.result.start_offset == b.result.start_offset &&
           a.result.channel == b.result.channel && a.result.start == b.result.start;
}

ChannelRecordings FindTimePlayRecordings(const TimePlayCriteria& criteria, int disk,
                                         std::uint32_t from, std::uint32_t to) {
    ChannelRecordings channels(kTimePlayChannels);
    for (const index_result& r : SearchDisk(criteria, disk, from, to)) {
        RecordingEntry entry;
        entry.path = RecorderFilePath(criteria.roots[static_cast<std::size_t>(disk)], r.file_no);
        entry.result = r;
        entry.channel = r.channel - 1;
        entry.busNumber = BusNumberText(r);
        std::vector<RecordingEntry>& list = channels[static_cast<std::size_t>(entry.channel)];
        const bool listed = std::any_of(list.begin(), list.end(), [&](const RecordingEntry& e) {
            return SameRecording(e, entry);
        });
        if (!listed) list.push_back(std::move(entry));
    }
    // ChooseRecording relies on this order; recordings with equal starts keep the index's order.
    for (std::vector<RecordingEntry>& list : channels)
        std::stable_sort(list.begin(), list.end(),
                         [](const RecordingEntry& a, const RecordingEntry& b) {
                             return a.result.start < b.result.start;
                         });
    return channels;
}

std::int64_t FirstRecordingSecond(const TimePlayCriteria& criteria, int disk, std::uint32_t from,
                                  std::uint32_t to) {
    // A search that fills every slot may leave out earlier recordings: it is asked again
    // before the earliest start it found, until nothing starts before that.
    std::int64_t first = -1;
    // For [100, 500) with a recording found at 300, the next search covers [100, 300). If that
    // finds one running 80..120, the result is 100, the start being clipped to `from`; if it finds
    // nothing, 300 stands.
    while (to > from) {
        const std::vector<index_result> found = SearchDisk(criteria, disk, from, to);
        if (found.empty()) break;
        std::uint32_t earliest = to;
        for (const index_result& r : found) {
            const std::uint32_t start = r.start;  // a packed field: copied, not bound
            earliest = std::min(earliest, start);
        }
        first = std::max(earliest, from);
        if (earliest <= from) break;
        to = earliest;
    }
    return first;
}

std::int64_t LastRecordingEnd(const TimePlayCriteria& criteria, int disk, std::uint32_t from,
                              std::uint32_t to) {
    // A search that fills every slot may leave out later recordings: it is asked again from
    // the latest start it found, until a search comes back with room to spare.
    std::int64_t last = -1;
    while (to > from) {
        bool full = false;
        const std::vector<index_result> found = SearchDisk(criteria, disk, from, to, &full);
        std::uint32_t latestStart = from;
        for (const index_result& r : found) {
            const std::uint32_t start = r.start, end = r.end;  // packed fields: copied
            // The maximum is kept across searches, since a long recording that starts early can
            // end after the one that starts last.
            last = std::max<std::int64_t>(last, end);
            latestStart = std::max(latestStart, start);
        }
        // A full answer whose latest start is not past `from` also ends the loop, as the same span
        // would be asked again.
        if (!full || latestStart <= from) break;
        from = latestStart;
    }
    return last;
}

int FirstDiskWithRecordings(const TimePlayCriteria& criteria, std::uint32_t from,
                            std::uint32_t to) {
    for (int disk = 0; disk < static_cast<int>(criteria.roots.size()); ++disk)
        if (!SearchDisk(criteria, disk, from, to).empty()) return disk;
    return -1;
}

int ChooseRecording(const std::vector<RecordingEntry>& recordings, const std::vector<bool>& done,
                    std::int64_t ms) {
    int next = -1;
    for (int i = 0; i < static_cast<int>(recordings.size()); ++i) {
        if (i < static_cast<int>(done.size()) && done[static_cast<std::size_t>(i)]) continue;
        const RecordingEntry& r = recordings[static_cast<std::size_t>(i)];
        if (CoversMs(r, ms)) return i;
        // With the list sorted by start, the first later recording is also the nearest; it is only
        // remembered, as one further on may still cover `ms`.
        if (next < 0 && std::int64_t{r.result.start} * 1000 > ms) next = i;
    }
    return next;
}

std::vector<EventSegment> MergeEventSegments(const std::vector<std::uint32_t>& begins,
                                             const std::vector<std::uint32_t>& ends, int index,
                                             int pre, int post) {
    std::vector<EventSegment> segments;
    const int count = static_cast<int>(std::min(begins.size(), ends.size()));
    if (count == 0 || index >= count) return segments;
    // Newest is element 0, so the walk from `first` down to 0 goes forward in time.
    const int first = index < 0 ? count - 1 : index;
    const auto widened = [&](int k) {
        // Widened in 64 bits, so that `pre` near second 0 stops at 0 instead of wrapping round.
        const std::int64_t s = std::int64_t{begins[static_cast<std::size_t>(k)]} - pre;
        const std::int64_t e = std::int64_t{ends[static_cast<std::size_t>(k)]} + post;
        return EventSegment{static_cast<std::uint32_t>(std::max<std::int64_t>(s, 0)),
                            static_cast<std::uint32_t>(std::clamp<std::int64_t>(
                                e, 0, std::numeric_limits<std::uint32_t>::max()))};
    };
    EventSegment current = widened(first);
    for (int k = first - 1; k >= 0; --k) {
        const EventSegment next = widened(k);
        // With a segment ending at 120, an event widened to start at 125 joins it, while one at
        // 126 begins a new segment.
        if (next.start > current.end + 5) {
            segments.push_back(current);
            current.start = next.start;
        }
        current.end = std::max(current.end, next.end);
    }
    segments.push_back(current);
    return segments;
}
