// The trimmed copy of a recording as a recording file: the frames of a range of recorder
// time (RangeReader), stored with the source's own stream properties (audio code, bits, rate,
// bytes and ms per frame; picture size and rate), frame types and stamp distances, the
// stamps from 0 at the first frame written and the start time that frame's second.
//
// Runs on the caller's thread and touches no widget. A failed or cancelled cut leaves the
// target as far as it was written; deleting it is the caller's choice.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "media/export/avi_export.h"

struct RecordingCutOptions {
    std::int64_t base = 0;  // offset of the recording's container in its file
    std::uint64_t fromMs = kRangeFromFirstFrame;
    std::uint64_t toMs = kRangeToEnd;
    int channel = -1;  // 0-based channel stored in the output; -1: the source's
    // Stored bytes of the recording (0: the file's length from `base`); for the room test.
    std::uint64_t recordingBytes = 0;
    // Asked once, before the target is created, whether it has room for this many bytes.
    std::function<bool(std::uint64_t bytes)> hasRoom;
    std::function<void(const AviExportProgress&)> progress;  // after each frame written
    std::function<bool()> cancelled;                         // asked before each frame
    // Where a failure leaves the system's error, taken at the call that failed (0: none, as
    // for a recording that simply ends early).
    int* systemError = nullptr;
};

ExportResult CutRecordingToFile(const std::wstring& source, const std::wstring& target,
                                const RecordingCutOptions& options);
