// Which recordings play by time plays: for each channel, the recordings of one disk that
// overlap a window of recorder time, asked of the index (not the page's list, which keeps only
// recordings wholly inside the search range), and which of them a channel plays at a clock.
// Recordings are outside data: a channel outside 1..channels, an invalid record, an empty or
// backward time span is left out. No widgets; any thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "media/disk/recorder_index.h"
#include "media/disk/recording_entry.h"

constexpr int kTimePlayChannels = 8;  // panes 0..7 take part in play by time

struct TimePlayCriteria {
    std::vector<std::string> roots;  // the recorder disks in the drive list's order
    WORD channelMask = 0xFF;         // bit c - 1 = channel c
    BYTE eventMask = 0x1F;
    BYTE lockFilter = 2;
    int maxChannels = kTimePlayChannels;  // the MaxChnNum setting
};

// Per channel 0..7 the recordings of disk `disk` overlapping [from, to) seconds: valid, each
// once (the index may list one twice), sorted by start.
using ChannelRecordings = std::vector<std::vector<RecordingEntry>>;
ChannelRecordings FindTimePlayRecordings(const TimePlayCriteria& criteria, int disk,
                                         std::uint32_t from, std::uint32_t to);

// The second at or after `from` when the first recording of disk `disk` overlapping [from, to)
// plays; -1 for none.
std::int64_t FirstRecordingSecond(const TimePlayCriteria& criteria, int disk, std::uint32_t from,
                                  std::uint32_t to);

// The latest end second of the recordings of disk `disk` overlapping [from, to); -1 for none.
std::int64_t LastRecordingEnd(const TimePlayCriteria& criteria, int disk, std::uint32_t from,
                              std::uint32_t to);

// The first disk (index into the roots) with a recording overlapping [from, to); -1 for none.
int FirstDiskWithRecordings(const TimePlayCriteria& criteria, std::uint32_t from, std::uint32_t to);

// A recording covers [start, end) to the ms, its last second included.
inline bool CoversMs(const RecordingEntry& entry, std::int64_t ms) {
    return std::int64_t{entry.result.start} * 1000 <= ms &&
           ms < std::int64_t{entry.result.end} * 1000;
}

// The recording a channel plays at `ms`: the first not `done` that covers it, else the first
// not done that starts after it (the next one); -1 for none. `done` has one flag per recording.
int ChooseRecording(const std::vector<RecordingEntry>& recordings, const std::vector<bool>& done,
                    std::int64_t ms);

// Event play: a span of recorder time, seconds since 1970.
struct EventSegment {
    std::uint32_t start = 0;
    std::uint32_t end = 0;
};

// The segments of the listed events (begin and end times, element k of both belongs to event
// k, newest first): `index` -1 from the oldest event to the newest, else from event `index`
// to the newest; each event widened by `pre` and `post` seconds; an event that starts at most
// 5 seconds after the current segment's end joins it.
std::vector<EventSegment> MergeEventSegments(const std::vector<std::uint32_t>& begins,
                                             const std::vector<std::uint32_t>& ends, int index,
                                             int pre, int post);

// The same recording (disk, file, offset, channel, start).
bool SameRecording(const RecordingEntry& a, const RecordingEntry& b);
