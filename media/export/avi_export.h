// The one writer of AVI files from recordings, for every output that makes them: the
// converter, the backup and export of recordings and the cut of a marked range. H.264 frames
// go into the AVI exactly as stored (key-frame flag for frame types 3 and 5 only), the sound
// is decoded to PCM and declared with the sample width actually written.
//
// Runs on the caller's thread and touches no widget: progress and cancel are callbacks.
// A failed or cancelled export leaves the AVI closed as far as it was written; whether it is
// kept, deleted or renamed is the caller's choice.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "media/export/range_reader.h"
#include "platform/win_types.h"

using AviExportResult = ExportResult;

// Range ends meaning the recording's own first frame and last frame.
constexpr std::uint64_t kAviFromFirstFrame = kRangeFromFirstFrame;
constexpr std::uint64_t kAviToEnd = kRangeToEnd;

struct AviExportProgress {
    DWORD videoFrames = 0;  // written so far
    DWORD audioFrames = 0;
    DWORD frameTotal = 0;  // video + audio frames of the whole recording
    DWORD stampMs = 0;     // stamp of the frame just written, as stored
    DWORD elapsedMs = 0;   // that stamp less the first written frame's
    DWORD durationMs = 0;  // of the whole recording
};

struct AviExportOptions {
    std::int64_t base = 0;  // offset of the recording's container in its file

    // Recorder time in ms (RangeReader): from the key frame at or before `fromMs` (the
    // first key frame when none is) to the last frame at or before `toMs`.
    // kAviFromFirstFrame starts on the recording's first stored frame, whatever its type;
    // kAviToEnd writes every frame to the recording's last.
    std::uint64_t fromMs = kAviFromFirstFrame;
    std::uint64_t toMs = kAviToEnd;

    // Stored bytes of the recording (the index's size on a recorder disk); 0: the file's
    // length from `base`. Only the room test uses it.
    std::uint64_t recordingBytes = 0;
    // Asked once, before the target is created, whether the target has room for this many
    // bytes (the stored frames, the decoded sound and the AVI's own chunks and indexes).
    std::function<bool(std::uint64_t bytes)> hasRoom;

    // Called after each frame written.
    std::function<void(const AviExportProgress&)> progress;
    // Asked before each frame; true stops the export (the AVI is still closed properly).
    std::function<bool()> cancelled;
    // Where a failure leaves the system's error, taken at the call that failed: 0 when there
    // was none, as for a recording that simply ends early or holds a damaged frame.
    int* systemError = nullptr;
};

AviExportResult ExportRecordingToAvi(const std::wstring& source, const std::wstring& target,
                                     const AviExportOptions& options = {});

// The most bytes an AVI of a recording can take: `recordingBytes` of stored frames, the sound
// of `audioFrames` voice-coded frames decoded (raw frames keep their size) and the chunk
// headers and index entries of every frame.
std::uint64_t AviExportBytesNeeded(std::uint64_t recordingBytes, DWORD videoFrames,
                                   DWORD audioFrames, bool voiceCodedAudio);
