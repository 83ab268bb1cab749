// The back-up of a marked range: which recordings it writes and how, and their names. Each
// recording the range [b, e] touches becomes one part: a whole copy when it lies wholly
// inside the range, else a trimmed part of its frames in the range, clamped to its own start
// and real end. The job counts recorder ms of all parts.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "browse/backup/backup_names.h"
#include "media/disk/recording_entry.h"
#include "playback/panel/cut_link.h"

struct CutPart {
    RecordingEntry entry;
    std::string target;
    std::uint64_t fromMs = 0;  // the range clamped to the recording
    std::uint64_t toMs = 0;
    bool whole = false;  // the recording lies wholly inside the range
};

// A recording's own time line: its start (ms) and its last frame's time (ms); false when it
// does not open.
bool RecordingSpanMs(const RecordingEntry& entry, std::uint64_t* startMs, std::uint64_t* endMs);

// The parts of a request, in the order of its entries, each recording once (a recorder's
// index may list one twice). A request whose range touches no recording gives none.
std::vector<CutPart> MakeCutParts(const CutRequest& request);

// The output name of a part (without folder) as the cut names them: "<bus>_CH.." with the
// stamp of the part's begin second; `index` the entry's position in a play-by-time request.
std::string CutOutputName(const CutRequest& request, const RecordingEntry& entry,
                          std::uint64_t beginMs, std::size_t index);
