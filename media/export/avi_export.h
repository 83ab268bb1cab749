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

#include "platform/win_types.h"

enum class AviExportResult {
    Done,          // every frame of the range written, recording and AVI closed
    SameFile,      // the target is the source itself; nothing opened
    SourceFailed,  // the recording cannot be opened
    NoRoom,        // the room test refused the AVI's size; no target created
    TargetFailed,  // the AVI file cannot be created
    ReadFailed,    // a frame could not be read; the AVI holds the frames before it
    WriteFailed,   // a write or the close of the AVI failed
    Cancelled,     // the cancel test said stop; the AVI holds the frames before it
};

// Range ends meaning the recording's own first frame and last frame.
constexpr DWORD kAviFromFirstFrame = 0xFFFFFFFF;
constexpr DWORD kAviToEnd = 0xFFFFFFFF;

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

    // Seconds since 1970. `from`: the export starts on the first key frame from that second
    // (a second at or before the recording's start: its first key frame); kAviFromFirstFrame
    // starts on the recording's first stored frame, whatever its type. `to`: frames from that
    // second on are left out, the first written frame counting as `from` (or as the
    // recording's start); kAviToEnd writes every frame to the recording's last.
    DWORD from = kAviFromFirstFrame;
    DWORD to = kAviToEnd;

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
};

AviExportResult ExportRecordingToAvi(const std::wstring& source, const std::wstring& target,
                                     const AviExportOptions& options = {});

// The most bytes an AVI of a recording can take: `recordingBytes` of stored frames, the sound
// of `audioFrames` voice-coded frames decoded (raw frames keep their size) and the chunk
// headers and index entries of every frame.
std::uint64_t AviExportBytesNeeded(std::uint64_t recordingBytes, DWORD videoFrames,
                                   DWORD audioFrames, bool voiceCodedAudio);
