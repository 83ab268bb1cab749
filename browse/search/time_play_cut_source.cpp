// The recordings a cut of a range marked during play by time reads: those of the play's own
// source, not the search page's list (which holds only recordings wholly inside its range).
#include <algorithm>

#include "browse/search/time_play_driver.h"
#include "browse/search/time_play_fetch.h"

std::vector<RecordingEntry> CutSourceRecordings(const TimePlayCutSource& source,
                                                std::uint64_t fromMs, std::uint64_t toMs) {
    std::vector<RecordingEntry> found;
    if (toMs < fromMs) return found;
    // The index holds whole seconds, [from, to) by start and end second: a second more before
    // keeps a recording whose last second the range only grazes. The cut measures each one
    // on its own time line.
    const std::uint64_t fromSecond = fromMs / 1000 > 0 ? fromMs / 1000 - 1 : 0;
    const std::uint64_t toSecond = std::min<std::uint64_t>(toMs / 1000 + 1, 0xFFFFFFFFu);
    ChannelRecordings channels;
    if (source.disk >= 0) {
        channels = FindTimePlayRecordings(source.criteria, source.disk,
                                          static_cast<std::uint32_t>(fromSecond),
                                          static_cast<std::uint32_t>(toSecond));
    } else {
        channels.resize(source.lists.size());
        for (std::size_t c = 0; c < source.lists.size(); ++c)
            for (const RecordingEntry& r : source.lists[c]) {
                const std::uint32_t start = r.result.start, end = r.result.end;
                if (end <= start || end <= fromSecond || start >= toSecond) continue;
                channels[c].push_back(r);
            }
    }
    for (const std::vector<RecordingEntry>& list : channels)
        for (const RecordingEntry& r : list)
            if (std::none_of(found.begin(), found.end(),
                             [&](const RecordingEntry& e) { return SameRecording(e, r); }))
                found.push_back(r);
    return found;
}

TimePlayCutSource TimePlayDriver::CutSource() const {
    return TimePlayCutSource{criteria_, disk_, lists_};
}

std::vector<RecordingEntry> TimePlayDriver::RecordingsIn(std::uint64_t fromMs,
                                                         std::uint64_t toMs) const {
    return CutSourceRecordings(CutSource(), fromMs, toMs);
}
